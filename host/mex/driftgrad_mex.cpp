// [terms, logTerm] = driftgrad(shape, observations, coefficients, segments, R,
//                              secondShares, values, sigma2, mu, weights)
#include "driftgrad/driftgrad_call.h"
#include "host/mex/mex_call.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(driftgrad::signature, nlhs, plhs, nrhs, prhs);
    driftgrad::run(call, driftgrad::Rows::First);
}
