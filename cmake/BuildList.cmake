# The list of cmake/Kernels.cmake as the other builds read it, and what they
# derive from it the same way as CMake: the library's name and the .oct files'
# help. Included by CMakeLists.txt and by the package's staging script; run as
#   cmake -DOUTPUT=FOLDER -P cmake/BuildList.cmake
# (by build_kernels.m) it writes FOLDER/kernels.mk and FOLDER/help/NAME_help.h.
cmake_policy(VERSION 3.21)

get_filename_component(KERNELS_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${KERNELS_ROOT}/cmake/Kernels.cmake")
set(KERNELS_EXACT_FLAGS_FILE "${KERNELS_ROOT}/cmake/exact_flags.mk")

set(KERNELS_FUNCTIONS "")
foreach(_help IN LISTS KERNELS_HELP_FILES)
  get_filename_component(_name "${_help}" NAME_WE)
  list(APPEND KERNELS_FUNCTIONS ${_name})
endforeach()

# OUT: the headers in the folders of the sources given, relative to the root, sorted.
function(kernels_headers_beside OUT)
  set(_found "")
  foreach(_source IN LISTS ARGN)
    get_filename_component(_dir "${_source}" DIRECTORY)
    file(GLOB _headers RELATIVE "${KERNELS_ROOT}" "${KERNELS_ROOT}/${_dir}/*.h")
    list(APPEND _found ${_headers})
  endforeach()
  list(REMOVE_DUPLICATES _found)
  list(SORT _found)
  set(${OUT} "${_found}" PARENT_SCOPE)
endfunction()

# The headers in the folders of the library's sources: its interface.
kernels_headers_beside(KERNELS_LIBRARY_HEADERS ${KERNELS_LIBRARY_SOURCES})

# KERNELS_LIBRARY_NAME, mexkernels-VERSION-DIGEST: DIGEST, the first 12 hex
# digits of the SHA-256 of the lines "PATH SHA256" of the library's sources,
# its headers and the exact-arithmetic flags in path order, identifies the
# code (cmake/Library.cmake says why). KERNELS_LIBRARY_INPUTS: those files.
set(_lines "")
set(KERNELS_LIBRARY_INPUTS "")
foreach(_input IN LISTS KERNELS_LIBRARY_SOURCES KERNELS_LIBRARY_HEADERS ITEMS cmake/exact_flags.mk)
  file(SHA256 "${KERNELS_ROOT}/${_input}" _hash)
  list(APPEND _lines "${_input} ${_hash}\n")
  list(APPEND KERNELS_LIBRARY_INPUTS "${KERNELS_ROOT}/${_input}")
endforeach()
list(SORT _lines)
string(CONCAT _lines ${_lines})
string(SHA256 _digest "${_lines}")
string(SUBSTRING "${_digest}" 0 12 _digest)
set(KERNELS_LIBRARY_NAME "mexkernels-${KERNELS_VERSION}-${_digest}")

# kernels_help_header(HELP HEADER): HEADER defines NAMEHelp, the help text of
# the comment block that opens the help file HELP with each line's "%" taken
# off, as Octave's help reads it from a .m file: a .oct file carries its help.
function(kernels_help_header help header)
  get_filename_component(_name "${help}" NAME_WE)
  file(READ "${KERNELS_ROOT}/${help}" _text)
  string(REGEX MATCH "^(%[^\n]*\n)+" _block "${_text}")
  string(REPLACE "\n%" "\n" _block "\n${_block}")
  string(SUBSTRING "${_block}" 1 -1 _block)
  if(_block MATCHES "\\)help\"")
    message(FATAL_ERROR "${help}: the help text ends the raw string that holds it")
  endif()
  set(KERNEL_HELP_NAME "${_name}Help")
  set(KERNEL_HELP_TEXT "${_block}")
  file(CONFIGURE OUTPUT "${header}" CONTENT
       "// Generated from ${help}.\n#pragma once\n\nstatic const char @KERNEL_HELP_NAME@[] = R\"help(@KERNEL_HELP_TEXT@)help\";\n"
       @ONLY)
endfunction()

# kernels_write_build_list(FILE HELP_FOLDER): the list as make variables in
# FILE, and the help header of every function in HELP_FOLDER.
function(kernels_write_build_list file help_folder)
  set(_text "# Generated from cmake/Kernels.cmake by cmake/BuildList.cmake.\n")
  foreach(_variable VERSION LIBRARY_NAME LIBRARY_SOURCES MEX_HOST_SOURCES OCT_HOST_SOURCES FUNCTIONS HELP_FILES
                    OCT_VERSIONS)
    list(JOIN KERNELS_${_variable} " " _value)
    string(APPEND _text "${_variable} := ${_value}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${_text}" @ONLY)
  foreach(_help IN LISTS KERNELS_HELP_FILES)
    get_filename_component(_name "${_help}" NAME_WE)
    kernels_help_header("${_help}" "${help_folder}/${_name}_help.h")
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT OUTPUT)
    message(FATAL_ERROR "usage: cmake -DOUTPUT=FOLDER -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  kernels_write_build_list("${OUTPUT}/kernels.mk" "${OUTPUT}/help")
endif()
