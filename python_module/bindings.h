#pragma once

#include <pybind11/pybind11.h>

namespace zq {

// Puts zqException and Predictor on `module`. Every failure is thrown as a std::exception.
void defineModule(pybind11::module& module);

}  // namespace zq
