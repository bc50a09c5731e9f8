// [terms, logTerm] = driftgrad(shape, observations, coefficients, segments, R,
//                              secondShares, values, sigma2, mu, weights)
#include "driftgrad/driftgrad_inputs.h"
#include "driftgrad/location_variance_terms.h"
#include "host/mex/mex_call.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(driftgrad::signature, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<driftgrad::Inputs>();
    call.check(driftgrad::checkInputs(in, 1));

    double* terms = call.output(1, 2, 1);
    double* logTerm = call.output(2, 1, 1);
    call.check(driftgrad::locationVarianceTermsChecked(driftgrad::argumentsOf(in, 1, terms, logTerm)));
}
