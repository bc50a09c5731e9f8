// The exact slow path of crmath/cr_math: exp and log of a double evaluated
// in binary fixed point at a precision that is raised until the rounding to
// double is decided (docs/correct_rounding.md). Also builds the fast path's
// tables, so that no constant is typed in by hand.
#pragma once

namespace frame::crmath::detail {

struct DoubleDouble {
    double hi, lo;
};

// exp(x) rounded to nearest even, x finite with |x| >= 2^-54.
double expExact(double x);
// log(x) rounded to nearest even, x positive, finite, not 1.
double logExact(double x);

// 2^(i/n) for 0 <= i < n <= 2^16, and log(x) for a positive normal x, each
// within 2^-104 relative (|lo| <= ulp(hi)).
DoubleDouble exp2Fraction(int i, int n);
DoubleDouble logDoubleDouble(double x);
// ln(2)/n split into `parts` doubles of `bits` significant bits each, the
// last rounded to nearest: their sum is within 2^-(bits*(parts-1)+53) of it.
void ln2Split(int n, int bits, int parts, double* out);

}  // namespace frame::crmath::detail
