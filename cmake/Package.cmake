# The Octave package: the target octave_package writes NAME-VERSION.tar.gz into
# the build folder, which `pkg install` builds with src/Makefile (mkoctfile and
# the exact-arithmetic flags) and installs with the help files, the fits (and
# their private helpers) and the demo from inst/. The .oct files go to the
# package's folder, which pkg load puts on the path, and the MEX files with
# their help to its subfolder mex-only, for running them instead, each folder
# with the kernels' library. The files and their sources are those
# add_kernel_oct and add_kernel_mex recorded.

find_program(GZIP_EXECUTABLE gzip)
if(NOT GZIP_EXECUTABLE)
  message(STATUS "gzip not found: no Octave package target")
  return()
endif()

set(_pkg_full "${PROJECT_NAME}-${PROJECT_VERSION}")
set(_pkg_work "${CMAKE_BINARY_DIR}/octave_package")
set(_pkg_stage "${_pkg_work}/${_pkg_full}")
set(KERNELS_PACKAGE "${CMAKE_BINARY_DIR}/${_pkg_full}.tar.gz")

get_property(_pkg_names GLOBAL PROPERTY KERNELS_MEX_NAMES)
get_property(_pkg_help GLOBAL PROPERTY KERNELS_HELP_FILES)
get_property(_pkg_fits GLOBAL PROPERTY KERNELS_FIT_FILES)
get_property(_pkg_fits_private GLOBAL PROPERTY KERNELS_FIT_PRIVATE_FILES)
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

# src/Makefile: one shared library of the kernels' routines, as in the CMake
# build, in each folder, and each file from its entry source, its host layer
# and the library beside it.
_pkg_objects(PKG_LIBRARY_OBJECTS ${_pkg_library})
set(_pkg_sources ${_pkg_library})
set(PKG_RULES "")
set(PKG_FILES "")
foreach(_layer oct mex)
  string(TOUPPER ${_layer} _LAYER)
  get_property(_names GLOBAL PROPERTY KERNELS_${_LAYER}_NAMES)
  get_property(_host GLOBAL PROPERTY KERNELS_${_LAYER}_HOST_SOURCES)
  list(APPEND _pkg_sources ${_host})
  set(_folder "../inst")
  set(_link "$(MKOCTFILE) -o $@ $(LINK_BESIDE) $(OCT_EXPORTS)")
  if(_layer STREQUAL "mex")
    set(_folder "../inst/mex-only")
    set(_link "$(MKOCTFILE) --mex -o $@ $(LINK_BESIDE) $(MEX_EXPORTS)")
  endif()
  foreach(_name IN LISTS _names)
    get_property(_entry GLOBAL PROPERTY KERNELS_${_LAYER}_SOURCES_${_name})
    list(APPEND _pkg_sources ${_entry})
    _pkg_objects(_objects ${_entry} ${_host})
    string(APPEND PKG_RULES "\n${_folder}/${_name}.${_layer}: ${_objects} ${_folder}/$(LIBRARY)\n\t${_link}\n")
    string(APPEND PKG_FILES " ${_folder}/${_name}.${_layer}")
  endforeach()
endforeach()
string(STRIP "${PKG_FILES}" PKG_FILES)
_pkg_objects(PKG_OBJECTS ${_pkg_sources})
# The release date of this version, not the build's, so that the tarball is
# the same bytes whenever it is built: change it with the version.
set(PKG_DATE "2026-12-22")
configure_file(cmake/package/Makefile.in "${_pkg_work}/Makefile" @ONLY)
configure_file(cmake/package/DESCRIPTION.in "${_pkg_work}/DESCRIPTION" @ONLY)
list(JOIN _pkg_names "\n " _pkg_index)
set(_pkg_fit_names "")
foreach(_file IN LISTS _pkg_fits)
  get_filename_component(_fit "${_file}" NAME_WE)
  if(NOT _fit MATCHES "^__")   # internal, such as the cluster's worker
    string(APPEND _pkg_fit_names "\n ${_fit}")
  endif()
endforeach()
file(CONFIGURE OUTPUT "${_pkg_work}/INDEX" CONTENT
     "${PROJECT_NAME} >> Exact numerical kernels for model fits\nKernels\n ${_pkg_index}\nFits${_pkg_fit_names}\nExamples\n kernel_demo\n demo_data\n" @ONLY)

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
set(_pkg_inst ${_pkg_help} ${_pkg_fits} "${PROJECT_SOURCE_DIR}/examples/kernel_demo.m"
    "${PROJECT_SOURCE_DIR}/examples/demo_data.m")
foreach(_file IN LISTS _pkg_inst)
  string(APPEND _pkg_script "file(COPY \"${_file}\" DESTINATION \"${_pkg_stage}/inst\")\n")
endforeach()
foreach(_file IN LISTS _pkg_fits_private)
  string(APPEND _pkg_script "file(COPY \"${_file}\" DESTINATION \"${_pkg_stage}/inst/private\")\n")
endforeach()
foreach(_file IN LISTS _pkg_help)
  string(APPEND _pkg_script "file(COPY \"${_file}\" DESTINATION \"${_pkg_stage}/inst/mex-only\")\n")
