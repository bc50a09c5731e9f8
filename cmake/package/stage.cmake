# The Octave package, from the sources alone:
#   cmake -DWORK=FOLDER [-DPACKAGE=FILE] -P cmake/package/stage.cmake
# stages mexkernels-VERSION in FOLDER and packs it into FILE (default
# FOLDER/mexkernels-VERSION.tar.gz), which `pkg install` builds with src/Makefile
# and installs with the help files, the fits (and their private helpers) and
# the demo from inst/. The .oct files go to the package's folder, which pkg
# load puts on the path, and the MEX files with their help to its subfolder
# mex-only, for running them instead, each folder with the kernels' library.
# What goes in is the list of cmake/Kernels.cmake.
cmake_minimum_required(VERSION 3.21)
include("${CMAKE_CURRENT_LIST_DIR}/../BuildList.cmake")
if(NOT WORK)
  message(FATAL_ERROR "usage: cmake -DWORK=FOLDER [-DPACKAGE=FILE] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(_full "mexkernels-${KERNELS_VERSION}")
set(_stage "${WORK}/${_full}")
if(NOT PACKAGE)
  set(PACKAGE "${WORK}/${_full}.tar.gz")
endif()
file(REMOVE_RECURSE "${_stage}")

# src/: the library's and both host layers' sources with the headers beside
# them, the list and the .oct files' help (kernels.mk, NAME_help.h, as CMake
# writes them), the flags, the export lists and the Makefile.
set(_sources ${KERNELS_LIBRARY_SOURCES} ${KERNELS_MEX_HOST_SOURCES} ${KERNELS_OCT_HOST_SOURCES})
foreach(_name IN LISTS KERNELS_FUNCTIONS)
  list(APPEND _sources host/mex/${_name}_mex.cpp host/oct/${_name}_oct.cpp)
endforeach()
kernels_headers_beside(_headers ${_sources})
# What both host layers share, in the folder above theirs.
file(GLOB _shared_host_headers RELATIVE "${KERNELS_ROOT}" "${KERNELS_ROOT}/host/*.h")
list(APPEND _headers ${_shared_host_headers})
foreach(_file IN LISTS _sources _headers)
  get_filename_component(_dir "${_file}" DIRECTORY)
  file(COPY "${KERNELS_ROOT}/${_file}" DESTINATION "${_stage}/src/${_dir}")
endforeach()
kernels_write_build_list("${_stage}/src/kernels.mk" "${_stage}/src/host/oct")
foreach(_file exact_flags.mk mex_exports.map oct_exports.map library_exports.map runpath_origin.rsp package/Makefile)
  file(COPY "${KERNELS_ROOT}/cmake/${_file}" DESTINATION "${_stage}/src")
endforeach()

# inst/: the help files (beside the .oct files and in mex-only/, beside the
# MEX files), the fits and the demo.
file(GLOB _fits RELATIVE "${KERNELS_ROOT}" "${KERNELS_ROOT}/fits/*.m")
file(GLOB _fits_private "${KERNELS_ROOT}/fits/private/*.m")
foreach(_file IN LISTS KERNELS_HELP_FILES _fits KERNELS_EXAMPLE_FILES)
  file(COPY "${KERNELS_ROOT}/${_file}" DESTINATION "${_stage}/inst")
endforeach()
foreach(_file IN LISTS KERNELS_HELP_FILES)
  file(COPY "${KERNELS_ROOT}/${_file}" DESTINATION "${_stage}/inst/mex-only")
endforeach()
file(COPY ${_fits_private} DESTINATION "${_stage}/inst/private")

# DESCRIPTION claims the Octave versions the .oct layer was written for and
# tested on, from the first to the last of KERNELS_OCT_VERSIONS.
list(GET KERNELS_OCT_VERSIONS 0 _oldest)
list(GET KERNELS_OCT_VERSIONS -1 _newest)
string(REGEX MATCH "[0-9]+$" _minor "${_newest}")
string(REGEX REPLACE "[0-9]+$" "" _major "${_newest}")
math(EXPR _minor "${_minor} + 1")
set(PKG_DEPENDS "octave (>= ${_oldest}.0), octave (< ${_major}${_minor}.0)")
configure_file("${CMAKE_CURRENT_LIST_DIR}/DESCRIPTION.in" "${_stage}/DESCRIPTION" @ONLY)
set(_index "mexkernels >> Exact numerical kernels for model fits\nKernels\n")
foreach(_name IN LISTS KERNELS_FUNCTIONS)
  string(APPEND _index " ${_name}\n")
endforeach()
string(APPEND _index "Fits\n")
foreach(_file IN LISTS _fits)
  get_filename_component(_fit "${_file}" NAME_WE)
  if(NOT _fit MATCHES "^__")   # internal, such as the cluster's worker
    string(APPEND _index " ${_fit}\n")
  endif()
endforeach()
string(APPEND _index "Examples\n")
foreach(_file IN LISTS KERNELS_EXAMPLE_FILES)
  get_filename_component(_example "${_file}" NAME_WE)
  string(APPEND _index " ${_example}\n")
endforeach()
file(WRITE "${_stage}/INDEX" "${_index}")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/post_install.m" DESTINATION "${_stage}")
configure_file("${KERNELS_ROOT}/LICENSE" "${_stage}/COPYING" COPYONLY)

# Packed reproducibly: files in sorted order, every time stamp the release
# date, and gzip without a name or time of its own.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
file(GLOB_RECURSE _files RELATIVE "${WORK}" "${_stage}/*")
list(SORT _files)
get_filename_component(_package_name "${PACKAGE}" NAME)
set(_tar "${WORK}/${_package_name}.tar")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${_tar}" --format=gnutar "--mtime=${KERNELS_RELEASE_DATE} 00:00:00 UTC"
                        -- ${_files}
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _failed)
if(NOT _failed)
  execute_process(COMMAND "${GZIP_EXECUTABLE}" -n -9 -c "${_tar}" OUTPUT_FILE "${PACKAGE}" RESULT_VARIABLE _failed)
endif()
file(REMOVE "${_tar}")
if(_failed)
  message(FATAL_ERROR "packing ${_full} failed")
endif()
