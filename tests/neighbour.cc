// Someone else's module: the same pybind11 as ours, but the compiler's usual std::string.

#include <pybind11/pybind11.h>

struct Thing {};

PYBIND11_MODULE(neighbour, module) {
  pybind11::class_<Thing>(module, "Thing").def(pybind11::init());
}
