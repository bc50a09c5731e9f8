// The steps of crmath/cr_math's exp and log after the inline first one, each
// alone, for the tests: the correctly rounded result when the step's rounding
// test decides it, else NaN (docs/correct_rounding.md); and logBlock's ways.
#pragma once

namespace frame::crmath::detail {

// 2^-54 <= |x| < 704: the first step with r split so that T r is exact.
double expRefined(double x);
// 2^-54 <= |x| < 709.79, results from 2^-1021 on: double-double.
double expInDoubleDouble(double x);
// x positive and finite: double-double.
double logInDoubleDouble(double x);

// logBlock's two ways, which it picks by the CPU: lanes of SSE2, every x86-64
// has them (or of the target's vectors), and of AVX2.
#if defined(__GNUC__)
void logBlockBaseline(const double* in, double* out, int count);
#if defined(__x86_64__)
__attribute__((target("avx2"))) void logBlockAvx2(const double* in, double* out, int count);
#endif
#endif

}  // namespace frame::crmath::detail
