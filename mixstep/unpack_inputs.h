// Unpacking of mixstep's twelve inputs through the host layer.
#pragma once

#include "frame/host.h"
#include "mixstep/mixstep_checks.h"

namespace mixstep {

// Each input class-checked in input order, so the first bad input is the one named.
inline CallInputs unpackInputs(const frame::Call& call) {
    call.requireCounts(12, 5);
    CallInputs in{};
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
    for (int k = 0; k < maxComponents; ++k) in.likelihoods[k] = byNumber[likelihoodInput[k]];
    return in;
}

}  // namespace mixstep
