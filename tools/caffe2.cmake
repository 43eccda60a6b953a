# Defines Caffe2::Caffe2, with all that it takes to compile against it, and CAFFE2_LIBRARY_DIR.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/get_caffe2.py")
execute_process(
  COMMAND "${Python_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/get_caffe2.py"
  OUTPUT_VARIABLE caffe2_root OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(CAFFE2_LIBRARY_DIR "${caffe2_root}/lib")

add_library(Caffe2::Caffe2 INTERFACE IMPORTED)
target_include_directories(Caffe2::Caffe2 INTERFACE "${caffe2_root}/include" "${caffe2_root}/include/mkl")

# The libraries have the old std::string, and hide the part of protobuf that its assertions call.
target_compile_definitions(Caffe2::Caffe2 INTERFACE _GLIBCXX_USE_CXX11_ABI=0 NDEBUG)

# pybind11 modules share their state, strings and all, if they give their library the same name.
target_compile_definitions(Caffe2::Caffe2 INTERFACE PYBIND11_STDLIB="_libstdcpp_old_string")

# We call nothing in the second library, but the first lacks MKL symbols that only it has.
target_link_libraries(Caffe2::Caffe2 INTERFACE
  -Wl,--push-state,--no-as-needed
  "${CAFFE2_LIBRARY_DIR}/libzorbant_torch_cpu.so"
  "${CAFFE2_LIBRARY_DIR}/libzorbant_torch.so"
  "${CAFFE2_LIBRARY_DIR}/libzorbant_c10.so"
  "${CAFFE2_LIBRARY_DIR}/libzorbant_gomp.so"
  -Wl,--pop-state)
