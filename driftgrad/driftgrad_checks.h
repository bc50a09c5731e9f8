// The limits a driftgrad or driftgradbatch call must keep. Every segment row
// whose terms are computed is checked: its segment, its target and the keys
// of every row it visits.
#pragma once

#include "driftgrad/driftgrad_inputs.h"
#include "frame/fault.h"

namespace driftgrad {

// Classes aside, what must hold of the inputs before outputs are made.
frame::Fault checkDriftgradShapes(const Inputs& inputs);

// The segment of row `row` of inputs 3 and 4: its rows, its target and every key it reads.
frame::Fault checkSegmentRow(const Inputs& inputs, std::int32_t row);

// driftgrad: the shapes and the segment of row 1.
frame::Fault checkDriftgradCall(const Inputs& inputs);

// driftgradbatch, once the shapes are checked: segmentTerms for rows 1..m0
// into the columns of terms (2 x m0) and logTerms (1 x m0), both zero on
// entry, each row checked first. On a fault the outputs are partly written.
frame::Fault everySegmentTermsChecked(const Inputs& inputs, double* terms, double* logTerms);

}  // namespace driftgrad
