// The call of exactsum(values, states) -> [sums, states]: its inputs,
// declared once, and the limits checked before any output exists.
#pragma once

#include "frame/declaration.h"
#include "frame/stop.h"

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

struct Arguments {
    Inputs inputs;
    double* sums;                 // 1 x C: the exact sums, rounded
    double* states;               // 73 x C: the sums as states
    int threads = 0;              // the most threads to use; 0: the default (frame/parallel.h)
    frame::Stop* stop = nullptr;  // polled between chunks; null: the call runs to its end
};

// Column by column, the exact sum of values and states. A sum does not
// depend on how its terms are shared out, so the longer side of the table
// is: a long column's terms among threads, many short columns whole. A
// stopped call leaves its outputs unfinished; without memory for each
// thread's accumulator, the fault outOfMemory.
KERNELS_EXPORT frame::Fault sumColumns(const Arguments& arguments);

}  // namespace exactsum
