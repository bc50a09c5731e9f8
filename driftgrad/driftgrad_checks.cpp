#include "driftgrad/driftgrad_checks.h"

#include <algorithm>

#include "frame/limits.h"
#include "frame/tables.h"

namespace driftgrad {

namespace {

using frame::elementOffset;
using frame::Fault;
using frame::makeFault;

Fault shapeFault(const Inputs& in) {
    const std::int32_t m0 = in.shape.rows;
    if (in.observations.cols < 5) {
        return makeFault("badShape", "input 2 has %d columns; it needs at least 5", in.observations.cols);
    }
    // Inputs 3 and 4 are read with the stride m0: any other row count misaligns them.
    if (in.coefficients.rows != m0) {
        return makeFault("badShape", "input 3 has %d rows; input 1 gives %d", in.coefficients.rows, m0);
    }
    if (in.coefficients.cols < 4) {
        return makeFault("badShape", "input 3 has %d columns; it needs at least 4", in.coefficients.cols);
    }
    if (in.segments.rows != m0) {
        return makeFault("badShape", "input 4 has %d rows; input 1 gives %d", in.segments.rows, m0);
    }
    if (in.segments.cols < 5) {
        return makeFault("badShape", "input 4 has %d columns; it needs at least 5", in.segments.cols);
    }
    const struct {
        int input;
        std::int64_t elements;
    } scalars[] = {{5, in.r.elements}, {8, in.sigma2.elements}, {9, in.mu.elements}};
    for (const auto& scalar : scalars) {
        if (scalar.elements < 1) {
            return makeFault("badShape", "input %d is empty; it needs 1 element", scalar.input);
        }
    }
    if (in.r.data[0] < 1) {
        return makeFault("badShape", "input 5 gives R = %d; the pair-indexed tables need at least 1 row",
                         in.r.data[0]);
    }
    return {};
}

// Keys of observation row `row`, checked against every pair-indexed table it
// reads. Input 6 is read at the target's pair index only.
Fault rowKeyFault(const Inputs& in, std::int32_t row, bool isTarget) {
    const std::int32_t m1 = in.observations.rows;
    const std::int32_t r = in.r.data[0];
    const double storedRow = in.observations.data[elementOffset(row, 1, m1)];
    const double storedCol = in.observations.data[elementOffset(row, 3, m1)];
    if (Fault f = frame::pairKeyFault(storedRow, storedCol, r, in.values.elements, 7, 2, row)) return f;
    if (Fault f = frame::pairKeyFault(storedRow, storedCol, r, in.weights.elements, 10, 2, row)) return f;
    if (isTarget) return frame::pairKeyFault(storedRow, storedCol, r, in.secondShares.elements, 6, 2, row);
    return {};
}

// Whether every row of the segment, and its target, has sound keys: one pass
// without branches, for the common case where all are.
bool soundSegmentKeys(const Inputs& in, const SegmentRecord& g) {
    const std::int32_t m1 = in.observations.rows;
    const std::int32_t r = in.r.data[0];
    const double* rowKeys = in.observations.data;
    const double* colKeys = in.observations.data + 2 * std::int64_t{m1};
    const std::int64_t bound = std::min(in.values.elements, in.weights.elements);
    bool sound = frame::soundPairKeys(rowKeys[g.targetRow - 1], colKeys[g.targetRow - 1], r,
                                      in.secondShares.elements);
    for (std::int32_t row = g.firstRow; row < g.firstRow + g.rowCount; ++row) {
        sound &= frame::soundPairKeys(rowKeys[row - 1], colKeys[row - 1], r, bound);
    }
    return sound;
}

}  // namespace

Fault checkSegmentRow(const Inputs& in, std::int32_t j) {
    const SegmentRecord g = segmentRecord(in, j);
    const std::int32_t m1 = in.observations.rows;
    if (Fault f = frame::checkSegment(g.firstRow, g.rowCount, m1, 4, j)) return f;
    // A block takes its share at the target: without it the share would never be set.
    if (g.rowCount < 1) {
        return makeFault("badTarget", "input 4, row %d: rowCount %d leaves the segment without its target row",
                         j, g.rowCount);
    }
    const std::int32_t last = g.firstRow + (g.rowCount - 1);
    if (g.targetRow < g.firstRow || g.targetRow > last) {
        return makeFault("badTarget", "input 4, row %d: targetRow %d lies outside the segment's rows %d to %d",
                         j, g.targetRow, g.firstRow, last);
    }
    if (g.eligibleOnly != 0) {
        const double flag = in.observations.data[elementOffset(g.targetRow, 5, m1)];
        if (!frame::isEligible(flag)) {
            return makeFault("badTarget",
                             "input 4, row %d: targetRow %d is not eligible (input 2 column 5 holds %.17g) "
                             "in eligible-only mode",
                             j, g.targetRow, flag);
        }
    }
    // The second block visits every row of the segment, whatever the flags.
    if (soundSegmentKeys(in, g)) return {};
    for (std::int32_t row = g.firstRow; row <= last; ++row) {
        if (Fault f = rowKeyFault(in, row, row == g.targetRow)) {
            return makeFault(f.mnemonic, "input 4, row %d: %s", j, f.message);
        }
    }
    return {};
}

Fault checkDriftgradShapes(const Inputs& inputs) {
    return shapeFault(inputs);
}

Fault checkDriftgradCall(const Inputs& inputs) {
    if (Fault f = shapeFault(inputs)) return f;
    if (inputs.shape.rows < 1) {
        return makeFault("badShape", "input 1 has 0 rows; driftgrad reads row 1 of inputs 3 and 4");
    }
    return checkSegmentRow(inputs, 1);
}

Fault everySegmentTermsChecked(const Inputs& inputs, double* terms, double* logTerms) {
    // Each segment is checked just before its terms, while its rows are in cache.
    for (std::int32_t row = 1; row <= inputs.shape.rows; ++row) {
        if (Fault f = checkSegmentRow(inputs, row)) return f;
        segmentTerms(inputs, row, terms + 2 * std::int64_t{row - 1}, logTerms + (row - 1));
    }
    return {};
}

}  // namespace driftgrad
