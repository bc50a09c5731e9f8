// Host-free views of the arrays a call passes in: what checks and routines
// read, without the host's headers.
#pragma once

#include <cstdint>

namespace frame {

// A column-major table. Counts stay below 2^31; elements is rows x cols.
template <class T>
struct Table {
    const T* data;
    std::int32_t rows;
    std::int32_t cols;
    std::int64_t elements;
};

using DoubleTable = Table<double>;
using Int32Table = Table<std::int32_t>;

// An input read only for its counts.
struct Shape {
    std::int32_t rows;
    std::int32_t cols;
};

}  // namespace frame
