/*
 * Rejects a rowshare call on row and column counts alone: the first misfit comes back as a fault,
 * an empty fault means all fit.
 */
#include "rowshare/rowshare_checks.h"

namespace rowshare {

using frame::makeFault;

frame::Fault checkRowshareShapes(std::int32_t c, std::int32_t segmentRows, std::int32_t segmentCols,
                                 std::int32_t s) {
    if (c < 5) return makeFault("badShape", "input 1 has %d columns; it needs at least 5", c);
    if (segmentRows != s) {
        return makeFault("badShape", "input 3 has %d rows; input 2 gives %d segments", segmentRows, s);
    }
    // The share pass reads eligibleOnly from column 4.
    if (segmentCols < 4) {
        return makeFault("badShape", "input 3 has %d columns; it needs at least 4", segmentCols);
    }
    return {};
}

}  // namespace rowshare
