// The ten inputs of driftgrad and driftgradbatch as plain arrays, and the
// terms of one or of every row of the segment and coefficient tables.
#pragma once

#include <cstdint>

#include "frame/arrays.h"
#include "frame/fault.h"
#include "driftgrad/location_variance_terms.h"

namespace driftgrad {

struct Inputs {
    frame::ShapeInput shape;          // 1: its rows m0 are the stride of inputs 3 and 4
    frame::DoubleInput observations;  // 2
    frame::DoubleInput coefficients;  // 3: q1, q2 in columns 3 and 4
    frame::Int32Input segments;       // 4: segment records
    frame::Int32Input r;              // 5: R, the first element
    frame::DoubleInput secondShares;  // 6
    frame::DoubleInput values;        // 7
    frame::DoubleInput sigma2;        // 8
    frame::DoubleInput mu;            // 9
    frame::DoubleInput weights;       // 10
};

// Row `row` (1-based) of the segment table, with stride m0.
SegmentRecord segmentRecord(const Inputs& inputs, std::int32_t row);

// The terms of a call whose tables hold row `row` as row 1: terms is 2 x 1,
// logTerm 1 x 1, both zero on entry.
void segmentTerms(const Inputs& inputs, std::int32_t row, double* terms, double* logTerm);

// The same with every key checked as it is reached; the segment and its
// target must already be checked. On a fault the terms must be discarded.
frame::Fault segmentTermsCheckingKeys(const Inputs& inputs, std::int32_t row, double* terms, double* logTerm);

}  // namespace driftgrad
