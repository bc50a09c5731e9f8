#include "frame/exact_fp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "bits.h"
#include "entry_call.h"

namespace {

// The worked example: three rows, target row 2, R = 3.
// clang-format off
Arguments validCall(std::int32_t shareFixed = 0, std::int32_t eligibleOnly = 0) {
    // Data vectors are column-major, as in an mxArray. In the 3 by 5 observations the first three
    // numbers are column 1, the rowKeys 1, 2 and 3, and the last three are column 5, where the 0
    // makes row 3 the one ineligible row. The segment record reads first row 1, row count 3,
    // target row 2, then the two flags.
    Arguments args;
    args.inputs.push_back(standin::make(mxCHAR_CLASS, 1, 3));
    args.inputs.push_back(standin::doubles(3, 5, {1, 2, 3,  0, 0, 0,  1, 1, 1,  0, 0.5, 0,  1, 1, 0}));
    args.inputs.push_back(standin::doubles(1, 4, {0, 0, 1, 1}));
    args.inputs.push_back(standin::int32s(1, 5, {1, 3, 2, shareFixed, eligibleOnly}));
    args.inputs.push_back(standin::int32s(1, 1, {3}));
    // Inputs 6, 7 and 10 are tables indexed by key pair, at (colKey - 1) * R + rowKey counted from
    // 1. With colKey 1 in all three rows, rows 1 to 3 use elements 1 to 3, so target row 2 finds
    // its second share, 0.25, in element 2.
    args.inputs.push_back(standin::doubles(3, 1, {0, 0.25, 0}));
    args.inputs.push_back(standin::doubles(3, 1, {1, 2, 4}));
    args.inputs.push_back(standin::scalar(1));
    args.inputs.push_back(standin::scalar(0));
    args.inputs.push_back(standin::doubles(3, 1, {1, 3, 4}));
    return args;
}
// clang-format on

const double ln8 = (0.0 - std::log(0.5) * 1.0) - std::log(0.25) * 1.0;

std::vector<double> terms(const std::vector<standin::Array>& out) { return standin::values(out[0].get()); }

// Any input's elements as doubles (int32 ones converted exactly), to see that nothing changed.
std::vector<double> contents(const mxArray* array) {
    if (mxGetClassID(array) != mxINT32_CLASS) return standin::values(array);
    const auto* data = static_cast<const std::int32_t*>(mxGetData(array));
    return std::vector<double>(data, data + standin::rows(array) * standin::cols(array));
}

// Copies input 2, changes one element and puts a new array in its place. Row and column count from
// 1: with 3 rows, row 3 of column 4 is offset (4 - 1) * 3 + (3 - 1) = 11. replace() also numbers
// inputs from 1, while args.inputs is indexed from 0, so input 2 is inputs[1].
void setObservation(Arguments& args, int row, int col, double value) {
    auto data = standin::values(args.inputs[1].get());
    const std::size_t n = standin::rows(args.inputs[1].get());
    data[(col - 1) * n + (row - 1)] = value;
    args.replace(2, standin::doubles(n, standin::cols(args.inputs[1].get()), data));
}

}  // namespace

TEST(DriftgradEntry, ReturnsTheOutputsAskedForAndLeavesInputsAlone) {
    // Counted before this test creates an array. The block below ends the life of args and of the
    // results before the count is compared, so an array left behind by the entry point would show
    // as a difference.
    const std::size_t before = standin::liveArrays();
    {
        const Arguments args = validCall();
        std::vector<std::vector<double>> snapshot;
        // Input 1 is left out because it holds characters here and contents() reads numbers. The
        // snapshot of input 2 is therefore snapshot[0], which is why the check below subtracts 2.
        for (int input = 2; input <= 10; ++input) snapshot.push_back(contents(args.inputs[input - 1].get()));
        for (int nlhs : {0, 1, 2}) {
            const auto out = callEntry("driftgrad", nlhs, args);
            // With nlhs = 0 one array still comes back, since MATLAB assigns the first output to
            // ans.
            ASSERT_EQ(out.size(), std::size_t(nlhs > 0 ? nlhs : 1));
            EXPECT_EQ(standin::rows(out[0].get()), 2u);
            EXPECT_EQ(standin::cols(out[0].get()), 1u);
            EXPECT_TRUE(sameBits(terms(out), {1.96875, 6.328125}));
            if (nlhs == 2) {
                EXPECT_EQ(standin::rows(out[1].get()), 1u);
                EXPECT_EQ(standin::cols(out[1].get()), 1u);
                EXPECT_TRUE(sameBits(standin::values(out[1].get()), {ln8}));
            }
        }
        for (int input = 2; input <= 10; ++input) {
            EXPECT_TRUE(sameBits(contents(args.inputs[input - 1].get()), snapshot[input - 2])) << input;
        }
    }
    EXPECT_EQ(standin::liveArrays(), before);
}

