/*
 * Checks driftgrad::locationVarianceTerms bit for bit against results worked out by hand. A
 * TermsCase holds one small segment; its run method lays the rows out as column-major tables,
 * calls the routine and returns the mu term, the sigma2 term and the log term together. Tests
 * typically start from worked(), change an input and compare with allRows, shareFixed or
 * eligibleOnly, or with figures derived the same way. StridedCall puts the same observations
 * behind segment and coefficient tables of several rows, to test strides and per-row outputs.
 */
#include "frame/exact_fp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "bits.h"
#include "crmath/math_setting.h"
#include "driftgrad/driftgrad_location_variance_terms.h"
#include "scoped_env.h"

using driftgrad::SegmentRecord;

namespace {

// The observation columns that tests vary; TermsCase::observations() adds two filler columns among
// them.
struct Obs {
    double rowKey, colKey, share, eligible;
};

// The log term in the kernel's own order, from zero, with Math's log.
template <class Math = frame::math::System>
double logTerm(double s1, double q1, double s2, double q2) {
    // Keep this grouping: another order could round differently and break the bit comparisons.
    // Shares 0.5 and 0.25 with q1 = q2 = 1 give ln 2 + ln 4 = ln 8.
    return (0.0 - Math::log(s1) * q1) - Math::log(s2) * q2;
}

// One call of the routine over small column-major tables.
struct TermsCase {
    std::vector<Obs> rows;
    SegmentRecord segment;
    std::int32_t r;
    std::vector<double> secondShares, values, weights;
    double q1 = 1.0, q2 = 1.0, sigma2 = 1.0, mu = 0.0;

    // Columns rowKey, carried, colKey, share, eligible, extra.
    std::vector<double> observations() const {
        const std::size_t n = rows.size();
        std::vector<double> table(n * 6);
        for (std::size_t i = 0; i < n; ++i) {
            const Obs& o = rows[i];
            // The carried and extra columns hold values unlike any key, share or flag, so reading
            // a wrong column changes the result.
            const double columns[6] = {o.rowKey, 100.0 + i, o.colKey, o.share, o.eligible, -7.0};
            // Column-major: column c starts at c * n, so with 3 rows the shares are elements 9 to
            // 11.
            for (std::size_t c = 0; c < 6; ++c) table[c * n + i] = columns[c];
        }
        return table;
    }
    // (mu term, sigma2 term, log term)
    std::vector<double> run() const {
        const auto obs = observations();
        // The record and the coefficients are tables of one row, so their stride is 1; StridedCall
        // covers wider strides.
        const std::int32_t record[5] = {segment.firstRow, segment.rowCount, segment.targetRow, segment.shareFixed,
                                        segment.eligibleOnly};
        // q1 and q2 sit in the third and fourth columns; the first two are filler.
        const double coefficients[4] = {0.0, 0.0, q1, q2};
        double terms[2] = {0.0, 0.0};
        double log = 0.0;
        const std::int32_t n = std::int32_t(rows.size());
        driftgrad::locationVarianceTerms({{obs.data(), n, 6, std::int64_t{n} * 6},
                                          {record, 1, 5, 5},
                                          {coefficients, 1, 4, 4},
                                          1,
                                          r,
                                          pairIndexed(secondShares),
                                          pairIndexed(values),
                                          pairIndexed(weights),
                                          sigma2,
                                          mu,
                                          terms,
                                          &log});
        return {terms[0], terms[1], log};
    }
    frame::DoubleTable pairIndexed(const std::vector<double>& table) const {
        // A view of one column that borrows the vector's storage, so the vector must outlive the
        // call.
        return {table.data(), std::int32_t(table.size()), 1, std::int64_t(table.size())};
    }
};

// Three rows keyed 1, 2, 3 in column 1, the last one ineligible; target row 2.
TermsCase worked(std::int32_t shareFixed, std::int32_t eligibleOnly) {
    return {{{1, 1, 0.0, 1}, {2, 1, 0.5, 1}, {3, 1, 0.0, 0}},
            {1, 3, 2, shareFixed, eligibleOnly},
            3,
            {0, 0.25, 0},
            {1, 2, 4},
            {1, 3, 4}};
}

const double ln8 = logTerm(0.5, 1.0, 0.25, 1.0);
// W = 1 + 3 + 4 = 8. The differences from the target's value 2 sum to S_mu = 1 * 1 - 2 * 4 = -7
// and S_sigma = 3 * 0.5 - 12 * 2 = -22.5. A block adds q/s * -(3 * S) / (W * W), where 3 is the
// target's weight, so q/s times (0.328125, 1.0546875). With q/s = 2 for share 0.5 and 4 for share
// 0.25, the total is 6 times that pair.
const std::vector<double> allRows = {1.96875, 6.328125, ln8};
// Block 1 is left out, which leaves 4 times (0.328125, 1.0546875); the log term still has both
// shares.
const std::vector<double> shareFixed = {1.3125, 4.21875, ln8};
// Block 1 skips the ineligible third row: W = 4 and S = (1, 1.5), so it adds 2 * (-0.1875,
// -0.28125). Block 2 still covers all three rows and adds (1.3125, 4.21875).
const std::vector<double> eligibleOnly = {0.9375, 3.65625, ln8};

}  // namespace

