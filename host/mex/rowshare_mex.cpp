// shares = rowshare(observations, shape, segments, weights)
#include "host/mex/mex_call.h"
#include "rowshare/rowshare_call.h"

// Runs rowshare for a MEX host; a wrong argument count raises an error before run.
KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(rowshare::signature, nlhs, plhs, nrhs, prhs);
    rowshare::run(call);
}
