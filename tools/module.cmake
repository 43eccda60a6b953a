# The functions that make a ZORBANT_CPU module. Each module is the same code and other builders.

# Links the module `target` from the given further sources, into a folder of the same name.
function(add_module target)
  set(exports "${PROJECT_SOURCE_DIR}/python_module/exports.map")
  Python_add_library(${target} MODULE WITH_SOABI ${ARGN})
  target_link_libraries(${target} PRIVATE python_module predictor model_store)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${exports}")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ZORBANT_CPU
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/${target}"
    LINK_DEPENDS "${exports}")
endfunction()

# Makes the module `target` with the networks in the files `init_net` and `predict_net`.
function(add_packed_module target init_net predict_net)
  set(folder "${PROJECT_BINARY_DIR}/${target}")
  set(pack "${Python_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/pack_network.py")
  file(MAKE_DIRECTORY "${folder}")

  # Runs in every build and compares content, as a replaced file need not be a newer one.
  add_custom_target(${target}_texts
    COMMAND ${pack} "${init_net}" buildInitNetText "${folder}/init_net_text.cc"
    COMMAND ${pack} "${predict_net}" buildPredictNetText "${folder}/predict_net_text.cc"
    BYPRODUCTS "${folder}/init_net_text.cc" "${folder}/predict_net_text.cc"
    COMMENT "Packing the networks of ${target}" VERBATIM)
  add_module(${target} "${folder}/init_net_text.cc" "${folder}/predict_net_text.cc")
  add_dependencies(${target} ${target}_texts)
endfunction()

# Makes the module `target` with the networks that the Python `script` writes into a given folder.
function(add_scripted_module target script)
  set(folder "${PROJECT_BINARY_DIR}/${target}")
  set(networks "${folder}/init_net.pb" "${folder}/predict_net.pb")
  set(path "${PROJECT_SOURCE_DIR}/tools" $ENV{PYTHONPATH})  # pip puts the build's packages there.
  list(JOIN path ":" path)
  add_custom_command(OUTPUT ${networks}
    COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${path}" "${Python_EXECUTABLE}" "${script}" "${folder}"
    DEPENDS "${script}" "${PROJECT_SOURCE_DIR}/tools/netdef.py"
    COMMENT "Writing the networks of ${target}" USES_TERMINAL VERBATIM)
  add_custom_target(${target}_networks DEPENDS ${networks})
  add_packed_module(${target} ${networks})
  add_dependencies(${target}_texts ${target}_networks)
endfunction()