TEST(DriftgradEntry, WorkedExampleInEveryMode) {
    // Row 3 is ineligible, so eligible-only changes both terms, and with that flag set shareFixed
    // makes no difference here. The log value is the same in all four modes: ln 2 + ln 4 from the
    // target's shares 0.5 and 0.25. Its constant is spelled out as successive subtractions because
    // each step's rounding matters in a bitwise comparison.
    const struct {
        std::int32_t shareFixed, eligibleOnly;
        std::vector<double> out;
    } cases[] = {{0, 0, {1.96875, 6.328125, ln8}},
                 {1, 0, {1.3125, 4.21875, ln8}},
                 {0, 1, {0.9375, 3.65625, ln8}},
                 {1, 1, {0.9375, 3.65625, ln8}}};
    for (const auto& c : cases) {
        const auto out = callEntry("driftgrad", 2, validCall(c.shareFixed, c.eligibleOnly));
        std::vector<double> all = terms(out);
        all.push_back(standin::values(out[1].get())[0]);
        EXPECT_TRUE(sameBits(all, c.out)) << c.shareFixed << ", " << c.eligibleOnly;
    }
}

TEST(DriftgradEntry, ReadsOnlyWhatTheCallUses) {
    Arguments args = validCall();
    // Input 1 counts only by its rows; input 6 is read at t = 1 alone; column 2 is never read.
    args.replace(1, standin::make(mxCELL_CLASS, 1, 7));
    // Element 2, the target's pair index, keeps its 0.25. A read for row 1 would bring the NaN
    // into the result, and the table may end before row 3's index because that row's second share
    // is not needed.
    args.replace(6, standin::doubles(2, 1, {NaN, 0.25}));
    setObservation(args, 1, 2, NaN);
    // Column 4 matters for the target row; row 3 is not the target, so its NaN must not reach the
    // terms.
    setObservation(args, 3, 4, NaN);
    auto out = callEntry("driftgrad", 1, args);
    EXPECT_TRUE(sameBits(terms(out), {1.96875, 6.328125}));
    // The pair-indexed tables may have any shape that holds the pair indices.
    args.replace(7, standin::doubles(1, 3, {1, 2, 4}));
    // The largest pair index in this call is 3, so the two 9s at the end lie beyond it and must
    // not affect the result.
    args.replace(10, standin::doubles(1, 5, {1, 3, 4, 9, 9}));
    out = callEntry("driftgrad", 1, args);
    EXPECT_TRUE(sameBits(terms(out), {1.96875, 6.328125}));
}

