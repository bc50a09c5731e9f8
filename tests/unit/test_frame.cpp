/*
 * Checks the small rules that kernels built on frame rely on: turning 1-based keys held in doubles
 * into table offsets, rejecting keys and row segments that leave their table, and wording the
 * errors. A check returns a Fault that tests true when something is wrong, so EXPECT_FALSE means
 * the input was accepted. Fault texts carry input names in braces, which explain() later replaces
 * with the input's position in the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/declaration.h"
#include "frame/limits.h"
#include "frame/tables.h"

using namespace frame;

TEST(Tables, AddressingAndKeys) {
    // Keys count from 1, offsets from 0, and columns are contiguous: row 2, column 3 with 4 rows
    // is (3 - 1) * 4 + (2 - 1) = 9.
    EXPECT_EQ(elementOffset(2, 3, 4), 9);
    EXPECT_EQ(elementOffset(1, 1, 7), 0);
    EXPECT_EQ(elementOffset(1, 2, 2147483647), 2147483647);  // past 32 bits without overflow
    EXPECT_EQ(pairIndex(3, 2, 10), 12);
    EXPECT_EQ(keyFromDouble(2.9), 2);
    EXPECT_EQ(keyFromDouble(3.0), 3);
}

TEST(Tables, EligibilityIsExactEqualityWithOne) {
    EXPECT_TRUE(isEligible(1.0));
    // No tolerance: even the next double after 1 is refused, and NaN fails because it equals
    // nothing.
    for (double flag :
         {0.0, 2.0, -1.0, 1.0 + std::ldexp(1.0, -52), 0.999999, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(isEligible(flag)) << flag;
    }
}

TEST(Limits, DoubleKeys) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const KeyLimit three{3, "the rows of {weights}"};
    const RowOf at{"observations", 5};
    std::int32_t key = 0;
    EXPECT_FALSE(readKey(2.9, three, "rowKey", at, key));
    EXPECT_EQ(key, 2);
    // The fraction is dropped before the limit is applied, so 3.999 is key 3 and allowed, while
    // 0.5 below becomes 0 and is refused.
    EXPECT_FALSE(readKey(3.999, three, "rowKey", at, key));
    EXPECT_EQ(key, 3);
    for (double bad : {0.0, 0.5, -1.0, 4.0, 1e12, nan, inf, -inf}) {
        const Fault fault = readKey(bad, three, "rowKey", at, key);
        ASSERT_TRUE(fault) << bad;
        EXPECT_STREQ(fault.mnemonic, "badKey");
    }
    EXPECT_STREQ(readKey(0.0, three, "rowKey", at, key).message,
                 "{observations}, row 5: rowKey 0 is not a key in 1..3, the rows of {weights}");
    EXPECT_STREQ(readKey(nan, three, "rowKey", at, key).message, "{observations}, row 5: rowKey NaN is not a key");
    EXPECT_STREQ(readKey(-inf, three, "rowKey", at, key).message, "{observations}, row 5: rowKey -Inf is not a key");
    EXPECT_FALSE(readKey(2147483647.5, {INT32_MAX, nullptr}, "colKey", at, key));
    EXPECT_EQ(key, INT32_MAX);
    // 2^31 does not fit an int32, and converting such a double is undefined, so the range has to
    // be checked before the conversion. The value half a unit lower still truncates to INT32_MAX
    // and passes.
    EXPECT_TRUE(readKey(2147483648.0, {INT32_MAX, nullptr}, "colKey", at, key));
}

TEST(Limits, PairIndexAndSegments) {
    const RowOf at{"observations", 1};
    auto pairFault = [&](double rowKey, double colKey, std::int32_t r, std::int64_t elements) {
        return pairKeyFault(rowKey, colKey, {"weights", r, nullptr, elements}, at);
    };
    // With 3 rows, keys (3, 4) give offset 3 * 3 + 2 = 11, the last of 12 elements. Keys (1, 5)
    // give offset 12, which the message counts from 1 as element 13.
    EXPECT_FALSE(pairFault(3, 4, 3, 12));  // last element
    EXPECT_TRUE(pairFault(1, 5, 3, 12));
    EXPECT_STREQ(pairFault(1, 5, 3, 12).message,
                 "{observations}, row 1: keys (1, 5) address element 13 of {weights}, which has 12 elements");
    // Far past 32 bits: must be caught, not wrapped.
    EXPECT_TRUE(pairFault(1, INT32_MAX, INT32_MAX, std::int64_t{1} << 40));

    const RowOf segment{"segments", 1};
    EXPECT_FALSE(checkSegment(1, 3, 3, "observations", segment));
    EXPECT_FALSE(checkSegment(99, 0, 3, "observations", segment));  // no rows: nothing to check
    // A negative row count is treated like zero: the segment is empty, so its first row is not
    // examined either.
    EXPECT_FALSE(checkSegment(-7, -3, 3, "observations", segment));
    EXPECT_TRUE(checkSegment(0, 1, 3, "observations", segment));
    // Rows 2 to 2 + 3 - 1 = 4 are asked for, one more than the 3 there are.
    EXPECT_TRUE(checkSegment(2, 3, 3, "observations", segment));
    EXPECT_TRUE(checkSegment(INT32_MAX, INT32_MAX, 3, "observations", segment));  // end past 32 bits
    EXPECT_STREQ(checkSegment(2, 3, 3, "observations", {"segments", 7}).message,
                 "{segments}, row 7: rows 2 to 4 end past the 3 rows of {observations}");
    EXPECT_STREQ(checkSegment(0, 2, 3, "observations", {"segments", 7}).message,
                 "{segments}, row 7: firstRow 0 is before row 1");
}

// Two functions decide the same question, one with a bare bool and one with a message. They must
// agree on every combination, or a bad pair could pass the quick check or be refused with no fault
// to report.
TEST(Limits, FastPairKeyCheckAgreesWithItsMessage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double big = 2147483648.0;  // 2^31
    for (std::int32_t r : {1, 3, 65536, INT32_MAX}) {
        // The keys sit on and beside each boundary: 1, the row count and 2^31, with fractions that
        // truncate to either side.
        const double keys[] = {0.0,  1.0, double(r), double(r) + 1.0, big - 1.0, big,      nan, inf,
                               -inf, 0.5, 1.5,       double(r) + 0.5, -0.5,      big - 0.5};
        // 3r elements make exactly three columns; one more leaves a fourth column in which only
        // row 1 exists. The product is taken in 64 bits because INT32_MAX * 3 overflows an int32.
        for (std::int64_t elements : {std::int64_t{1}, std::int64_t{r} * 3, std::int64_t{r} * 3 + 1,
                                      std::int64_t{1} << 31, std::int64_t{1} << 40}) {
            for (double rowKey : keys) {
                for (double colKey : keys) {
                    const bool sound = soundPairKeys(rowKey, colKey, r, elements);
                    const Fault fault =
                        pairKeyFault(rowKey, colKey, {"weights", r, nullptr, elements}, {"observations", 1});
                    EXPECT_EQ(sound, !fault) << "keys (" << rowKey << ", " << colKey << "), R = " << r << ", "
                                             << elements << " elements: " << (fault ? fault.message : "");
                }
            }
        }
    }
}

TEST(Messages, NumbersCountsAndInputNames) {
    // Numbers appear with as few digits as still identify the double: 0.1 stays short, while the
    // neighbour of 1 needs all 17 digits.
    for (const auto& [value, shown] :
         std::vector<std::pair<double, const char*>>{{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                                     {std::numeric_limits<double>::infinity(), "Inf"},
                                                     {-std::numeric_limits<double>::infinity(), "-Inf"},
                                                     {0.1, "0.1"},
                                                     {3.5, "3.5"},
                                                     {2147483648.0, "2147483648"},
                                                     {1.0 + std::ldexp(1.0, -52), "1.0000000000000002"}}) {
        EXPECT_STREQ(number(value).text, shown);
    }
    EXPECT_STREQ(counted(1, "row", "rows").text, "1 row");
    EXPECT_STREQ(counted(0, "row", "rows").text, "0 rows");

    struct In {
        DoubleTable weights;
        Shape shape;
    };
    // The order here fixes the numbers in messages: weights is input 1 and shape input 2, whatever
    // order a fault text names them in.
    static constexpr DeclaredInput declared[] = {input<&In::weights>("weights", "all"),
                                                 input<&In::shape>("shape", "rows")};
    static constexpr const char* outputs[] = {"out"};
    constexpr Signature signature{"kernel", declared, outputs};
    // A braced name that is not declared, such as {other}, only loses its braces. The id joins the
    // kernel's name and the mnemonic with a colon.
    const Failure failure = explain(signature, makeFault("badKey", "{shape} and {weights}, not {other}"));
    EXPECT_STREQ(failure.id, "kernel:badKey");
    EXPECT_STREQ(failure.message, "input 2 (shape) and input 1 (weights), not other");
    // The arguments are the inputs given, then the outputs asked for. Each call breaks just one of
    // the two limits, so the message shows which was checked.
    EXPECT_STREQ(checkCounts(signature, 2, 2).message, "returns at most 1 output (out); 2 were asked for");
    EXPECT_STREQ(checkCounts(signature, 1, 0).message, "takes 2 inputs, got 1");
}
