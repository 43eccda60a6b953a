#include "predictor/input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "predictor/exception.h"
#include "predictor/shapes.h"

namespace py = pybind11;

namespace zq {

void checkInput(const py::array& array) {
  if (!py::isinstance<py::array_t<float>>(array)) {
    throw Exception("Incorrect array dtype, expecting float32");
  }
  if (array.ndim() != 4 || !std::equal(kInputShape.begin(), kInputShape.end(), array.shape())) {
    throw Exception("Incorrect input shape, expecting {1, 3, 112, 112}");
  }
}

void copyInput(const py::array& array, float* out) {
  // Bytes and memcpy throughout, since neither the data nor the strides need be aligned.
  const auto* data = static_cast<const char*>(array.data());
  const std::int64_t channels = kInputShape[1];
  const std::int64_t rows = kInputShape[2];
  const std::int64_t columns = kInputShape[3];

  if ((array.flags() & py::array::c_style) != 0) {
    std::memcpy(out, data, channels * rows * columns * sizeof(float));
    return;
  }

  const py::ssize_t channelStride = array.strides(1);
  const py::ssize_t rowStride = array.strides(2);
  const py::ssize_t columnStride = array.strides(3);
  for (std::int64_t c = 0; c < channels; ++c) {
    for (std::int64_t h = 0; h < rows; ++h) {
      const char* row = data + c * channelStride + h * rowStride;
      for (std::int64_t w = 0; w < columns; ++w) {
        std::memcpy(out++, row + w * columnStride, sizeof(float));
      }
    }
  }
}

}  // namespace zq
