# The Octave package: the target octave_package writes mexkernels-VERSION.tar.gz
# into the build folder with the staging script cmake/package/stage.cmake,
# which reads the list of cmake/Kernels.cmake itself.
set(_pkg_work "${CMAKE_BINARY_DIR}/octave_package")
set(KERNELS_PACKAGE "${CMAKE_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz")
set(_pkg_stage "${PROJECT_SOURCE_DIR}/cmake/package/stage.cmake")

# Everything the package is made of, so that a change packs it anew.
set(_pkg_inputs ${KERNELS_MEX_HOST_SOURCES} ${KERNELS_OCT_HOST_SOURCES} ${KERNELS_HELP_FILES}
                ${KERNELS_EXAMPLE_FILES} LICENSE cmake/Kernels.cmake cmake/BuildList.cmake cmake/mex_exports.map
                cmake/oct_exports.map cmake/library_exports.map cmake/runpath_origin.rsp)
foreach(_name IN LISTS KERNELS_FUNCTIONS)
  list(APPEND _pkg_inputs host/mex/${_name}_mex.cpp host/oct/${_name}_oct.cpp)
endforeach()
list(TRANSFORM _pkg_inputs PREPEND "${PROJECT_SOURCE_DIR}/")
list(APPEND _pkg_inputs ${KERNELS_LIBRARY_INPUTS})
file(GLOB _pkg_globbed CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/package/*" "${PROJECT_SOURCE_DIR}/host/*.h"
     "${PROJECT_SOURCE_DIR}/host/*/*.h"
     "${PROJECT_SOURCE_DIR}/fits/*.m" "${PROJECT_SOURCE_DIR}/fits/private/*.m")
add_custom_command(OUTPUT "${KERNELS_PACKAGE}"
                   COMMAND "${CMAKE_COMMAND}" "-DWORK=${_pkg_work}" "-DPACKAGE=${KERNELS_PACKAGE}" -P "${_pkg_stage}"
                   DEPENDS ${_pkg_inputs} ${_pkg_globbed}
                   COMMENT "Octave package ${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz")
add_custom_target(octave_package DEPENDS "${KERNELS_PACKAGE}")

# Build the tarball, install it into a temporary prefix and call every function.
# The packing runs without a preloaded sanitizer runtime (a sanitizer build's
# Octave tests): `cmake -E tar` hangs under it.
if(KERNELS_TESTS AND KERNELS_HAVE_OCT)
  add_test(NAME package.tarball COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_PRELOAD
                                        "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target octave_package)
  set_tests_properties(package.tarball PROPERTIES FIXTURES_SETUP octave_package)
  add_test(NAME package.reproducible
           COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_PRELOAD
                   "${CMAKE_COMMAND}" "-DSTAGE=${_pkg_stage}" "-DWORK=${_pkg_work}" "-DPACKAGE=${KERNELS_PACKAGE}"
                   -P "${PROJECT_SOURCE_DIR}/tests/package/reproducible.cmake")
  set_tests_properties(package.reproducible PROPERTIES FIXTURES_REQUIRED octave_package)
  add_test(NAME octave.package
           COMMAND "${OCTAVE_EXECUTABLE}" --no-gui --norc --quiet --no-window-system --no-history
                   --eval "addpath('${PROJECT_SOURCE_DIR}/tests/package', '${PROJECT_SOURCE_DIR}/tests/octave', '${PROJECT_SOURCE_DIR}/examples'); install_and_call('${KERNELS_PACKAGE}', '${KERNELS_MEX_DIR}')")
  set_tests_properties(octave.package PROPERTIES FIXTURES_REQUIRED octave_package LABELS octave TIMEOUT 600)
endif()