TEST(LocationVarianceTerms, WorkedExampleInEveryMode) {
    struct Expect {
        std::int32_t shareFixed, eligibleOnly;
        std::vector<double> out;
    };
    // Each flag counts as set when it is not zero, hence the -3 and the 7. With both set,
    // eligible-only decides the result.
    const std::vector<Expect> cases = {
        {0, 0, allRows},      {1, 0, shareFixed},  {0, 1, eligibleOnly},
        {1, 1, eligibleOnly}, {-3, 0, shareFixed}, {0, 7, eligibleOnly},
    };
    for (const Expect& c : cases) {
        EXPECT_TRUE(sameBits(worked(c.shareFixed, c.eligibleOnly).run(), c.out))
            << c.shareFixed << ", " << c.eligibleOnly;
    }
}

TEST(LocationVarianceTerms, CoefficientsWeighTheirOwnBlock) {
    TermsCase c = worked(0, 0);
    c.q1 = 1.0;
    c.q2 = 3.0;
    // Block 1: q/s = 2 times (0.328125, 1.0546875); block 2: q/s = 12 times the same.
    EXPECT_TRUE(sameBits(c.run(), {4.59375, 14.765625, logTerm(0.5, 1.0, 0.25, 3.0)}));
    // Without block 1, 12 times the pair is left instead of 14 times.
    c.segment.shareFixed = 1;
    EXPECT_TRUE(sameBits(c.run(), {3.9375, 12.65625, logTerm(0.5, 1.0, 0.25, 3.0)}));
}

TEST(LocationVarianceTerms, EligibilityIsExactEqualityWithOne) {
    // 1 + 2^-52 is the next double above 1, so even the smallest tolerance in the comparison would
    // let the row in and fail here.
    for (double flag : {0.999999, NaN, 1.0 + std::ldexp(1.0, -52), 2.0, -1.0, 0.0}) {
        TermsCase c = worked(0, 1);
        c.rows[2].eligible = flag;
        EXPECT_TRUE(sameBits(c.run(), eligibleOnly)) << flag;
        c.segment.eligibleOnly = 0;  // the other modes visit the row whatever it holds
        EXPECT_TRUE(sameBits(c.run(), allRows)) << flag;
    }
    TermsCase c = worked(0, 1);
    // With the flag at exactly 1 the third row joins block 1, and eligible-only mode gives the
    // all-rows figures.
    c.rows[2].eligible = 1.0;
    EXPECT_TRUE(sameBits(c.run(), allRows));
}

TEST(LocationVarianceTerms, FractionalKeysTruncate) {
    TermsCase c = worked(0, 0);
    // Truncation gives the keys 1, 2 and 3 as before. Rounding to nearest would turn 2.999 into 3
    // and 3.5 into 4, beyond the three entries of each table.
    c.rows = {{1.9, 1.5, 0.0, 1}, {2.999, 1.01, 0.5, 1}, {3.5, 1.99, 0.0, 0}};
    EXPECT_TRUE(sameBits(c.run(), allRows));
}

TEST(LocationVarianceTerms, OnlyTheTargetsShareAndFlagAreRead) {
    TermsCase c = worked(1, 0);
    // NaN spreads through arithmetic, so using any of these values would show in the result.
    c.rows[0].share = NaN;
    c.rows[2].share = NaN;
    c.rows[0].eligible = NaN;
    EXPECT_TRUE(sameBits(c.run(), shareFixed));
    c.segment.shareFixed = 0;
    EXPECT_TRUE(sameBits(c.run(), allRows));
    // These entries belong to the pairs of the first and third rows; the target's own, at index 1,
    // stays 0.25.
    c.secondShares[0] = c.secondShares[2] = NaN;
    EXPECT_TRUE(sameBits(c.run(), allRows));
}

