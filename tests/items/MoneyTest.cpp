/*
 * Checks how copper amounts split into coins, 100 copper to a silver and 100 silver to a gold, and
 * how the price texts are put together. Expected texts are built from ColorSystem's own codes, so
 * they follow a change of colour. The $$ keys are expected as they stand, since no language
 * replaces them here.
 */
#include <gtest/gtest.h>

#include "foundation/ColorSystem.h"
#include "items/Money.h"

namespace {

String c(ColorType color)
{
    return ColorSystem::getColorCode(color);
}

TEST(MoneyTest, AmountsSplitIntoCoins)
{
    const struct {
        int32_t amount, gold, silver, copper;
    } cases[] = {{0, 0, 0, 0},     {-250, 0, 0, 0},  {99, 0, 0, 99},
                 {10203, 1, 2, 3}, {10000, 1, 0, 0}, {INT32_MAX, 214748, 36, 47}};
    for (const auto& k : cases) {
        // Starting at -1 exposes an output that splitMoney leaves unwritten.
        int32_t gold = -1, silver = -1, copper = -1;
        splitMoney(k.amount, gold, silver, copper);
        EXPECT_EQ(gold, k.gold) << k.amount;
        EXPECT_EQ(silver, k.silver) << k.amount;
        EXPECT_EQ(copper, k.copper) << k.amount;
        // A debt splits into zeros, so -250 cannot be joined back.
        if (k.amount > 0) {
            EXPECT_EQ(joinMoney(gold, silver, copper), k.amount);
        }
    }
}

TEST(MoneyTest, PriceTextsShowEachCoinKindInItsColour)
{
    const String pop = c(ColorType::Pop);
    const String gold = c(ColorType::Gold), silver = c(ColorType::Silver), copper = c(ColorType::Copper);
    EXPECT_EQ(formatMoney(0, false), copper + "0$$CP$$" + pop);
    // The flag adds a space after gold and silver but none after copper, as the -250 case below
    // shows.
    EXPECT_EQ(formatMoney(10000, true), gold + "1$$GP$$ " + pop);
    EXPECT_EQ(formatMoney(10001, false), gold + "1$$GP$$" + pop + copper + "1$$CP$$" + pop);
    EXPECT_EQ(formatMoney(-250, true),
              c(ColorType::Red) + "-" + pop + silver + "2$$SP$$ " + pop + copper + "50$$CP$$" + pop);
    // The one debt without a positive twin shows as the largest amount.
    EXPECT_EQ(formatMoney(INT32_MIN, false), c(ColorType::Red) + "-" + pop + formatMoney(INT32_MAX, false));

    // Zeros between coins stay and leading ones go: 10001 gives 1/0/1, while 205 gives 2/5.
    EXPECT_EQ(formatMoneyCompact(10001), gold + "1/" + silver + "0/" + copper + "1" + pop);
    EXPECT_EQ(formatMoneyCompact(5), copper + "5" + pop);
    EXPECT_EQ(formatMoneyCompact(205), silver + "2/" + copper + "5" + pop);

    // Without a language there is no plural ending.
    EXPECT_EQ(formatMoneyLong(1), copper + "1 $$CopperPiece$$" + pop);
    EXPECT_EQ(formatMoneyLong(20100), gold + "2 $$GoldPiece$$\n" + silver + "1 $$SilverPiece$$\n" + pop);
    EXPECT_EQ(formatCoinExchange(), copper + "100 $$CopperPieces$$" + pop + " = " + silver + "1 $$SilverPiece$$" + pop +
                                        "\n" + silver + "100 $$SilverPieces$$" + pop + " = " + gold +
                                        "1 $$GoldPiece$$" + pop + "\n");
}

}  // namespace
