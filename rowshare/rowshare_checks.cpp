#include "rowshare/rowshare_checks.h"

#include "frame/limits.h"
#include "frame/tables.h"

namespace rowshare {

using frame::elementOffset;
using frame::Fault;
using frame::makeFault;

frame::Fault checkRowshareCall(const double* observations, std::int32_t n, std::int32_t c,
                               const std::int32_t* segments, std::int32_t segmentRows,
                               std::int32_t segmentCols, std::int32_t s, std::int32_t r,
                               std::int64_t weightElements) {
    if (c < 5) return makeFault("badShape", "input 1 has %d columns; it needs at least 5", c);
    if (segmentRows != s) {
        return makeFault("badShape", "input 3 has %d rows; input 2 gives %d segments", segmentRows, s);
    }
    if (segmentCols < 4) {
        return makeFault("badShape", "input 3 has %d columns; it needs at least 4", segmentCols);
    }
    for (std::int32_t segment = 1; segment <= s; ++segment) {
        const std::int32_t first = segments[elementOffset(segment, 1, s)];
        const std::int32_t count = segments[elementOffset(segment, 2, s)];
        const bool eligibleOnly = segments[elementOffset(segment, 4, s)] != 0;
        if (Fault fault = frame::checkSegment(first, count, n, 3, segment)) return fault;
        for (std::int32_t row = first; count > 0 && row <= first + (count - 1); ++row) {
            if (eligibleOnly && !frame::isEligible(observations[elementOffset(row, 5, n)])) continue;
            std::int32_t rowKey = 0, colKey = 0;
            if (Fault fault = frame::readKey(observations[elementOffset(row, 1, n)], r, "rowKey", 1, row,
                                             rowKey)) {
                return fault;
            }
            if (Fault fault = frame::readKey(observations[elementOffset(row, 3, n)], INT32_MAX, "colKey",
                                             1, row, colKey)) {
                return fault;
            }
            if (Fault fault = frame::checkPairIndex(rowKey, colKey, r, weightElements, 4, 1, row)) {
                return fault;
            }
        }
    }
    return {};
}

}  // namespace rowshare
