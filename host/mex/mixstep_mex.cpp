// [memberships, groupTotals, logProportionTerm, logLikelihoodTerm, entropyTerm, objectiveState,
//  groupLogLikelihood, groupGradient, groupCurvature] =
//   mixstep(oldMemberships, groups, tokenKeys, pairL4, profileL1, logWeights,
//           logNormalisers, pairL6, profileKeys, pairL2, profileL3, profileL5)
#include "host/mex/mex_call.h"
#include "mixstep/mixstep_call.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexhost::Call call(mixstep::signature, nlhs, plhs, nrhs, prhs);
    mixstep::run(call);
}