endforeach()
# The .oct files' help, written from the help files (cmake/Oct.cmake), beside
# their entry sources.
get_property(_pkg_oct_help GLOBAL PROPERTY KERNELS_OCT_HELP_HEADERS)
foreach(_file IN LISTS _pkg_oct_help)
  string(APPEND _pkg_script "file(COPY \"${_file}\" DESTINATION \"${_pkg_stage}/src/host/oct\")\n")
endforeach()
set(_pkg_link_inputs "${PROJECT_SOURCE_DIR}/cmake/mex_exports.map" "${PROJECT_SOURCE_DIR}/cmake/oct_exports.map"
    "${KERNELS_LIBRARY_EXPORT_MAP}" "${PROJECT_SOURCE_DIR}/cmake/runpath_origin.rsp")
set(_pkg_post_install "${PROJECT_SOURCE_DIR}/cmake/package/post_install.m")
foreach(_file IN LISTS _pkg_link_inputs ITEMS "${KERNELS_EXACT_FLAGS_FILE}" "${_pkg_work}/Makefile")
  string(APPEND _pkg_script "file(COPY \"${_file}\" DESTINATION \"${_pkg_stage}/src\")\n")
endforeach()
string(APPEND _pkg_script
       "file(COPY \"${_pkg_work}/DESCRIPTION\" \"${_pkg_work}/INDEX\" \"${_pkg_post_install}\"\n"
       "     DESTINATION \"${_pkg_stage}\")\n"
       "configure_file(\"${PROJECT_SOURCE_DIR}/LICENSE\" \"${_pkg_stage}/COPYING\" COPYONLY)\n")
# Packed reproducibly: files in sorted order, every time stamp the release
# date, and gzip without a name or time of its own.
string(APPEND _pkg_script
       "if(NOT DEFINED PACKAGE)\n  set(PACKAGE \"${KERNELS_PACKAGE}\")\nendif()\n"
       "file(GLOB_RECURSE _files RELATIVE \"${_pkg_work}\" \"${_pkg_stage}/*\")\n"
       "list(SORT _files)\n"
       "file(ARCHIVE_CREATE OUTPUT \"${_pkg_full}.tar\" PATHS \${_files} FORMAT gnutar\n"
       "                    MTIME \"${PKG_DATE} 00:00:00 UTC\")\n"
       "execute_process(COMMAND \"${GZIP_EXECUTABLE}\" -n -9 -c \"${_pkg_full}.tar\" OUTPUT_FILE \"\${PACKAGE}\"\n"
       "                RESULT_VARIABLE _failed)\n"
       "file(REMOVE \"${_pkg_full}.tar\")\n"
       "if(_failed)\n  message(FATAL_ERROR \"packing ${_pkg_full} failed\")\nendif()\n")
file(CONFIGURE OUTPUT "${_pkg_work}/stage.cmake" CONTENT "${_pkg_script}" @ONLY)

add_custom_command(OUTPUT "${KERNELS_PACKAGE}"
                   COMMAND "${CMAKE_COMMAND}" -P "${_pkg_work}/stage.cmake"
                   WORKING_DIRECTORY "${_pkg_work}"
                   DEPENDS "${_pkg_work}/stage.cmake" "${_pkg_work}/Makefile" "${_pkg_work}/DESCRIPTION"
                           "${_pkg_work}/INDEX" "${PROJECT_SOURCE_DIR}/LICENSE" ${_pkg_link_inputs} "${KERNELS_EXACT_FLAGS_FILE}"
                           "${_pkg_post_install}"
                           ${_pkg_inputs} ${_pkg_inst} ${_pkg_fits_private} ${_pkg_oct_help}
                   COMMENT "Octave package ${_pkg_full}.tar.gz")
add_custom_target(octave_package DEPENDS "${KERNELS_PACKAGE}")

# Build the tarball, install it into a temporary prefix and call every function.
# The packing runs without a preloaded sanitizer runtime (scripts/octave-asan.sh):
# `cmake -E tar` hangs under it.
if(KERNELS_TESTS AND KERNELS_HAVE_OCTAVE)
  add_test(NAME package.tarball COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_PRELOAD
                                        "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target octave_package)
  set_tests_properties(package.tarball PROPERTIES FIXTURES_SETUP octave_package)
  add_test(NAME package.reproducible
           COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_PRELOAD
                   "${CMAKE_COMMAND}" "-DSTAGE=${_pkg_work}/stage.cmake" "-DWORK=${_pkg_work}"
                   "-DPACKAGE=${KERNELS_PACKAGE}" -P "${PROJECT_SOURCE_DIR}/tests/package/reproducible.cmake")
  set_tests_properties(package.reproducible PROPERTIES FIXTURES_REQUIRED octave_package)
  add_test(NAME octave.package
           COMMAND "${OCTAVE_EXECUTABLE}" --no-gui --norc --quiet --no-window-system --no-history
                   --eval "addpath('${PROJECT_SOURCE_DIR}/tests/package', '${PROJECT_SOURCE_DIR}/tests/octave', '${PROJECT_SOURCE_DIR}/examples'); install_and_call('${KERNELS_PACKAGE}', '${KERNELS_MEX_DIR}')")
  set_tests_properties(octave.package PROPERTIES FIXTURES_REQUIRED octave_package LABELS octave TIMEOUT 600)
endif()
