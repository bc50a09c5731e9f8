// The call of rowshare(observations, shape, segments, weights) -> shares:
// its inputs, declared once, and the limits checked before any output
// exists. Segments and keys are checked as the shares are computed.
#pragma once

#include "frame/declaration.h"
#include "frame/export.h"

namespace rowshare {

struct Inputs {
    frame::DoubleTable observations;
    frame::Shape shape;
    frame::Int32Table segments;
    frame::DoubleTable weights;
};

inline constexpr frame::DeclaredInput declaredInputs[] = {
    frame::input<&Inputs::observations>("observations", "N x C, C >= 5: columns 1 to 5 of each segment's rows"),
    frame::input<&Inputs::shape>("shape", "its row count S, the number of segments"),
    frame::input<&Inputs::segments>("segments", "S x >= 4: firstRow, rowCount and eligibleOnly of every row"),
    frame::input<&Inputs::weights>("weights", "R rows: the element at each looked-up row's pair index"),
};
inline constexpr const char* outputNames[] = {"shares"};
inline constexpr frame::Signature signature{"rowshare", declaredInputs, outputNames};

KERNELS_EXPORT frame::Fault checkInputs(const Inputs& inputs);

}  // namespace rowshare
