// Reference points for the Octave benchmark, one file per variant and host
// layer, built with one of ROWSHARE, MIXSTEP, DRIFTGRAD, DRIFTGRADBATCH or
// MATHCOST defined: floor_KERNEL unpacks the kernel's inputs and creates its
// outputs but computes nothing (the host's share of a call); bare_KERNEL
// (BARE=1) also runs the routine, without any check (the work that cannot be
// avoided). mathcost(logArguments, expArguments) makes just the given log and
// exp calls.
#pragma once

#include <cmath>

#include "driftgrad/driftgrad_inputs.h"
#include "mixstep/mixstep_inputs.h"
#include "rowshare/rowshare_inputs.h"
#include "rowshare/rowshare_normalize_segment_shares.h"

namespace reference {

struct MathInputs {
    frame::DoubleTable logArguments;
    frame::DoubleTable expArguments;
};
constexpr frame::DeclaredInput mathInputs[] = {
    frame::input<&MathInputs::logArguments>("logArguments", "every element"),
    frame::input<&MathInputs::expArguments>("expArguments", "every element"),
};
constexpr const char* mathOutputs[] = {"sum"};
constexpr frame::Signature mathcost{"mathcost", mathInputs, mathOutputs};

#if defined(ROWSHARE)
constexpr const frame::Signature& signature = rowshare::signature;
#elif defined(MATHCOST)
constexpr const frame::Signature& signature = mathcost;
#elif defined(MIXSTEP)
constexpr const frame::Signature& signature = mixstep::signature;
#elif defined(DRIFTGRAD)
constexpr const frame::Signature& signature = driftgrad::signature;
#elif defined(DRIFTGRADBATCH)
constexpr const frame::Signature& signature = driftgrad::batchSignature;
#endif

template <class Call>
void run(Call& call) {
#if defined(ROWSHARE)
    const auto in = call.template unpack<rowshare::Inputs>();
    double* shares = call.output(1, in.observations.rows, in.observations.cols);
    if (BARE) rowshare::normalizeSegmentShares({in.observations, in.segments, in.weights, shares});
#elif defined(MATHCOST)
    const auto in = call.template unpack<MathInputs>();
    double sum = 0.0;
    for (std::int64_t i = 0; i < in.logArguments.elements; ++i) sum += std::log(in.logArguments.data[i]);
    for (std::int64_t i = 0; i < in.expArguments.elements; ++i) sum += std::exp(in.expArguments.data[i]);
    *call.output(1, 1, 1) = sum;
#elif defined(MIXSTEP)
    const auto in = call.template unpack<mixstep::Inputs>();
    const mixstep::Outputs out{call.output(1, in.tokenKeys.rows, in.oldMemberships.cols),
                               call.output(2, in.groups.rows, in.groups.cols),
                               call.output(3, 1, 1),
                               call.output(4, 1, 1),
                               call.output(5, 1, 1),
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr};
    if (BARE) mixstep::updateMemberships(mixstep::argumentsOf(in, out, nullptr));
#elif defined(DRIFTGRAD) || defined(DRIFTGRADBATCH)
    const auto in = call.template unpack<driftgrad::Inputs>();
#if defined(DRIFTGRAD)
    const std::int32_t count = 1;
#else
    const std::int32_t count = in.shape.rows;
#endif
    double* terms = call.output(1, 2, count);
    double* logTerms = call.output(2, 1, count);
    if (BARE) driftgrad::locationVarianceTerms(driftgrad::argumentsOf(in, count, terms, logTerms, nullptr));
#endif
}

}  // namespace reference
