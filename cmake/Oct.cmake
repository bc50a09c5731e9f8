# Octave's native interface: for every function of cmake/Kernels.cmake, NAME.oct
# from host/oct/NAME_oct.cpp and the .oct host layer, beside NAME.mex, carrying
# the help of its help file (Octave reads a .oct file's help from the file
# itself). In one folder Octave loads NAME.oct first; MATLAB never loads it.

if(NOT KERNELS_HAVE_OCT)
  return()
endif()

list(TRANSFORM KERNELS_OCT_HOST_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE _oct_host_sources)
add_library(octhost OBJECT ${_oct_host_sources})
target_link_libraries(octhost PUBLIC PkgConfig::OCTAVE mexkernels)

# The help headers NAME_help.h, written as build_kernels.m and the package's
# staging script write them.
set(KERNELS_OCT_HELP_DIR "${CMAKE_BINARY_DIR}/oct_help")
foreach(_name _help IN ZIP_LISTS KERNELS_FUNCTIONS KERNELS_HELP_FILES)
  kernels_help_header("${_help}" "${KERNELS_OCT_HELP_DIR}/${_name}_help.h")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${_help}")
  add_kernel_module(${_name}_oct oct "${KERNELS_MEX_DIR}" NAME ${_name}
                    SOURCES "${PROJECT_SOURCE_DIR}/host/oct/${_name}_oct.cpp")
  target_include_directories(${_name}_oct PRIVATE "${KERNELS_OCT_HELP_DIR}")
endforeach()
