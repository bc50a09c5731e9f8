// [terms, logTerm] = driftgrad(shape, observations, coefficients, segments, R,
//                              secondShares, values, sigma2, mu, weights)
#include "driftgrad/driftgrad_call.h"
#include "driftgrad_help.h"
#include "host/oct/oct_call.h"

KERNEL_DEFUN(driftgrad, driftgradHelp) {
    octhost::Call call(driftgrad::signature, nargout, args);
    driftgrad::run(call, driftgrad::Rows::First);
    return call.results();
}
