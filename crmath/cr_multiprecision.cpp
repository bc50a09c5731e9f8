#include "frame/exact_fp.h"

#include "crmath/cr_multiprecision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace frame::crmath::detail {

namespace {

// A natural number, 32-bit limbs from the least significant, no leading
// zero limb. A real v is held as the natural floor-ish(v * 2^F) at a
// precision F chosen by the caller; errors are counted in units of 2^-F.
using Natural = std::vector<std::uint32_t>;

void trim(Natural& a) {
    while (!a.empty() && a.back() == 0) a.pop_back();
}

int compare(const Natural& a, const Natural& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

std::uint32_t limb(const Natural& a, std::size_t i) { return i < a.size() ? a[i] : 0; }

Natural add(const Natural& a, const Natural& b) {
    Natural sum(std::max(a.size(), b.size()) + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        carry += std::uint64_t{limb(a, i)} + limb(b, i);
        sum[i] = std::uint32_t(carry);
        carry >>= 32;
    }
    trim(sum);
    return sum;
}

// a - b for a >= b.
Natural subtract(const Natural& a, const Natural& b) {
    Natural difference(a.size());
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::uint64_t t = std::uint64_t{a[i]} - limb(b, i) - borrow;
        difference[i] = std::uint32_t(t);
        borrow = t >> 63;
    }
    trim(difference);
    return difference;
}

Natural shiftLeft(const Natural& a, int n) {
    if (a.empty()) return a;
    Natural out(a.size() + std::size_t(n / 32) + 1);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::uint64_t v = std::uint64_t{a[i]} << (n % 32);
        out[i + std::size_t(n / 32)] |= std::uint32_t(v);
        out[i + std::size_t(n / 32) + 1] |= std::uint32_t(v >> 32);
    }
    trim(out);
    return out;
}

// floor(a / 2^n).
Natural shiftRight(const Natural& a, int n) {
    const std::size_t skip = std::size_t(n / 32);
    if (skip >= a.size()) return {};
    Natural out(a.size() - skip);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint64_t v = (std::uint64_t{limb(a, i + skip + 1)} << 32) | a[i + skip];
        out[i] = std::uint32_t(v >> (n % 32));
    }
    trim(out);
    return out;
}

// floor(a * b / 2^F): one unit of error at most.
Natural multiply(const Natural& a, const Natural& b, int F) {
    if (a.empty() || b.empty()) return {};
    Natural product(a.size() + b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            carry += std::uint64_t{a[i]} * b[j] + product[i + j];
            product[i + j] = std::uint32_t(carry);
            carry >>= 32;
        }
        product[i + b.size()] = std::uint32_t(carry);
    }
    trim(product);
    return shiftRight(product, F);
}

Natural multiplySmall(const Natural& a, std::uint32_t m) {
    Natural out(a.size() + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        carry += std::uint64_t{a[i]} * m;
        out[i] = std::uint32_t(carry);
        carry >>= 32;
    }
    out[a.size()] = std::uint32_t(carry);
    trim(out);
    return out;
}

// floor(a / d).
Natural divideSmall(const Natural& a, std::uint32_t d) {
    Natural out(a.size());
    std::uint64_t rest = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        rest = (rest << 32) | a[i];
        out[i] = std::uint32_t(rest / d);
        rest %= d;
    }
    trim(out);
    return out;
}

Natural fromInteger(std::uint64_t v) {
    Natural out{std::uint32_t(v), std::uint32_t(v >> 32)};
    trim(out);
    return out;
}

Natural one(int F) { return shiftLeft({1}, F); }

// floor(x * 2^F) for a finite x >= 0.
Natural fromDouble(double x, int F) {
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    const Natural mantissa = fromInteger(std::uint64_t(std::ldexp(fraction, 53)));
    const int shift = exponent - 53 + F;
    return shift >= 0 ? shiftLeft(mantissa, shift) : shiftRight(mantissa, -shift);
}

int bitLength(const Natural& a) {
    if (a.empty()) return 0;
    int top = 0;
    for (std::uint32_t v = a.back(); v; v >>= 1) ++top;
    return int(a.size() - 1) * 32 + top;
}

bool bitAt(const Natural& a, int i) { return i >= 0 && (limb(a, std::size_t(i / 32)) >> (i % 32)) & 1u; }

