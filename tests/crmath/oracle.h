// MPFR as the oracle for crmath/cr_math: the correctly rounded double, with
// IEEE 754's subnormals and overflow, and how near a rounding boundary the
// exact value lies. Tests only: the kernels never see MPFR.
#pragma once

#include <mpfr.h>

#include <cmath>

namespace oracle {

enum class Function { exp, log };

inline int evaluate(mpfr_t y, double x, Function f, mpfr_rnd_t mode) {
    mpfr_t in;
    mpfr_init2(in, 53);
    mpfr_set_d(in, x, MPFR_RNDN);
    const int inexact = f == Function::exp ? mpfr_exp(y, in, mode) : mpfr_log(y, in, mode);
    mpfr_clear(in);
    return inexact;
}

// The double nearest f(x), ties to even.
inline double rounded(double x, Function f) {
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t y;
    mpfr_init2(y, 53);
    const int inexact = evaluate(y, x, f, MPFR_RNDN);
    mpfr_subnormalize(y, inexact, MPFR_RNDN);
    const double result = mpfr_get_d(y, MPFR_RNDN);
    mpfr_clear(y);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return result;
}

// For a normal result: log2 of the distance from f(x) to the nearest
// midpoint between doubles, in units of the result's ulp (-60 means that
// f(x) is 2^-60 ulp from a midpoint). Finite nonzero results only.
inline double midpointCloseness(double x, Function f) {
    mpfr_t y, m;
    mpfr_init2(y, 256);
    mpfr_init2(m, 256);
    evaluate(y, x, f, MPFR_RNDN);
    // Scale to [2^52, 2^53), doubles at the integers: frac(y) - 1/2 is the distance.
    const long e = mpfr_get_exp(y);
    mpfr_mul_2si(y, y, 53 - e, MPFR_RNDN);
    mpfr_abs(y, y, MPFR_RNDN);
    mpfr_floor(m, y);
    mpfr_sub(y, y, m, MPFR_RNDN);
    mpfr_sub_d(y, y, 0.5, MPFR_RNDN);
    const double d = std::fabs(mpfr_get_d(y, MPFR_RNDN));
    mpfr_clear(y);
    mpfr_clear(m);
    return d == 0 ? -1e9 : std::log2(d);
}

}  // namespace oracle
