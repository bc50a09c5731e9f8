// rowshare(observations, shape, segments, weights) -> N x C
#include <cmath>

#include "fuzz_call.h"

namespace {

// Indices of the size variables. Their order must match both the sizeMax list in kernel() and the
// sizes list that shares() returns.
enum { N, C, S, SegmentCols, R, WeightCols };

// Observation rows keyed (rowKey, colKey 1), eligibility as given, C = 6
// with a nonzero column 6; `weights` is R x 1.
fuzz::Seed shares(const char* name, int nlhs, const std::vector<double>& rowKeys, const std::vector<double>& eligible,
                  const std::vector<std::vector<int>>& segments, const std::vector<double>& weights) {
    const int n = int(rowKeys.size()), s = int(segments.size());
    std::vector<double> observations;
    // Columns form the outer loop because elements are stored column-major. Row i = 1 with key 2
    // and eligibility 1 holds 2, 11, 1, -2, 1, 99 across the columns.
    for (int c = 1; c <= 6; ++c) {
        for (int i = 0; i < n; ++i) {
            const double columns[6] = {rowKeys[i], 10.0 + i, 1, -1.0 - i, eligible[i], 99};
            observations.push_back(columns[c - 1]);
        }
    }
    std::vector<double> table;
    // Turns the segments, written row by row, into column-major order: {1, 2, 0, 0} and {2, 2, 0,
    // 0} become 1, 2, 2, 2, 0, 0, 0, 0. Each segment needs at least four entries.
    for (int c = 0; c < 4; ++c) {
        for (const auto& segment : segments) table.push_back(segment[c]);
    }
    return {
        name, nlhs, {n, 6, s, 4, int(weights.size()), 1}, {observations, std::vector<double>(s, 0.0), table, weights}};
}

}  // namespace

const fuzz::Kernel& fuzz::kernel() {
    static const Kernel rowshare{
        "rowshare",
        {12, 8, 6, 6, 6, 6},
        {{mxDOUBLE_CLASS, size(N), size(C)},
         {mxDOUBLE_CLASS, size(S), fixed(1)},
         {mxINT32_CLASS, size(S), size(SegmentCols)},
         {mxDOUBLE_CLASS, size(R), size(WeightCols)}},
        1,
        [](const std::vector<const mxArray*>& in) {
            // The output has the shape of the observations, so no rows in gives no rows out.
            return std::vector<Shape>{{mxGetM(in[0]), mxGetN(in[0])}};
        },
        {"nrhs", "nlhs", "badClass", "badShape", "tooLarge", "badSegment", "badKey", "outOfMemory"}};
    return rowshare;
}

std::vector<fuzz::Seed> fuzz::seeds() {
    // In none_eligible, 1 + 2.220446049250313e-16 is the next double above 1, the closest a flag
    // can come to 1 from above without equalling it.
    return {
        shares("plain", 1, {1, 2}, {1, 1}, {{1, 2, 0, 0}}, {1, 3}),
        shares("one_row", 0, {1}, {1}, {{1, 1, 0, 0}}, {0.2}),
        shares("zero_weights", 1, {1, 2}, {1, 1}, {{1, 2, 0, 0}}, {0, 0}),
        shares("opposite_weights", 1, {1, 2}, {1, 1}, {{1, 2, 0, 0}}, {2, -2}),
        shares("eligible_only", 1, {1, 2, 3}, {1, 0, 1}, {{1, 3, 0, 1}}, {1, 5, 3}),
        shares("none_eligible", 1, {1, 2, 3, 4}, {0, 2, NAN, 1 + 2.220446049250313e-16}, {{1, 4, 0, 1}}, {1, 1, 1, 1}),
        shares("overlapping", 1, {1, 2, 3}, {1, 1, 1}, {{1, 2, 0, 0}, {2, 2, 0, 0}}, {1, 1, 3}),
        shares("empty_segments", 1, {1, 2, 3}, {1, 1, 1}, {{1, 0, 0, 0}, {3, -3, 0, 7}, {2, 1, 5, -3}}, {1, 1, 3}),
        shares("no_segments", 1, {1, 2}, {1, 1}, {}, {1, 3}),
        shares("fractional_keys", 1, {1.9, 2.9}, {1, 1}, {{1, 2, 0, 0}}, {1, 3}),
    };
}