TEST(LocationVarianceTerms, RowWithTheTargetsPairIndexAddsOnlyItsWeight) {
    // Rows 1 and 2 both address (1, 1); row 1 is the target. W = 1 + 1 + 2 = 4,
    // S_mu = ((2 - 4) * 2) / 1 = -4, S_sigma = (4 - 16) * (0.5 * 2) = -12.
    TermsCase c{{{1, 1, 0.5, 1}, {1, 1, 0.0, 1}, {2, 1, 0.0, 1}}, {1, 3, 1, 0, 0}, 2, {0.25, 0}, {2, 4}, {1, 2}};
    const double ln = logTerm(0.5, 1.0, 0.25, 1.0);
    EXPECT_TRUE(sameBits(c.run(), {1.5, 4.5, ln}));  // (0.5, 1.5) + (1, 3)
    // All three rows are eligible, so the mode changes nothing here.
    c.segment.eligibleOnly = 1;
    EXPECT_TRUE(sameBits(c.run(), {1.5, 4.5, ln}));
    c.segment.eligibleOnly = 0;
    // Leaves block 2: q/s = 4 times (4 / 16, 12 / 16) = (1, 3).
    c.segment.shareFixed = 1;
    EXPECT_TRUE(sameBits(c.run(), {1.0, 3.0, ln}));
}

TEST(LocationVarianceTerms, TargetAloneGivesZeroTermsAndBothLogs) {
    TermsCase c = worked(0, 0);
    // The segment is row 2 alone, which is the target. Its difference from itself is 0, so both
    // sums vanish while W = 3 stays non-zero, and the logs are unaffected.
    c.segment = {2, 1, 2, 0, 0};
    c.q1 = 2.0;
    c.q2 = -0.75;
    EXPECT_TRUE(sameBits(c.run(), {0.0, 0.0, logTerm(0.5, 2.0, 0.25, -0.75)}));
    c.segment.eligibleOnly = 1;
    EXPECT_TRUE(sameBits(c.run(), {0.0, 0.0, logTerm(0.5, 2.0, 0.25, -0.75)}));
}

TEST(LocationVarianceTerms, DegenerateValuesFollowIeee) {
    struct Expect {
        const char* what;
        TermsCase input;
        std::vector<double> out;
    };
    // Applies one change to a fresh copy of the worked example, so the cases cannot affect each
    // other.
    auto with = [](auto change) {
        TermsCase c = worked(0, 0);
        change(c);
        return c;
    };
    const std::vector<Expect> cases = {
        {"sigma2 = 0", with([](TermsCase& c) { c.sigma2 = 0.0; }), {NaN, NaN, ln8}},
        {"all weights 0",
         with([](TermsCase& c) {
             // W and both sums are 0, so each block comes to 0 / 0.
             c.weights = {0, 0, 0};
         }),
         {NaN, NaN, ln8}},
        // W = 0 with sums 9 and 25.5: both blocks add -Inf.
        {"weights summing to 0",
         with([](TermsCase& c) {
             c.weights = {1, 3, -4};
         }),
         {-Inf, -Inf, ln8}},
        {"first share 0", with([](TermsCase& c) { c.rows[1].share = 0.0; }), {Inf, Inf, Inf}},
        {"first share 0, q1 = 0",
         with([](TermsCase& c) {
             // q/s is 0 / 0, and the log term multiplies an infinite log by 0; both give NaN.
             c.rows[1].share = 0.0;
             c.q1 = 0.0;
         }),
         {NaN, NaN, NaN}},
        {"first share 0, q1 = -1",
         with([](TermsCase& c) {
             // q/s is -Inf, which swamps the finite block 2, and the log term becomes 0 - (-Inf *
             // -1) = -Inf.
             c.rows[1].share = 0.0;
             c.q1 = -1.0;
         }),
         {-Inf, -Inf, -Inf}},
        // q/s = -2: block 1 gives (-0.65625, -2.109375).
        {"negative first share", with([](TermsCase& c) { c.rows[1].share = -0.5; }), {0.65625, 2.109375, NaN}},
        {"share-fixed, first share 0",
         with([](TermsCase& c) {
             // The zero share no longer divides anything, so the terms are the ordinary
             // share-fixed ones, but its log still makes the log term infinite.
             c.rows[1].share = 0.0;
             c.segment.shareFixed = 1;
         }),
         {1.3125, 4.21875, Inf}},
        {"second share 0", with([](TermsCase& c) { c.secondShares[1] = 0.0; }), {Inf, Inf, Inf}},
    };
    for (const Expect& c : cases) EXPECT_TRUE(sameBits(c.input.run(), c.out)) << c.what;
}

