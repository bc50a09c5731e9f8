#include "frame/exact_fp.h"

#include "crmath/cr_math.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <utility>

#include "crmath/cr_math_steps.h"

namespace frame::crmath {

namespace {

// The arguments from `first` on, one at a time.
void logEach(const double* in, double* out, int first, int count) {
    for (int i = first; i < count; ++i) out[i] = log(in[i]);
}

}  // namespace

#if defined(__GNUC__)

namespace {

// Lane i of each field from entry R[i].
template <class Doubles, std::size_t... i>
MEXKERNELS_CR_INLINE void gather(const tables::LogEntry* const* R, Doubles& r, Doubles& minusLogHi, Doubles& minusLogLo,
                                 std::index_sequence<i...>) {
    r = Doubles{R[i]->r...};
    minusLogHi = Doubles{R[i]->minusLogHi...};
    minusLogLo = Doubles{R[i]->minusLogLo...};
}

// The first step of log in lanes: the table entries are loaded lane by lane,
// every operation after that is the scalar code's (detail::logFirstStep) on
// all lanes at once. A lane outside the first step's range, or whose rounding
// test fails, goes to logAccurate, as the scalar code sends it. Doubles and
// Bits: vectors of doubles and of their bits, of one width.
template <class Doubles, class Bits>
MEXKERNELS_CR_INLINE void logLanes(const double* in, double* out) {
    using namespace detail;
    constexpr int lanes = sizeof(Doubles) / sizeof(double);
    static_assert(sizeof(Bits) == sizeof(Doubles));
    Doubles x, r, minusLogHi, minusLogLo;
    std::memcpy(&x, in, sizeof x);
    const tables::LogEntry* R[lanes];
    for (int i = 0; i < lanes; ++i) R[i] = &logEntry(bitsOf(in[i]));
    gather(R, r, minusLogHi, minusLogLo, std::make_index_sequence<lanes>());
    const Bits u = (Bits)x;
    const Bits mBits = (u & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52);
    // All of m next to 1: the scalar code's test of the bits, made on the
    // doubles (the same for every x in range).
    const Bits keep = ((Bits)(x >= nearOneLow) & (Bits)(x < nearOneHigh)) | top26;
    // e, exactly: 2^52 + the biased exponent, less 2^52 + 1023.
    const Doubles ed = (Doubles)((u >> 52) | bitsOf(0x1p52)) - (0x1p52 + 1023);
    const Doubles m = (Doubles)mBits, mHi = (Doubles)(mBits & keep);
    Doubles y, high;
    logFirstStep(m, mHi, ed, r, minusLogHi, minusLogLo, y, high);
    // Positive normal finite x only, as the scalar code's test of the bits.
    const Bits decided = (Bits)(y == high) & (Bits)(x >= DBL_MIN) & (Bits)(x <= DBL_MAX);
    std::uint64_t all = decided[0];
    for (int i = 1; i < lanes; ++i) all &= decided[i];
    if (!all) {
        for (int i = 0; i < lanes; ++i) {
            if (!decided[i]) y[i] = logAccurate(x[i]);
        }
    }
    std::memcpy(out, &y, sizeof y);
}

template <class Doubles, class Bits>
MEXKERNELS_CR_INLINE void logInLanes(const double* in, double* out, int count) {
    constexpr int lanes = sizeof(Doubles) / sizeof(double);
    int i = 0;
    for (; i + lanes <= count; i += lanes) logLanes<Doubles, Bits>(in + i, out + i);
    logEach(in, out, i, count);
}

typedef double TwoDoubles __attribute__((vector_size(16)));
typedef std::uint64_t TwoBits __attribute__((vector_size(16)));

}  // namespace

void detail::logBlockBaseline(const double* in, double* out, int count) {
    logInLanes<TwoDoubles, TwoBits>(in, out, count);
}

#if defined(__x86_64__)

namespace {
typedef double FourDoubles __attribute__((vector_size(32)));
typedef std::uint64_t FourBits __attribute__((vector_size(32)));
}  // namespace

// AVX2 without FMA: the same operations, four lanes to an instruction.
__attribute__((target("avx2"))) void detail::logBlockAvx2(const double* in, double* out, int count) {
    logInLanes<FourDoubles, FourBits>(in, out, count);
}

void logBlock(const double* in, double* out, int count) {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2) return detail::logBlockAvx2(in, out, count);
    detail::logBlockBaseline(in, out, count);
}

#else

void logBlock(const double* in, double* out, int count) { detail::logBlockBaseline(in, out, count); }

#endif

#else

void logBlock(const double* in, double* out, int count) { logEach(in, out, 0, count); }

#endif

}  // namespace frame::crmath
