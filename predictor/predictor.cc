#include "predictor/predictor.h"

#include <algorithm>
#include <iostream>
#include <string>

#include <caffe2/core/blob.h>
#include <caffe2/core/tensor.h>
#include <caffe2/core/workspace.h>

#include "model_store/net_loader.h"
#include "model_store/net_texts.h"
#include "predictor/exception.h"
#include "predictor/forks.h"
#include "predictor/input.h"
#include "predictor/shapes.h"

namespace py = pybind11;

namespace zq {

struct PredictorState {
  explicit PredictorState(int gpu) : gpu(gpu) {}

  int gpu;
  std::unique_ptr<caffe2::Workspace> workspace = std::make_unique<caffe2::Workspace>();
  std::string netName;
};

namespace {

// The contract with the embedded networks.
constexpr const char* kInputBlob = "1";
constexpr const char* kOutputBlob = "324";

void report(const char* progress) { std::cout << "[ZORBANT] " << progress << std::endl; }

caffe2::Blob& findBlob(caffe2::Workspace& workspace, const std::string& name) {
  caffe2::Blob* blob = workspace.GetBlob(name);
  if (blob == nullptr) {
    throw Exception(("Blob \"" + name + "\" is missing from the workspace").c_str());
  }
  return *blob;
}

py::array_t<float> toArray(const caffe2::TensorCPU& tensor) {
  const float* values = tensor.data<float>();
  py::array_t<float> array(tensor.sizes().vec());
  std::copy_n(values, tensor.numel(), array.mutable_data());
  return array;
}

}  // namespace

Predictor::Predictor(int gpu) : state_(std::make_unique<PredictorState>(gpu)) {
  prepareForForks();

  report("Initializing.");
  std::cout << "[ZORBANT] Mode: " << "Cpu only" << std::endl;
  report("Loading predictor.");

  caffe2::NetDef initNet = loadNetDef(initNetText);
  caffe2::NetDef predictNet = loadNetDef(predictNetText);

  // Only the nets' default: an operator's own device option is how it gets onto oneDNN.
  initNet.mutable_device_option()->set_device_type(caffe2::PROTO_CPU);
  predictNet.mutable_device_option()->set_device_type(caffe2::PROTO_CPU);

  if (!state_->workspace->RunNetOnce(initNet)) {
    throw Exception("RunNetOnce failed");
  }
  if (state_->workspace->CreateNet(predictNet, /*overwrite=*/false) == nullptr) {
    throw Exception("CreateNet failed");
  }
  state_->netName = predictNet.name();
  report("Ready.");
}

Predictor::~Predictor() = default;

py::array_t<float> Predictor::submit(const py::array& array) {
  checkInput(array);
  caffe2::Workspace& workspace = *state_->workspace;

  caffe2::Blob& inputBlob = findBlob(workspace, kInputBlob);
  const caffe2::TensorCPU input(kInputShape, caffe2::CPU);
  copyInput(array, input.mutable_data<float>());
  caffe2::BlobGetMutableTensor(&inputBlob, caffe2::CPU)->CopyFrom(input);

  if (!workspace.RunNet(state_->netName)) {
    throw Exception("RunNet failed");
  }

  caffe2::TensorCPU output(kOutputShape, caffe2::CPU);
  output.CopyFrom(findBlob(workspace, kOutputBlob).Get<caffe2::TensorCPU>());
  return toArray(output);
}

}  // namespace zq
