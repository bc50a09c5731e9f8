// The steps of frame/cr_math's exp and log after the inline first one, each
// alone, for the tests: the correctly rounded result when the step's rounding
// test decides it, else NaN (docs/correct_rounding.md).
#pragma once

namespace frame::crmath::detail {

// 2^-54 <= |x| < 704: the first step with r split so that T r is exact.
double expRefined(double x);
// 2^-54 <= |x| < 709.79, results from 2^-1021 on: double-double.
double expInDoubleDouble(double x);
// x positive and finite: double-double.
double logInDoubleDouble(double x);

}  // namespace frame::crmath::detail
