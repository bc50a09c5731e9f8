// shares = rowshare(observations, shape, segments, weights)
#include "host/mex/mex_call.h"
#include "rowshare/normalize_segment_shares.h"
#include "rowshare/rowshare_inputs.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(rowshare::signature, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<rowshare::Inputs>();
    call.check(rowshare::checkInputs(in));

    double* shares = call.output(1, in.observations.rows, in.observations.cols);
    call.check(rowshare::normalizeSegmentSharesChecked({in.observations, in.segments, in.weights, shares}));
}
