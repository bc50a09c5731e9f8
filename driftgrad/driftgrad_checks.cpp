/*
 * Guards the driftgrad computation against inputs that would be misread, and returns the first
 * fault found. Shapes are tested first, since the per-row checks index the tables on the strength
 * of them. Each segment row then has its range and target checked before its terms are computed,
 * and the keys are checked during that computation.
 */
#include "driftgrad/driftgrad_checks.h"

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
    // Emptiness is tested before R's first element is read below.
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

}  // namespace

// Rows and targets count from 1. The tests build on each other: the range first, then a non-empty
// segment, then a target within it, and only then the flag at that target.
Fault checkSegmentRow(const Inputs& in, std::int32_t j) {
    const SegmentRecord g = segmentRecord(in, j);
    const std::int32_t m1 = in.observations.rows;
    if (Fault f = frame::checkSegment(g.firstRow, g.rowCount, m1, 4, j)) return f;
    // A block takes its share at the target: without it the share would never be set.
    if (g.rowCount < 1) {
        return makeFault("badTarget", "input 4, row %d: rowCount %d leaves the segment without its target row",
                         j, g.rowCount);
    }
    // With first row 11 and 30 rows the last is 40. Taking 1 off first keeps the sum from passing
    // the last row, which matters near the top of the 32-bit range.
    const std::int32_t last = g.firstRow + (g.rowCount - 1);
    if (g.targetRow < g.firstRow || g.targetRow > last) {
        return makeFault("badTarget", "input 4, row %d: targetRow %d lies outside the segment's rows %d to %d",
                         j, g.targetRow, g.firstRow, last);
    }
    // Only eligible-only segments need an eligible target; in the other mode the flag is not
    // looked at here.
    if (g.eligibleOnly != 0) {
        const double flag = in.observations.data[elementOffset(g.targetRow, 5, m1)];
        if (!frame::isEligible(flag)) {
            return makeFault("badTarget",
                             "input 4, row %d: targetRow %d is not eligible (input 2 column 5 holds %.17g) "
                             "in eligible-only mode",
                             j, g.targetRow, flag);
        }
    }
    return {};
}

Fault segmentTermsChecked(const Inputs& inputs, std::int32_t row, double* terms, double* logTerm) {
    if (Fault f = checkSegmentRow(inputs, row)) return f;
    // Keys are checked as the terms reach them, so that each row is read once.
    if (Fault f = segmentTermsCheckingKeys(inputs, row, terms, logTerm)) {
        // The mnemonic is kept and the message gains the segment row, which the key check does not
        // receive as its own prefix.
        return makeFault(f.mnemonic, "input 4, row %d: %s", row, f.message);
    }
    return {};
}

Fault checkDriftgradShapes(const Inputs& inputs) {
    return shapeFault(inputs);
}

// Adds the row test that checkDriftgradShapes leaves out: the single call needs row 1, whereas a
// batch of 0 rows simply has nothing to do.
Fault checkDriftgradCall(const Inputs& inputs) {
    if (Fault f = shapeFault(inputs)) return f;
    if (inputs.shape.rows < 1) {
        return makeFault("badShape", "input 1 has 0 rows; driftgrad reads row 1 of inputs 3 and 4");
    }
    return {};
}

Fault everySegmentTermsChecked(const Inputs& inputs, double* terms, double* logTerms) {
    for (std::int32_t row = 1; row <= inputs.shape.rows; ++row) {
        // Row 3 writes terms[4], terms[5] and logTerms[2]. The offset is widened to 64 bits before
        // doubling. The first fault ends the loop, leaving the results of earlier rows in place.
        if (Fault f = segmentTermsChecked(inputs, row, terms + 2 * std::int64_t{row - 1}, logTerms + (row - 1))) {
            return f;
        }
    }
    return {};
}

}  // namespace driftgrad
