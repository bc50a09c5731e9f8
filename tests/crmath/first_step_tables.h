// The first step's tables (crmath/cr_math_tables.h) derived from the exact
// code: test_cr_math.cpp checks the typed-in constants against these, and
// `cr_math_sweep tables` prints the header anew.
#pragma once

#include <cmath>

#include "crmath/cr_math_tables.h"
#include "crmath/cr_multiprecision.h"

namespace firstStep {

namespace tables = frame::crmath::tables;
namespace detail = frame::crmath::detail;

// x rounded to nearest on `bits` significant bits.
inline double roundToBits(double x, int bits) {
    int e;
    const double m = std::frexp(x, &e);
    return std::ldexp(std::nearbyint(std::ldexp(m, bits)), e - bits);
}

// 2^(j/256) = hi + lo: hi the double nearest, lo the rest rounded.
inline tables::ExpEntry expPower(int j) {
    const detail::DoubleDouble t = detail::exp2Fraction(j, 256);
    return {t.hi, t.lo};
}

// Interval i of m in [1, 2) is [1 + i/512, 1 + (i+1)/512), but for 0 and
// 512, the two halves of the first. r near 1/m on 17 bits at the middle (so
// that m's top 26 bits times r fall on the grid of 2^-42), and -log(r) with
// its high part on that grid; next to 1 (0 and 511), r = 1 and r = 1/2
// exactly, so that z = m r - 1 holds alone and the sum e ln2 - log(r)
// vanishes exactly for x in [1 - 2^-10, 1 + 2^-10).
inline tables::LogEntry logReduction(int i) {
    if (i == 0) return {1.0, 0.0, 0.0};
    double ln2[2];
    detail::ln2Split(1, 42, 2, ln2);
    if (i == 511) return {0.5, ln2[0], ln2[1]};
    const double middle = i == 512 ? 1 + 1.5 / 1024 : 1 + (i + 0.5) / 512;
    const double r = roundToBits(1 / middle, 17);
    const detail::DoubleDouble logR = detail::logDoubleDouble(r);
    const double hi = std::ldexp(std::nearbyint(std::ldexp(-logR.hi, 42)), -42);
    return {r, hi, (-logR.hi - hi) - logR.lo};
}

// ln2/256 in 34 + 53 bits; ln2 in 42 + 53 bits.
inline void ln2Step(double* out) { detail::ln2Split(256, 34, 2, out); }
inline void ln2Part(double* out) { detail::ln2Split(1, 42, 2, out); }

}  // namespace firstStep