// Whether any bit below position i is set.
bool anyBelow(const Natural& a, int i) {
    for (std::size_t w = 0; w < a.size() && int(w) * 32 < i; ++w) {
        const int below = std::min(32, i - int(w) * 32);
        const std::uint32_t mask = below == 32 ? ~0u : (1u << below) - 1;
        if (a[w] & mask) return true;
    }
    return false;
}

// a * 2^scale rounded to the nearest double, ties to even, with subnormal
// results and overflow to infinity as IEEE 754 rounds them.
double roundScaled(const Natural& a, int scale) {
    const int length = bitLength(a);
    if (length == 0) return 0.0;
    const int top = length - 1 + scale;
    if (top > 1023) return std::numeric_limits<double>::infinity();
    const int low = std::max(top - 52, -1074);  // weight of the last bit kept
    const int shift = low - scale;
    std::uint64_t kept = 0;
    for (int i = std::max(shift, 0); i < length; ++i) kept |= std::uint64_t{bitAt(a, i)} << (i - shift);
    if (bitAt(a, shift - 1) && (anyBelow(a, shift - 1) || (kept & 1))) ++kept;
    return std::ldexp(double(kept), low);
}

// A value and a bound on its error, both in units of 2^-F.
struct Approx {
    Natural value;
    std::uint64_t error;
};

// The value rounded, or NaN when value +- error round apart.
double decide(const Approx& a, int scale) {
    const Natural error = fromInteger(a.error);
    const Natural low = compare(a.value, error) > 0 ? subtract(a.value, error) : Natural{};
    const double lower = roundScaled(low, scale);
    return lower == roundScaled(add(a.value, error), scale) ? lower : std::numeric_limits<double>::quiet_NaN();
}

// ln 2 = sum over j of 2 / ((2j+1) 3^(2j+1)); each of the J terms is off by
// less than 2.2 units, the omitted tail by less than 1.3.
Approx ln2(int F) {
    Natural power = divideSmall(shiftLeft({2}, F), 3);
    Approx sum{power, 3};
    for (std::uint32_t j = 1; !power.empty(); ++j) {
        power = divideSmall(power, 9);
        sum.value = add(sum.value, divideSmall(power, 2 * j + 1));
        sum.error += 3;
    }
    return sum;
}

// The series of exp(r) for 0 <= r < 1, given exactly: terms split by
// parity, so that exp(-r) = even - odd needs no signed numbers. Each term is
// low by at most 3 units (d_n <= d_(n-1) r/n + 2), the tail by at most 6.
struct Series {
    Natural even, odd;
    std::uint64_t error;
};

Series expSeries(const Natural& r, int F) {
    Series s{one(F), {}, 6};
    Natural term = s.even;
    for (std::uint32_t n = 1; !term.empty(); ++n) {
        term = divideSmall(multiply(term, r, F), n);
        Natural& sum = n % 2 ? s.odd : s.even;
        sum = add(sum, term);
        s.error += 3;
    }
    return s;
}

// exp(x) * 2^-k as x - k ln2 = r in [0, ln 2), and k: the reduction r is
// off by |k| times the error of ln 2, which exp (< 2 here) at most triples.
Approx expReduced(double x, int F, int& k) {
    const Approx L = ln2(F);
    const Natural X = fromDouble(std::fabs(x), F);
    k = int(std::floor(x * 1.4426950408889634));
    Natural r;
    for (;;) {
        const Natural K = multiplySmall(L.value, std::uint32_t(std::abs(k)));
        const bool below = x >= 0 ? compare(X, K) < 0 : compare(K, X) < 0;
        if (below) {
            --k;
            continue;
        }
        r = x >= 0 ? subtract(X, K) : subtract(K, X);
        if (compare(r, L.value) < 0) break;
        ++k;
    }
    const Series s = expSeries(r, F);
    return {add(s.even, s.odd), s.error + 3 * std::uint64_t(std::abs(k)) * L.error + 3};
}

