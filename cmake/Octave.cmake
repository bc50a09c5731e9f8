# GNU Octave through pkg-config (Debian's liboctave-dev ships octinterp.pc),
# and octave-cli for the tests. KERNELS_HAVE_OCTAVE: the MEX files can be
# built; KERNELS_HAVE_OCT: the .oct files too, for an Octave whose internals
# the .oct layer was written for (KERNELS_OCT_VERSIONS, cmake/Kernels.cmake).
#   PkgConfig::OCTAVE  Octave's interpreter libraries and headers, for .oct files
#   Octave::mex        the folder of Octave's mex.h, which the MEX layer includes
#                      as "mex.h" (MATLAB's name); a MEX file finds Octave's
#                      symbols in the process that loads it.

find_program(OCTAVE_EXECUTABLE octave-cli)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(OCTAVE QUIET IMPORTED_TARGET octinterp)
endif()

set(KERNELS_HAVE_OCTAVE OFF)
set(KERNELS_HAVE_OCT OFF)
if(OCTAVE_FOUND AND OCTAVE_EXECUTABLE)
  set(KERNELS_HAVE_OCTAVE ON)
  list(TRANSFORM OCTAVE_INCLUDE_DIRS APPEND "/octave" OUTPUT_VARIABLE _mex_include_dirs)
  add_library(Octave::mex INTERFACE IMPORTED)
  set_target_properties(Octave::mex PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_mex_include_dirs};${OCTAVE_INCLUDE_DIRS}")
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" _octave_minor "${OCTAVE_VERSION}")
  if(_octave_minor IN_LIST KERNELS_OCT_VERSIONS)
    set(KERNELS_HAVE_OCT ON)
    message(STATUS "Octave ${OCTAVE_VERSION}: .oct and MEX files go to ${KERNELS_MEX_DIR}, "
                   "the MEX files alone to ${KERNELS_MEX_ONLY_DIR}")
  else()
    message(WARNING "Octave ${OCTAVE_VERSION}: the .oct layer uses Octave's internals as they are in "
                    "${KERNELS_OCT_VERSIONS} only; building the MEX files alone (in ${KERNELS_MEX_DIR} "
                    "and ${KERNELS_MEX_ONLY_DIR})")
  endif()
elseif(KERNELS_REQUIRE_OCTAVE)
  message(FATAL_ERROR "Octave (octave-cli, and octinterp.pc through pkg-config) not found; run scripts/setup.sh")
else()
  message(STATUS "Octave not found: no MEX files, no Octave tests")
endif()
