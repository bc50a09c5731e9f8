/*
 * Adds up each column of a table exactly, with an optional earlier state merged in, and gives the
 * rounded sum and the new state. checkInputs has to pass first, because the later steps index
 * states by the column count and convert its elements to integers. sumColumns then either shares
 * one column's rows among the threads or hands out whole columns. Both ways end in finishColumn,
 * which writes column c of the two outputs.
 */
#include "exactsum/exactsum_inputs.h"

#include <new>
#include <vector>

#include "frame/exact_sum.h"
#include "parallel/parallel.h"

namespace exactsum {

std::int32_t columnCount(const Inputs& in) { return in.values.elements > 0 ? in.values.cols : in.states.cols; }

frame::Fault checkInputs(const Inputs& in) {
    // Empty states of whatever shape mean nothing to merge, so their column count need not match
    // that of values.
    if (in.states.elements == 0) return {};
    if (in.states.rows != frame::ExactSum::stateSize) {
        return frame::makeFault("badShape", "{states} has %d rows; a state has %d", in.states.rows,
                                frame::ExactSum::stateSize);
    }
    if (in.values.elements > 0 && in.states.cols != in.values.cols) {
        return frame::makeFault("badShape", "{states} has %d columns and {values} %d: one state per column of sums",
                                in.states.cols, in.values.cols);
    }
    for (std::int32_t c = 0; c < in.states.cols; ++c) {
        const double* state = in.states.data + std::int64_t{c} * frame::ExactSum::stateSize;
        if (frame::Fault fault = frame::stateFault(state, "states", c + 1)) return fault;
    }
    return {};
}

namespace {

// What a term costs on one thread (bench_exact_sum's BM_ExactSum), and a
// column's state and rounding besides.
constexpr double nanosecondsPerTerm = 4.0;
constexpr double nanosecondsPerColumn = 300.0;

// A thread's accumulator, on cache lines of its own.
struct alignas(64) WorkerSum {
    frame::ExactSum sum;
};

// Zero for an empty values whatever its shape, so the term loops do not run and the result comes
// from states alone.
std::int32_t termRows(const Inputs& in) { return in.values.elements > 0 ? in.values.rows : 0; }

void finishColumn(const Arguments& a, std::int32_t c, frame::ExactSum& sum) {
    // The earlier state goes in before either output is taken, so the sum and the new state
    // describe the same total.
    if (a.inputs.states.elements > 0) sum.addState(a.inputs.states.data + std::int64_t{c} * frame::ExactSum::stateSize);
    sum.writeState(a.states + std::int64_t{c} * frame::ExactSum::stateSize);
    a.sums[c] = sum.rounded();
}

// Many short columns: each summed whole, by one thread.
void sumWholeColumns(const Arguments& a) {
    const std::int32_t rows = termRows(a.inputs);
    // A column of 100 rows is costed at 100 * 4 + 300 = 700 ns.
    const frame::parallel::Plan plan = frame::parallel::plan(
        {columnCount(a.inputs), rows * nanosecondsPerTerm + nanosecondsPerColumn}, a.threads, a.stop);
    frame::parallel::forEachChunk(plan, [&](std::int64_t chunk, int) {
        for (std::int64_t c = plan.split.begin(chunk); c < plan.split.end(chunk); ++c) {
            frame::ExactSum sum;
            const double* column = a.inputs.values.data + c * rows;
            for (std::int32_t r = 0; r < rows; ++r) sum.add(column[r]);
            finishColumn(a, std::int32_t(c), sum);
        }
    });
}

// Long columns: each one's terms among the threads, one accumulator each.
void sumSharedColumns(const Arguments& a) {
    const std::int32_t rows = termRows(a.inputs);
    const frame::parallel::Plan plan = frame::parallel::plan({rows, nanosecondsPerTerm}, a.threads, a.stop);
    // One accumulator per worker, reused for every column. A failed allocation here is caught in
    // sumColumns.
    std::vector<WorkerSum> parts(std::size_t(plan.threads));
    for (std::int32_t c = 0; c < columnCount(a.inputs); ++c) {
        const double* column = a.inputs.values.data + std::int64_t{c} * rows;
        // Without this reset the previous column's terms would carry over into this one.
        for (WorkerSum& part : parts) part.sum = frame::ExactSum();
        frame::parallel::forEachChunk(plan, [&](std::int64_t chunk, int worker) {
            // Chosen by worker, not by chunk: one worker may take several chunks, and its terms
            // simply accumulate.
            frame::ExactSum& sum = parts[std::size_t(worker)].sum;
            for (std::int64_t r = plan.split.begin(chunk); r < plan.split.end(chunk); ++r) sum.add(column[r]);
        });
        // A stopped pass may have skipped chunks, so the partial sums must not be written out as
        // this column's result.
        if (a.stop && a.stop->requested()) return;
        frame::ExactSum total;
        for (WorkerSum& part : parts) total.add(part.sum);
        finishColumn(a, c, total);
    }
}

}  // namespace

frame::Fault sumColumns(const Arguments& a) {
    try {
        // A 1000 x 3 table shares each column's rows; a 3 x 1000 table gives threads whole
        // columns. With values empty there are 0 rows, so states with any columns are taken whole.
        if (termRows(a.inputs) >= columnCount(a.inputs)) {
            sumSharedColumns(a);
        } else {
            sumWholeColumns(a);
        }
    } catch (const std::bad_alloc&) {
        return frame::makeFault("outOfMemory", "no memory for an accumulator per thread");
    }
    return {};
}

}  // namespace exactsum