namespace {

// One way to spoil a valid call. breakIt edits a fresh set of arguments, and mnemonic is the part
// of the error identifier after the kernel's name and the colon, which lets one table serve both
// kernels.
struct Bad {
    const char* what;
    std::function<void(Arguments&)> breakIt;
    const char* mnemonic;
    int nlhs = 1;
};

// Takes a maker rather than an array, so that each application of the case builds its own. Both
// parameters are captured by value because the returned function outlives them.
std::function<void(Arguments&)> replacing(int input, std::function<standin::Array()> make) {
    return [=](Arguments& args) { args.replace(input, make()); };
}
std::function<void(Arguments&)> observation(int row, int col, double value) {
    return [=](Arguments& args) { setObservation(args, row, col, value); };
}
// The record's order is first row, row count, target row, shareFixed, eligibleOnly.
std::function<void(Arguments&)> segment(std::vector<std::int32_t> record) {
    return replacing(4, [=] { return standin::int32s(1, 5, record); });
}

// Calls that break a limit, for both kernels: their tables have one row.
const std::vector<Bad>& badCalls() {
    using standin::declared;
    using standin::doubles;
    using standin::int32s;
    using standin::make;
    // A case aims at one limit and leaves the other inputs as in the valid call, or adjusts them
    // so that the intended check is the one that answers. For segments, rows 2 to 4 of a 3-row
    // table overrun it, and INT32_MAX + INT32_MAX - 1 does not fit in 32 bits, yet must still give
    // badSegment. A row count of 0 or less is a badTarget, as such a segment cannot contain its
    // target.
    static const std::vector<Bad> cases = {
        {"nine inputs", [](Arguments& a) { a.inputs.pop_back(); }, "nrhs"},
        {"eleven inputs", [](Arguments& a) { a.inputs.push_back(standin::scalar(1)); }, "nrhs"},
        {"three outputs", [](Arguments&) {}, "nlhs", 3},
        {"int32 observations", replacing(2, [] { return make(mxINT32_CLASS, 3, 5); }), "badClass"},
        {"complex observations", replacing(2, [] { return make(mxDOUBLE_CLASS, 3, 5, true); }), "badClass"},
        {"single coefficients", replacing(3, [] { return make(mxSINGLE_CLASS, 1, 4); }), "badClass"},
        {"double segments", replacing(4, [] { return make(mxDOUBLE_CLASS, 1, 5); }), "badClass"},
        {"double R", replacing(5, [] { return standin::scalar(3); }), "badClass"},
        {"sparse second shares", replacing(6, [] { return make(mxDOUBLE_CLASS, 3, 1, false, true); }), "badClass"},
        {"logical values", replacing(7, [] { return make(mxLOGICAL_CLASS, 3, 1); }), "badClass"},
        {"int32 sigma2", replacing(8, [] { return int32s(1, 1, {1}); }), "badClass"},
        {"char mu", replacing(9, [] { return make(mxCHAR_CLASS, 1, 1); }), "badClass"},
        {"complex weights", replacing(10, [] { return make(mxDOUBLE_CLASS, 3, 1, true); }), "badClass"},
        {"four observation columns", replacing(2, [] { return make(mxDOUBLE_CLASS, 3, 4); }), "badShape"},
        {"coefficients with 2 rows", replacing(3, [] { return doubles(2, 4, std::vector<double>(8, 1)); }), "badShape"},
        {"coefficients with 3 columns",
         replacing(3,
                   [] {
                       return doubles(1, 3, {0, 0, 1});
                   }),
         "badShape"},
        {"segments with 2 rows",
         replacing(4,
                   [] {
                       // Two copies of the valid record, stored column by column. Nothing is wrong
                       // inside either row; the fault is that input 1 has one row and this table
                       // two.
                       return int32s(2, 5, {1, 1, 3, 3, 2, 2, 0, 0, 0, 0});
                   }),
         "badShape"},
        {"segments with 4 columns",
         replacing(4,
                   [] {
                       return int32s(1, 4, {1, 3, 2, 0});
                   }),
         "badShape"},
        {"empty R", replacing(5, [] { return make(mxINT32_CLASS, 0, 1); }), "badShape"},
        {"empty sigma2", replacing(8, [] { return make(mxDOUBLE_CLASS, 1, 0); }), "badShape"},
        {"empty mu", replacing(9, [] { return make(mxDOUBLE_CLASS, 0, 0); }), "badShape"},
        {"R = 0", replacing(5, [] { return int32s(1, 1, {0}); }), "badShape"},
        {"R = -3", replacing(5, [] { return int32s(1, 1, {-3}); }), "badShape"},
        {"segment from row 0", segment({0, 3, 2, 0, 0}), "badSegment"},
        {"segment past the table", segment({2, 3, 2, 0, 0}), "badSegment"},
        {"segment end past 32 bits", segment({INT32_MAX, INT32_MAX, 2, 0, 0}), "badSegment"},
        {"no rows", segment({1, 0, 1, 0, 0}), "badTarget"},
        {"negative rowCount", segment({1, -3, 1, 1, 0}), "badTarget"},
        {"target before the segment", segment({2, 2, 1, 0, 0}), "badTarget"},
        {"target after the segment", segment({1, 2, 3, 1, 0}), "badTarget"},
        {"target far outside", segment({1, 3, INT32_MIN, 0, 0}), "badTarget"},
        {"ineligible target, eligible-only",
         [](Arguments& a) {
             // Row 3 lies inside the segment, so the target passes the range check and fails on
             // its 0 in column 5.
             segment({1, 3, 3, 0, 1})(a);
         },
         "badTarget"},
        {"0.999999 target, both flags",
         [](Arguments& a) {
             // Eligibility is not rounded: 0.999999 in column 5 counts as ineligible, even this
             // close to 1.
             observation(2, 5, 0.999999)(a);
             segment({1, 3, 2, 1, 1})(a);
         },
         "badTarget"},
        {"rowKey 0", observation(1, 1, 0), "badKey"},
        {"rowKey past R", observation(3, 1, 4), "badKey"},
        {"rowKey NaN", observation(2, 1, NaN), "badKey"},
        {"colKey -1", observation(1, 3, -1), "badKey"},
        {"colKey 0.5", observation(3, 3, 0.5), "badKey"},
        {"colKey Inf", observation(3, 3, Inf), "badKey"},
        {"colKey 1e12", observation(3, 3, 1e12), "badKey"},
        {"ineligible row of an eligible-only segment: the second block visits it",
         [](Arguments& a) {
             // Row 3 is neither eligible nor the target, yet its rowKey is still checked, so a NaN
             // there is an error in this mode too.
             observation(3, 1, NaN)(a);
             segment({1, 3, 2, 0, 1})(a);
         },
         "badKey"},
        {"row past the values",
         replacing(7,
                   [] {
                       // Row 3 has pair index 3, one past this table. The length needed depends on
                       // the keys, so a short table is reported as badKey and not as badShape.
                       return doubles(2, 1, {1, 2});
                   }),
         "badKey"},
        {"row past the weights",
         replacing(10,
                   [] {
                       return doubles(2, 1, {1, 3});
                   }),
         "badKey"},
        {"target past the second shares", replacing(6, [] { return doubles(1, 1, {0}); }), "badKey"},
        {"pair index reaching 2^31",
         [](Arguments& a) {
             // With R = 2^30 and row 3 holding rowKey 3 and colKey 3, the pair index is 2 * 2^30 +
             // 3 = 2147483651, above the int32 maximum of 2147483647.
             a.replace(5, int32s(1, 1, {1 << 30}));
             // These tables declare 2^30 * 4 = 2^32 elements, more than the index asks for, so the
             // size of the index is what fails and not the length of a table.
             for (int input : {6, 7, 10}) a.replace(input, declared(mxDOUBLE_CLASS, 1 << 30, 4));
             observation(3, 3, 3)(a);
         },
         "badKey"},
        {"shape input of 3 dimensions",
         replacing(1,
                   [] {
                       return standin::withDimensions(mxDOUBLE_CLASS, {1, 1, 2});
                   }),
         "badShape"},
        {"observations of 3 dimensions",
         replacing(2,
                   [] {
                       return standin::withDimensions(mxDOUBLE_CLASS, {3, 5, 2});
                   }),
         "badShape"},
        {"R of 3 dimensions",
         replacing(5,
                   [] {
                       return standin::withDimensions(mxINT32_CLASS, {1, 1, 2});
                   }),
         "badShape"},
        {"2^31 observation rows", replacing(2, [] { return declared(mxDOUBLE_CLASS, 1ull << 31, 5); }), "tooLarge"},
        {"2^31 weight columns", replacing(10, [] { return declared(mxDOUBLE_CLASS, 1, 1ull << 31); }), "tooLarge"},
    };
    return cases;
}

}  // namespace

