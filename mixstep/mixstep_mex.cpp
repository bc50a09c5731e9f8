// [memberships, groupTotals, logProportionTerm, logLikelihoodTerm, entropyTerm] =
//   mixstep(oldMemberships, groups, tokenKeys, pairL4, profileL1, logWeights,
//           logNormalisers, pairL6, profileKeys, pairL2, profileL3, profileL5)
#include <new>

#include "mixstep/unpack_inputs.h"
#include "mixstep/update_memberships.h"

KERNEL_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    frame::Call call("mixstep", nlhs, plhs, nrhs, prhs);
    const mixstep::CallInputs inputs = mixstep::unpackInputs(call);
    call.failIf(mixstep::checkMixstepCall(inputs));

    const mixstep::Sizes sizes = mixstep::sizesOf(inputs);
    // Braced initialisers run left to right: outputs are created in order.
    const mixstep::Results results{call.output(1, sizes.n, sizes.k), call.output(2, sizes.v, sizes.w),
                                   call.output(3, 1, 1), call.output(4, 1, 1), call.output(5, 1, 1)};
    // The per-group scratch is the routine's own; a host cannot be handed a
    // C++ exception, so running out of memory becomes a host error.
    bool outOfMemory = false;
    try {
        mixstep::updateMemberships(sizes, mixstep::sourcesOf(inputs), results);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory) {
        call.fail(frame::makeFault("outOfMemory", "no memory for the scratch of %d groups and %d profile rows",
                                   sizes.v, sizes.p));
    }
}
