/*
 * Carries exact column sums across calls: the states one call returns can go in with the next
 * batch of values, so rounding touches only the reported sums. checkInputs has to pass before
 * sumColumns, which steps through states in strides of stateSize without checking bounds.
 */
#include "exactsum/exactsum_inputs.h"

#include "frame/exact_sum.h"

namespace exactsum {

// Tests elements, not cols: a 0 x 5 values with three columns of states gives 3 sums, not 5.
std::int32_t columnCount(const Inputs& in) { return in.values.elements > 0 ? in.values.cols : in.states.cols; }

frame::Fault checkInputs(const Inputs& in) {
    if (in.states.elements == 0) return {};
    if (in.states.rows != frame::ExactSum::stateSize) {
        return frame::makeFault("badShape", "{states} has %d rows; a state has %d", in.states.rows,
                                frame::ExactSum::stateSize);
    }
    if (in.values.elements > 0 && in.states.cols != in.values.cols) {
        return frame::makeFault("badShape", "{states} has %d columns and {values} %d: one state per column of sums",
                                in.states.cols, in.values.cols);
    }
    // Reached only once the row count is known to be stateSize, so each stride stays inside the
    // table.
    for (std::int32_t c = 0; c < in.states.cols; ++c) {
        const double* state = in.states.data + std::int64_t{c} * frame::ExactSum::stateSize;
        if (frame::Fault fault = frame::stateFault(state, "states", c + 1)) return fault;
    }
    return {};
}

void sumColumns(const Inputs& in, double* sums, double* states) {
    const std::int32_t columns = columnCount(in);
    for (std::int32_t c = 0; c < columns; ++c) {
        frame::ExactSum sum;
        if (in.values.elements > 0) {
            const double* column = in.values.data + std::int64_t{c} * in.values.rows;
            for (std::int32_t r = 0; r < in.values.rows; ++r) sum.add(column[r]);
        }
        // An empty states leaves the column's sum to start from nothing.
        if (in.states.elements > 0) sum.addState(in.states.data + std::int64_t{c} * frame::ExactSum::stateSize);
        sum.writeState(states + std::int64_t{c} * frame::ExactSum::stateSize);
        sums[c] = sum.rounded();
    }
}

}  // namespace exactsum