TEST(DriftgradEntry, BadCallsRaiseNamedErrorsInBothKernels) {
    const std::size_t before = standin::liveArrays();
    for (const std::string kernel : {"driftgrad", "driftgradbatch"}) {
        for (const Bad& c : badCalls()) {
            // Rebuilt for each case, since breakIt changes the arguments in place.
            Arguments args = validCall();
            c.breakIt(args);
            EXPECT_EQ(errorOf(kernel, c.nlhs, args), kernel + ":" + c.mnemonic) << kernel << ": " << c.what;
        }
    }
    {
        Arguments args = validCall();
        // Inputs 1, 3 and 4 agree on zero rows, so the shapes match each other. That is a valid
        // empty batch for driftgradbatch, where the empty string means no error was raised, but
        // driftgrad needs a first row to work on.
        args.replace(1, standin::make(mxDOUBLE_CLASS, 0, 1));
        args.replace(3, standin::make(mxDOUBLE_CLASS, 0, 4));
        args.replace(4, standin::make(mxINT32_CLASS, 0, 5));
        EXPECT_EQ(errorOf("driftgrad", 1, args), "driftgrad:badShape");  // there is no row 1
        EXPECT_EQ(errorOf("driftgradbatch", 2, args), "");
    }
    EXPECT_EQ(standin::liveArrays(), before);
}

