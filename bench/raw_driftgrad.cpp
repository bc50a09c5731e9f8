// raw_driftgrad: the yardstick of a small call. driftgrad's ten inputs read
// straight from the host (mxGetPr, mxGetM, nothing checked), its outputs
// created as a plain translation would, and the unchecked routine run: what
// a driftgrad call from an Octave loop cannot cost less than.
#include "driftgrad/driftgrad_location_variance_terms.h"
#include "mex.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    auto table = [&](int input, std::int32_t cols) {
        const auto rows = static_cast<std::int32_t>(mxGetM(prhs[input - 1]));
        return frame::DoubleTable{mxGetPr(prhs[input - 1]), rows, cols, std::int64_t{rows} * cols};
    };
    const auto m0 = static_cast<std::int32_t>(mxGetM(prhs[0]));
    const auto* segments = static_cast<const std::int32_t*>(mxGetData(prhs[3]));
    const std::int32_t r = *static_cast<const std::int32_t*>(mxGetData(prhs[4]));
    plhs[0] = mxCreateDoubleMatrix(2, 1, mxREAL);
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    driftgrad::locationVarianceTerms({table(2, 5),
                                      {segments, m0, 5, std::int64_t{m0} * 5},
                                      table(3, 4),
                                      1,
                                      r,
                                      table(6, 1),
                                      table(7, 1),
                                      table(10, 1),
                                      *mxGetPr(prhs[7]),
                                      *mxGetPr(prhs[8]),
                                      mxGetPr(plhs[0]),
                                      mxGetPr(plhs[1])});
}
