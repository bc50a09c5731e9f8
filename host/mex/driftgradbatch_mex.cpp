// [terms, logTerms] = driftgradbatch(<the ten inputs of driftgrad>): column j
// holds what driftgrad returns for row j of coefficients and segments.
#include "driftgrad/driftgrad_inputs.h"
#include "driftgrad/location_variance_terms.h"
#include "host/mex/mex_call.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(driftgrad::batchSignature, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<driftgrad::Inputs>();
    const std::int32_t m0 = in.shape.rows;
    call.check(driftgrad::checkInputs(in, m0));

    double* terms = call.output(1, 2, m0);
    double* logTerms = call.output(2, 1, m0);
    call.check(driftgrad::locationVarianceTermsChecked(driftgrad::argumentsOf(in, m0, terms, logTerms)));
}