// Weights times 2^k give the same terms for every k while the sums stay in
// range; where W * W underflows, the block is evaluated on its weights
// scaled back into range, which gives those same bits.
TEST(LocationVarianceTerms, UnderflowingWeightsGiveTheTermsOfTheirScaledValues) {
    struct Scale {
        const char* what;
        int exponent;
    };
    // W is 8.75 over all rows, so W * W is about 2^(6.3 + 2k). For k = -509 that is near 2^-1012,
    // above the smallest normal 2^-1022; for k = -537 it is near 2^-1068, a subnormal; for k =
    // -560 it is lost below 2^-1074. At k = -1060 the weights are subnormal themselves but still
    // exact: 1.25 * 2^-1060 = 5 * 2^-1062.
    const std::vector<Scale> scales = {
        {"normal square", -400},          {"square just normal", -509}, {"subnormal square", -537},
        {"square underflows to 0", -560}, {"subnormal weights", -1060}, {"large weights", 500},
    };
    for (const auto& [shareFixed, eligibleOnly] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
        TermsCase inRange = worked(shareFixed, eligibleOnly);
        inRange.weights = {1.25, 3.0, 4.5};  // W is no power of two: its square rounds
        const std::vector<double> expected = inRange.run();
        for (const Scale& scale : scales) {
            TermsCase c = inRange;
            for (double& w : c.weights) w = std::ldexp(w, scale.exponent);
            EXPECT_TRUE(sameBits(c.run(), expected)) << scale.what << ", mode " << shareFixed << eligibleOnly;
        }
        // A zero weight among them scales with the rest.
        TermsCase withZero = inRange;
        withZero.weights[0] = 0.0;
        const std::vector<double> zeroInRange = withZero.run();
        // W = 7.5 * 2^-540 over all rows, and its square, 56.25 * 2^-1080, lies below the smallest
        // subnormal 2^-1074, so the plain square cannot hold its digits.
        withZero.weights = {0.0, std::ldexp(3.0, -540), std::ldexp(4.5, -540)};
        EXPECT_TRUE(sameBits(withZero.run(), zeroInRange)) << "a zero weight, mode " << shareFixed << eligibleOnly;
    }
}

TEST(LocationVarianceTerms, VisitMissingTheTargetLeavesItsShareNaN) {
    // Such calls never pass the checks; the routine's own answer is NaN.
    TermsCase c = worked(0, 0);
    // Row 1 is visited but the target is row 2, so the first share is never picked up and NaN
    // reaches the terms and the log.
    c.segment = {1, 1, 2, 0, 0};
    EXPECT_TRUE(sameBits(c.run(), {NaN, NaN, NaN}));
    // Share-fixed mode leaves out block 1, yet the log still needs the missing share.
    c.segment = {2, 0, 2, 1, 0};  // no rows: W = 0 as well
    EXPECT_TRUE(sameBits(c.run(), {NaN, NaN, NaN}));
}

namespace {

// Segment and coefficient tables with m0 rows around the worked example's tables.
struct StridedCall {
    // The stride of both tables: column c of row i, counted from 0, is element c * m0 + i.
    std::int32_t m0;
    std::vector<std::int32_t> segments;
    std::vector<double> coefficients;
    TermsCase tables = worked(0, 0);
    // Built from tables, so it must stay declared after it: members are initialised in declaration
    // order.
    std::vector<double> observations = tables.observations();

    // The terms of rows 1..count into terms (2 x count) and logs (1 x count).
    driftgrad::Arguments arguments(std::int32_t count, double* terms, double* logs) const {
        // The result points into this object's vectors, so the StridedCall must outlive its use.
        return {{observations.data(), 3, 6, 18},
                segmentTable(),
                {coefficients.data(), m0, 4, std::int64_t(coefficients.size())},
                count,
                tables.r,
                tables.pairIndexed(tables.secondShares),
                tables.pairIndexed(tables.values),
                tables.pairIndexed(tables.weights),
                tables.sigma2,
                tables.mu,
                terms,
                logs};
    }
    frame::Int32Table segmentTable() const { return {segments.data(), m0, 5, std::int64_t(segments.size())}; }
};

}  // namespace

