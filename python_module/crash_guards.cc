#include "python_module/crash_guards.h"

#include <exception>

namespace py = pybind11;

namespace zq {
namespace {

// Every bound function is entered through this one, which only a subclass may name.
struct BoundFunction : py::cpp_function {
  using py::cpp_function::dispatcher;
};

template <auto function, typename First>
PyObject* contained(First* first, PyObject* args, PyObject* kwargs) {
  try {
    return function(first, args, kwargs);
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_TypeError, error.what());
    return nullptr;
  }
}

}  // namespace

void containExceptions(py::handle type) {
  auto* native = reinterpret_cast<PyTypeObject*>(type.ptr());
  native->tp_new = native->tp_base->tp_new = contained<py::detail::pybind11_object_new>;

  const PyCFunctionWithKeywords dispatcher = contained<BoundFunction::dispatcher>;
  for (const auto& [name, member] : py::reinterpret_borrow<py::dict>(native->tp_dict)) {
    if (PyInstanceMethod_Check(member.ptr())) {
      auto* method = reinterpret_cast<PyCFunctionObject*>(py::detail::get_function(member).ptr());
      method->m_ml->ml_meth =
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dispatcher));
    }
  }
}

}  // namespace zq
