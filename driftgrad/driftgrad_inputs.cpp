/*
 * Checks the unpacked inputs of a driftgrad call and turns them into the routine's arguments. The
 * call runs the check before it creates its outputs, and the conversion relies on the check having
 * passed.
 */
#include "driftgrad/driftgrad_inputs.h"

#include "frame/limits.h"

namespace driftgrad {

using frame::Fault;
using frame::makeFault;

Fault checkInputs(const Inputs& in, std::int32_t segmentCount) {
    const std::int32_t m0 = in.shape.rows;
    if (in.observations.cols < 5) return frame::tooFewColumns("observations", in.observations.cols, 5);
    // Coefficients and segments are read with the stride m0: any other row count misaligns them.
    if (in.coefficients.rows != m0) {
        return frame::rowsDiffer("coefficients", in.coefficients.rows, "shape", m0, "segment");
    }
    if (in.coefficients.cols < 4) return frame::tooFewColumns("coefficients", in.coefficients.cols, 4);
    if (in.segments.rows != m0) return frame::rowsDiffer("segments", in.segments.rows, "shape", m0, "segment");
    if (in.segments.cols < 5) return frame::tooFewColumns("segments", in.segments.cols, 5);
    const struct {
        const char* name;
        std::int64_t elements;
    } scalars[] = {{"R", in.R.elements}, {"sigma2", in.sigma2.elements}, {"mu", in.mu.elements}};
    // An empty scalar must be caught here, because R is read just below and sigma2 and mu in
    // argumentsOf.
    for (const auto& scalar : scalars) {
        if (scalar.elements < 1) return makeFault("badShape", "{%s} is empty; it needs 1 element", scalar.name);
    }
    if (in.R.data[0] < 1) {
        return makeFault("badShape", "{R} is %d; the pair-indexed tables need at least 1 row", in.R.data[0]);
    }
    // A single call passes 1, so it fails on 0 rows; a batch passes m0 itself, so 0 rows are
    // accepted.
    if (segmentCount > m0) {
        return makeFault("badShape", "{shape} has %s; the call reads row %d of {coefficients} and {segments}",
                         frame::counted(m0, "row", "rows").text, segmentCount);
    }
    return {};
}

// segmentCount limits the segments computed, while the tables keep their own row counts as
// strides. terms needs 2 * segmentCount elements and logTerms segmentCount.
Arguments argumentsOf(const Inputs& in, std::int32_t segmentCount, double* terms, double* logTerms, frame::Stop* stop) {
    Arguments a{in.observations, in.segments, in.coefficients,   segmentCount,  in.R.data[0], in.secondShares,
                in.values,       in.weights,  in.sigma2.data[0], in.mu.data[0], terms,        logTerms};
    a.stop = stop;
    return a;
}

}  // namespace driftgrad
