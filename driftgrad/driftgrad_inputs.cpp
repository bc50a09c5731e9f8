#include "frame/exact_fp.h"

#include "driftgrad/driftgrad_inputs.h"

#include "frame/tables.h"

namespace driftgrad {

using frame::elementOffset;

SegmentRecord segmentRecord(const Inputs& inputs, std::int32_t row) {
    const std::int32_t m0 = inputs.shape.rows;
    const std::int32_t* segments = inputs.segments.data;
    return {segments[elementOffset(row, 1, m0)], segments[elementOffset(row, 2, m0)],
            segments[elementOffset(row, 3, m0)], segments[elementOffset(row, 4, m0)],
            segments[elementOffset(row, 5, m0)]};
}

void segmentTerms(const Inputs& inputs, std::int32_t row, double* terms, double* logTerm) {
    const std::int32_t m0 = inputs.shape.rows;
    locationVarianceTerms(inputs.observations.data, inputs.observations.rows, segmentRecord(inputs, row),
                          inputs.coefficients.data[elementOffset(row, 3, m0)],
                          inputs.coefficients.data[elementOffset(row, 4, m0)], inputs.r.data[0],
                          inputs.secondShares.data, inputs.values.data, inputs.weights.data,
                          inputs.sigma2.data[0], inputs.mu.data[0], terms, logTerm);
}

}  // namespace driftgrad
