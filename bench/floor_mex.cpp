// floor_KERNEL(...): unpacks the kernel's inputs and creates its zero-filled
// outputs, and computes nothing. Timing it gives the host's share of a call.
#include "frame/host.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    frame::Call call("floor", nlhs, plhs, nrhs, prhs);
#if defined(FLOOR_OF_rowshare)
    const frame::DoubleInput observations = call.doubleInput(1);
    call.output(1, observations.rows, observations.cols);
#endif
}
