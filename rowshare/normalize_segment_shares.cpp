/*
 * Divides looked-up weights by their segment's total, serially and in table order. For each
 * segment, a first pass copies the row's columns, has weightIndex find the weight, stores it in
 * column 4 and adds it to the total; a second pass divides column 4 by that total. Both entry
 * points share these loops, and the template flag compiles the tests in or out. Where segments
 * overlap, the later one overwrites the rows of the earlier.
 */
#include "frame/exact_fp.h"

#include "rowshare/normalize_segment_shares.h"

#include "frame/limits.h"
#include "frame/tables.h"

namespace rowshare {

namespace {

using frame::elementOffset;
using frame::Fault;

// The weight's offset for observation row `row`; checked, it also proves the
// keys address inside the weights. Fused with the share pass so that the keys
// are read from memory once.
template <bool checked>
Fault weightIndex(const double* observations, std::int32_t n, std::int32_t row, std::int32_t r,
                  std::int64_t weightElements, std::int32_t& index) {
    const double storedRow = observations[elementOffset(row, 1, n)];
    const double storedCol = observations[elementOffset(row, 3, n)];
    if constexpr (checked) {
        // The keys are tested while still doubles, so only keys that passed are converted and
        // turned into an index.
        if (!frame::soundPairKeys(storedRow, storedCol, r, weightElements)) {
            return frame::pairKeyFault(storedRow, storedCol, {"weights", r, "the rows of {weights}", weightElements},
                                       {"observations", row});
        }
    }
    index = frame::pairIndex(frame::keyFromDouble(storedRow), frame::keyFromDouble(storedCol), r);
    return {};
}

template <bool checked>
Fault shareSegments(const Arguments& a) {
    // Locals, so that the loops keep them in registers.
    const double* observations = a.observations.data;
    const std::int32_t* segments = a.segments.data;
    const double* weights = a.weights.data;
    double* shares = a.shares;
    const std::int32_t n = a.observations.rows, s = a.segments.rows, r = a.weights.rows;
    const std::int64_t weightElements = a.weights.elements;
    for (std::int32_t segment = 1; segment <= s; ++segment) {
        double total = +0.0;
        const std::int32_t first = segments[elementOffset(segment, 1, s)];
        const std::int32_t count = segments[elementOffset(segment, 2, s)];
        const bool eligibleOnly = segments[elementOffset(segment, 4, s)] != 0;
        if constexpr (checked) {
            // Tested before last is formed and before a row is touched; earlier segments are
            // already written when this returns.
            if (Fault fault = frame::checkSegment(first, count, n, "observations", {"segments", segment})) {
                return fault;
            }
        }
        if (count <= 0) continue;
        // Subtracting first keeps the sum in range: first 2147483647 with count 1 gives
        // 2147483647, where first + count would overflow.
        const std::int32_t last = first + (count - 1);

        for (std::int32_t row = first; row <= last; ++row) {
            shares[elementOffset(row, 1, n)] = observations[elementOffset(row, 1, n)];
            shares[elementOffset(row, 2, n)] = observations[elementOffset(row, 2, n)];
            shares[elementOffset(row, 3, n)] = observations[elementOffset(row, 3, n)];
            shares[elementOffset(row, 5, n)] = observations[elementOffset(row, 5, n)];
            if (eligibleOnly) {
                shares[elementOffset(row, 4, n)] = observations[elementOffset(row, 4, n)];
                // An ineligible row keeps its observed column 4, stays out of the total, and its
                // keys are never looked up or checked.
                if (!frame::isEligible(observations[elementOffset(row, 5, n)])) continue;
            }
            std::int32_t index = 0;
            if (Fault fault = weightIndex<checked>(observations, n, row, r, weightElements, index)) {
                return fault;
            }
            const double weight = weights[index];
            shares[elementOffset(row, 4, n)] = weight;
            total = total + weight;
        }

        for (std::int32_t row = first; row <= last; ++row) {
            if (eligibleOnly && !frame::isEligible(shares[elementOffset(row, 5, n)])) continue;
            // Needs the finished total, hence the second pass: weights 1 and 3 total 4 and become
            // 0.25 and 0.75.
            shares[elementOffset(row, 4, n)] = shares[elementOffset(row, 4, n)] / total;
        }
    }
    return {};
}

}  // namespace

// Without the checks every return is an empty fault, so the result can be dropped.
void normalizeSegmentShares(const Arguments& arguments) { shareSegments<false>(arguments); }

Fault normalizeSegmentSharesChecked(const Arguments& arguments) { return shareSegments<true>(arguments); }

}  // namespace rowshare
