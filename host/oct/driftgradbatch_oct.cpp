// [terms, logTerms] = driftgradbatch(<the ten inputs of driftgrad>): column j
// holds what driftgrad returns for row j of coefficients and segments.
#include "driftgrad/driftgrad_call.h"
#include "driftgradbatch_help.h"
#include "host/oct/oct_call.h"

KERNEL_DEFUN(driftgradbatch, driftgradbatchHelp) {
    octhost::Call call(driftgrad::batchSignature, nargout, args);
    driftgrad::run(call, driftgrad::Rows::All);
    return call.results();
}
