# MEX files for GNU Octave (when mkoctfile is found) and, for the tests, the
# same entry points built against our stand-in host.

find_program(MKOCTFILE_EXECUTABLE mkoctfile)
find_program(OCTAVE_EXECUTABLE octave-cli)
if(MKOCTFILE_EXECUTABLE AND OCTAVE_EXECUTABLE)
  execute_process(COMMAND "${MKOCTFILE_EXECUTABLE}" -p INCFLAGS
                  OUTPUT_VARIABLE _octave_incflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(_octave_incflags UNIX_COMMAND "${_octave_incflags}")
  set(OCTAVE_INCLUDE_DIRS "")
  foreach(_flag IN LISTS _octave_incflags)
    if(_flag MATCHES "^-I(.+)$")
      list(APPEND OCTAVE_INCLUDE_DIRS "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(KERNELS_HAVE_OCTAVE ON)
  message(STATUS "Octave's .oct and MEX files go to ${KERNELS_MEX_DIR}, the MEX files alone to ${KERNELS_MEX_ONLY_DIR}")
elseif(KERNELS_REQUIRE_OCTAVE)
  message(FATAL_ERROR "Octave (octave-cli and mkoctfile) not found; run scripts/setup.sh")
else()
  set(KERNELS_HAVE_OCTAVE OFF)
  message(STATUS "Octave not found: no MEX files, no Octave tests")
endif()

set(_mex_export_map "${CMAKE_CURRENT_LIST_DIR}/mex_exports.map")
set(_standin_dir "${PROJECT_SOURCE_DIR}/tests/standin")

# add_kernel_mex(NAME FOLDER), called in host/mex/: the MEX file NAME.mex from
# NAME_mex.cpp and the host layer, and NAME.so in standin/ for the stand-in
# host. The help file FOLDER/NAME.m is copied next to NAME.mex: Octave reads a
# MEX file's help only from a same-named .m file in the same folder. Beside
# NAME.oct Octave never runs NAME.mex, so both go to KERNELS_MEX_ONLY_DIR too,
# where they are the function, beside the library (cmake/Library.cmake). The
# stand-in host's files link the routines statically.
function(add_kernel_mex name folder)
  set(_entry "${CMAKE_CURRENT_SOURCE_DIR}/${name}_mex.cpp")
  set(_help "${PROJECT_SOURCE_DIR}/${folder}/${name}.m")
  # Recorded for the Octave package (cmake/Package.cmake) and the fuzzers.
  set_property(GLOBAL APPEND PROPERTY KERNELS_MEX_NAMES ${name})
  set_property(GLOBAL PROPERTY KERNELS_MEX_SOURCES_${name} "${_entry}")
  if(EXISTS "${_help}")
    set_property(GLOBAL APPEND PROPERTY KERNELS_HELP_FILES "${_help}")
    if(KERNELS_HAVE_OCTAVE)
      configure_file("${_help}" "${KERNELS_MEX_DIR}/${name}.m" COPYONLY)
      configure_file("${_help}" "${KERNELS_MEX_ONLY_DIR}/${name}.m" COPYONLY)
    endif()
  endif()
  set(_link_options "LINKER:-Bsymbolic" "LINKER:--version-script=${_mex_export_map}")
  if(KERNELS_HAVE_OCTAVE)
    add_library(${name}_mex MODULE "${_entry}")
    target_link_libraries(${name}_mex PRIVATE mexhost)
    link_kernel_library(${name}_mex "${KERNELS_MEX_DIR}")
    target_link_options(${name}_mex PRIVATE ${_link_options})
    set_target_properties(${name}_mex PROPERTIES PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${name}
                          LIBRARY_OUTPUT_DIRECTORY "${KERNELS_MEX_DIR}"
                          LINK_DEPENDS "${_mex_export_map}")
    add_custom_command(TARGET ${name}_mex POST_BUILD
                       COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:${name}_mex>" "${KERNELS_MEX_ONLY_DIR}")
  endif()
  if(KERNELS_TESTS)
    add_library(${name}_standin MODULE "${_entry}")
    target_link_libraries(${name}_standin PRIVATE mexhost_standin kernels standinhost)
    target_link_options(${name}_standin PRIVATE ${_link_options})
    set_target_properties(${name}_standin PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                          LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/standin"
                          LINK_DEPENDS "${_mex_export_map}")
    set_property(GLOBAL APPEND PROPERTY KERNELS_STANDIN_MODULES ${name}_standin)
  endif()
endfunction()

# The stand-in host library must exist before any add_kernel_mex call.
if(KERNELS_TESTS)
  add_library(standinhost SHARED "${_standin_dir}/standin.cpp")
  target_include_directories(standinhost PUBLIC "${_standin_dir}")
  set_target_properties(standinhost PROPERTIES CXX_VISIBILITY_PRESET default
                        VISIBILITY_INLINES_HIDDEN OFF)
  target_link_libraries(standinhost PUBLIC ${CMAKE_DL_LIBS})
endif()
