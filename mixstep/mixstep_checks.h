// The twelve inputs of mixstep as unpacked, and the limits a call must keep,
// checked before any output exists. Only what the update reads is checked:
// the tables of components not in use may be anything.
#pragma once

#include "frame/arrays.h"
#include "frame/fault.h"
#include "mixstep/update_memberships.h"

namespace mixstep {

// Input numbers of the likelihood tables, in component order.
constexpr int likelihoodInput[maxComponents] = {5, 10, 11, 4, 12, 8};

struct CallInputs {
    frame::DoubleInput oldMemberships;  // 1
    frame::ShapeInput groups;           // 2: V x W
    frame::Int32Input tokenKeys;        // 3
    frame::DoubleInput logWeights;      // 6
    frame::DoubleInput logNormalisers;  // 7
    frame::Int32Input profileKeys;      // 9
    frame::DoubleInput likelihoods[maxComponents];  // component order, see likelihoodInput
};

// N from input 3, K from input 1, V and W from input 2, R from input 4 and P
// from input 5, whichever components are in use.
Sizes sizesOf(const CallInputs& inputs);
Sources sourcesOf(const CallInputs& inputs);

frame::Fault checkMixstepCall(const CallInputs& inputs);

}  // namespace mixstep
