# MATLAB's MEX files, through CMake's FindMatlab, when MATLAB is found: for
# every function of cmake/Kernels.cmake, NAME.mexa64 (or the platform's
# extension) in KERNELS_MATLAB_DIR with its help file, from host/mex/NAME_mex.cpp
# and the MEX host layer. Each file links the routines itself (the `kernels`
# library) and so holds worker threads of its own: how a MEX file would find a
# shared library beside it differs on every platform MATLAB runs on. Linked
# with MATLAB's libut, which tells of Ctrl-C (host/mex/mex_call.cpp).
# Never built here: MATLAB cannot be installed on our machines (README).

option(KERNELS_MATLAB "Build MATLAB's MEX files when MATLAB is found" ON)
if(NOT KERNELS_MATLAB)
  return()
endif()
find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
if(NOT Matlab_FOUND)
  return()
endif()

get_filename_component(_matlab_lib_dir "${Matlab_MEX_LIBRARY}" DIRECTORY)
find_library(KERNELS_MATLAB_UT_LIBRARY NAMES ut libut HINTS "${_matlab_lib_dir}" REQUIRED)
set(KERNELS_MATLAB_DIR "${CMAKE_BINARY_DIR}/matlab" CACHE PATH "Folder that receives MATLAB's MEX files")
message(STATUS "MATLAB ${Matlab_VERSION_STRING}: its MEX files go to ${KERNELS_MATLAB_DIR}")
list(TRANSFORM KERNELS_MEX_HOST_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE _matlab_host_sources)
foreach(_name _help IN ZIP_LISTS KERNELS_FUNCTIONS KERNELS_HELP_FILES)
  matlab_add_mex(NAME ${_name}_matlab MODULE OUTPUT_NAME ${_name} R2018a
                 SRC "${PROJECT_SOURCE_DIR}/host/mex/${_name}_mex.cpp" ${_matlab_host_sources}
                 LINK_TO kernels "${KERNELS_MATLAB_UT_LIBRARY}")
  set_target_properties(${_name}_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${KERNELS_MATLAB_DIR}")
  configure_file("${PROJECT_SOURCE_DIR}/${_help}" "${KERNELS_MATLAB_DIR}/${_name}.m" COPYONLY)
endforeach()
