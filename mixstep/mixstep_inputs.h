// The call of
//   [memberships, groupTotals, logProportionTerm, logLikelihoodTerm, entropyTerm, objectiveState,
//    groupLogLikelihood, groupGradient, groupCurvature] =
//     mixstep(oldMemberships, groups, tokenKeys, pairL4, profileL1, logWeights,
//             logNormalisers, pairL6, profileKeys, pairL2, profileL3, profileL5):
// its inputs, declared once, and the limits checked before any output exists.
// Only what the update reads is checked: the tables of components not in use
// may be anything.
#pragma once

#include "frame/declaration.h"
#include "frame/export.h"
#include "mixstep/mixstep_update_memberships.h"

namespace mixstep {

struct Inputs {
    frame::DoubleTable oldMemberships;
    frame::Shape groups;
    frame::Int32Table tokenKeys;
    frame::DoubleTable pairL4;
    frame::DoubleTable profileL1;
    frame::DoubleTable logWeights;
    frame::DoubleTable logNormalisers;
    frame::DoubleTable pairL6;
    frame::Int32Table profileKeys;
    frame::DoubleTable pairL2;
    frame::DoubleTable profileL3;
    frame::DoubleTable profileL5;
};

inline constexpr frame::DeclaredInput declaredInputs[] = {
    frame::input<&Inputs::oldMemberships>("oldMemberships", "N x K, 2 <= K <= 8: every element"),
    frame::input<&Inputs::groups>("groups", "its counts V x W, the shape of groupTotals"),
    frame::input<&Inputs::tokenKeys>("tokenKeys", "N x >= 2: groupKey and colKey of every token"),
    frame::input<&Inputs::pairL4>("pairL4", "its rows R; component 4 at each token's pair index"),
    frame::input<&Inputs::profileL1>("profileL1", "its rows P; component 1 in column 4 at profileKey"),
    frame::input<&Inputs::logWeights>("logWeights", "V x >= C: E(g, k) for k <= C"),
    frame::input<&Inputs::logNormalisers>("logNormalisers", ">= V elements: e(g)"),
    frame::input<&Inputs::pairL6>("pairL6", "R rows: component 6 at each token's pair index"),
    frame::input<&Inputs::profileKeys>("profileKeys", "N x >= 3: profileKey in column 3"),
    frame::input<&Inputs::pairL2>("pairL2", "R rows: component 2 at each token's pair index"),
    frame::input<&Inputs::profileL3>("profileL3", "P x >= 4: component 3 in column 4 at profileKey"),
    frame::input<&Inputs::profileL5>("profileL5", "P x >= 4: component 5 in column 4 at profileKey"),
};
inline constexpr const char* outputNames[] = {"memberships",        "groupTotals",   "logProportionTerm",
                                              "logLikelihoodTerm",  "entropyTerm",   "objectiveState",
                                              "groupLogLikelihood", "groupGradient", "groupCurvature"};
inline constexpr frame::Signature signature{"mixstep", declaredInputs, outputNames};

// The key checks run over chunks of tokens, polling the stop between them.
KERNELS_EXPORT frame::Fault checkInputs(const Inputs& inputs, frame::Stop* stop);

struct Outputs {
    double* memberships;
    double* groupTotals;
    double* logProportionTerm;
    double* logLikelihoodTerm;
    double* entropyTerm;
    double* objectiveState;  // null when not asked for, as the three below
    double* groupLogLikelihood;
    double* groupGradient;
    double* groupCurvature;
};

// The routine's arguments: N from tokenKeys, K from oldMemberships, V and W
// from groups, R from pairL4 and P from profileL1, whichever components are
// in use; the likelihood tables in component order.
KERNELS_EXPORT Arguments argumentsOf(const Inputs& inputs, const Outputs& outputs, frame::Stop* stop);

}  // namespace mixstep
