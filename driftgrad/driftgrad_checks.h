// The limits a driftgrad or driftgradbatch call must keep, checked before
// any output exists. Every segment row whose terms are computed is checked:
// its segment, its target and the keys of every row it visits.
#pragma once

#include "driftgrad/driftgrad_inputs.h"
#include "frame/fault.h"

namespace driftgrad {

// driftgrad: the segment of row 1.
frame::Fault checkDriftgradCall(const Inputs& inputs);

// driftgradbatch: the segments of rows 1..m0, in order.
frame::Fault checkDriftgradBatchCall(const Inputs& inputs);

}  // namespace driftgrad
