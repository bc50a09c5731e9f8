#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/limits.h"
#include "frame/tables.h"

using namespace frame;

TEST(Tables, AddressingAndKeys) {
    EXPECT_EQ(elementOffset(2, 3, 4), 9);
    EXPECT_EQ(elementOffset(1, 1, 7), 0);
    EXPECT_EQ(elementOffset(1, 2, 2147483647), 2147483647);  // past 32 bits without overflow
    EXPECT_EQ(pairIndex(3, 2, 10), 12);
    EXPECT_EQ(keyFromDouble(2.9), 2);
    EXPECT_EQ(keyFromDouble(3.0), 3);
}

TEST(Tables, EligibilityIsExactEqualityWithOne) {
    EXPECT_TRUE(isEligible(1.0));
    for (double flag : {0.0, 2.0, -1.0, 1.0 + std::ldexp(1.0, -52), 0.999999,
                        std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(isEligible(flag)) << flag;
    }
}

TEST(Limits, DoubleKeys) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::int32_t key = 0;
    EXPECT_FALSE(readKey(2.9, 3, "rowKey", 1, 5, key));
    EXPECT_EQ(key, 2);
    EXPECT_FALSE(readKey(3.999, 3, "rowKey", 1, 5, key));
    EXPECT_EQ(key, 3);
    for (double bad : {0.0, 0.5, -1.0, 4.0, 1e12, nan, inf, -inf}) {
        const Fault fault = readKey(bad, 3, "rowKey", 1, 5, key);
        ASSERT_TRUE(fault) << bad;
        EXPECT_STREQ(fault.mnemonic, "badKey");
    }
    EXPECT_STREQ(readKey(0.0, 3, "rowKey", 1, 5, key).message,
                 "input 1, row 5: rowKey 0 is not a key in 1..3");
    EXPECT_FALSE(readKey(2147483647.5, INT32_MAX, "colKey", 1, 1, key));
    EXPECT_EQ(key, INT32_MAX);
    EXPECT_TRUE(readKey(2147483648.0, INT32_MAX, "colKey", 1, 1, key));
}

TEST(Limits, PairIndexAndSegments) {
    EXPECT_FALSE(checkPairIndex(3, 4, 3, 12, 4, 1, 1));  // last element
    EXPECT_TRUE(checkPairIndex(1, 5, 3, 12, 4, 1, 1));
    // Far past 32 bits: must be caught, not wrapped.
    EXPECT_TRUE(checkPairIndex(1, INT32_MAX, INT32_MAX, std::int64_t{1} << 40, 4, 1, 1));

    EXPECT_FALSE(checkSegment(1, 3, 3, 3, 1));
    EXPECT_FALSE(checkSegment(99, 0, 3, 3, 1));   // no rows: nothing to check
    EXPECT_FALSE(checkSegment(-7, -3, 3, 3, 1));
    EXPECT_TRUE(checkSegment(0, 1, 3, 3, 1));
    EXPECT_TRUE(checkSegment(2, 3, 3, 3, 1));
    EXPECT_TRUE(checkSegment(INT32_MAX, INT32_MAX, 3, 3, 1));  // end past 32 bits
    EXPECT_STREQ(checkSegment(2, 3, 3, 3, 7).message,
                 "input 3, row 7: rows 2 to 4 lie outside the 3 rows of the observation table");
}
