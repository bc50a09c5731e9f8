// [terms, logTerms] = driftgradbatch(<the ten inputs of driftgrad>): column j
// holds what driftgrad returns for row j of inputs 3 and 4.
#include "driftgrad/driftgrad_checks.h"
#include "driftgrad/unpack_inputs.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    frame::Call call("driftgradbatch", nlhs, plhs, nrhs, prhs);
    const driftgrad::Inputs inputs = driftgrad::unpackInputs(call);
    call.failIf(driftgrad::checkDriftgradShapes(inputs));

    double* terms = call.output(1, 2, inputs.shape.rows);
    double* logTerms = call.output(2, 1, inputs.shape.rows);
    call.failIf(driftgrad::everySegmentTermsChecked(inputs, terms, logTerms));
}
