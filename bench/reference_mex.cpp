// Reference points for the Octave benchmark, one MEX file per variant:
// floor_KERNEL unpacks the kernel's inputs and creates its zero-filled
// outputs but computes nothing (the host's share of a call); bare_KERNEL also
// runs the routine, without any check (the work that cannot be avoided).
// mathcost(logArguments, expArguments) makes just the given log and exp calls.
#include <cmath>

#include "driftgrad/unpack_inputs.h"
#include "frame/host.h"
#include "mixstep/unpack_inputs.h"
#include "rowshare/normalize_segment_shares.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    frame::Call call("reference", nlhs, plhs, nrhs, prhs);
#if defined(ROWSHARE)
    const frame::DoubleInput observations = call.doubleInput(1);
    const frame::ShapeInput shape = call.shapeInput(2);
    const frame::Int32Input segments = call.int32Input(3);
    const frame::DoubleInput weights = call.doubleInput(4);
    double* shares = call.output(1, observations.rows, observations.cols);
    if (BARE) {
        rowshare::normalizeSegmentShares(observations.data, observations.rows, observations.cols,
                                         segments.data, shape.rows, weights.data, weights.rows, shares);
    }
#elif defined(MATHCOST)
    const frame::DoubleInput logs = call.doubleInput(1);
    const frame::DoubleInput exps = call.doubleInput(2);
    double sum = 0.0;
    for (std::int64_t i = 0; i < logs.elements; ++i) sum += std::log(logs.data[i]);
    for (std::int64_t i = 0; i < exps.elements; ++i) sum += std::exp(exps.data[i]);
    *call.output(1, 1, 1) = sum;
#elif defined(MIXSTEP)
    const mixstep::CallInputs inputs = mixstep::unpackInputs(call);
    const mixstep::Sizes sizes = mixstep::sizesOf(inputs);
    const mixstep::Results results{call.output(1, sizes.n, sizes.k), call.output(2, sizes.v, sizes.w),
                                   call.output(3, 1, 1), call.output(4, 1, 1), call.output(5, 1, 1)};
    if (BARE) mixstep::updateMemberships(sizes, mixstep::sourcesOf(inputs), results);
#elif defined(DRIFTGRAD)
    const driftgrad::Inputs inputs = driftgrad::unpackInputs(call);
    double* terms = call.output(1, 2, 1);
    double* logTerm = call.output(2, 1, 1);
    if (BARE) driftgrad::segmentTerms(inputs, 1, terms, logTerm);
#elif defined(DRIFTGRADBATCH)
    const driftgrad::Inputs inputs = driftgrad::unpackInputs(call);
    double* terms = call.output(1, 2, inputs.shape.rows);
    double* logTerms = call.output(2, 1, inputs.shape.rows);
    for (std::int32_t row = 1; BARE && row <= inputs.shape.rows; ++row) {
        driftgrad::segmentTerms(inputs, row, terms + 2 * std::int64_t{row - 1}, logTerms + (row - 1));
    }
#endif
}
