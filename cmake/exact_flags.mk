# The compiler flags that keep every result exact to the bit: the one list
# that CMake (CMakeLists.txt), build_kernels.m and the Octave package's
# Makefile (which includes this file) all read.
#
# gcc and clang: no contraction into fused multiply-adds (gcc contracts by
# default wherever the target has FMA, and clang's -ffp-contract=fast ignores
# the pragma in frame/exact_fp.h) and no fast-math. The macro tells
# frame/exact_fp.h that these flags are in force; a routine compiled for a
# target with FMA without it stops with an error instead of giving other bits.
EXACT_FLAGS := -ffp-contract=off -fno-fast-math -DMEXKERNELS_FP_CONTRACT_OFF
# 32-bit x86: round every step to double in SSE2, not in x87's wider registers.
EXACT_FLAGS_X86_32 := -msse2 -mfpmath=sse
# MSVC: precise semantics; contraction is off through frame/exact_fp.h's pragma.
EXACT_FLAGS_MSVC := /fp:precise
