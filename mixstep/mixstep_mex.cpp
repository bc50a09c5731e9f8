// [memberships, groupTotals, logProportionTerm, logLikelihoodTerm, entropyTerm] =
//   mixstep(oldMemberships, groups, tokenKeys, pairL4, profileL1, logWeights,
//           logNormalisers, pairL6, profileKeys, pairL2, profileL3, profileL5)
#include "frame/host.h"
#include "mixstep/mixstep_checks.h"
#include "mixstep/update_memberships.h"

namespace {

// Each input class-checked in input order, so the first bad input is the one named.
mixstep::CallInputs unpackInputs(const frame::Call& call) {
    call.requireCounts(12, 5);
    mixstep::CallInputs in{};
    frame::DoubleInput byNumber[13] = {};
    for (int input = 1; input <= 12; ++input) {
        switch (input) {
        case 2: in.groups = call.shapeInput(input); break;
        case 3: in.tokenKeys = call.int32Input(input); break;
        case 9: in.profileKeys = call.int32Input(input); break;
        default: byNumber[input] = call.doubleInput(input);
        }
    }
    in.oldMemberships = byNumber[1];
    in.logWeights = byNumber[6];
    in.logNormalisers = byNumber[7];
    for (int k = 0; k < mixstep::maxComponents; ++k) in.likelihoods[k] = byNumber[mixstep::likelihoodInput[k]];
    return in;
}

}  // namespace

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    frame::Call call("mixstep", nlhs, plhs, nrhs, prhs);
    const mixstep::CallInputs inputs = unpackInputs(call);
    call.failIf(mixstep::checkMixstepCall(inputs));

    const mixstep::Sizes sizes = mixstep::sizesOf(inputs);
    // Braced initialisers run left to right: outputs are created in order.
    const mixstep::Results results{call.output(1, sizes.n, sizes.k), call.output(2, sizes.v, sizes.w),
                                   call.output(3, 1, 1), call.output(4, 1, 1), call.output(5, 1, 1)};
    mixstep::updateMemberships(sizes, mixstep::sourcesOf(inputs), results);
}
