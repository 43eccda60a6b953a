// Written out, where PYBIND11_MODULE would chain its ImportError to the error behind it.

#include <cstring>
#include <exception>
#include <stdexcept>

#include <pybind11/pybind11.h>

#include "python_module/bindings.h"

namespace py = pybind11;

namespace {

constexpr const char* kBuildVersion =
    PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION);

// No digit may follow, or a build for 3.1 would take 3.11 for its own.
bool isBuildVersion(const char* version) {
  const std::size_t length = std::strlen(kBuildVersion);
  return std::strncmp(version, kBuildVersion, length) == 0 &&
         (version[length] < '0' || version[length] > '9');
}

py::module createModule() {
  // Never freed: CPython refers to the definition for the rest of the process.
  auto* definition = new PyModuleDef{};
  definition->m_base = PyModuleDef_HEAD_INIT;
  definition->m_name = "ZORBANT_CPU";
  definition->m_size = -1;

  PyObject* module = PyModule_Create(definition);
  if (module == nullptr) {
    throw std::runtime_error("Internal error in module::module()");
  }
  return py::reinterpret_steal<py::module>(module);
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_ZORBANT_CPU() {
  const char* version = Py_GetVersion();
  if (!isBuildVersion(version)) {
    return PyErr_Format(PyExc_ImportError,
                        "Python version mismatch: module was compiled for Python %s, "
                        "but the interpreter version is incompatible: %s.",
                        kBuildVersion, version);
  }

#if PY_VERSION_HEX < 0x03070000
  // Python 3.6 creates its lock on demand, and register_exception hangs if there is none yet.
  PyEval_InitThreads();
#endif

  try {
    py::module module = createModule();
    zq::defineModule(module);
    return module.release().ptr();
  } catch (const std::exception& error) {  // Among them py::error_already_set.
    PyErr_SetString(PyExc_ImportError, error.what());
    return nullptr;
  }
}
