#include "frame/limits.h"

#include <cmath>

#include "frame/tables.h"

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

Fault checkKey(std::int32_t key, std::int32_t limit, const char* name, int input, std::int64_t row) {
    if (key < 1 || key > limit) {
        return makeFault("badKey", "input %d, row %lld: %s %d is not a key in 1..%d", input,
                         static_cast<long long>(row), name, key, limit);
    }
    return {};
}

Fault checkPairIndex(std::int32_t rowKey, std::int32_t colKey, std::int32_t r, std::int64_t elements,
                     int table, int input, std::int64_t row) {
    const std::int64_t index = (std::int64_t{colKey} - 1) * r + (std::int64_t{rowKey} - 1);
    if (index >= elements || index >= countLimit) {
        return makeFault("badKey",
                         "input %d, row %lld: keys (%d, %d) give pair index %lld, past the %lld "
                         "elements of input %d",
                         input, static_cast<long long>(row), rowKey, colKey,
                         static_cast<long long>(index), static_cast<long long>(elements), table);
    }
    return {};
}

Fault checkSegment(std::int32_t first, std::int32_t count, std::int32_t n, int input, std::int64_t row) {
    if (count <= 0) return {};
    const std::int64_t last = std::int64_t{first} + count - 1;
    if (first < 1 || last > n) {
        return makeFault("badSegment",
                         "input %d, row %lld: rows %d to %lld lie outside the %d rows of the "
                         "observation table",
                         input, static_cast<long long>(row), first, static_cast<long long>(last), n);
    }
    return {};
}

}  // namespace frame
