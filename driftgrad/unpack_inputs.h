// Unpacking shared by the driftgrad and driftgradbatch entry points: the ten
// inputs, each class-checked in input order.
#pragma once

#include "driftgrad/driftgrad_inputs.h"
#include "frame/host.h"

namespace driftgrad {

inline Inputs unpackInputs(const frame::Call& call) {
    call.requireCounts(10, 2);
    // Braced initialisers run left to right: the first bad input is the one named.
    return {call.shapeInput(1),   call.doubleInput(2), call.doubleInput(3), call.int32Input(4),
            call.int32Input(5),   call.doubleInput(6), call.doubleInput(7), call.doubleInput(8),
            call.doubleInput(9),  call.doubleInput(10)};
}

}  // namespace driftgrad
