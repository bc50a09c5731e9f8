// [sums, states] = exactsum(values, states)
#include "exactsum/exactsum_call.h"
#include "host/mex/mex_call.h"

// Making the Call checks the argument counts, so run starts only when they fit.
KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(exactsum::signature, nlhs, plhs, nrhs, prhs);
    exactsum::run(call);
}
