/*
 * Decides why a key, a pair of keys, a segment or a table shape breaks its limit, and words the
 * fault. The inline checks of the header do the fast test; intKeyFault and segmentFault are
 * reached after one has failed and don't repeat it. readKey and pairKeyFault do test for
 * themselves, with the same predicates as the fast path, so that both agree on what is sound.
 */
#include "frame/limits.h"

#include <cmath>
#include <cstdio>

namespace frame {

namespace {

// ", the rows of {weights}", or nothing.
struct Source {
    char text[96];
};
// A limit without a source gives an empty string, so the caller can append the result
// unconditionally.
Source sourceOf(const KeyLimit& limit) {
    Source source{};
    if (limit.source) std::snprintf(source.text, sizeof source.text, ", %s", limit.source);
    return source;
}

}  // namespace

// Converts only after the test has passed, and leaves key untouched on failure. With limit 3, a
// stored 3.9 is accepted and 4.0 is not.
Fault readKey(double stored, const KeyLimit& limit, const char* name, const RowOf& at, std::int32_t& key) {
    if (soundStoredKey(stored, limit.value)) {
        key = keyFromDouble(stored);
        return {};
    }
    // NaN and the infinities are no keys under any limit, so this message gives no range.
    if (!std::isfinite(stored)) {
        return makeFault("badKey", "{%s}, row %lld: %s %s is not a key", at.table, static_cast<long long>(at.row), name,
                         number(stored).text);
    }
    return makeFault("badKey", "{%s}, row %lld: %s %s is not a key in 1..%d%s", at.table,
                     static_cast<long long>(at.row), name, number(stored).text, limit.value, sourceOf(limit).text);
}

Fault intKeyFault(std::int32_t key, const KeyLimit& limit, const char* name, const RowOf& at) {
    return makeFault("badKey", "{%s}, row %lld: %s %d is not a key in 1..%d%s", at.table,
                     static_cast<long long>(at.row), name, key, limit.value, sourceOf(limit).text);
}

Fault pairKeyFault(double storedRow, double storedCol, const PairTable& table, const RowOf& at) {
    std::int32_t rowKey = 0, colKey = 0;
    // The row key is judged first, so when both are bad only that one is reported. The offset
    // below needs both converted.
    if (Fault fault = readKey(storedRow, {table.r, table.rSource}, "rowKey", at, rowKey)) return fault;
    if (Fault fault = readKey(storedCol, {INT32_MAX, nullptr}, "colKey", at, colKey)) return fault;
    // Computed in 64 bits, since two valid keys can address far past int32. Keys (2, 3) with r = 4
    // give offset 9, reported as element 10; a table of 8 elements doesn't have it.
    const std::int64_t offset = pairOffset<std::int64_t>(rowKey, colKey, table.r);
    if (pairOffsetWithin(offset, table.elements)) return {};
    // Elements are numbered from 1, as in the help: (colKey - 1) * R + rowKey.
    const long long element = static_cast<long long>(offset) + 1;
    // An offset inside the table that still failed pairOffsetWithin must have reached 2^31.
    if (offset < table.elements) {
        return makeFault("badKey", "{%s}, row %lld: keys (%d, %d) address element %lld of {%s}, past 2^31", at.table,
                         static_cast<long long>(at.row), rowKey, colKey, element, table.name);
    }
    return makeFault("badKey", "{%s}, row %lld: keys (%d, %d) address element %lld of {%s}, which has %s", at.table,
                     static_cast<long long>(at.row), rowKey, colKey, element, table.name,
                     counted(table.elements, "element", "elements").text);
}

// With first at least 1, the end must be what failed: first 8 and count 5 give last 12, past a
// table of 10 rows. last is 64-bit because that sum can exceed int32.
Fault segmentFault(std::int32_t first, std::int64_t last, std::int32_t n, const char* observations, const RowOf& at) {
    if (first < 1) {
        return makeFault("badSegment", "{%s}, row %lld: firstRow %d is before row 1", at.table,
                         static_cast<long long>(at.row), first);
    }
    return makeFault("badSegment", "{%s}, row %lld: rows %d to %lld end past the %s of {%s}", at.table,
                     static_cast<long long>(at.row), first, static_cast<long long>(last),
                     counted(n, "row", "rows").text, observations);
}

Fault tooFewColumns(const char* table, std::int32_t cols, std::int32_t needed) {
    return makeFault("badShape", "{%s} has %s; it needs at least %d", table, counted(cols, "column", "columns").text,
                     needed);
}

// Does no comparing itself; the caller has found the counts unequal.
Fault rowsDiffer(const char* table, std::int32_t rows, const char* other, std::int32_t otherRows, const char* each) {
    return makeFault("badShape", "{%s} has %s and {%s} %d; both have one row per %s", table,
                     counted(rows, "row", "rows").text, other, otherRows, each);
}

}  // namespace frame
