// Checks of call limits shared by the kernels, host-free. Each returns an
// empty Fault when the limit holds. Those that run once per row or segment
// are inline, and only a failure calls out to build its message; the fast
// test and the message come from the same predicates below.
#pragma once

#include <cstdint>

#include "frame/fault.h"
#include "frame/tables.h"

namespace frame {

// Counts and element totals are 32-bit signed values.
constexpr std::int64_t countLimit = std::int64_t{1} << 31;

// A row of a table, as messages name it: table is a field name.
struct RowOf {
    const char* table;
    std::int64_t row;
};

// An upper bound on a key, and where it comes from ("the rows of {weights}",
// or null when the bound is int32's own).
struct KeyLimit {
    std::int32_t value;
    const char* source;
};

// A key stored as a double is sound when it truncates into 1..limit. NaN
// fails both comparisons; the double is tested before any conversion, which
// would be undefined outside int32.
inline bool soundStoredKey(double stored, std::int32_t limit) {
    return (stored >= 1.0) & (stored < double(limit) + 1.0);
}

// Sets key on success.
Fault readKey(double stored, const KeyLimit& limit, const char* name, const RowOf& at, std::int32_t& key);

// A key stored as int32, used as it is.
Fault intKeyFault(std::int32_t key, const KeyLimit& limit, const char* name, const RowOf& at);
inline Fault checkKey(std::int32_t key, const KeyLimit& limit, const char* name, const RowOf& at) {
    if (key < 1 || key > limit.value) return intKeyFault(key, limit, name, at);
    return {};
}

// Whether a pair offset (frame/tables.h, in 64 bits) falls inside `elements`
// and within 32 bits.
inline bool pairOffsetWithin(std::int64_t offset, std::int64_t elements) {
    return (offset < elements) & (offset < countLimit);
}

// A pair-indexed table as the keys of an observation row address it.
struct PairTable {
    const char* name;     // field name
    std::int32_t r;       // its row stride
    const char* rSource;  // where r comes from, as KeyLimit::source
    std::int64_t elements;
};

// The keys stored in a row's rowKey and colKey columns address an element
// of a pair-indexed table with r rows and `elements` elements. One branch,
// for the per-row checks; pairKeyFault then says what is wrong.
inline bool soundPairKeys(double storedRow, double storedCol, std::int32_t r, std::int64_t elements) {
    const bool rowSound = soundStoredKey(storedRow, r);
    const bool colSound = soundStoredKey(storedCol, INT32_MAX);
    const bool inRange = rowSound & colSound;
    // Without branches, so that a loop of checks runs straight through; keys
    // out of range are replaced before the conversion, which they would break.
    const std::int64_t offset =
        pairOffset<std::int64_t>(keyFromDouble(inRange ? storedRow : 1.0), keyFromDouble(inRange ? storedCol : 1.0), r);
    return inRange & pairOffsetWithin(offset, elements);
}

// The fault of the keys stored in observation row `at`, looked up in
// `table`; empty exactly when soundPairKeys holds.
Fault pairKeyFault(double storedRow, double storedCol, const PairTable& table, const RowOf& at);

// Rows first .. first + count - 1 of a segment (row `at` of a segment table)
// must lie inside `observations`, a table of n rows; a segment with
// count <= 0 holds no rows and always passes.
Fault segmentFault(std::int32_t first, std::int64_t last, std::int32_t n, const char* observations, const RowOf& at);
inline Fault checkSegment(std::int32_t first, std::int32_t count, std::int32_t n, const char* observations,
                          const RowOf& at) {
    if (count <= 0) return {};
    const std::int64_t last = std::int64_t{first} + count - 1;
    if (first < 1 || last > n) return segmentFault(first, last, n, observations, at);
    return {};
}

// Shape faults that name every input they involve.
Fault tooFewColumns(const char* table, std::int32_t cols, std::int32_t needed);
// Two tables that must have the same rows, one per `each` ("segment").
Fault rowsDiffer(const char* table, std::int32_t rows, const char* other, std::int32_t otherRows, const char* each);

}  // namespace frame
