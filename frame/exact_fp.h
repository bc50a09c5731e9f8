// Every routine source includes this first. Exactness rests on the build:
// each operation rounded to double on its own, in the order the source
// gives, never fused into a multiply-add. The flags of cmake/exact_flags.mk
// guarantee it for gcc and clang; this header turns contraction off where a
// pragma can, and stops a build whose flags could change the bits.
#pragma once

#if defined(__clang__)
// Holds in every mode but -ffp-contract=fast, which disregards it.
#pragma clang fp contract(off)
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

#if defined(__GNUC__)
// gcc (which has no pragma for it) contracts whenever the target has FMA
// unless -ffp-contract=off is given; no macro tells whether it was, so the
// flags of cmake/exact_flags.mk come with one.
#if (defined(__FP_FAST_FMA) || defined(__FMA__) || defined(__ARM_FEATURE_FMA)) && !defined(MEXKERNELS_FP_CONTRACT_OFF)
#error "the target has fused multiply-add: build with -ffp-contract=off -DMEXKERNELS_FP_CONTRACT_OFF (exact_flags.mk)"
#endif
#if defined(__FAST_MATH__)
#error "fast-math reorders and fuses arithmetic: build with -fno-fast-math (cmake/exact_flags.mk)"
#endif
#endif

#if defined(_MSC_VER) && defined(_M_FP_FAST)
#error "/fp:fast reorders arithmetic: build with /fp:precise (cmake/exact_flags.mk)"
#endif

// x87 keeps intermediates wider than double.
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "intermediates are wider than double: build with -msse2 -mfpmath=sse (cmake/exact_flags.mk)"
#endif
