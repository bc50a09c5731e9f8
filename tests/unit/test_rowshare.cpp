/*
 * Runs rowshare::normalizeSegmentShares directly on small in-memory tables. A ShareCase turns rows
 * and segments into column-major tables, and run() passes them with the weights and a zero-filled
 * output table to the routine. The tests compare columns of that output through sameBits, so
 * expected values follow the exact order of additions and divisions. Rows, keys and column numbers
 * count from 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bits.h"
#include "rowshare/rowshare_normalize_segment_shares.h"

namespace {

// Field order is column order in observations(), so share is column 4 and extra column 6 in the
// checks.
struct Row {
    double rowKey, carried, colKey, share, eligible, extra;
};
// Covers rows firstRow to firstRow + rowCount - 1. A nonzero eligibleOnly limits the total and the
// new shares to rows whose eligible is exactly 1.
struct Segment {
    std::int32_t firstRow, rowCount, unused, eligibleOnly;
};

// Column-major tables built from rows, and the routine run over them.
struct ShareCase {
    std::vector<Row> rows;
    std::vector<Segment> segments;
    std::vector<double> weights;  // one column: rowKey r looks up weights[r - 1]

    std::vector<double> observations() const {
        const std::size_t n = rows.size();
        std::vector<double> table(n * 6);
        for (std::size_t i = 0; i < n; ++i) {
            const Row& r = rows[i];
            const double columns[6] = {r.rowKey, r.carried, r.colKey, r.share, r.eligible, r.extra};
            // Column c starts at c * n: with 3 rows, the share of the second row is element 3 * 3
            // + 1 = 10.
            for (std::size_t c = 0; c < 6; ++c) table[c * n + i] = columns[c];
        }
        return table;
    }
    std::vector<std::int32_t> segmentTable() const {
        const std::size_t s = segments.size();
        std::vector<std::int32_t> table(s * 4);
        for (std::size_t i = 0; i < s; ++i) {
            const Segment& g = segments[i];
            const std::int32_t columns[4] = {g.firstRow, g.rowCount, g.unused, g.eligibleOnly};
            for (std::size_t c = 0; c < 4; ++c) table[c * s + i] = columns[c];
        }
        return table;
    }
    std::vector<double> run() const {
        const auto obs = observations();
        const auto seg = segmentTable();
        std::vector<double> out(obs.size(), 0.0);
        rowshare::normalizeSegmentShares(arguments(obs, seg, weights, std::int32_t(weights.size()), out));
        return out;
    }
    // The weights with r rows.
    rowshare::Arguments arguments(const std::vector<double>& obs, const std::vector<std::int32_t>& seg,
                                  const std::vector<double>& w, std::int32_t r, std::vector<double>& out) const {
        const std::int32_t n = std::int32_t(rows.size()), s = std::int32_t(segments.size());
        // r must be nonzero and divide w.size(), because the column count is wn / r.
        const std::int64_t wn = std::int64_t(w.size());
        return {{obs.data(), n, 6, std::int64_t{n} * 6},
                {seg.data(), s, 4, std::int64_t{s} * 4},
                {w.data(), r, std::int32_t(wn / r), wn},
                out.data()};
    }
    std::vector<double> column(const std::vector<double>& table, int c) const {
        const std::size_t n = rows.size();
        return std::vector<double>(table.begin() + (c - 1) * n, table.begin() + c * n);
    }
};

// Rows keyed 1..n in column 1 of the weights, eligible unless told otherwise.
std::vector<Row> keyed(std::vector<double> keys, std::vector<double> eligible = {}) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Input shares run -5, -6, -7, so a result of -6 shows that row 2 kept its input share.
        rows.push_back({keys[i], 10.0 + i, 1.0, -5.0 - i, eligible.empty() ? 1.0 : eligible[i], 99.0});
    }
    return rows;
}

}  // namespace

TEST(NormalizeSegmentShares, ShareColumnCases) {
    struct Expect {
        const char* what;
        ShareCase input;
        std::vector<double> shares;
    };
    // In the eligible-only case the total is 1 + 3 = 4, so rows 1 and 3 get 0.25 and 0.75. In the
    // overlap case row 2 first gets 1 / 2, then 1 / 4 from the later segment. A zero total is
    // still divided by: 0 / 0 gives NaN, 2 / 0 gives Inf.
    const std::vector<Expect> cases = {
        {"plain, weights 1 and 3", {keyed({1, 2}), {{1, 2, 0, 0}}, {1, 3}}, {0.25, 0.75}},
        {"one row", {keyed({1}), {{1, 1, 0, 0}}, {0.2}}, {1.0}},
        {"zero total", {keyed({1, 2}), {{1, 2, 0, 0}}, {0, 0}}, {NaN, NaN}},
        {"opposite weights", {keyed({1, 2}), {{1, 2, 0, 0}}, {2, -2}}, {Inf, -Inf}},
        {"NaN weight spreads", {keyed({1, 2}), {{1, 2, 0, 0}}, {NaN, 1}}, {NaN, NaN}},
        {"eligible-only keeps ineligible share",
         {keyed({1, 2, 3}, {1, 0, 1}), {{1, 3, 0, 1}}, {1, 5, 3}},
         {0.25, -6.0, 0.75}},
        {"eligibleOnly -3 and 7 both select the mode",
         {keyed({1, 2, 3, 4}, {1, 0, 0, 1}), {{1, 2, 0, -3}, {3, 2, 0, 7}}, {2, 8, 8, 4}},
         {1.0, -6.0, -7.0, 1.0}},
        {"no eligible row: exact copy",
         {keyed({1, 2, 3, 4}, {0.0, 2.0, NaN, 1.0 + std::ldexp(1.0, -52)}), {{1, 4, 0, 1}}, {1, 1, 1, 1}},
         {-5.0, -6.0, -7.0, -8.0}},
        {"overlap: the last segment decides",
         {keyed({1, 2, 3}), {{1, 2, 0, 0}, {2, 2, 0, 0}}, {1, 1, 3}},
         {0.5, 0.25, 0.75}},
        {"fractional keys truncate", {keyed({1.9, 2.5}), {{1, 2, 0, 0}}, {1, 3}}, {0.25, 0.75}},
        {"column 3 of the segment table is not read", {keyed({1, 2}), {{1, 2, -123456, 0}}, {1, 3}}, {0.25, 0.75}},
    };
    for (const Expect& c : cases) {
        const auto out = c.input.run();
        EXPECT_TRUE(sameBits(c.input.column(out, 4), c.shares)) << c.what;
    }
}

TEST(NormalizeSegmentShares, CopiesKeysClearsRowsOutsideSegmentsAndExtraColumns) {
    // Counts of 0 and -3 select no rows, so only rows 2 and 3 are covered and rows 1 and 4 must
    // come out as zeros.
    const ShareCase c{keyed({1, 2, 3, 1}), {{2, 2, 0, 0}, {1, 0, 0, 0}, {4, -3, 0, 0}}, {1, 1, 3}};
    const auto out = c.run();
    const auto obs = c.observations();
    for (int col : {1, 2, 3, 5}) {
        EXPECT_TRUE(sameBits(c.column(out, col), {0.0, obs[(col - 1) * 4 + 1], obs[(col - 1) * 4 + 2], 0.0})) << col;
    }
    EXPECT_TRUE(sameBits(c.column(out, 4), {0.0, 0.25, 0.75, 0.0}));
    EXPECT_TRUE(sameBits(c.column(out, 6), {0.0, 0.0, 0.0, 0.0}));
}

TEST(NormalizeSegmentShares, NoSegmentsLeavesZerosAndDuplicateSegmentIsIdempotent) {
    const ShareCase none{keyed({1, 2}), {}, {1, 3}};
    EXPECT_TRUE(sameBits(none.run(), std::vector<double>(12, 0.0)));
    const ShareCase once{keyed({1, 2, 3}), {{1, 3, 0, 0}}, {1, 2, 4}};
    const ShareCase twice{keyed({1, 2, 3}), {{1, 3, 0, 0}, {1, 3, 0, 0}}, {1, 2, 4}};
    // A repeated segment must overwrite its shares, not add to them: row 1 stays 1 / 7.
    EXPECT_TRUE(sameBits(twice.run(), once.run()));
}

TEST(NormalizeSegmentShares, TotalIsAddedInRowOrderAndEachShareIsOneDivision) {
    // 1e16 + 1 + 1 differs from 1e16 + (1 + 1): the order of the sum shows.
    const ShareCase c{keyed({1, 2, 3}), {{1, 3, 0, 0}}, {1e16, 1, 1}};
    // Doubles just above 1e16 are 2 apart, so each + 1 is a tie that rounds back to 1e16, while
    // adding 2 at once would give 1e16 + 2.
    const double total = (1e16 + 1.0) + 1.0;
    EXPECT_TRUE(sameBits(c.column(c.run(), 4), {1e16 / total, 1.0 / total, 1.0 / total}));
}

TEST(NormalizeSegmentShares, PairIndexUsesBothKeys) {
    // weights is 2 x 2: (rowKey, colKey) = (2, 2) is element 3.
    ShareCase c{{{2, 0, 2, 0, 1, 0}, {1, 0, 1, 0, 1, 0}}, {{1, 2, 0, 0}}, {1, 0, 0, 3}};
    const auto obs = c.observations();
    std::vector<double> out(obs.size(), 0.0);
    const auto seg = c.segmentTable();
    // run() would pass the four weights as one column, so r = 2 is given here. Row 1 then finds
    // element (2 - 1) * 2 + (2 - 1) = 3, and 3 / (3 + 1) is 0.75.
    rowshare::normalizeSegmentShares(c.arguments(obs, seg, c.weights, 2, out));
    EXPECT_TRUE(sameBits(c.column(out, 4), {0.75, 0.25}));
}
