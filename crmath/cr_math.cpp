#include "frame/exact_fp.h"

#include "crmath/cr_math.h"

#include <cstdint>
#include <limits>

#include "crmath/cr_math_steps.h"
#include "crmath/cr_multiprecision.h"

namespace frame::crmath {

namespace {

using detail::bitsOf;
using detail::DoubleDouble;
using detail::fromBits;

// Error-free transformations in plain IEEE operations (no fused multiply-add).
inline DoubleDouble twoSum(double a, double b) {
    const double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Needs |a| >= |b| or a == 0.
inline DoubleDouble fastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's product: exact for |a|, |b| below 2^995.
inline DoubleDouble twoProduct(double a, double b) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double ca = splitter * a, ah = ca - (ca - a), al = a - ah;
    const double cb = splitter * b, bh = cb - (cb - b), bl = b - bh;
    const double p = a * b;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// 2^e for -1022 <= e <= 1023.
inline double power2(int e) { return fromBits(std::uint64_t(e + 1023) << 52); }

// h + l rounded when every real within err of it rounds alike, else NaN.
inline double roundOrFail(double h, double l, double err) {
    const double low = h + (l - err), high = h + (l + err);
    return low == high ? low : std::numeric_limits<double>::quiet_NaN();
}

// exp: x = (64 i + j + 4096 e) ln2/4096 + r, exp(x) = 2^e 2^(i/64) 2^(j/4096) exp(r).
constexpr int expBits = 6;
constexpr int expEntries = 1 << expBits;
// log: 2^logBits intervals of the mantissa in [1, 2), the upper ones halved.
constexpr int logBits = 8;
constexpr int logEntries = 1 << logBits;
constexpr int logFold = 106;  // first interval at or above sqrt(2) (1 + 106/256)

struct DoubleDoubleTables {
    DoubleDouble coarse[expEntries], fine[expEntries];
    double ln2Part[3];    // ln2/4096 in 30 + 30 + 53 bits
    double ln2Hi, ln2Lo;  // ln2 in 42 + 53 bits
    double reciprocal[logEntries];
    DoubleDouble minusLogReciprocal[logEntries];

    DoubleDoubleTables() {
        for (int i = 0; i < expEntries; ++i) {
            coarse[i] = detail::exp2Fraction(i, expEntries);
            fine[i] = detail::exp2Fraction(i, expEntries * expEntries);
        }
        detail::ln2Split(expEntries * expEntries, 30, 3, ln2Part);
        double ln2[2];
        detail::ln2Split(1, 42, 2, ln2);
        ln2Hi = ln2[0];
        ln2Lo = ln2[1];
        for (int i = 0; i < logEntries; ++i) {
            // 1/m at the interval's middle; 1 at the two intervals next to 1,
            // whose logarithms then come from the series alone.
            const double middle = 1 + (i + 0.5) / logEntries;
            const double r = i == 0 || i == logEntries - 1 ? 1.0 : (i < logFold ? 1 : 2) / middle;
            reciprocal[i] = r;
            const DoubleDouble logR = r == 1.0 ? DoubleDouble{0, 0} : detail::logDoubleDouble(r);
            minusLogReciprocal[i] = {-logR.hi, -logR.lo};
        }
    }
};

const DoubleDoubleTables& doubleDoubleTables() {
    static const DoubleDoubleTables t;
    return t;
}

}  // namespace

double detail::expInDoubleDouble(double x) {
    const DoubleDoubleTables& t = doubleDoubleTables();
    constexpr double toSteps = 4096 * 1.4426950408889634;  // 4096 / ln2
    constexpr double shifter = 0x1.8p52;
    const double kd = (x * toSteps + shifter) - shifter;
    const std::int64_t k = std::int64_t(kd) + (std::int64_t{1100} << 12);  // offset: no negative shift
    const int e = int(k >> 12) - 1100;
    if (e < -1021) return std::numeric_limits<double>::quiet_NaN();  // scaling would round
    // r = x - kd ln2/4096: the first product and difference are exact.
    const double rh = x - kd * t.ln2Part[0];
    const DoubleDouble r2 = twoSum(rh, -(kd * t.ln2Part[1]));
    const DoubleDouble r = fastTwoSum(r2.hi, r2.lo - kd * t.ln2Part[2]);
    // exp(r) - 1 = r + r^2/2 + r^3 q(r) + r.lo (1 + r.hi), |r| < 2^-13.
    const DoubleDouble square = twoProduct(r.hi, r.hi);
    const double q = 1.0 / 6 + r.hi * (1.0 / 24 + r.hi * (1.0 / 120 + r.hi * (1.0 / 720)));
    const DoubleDouble p0 = fastTwoSum(r.hi, 0.5 * square.hi);
    const double pl = p0.lo + (0.5 * square.lo + (square.hi * r.hi * q + (r.lo + r.hi * r.lo)));
    // T = 2^(i/64) 2^(j/4096), then T (1 + p).
    const DoubleDouble& a = t.coarse[(k >> expBits) & (expEntries - 1)];
    const DoubleDouble& b = t.fine[k & (expEntries - 1)];
    const DoubleDouble T0 = twoProduct(a.hi, b.hi);
    const double Tl = T0.lo + (a.hi * b.lo + a.lo * b.hi);
    const DoubleDouble m = twoProduct(T0.hi, p0.hi);
    const DoubleDouble y0 = fastTwoSum(T0.hi, m.hi);
    const double lo = y0.lo + (Tl + (m.lo + (T0.hi * pl + Tl * p0.hi)));
    const DoubleDouble y = fastTwoSum(y0.hi, lo);
    const double rounded = roundOrFail(y.hi, y.lo, y.hi * 0x1p-86);
    // Exact scaling, or the overflow that rounding gives.
    return e > 1023 ? rounded * 2 * power2(e - 1) : rounded * power2(e);
}

double detail::logInDoubleDouble(double x) {
    const DoubleDoubleTables& t = doubleDoubleTables();
    std::uint64_t u = bitsOf(x);
    int e = int(u >> 52) - 1023;
    if (e == -1023) {  // subnormal: scale by 2^52, exactly
        u = bitsOf(x * 0x1p52);
        e = int(u >> 52) - 1023 - 52;
    }
    const std::uint64_t fraction = u & ((std::uint64_t{1} << 52) - 1);
    const int i = int(fraction >> (52 - logBits));
    double m = fromBits(fraction | (std::uint64_t{1023} << 52));
    if (i >= logFold) {
        m *= 0.5;
        ++e;
    }
    // z = m r - 1 exactly, |z| < 2^-8.
    const DoubleDouble mr = twoProduct(m, t.reciprocal[i]);
    const DoubleDouble z = fastTwoSum(mr.hi - 1, mr.lo);
    // log(1 + z) = z - z^2/2 + z^3 c(z), c of degree 6.
    const DoubleDouble square = twoProduct(z.hi, z.hi);
    const double c =
        1.0 / 3 +
        z.hi * (-1.0 / 4 + z.hi * (1.0 / 5 + z.hi * (-1.0 / 6 + z.hi * (1.0 / 7 + z.hi * (-1.0 / 8 + z.hi / 9)))));
    const double cube = square.hi * z.hi;
    const double tail = cube * c;
    // e ln2 + (-log r) + log(1 + z); e * ln2Hi is exact.
    const double ed = e;
    const DoubleDouble& minusLogR = t.minusLogReciprocal[i];
    const DoubleDouble s1 = twoSum(ed * t.ln2Hi, minusLogR.hi);
    const DoubleDouble s2 = twoSum(s1.hi, z.hi);
    const DoubleDouble s3 = twoSum(s2.hi, -0.5 * square.hi);
    const double lo =
        s1.lo + (s2.lo + (s3.lo + (ed * t.ln2Lo + (minusLogR.lo + (z.lo - 0.5 * square.lo - z.hi * z.lo + tail)))));
    const DoubleDouble y = fastTwoSum(s3.hi, lo);
    const double err = (y.hi < 0 ? -y.hi : y.hi) * 0x1p-88 + (cube < 0 ? -cube : cube) * 0x1p-47;
    return roundOrFail(y.hi, y.lo, err);
}

double detail::expRefined(double x) {
    constexpr double shifter = 0x1.8p52, toGrid = 0x1.8p22;  // round to integers, to multiples of 2^-30
    const double kd = (x * tables::stepsPerUnit + shifter) - shifter;
    // r = ra + rb = x - kd ln2/256 within 2^-76; ra on 21 bits.
    const double rh = x - kd * tables::ln2Step[0];
    const double ra = (rh + toGrid) - toGrid;
    const double rb = (rh - ra) - kd * tables::ln2Step[1];
    const double rho = ra + rb;
    // exp(r) - 1 - r, to degree 6.
    const double rho2 = rho * rho;
    const double q = rho2 * ((0.5 + rho * (1.0 / 6)) + rho2 * ((1.0 / 24 + rho * (1.0 / 120)) + rho2 * (1.0 / 720)));
    const std::int64_t k = std::int64_t(kd) + (std::int64_t{1100} << 8);  // offset: no negative shift
    // T = hi + lo, hi on 32 bits: T.hi ra is exact.
    const tables::ExpEntry& T = tables::expPowers[k & 255];
    const double hi = fromBits(bitsOf(T.hi) & ~((std::uint64_t{1} << 21) - 1)), lo = (T.hi - hi) + T.lo;
    // T (1 + r + q) = s + l, s = hi + hi ra exactly.
    const double m = hi * ra;
    const double s = hi + m;
    const double l = ((m - (s - hi)) + (hi * rb + (lo + lo * rho))) + T.hi * q;
    const double rounded = roundOrFail(s, l, 0x1p-68);
    return rounded * fromBits(std::uint64_t((k >> 8) - 1100 + 1023) << 52);
}

double detail::expAccurate(double x) {
    if (x != x) return x + x;
    if (x > 709.79) return std::numeric_limits<double>::infinity();
    if (x < -745.14) return 0.0;
    // |x| < 2^-54: exp(x) lies within 2^-54 of 1, below the midpoints next to it.
    if ((x < 0 ? -x : x) < 0x1p-54) return 1.0;
    if ((x < 0 ? -x : x) < 704) {
        const double y = detail::expRefined(x);
        if (y == y) return y;
    }
    const double y = detail::expInDoubleDouble(x);
    return y == y ? y : detail::expExact(x);
}

double detail::logAccurate(double x) {
    if (x != x) return x + x;
    if (x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (x == std::numeric_limits<double>::infinity()) return x;
    const double y = detail::logInDoubleDouble(x);
    return y == y ? y : detail::logExact(x);
}

}  // namespace frame::crmath
