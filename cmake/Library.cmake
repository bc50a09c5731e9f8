# The kernels' routines and the worker threads as one shared library that every
# .oct and MEX file links, so that a process holds one pool of threads however
# many kernel files of either host layer it loads (linked into each file, they
# gave each its own pool). A file finds the library beside itself (run path
# $ORIGIN), so that a folder of them works wherever it is copied: the build puts
# it into KERNELS_MEX_DIR and KERNELS_MEX_ONLY_DIR.
#
# Its name, libNAME with NAME mexkernels-VERSION-DIGEST, is also its soname. The
# loader gives a file that needs a library of a name already loaded that one,
# from whatever folder, so the version alone would let two builds of one version
# share a library, or a file rebuilt while Octave holds the old one run on the
# old routines. DIGEST identifies the sources, the headers beside them and the
# exact-arithmetic flags: builds share a library only where it is the same
# code. cmake/BuildList.cmake gives the name, for build_kernels.m and the
# package too.
set(KERNELS_LIBRARY_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/library_exports.map")
# What an entry file exports: mexFunction, or a .oct file's installer G<NAME>.
set(KERNELS_MEX_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/mex_exports.map")
set(KERNELS_OCT_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/oct_exports.map")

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

# add_kernel_module(TARGET LAYER FOLDER [NAME NAME] [LIBRARY LIBRARY] SOURCES SOURCE...):
# the entry file NAME.LAYER (NAME defaults to TARGET) of host layer LAYER, mex
# or oct, in FOLDER: SOURCES and the layer's objects (mexhost, octhost),
# exporting the entry point alone and linked to the library LIBRARY
# (link_kernel_library). The kernel files, the benchmark's and the tests' own.
function(add_kernel_module target layer folder)
  cmake_parse_arguments(PARSE_ARGV 3 _arg "" "NAME;LIBRARY" "SOURCES")
  if(NOT _arg_NAME)
    set(_arg_NAME ${target})
  endif()
  string(TOUPPER ${layer} _LAYER)
  set(_map "${KERNELS_${_LAYER}_EXPORT_MAP}")
  add_library(${target} MODULE ${_arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${layer}host)
  link_kernel_library(${target} "${folder}" ${_arg_LIBRARY})
  target_link_options(${target} PRIVATE "LINKER:-Bsymbolic" "LINKER:--version-script=${_map}")
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".${layer}" OUTPUT_NAME ${_arg_NAME}
                        LIBRARY_OUTPUT_DIRECTORY "${folder}" LINK_DEPENDS "${_map}")
endfunction()
