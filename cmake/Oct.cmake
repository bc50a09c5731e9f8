# Octave's native interface: NAME.oct beside NAME.mex. In one folder Octave
# loads NAME.oct first; MATLAB never loads it.

if(KERNELS_HAVE_OCTAVE)
  function(_octave_config variable out)
    execute_process(COMMAND "${MKOCTFILE_EXECUTABLE}" -p ${variable}
                    OUTPUT_VARIABLE _value OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(_value UNIX_COMMAND "${_value}")
    set(${out} "${_value}" PARENT_SCOPE)
  endfunction()
  # mkoctfile's own link line: its library folders and Octave's two libraries.
  _octave_config(LDFLAGS _ldflags)
  _octave_config(OCTLIBDIR _octlibdir)
  _octave_config(OCTAVE_LIBS _octave_libs)
  set(OCTAVE_LINK_DIRS ${_octlibdir})
  foreach(_flag IN LISTS _ldflags)
    if(_flag MATCHES "^-L(.+)$")
      list(APPEND OCTAVE_LINK_DIRS "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(OCTAVE_LINK_LIBS "")
  foreach(_flag IN LISTS _octave_libs)
    if(_flag MATCHES "^-l(.+)$")
      list(APPEND OCTAVE_LINK_LIBS "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

set(KERNELS_OCT_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/oct_exports.map")

# kernel_help_header(NAME HELP HEADER): HEADER defines NAMEHelp, the help text
# of the comment block that opens HELP with each line's "%" taken off, as
# Octave's help reads it from a .m file. A .oct file carries its help itself.
function(kernel_help_header name help header)
  file(READ "${help}" _text)
  string(REGEX MATCH "^(%[^\n]*\n)+" _block "${_text}")
  string(REPLACE "\n%" "\n" _block "\n${_block}")
  string(SUBSTRING "${_block}" 1 -1 _block)
  if(_block MATCHES "\\)help\"")
    message(FATAL_ERROR "${help}: the help text ends the raw string that holds it")
  endif()
  file(RELATIVE_PATH _source "${PROJECT_SOURCE_DIR}" "${help}")
  set(KERNEL_HELP_NAME "${name}Help")
  set(KERNEL_HELP_TEXT "${_block}")
  file(CONFIGURE OUTPUT "${header}" CONTENT
       "// Generated from ${_source}.\n#pragma once\n\nstatic const char @KERNEL_HELP_NAME@[] = R\"help(@KERNEL_HELP_TEXT@)help\";\n"
       @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${help}")
endfunction()

# add_kernel_oct(NAME FOLDER), called in host/oct/: the file NAME.oct from
# NAME_oct.cpp and the host layer, beside NAME.mex, carrying the help of
# FOLDER/NAME.m (Octave reads a .oct file's help from the file itself).
function(add_kernel_oct name folder)
  set(_entry "${CMAKE_CURRENT_SOURCE_DIR}/${name}_oct.cpp")
  set(_help_dir "${CMAKE_BINARY_DIR}/oct_help")
  kernel_help_header(${name} "${PROJECT_SOURCE_DIR}/${folder}/${name}.m" "${_help_dir}/${name}_help.h")
  # Recorded for the Octave package (cmake/Package.cmake).
  set_property(GLOBAL APPEND PROPERTY KERNELS_OCT_NAMES ${name})
  set_property(GLOBAL PROPERTY KERNELS_OCT_SOURCES_${name} "${_entry}")
  set_property(GLOBAL APPEND PROPERTY KERNELS_OCT_HELP_HEADERS "${_help_dir}/${name}_help.h")
  add_library(${name}_oct MODULE "${_entry}")
  target_include_directories(${name}_oct PRIVATE "${_help_dir}")
  target_link_directories(${name}_oct PRIVATE ${OCTAVE_LINK_DIRS})
  target_link_libraries(${name}_oct PRIVATE octhost ${OCTAVE_LINK_LIBS})
  link_kernel_library(${name}_oct "${KERNELS_MEX_DIR}")
  target_link_options(${name}_oct PRIVATE "LINKER:-Bsymbolic" "LINKER:--version-script=${KERNELS_OCT_EXPORT_MAP}")
  set_target_properties(${name}_oct PROPERTIES PREFIX "" SUFFIX ".oct" OUTPUT_NAME ${name}
                        LIBRARY_OUTPUT_DIRECTORY "${KERNELS_MEX_DIR}"
                        LINK_DEPENDS "${KERNELS_OCT_EXPORT_MAP}")
endfunction()
