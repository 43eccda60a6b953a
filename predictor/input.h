#pragma once

#include <pybind11/numpy.h>

namespace zq {

// Throws zq::Exception unless `array` is float32 in the machine's byte order and has kInputShape.
// Reads the array's header only; any memory layout passes.
void checkInput(const pybind11::array& array);

// Writes the values of an array that passed checkInput to `out`, in C order.
void copyInput(const pybind11::array& array, float* out);

}  // namespace zq
