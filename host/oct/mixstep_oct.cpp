// [memberships, groupTotals, logProportionTerm, logLikelihoodTerm, entropyTerm, objectiveState,
//  groupLogLikelihood, groupGradient, groupCurvature] =
//   mixstep(oldMemberships, groups, tokenKeys, pairL4, profileL1, logWeights,
//           logNormalisers, pairL6, profileKeys, pairL2, profileL3, profileL5)
#include "host/oct/oct_call.h"
#include "mixstep/mixstep_call.h"
#include "mixstep_help.h"

KERNEL_DEFUN(mixstep, mixstepHelp) {
    octhost::Call call(mixstep::signature, nargout, args);
    mixstep::run(call);
    return call.results();
}
