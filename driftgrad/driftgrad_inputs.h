// The call of
//   [terms, logTerm]  = driftgrad(shape, observations, coefficients, segments, R,
//                                 secondShares, values, sigma2, mu, weights)
//   [terms, logTerms] = driftgradbatch(<the same ten inputs>)
// its inputs, declared once, and the limits checked before any output exists.
// Segments, targets and keys are checked as the terms are computed.
#pragma once

#include "driftgrad/driftgrad_location_variance_terms.h"
#include "frame/declaration.h"
#include "frame/export.h"

namespace driftgrad {

struct Inputs {
    frame::Shape shape;
    frame::DoubleTable observations;
    frame::DoubleTable coefficients;
    frame::Int32Table segments;
    frame::Int32Table R;
    frame::DoubleTable secondShares;
    frame::DoubleTable values;
    frame::DoubleTable sigma2;
    frame::DoubleTable mu;
    frame::DoubleTable weights;
};

inline constexpr frame::DeclaredInput declaredInputs[] = {
    frame::input<&Inputs::shape>("shape", "its row count M0, the rows of coefficients and segments"),
    frame::input<&Inputs::observations>("observations", "N x >= 5: keys, share and eligible of the rows visited"),
    frame::input<&Inputs::coefficients>("coefficients", "M0 x >= 4: q1 in column 3, q2 in column 4"),
    frame::input<&Inputs::segments>("segments", "M0 x >= 5: firstRow, rowCount, targetRow, shareFixed, eligibleOnly"),
    frame::input<&Inputs::R>("R", "its first element, the rows of the pair-indexed tables"),
    frame::input<&Inputs::secondShares>("secondShares", "pair-indexed: the element at the target's pair index"),
    frame::input<&Inputs::values>("values", "pair-indexed: y at every visited row's pair index"),
    frame::input<&Inputs::sigma2>("sigma2", "its first element"),
    frame::input<&Inputs::mu>("mu", "its first element"),
    frame::input<&Inputs::weights>("weights", "pair-indexed: w at every visited row's pair index"),
};
inline constexpr const char* outputNames[] = {"terms", "logTerm"};
inline constexpr const char* batchOutputNames[] = {"terms", "logTerms"};
inline constexpr frame::Signature signature{"driftgrad", declaredInputs, outputNames};
inline constexpr frame::Signature batchSignature{"driftgradbatch", declaredInputs, batchOutputNames};

// The shapes, and that the segment table holds rows 1..segmentCount.
KERNELS_EXPORT frame::Fault checkInputs(const Inputs& inputs, std::int32_t segmentCount);

// The routine's arguments for segment rows 1..segmentCount; terms is
// 2 x segmentCount and logTerms 1 x segmentCount, both zero.
KERNELS_EXPORT Arguments argumentsOf(const Inputs& inputs, std::int32_t segmentCount, double* terms, double* logTerms,
                                     frame::Stop* stop);

}  // namespace driftgrad
