#include "frame/limits.h"

namespace frame {

Fault readKey(double stored, std::int32_t limit, const char* name, int input, std::int64_t row,
              std::int32_t& key) {
    // Test the double before converting it: a conversion outside int32 is undefined.
    if (!(stored >= 1.0 && stored < double(limit) + 1.0)) {
        return makeFault("badKey", "input %d, row %lld: %s %.17g is not a key in 1..%d", input,
                         static_cast<long long>(row), name, stored, limit);
    }
    key = keyFromDouble(stored);
    return {};
}

Fault intKeyFault(std::int32_t key, std::int32_t limit, const char* name, int input, std::int64_t row) {
    return makeFault("badKey", "input %d, row %lld: %s %d is not a key in 1..%d", input,
                     static_cast<long long>(row), name, key, limit);
}

Fault checkPairIndex(std::int32_t rowKey, std::int32_t colKey, std::int32_t r, std::int64_t elements,
                     int table, int input, std::int64_t row) {
    const std::int64_t index = (std::int64_t{colKey} - 1) * r + (std::int64_t{rowKey} - 1);
    if (index < elements && index < countLimit) return {};
    if (index < elements) {
        return makeFault("badKey", "input %d, row %lld: keys (%d, %d) give pair index %lld, past 32 bits",
                         input, static_cast<long long>(row), rowKey, colKey, static_cast<long long>(index));
    }
    return makeFault("badKey",
                     "input %d, row %lld: keys (%d, %d) give pair index %lld, past the %lld elements "
                     "of input %d",
                     input, static_cast<long long>(row), rowKey, colKey, static_cast<long long>(index),
                     static_cast<long long>(elements), table);
}

Fault pairKeyFault(double storedRow, double storedCol, std::int32_t r, std::int64_t elements, int table,
                   int input, std::int64_t row) {
    std::int32_t rowKey = 0, colKey = 0;
    if (Fault fault = readKey(storedRow, r, "rowKey", input, row, rowKey)) return fault;
    if (Fault fault = readKey(storedCol, INT32_MAX, "colKey", input, row, colKey)) return fault;
    return checkPairIndex(rowKey, colKey, r, elements, table, input, row);
}

Fault segmentFault(std::int32_t first, std::int64_t last, std::int32_t n, int input, std::int64_t row) {
    return makeFault("badSegment",
                     "input %d, row %lld: rows %d to %lld lie outside the %d rows of the observation "
                     "table",
                     input, static_cast<long long>(row), first, static_cast<long long>(last), n);
}

}  // namespace frame