TEST(DriftgradEntry, MessagesNameInputRowAndValue) {
    Arguments args = validCall();
    setObservation(args, 3, 1, 3.5);
    // Rows 1 and 2 hold rowKeys 1 and 2, which still fit R = 2, so row 3 is the first to fail. The
    // message must show the 3.5 as stored, not cut down to a whole key.
    args.replace(5, standin::int32s(1, 1, {2}));
    std::string message;
    EXPECT_EQ(errorOf("driftgrad", 1, args, &message), "driftgrad:badKey");
    EXPECT_EQ(message,
              "input 4 (segments), row 1 visits input 2 (observations), row 3: rowKey 3.5 is not a key in 1..2, "
              "the value of input 5 (R)");

    // driftgradbatch names the failing segment-table row.
    args = validCall();
    args.replace(1, standin::make(mxDOUBLE_CLASS, 2, 0));
    args.replace(3, standin::doubles(2, 4, {0, 0, 0, 0, 1, 1, 1, 1}));
    // Read down the columns, row 1 is 1, 3, 2, 0, 1 and row 2 is 1, 3, 3, 0, 1. Both are
    // eligible-only, but target 2 is eligible and target 3 is not, so the message has to name row
    // 2.
    args.replace(4, standin::int32s(2, 5, {1, 1, 3, 3, 2, 3, 0, 0, 1, 1}));
    EXPECT_EQ(errorOf("driftgradbatch", 2, args, &message), "driftgradbatch:badTarget");
    EXPECT_EQ(message,
              "input 4 (segments), row 2: eligible-only, but targetRow 3 of input 2 (observations) is "
              "not eligible: its column 5 holds 0");
}

namespace {

// Random segments over a random table, every mode, targets eligible where they must be.
struct RandomBatch {
    // The fixed seed repeats the same data on each run. The generator's state carries over from
    // one make() to the next, so successive batches differ.
    std::mt19937 random{20261222};
    std::int32_t n = 40, r = 5, cols = 4;

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
    std::int32_t integer(std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(random);
    }

    // Builds the ten inputs for m0 segments. The order of the random draws decides the data, so
    // adding or moving a draw changes the values drawn after it.
    Arguments make(std::int32_t m0) {
        std::vector<double> obs(std::size_t(n) * 6);
        for (std::int32_t i = 0; i < n; ++i) {
            // rowKeys carry a fraction, for example 5.4 with r = 5, so these batches also cover
            // keys that are not whole numbers.
            obs[i] = integer(1, r) + uniform(0, 0.99);
            obs[n + i] = uniform(-1, 1);
            obs[2 * n + i] = integer(1, cols);
            obs[3 * n + i] = uniform(0.05, 1);
            // About two rows in three are eligible. Column 6 stays 0; the kernels require at least
            // five columns and accept this extra one.
            obs[4 * n + i] = integer(0, 2) == 0 ? 0.0 : 1.0;
        }
        std::vector<std::int32_t> seg(std::size_t(m0) * 5);
        std::vector<double> coef(std::size_t(m0) * 4);
        for (std::int32_t j = 0; j < m0; ++j) {
            // The count is capped so that the segment stays inside the table: from row 40 of 40 it
            // can only be 1, from row 35 at most 6.
            const std::int32_t first = integer(1, n), count = integer(1, std::min(12, n - first + 1));
            const std::int32_t target = integer(first, first + count - 1);
            const std::int32_t mode = integer(0, 3);
            seg[j] = first;
            seg[m0 + j] = count;
            seg[2 * m0 + j] = target;
            // OR with 1 makes the flag odd and so never 0: draws from -3 to 3 become -3, -1, 1 or
            // 3. Set flags other than 1 are covered this way.
            seg[3 * m0 + j] = (mode & 1) ? integer(-3, 3) | 1 : 0;
            seg[4 * m0 + j] = (mode & 2) ? 1 : 0;
            // An eligible-only segment with an ineligible target is an error, so its target is
            // made eligible. Flags are only ever raised here, which keeps the targets of earlier
            // segments valid.
            if (mode & 2) obs[4 * n + target - 1] = 1.0;
            coef[2 * m0 + j] = uniform(-2, 2);
            coef[3 * m0 + j] = uniform(-2, 2);
        }
        auto table = [&](double lo, double hi) {
            // r * cols = 20 elements cover the largest pair index, (4 - 1) * 5 + 5 = 20.
            std::vector<double> v(std::size_t(r) * cols);
            for (double& x : v) x = uniform(lo, hi);
            return standin::doubles(r, cols, v);
        };
        Arguments args;
        args.inputs.push_back(standin::make(mxDOUBLE_CLASS, m0, 2));
        args.inputs.push_back(standin::doubles(n, 6, obs));
        args.inputs.push_back(standin::doubles(m0, 4, coef));
        args.inputs.push_back(standin::int32s(m0, 5, seg));
        args.inputs.push_back(standin::int32s(1, 1, {r}));
        args.inputs.push_back(table(0.05, 1));
        args.inputs.push_back(table(-3, 3));
        args.inputs.push_back(standin::scalar(uniform(0.2, 3)));
        args.inputs.push_back(standin::scalar(uniform(-1, 1)));
        args.inputs.push_back(table(0.01, 2));
        return args;
    }
};

// Row j of a table with m0 rows, as a one-row table of the same class.
standin::Array rowOf(const mxArray* table, std::int32_t j, bool int32) {
    const std::size_t m0 = standin::rows(table), cols = standin::cols(table);
    // The class has to survive the copy: driftgrad rejects a segment table of doubles. j counts
    // from 1, so its elements sit at j - 1, j - 1 + m0 and so on.
    if (int32) {
        const auto* data = static_cast<const std::int32_t*>(mxGetData(table));
        std::vector<std::int32_t> row;
        for (std::size_t c = 0; c < cols; ++c) row.push_back(data[c * m0 + (j - 1)]);
        return standin::int32s(1, cols, row);
    }
    const auto data = standin::values(table);
    std::vector<double> row;
    for (std::size_t c = 0; c < cols; ++c) row.push_back(data[c * m0 + (j - 1)]);
    return standin::doubles(1, cols, row);
}

}  // namespace

