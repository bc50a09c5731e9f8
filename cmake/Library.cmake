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

# add_kernel_library(TARGET NAME FOLDER): libNAME.so in FOLDER, of the
# routines' objects. Octave opens its files with their symbols global, so the
# exports of a library loaded first would serve a file linked with another:
# --default-symver versions each export with the soname, and a file binds to
# the library it was linked with alone.
function(add_kernel_library target name folder)
  add_library(${target} SHARED $<TARGET_OBJECTS:kernels>)
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC Threads::Threads)
  target_link_options(${target} PRIVATE "LINKER:-Bsymbolic" "LINKER:--version-script=${KERNELS_LIBRARY_EXPORT_MAP}"
                      "LINKER:--default-symver")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY "${folder}"
                        LINK_DEPENDS "${KERNELS_LIBRARY_EXPORT_MAP}")
endfunction()

add_kernel_library(mexkernels ${KERNELS_LIBRARY_NAME} "${KERNELS_MEX_DIR}")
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

# link_kernel_library(TARGET FOLDER [LIBRARY]): the entry file TARGET, which
# lands in FOLDER, links the library target LIBRARY (mexkernels) and finds it
# in that library's folder by a run path from its own: $ORIGIN when it lands
# there (or, for mexkernels, in KERNELS_MEX_ONLY_DIR).
function(link_kernel_library target folder)
  set(_library mexkernels)
  if(ARGC GREATER 2)
    set(_library ${ARGV2})
  endif()
  get_target_property(_library_dir ${_library} LIBRARY_OUTPUT_DIRECTORY)
  file(RELATIVE_PATH _path "${folder}" "${_library_dir}")
  set(_runpath "$ORIGIN")
  if(_path)
    string(APPEND _runpath "/${_path}")
  endif()
  target_link_libraries(${target} PRIVATE ${_library})
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${_runpath}")
endfunction()
