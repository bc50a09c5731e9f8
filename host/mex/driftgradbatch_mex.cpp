// [terms, logTerms] = driftgradbatch(<the ten inputs of driftgrad>): column j
// holds what driftgrad returns for row j of coefficients and segments.
#include "driftgrad/driftgrad_call.h"
#include "host/mex/mex_call.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(driftgrad::batchSignature, nlhs, plhs, nrhs, prhs);
    driftgrad::run(call, driftgrad::Rows::All);
}
