// Which exp and log the kernels evaluate: MEXKERNELS_MATH=system (the
// default: the C library's, as std::exp and std::log give them) or
// correctlyRounded (crmath/cr_math: the same bits on every machine). Read
// anew at every call, as MEXKERNELS_NUM_THREADS is; unset or empty means
// system, and any other value too, with a warning (frame/setting_warnings.h).
// A routine picks the functions once per call, as a template argument, so
// that the default costs nothing per element.
#pragma once

#include <cmath>

#include "crmath/cr_math.h"

namespace frame::math {

// logBlock(in, out, count): out[i] = log(in[i]) for i < count, in and out
// the same array or apart; correctlyRounded's evaluates several at once.
struct System {
    static double exp(double x) { return std::exp(x); }
    static double log(double x) { return std::log(x); }
    static void logBlock(const double* in, double* out, int count) {
        for (int i = 0; i < count; ++i) out[i] = std::log(in[i]);
    }
};

struct CorrectlyRounded {
    MEXKERNELS_CR_INLINE static double exp(double x) { return crmath::exp(x); }
    MEXKERNELS_CR_INLINE static double log(double x) { return crmath::log(x); }
    static void logBlock(const double* in, double* out, int count) { crmath::logBlock(in, out, count); }
};

// Whether MEXKERNELS_MATH asks for correctlyRounded now.
bool correctlyRoundedConfigured();

// run(System{}) or run(CorrectlyRounded{}), as configured.
template <class Run>
decltype(auto) withConfigured(Run&& run) {
    if (correctlyRoundedConfigured()) return run(CorrectlyRounded{});
    return run(System{});
}

}  // namespace frame::math
