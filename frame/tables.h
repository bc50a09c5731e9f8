// Addressing shared by all kernels: column-major tables, 1-based keys.
#pragma once

#include <cstdint>

namespace frame {

// 0-based offset of element (r, c) of a column-major table with m rows.
inline std::int64_t elementOffset(std::int32_t r, std::int32_t c, std::int32_t m) {
    return (std::int64_t{c} - 1) * m + (std::int64_t{r} - 1);
}

// Keys stored as doubles truncate toward zero; callers keep the value inside
// the 32-bit range, where the conversion is defined.
inline std::int32_t keyFromDouble(double stored) { return static_cast<std::int32_t>(stored); }

// 0-based offset of the key pair (rowKey, colKey) in a pair-indexed table of
// r rows, computed in Int: 64 bits for keys still to be checked (limits.h),
// which may address past 2^31; pairIndex for keys checked to address inside.
template <class Int>
inline Int pairOffset(Int rowKey, Int colKey, std::int32_t r) {
    return (colKey - 1) * r + (rowKey - 1);
}
inline std::int32_t pairIndex(std::int32_t rowKey, std::int32_t colKey, std::int32_t r) {
    return pairOffset<std::int32_t>(rowKey, colKey, r);
}

// Ordered comparison: NaN and every value other than 1.0 are ineligible.
inline bool isEligible(double flag) { return flag == 1.0; }

}  // namespace frame