// log(m) for m in [1, 2): log(m) = y + log(m e^-y) with y a double just
// below log(m), so that w = m e^-y - 1 is tiny and positive, and
// log(1 + w) = sum of w^n/n, odd n minus even n.
Approx logMantissa(double m, int F) {
    // y from the series 2 atanh((m-1)/(m+1)) in double: a starting point only.
    const double z = (m - 1) / (m + 1), zz = z * z;
    double y = 0, power = 2 * z;
    for (int n = 1; n < 80; n += 2, power *= zz) y += power / n;
    for (y *= 1 - 0x1p-40;; y *= 1 - 0x1p-20) {
        const Series e = expSeries(fromDouble(y, F), F);
        const Natural P = multiply(fromDouble(m, F), subtract(e.even, e.odd), F);
        if (compare(P, one(F)) < 0) continue;
        const Natural w = subtract(P, one(F));
        const std::uint64_t wError = 2 * e.error + 1;
        Natural plus, minus, term = w;
        std::uint64_t error = wError + 3;
        for (std::uint32_t n = 1; !term.empty(); ++n) {
            Natural& sum = n % 2 ? plus : minus;
            sum = add(sum, divideSmall(term, n));
            term = multiply(term, w, F);
            error += 3;
        }
        return {add(fromDouble(y, F), subtract(plus, minus)), error};
    }
}

// log(x) = e ln2 + log(m) as a magnitude and a sign; a value of error
// zero marks a cancellation not yet resolved at this precision.
Approx logParts(double x, int F, bool& negative) {
    int e = 0;
    const double m = 2 * std::frexp(x, &e);
    e -= 1;
    const Approx L = ln2(F), logm = logMantissa(m, F);
    const Natural E = multiplySmall(L.value, std::uint32_t(std::abs(e)));
    const std::uint64_t error = std::uint64_t(std::abs(e)) * L.error + logm.error;
    negative = e < 0;
    if (!negative) return {add(E, logm.value), error};
    if (compare(E, add(logm.value, fromInteger(error))) <= 0) return {{}, 0};
    return {subtract(E, logm.value), error};
}

// Raises the precision until the rounding is decided: exp(x) and log(x) are
// irrational for x != 0 and x != 1, so the loop ends.
template <class Evaluate>
double untilDecided(Evaluate evaluate) {
    for (int F = 128;; F *= 2) {
        const double result = evaluate(F);
        if (result == result) return result;
    }
}

// The double nearest the value and the rest, for the tables.
DoubleDouble split(const Approx& a, int F) {
    const double hi = roundScaled(a.value, -F);
    const Natural H = fromDouble(hi, F);
    const bool above = compare(H, a.value) > 0;
    const double lo = roundScaled(above ? subtract(H, a.value) : subtract(a.value, H), -F);
    return {hi, above ? -lo : lo};
}

constexpr int tablePrecision = 192;

}  // namespace

double expExact(double x) {
    return untilDecided([x](int F) {
        int k = 0;
        const Approx a = expReduced(x, F, k);
        return decide(a, k - F);
    });
}

double logExact(double x) {
    return untilDecided([x](int F) {
        bool negative = false;
        const Approx a = logParts(x, F, negative);
        const double magnitude = a.error ? decide(a, -F) : std::numeric_limits<double>::quiet_NaN();
        return negative ? -magnitude : magnitude;
    });
}

DoubleDouble exp2Fraction(int i, int n) {
    const int F = tablePrecision;
    const Approx L = ln2(F);
    const Natural r = divideSmall(multiplySmall(L.value, std::uint32_t(i)), std::uint32_t(n));
    const Series s = expSeries(r, F);
    return split({add(s.even, s.odd), 0}, F);
}

DoubleDouble logDoubleDouble(double x) {
    bool negative = false;
    const Approx a = logParts(x, tablePrecision, negative);
    const DoubleDouble d = split(a, tablePrecision);
    return negative ? DoubleDouble{-d.hi, -d.lo} : d;
}

void ln2Split(int n, int bits, int parts, double* out) {
    const int F = tablePrecision;
    Natural rest = divideSmall(ln2(F).value, std::uint32_t(n));
    for (int p = 0; p + 1 < parts; ++p) {
        const int drop = bitLength(rest) - bits;
        const Natural kept = shiftLeft(shiftRight(rest, drop), drop);
        out[p] = roundScaled(kept, -F);
        rest = subtract(rest, kept);
    }
    out[parts - 1] = roundScaled(rest, -F);
}

}  // namespace frame::crmath::detail
