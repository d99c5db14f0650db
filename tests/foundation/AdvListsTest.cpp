/*
 * Exercises the integer and floating-point list types: bit masks built from integer values, the
 * duplicate policy on Add and Insert, lookup by value within a rounding tolerance, nearest-value
 * search, numeric sorting and per-item text. Each case fills a fresh list with Add before checking
 * it.
 */
#include "foundation/AdvLists.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each value v sets bit v-1. For example, {1, 3, 3} sets bits 0 and 2, giving 5, and {2, 5} sets
// bits 1 and 4, giving 0x12. The value 32 reaches the sign bit.
TEST(IntegerList, AsMaskInteger2SetsBitValueMinusOne) {
    struct Case {
        std::vector<qint32> values;
        qint32 mask;
    } cases[] = {
        {{1, 3, 3}, 5},
        {{}, 0},
        {{1}, 1},
        {{2, 5}, 0x12},
        {{32}, INT_MIN},
        // No bit stands for these; they must not shift out of range.
        {{0, -4, 33, 2}, 2},
    };
    for (const Case& c : cases) {
        TIntegerList list;
        for (const qint32 value : c.values)
            list.Add(value);
        EXPECT_EQ(list.AsMaskInteger2(), c.mask) << ::testing::PrintToString(c.values);
    }
}

TEST(IntegerList, DuplicatesAreAcceptedUnlessSwitchedOff) {
    TIntegerList list;
    EXPECT_EQ(list.Duplicates, dupAccept);
    EXPECT_TRUE(list.Add(4));
    EXPECT_TRUE(list.Add(4));
    list.Duplicates = dupIgnore;
    // Under dupIgnore, an existing value makes Add return false and leaves the list unchanged. The
    // count ends at 3: the two earlier 4s and -7.
    EXPECT_FALSE(list.Add(4));
    EXPECT_TRUE(list.Add(-7));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf(-7), 2);
    EXPECT_EQ(list.IndexOf(5), -1);
    EXPECT_EQ(list.GetItemText(2, 0), QStringLiteral("-7"));
}

TEST(IntegerList, SortsByValueNotByText) {
    TIntegerList list;
    for (const qint32 value : {10, -3, 9, 100})
        list.Add(value);
    // Field 1 ascending. A text sort would put "-3" first and "100" before "9", so the expected
    // order shows that items are compared by number.
    list.Sort({1});
    EXPECT_EQ((std::vector<qint32>{list.Items(0), list.Items(1), list.Items(2), list.Items(3)}),
              (std::vector<qint32>{-3, 9, 10, 100}));
    // A negative key reverses the order.
    list.Sort({-1});
    EXPECT_EQ(list.Items(0), 100);
}

TEST(DoubleList, IndexOfToleratesRoundingOfArithmetic) {
    TDoubleList list;
    list.Add(1.0);
    list.Add(0.3);
    // 0.1 + 0.2 differs from 0.3 only in its last bits and still matches, while an offset of 1e-9
    // falls outside the tolerance.
    EXPECT_EQ(list.IndexOf(0.1 + 0.2), 1);
    EXPECT_EQ(list.IndexOf(0.3 + 1e-9), -1);
}

TEST(DoubleList, IndexOfNearestTakesTheFirstOnTies) {
    struct Case {
        std::vector<double> values;
        double wanted;
        int index;
    } cases[] = {
        {{}, 5.0, -1},        {{1.0}, -100.0, 0},        {{1.0, 2.0, 4.0}, 2.9, 1}, {{1.0, 3.0, 2.0}, 2.0, 2},
        {{1.0, 3.0}, 2.0, 0}, {{3.0, 1.0, 1.0}, 1.2, 1},
    };
    for (const Case& c : cases) {
        TDoubleList list;
        for (const double value : c.values)
            list.Add(value);
        // An empty list gives -1. Ties keep the earliest index: 2.0 is equally far from 1.0 and
        // 3.0 and yields 0, and in {3, 1, 1} the first 1 wins.
        EXPECT_EQ(list.IndexOfNearest(c.wanted), c.index)
            << ::testing::PrintToString(c.values) << " " << c.wanted;
    }
}

TEST(DoubleList, WithoutDuplicatesAddAndInsertSkipValuesAlreadyThere) {
    TDoubleList list;
    list.Duplicates = dupIgnore;
    EXPECT_TRUE(list.Add(0.3));
    EXPECT_FALSE(list.Add(0.1 + 0.2));
    // 0.3 is already present, so this Insert is skipped, while 7.5 goes to the front.
    list.Insert(0, 0.3);
    list.Insert(0, 7.5);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), 7.5);

    list.Duplicates = dupAccept;
    // With duplicates accepted again, Insert places the second 7.5 at index 1 even though the
    // value is already there.
    list.Insert(1, 7.5);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1), 7.5);
}

TEST(DoubleList, ValuesAreTextAndTheItemElementIsValue) {
    TDoubleList list;
    list.Add(2.5);
    list.Add(-0.125);
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("2.5"));
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("-0.125"));
    EXPECT_EQ(list.xmlItemName, QStringLiteral("Value"));
    list.Sort({1});
    EXPECT_EQ(list.Items(0), -0.125);
}

}  // namespace
