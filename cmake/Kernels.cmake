# What is built, written once: CMakeLists.txt includes this list, and
# cmake/BuildList.cmake writes it out (kernels.mk) for the Octave package's
# Makefile and for build_kernels.m. Paths are relative to the project folder.

set(KERNELS_VERSION 0.1.0)
# The release date of this version, not the build's, so that the package is
# the same bytes whenever it is built: change it with the version.
set(KERNELS_RELEASE_DATE 2026-12-22)

# The host-free routines, input declarations and checks, the worker threads
# and the correctly rounded math: the library `kernels`. The headers beside these are its interface.
set(KERNELS_LIBRARY_SOURCES
    frame/declaration.cpp frame/exact_sum.cpp frame/fault.cpp frame/limits.cpp parallel/parallel.cpp
    parallel/cpu_quota.cpp frame/setting_warnings.cpp
    crmath/cr_math.cpp crmath/cr_math_block.cpp crmath/cr_multiprecision.cpp crmath/math_setting.cpp
    rowshare/rowshare_normalize_segment_shares.cpp rowshare/rowshare_inputs.cpp
    mixstep/mixstep_update_memberships.cpp mixstep/mixstep_inputs.cpp
    driftgrad/driftgrad_location_variance_terms.cpp driftgrad/driftgrad_inputs.cpp
    exactsum/exactsum_inputs.cpp)

# Each host layer, the only code that sees its host's headers.
set(KERNELS_MEX_HOST_SOURCES host/mex/mex_call.cpp)
set(KERNELS_OCT_HOST_SOURCES host/oct/oct_call.cpp)

# The functions, by their help files: FOLDER/NAME.m is the help of NAME, whose
# entry points are host/mex/NAME_mex.cpp and host/oct/NAME_oct.cpp.
set(KERNELS_HELP_FILES rowshare/rowshare.m mixstep/mixstep.m driftgrad/driftgrad.m driftgrad/driftgradbatch.m
                       exactsum/exactsum.m)

# The fits are every .m file of fits/ and of fits/private/. The demo, which
# the package carries too:
set(KERNELS_EXAMPLE_FILES examples/kernel_demo.m examples/demo_data.m)

# The Octave versions whose internals the .oct layer is written for (it
# reaches into Octave's array and value classes): MAJOR.MINOR, each tested.
# Elsewhere only the MEX files are built.
set(KERNELS_OCT_VERSIONS 7.3)
