// Exact comparison: same bit pattern, except that any NaN equals any NaN.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// NaNs return early because their payload and sign bits may differ. All else is compared as raw
// bits, since == would take 0.0 and -0.0 as equal.
inline bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

inline ::testing::AssertionResult sameBits(const std::vector<double>& actual, const std::vector<double>& expected) {
    // Sizes must agree first, because the loop uses positions in actual to index expected. The
    // first mismatch ends the check.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "size " << actual.size() << " vs " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (!sameBits(actual[i], expected[i])) {
            return ::testing::AssertionFailure() << "element " << i << ": " << actual[i] << " vs " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}
