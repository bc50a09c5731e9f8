// [terms, logTerm] = driftgrad(shape, observations, coefficients, segments, R,
//                              secondShares, values, sigma2, mu, weights)
#include "driftgrad/driftgrad_checks.h"
#include "driftgrad/unpack_inputs.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    frame::Call call("driftgrad", nlhs, plhs, nrhs, prhs);
    const driftgrad::Inputs inputs = driftgrad::unpackInputs(call);
    call.failIf(driftgrad::checkDriftgradCall(inputs));

    double* terms = call.output(1, 2, 1);
    double* logTerm = call.output(2, 1, 1);
    call.failIf(driftgrad::segmentTermsChecked(inputs, 1, terms, logTerm));
}
