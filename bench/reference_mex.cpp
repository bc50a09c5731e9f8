// Reference points for the Octave benchmark, one MEX file per variant:
// floor_KERNEL unpacks the kernel's inputs and creates its zero-filled
// outputs but computes nothing (the host's share of a call); bare_KERNEL also
// runs the routine, without any check (the work that cannot be avoided).
// mathcost(logArguments, expArguments) makes just the given log and exp calls.
#include <cmath>

#include "driftgrad/driftgrad_inputs.h"
#include "host/mex/mex_call.h"
#include "mixstep/mixstep_inputs.h"
#include "rowshare/normalize_segment_shares.h"
#include "rowshare/rowshare_inputs.h"

namespace {

struct MathInputs {
    frame::DoubleTable logArguments;
    frame::DoubleTable expArguments;
};
constexpr frame::InputSpec mathInputs[] = {
    frame::input<&MathInputs::logArguments>("logArguments", "every element"),
    frame::input<&MathInputs::expArguments>("expArguments", "every element"),
};
constexpr const char* mathOutputs[] = {"sum"};
constexpr frame::Signature mathcost{"mathcost", mathInputs, mathOutputs};

}  // namespace

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
#if defined(ROWSHARE)
    mexhost::Call call(rowshare::signature, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<rowshare::Inputs>();
    double* shares = call.output(1, in.observations.rows, in.observations.cols);
    if (BARE) rowshare::normalizeSegmentShares({in.observations, in.segments, in.weights, shares});
#elif defined(MATHCOST)
    mexhost::Call call(mathcost, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<MathInputs>();
    double sum = 0.0;
    for (std::int64_t i = 0; i < in.logArguments.elements; ++i) sum += std::log(in.logArguments.data[i]);
    for (std::int64_t i = 0; i < in.expArguments.elements; ++i) sum += std::exp(in.expArguments.data[i]);
    *call.output(1, 1, 1) = sum;
#elif defined(MIXSTEP)
    mexhost::Call call(mixstep::signature, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<mixstep::Inputs>();
    const mixstep::Outputs out{call.output(1, in.tokenKeys.rows, in.oldMemberships.cols),
                               call.output(2, in.groups.rows, in.groups.cols), call.output(3, 1, 1),
                               call.output(4, 1, 1), call.output(5, 1, 1)};
    if (BARE) mixstep::updateMemberships(mixstep::argumentsOf(in, out));
#elif defined(DRIFTGRAD) || defined(DRIFTGRADBATCH)
#if defined(DRIFTGRAD)
    mexhost::Call call(driftgrad::signature, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<driftgrad::Inputs>();
    const std::int32_t count = 1;
#else
    mexhost::Call call(driftgrad::batchSignature, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<driftgrad::Inputs>();
    const std::int32_t count = in.shape.rows;
#endif
    double* terms = call.output(1, 2, count);
    double* logTerms = call.output(2, 1, count);
    if (BARE) driftgrad::locationVarianceTerms(driftgrad::argumentsOf(in, count, terms, logTerms));
#endif
}
