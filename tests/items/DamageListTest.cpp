/*
 * Exercises a list of typed damage ranges: adding, scaling, retyping, rolling, copying and
 * clearing. Each test builds its lists in memory and changes them step by step, so later
 * expectations rest on the earlier calls. Ranges are mostly read back as whole numbers, while
 * findComponent shows the stored fractions.
 */
#include <gtest/gtest.h>

#include "foundation/Random.h"
#include "items/DamageList.h"

namespace {

struct Range {
    int32_t min, max;
    bool operator==(const Range& other) const { return min == other.min && max == other.max; }
};

Range rangeOf(const DamageList& list, DamageType type)
{
    Range range{};
    list.getRange(type, range.min, range.max);
    return range;
}

TEST(DamageListTest, AddingKeepsTheMaximumAboveTheMinimum)
{
    DamageList list;
    list.add(0, 0, DamageType::Fire);
    EXPECT_EQ(list.getCount(), 0) << "nothing for (0, 0)";
    list.add(0, 5, DamageType::Fire);
    EXPECT_EQ(rangeOf(list, DamageType::Fire), (Range{0, 5}));
    // The limit applies to the sums: 0 + 10 = 10 and 5 + 2 = 7, so the maximum is lifted to 10.
    // Lifting the added 2 first would have given 15.
    list.add(10, 2, DamageType::Fire);
    EXPECT_EQ(rangeOf(list, DamageType::Fire), (Range{10, 10}));
    list.add(1, 1, DamageType::Cold);
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(rangeOf(list, DamageType::Magic), (Range{0, 0}));
    EXPECT_EQ(DamageList(3, 4, DamageType::Poison).getCount(), 1);
}

TEST(DamageListTest, ScalingTruncatesWhenReadAndOrdersNegativeRanges)
{
    DamageList list(3, 7, DamageType::Physical);
    list.scale(1.0f);
    EXPECT_FLOAT_EQ(list.findComponent(DamageType::Physical, false)->min, 3.0f);
    list.scale(0.5f);
    // The stored values stay fractional (1.5 and 3.5); whole numbers come from the read, which
    // cuts them to 1 and 3.
    EXPECT_FLOAT_EQ(list.findComponent(DamageType::Physical, false)->max, 3.5f);
    EXPECT_EQ(rangeOf(list, DamageType::Physical), (Range{1, 3}));

    DamageList negative(3, 7, DamageType::Physical);
    negative.scale(-1.0f);
    EXPECT_EQ(rangeOf(negative, DamageType::Physical), (Range{-7, -3}));
    int32_t low = 0, high = 0;
    negative.add(0, 2, DamageType::Lightning);
    // Totals add up the ordered ranges: -7 + 0 = -7 and -3 + 2 = -1.
    negative.getTotals(low, high);
    EXPECT_EQ(low, -7);
    EXPECT_EQ(high, -1);
    EXPECT_TRUE(negative.hasDamage()) << "the lightning";
    // With the lightning at zero, only -7 to -3 physical is left, and a negative range does not
    // count as damage.
    negative.scaleType(0.0f, DamageType::Lightning);
    EXPECT_FALSE(negative.hasDamage());
    EXPECT_FALSE(DamageList().hasDamage());

    negative.replaceType(DamageType::Physical, DamageType::Fire);
    EXPECT_EQ(rangeOf(negative, DamageType::Fire), (Range{-7, -3}));
    EXPECT_EQ(negative.findComponent(DamageType::Physical, false), nullptr);
}

TEST(DamageListTest, RollsStayInsideTheRanges)
{
    Random::seed(0, 99u);
    DamageList list(2, 5, DamageType::Physical);
    list.add(10, 10, DamageType::Fire);
    for (int i = 0; i < 500; ++i) {
        const int32_t total = list.rollTotal();
        ASSERT_GE(total, 12);
        ASSERT_LE(total, 15);
        DamageType type = DamageType::Magic;
        // Components are numbered in the order they were added, so 1 is the fire.
        EXPECT_EQ(list.rollComponent(1, &type), 10);
        EXPECT_EQ(type, DamageType::Fire);
    }
    EXPECT_EQ(list.rollComponent(7), 0);
    DamageList copy;
    copy.assign(list);
    EXPECT_EQ(rangeOf(copy, DamageType::Fire), (Range{10, 10}));
}

// Renaming a type and adding it again grows the list past the types there
// are: every component stays readable, in order, in copies too, and a
// cleared list starts empty.
TEST(DamageListTest, AListLongerThanTheTypesKeepsEveryComponent)
{
    DamageList list;
    const int rounds = 2 * damageTypeCount + 1;
    for (int i = 0; i < rounds; ++i) {
        list.add(i + 1, i + 1, DamageType::Physical);
        // The rename leaves no physical component for the next add to merge with, so each round
        // opens a new one.
        list.replaceType(DamageType::Physical, DamageType::Fire);
    }
    list.add(100, 200, DamageType::Cold);
    ASSERT_EQ(list.getCount(), rounds + 1);
    DamageList copy;
    copy.assign(list);
    // Scaling the original after the copy shows that the two share no components.
    list.scale(2.0f);
    for (int i = 0; i < rounds; ++i) {
        int32_t min = 0, max = 0;
        DamageType type = DamageType::Magic;
        copy.getComponent(i, min, max, type);
        EXPECT_EQ(min, i + 1) << i;
        EXPECT_EQ(type, DamageType::Fire) << i;
        list.getComponent(i, min, max, type);
        EXPECT_EQ(max, 2 * (i + 1)) << i;
    }
    EXPECT_EQ(rangeOf(copy, DamageType::Cold), (Range{100, 200}));
    int32_t low = 0, high = 0;
    copy.getTotals(low, high);
    // The minimums 1 to rounds sum to rounds * (rounds + 1) / 2; the cold adds its 100.
    EXPECT_EQ(low, rounds * (rounds + 1) / 2 + 100);
    copy.clear();
    EXPECT_EQ(copy.getCount(), 0);
    EXPECT_FALSE(copy.hasDamage());
    copy.add(1, 2, DamageType::Cold);
    EXPECT_EQ(copy.getCount(), 1);
    EXPECT_EQ(rangeOf(copy, DamageType::Cold), (Range{1, 2}));
}

}  // namespace
