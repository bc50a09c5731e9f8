// The benchmark's reference points (see reference_calls.h) as MEX files.
#include "bench/reference_calls.h"
#include "host/mex/mex_call.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(reference::signature, nlhs, plhs, nrhs, prhs);
    reference::run(call);
}
