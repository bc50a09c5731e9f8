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

namespace {

// Calls routine with the arguments of row `row`, as the routines take them.
template <class Routine>
auto withRowArguments(const Inputs& in, std::int32_t row, Routine routine) {
    const std::int32_t m0 = in.shape.rows;
    return routine(in.observations.data, in.observations.rows, segmentRecord(in, row),
                   in.coefficients.data[elementOffset(row, 3, m0)], in.coefficients.data[elementOffset(row, 4, m0)],
                   in.r.data[0], in.secondShares.data, in.values.data, in.weights.data, in.sigma2.data[0],
                   in.mu.data[0]);
}

}  // namespace

void segmentTerms(const Inputs& inputs, std::int32_t row, double* terms, double* logTerm) {
    withRowArguments(inputs, row, [&](auto... arguments) { locationVarianceTerms(arguments..., terms, logTerm); });
}

frame::Fault segmentTermsCheckingKeys(const Inputs& inputs, std::int32_t row, double* terms, double* logTerm) {
    const PairTableSizes sizes{inputs.secondShares.elements, inputs.values.elements, inputs.weights.elements};
    return withRowArguments(inputs, row, [&](auto... arguments) {
        return locationVarianceTermsChecked(arguments..., terms, logTerm, sizes);
    });
}

}  // namespace driftgrad
