// exp and log rounded correctly: the double nearest the exact value, ties to
// even, for every double argument, the same bits on every machine and
// compiler (docs/correct_rounding.md). A NaN argument gives a quiet NaN that
// keeps the argument's payload where the hardware does (x + x).
//
// Three steps: a plain-double first step, inline here so that it inlines into
// the kernels' loops, with a rounding test that passes for all but about one
// argument in 10^4; a double-double step; an exact one in fixed point.
#pragma once

#include "frame/exact_fp.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "crmath/cr_math_tables.h"

namespace frame::crmath {

namespace detail {

// The second and third steps, for every argument: the special values, the
// arguments the first step leaves out and those whose rounding it cannot decide.
// Cold, so that the callers keep their registers across the rare call.
#if defined(__GNUC__)
__attribute__((cold))
#endif
double
expAccurate(double x);
#if defined(__GNUC__)
__attribute__((cold))
#endif
double
logAccurate(double x);

inline std::uint64_t bitsOf(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline double fromBits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// The first steps' error bounds, as the rounding test uses them.
constexpr double expError = 0x1p-59;          // absolute, on the result scaled to [1 - 2^-9, 2 + 2^-8]
constexpr double logErrorOfSum = 0x1p-65;     // relative to the leading sum
constexpr double logErrorOfSquare = 0x1p-50;  // times z^2

}  // namespace detail

// Inlined even where the compiler would not: the kernels' loops need the first
// step in place (crmath/math_setting.h uses it too).
#if defined(__GNUC__)
#define MEXKERNELS_CR_INLINE __attribute__((always_inline)) inline
#else
#define MEXKERNELS_CR_INLINE inline
#endif

// exp(x) = 2^e 2^(j/256) exp(r), k = 256 e + j = round(x 256/ln2).
MEXKERNELS_CR_INLINE double exp(double x) {
    using namespace detail;
    // 2^-54 <= |x| < 704: a normal result, scaled by 2^e exactly.
    if ((bitsOf(x) & ~(std::uint64_t{1} << 63)) - bitsOf(0x1p-54) >= bitsOf(704.0) - bitsOf(0x1p-54)) {
        return expAccurate(x);
    }
    constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer
    const double kd = (x * tables::stepsPerUnit + shifter) - shifter;
    // r = x - kd ln2/256, |r| < 2^-9.5; the first product and difference are exact.
    const double r = (x - kd * tables::ln2Step[0]) - kd * tables::ln2Step[1];
    // exp(r) - 1 to degree 5 (Estrin's scheme: a short dependency chain).
    const double r2 = r * r;
    const double p = r + r2 * ((0.5 + r * (1.0 / 6)) + r2 * (1.0 / 24 + r * (1.0 / 120)));
    const std::int64_t k = std::int64_t(kd) + (std::int64_t{1100} << 8);  // offset: no negative shift
    const tables::ExpEntry& T = tables::expPowers[k & 255];
    const double l = T.lo + T.hi * p;
    const double low = T.hi + (l - expError), high = T.hi + (l + expError);
    if (low != high) return expAccurate(x);
    return low * fromBits(std::uint64_t((k >> 8) - 1100 + 1023) << 52);
}

namespace detail {

// log's interval of m in [1, 2) for x's bits: the top 9 bits of its fraction,
// the first halved (the top 10 bits 0000000001 pick entry 512). Masked in
// place, so that the entry's offset is one shift.
MEXKERNELS_CR_INLINE const tables::LogEntry& logEntry(std::uint64_t u) {
    const std::uint64_t top = u & (std::uint64_t{1023} << 42);
    return tables::logReductions[top == std::uint64_t{1} << 42 ? 512 : top >> 43];
}

// The bits of m that form mHi: next to 1, x in [1 - 2^-10, 1 + 2^-10), all of
// them (z = zHi); elsewhere the top 26, so that mHi r falls on the grid of 2^-42.
constexpr double nearOneLow = 1 - 0x1p-10, nearOneHigh = 1 + 0x1p-10;
constexpr std::uint64_t top26 = ~((std::uint64_t{1} << 27) - 1);

// log's first step on x = 2^e m, ed = e, the bits of m in mHi and R's fields,
// for one double or for lanes of them (logBlock): the two ends of the rounding
// test, which decides where they are equal. One source, so that every lane
// rounds as the scalar code does. (References: a vector wider than the
// default target's passes by value in no call.)
template <class D>
MEXKERNELS_CR_INLINE void logFirstStep(const D& m, const D& mHi, const D& ed, const D& r, const D& minusLogHi,
                                       const D& minusLogLo, D& low, D& high) {
    // z = zHi + zLo exactly: m = mHi + mLo, mHi on 26 bits (or all of m) and r on 17 bits.
    const D zHi = mHi * r - 1, zLo = (m - mHi) * r;
    const D z = zHi + zLo, z2 = z * z, z4 = z2 * z2;
    // log(1 + z) - z, to degree 6 (Estrin's scheme: a short dependency chain).
    const D p = z2 * (((-0.5 + z * (1.0 / 3)) + z2 * (-0.25 + z * 0.2)) + z4 * (-1.0 / 6));
    // a = e ln2Hi - log(r).hi and zHi are multiples of 2^-42 below 2^10 (or a = 0): both
    // sums are exact.
    const D a = ed * tables::ln2Part[0] + minusLogHi;
    const D s = a + zHi;
    const D l = (zLo + (minusLogLo + ed * tables::ln2Part[1])) + p;
    D magnitudeOfS;  // fabs, or for lanes their sign bits cleared
    if constexpr (std::is_same_v<D, double>) {
        magnitudeOfS = std::fabs(s);
    } else {
        using Bits = decltype(s < s);
        magnitudeOfS = (D)((Bits)s & (Bits{} + INT64_MAX));
    }
    const D err = magnitudeOfS * logErrorOfSum + z2 * logErrorOfSquare;
    low = s + (l - err);
    high = s + (l + err);
}

}  // namespace detail

// log(x) = e ln2 - log(r) + log(1 + z), x = 2^e m, z = m r - 1.
MEXKERNELS_CR_INLINE double log(double x) {
    using namespace detail;
    const std::uint64_t u = bitsOf(x);
    // Positive normal finite x only.
    if (u - (std::uint64_t{1} << 52) >= (std::uint64_t{0x7fe} << 52)) return logAccurate(x);
    const tables::LogEntry& R = logEntry(u);
    const std::uint64_t mBits = (u & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52);
    const std::uint64_t keep =
        u - bitsOf(nearOneLow) < bitsOf(nearOneHigh) - bitsOf(nearOneLow) ? ~std::uint64_t{0} : top26;
    const double ed = int(u >> 52) - 1023;
    double low, high;
    logFirstStep(fromBits(mBits), fromBits(mBits & keep), ed, R.r, R.minusLogHi, R.minusLogLo, low, high);
    return low == high ? low : logAccurate(x);
}

// out[i] = log(in[i]) for i < count, the same bits, with the first steps of
// several arguments in SIMD lanes where the compiler has vectors. in and out
// are the same array or do not overlap.
void logBlock(const double* in, double* out, int count);

}  // namespace frame::crmath
