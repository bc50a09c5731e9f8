// The exact sum of doubles, rounded once: a fixed-point accumulator over the
// whole double range (one bit per multiple of 2^-1074), so that the rounded
// result does not depend on the order of the terms or on how they were split.
#pragma once

#include <cstdint>

#include "frame/fault.h"

namespace frame {

class ExactSum {
public:
    // 32-bit limbs, limb i weighing 2^(32 i - 1074): the largest double's top
    // bit is bit 2097, and 64 bits above it leave room for 2^63 terms.
    static constexpr int limbCount = 68;
    // A state: the counts of NaN, +Inf, -Inf, -0 and of all terms, then the
    // limbs, every element an integer. States merge by adding elementwise
    // (exactly, in doubles, while no element passes 2^53).
    static constexpr int countCount = 5;
    static constexpr int stateSize = countCount + limbCount;

    void add(double term);
    // Adds another sum's terms: parts summed apart merge to the whole's sum.
    void add(ExactSum& other);
    // `state` must have passed stateFault.
    void addState(const double* state);
    void writeState(double* state);
    // The exact sum rounded to nearest, ties to even, as one IEEE addition of
    // the exact terms would round it: NaN from a NaN or from +Inf and -Inf,
    // -0 only when every term is -0, +-Inf past the largest double.
    double rounded();

private:
    void carry();
    std::int64_t limbs_[limbCount] = {};
    std::uint64_t counts_[countCount] = {};
    std::int64_t pending_ = 0;  // additions since the last carry
};

// The fault of state column `column` (from 1) of table `name`, or none.
Fault stateFault(const double* state, const char* name, std::int64_t column);

}  // namespace frame
