// The limits a driftgrad or driftgradbatch call must keep. Every segment row
// whose terms are computed is checked: its segment and its target first, the
// keys of every row it visits as the visits reach them.
#pragma once

#include "driftgrad/driftgrad_inputs.h"
#include "frame/fault.h"

namespace driftgrad {

// Classes aside, what must hold of the inputs before outputs are made.
frame::Fault checkDriftgradShapes(const Inputs& inputs);

// The segment of row `row` of inputs 3 and 4: its rows and its target.
frame::Fault checkSegmentRow(const Inputs& inputs, std::int32_t row);

// driftgrad: the shapes, and that there is a row 1.
frame::Fault checkDriftgradCall(const Inputs& inputs);

// Once the shapes are checked: segmentTerms for row `row`, its segment
// checked first and every key as it is reached. On a fault the terms are
// partly written and must be discarded.
frame::Fault segmentTermsChecked(const Inputs& inputs, std::int32_t row, double* terms, double* logTerm);

// driftgradbatch: segmentTermsChecked for rows 1..m0 into the columns of
// terms (2 x m0) and logTerms (1 x m0), both zero on entry.
frame::Fault everySegmentTermsChecked(const Inputs& inputs, double* terms, double* logTerms);

}  // namespace driftgrad
