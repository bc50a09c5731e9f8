// [memberships, groupTotals, logProportionTerm, logLikelihoodTerm, entropyTerm] =
//   mixstep(oldMemberships, groups, tokenKeys, pairL4, profileL1, logWeights,
//           logNormalisers, pairL6, profileKeys, pairL2, profileL3, profileL5)
#include "host/mex/mex_call.h"
#include "mixstep/mixstep_inputs.h"
#include "mixstep/update_memberships.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(mixstep::signature, nlhs, plhs, nrhs, prhs);
    const auto in = call.unpack<mixstep::Inputs>();
    call.check(mixstep::checkInputs(in));

    // Braced initialisers run left to right: outputs are created in order.
    const mixstep::Outputs out{call.output(1, in.tokenKeys.rows, in.oldMemberships.cols),
                               call.output(2, in.groups.rows, in.groups.cols), call.output(3, 1, 1),
                               call.output(4, 1, 1), call.output(5, 1, 1)};
    call.check(mixstep::updateMemberships(mixstep::argumentsOf(in, out)));
}
