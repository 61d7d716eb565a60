#include <gtest/gtest.h>

#include <cmath>

#include "tests/items/ItemTestSupport.h"

namespace {

using quellmoor_test::ItemFixture;
using quellmoor_test::TestOwner;

class ItemValueTest : public ItemFixture {
protected:
    // A ring worth exactly its base value.
    std::unique_ptr<quellmoor_test::TestItem> ringWorth(float base)
    {
        auto ring = make("Ring");
        ring->baseValue = base;
        ring->invalidateValue();
        return ring;
    }
};

TEST_F(ItemValueTest, ValueSumsWhatTheItemDoes)
{
    // Sword: dps (8 + 13) / (2 x 1.5) = 7 at 10 a point.
    EXPECT_EQ(make("Sword")->getValue(false), 70);
    // Plate: 18 armour at 2 a point.
    EXPECT_EQ(make("Plate")->getValue(false), 36);
    // Bag: 2 slots at 3 a point.
    EXPECT_EQ(make("Bag")->getValue(false), 6);
    // Two-handed: doubled.
    EXPECT_EQ(make("Greatsword")->getValue(false), 140);
    // Potion: the mean health gain, 15.
    EXPECT_EQ(make("Potion")->getValue(false), 15);
    // Tonic: the potion plus its effect, 10 ticks of 5 health.
    EXPECT_EQ(make("Tonic")->getValue(false), 15 + 50);
    // An item that may not leave its owner is worth nothing.
    auto heirloom = make("Heirloom");
    EXPECT_EQ(heirloom->getValue(false), 0);
    EXPECT_EQ(heirloom->getSellPrice(), 0);
}

TEST_F(ItemValueTest, StacksCountOnlyWhenTheyStack)
{
    auto potions = make("Potion");
    potions->count = 5;
    EXPECT_EQ(potions->getValue(true), 5 * potions->getValue(false));
    auto rings = make("Ring");
    rings->baseValue = 7;
    rings->count = 5;
    rings->invalidateValue();
    EXPECT_EQ(rings->getValue(true), 7) << "MaxStack 1 ignores the count";
    auto scrolls = make("Scroll");
    scrolls->count = 3;
    EXPECT_EQ(scrolls->getValue(false), 30) << "quest starters always count";
}

TEST_F(ItemValueTest, SellPriceFallsWithTheValueAndTheRepairs)
{
    // The sell percent falls from 0.5 at 0 to 0.2 at 1000 and stays there.
    const struct {
        float value;
        int sell;
    } cases[] = {{0.0f, 0}, {100.0f, 47}, {999.0f, 200}, {1000.0f, 200}, {5000.0f, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(ringWorth(c.value)->getSellPrice(), c.sell) << c.value;

    auto sword = make("Sword");
    sword->baseValue = 930;  // worth 1000 with its damage
    sword->invalidateValue();
    ASSERT_EQ(sword->getValue(false), 1000);
    EXPECT_EQ(sword->getRepairCost(), 0) << "full durability";
    EXPECT_EQ(sword->getSellPrice(), 200);
    sword->durability = 30;  // a quarter missing at 10%
    EXPECT_EQ(sword->getRepairCost(), 25);
    EXPECT_EQ(sword->getSellPrice(), 175);
    sword->durability = 0;
    EXPECT_EQ(sword->getRepairCost(), 100);
    sword->crystal = true;
    EXPECT_EQ(sword->getRepairCost(), 0) << "crystal is never repaired";
    EXPECT_EQ(make("Ring")->getRepairCost(), 0) << "no durability";

    // The repair of a cheap item costs up to 40%: floor(70 x 0.479) - ceil(70 x 0.379).
    auto cheap = make("Sword");
    cheap->durability = 0;
    EXPECT_EQ(cheap->getSellPrice(), 33 - 27);
}

TEST_F(ItemValueTest, GamblePriceIsThePlainItemPlusHalfTheMagic)
{
    auto sword = make("Sword");
    EXPECT_EQ(sword->getGamblePrice(), 70) << "no magic: the plain price";
    auto magic = make("Sword", {"Sharp", "OfBears"});
    const int plain = 70 + 5;  // Sharp's value counts in the plain price too
    const int extra = magic->getValue(false) - plain;
    ASSERT_GT(extra, 0);
    EXPECT_EQ(magic->getGamblePrice(), int(std::ceil(plain + extra * 0.5f)));
    auto potions = make("Potion");
    potions->count = 4;
    // The plain potion is worth nothing of its own; half its gain, rounded up, per potion.
    EXPECT_EQ(potions->getGamblePrice(), 4 * 8);
}

TEST_F(ItemValueTest, UpgradesCompareWithWhatIsWornAtTheFirstLocation)
{
    TestOwner owner;
    owner.inventory.setNumSlots(int(InventoryGroupIndex::Equipment), 18);
    auto ring = ringWorth(50.0f);
    EXPECT_FALSE(ring->isUpgradeFor(nullptr));
    owner.inventory.setItem(1, int(EquipedLocation::Ring2), ringWorth(500.0f).release());
    EXPECT_TRUE(ring->isUpgradeFor(&owner)) << "the first ring location is empty";
    owner.inventory.setItem(1, int(EquipedLocation::Ring1), ringWorth(50.0f).release());
    EXPECT_FALSE(ring->isUpgradeFor(&owner)) << "worth no more than what is worn";
    EXPECT_TRUE(ringWorth(51.0f)->isUpgradeFor(&owner));
    EXPECT_FALSE(ringWorth(0.0f)->isUpgradeFor(&owner));
    EXPECT_FALSE(make("Potion")->isUpgradeFor(&owner)) << "nowhere to wear it";
}

}  // namespace
