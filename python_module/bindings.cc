#include "python_module/bindings.h"

#include "predictor/exception.h"
#include "predictor/predictor.h"
#include "python_module/crash_guards.h"

namespace py = pybind11;

namespace zq {

void defineModule(py::module& module) {
  // The class object is kept for good: by the time statics are destroyed, Python is gone.
  py::register_exception<Exception>(module, "zqException");

  py::class_<Predictor> predictor(module, "Predictor");
  predictor
      .def("__init__", &constructOnce<Predictor, int>, py::detail::is_new_style_constructor(),
           py::arg("gpu") = -1)
      .def(
          "submit",
          [](Self<Predictor> self, const py::array& array) { return self.get().submit(array); },
          "Submit numpy array of shape {1, 3, 112, 112}, dtype = float32 for processing.")
      .def("__repr__", [](Self<Predictor>) { return "<ZORBANT.Predictor>"; });
  containExceptions(predictor);
}

}  // namespace zq
