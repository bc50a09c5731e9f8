# `cmake --install`: the host-free library for any C++ program, as the CMake
# package mexkernels: find_package(mexkernels) gives mexkernels::kernels, its
# headers (included as in this tree: "rowshare/rowshare_normalize_segment_shares.h")
# and the exact-arithmetic flags a program compiling them needs too.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_include_dir "${CMAKE_INSTALL_INCLUDEDIR}/mexkernels")
set(_config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/mexkernels")
target_include_directories(kernels INTERFACE "$<INSTALL_INTERFACE:${_include_dir}>")
if(NOT MSVC)
  foreach(_flag IN LISTS EXACT_FLAGS)
    target_compile_options(kernels INTERFACE "$<INSTALL_INTERFACE:$<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:${_flag}>>")
  endforeach()
endif()
set_target_properties(kernels PROPERTIES EXPORT_NAME kernels OUTPUT_NAME mexkernels)

install(TARGETS kernels EXPORT mexkernelsTargets ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
foreach(_header IN LISTS KERNELS_LIBRARY_HEADERS)
  get_filename_component(_dir "${_header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${_header}" DESTINATION "${_include_dir}/${_dir}")
endforeach()
install(EXPORT mexkernelsTargets NAMESPACE mexkernels:: DESTINATION "${_config_dir}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/install/mexkernelsConfig.cmake.in"
                              "${CMAKE_BINARY_DIR}/install/mexkernelsConfig.cmake" INSTALL_DESTINATION "${_config_dir}")
write_basic_package_version_file("${CMAKE_BINARY_DIR}/install/mexkernelsConfigVersion.cmake"
                                 COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_BINARY_DIR}/install/mexkernelsConfig.cmake"
              "${CMAKE_BINARY_DIR}/install/mexkernelsConfigVersion.cmake" DESTINATION "${_config_dir}")
