# The kernels' routines and the worker threads as one shared library that every
# .oct and MEX file links, so that a process holds one pool of threads however
# many kernel files of either host layer it loads (linked into each file, they
# gave each its own pool). A file finds the library beside itself (run path
# $ORIGIN), so that a folder of them works wherever it is copied: the build puts
# it into KERNELS_MEX_DIR and KERNELS_MEX_ONLY_DIR. Included once every kernel
# folder has listed its sources.
#
# Its name, libNAME with NAME mexkernels-VERSION-DIGEST, is also its soname. The
# loader gives a file that needs a library of a name already loaded that one,
# from whatever folder, so the version alone would let two builds of one version
# share a library, or a file rebuilt while Octave holds the old one run on the
# old routines. DIGEST identifies the sources, the headers beside them and the
# exact-arithmetic flags: builds share a library only where it is the same
# code. build_kernels.m and the package name theirs the same way.
set(_inputs "${KERNELS_EXACT_FLAGS_FILE}")
get_target_property(_sources kernels SOURCES)
foreach(_source IN LISTS _sources)
  get_filename_component(_dir "${_source}" DIRECTORY)
  file(GLOB _headers "${_dir}/*.h")
  list(APPEND _inputs "${_source}" ${_headers})
endforeach()
list(REMOVE_DUPLICATES _inputs)
set(_lines "")
foreach(_input IN LISTS _inputs)
  file(RELATIVE_PATH _relative "${PROJECT_SOURCE_DIR}" "${_input}")
  file(SHA256 "${_input}" _hash)
  list(APPEND _lines "${_relative} ${_hash}\n")
endforeach()
list(SORT _lines)
string(CONCAT _lines ${_lines})
string(SHA256 _digest "${_lines}")
string(SUBSTRING "${_digest}" 0 12 _digest)
set(KERNELS_LIBRARY_NAME "mexkernels-${PROJECT_VERSION}-${_digest}")
set(KERNELS_LIBRARY_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/library_exports.map")
# A changed input renames the library: CMake configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_inputs})

if(NOT KERNELS_HAVE_OCTAVE)
  return()
endif()
add_library(mexkernels SHARED $<TARGET_OBJECTS:kernels>)
target_include_directories(mexkernels PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(mexkernels PUBLIC Threads::Threads)
target_link_options(mexkernels PRIVATE "LINKER:-Bsymbolic" "LINKER:--version-script=${KERNELS_LIBRARY_EXPORT_MAP}")
set_target_properties(mexkernels PROPERTIES OUTPUT_NAME ${KERNELS_LIBRARY_NAME}
                      LIBRARY_OUTPUT_DIRECTORY "${KERNELS_MEX_DIR}" LINK_DEPENDS "${KERNELS_LIBRARY_EXPORT_MAP}")
add_custom_command(TARGET mexkernels POST_BUILD
                   COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:mexkernels>" "${KERNELS_MEX_ONLY_DIR}")
# Libraries of other names are left from other sources, whose files this build
# replaces.
foreach(_folder "${KERNELS_MEX_DIR}" "${KERNELS_MEX_ONLY_DIR}")
  file(GLOB _left "${_folder}/libmexkernels-*")
  list(REMOVE_ITEM _left "${_folder}/${CMAKE_SHARED_LIBRARY_PREFIX}${KERNELS_LIBRARY_NAME}${CMAKE_SHARED_LIBRARY_SUFFIX}")
  if(_left)
    file(REMOVE ${_left})
  endif()
endforeach()

# link_kernel_library(TARGET FOLDER): the entry file TARGET, which lands in
# FOLDER, links the library and finds it in KERNELS_MEX_DIR by a run path from
# its own folder: $ORIGIN when it lands there (or in KERNELS_MEX_ONLY_DIR).
function(link_kernel_library target folder)
  file(RELATIVE_PATH _path "${folder}" "${KERNELS_MEX_DIR}")
  set(_runpath "$ORIGIN")
  if(_path)
    string(APPEND _runpath "/${_path}")
  endif()
  target_link_libraries(${target} PRIVATE mexkernels)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${_runpath}")
endfunction()
