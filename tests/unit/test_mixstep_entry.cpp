/*
 * Checks that the MEX entry point of mixstep returns bit for bit what the routine behind it
 * computes, leaves its inputs unchanged, frees its arrays and turns malformed calls into named
 * errors. The tests start from one valid call of twelve inputs and swap single inputs, numbered
 * from 1 in replace() and from 0 in args.inputs. Expected outputs mostly come from
 * mixstep::updateMemberships run on the same arrays, so those comparisons check wiring and shapes,
 * not arithmetic. Hand-worked shares for token 1 pin down which input feeds which component.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "bits.h"
#include "entry_call.h"
#include "frame/exact_sum.h"
#include "mixstep/mixstep_update_memberships.h"
#include "scoped_env.h"

namespace {

// Three tokens, K = 8, groups 2 x 7, pair tables 2 x 2, profile tables 2 x 4.
// Token 1 (group 1, colKey 2, profileKey 2) finds 2^(k-1) for component k;
// elements no token reads are NaN.
// clang-format off
Arguments validCall() {
    Arguments args;
    // Values run down the columns, so each group of three is one column over the three tokens.
    // Columns 1 and 2 hold numbers unlike shares because the routine carries them over; columns 3
    // to 8 hold the old shares of components 1 to 6.
    args.inputs.push_back(standin::doubles(3, 8, {7, 8, 9,  -1, -2, -3,  0.1, 0.05, 0.02,  0.2, 0.1, 0.04,
                                                  0.3, 0.15, 0.06,  0.4, 0.2, 0.08,  0.5, 0.25, 0.1,
                                                  0.6, 0.3, 0.12}));
    // Only the shape of this input matters, so a char array serves as well as a double one.
    args.inputs.push_back(standin::make(mxCHAR_CLASS, 2, 7));
    // The first three values are the groupKeys and the last three the colKeys: token 1 has (1, 2),
    // token 2 (2, 1), token 3 (2, 2).
    args.inputs.push_back(standin::int32s(3, 2, {1, 2, 2,  2, 1, 2}));
    // Column-major: token 1 reads row 1, column 2, which is 8 = 2^3. No token has keys (1, 1), so
    // a read of that NaN would spread through the token's whole row of shares.
    args.inputs.push_back(standin::doubles(2, 2, {NaN, 0.2, 8, 0.4}));                        // component 4
    // Only column 4 is read, at the row given by profileKey: token 1 has key 2 and finds 1 = 2^0,
    // while token 2 has key 1 and finds 0.6.
    args.inputs.push_back(standin::doubles(2, 4, {NaN, NaN, NaN, NaN, NaN, NaN, 0.6, 1}));    // component 1
    // Row 1 is 0.5 in all six columns and equals the normaliser of group 1, so the log weights
    // cancel for token 1. Row 2 varies by component, so tokens 2 and 3 have weights that differ:
    // for component 1, 0.75 - 0.25 = 0.5.
    args.inputs.push_back(standin::doubles(2, 6, {0.5, 0.75,  0.5, -0.25,  0.5, 1.0,  0.5, 0.0,
                                                  0.5, 2.0,  0.5, -1.0}));
    args.inputs.push_back(standin::doubles(2, 1, {0.5, 0.25}));
    args.inputs.push_back(standin::doubles(2, 2, {NaN, 1.5, 32, 0.05}));                      // component 6
    // The profileKey is the third column; 99 and -5 are no valid keys, so using either of the
    // first two columns would fail.
    args.inputs.push_back(standin::int32s(3, 3, {99, 99, 99,  -5, -5, -5,  2, 1, 2}));
    args.inputs.push_back(standin::doubles(2, 2, {NaN, 0.7, 2, 1.1}));                        // component 2
    args.inputs.push_back(standin::doubles(2, 4, {NaN, NaN, NaN, NaN, NaN, NaN, 0.25, 4}));   // component 3
    args.inputs.push_back(standin::doubles(2, 4, {NaN, NaN, NaN, NaN, NaN, NaN, 3, 16}));     // component 5
    return args;
}
// clang-format on

const void* dataOf(const Arguments& args, int input) { return mxGetData(args.inputs.at(input - 1).get()); }

// The routine called directly, with the inputs the design assigns to components 1..6.
std::vector<std::vector<double>> expectedOutputs(const Arguments& args) {
    // Sizes are taken from the arrays, so this also works for calls with fewer columns. It needs K
    // of at least 2, since K - 2 is unsigned here.
    const mxArray* old = args.inputs[0].get();
    const mxArray* groups = args.inputs[1].get();
    // The last entry holds, for each group, one value per unordered pair of components, a
    // component with itself included: with K = 8 that is 6 * 7 / 2 = 21 columns for each of the 2
    // groups.
    std::vector<std::vector<double>> out = {
        std::vector<double>(mxGetM(old) * mxGetN(old)),
        std::vector<double>(mxGetM(groups) * mxGetN(groups)),
        {0},
        {0},
        {0},
        std::vector<double>(frame::ExactSum::stateSize),
        std::vector<double>(mxGetM(groups)),
        std::vector<double>(mxGetM(groups) * (mxGetN(old) - 2)),
        std::vector<double>(mxGetM(groups) * (mxGetN(old) - 2) * (mxGetN(old) - 1) / 2)};
    // Initialised by position, so the order must follow the struct's fields. The pointers refer
    // into args and out, and both must outlive the call.
    mixstep::Arguments a{std::int32_t(mxGetM(args.inputs[2].get())),
                         std::int32_t(mxGetN(old)),
                         std::int32_t(mxGetM(groups)),
                         std::int32_t(mxGetN(groups)),
                         std::int32_t(mxGetM(args.inputs[3].get())),
                         std::int32_t(mxGetM(args.inputs[4].get())),
                         static_cast<const double*>(dataOf(args, 1)),
                         static_cast<const std::int32_t*>(dataOf(args, 3)),
                         static_cast<const std::int32_t*>(dataOf(args, 9)),
                         static_cast<const double*>(dataOf(args, 6)),
                         static_cast<const double*>(dataOf(args, 7)),
                         {},
                         out[0].data(),
                         out[1].data(),
                         &out[2][0],
                         &out[3][0],
                         &out[4][0],
                         out[5].data()};
    a.groupLogLikelihood = out[6].data();
    a.groupGradient = out[7].data();
    a.groupCurvature = out[8].data();
    // Entry k is the 1-based input that feeds component k + 1. The inputs are not in component
    // order: component 1 comes from input 5 and component 4 from input 4.
    const int componentInput[6] = {5, 10, 11, 4, 12, 8};
    for (int k = 0; k < 6; ++k) a.likelihoods[k] = static_cast<const double*>(dataOf(args, componentInput[k]));
    mixstep::updateMemberships(a);
    return out;
}

// Raw bytes are compared because the tables contain NaN, which is unequal to itself when compared
// as a double.
std::vector<unsigned char> bytesOf(const mxArray* array) {
    // Covers just the classes validCall uses; an array of another class would be measured as if it
    // were char.
    const std::size_t size = mxIsDouble(array) ? 8 : mxIsInt32(array) ? 4 : 2;  // double, int32, char
    const auto* data = static_cast<const unsigned char*>(mxGetData(array));
    return std::vector<unsigned char>(data, data + mxGetM(array) * mxGetN(array) * size);
}

}  // namespace

TEST(MixstepEntry, ReturnsTheOutputsAskedForAndLeavesInputsAlone) {
    // Counted before the inner scope and again after it, when inputs, outputs and temporaries are
    // gone, so an array the entry failed to free shows up as a difference.
    const std::size_t before = standin::liveArrays();
    {
        const Arguments args = validCall();
        std::vector<std::vector<unsigned char>> snapshot;
        for (const auto& input : args.inputs) snapshot.push_back(bytesOf(input.get()));
        const auto expected = expectedOutputs(args);
        const std::size_t shapes[9][2] = {{3, 8}, {2, 7}, {1, 1}, {1, 1}, {1, 1}, {frame::ExactSum::stateSize, 1},
                                          {2, 1}, {2, 6}, {2, 21}};
        // With nlhs 0 there is still one output, the value MATLAB assigns to ans, hence the
        // max(nlhs, 1) below.
        for (int nlhs : {0, 1, 2, 5, 6, 7, 8, 9}) {
            auto out = callEntry("mixstep", nlhs, args);
            ASSERT_EQ(out.size(), std::size_t(std::max(nlhs, 1)));
            for (std::size_t slot = 0; slot < out.size(); ++slot) {
                EXPECT_EQ(standin::rows(out[slot].get()), shapes[slot][0]) << nlhs << " " << slot;
                EXPECT_EQ(standin::cols(out[slot].get()), shapes[slot][1]) << nlhs << " " << slot;
                EXPECT_TRUE(sameBits(standin::values(out[slot].get()), expected[slot])) << nlhs << " " << slot;
            }
        }
        for (std::size_t i = 0; i < args.inputs.size(); ++i) {
            EXPECT_EQ(bytesOf(args.inputs[i].get()), snapshot[i]) << "input " << i + 1;
        }
    }
    EXPECT_EQ(standin::liveArrays(), before);
}

// MEXKERNELS_MATH reaches the routine through the entry point at each call:
// the entry's outputs are the routine's under the same setting.
TEST(MixstepEntry, MathSettingIsReadAtEachCall) {
    const Arguments args = validCall();
    for (const char* math : {"correctlyRounded", "system", "correctlyRounded"}) {
        // Set before expectedOutputs, so that the direct call and the entry run under the same
        // setting. Going back to the first value at the end would expose a setting kept from an
        // earlier call.
        ScopedEnv setting("MEXKERNELS_MATH", math);
        const auto expected = expectedOutputs(args);
        auto out = callEntry("mixstep", 9, args);
        for (std::size_t slot = 0; slot < out.size(); ++slot) {
            EXPECT_TRUE(sameBits(standin::values(out[slot].get()), expected[slot])) << math << " " << slot;
        }
    }
}

TEST(MixstepEntry, EachComponentComesFromItsInput) {
    auto out = callEntry("mixstep", 1, validCall());
    const auto memberships = standin::values(out[0].get());
    // Token 1: a(1, k) = 0.5 - 0.5 = 0, so component k gets 2^(k-1) / 63.
    std::vector<double> row1, expected = {7, -1};
    // Row 1 of a 3-row column-major matrix: column 3, for instance, is at index 6.
    for (int column = 1; column <= 8; ++column) row1.push_back(memberships[(column - 1) * 3]);
    // The six likelihoods sum to 1 + 2 + 4 + 8 + 16 + 32 = 63, so component 6 gets 32/63. Two
    // swapped inputs would swap two of these shares.
    for (int k = 1; k <= 6; ++k) expected.push_back(std::ldexp(1.0, k - 1) / 63.0);
    EXPECT_TRUE(sameBits(row1, expected));
}

TEST(MixstepEntry, TablesNoComponentInUseReadsMayHoldAnything) {
    auto withK = [](int k) {
        Arguments args = validCall();
        auto old = standin::values(args.inputs[0].get());
        // Storage runs by column, so cutting the tail to 3 * k values keeps the first k columns
        // intact.
        old.resize(3 * std::size_t(k));
        args.replace(1, standin::doubles(3, std::size_t(k), old));
        return args;
    };
    // K = 5: inputs 8 and 12 are not read; of input 4 only its row count, R.
    Arguments five = withK(5);
    // Taken while all tables are still whole; the outputs after the replacements must match it.
    const auto full = expectedOutputs(five);
    // Zero columns but still two rows, since groupKeys are checked against this row count.
    five.replace(4, standin::make(mxDOUBLE_CLASS, 2, 0));
    five.replace(8, standin::make(mxDOUBLE_CLASS, 0, 0));
    five.replace(12, standin::make(mxDOUBLE_CLASS, 1, 1));
    auto out = callEntry("mixstep", 5, five);
    for (int slot = 0; slot < 5; ++slot) EXPECT_TRUE(sameBits(standin::values(out[slot].get()), full[slot])) << slot;

    // K = 3: no pair table is read, so neither are the colKeys.
    Arguments three = withK(3);
    // clang-format off
    three.replace(3, standin::int32s(3, 2, {1, 2, 2,  0, -7, INT32_MIN}));
    // clang-format on
    for (int input : {4, 8, 10}) three.replace(input, standin::make(mxDOUBLE_CLASS, 0, 0));
    // An empty identifier means that the call raised no error.
    EXPECT_EQ(errorOf("mixstep", 2, three), "");

    // K = 2: no key and no likelihood is read.
    Arguments two = withK(2);
    // clang-format off
    two.replace(3, standin::int32s(3, 2, {0, -1, 5,  0, 0, 0}));
    // Every key in the third column but none of the tables is usable: -3, 0 and 99 would each be
    // rejected if a component were in use.
    two.replace(9, standin::int32s(3, 3, {0, 0, 0,  0, 0, 0,  -3, 0, 99}));
    // clang-format on
    for (int input : {4, 5, 8, 10, 11, 12}) two.replace(input, standin::make(mxDOUBLE_CLASS, 0, 0));
    out = callEntry("mixstep", 2, two);
    // With no components the two leading columns are the whole matrix and come back unchanged,
    // while the 2 x 7 group totals are all zero.
    EXPECT_TRUE(sameBits(standin::values(out[0].get()), standin::values(two.inputs[0].get())));
    EXPECT_TRUE(sameBits(standin::values(out[1].get()), std::vector<double>(14, 0.0)));
}

TEST(MixstepEntry, BadCallsRaiseNamedErrors) {
    // Yields an edit that builds the replacement only when it is applied. The captures are by
    // value because the edit outlives this call's parameters.
    auto with = [](int input, std::function<standin::Array()> make) {
        return [=](Arguments& a) { a.replace(input, make()); };
    };
    auto doubles = [](std::size_t rows, std::size_t cols) {
        return [=] { return standin::doubles(rows, cols, std::vector<double>(rows * cols, 0.5)); };
    };
    auto tokenKeys = [](std::vector<std::int32_t> values) {
        return [=](Arguments& a) { a.replace(3, standin::int32s(3, 2, values)); };
    };
    auto profileKey = [](std::int32_t row, std::int32_t key) {
        return [=](Arguments& a) {
            std::vector<std::int32_t> values = {99, 99, 99, -5, -5, -5, 2, 1, 2};
            // The third column starts at index 6, so row 3 is at index 8.
            values[6 + row - 1] = key;
            a.replace(9, standin::int32s(3, 3, values));
        };
    };
    // Three groups, but pair tables of two rows: groupKey 3 passes V and fails R.
    auto threeGroups = [](Arguments& a) {
        a.replace(2, standin::make(mxDOUBLE_CLASS, 3, 7));
        // Inputs 6 and 7 grow to three rows along with input 2; otherwise their row counts would
        // be at fault, not the key.
        a.replace(6, standin::doubles(3, 6, std::vector<double>(18, 0.5)));
        a.replace(7, standin::doubles(3, 1, {0.5, 0.5, 0.5}));
        a.replace(3, standin::int32s(3, 2, {1, 3, 2, 2, 1, 2}));
    };
    // Each case gives a label, an edit of the valid call, the number of outputs asked for and the
    // expected identifier. The size cases sit one past INT32_MAX, as 2 * 2^30 = 2^31 elements. A
    // colKey must fit each pair table in use: 2 fits inputs 4 and 10, yet fails once input 8 has a
    // single column.
    const std::vector<BadCall> cases = {
        {"eleven inputs", [](Arguments& a) { a.inputs.pop_back(); }, 1, "mixstep:nrhs"},
        {"thirteen inputs", [](Arguments& a) { a.inputs.push_back(standin::scalar(1)); }, 1, "mixstep:nrhs"},
        {"ten outputs", [](Arguments&) {}, 10, "mixstep:nlhs"},
        {"int32 memberships", with(1, [] { return standin::make(mxINT32_CLASS, 3, 8); }), 1, "mixstep:badClass"},
        {"double token keys", with(3, [] { return standin::make(mxDOUBLE_CLASS, 3, 2); }), 1, "mixstep:badClass"},
        {"double profile keys", with(9, [] { return standin::make(mxDOUBLE_CLASS, 3, 3); }), 1, "mixstep:badClass"},
        {"single pair table", with(4, [] { return standin::make(mxSINGLE_CLASS, 2, 2); }), 1, "mixstep:badClass"},
        {"complex log weights", with(6, [] { return standin::make(mxDOUBLE_CLASS, 2, 6, true); }), 1,
         "mixstep:badClass"},
        {"sparse pair table", with(10, [] { return standin::make(mxDOUBLE_CLASS, 2, 2, false, true); }), 1,
         "mixstep:badClass"},
        {"logical normalisers", with(7, [] { return standin::make(mxLOGICAL_CLASS, 2, 1); }), 1, "mixstep:badClass"},
        {"cell profile table", with(12, [] { return standin::make(mxCELL_CLASS, 2, 4); }), 1, "mixstep:badClass"},
        {"K = 1", with(1, doubles(3, 1)), 1, "mixstep:badShape"},
        {"K = 9", with(1, doubles(3, 9)), 1, "mixstep:badShape"},
        {"memberships of 2 rows", with(1, doubles(2, 8)), 1, "mixstep:badShape"},
        {"token keys of 1 column",
         with(3,
              [] {
                  return standin::int32s(3, 1, {1, 2, 2});
              }),
         1, "mixstep:badShape"},
        {"profile keys of 2 rows",
         with(9,
              [] {
                  return standin::int32s(2, 3, {1, 1, 1, 1, 1, 1});
              }),
         1, "mixstep:badShape"},
        {"profile keys of 2 columns",
         with(9,
              [] {
                  return standin::int32s(3, 2, {1, 1, 1, 1, 1, 1});
              }),
         1, "mixstep:badShape"},
        {"group totals of 5 columns", with(2, [] { return standin::make(mxDOUBLE_CLASS, 2, 5); }), 1,
         "mixstep:badShape"},
        {"log weights of 3 rows", with(6, doubles(3, 6)), 1, "mixstep:badShape"},
        {"log weights of 5 columns", with(6, doubles(2, 5)), 1, "mixstep:badShape"},
        {"one normaliser", with(7, doubles(1, 1)), 1, "mixstep:badShape"},
        {"pair table 2 of 3 rows", with(10, doubles(3, 2)), 1, "mixstep:badShape"},
        {"pair table 6 of 1 row", with(8, doubles(1, 2)), 1, "mixstep:badShape"},
        {"profile table 3 of 3 rows", with(11, doubles(3, 4)), 1, "mixstep:badShape"},
        {"profile table 1 of 3 columns", with(5, doubles(2, 3)), 1, "mixstep:badShape"},
        {"profile table 5 of 3 columns", with(12, doubles(2, 3)), 1, "mixstep:badShape"},
        {"memberships of 3 dimensions",
         with(1,
              [] {
                  // In the MEX API mxGetN multiplies all dimensions after the first, so this array
                  // reports 16 columns.
                  return standin::withDimensions(mxDOUBLE_CLASS, {3, 8, 2});
              }),
         1, "mixstep:badShape"},
        {"group shape of 3 dimensions",
         with(2,
              [] {
                  // A cell array is expected to fail by its shape, not its class.
                  return standin::withDimensions(mxCELL_CLASS, {2, 7, 2});
              }),
         1, "mixstep:badShape"},
        {"profile keys of 3 dimensions",
         with(9,
              [] {
                  return standin::withDimensions(mxINT32_CLASS, {3, 3, 2});
              }),
         1, "mixstep:badShape"},
        {"2^31 groups", with(2, [] { return standin::declared(mxDOUBLE_CLASS, 1ull << 31, 7); }), 1,
         "mixstep:tooLarge"},
        {"2^31 membership columns", with(1, [] { return standin::declared(mxDOUBLE_CLASS, 3, 1ull << 31); }), 1,
         "mixstep:tooLarge"},
        {"pair table of 2^31 elements", with(10, [] { return standin::declared(mxDOUBLE_CLASS, 2, 1ull << 30); }), 1,
         "mixstep:tooLarge"},
        {"groupKey 0", tokenKeys({1, 0, 2, 2, 1, 2}), 1, "mixstep:badKey"},
        {"groupKey past V", tokenKeys({1, 2, 3, 2, 1, 2}), 1, "mixstep:badKey"},
        {"groupKey INT32_MIN", tokenKeys({INT32_MIN, 2, 2, 2, 1, 2}), 1, "mixstep:badKey"},
        {"groupKey past R", threeGroups, 1, "mixstep:badKey"},
        {"colKey 0", tokenKeys({1, 2, 2, 2, 0, 2}), 1, "mixstep:badKey"},
        {"colKey past the pair tables", tokenKeys({1, 2, 2, 2, 1, 3}), 1, "mixstep:badKey"},
        {"colKey past one pair table", with(8, doubles(2, 1)), 1, "mixstep:badKey"},
        {"profileKey 0", profileKey(1, 0), 1, "mixstep:badKey"},
        {"profileKey past P", profileKey(3, 3), 1, "mixstep:badKey"},
    };
    // Passes the function validCall itself, not one finished call, since the edits change their
    // argument in place.
    expectErrors("mixstep", validCall, cases);
}

TEST(MixstepEntry, MessagesNameInputRowAndValue) {
    Arguments args = validCall();
    // Only row 2 of the third column is out of range, 3 against the two rows of input 5, so the
    // row named in the message is unambiguous.
    args.replace(9, standin::int32s(3, 3, {99, 99, 99, -5, -5, -5, 2, 3, 2}));
    std::string message;
    EXPECT_EQ(errorOf("mixstep", 1, args, &message), "mixstep:badKey");
    EXPECT_EQ(message,
              "input 9 (profileKeys), row 2: profileKey 3 is not a key in 1..2, the rows of input 5 (profileL1)");

    // Starts afresh so that the bad profileKey above does not remain in the call.
    args = validCall();
    // Three rows against the two of input 4; the message must name both inputs and both counts.
    args.replace(10, standin::doubles(3, 2, std::vector<double>(6, 1.0)));
    EXPECT_EQ(errorOf("mixstep", 1, args, &message), "mixstep:badShape");
    EXPECT_EQ(message, "input 10 (pairL2) has 3 rows and input 4 (pairL4) 2; both have one row per groupKey");
}
