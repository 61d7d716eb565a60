// Guard items calling their monster to the user's side, and the game's
// price multipliers for food, drink and everything else.

#include <gtest/gtest.h>

#include <memory>

#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Uses the actor fixture because calling a guard needs a real player in a running game. The item
// definitions added here build on ones the fixture already supplies.
class ItemGuardPriceTest : public ActorFixture {
protected:
    std::string extraEntries() const override
    {
        // AleMug inherits from FoodBread and changes only its type to Drink, so a different
        // multiplier can come only from the type.
        return "HoundWhistle { Base ItemCommon  ItemType Guard  CanBeUsed 1  MaxStack 1  ItemLevel 1 }\n"
               "AleMug { Base FoodBread  ItemType Drink }\n";
    }
    std::unique_ptr<Item> make(const char* name)
    {
        return std::unique_ptr<Item>(Item::createFromEntry(Database::instance()->getEntry(name)));
    }
};

TEST_F(ItemGuardPriceTest, AGuardItemCallsARarePetThatFollowsItsUser)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    std::unique_ptr<Item> whistle = make("HoundWhistle");
    ASSERT_NE(whistle, nullptr);
    // The definition makes the whistle a guard item, but the monster it calls comes from this
    // link, set on the single item.
    whistle->setLinkedEntry(Database::instance()->getEntry("MonsterFenHound"));

    Actor* hound = Actor::cast(whistle->summonGuard(player));
    ASSERT_NE(hound, nullptr);
    // The hound must be registered in the game under its own number, not merely created.
    EXPECT_EQ(game->getEntityTable().get(hound->entityNumber), hound);
    EXPECT_EQ(hound->getMonsterType(), type("MonsterFenHound"));
    EXPECT_EQ(hound->getMonsterRarity(), MonsterRarity::Rare);
    EXPECT_TRUE(hound->isPet());
    EXPECT_EQ(hound->solidType, int32_t(SolidType::Pet));
    EXPECT_FALSE(hound->shouldSave());
    EXPECT_EQ(hound->getLeader(false), player);
    // Up to four grid cells from the player, with one unit of tolerance.
    EXPECT_LE(hound->position.getDistanceTo(player->position), 4.0f * rules->GridSize + 1.0f);

    // Without a monster behind it, or with another kind of entry, nothing comes.
    const int before = game->getEntityTable().count();
    whistle->setLinkedEntry(nullptr);
    EXPECT_EQ(whistle->summonGuard(player), nullptr);
    whistle->setLinkedEntry(Database::instance()->getEntry("FoodBread"));
    EXPECT_EQ(whistle->summonGuard(player), nullptr);
    EXPECT_EQ(game->getEntityTable().count(), before);
}

TEST_F(ItemGuardPriceTest, PricesFollowTheGamesMultiplierForTheirKind)
{
    std::unique_ptr<Item> bread = make("FoodBread");
    std::unique_ptr<Item> ale = make("AleMug");
    std::unique_ptr<Item> potion = make("PotionHealing1");
    ASSERT_TRUE(bread && ale && potion);
    // Read before the multipliers change. The later checks thus also show that a price asked for
    // once does not stay fixed.
    const int breadValue = bread->getValue(false);
    const int aleValue = ale->getValue(false);
    const int potionValue = potion->getValue(false);
    ASSERT_GT(breadValue, 0);
    ASSERT_GT(aleValue, 0);
    ASSERT_GT(potionValue, 0);

    game->FoodPriceMult = 2.0f;
    game->DrinkPriceMult = 3.0f;
    game->ItemPriceMult = 0.5f;
    EXPECT_EQ(bread->getValue(false), breadValue * 2);
    EXPECT_EQ(ale->getValue(false), aleValue * 3);
    // Integer form of halving upwards: a value of 15 gives 8, a value of 10 gives 5.
    EXPECT_EQ(potion->getValue(false), (potionValue + 1) / 2);  // rounded up
}

}  // namespace
}  // namespace quellmoor_test
