/*
 * Checks the parts of GameBase that work without a running game: its starting values, the winter
 * test on the day number, the swapping of trade sides and deletion through a base pointer. It also
 * runs removeTradeItemsOfSide on a small local line type. The objects are built directly, with no
 * services or database set up first.
 */
#include "rules/GameBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// removeTradeItemsOfSide takes this local type and picks lines by their side. The values differ
// from line to line, which lets the test tell the survivors apart.
struct Line {
    TradeSide side;
    int32_t type;
    int32_t value;
};

TEST(GameBaseTest, StartsWithNeutralPricesAndNoBaseline)
{
    GameBase game;
    EXPECT_EQ(game.FoodPriceMult, 1.0f);
    EXPECT_EQ(game.DrinkPriceMult, 1.0f);
    EXPECT_EQ(game.ItemPriceMult, 1.0f);
    EXPECT_EQ(game.covenantDifficulty, 1);
    for (int i = 0; i < networkObjectTypeCount; ++i)
        EXPECT_EQ(game.getBaseline(NetworkObjectType(i)), nullptr) << i;
}

TEST(GameBaseTest, WinterIsTheFirstNinetyDays)
{
    GameBase game;
    // Days 89 and 90 lie on either side of the limit: counted from day 0, day 89 is the ninetieth.
    const struct {
        int day;
        bool winter;
    } cases[] = {{0, true}, {89, true}, {90, false}, {359, false}};
    for (const auto& c : cases) {
        game.day = c.day;
        EXPECT_EQ(game.isWinter(), c.winter) << c.day;
    }
}

TEST(GameBaseTest, OtherTradeSideSwapsThePartiesOnly)
{
    EXPECT_EQ(GameBase::getOtherTradeSide(TradeSide::First), TradeSide::Second);
    EXPECT_EQ(GameBase::getOtherTradeSide(TradeSide::Second), TradeSide::First);
    EXPECT_EQ(GameBase::getOtherTradeSide(TradeSide::Both), TradeSide::Both);
    // A side read from a message may be any number.
    EXPECT_EQ(GameBase::getOtherTradeSide(TradeSide(-1)), TradeSide::Both);
    EXPECT_EQ(GameBase::getOtherTradeSide(TradeSide(7)), TradeSide::Both);
}

TEST(GameBaseTest, RemovingOneSideKeepsTheOrderOfTheRest)
{
    Array<Line> lines = {
        {TradeSide::First, 6, 100}, {TradeSide::Second, 7, 3},  {TradeSide::First, 1, 5},
        {TradeSide::Both, 2, 0},    {TradeSide::Second, 8, 40}, {TradeSide::First, 7, 9},
    };
    // First stands at positions 0, 2 and 5, so the values 3, 0 and 40 stay, in that order.
    removeTradeItemsOfSide(lines, TradeSide::First);
    ASSERT_EQ(lines.count(), 3);
    EXPECT_EQ(lines[0].value, 3);
    EXPECT_EQ(lines[1].value, 0);
    EXPECT_EQ(lines[2].value, 40);

    removeTradeItemsOfSide(lines, TradeSide::First);  // nothing left of that side
    EXPECT_EQ(lines.count(), 3);
    removeTradeItemsOfSide(lines, TradeSide::Second);
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines[0].side, TradeSide::Both);
}

}  // namespace

namespace {

// A game with a member of its own that must be let go.
struct OwningGame : GameBase {
    explicit OwningGame(bool& ended) : ended(ended) {}
    ~OwningGame() override { ended = true; }
    // Refers to a flag outside the object, so the result can still be read after the delete.
    bool& ended;
    std::vector<int> held = std::vector<int>(64, 1);
};

TEST(GameBaseTest, AGameDeletedThroughItsBaseRunsItsOwnDestructor)
{
    bool ended = false;
    GameBase* game = new OwningGame(ended);
    delete game;
    EXPECT_TRUE(ended);
}

}  // namespace
