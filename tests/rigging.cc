// Linked with the module's own code, this lets a test choose the networks without a new build, and
// stage the failures of an import.

#include <Python.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "model_store/net_texts.h"

namespace {

// A missing file stands for a builder that runs out of memory.
std::string readText(const char* path) {
  std::ifstream file(path);
  if (!file) {
    throw std::bad_alloc();
  }
  std::string text;
  std::getline(file, text);
  return text;
}

}  // namespace

std::string zq::buildInitNetText() { return readText("init_net.txt"); }
std::string zq::buildPredictNetText() { return readText("predict_net.txt"); }

// NOLINTBEGIN(bugprone-reserved-identifier): the names are those of the linker's --wrap.
extern "C" {

const char* __real_Py_GetVersion();
const char* __wrap_Py_GetVersion() {
  const char* version = std::getenv("RIGGED_VERSION");
  return version != nullptr ? version : __real_Py_GetVersion();
}

PyObject* __real_PyErr_NewException(const char* name, PyObject* base, PyObject* dict);
PyObject* __wrap_PyErr_NewException(const char* name, PyObject* base, PyObject* dict) {
  return std::getenv("RIGGED_FAILURE") != nullptr ? PyErr_NoMemory()
                                                  : __real_PyErr_NewException(name, base, dict);
}
}
// NOLINTEND(bugprone-reserved-identifier)
