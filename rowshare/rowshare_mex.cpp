// rowshare(observations, shape, segments, weights) -> observations with shares
#include "frame/host.h"
#include "rowshare/normalize_segment_shares.h"
#include "rowshare/rowshare_checks.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    frame::Call call("rowshare", nlhs, plhs, nrhs, prhs);
    // The counts are settled first, because the inputs below are taken by position.
    call.requireCounts(4, 1);
    const frame::DoubleInput observations = call.doubleInput(1);
    const frame::ShapeInput shape = call.shapeInput(2);
    const frame::Int32Input segments = call.int32Input(3);
    const frame::DoubleInput weights = call.doubleInput(4);
    // The shapes are checked before the output is created. The share pass reads observation
    // columns up to 5 and segment column 4 without checking that they exist, so it relies on this
    // step.
    call.failIf(rowshare::checkRowshareShapes(observations.cols, segments.rows, segments.cols, shape.rows));

    // Same size as observations, since every share element has its counterpart there.
    double* shares = call.output(1, observations.rows, observations.cols);
    call.failIf(rowshare::normalizeSegmentSharesChecked(observations.data, observations.rows,
                                                        observations.cols, segments.data, shape.rows,
                                                        weights.data, weights.rows, weights.elements,
                                                        shares));
}
