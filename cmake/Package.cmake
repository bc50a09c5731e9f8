# The Octave package: the target octave_package writes NAME-VERSION.tar.gz into
# the build folder, which `pkg install` builds with src/Makefile (mkoctfile and
# the exact-arithmetic flags) and installs with the help files and the demo from
# inst/. The MEX files and their sources are those add_kernel_mex recorded.

set(_pkg_full "${PROJECT_NAME}-${PROJECT_VERSION}")
set(_pkg_work "${CMAKE_BINARY_DIR}/octave_package")
set(_pkg_stage "${_pkg_work}/${_pkg_full}")
set(KERNELS_PACKAGE "${CMAKE_BINARY_DIR}/${_pkg_full}.tar.gz")

get_property(_pkg_names GLOBAL PROPERTY KERNELS_MEX_NAMES)
get_property(_pkg_help GLOBAL PROPERTY KERNELS_HELP_FILES)
get_property(_pkg_host GLOBAL PROPERTY KERNELS_MEX_HOST_SOURCES)
get_target_property(_pkg_library kernels SOURCES)
list(FILTER _pkg_library INCLUDE REGEX "\\.cpp$")

function(_pkg_objects out)
  set(_objects "")
  foreach(_source IN LISTS ARGN)
    file(RELATIVE_PATH _relative "${PROJECT_SOURCE_DIR}" "${_source}")
    string(REGEX REPLACE "\\.cpp$" ".o" _relative "${_relative}")
    list(APPEND _objects "${_relative}")
  endforeach()
  list(JOIN _objects " " _objects)
  set(${out} "${_objects}" PARENT_SCOPE)
endfunction()

# src/Makefile: one static library of the kernels' routines, as in the CMake
# build, and each MEX file from its entry source, the host layer and that library.
_pkg_objects(PKG_LIBRARY_OBJECTS ${_pkg_library})
set(_pkg_sources ${_pkg_library} ${_pkg_host})
set(PKG_MEX_RULES "")
set(PKG_MEX_FILES "")
foreach(_name IN LISTS _pkg_names)
  get_property(_entry GLOBAL PROPERTY KERNELS_MEX_SOURCES_${_name})
  list(APPEND _pkg_sources ${_entry})
  _pkg_objects(_objects ${_entry} ${_pkg_host})
  string(APPEND PKG_MEX_RULES "\n../inst/${_name}.mex: ${_objects} libkernels.a\n"
         "\t$(MKOCTFILE) --mex -o $@ $^ $(EXPORTS)\n")
  string(APPEND PKG_MEX_FILES " ../inst/${_name}.mex")
endforeach()
string(STRIP "${PKG_MEX_FILES}" PKG_MEX_FILES)
string(TIMESTAMP PKG_DATE "%Y-%m-%d" UTC)
configure_file(cmake/package/Makefile.in "${_pkg_work}/Makefile" @ONLY)
configure_file(cmake/package/DESCRIPTION.in "${_pkg_work}/DESCRIPTION" @ONLY)
list(JOIN _pkg_names "\n " _pkg_index)
file(CONFIGURE OUTPUT "${_pkg_work}/INDEX" CONTENT
     "${PROJECT_NAME} >> Exact numerical kernels for model fits\nKernels\n ${_pkg_index}\nExamples\n kernel_demo\n" @ONLY)

# The staging script copies every file to its place in the package and packs it.
set(_pkg_headers "")
foreach(_source IN LISTS _pkg_sources)
  get_filename_component(_dir "${_source}" DIRECTORY)
  file(GLOB _found CONFIGURE_DEPENDS "${_dir}/*.h")
  list(APPEND _pkg_headers ${_found})
endforeach()
list(REMOVE_DUPLICATES _pkg_headers)
set(_pkg_inputs ${_pkg_sources} ${_pkg_headers})
set(_pkg_script "file(REMOVE_RECURSE \"${_pkg_stage}\")\n")
foreach(_file IN LISTS _pkg_inputs)
  file(RELATIVE_PATH _relative "${PROJECT_SOURCE_DIR}" "${_file}")
  get_filename_component(_relative "${_relative}" DIRECTORY)
  string(APPEND _pkg_script "file(COPY \"${_file}\" DESTINATION \"${_pkg_stage}/src/${_relative}\")\n")
endforeach()
set(_pkg_inst ${_pkg_help} "${PROJECT_SOURCE_DIR}/examples/kernel_demo.m")
foreach(_file IN LISTS _pkg_inst)
  string(APPEND _pkg_script "file(COPY \"${_file}\" DESTINATION \"${_pkg_stage}/inst\")\n")
endforeach()
set(_pkg_map "${PROJECT_SOURCE_DIR}/cmake/mex_exports.map")
string(APPEND _pkg_script
       "file(COPY \"${_pkg_map}\" \"${KERNELS_EXACT_FLAGS_FILE}\" \"${_pkg_work}/Makefile\" DESTINATION \"${_pkg_stage}/src\")\n"
       "file(COPY \"${_pkg_work}/DESCRIPTION\" \"${_pkg_work}/INDEX\" DESTINATION \"${_pkg_stage}\")\n"
       "configure_file(\"${PROJECT_SOURCE_DIR}/LICENSE\" \"${_pkg_stage}/COPYING\" COPYONLY)\n"
       "execute_process(COMMAND \"${CMAKE_COMMAND}\" -E tar czf \"${KERNELS_PACKAGE}\" \"${_pkg_full}\"\n"
       "                WORKING_DIRECTORY \"${_pkg_work}\" RESULT_VARIABLE _failed)\n"
       "if(_failed)\n  message(FATAL_ERROR \"packing ${_pkg_full} failed\")\nendif()\n")
file(CONFIGURE OUTPUT "${_pkg_work}/stage.cmake" CONTENT "${_pkg_script}" @ONLY)

add_custom_command(OUTPUT "${KERNELS_PACKAGE}"
                   COMMAND "${CMAKE_COMMAND}" -P "${_pkg_work}/stage.cmake"
                   DEPENDS "${_pkg_work}/stage.cmake" "${_pkg_work}/Makefile" "${_pkg_work}/DESCRIPTION"
                           "${_pkg_work}/INDEX" "${PROJECT_SOURCE_DIR}/LICENSE" "${_pkg_map}" "${KERNELS_EXACT_FLAGS_FILE}"
                           ${_pkg_inputs} ${_pkg_inst}
                   COMMENT "Octave package ${_pkg_full}.tar.gz")
add_custom_target(octave_package DEPENDS "${KERNELS_PACKAGE}")

# Build the tarball, install it into a temporary prefix and call every function.
# The packing runs without a preloaded sanitizer runtime (scripts/octave-asan.sh):
# `cmake -E tar` hangs under it.
if(KERNELS_TESTS AND KERNELS_HAVE_OCTAVE)
  add_test(NAME package.tarball COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_PRELOAD
                                        "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target octave_package)
  set_tests_properties(package.tarball PROPERTIES FIXTURES_SETUP octave_package)
  add_test(NAME octave.package
           COMMAND "${OCTAVE_EXECUTABLE}" --no-gui --norc --quiet --no-window-system --no-history
                   --eval "addpath('${PROJECT_SOURCE_DIR}/tests/package', '${PROJECT_SOURCE_DIR}/tests/octave', '${PROJECT_SOURCE_DIR}/examples'); install_and_call('${KERNELS_PACKAGE}', '${KERNELS_MEX_DIR}')")
  set_tests_properties(octave.package PROPERTIES FIXTURES_REQUIRED octave_package LABELS octave TIMEOUT 600)
endif()
