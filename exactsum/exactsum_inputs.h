// The call of exactsum(values, states) -> [sums, states]: its inputs,
// declared once, and the limits checked before any output exists.
#pragma once

#include "frame/declaration.h"

namespace exactsum {

struct Inputs {
    frame::DoubleTable values;
    frame::DoubleTable states;
};

inline constexpr frame::DeclaredInput declaredInputs[] = {
    frame::input<&Inputs::values>("values", "N x C, or empty: the terms of each column's sum"),
    frame::input<&Inputs::states>("states", "73 x C, or empty: accumulator states added to the columns' sums"),
};
inline constexpr const char* outputNames[] = {"sums", "states"};
inline constexpr frame::Signature signature{"exactsum", declaredInputs, outputNames};

// The number of sums: the columns of values, or of states when values is empty.
KERNELS_EXPORT std::int32_t columnCount(const Inputs& inputs);

KERNELS_EXPORT frame::Fault checkInputs(const Inputs& inputs);

// Column by column: the exact sum of values and states, rounded into sums
// (1 x C) and as a state into states (73 x C).
KERNELS_EXPORT void sumColumns(const Inputs& inputs, double* sums, double* states);

}  // namespace exactsum