TEST(LocationVarianceTerms, RecordAndCoefficientsUseTheStrideOfTheirTables) {
    // Fills segment cells that row 1 must not read, as NaN does among the coefficients, so a wrong
    // stride cannot pass unnoticed. NaN in row 1's first two coefficients also shows that they are
    // not used.
    const std::int32_t poison = -99;
    // m0 = 3: row 1 is elements 0, 3, 6, 9, 12 of the segments and 6, 9 of the coefficients.
    const StridedCall c{3,
                        {1, poison, poison, 3, poison, poison, 2, poison, poison, 0, poison, poison, 0, poison, poison},
                        {NaN, NaN, NaN, NaN, NaN, NaN, 1.0, NaN, NaN, 3.0, NaN, NaN}};
    // Segment rows are counted from 1.
    const SegmentRecord g = driftgrad::segmentRecord(c.segmentTable(), 1);
    EXPECT_EQ(std::vector<std::int32_t>({g.firstRow, g.rowCount, g.targetRow, g.shareFixed, g.eligibleOnly}),
              std::vector<std::int32_t>({1, 3, 2, 0, 0}));
    double terms[2] = {0.0, 0.0}, log = 0.0;
    driftgrad::locationVarianceTerms(c.arguments(1, terms, &log));
    EXPECT_TRUE(sameBits({terms[0], terms[1], log}, {4.59375, 14.765625, logTerm(0.5, 1.0, 0.25, 3.0)}));
}

TEST(LocationVarianceTerms, EverySegmentRowFillsItsOwnColumn) {
    // Rows: all-rows, share-fixed, eligible-only, target alone; q1 = q2 = 1.
    // clang-format off
    const StridedCall c{4, {1, 1, 1, 2,  3, 3, 3, 1,  2, 2, 2, 2,  0, 1, 0, 0,  0, 0, 1, 0},
                        {0, 0, 0, 0,  0, 0, 0, 0,  1, 1, 1, 1,  1, 1, 1, 1}};
    // clang-format on
    std::vector<double> terms(8, 0.0), logs(4, 0.0);
    EXPECT_FALSE(driftgrad::locationVarianceTermsChecked(c.arguments(4, terms.data(), logs.data())));
    // The output is 2 x 4 and column-major: segment i, counted from 0, owns elements 2i and 2i +
    // 1. The last segment is the target alone, hence its zeros.
    EXPECT_TRUE(sameBits(
        terms, {allRows[0], allRows[1], shareFixed[0], shareFixed[1], eligibleOnly[0], eligibleOnly[1], 0.0, 0.0}));
    // The log term depends on the target's shares and on q1 and q2, which the four segments have
    // in common.
    EXPECT_TRUE(sameBits(logs, {ln8, ln8, ln8, ln8}));
}

// MEXKERNELS_MATH picks the log at each call. The C library's log of this
// share is not the correctly rounded one.
TEST(LocationVarianceTerms, MathSettingPicksTheLogAtEachCall) {
    const volatile double share = 0x1.da537a7e3fb77p-1;  // volatile: no log at compile time
    // The test rests on this difference: if both logs agreed for this share, the results could not
    // show which one ran.
    ASSERT_NE(std::log(share), frame::crmath::log(share));
    TermsCase c = worked(0, 0);
    c.rows[1].share = share;
    c.secondShares[1] = 1.0;  // log 0: the log term is the share's log alone
    // Runs before any override, so it takes the setting from the surrounding environment; the next
    // check requires that to be the system log.
    const std::vector<double> system = c.run();
    EXPECT_EQ(system[2], logTerm(share, 1.0, 1.0, 1.0));
    {
        ScopedEnv math("MEXKERNELS_MATH", "correctlyRounded");
        const std::vector<double> ours = c.run();
        // The two terms use no log, so the setting must leave their bits alone.
        EXPECT_TRUE(sameBits({ours[0], ours[1]}, {system[0], system[1]}));
        EXPECT_TRUE(sameBits(ours[2], logTerm<frame::math::CorrectlyRounded>(share, 1.0, 1.0, 1.0)));
        EXPECT_FALSE(sameBits(ours[2], system[2]));
    }
    // The first override ended with its block, and naming the system log outright must bring back
    // the earlier bits.
    ScopedEnv math("MEXKERNELS_MATH", "system");
    EXPECT_TRUE(sameBits(c.run(), system));
}
