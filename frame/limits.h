// Checks of call limits shared by the kernels, host-free. Each returns an
// empty Fault when the limit holds. Those that run once per row or segment
// are inline, and only a failure calls out to build its message.
#pragma once

#include <cstdint>

#include "frame/fault.h"
#include "frame/tables.h"

namespace frame {

// Counts and element totals are 32-bit signed values.
constexpr std::int64_t countLimit = std::int64_t{1} << 31;

Fault intKeyFault(std::int32_t key, std::int32_t limit, const char* name, int input, std::int64_t row);
Fault segmentFault(std::int32_t first, std::int64_t last, std::int32_t n, int input, std::int64_t row);

// A key stored as a double: finite, truncating to 1..limit. Sets key on success.
Fault readKey(double stored, std::int32_t limit, const char* name, int input, std::int64_t row,
              std::int32_t& key);

// A key stored as int32, used as it is.
inline Fault checkKey(std::int32_t key, std::int32_t limit, const char* name, int input, std::int64_t row) {
    if (key < 1 || key > limit) return intKeyFault(key, limit, name, input, row);
    return {};
}

// With 1 <= rowKey <= r and colKey >= 1, the pair index must fall inside a
// table of `elements` elements (input `table`) and fit 32 bits.
Fault checkPairIndex(std::int32_t rowKey, std::int32_t colKey, std::int32_t r, std::int64_t elements,
                     int table, int input, std::int64_t row);

// The keys stored in a row's rowKey and colKey columns address an element
// below `bound` of a pair-indexed table with r rows. One branch, for the
// per-row checks; pairKeyFault then says what is wrong.
inline bool soundPairKeys(double storedRow, double storedCol, std::int32_t r, std::int64_t bound) {
    const bool inRange = (storedRow >= 1.0) & (storedRow < double(r) + 1.0) & (storedCol >= 1.0) &
                         (storedCol < double(countLimit));
    // Without branches, so that a loop of checks runs straight through; keys
    // out of range are replaced before the conversion, which they would break.
    const std::int64_t rowKey = keyFromDouble(inRange ? storedRow : 1.0);
    const std::int64_t colKey = keyFromDouble(inRange ? storedCol : 1.0);
    const std::int64_t index = (colKey - 1) * r + (rowKey - 1);
    return inRange & (index < bound) & (index < countLimit);
}

// The fault of keys stored in observation row `row` of input `input`, as
// looked up in input `table` of `elements` elements; empty if they are sound.
Fault pairKeyFault(double storedRow, double storedCol, std::int32_t r, std::int64_t elements, int table,
                   int input, std::int64_t row);

// Rows first .. first + count - 1 must lie inside a table of n rows; a segment
// with count <= 0 holds no rows and always passes.
inline Fault checkSegment(std::int32_t first, std::int32_t count, std::int32_t n, int input,
                          std::int64_t row) {
    if (count <= 0) return {};
    const std::int64_t last = std::int64_t{first} + count - 1;
    if (first < 1 || last > n) return segmentFault(first, last, n, input, row);
    return {};
}

}  // namespace frame
