// Guards for the places where pybind11 2.12, the last for Python 3.6, lets Python code crash the
// interpreter. All use of pybind11's internals is here; look at each again when its version moves.

#pragma once

#include <pybind11/pybind11.h>

namespace zq {

// The `self` of a method, in place of T&. For an object whose __init__ never succeeded, pybind11
// would hand out raw storage as a T, and for None a null pointer.
template <typename T>
struct Self {
  // Raises TypeError if the object holds no T.
  T& get() const {
    if (held == nullptr) {
      throw pybind11::type_error("the object is not initialised: __init__() has not succeeded");
    }
    return *held;
  }

  T* held = nullptr;
};

// An __init__, in place of py::init. Converting an argument can run Python code, which may have
// initialised the object since pybind11 looked; a second T would corrupt its registry.
template <typename T, typename... Args>
void constructOnce(pybind11::detail::value_and_holder& self, Args... args) {
  if (!self.holder_constructed()) {
    self.value_ptr() = new T(args...);
  }
}

// Raises in Python the C++ exceptions that pybind11 would let escape into the interpreter, which
// aborts: from the methods of `type`, when a refused keyword cannot be printed, and from its base
// class, when that is instantiated, as pickle's old protocols do.
void containExceptions(pybind11::handle type);

}  // namespace zq

template <typename T>
struct pybind11::detail::type_caster<zq::Self<T>> {
  PYBIND11_TYPE_CASTER(zq::Self<T>, const_name<T>());

  bool load(handle object, bool /*convert*/) {
    const type_info* info = get_type_info(typeid(T), /*throw_if_missing=*/true);
    if (!PyObject_TypeCheck(object.ptr(), info->type)) {
      return false;
    }
    const auto slot = reinterpret_cast<instance*>(object.ptr())->get_value_and_holder(info);
    value.held = slot.holder_constructed() ? slot.value_ptr<T>() : nullptr;
    return true;
  }
};
