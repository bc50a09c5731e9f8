/*
 * Calls the rowshare entry point with mxArray-style inputs and checks the returned table, the
 * inputs afterwards, and the error identifiers and messages. The tests start from validCall(),
 * which builds four valid inputs: observations, an array matched by its row count, segments and
 * weights. Failure cases spoil one aspect of that call, so the expected error can be traced to
 * that change. Inputs are numbered from 1 in replace() and in messages, but from 0 in args.inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bits.h"
#include "entry_call.h"

using standin::Array;

namespace {

// Three rows keyed into a 2 x 2 weight table; one plain and one eligible-only segment.
// clang-format off
Arguments validCall() {
    Arguments args;
    // Values are listed column by column, so the (rowKey, colKey) pairs are (1, 1), (2, 1) and (1,
    // 2).
    args.inputs.push_back(standin::doubles(3, 6, {1, 2, 1,  7, 8, 9,  1, 1, 2,  -1, -2, -3,
                                                  1, 0, 1,  5, 5, 5}));
    // The row count must equal that of the segment table, here 2; the bad-shape case below breaks
    // this with a 1 x 1 array.
    args.inputs.push_back(standin::make(mxCHAR_CLASS, 2, 1));
    // Segment 1 is rows 1 and 2 with weights 1 and 3, giving 0.25 and 0.75; row 2 is ineligible
    // but this segment ignores that. Segment 2 is row 3 alone, whose weight 4 over itself gives 1.
    args.inputs.push_back(standin::int32s(2, 4, {1, 3,  2, 1,  0, 0,  0, 1}));
    args.inputs.push_back(standin::doubles(2, 2, {1, 3, 4, 8}));
    return args;
}
// clang-format on

}  // namespace

TEST(RowshareEntry, ReturnsSharesAndLeavesInputsAlone) {
    // The inner block ends before the second count, so the inputs and outputs are already
    // destroyed and a leftover array would show as a difference.
    const std::size_t before = standin::liveArrays();
    {
        const Arguments args = validCall();
        const auto snapshot = standin::values(args.inputs[0].get());
        // One output is expected even when the caller asks for none.
        for (int nlhs : {0, 1}) {
            auto out = callEntry("rowshare", nlhs, args);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(standin::rows(out[0].get()), 3u);
            EXPECT_EQ(standin::cols(out[0].get()), 6u);
            // clang-format off
            EXPECT_TRUE(sameBits(standin::values(out[0].get()),
                                 {1, 2, 1,  7, 8, 9,  1, 1, 2,  0.25, 0.75, 1.0,  1, 0, 1,  0, 0, 0}));
            // clang-format on
        }
        EXPECT_TRUE(sameBits(standin::values(args.inputs[0].get()), snapshot));
    }
    EXPECT_EQ(standin::liveArrays(), before);
}

TEST(RowshareEntry, RowsNotLookedUpMayHoldAnyKey) {
    Arguments args = validCall();
    // Row 2 is ineligible in an eligible-only segment and nowhere else.
    // clang-format off
    args.replace(1, standin::doubles(3, 5, {1, NaN, 1,  7, 8, 9,  1, -4, 2,  -1, -2, -3,  1, 0, 1}));
    // Segment 1 is row 1 alone and segment 2 is rows 2 and 3, eligible only. Row 2 therefore keeps
    // its share of -2 although its keys are NaN and -4, and rows 1 and 3 each get 1.
    args.replace(3, standin::int32s(2, 4, {1, 2,  1, 2,  0, 0,  0, 1}));
    auto out = callEntry("rowshare", 1, args);
    EXPECT_TRUE(sameBits(standin::values(out[0].get()),
                         {1, NaN, 1,  7, 8, 9,  1, -4, 2,  1, -2, 1,  1, 0, 1}));
    // clang-format on
}

TEST(RowshareEntry, BadCallsRaiseNamedErrors) {
    // Returns an edit that overwrites one observations cell, with row and col counted from 1, and
    // leaves the rest valid.
    auto keyAt = [](int row, int col, double value) {
        return [=](Arguments& args) {
            auto data = standin::values(args.inputs[0].get());
            data[(col - 1) * 3 + (row - 1)] = value;
            args.replace(1, standin::doubles(3, 6, data));
        };
    };
    // Each case gives a label, an edit to the valid call, the number of outputs requested and the
    // expected identifier. Keys need checking per axis: rowKey 3 with colKey 1 would land on
    // element 2, which exists in the 2 x 2 weights but belongs to another pair.
    const std::vector<BadCall> cases = {
        {"three inputs", [](Arguments& a) { a.inputs.pop_back(); }, 1, "rowshare:nrhs"},
        {"five inputs", [](Arguments& a) { a.inputs.push_back(standin::scalar(1)); }, 1, "rowshare:nrhs"},
        {"two outputs", [](Arguments&) {}, 2, "rowshare:nlhs"},
        {"int32 observations", [](Arguments& a) { a.replace(1, standin::make(mxINT32_CLASS, 3, 6)); }, 1,
         "rowshare:badClass"},
        {"complex observations", [](Arguments& a) { a.replace(1, standin::make(mxDOUBLE_CLASS, 3, 6, true)); }, 1,
         "rowshare:badClass"},
        {"sparse weights", [](Arguments& a) { a.replace(4, standin::make(mxDOUBLE_CLASS, 2, 2, false, true)); }, 1,
         "rowshare:badClass"},
        {"single weights", [](Arguments& a) { a.replace(4, standin::make(mxSINGLE_CLASS, 2, 2)); }, 1,
         "rowshare:badClass"},
        {"double segments", [](Arguments& a) { a.replace(3, standin::make(mxDOUBLE_CLASS, 2, 4)); }, 1,
         "rowshare:badClass"},
        {"four columns", [](Arguments& a) { a.replace(1, standin::make(mxDOUBLE_CLASS, 3, 4)); }, 1,
         "rowshare:badShape"},
        {"segment rows differ from input 2", [](Arguments& a) { a.replace(2, standin::make(mxDOUBLE_CLASS, 1, 1)); }, 1,
         "rowshare:badShape"},
        {"three segment columns",
         [](Arguments& a) {
             a.replace(3, standin::int32s(2, 3, {1, 3, 2, 1, 0, 0}));
         },
         1, "rowshare:badShape"},
        {"segment past the table",
         [](Arguments& a) {
             // The second segment starts at row 3 with a count of 2, so it would end at row 4 of a
             // 3-row table.
             a.replace(3, standin::int32s(2, 4, {1, 3, 2, 2, 0, 0, 0, 1}));
         },
         1, "rowshare:badSegment"},
        {"segment from row 0",
         [](Arguments& a) {
             a.replace(3, standin::int32s(2, 4, {0, 3, 2, 1, 0, 0, 0, 1}));
         },
         1, "rowshare:badSegment"},
        {"rowKey 0", keyAt(1, 1, 0), 1, "rowshare:badKey"},
        {"rowKey past R", keyAt(2, 1, 3), 1, "rowshare:badKey"},
        {"rowKey NaN", keyAt(2, 1, NaN), 1, "rowshare:badKey"},
        {"colKey -1", keyAt(1, 3, -1), 1, "rowshare:badKey"},
        {"colKey one past the table", keyAt(3, 3, 3), 1, "rowshare:badKey"},
        {"colKey 1e12", keyAt(3, 3, 1e12), 1, "rowshare:badKey"},
        {"colKey Inf", keyAt(3, 3, Inf), 1, "rowshare:badKey"},
        {"observations of 3 dimensions",
         [](Arguments& a) {
             // The first two extents are acceptable, so the third dimension is what has to be
             // rejected.
             a.replace(1, standin::withDimensions(mxDOUBLE_CLASS, {3, 6, 2}));
         },
         1, "rowshare:badShape"},
        {"shape input of 3 dimensions",
         [](Arguments& a) {
             a.replace(2, standin::withDimensions(mxCHAR_CLASS, {2, 1, 2}));
         },
         1, "rowshare:badShape"},
        {"segments of 4 dimensions",
         [](Arguments& a) {
             a.replace(3, standin::withDimensions(mxINT32_CLASS, {2, 4, 1, 2}));
         },
         1, "rowshare:badShape"},
        {"2^31 rows", [](Arguments& a) { a.replace(1, standin::declared(mxDOUBLE_CLASS, 1ull << 31, 6)); }, 1,
         "rowshare:tooLarge"},
        {"2^31 segments", [](Arguments& a) { a.replace(2, standin::declared(mxDOUBLE_CLASS, 1ull << 31, 1)); }, 1,
         "rowshare:tooLarge"},
    };
    // validCall is passed as a function, not as a built value, so a fresh call can be made for a
    // case after an earlier edit.
    expectErrors("rowshare", validCall, cases);
}

TEST(RowshareEntry, MessageNamesInputRowAndValue) {
    Arguments args = validCall();
    auto data = standin::values(args.inputs[0].get());
    // Keys are truncated, so 3.5 would act as 3, still above 2; the message must show the value as
    // given.
    data[2] = 3.5;  // rowKey of row 3; the weights have 2 rows
    args.replace(1, standin::doubles(3, 6, data));
    std::string message;
    EXPECT_EQ(errorOf("rowshare", 1, args, &message), "rowshare:badKey");
    EXPECT_EQ(message, "input 1 (observations), row 3: rowKey 3.5 is not a key in 1..2, the rows of input 4 (weights)");

    // Starts again from valid inputs, since the bad rowKey would otherwise still be present.
    args = validCall();
    args.replace(4, standin::withDimensions(mxDOUBLE_CLASS, {2, 1, 3}));
    EXPECT_EQ(errorOf("rowshare", 1, args, &message), "rowshare:badShape");
    EXPECT_EQ(message, "input 4 (weights) is 2 x 1 x 3; no input has more than 2 dimensions");
    // With six dimensions the message lists the first four extents, then an ellipsis and the
    // dimension count.
    args.replace(4, standin::withDimensions(mxDOUBLE_CLASS, {2, 1, 1, 1, 1, 3}));
    EXPECT_EQ(errorOf("rowshare", 1, args, &message), "rowshare:badShape");
    EXPECT_EQ(message, "input 4 (weights) is 2 x 1 x 1 x 1 x ... (6 dimensions); no input has more than 2 dimensions");
}
