# The MEX files for GNU Octave (when Octave is found) and, for the tests, the
# same entry points built against our stand-in host: for every function of
# cmake/Kernels.cmake, from host/mex/NAME_mex.cpp and the MEX host layer.

list(TRANSFORM KERNELS_MEX_HOST_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE _mex_host_sources)
set(_standin_dir "${PROJECT_SOURCE_DIR}/tests/standin")

# One object library of the layer per host header: the real host's and the
# stand-in host's for the tests. The stand-in host's files link the routines
# statically.
if(KERNELS_HAVE_OCTAVE)
  add_library(mexhost OBJECT ${_mex_host_sources})
  target_link_libraries(mexhost PUBLIC Octave::mex mexkernels)
endif()
if(KERNELS_TESTS)
  add_library(standinhost SHARED "${_standin_dir}/standin.cpp")
  target_include_directories(standinhost PUBLIC "${_standin_dir}")
  set_target_properties(standinhost PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  target_link_libraries(standinhost PUBLIC ${CMAKE_DL_LIBS})
  add_library(mexhost_standin OBJECT ${_mex_host_sources})
  target_link_libraries(mexhost_standin PUBLIC kernels standinhost)
endif()

# For every function NAME with its help file FOLDER/NAME.m: the MEX file
# NAME.mex, and NAME.so in standin/ for the stand-in host. The help file is
# copied next to NAME.mex: Octave reads a MEX file's help only from a
# same-named .m file in the same folder. Beside NAME.oct Octave never runs
# NAME.mex, so both go to KERNELS_MEX_ONLY_DIR too, where they are the
# function, beside the library (cmake/Library.cmake).
foreach(_name _help IN ZIP_LISTS KERNELS_FUNCTIONS KERNELS_HELP_FILES)
  set(_entry "${PROJECT_SOURCE_DIR}/host/mex/${_name}_mex.cpp")
  if(KERNELS_HAVE_OCTAVE)
    foreach(_folder "${KERNELS_MEX_DIR}" "${KERNELS_MEX_ONLY_DIR}")
      configure_file("${PROJECT_SOURCE_DIR}/${_help}" "${_folder}/${_name}.m" COPYONLY)
    endforeach()
    add_kernel_module(${_name}_mex mex "${KERNELS_MEX_DIR}" NAME ${_name} SOURCES "${_entry}")
    add_custom_command(TARGET ${_name}_mex POST_BUILD
                       COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:${_name}_mex>" "${KERNELS_MEX_ONLY_DIR}")
  endif()
  if(KERNELS_TESTS)
    add_library(${_name}_standin MODULE "${_entry}")
    target_link_libraries(${_name}_standin PRIVATE mexhost_standin kernels standinhost)
    target_link_options(${_name}_standin PRIVATE "LINKER:-Bsymbolic"
                        "LINKER:--version-script=${KERNELS_MEX_EXPORT_MAP}")
    set_target_properties(${_name}_standin PROPERTIES PREFIX "" OUTPUT_NAME ${_name}
                          LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/standin"
                          LINK_DEPENDS "${KERNELS_MEX_EXPORT_MAP}")
    list(APPEND KERNELS_STANDIN_MODULES ${_name}_standin)
  endif()
endforeach()