TEST(DriftgradBatchEntry, ShapesForEveryOutputCount) {
    RandomBatch batch;
    const std::size_t before = standin::liveArrays();
    for (std::int32_t m0 : {0, 1, 5}) {
        const Arguments args = batch.make(m0);
        for (int nlhs : {0, 1, 2}) {
            const auto out = callEntry("driftgradbatch", nlhs, args);
            ASSERT_EQ(out.size(), std::size_t(nlhs > 0 ? nlhs : 1));
            EXPECT_EQ(standin::rows(out[0].get()), 2u);
            // No segments give a 2 by 0 result, not an error.
            EXPECT_EQ(standin::cols(out[0].get()), std::size_t(m0));
            if (nlhs == 2) {
                EXPECT_EQ(standin::rows(out[1].get()), 1u);
                EXPECT_EQ(standin::cols(out[1].get()), std::size_t(m0));
            }
        }
    }
    EXPECT_EQ(standin::liveArrays(), before);
}

TEST(DriftgradBatchEntry, ColumnJIsDriftgradOnRowJ) {
    RandomBatch batch;
    for (int trial = 0; trial < 10; ++trial) {
        const std::int32_t m0 = 30;
        const Arguments args = batch.make(m0);
        const auto out = callEntry("driftgradbatch", 2, args);
        const auto allTerms = standin::values(out[0].get());
        const auto allLogs = standin::values(out[1].get());
        for (std::int32_t j = 1; j <= m0; ++j) {
            Arguments single;
            single.inputs.push_back(standin::make(mxDOUBLE_CLASS, 1, 2));
            for (int k = 2; k <= 10; ++k) {
                const mxArray* a = args.inputs[k - 1].get();
                // Inputs 3 and 4 have one row per segment and are cut down to row j. R is rebuilt
                // as int32, and the remaining inputs are shared by all segments and copied whole.
                if (k == 3 || k == 4) {
                    single.inputs.push_back(rowOf(a, j, k == 4));
                } else if (k == 5) {
                    single.inputs.push_back(standin::int32s(1, 1, {batch.r}));
                } else {
                    single.inputs.push_back(standin::doubles(standin::rows(a), standin::cols(a), standin::values(a)));
                }
            }
            const auto one = callEntry("driftgrad", 2, single);
            // Each segment takes two consecutive elements of the 2 by m0 output, so row 3 of the
            // table is at offsets 4 and 5.
            const std::vector<double> column = {allTerms[2 * (j - 1)], allTerms[2 * (j - 1) + 1]};
            EXPECT_TRUE(sameBits(standin::values(one[0].get()), column)) << "trial " << trial << ", row " << j;
            EXPECT_TRUE(sameBits(standin::values(one[1].get()), {allLogs[j - 1]}))
                << "trial " << trial << ", row " << j;
        }
    }
}
