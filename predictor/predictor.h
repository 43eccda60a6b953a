#pragma once

#include <memory>

#include <pybind11/numpy.h>

namespace zq {

struct PredictorState;

// The embedded network, loaded and ready to run. Each predictor has its own copy of the parameters.
//
// A predictor takes no locks: callers hold the interpreter lock, and keep it while Caffe2 runs. It
// works on both sides of a fork. Its own failures are zq::Exception; what the model store or Caffe2
// throws passes through unchanged.
class Predictor {
 public:
  // Loads the network and writes four progress lines to standard output. `gpu` has no effect.
  explicit Predictor(int gpu);
  ~Predictor();

  Predictor(const Predictor&) = delete;
  Predictor& operator=(const Predictor&) = delete;

  // Runs the network on `array`, float32 {1, 3, 112, 112} in any memory layout, which is only read.
  // The result is a new C-ordered array that owns its values, shaped as the network left them.
  // The predictor stays usable after any failure.
  pybind11::array_t<float> submit(const pybind11::array& array);

 private:
  const std::unique_ptr<PredictorState> state_;
};

}  // namespace zq
