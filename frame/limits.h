// Checks of call limits shared by the kernels, host-free. Each returns an
// empty Fault when the limit holds.
#pragma once

#include <cstdint>

#include "frame/fault.h"

namespace frame {

// Counts and element totals are 32-bit signed values.
constexpr std::int64_t countLimit = std::int64_t{1} << 31;

// A key stored as a double: finite, truncating to 1..limit. Sets key on success.
Fault readKey(double stored, std::int32_t limit, const char* name, int input, std::int64_t row,
              std::int32_t& key);

// A key stored as int32, used as it is.
Fault checkKey(std::int32_t key, std::int32_t limit, const char* name, int input, std::int64_t row);

// With 1 <= rowKey <= r and colKey >= 1, the pair index must fall inside a
// table of `elements` elements (input `table`).
Fault checkPairIndex(std::int32_t rowKey, std::int32_t colKey, std::int32_t r, std::int64_t elements,
                     int table, int input, std::int64_t row);

// Rows first .. first + count - 1 must lie inside a table of n rows; a segment
// with count <= 0 holds no rows and always passes.
Fault checkSegment(std::int32_t first, std::int32_t count, std::int32_t n, int input, std::int64_t row);

}  // namespace frame
