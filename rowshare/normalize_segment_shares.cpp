#include "frame/exact_fp.h"

#include "rowshare/normalize_segment_shares.h"

#include "frame/tables.h"

namespace rowshare {

namespace {

using frame::elementOffset;

double lookUpWeight(const double* observations, std::int32_t n, std::int32_t row, const double* weights,
                    std::int32_t r) {
    const std::int32_t rowKey = frame::keyFromDouble(observations[elementOffset(row, 1, n)]);
    const std::int32_t colKey = frame::keyFromDouble(observations[elementOffset(row, 3, n)]);
    return weights[frame::pairIndex(rowKey, colKey, r)];
}

}  // namespace

void normalizeSegmentShares(const double* observations, std::int32_t n, std::int32_t /*c*/,
                            const std::int32_t* segments, std::int32_t s, const double* weights,
                            std::int32_t r, double* shares) {
    for (std::int32_t segment = 1; segment <= s; ++segment) {
        double total = +0.0;
        const std::int32_t first = segments[elementOffset(segment, 1, s)];
        const std::int32_t count = segments[elementOffset(segment, 2, s)];
        const bool eligibleOnly = segments[elementOffset(segment, 4, s)] != 0;
        if (count <= 0) continue;
        const std::int32_t last = first + (count - 1);

        for (std::int32_t row = first; row <= last; ++row) {
            shares[elementOffset(row, 1, n)] = observations[elementOffset(row, 1, n)];
            shares[elementOffset(row, 2, n)] = observations[elementOffset(row, 2, n)];
            shares[elementOffset(row, 3, n)] = observations[elementOffset(row, 3, n)];
            shares[elementOffset(row, 5, n)] = observations[elementOffset(row, 5, n)];
            if (eligibleOnly) {
                shares[elementOffset(row, 4, n)] = observations[elementOffset(row, 4, n)];
                if (!frame::isEligible(observations[elementOffset(row, 5, n)])) continue;
            }
            const double weight = lookUpWeight(observations, n, row, weights, r);
            shares[elementOffset(row, 4, n)] = weight;
            total = total + weight;
        }

        for (std::int32_t row = first; row <= last; ++row) {
            if (eligibleOnly && !frame::isEligible(shares[elementOffset(row, 5, n)])) continue;
            shares[elementOffset(row, 4, n)] = shares[elementOffset(row, 4, n)] / total;
        }
    }
}

}  // namespace rowshare
