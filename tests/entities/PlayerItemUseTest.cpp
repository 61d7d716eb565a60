// A player using items: the shared cooldown of a kind of potion, kept even
// when the drink finds its user at full health, and quest items without
// quests.

#include <gtest/gtest.h>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

class PlayerItemUseTest : public ActorFixture {
protected:
    // A potion stack placed in the player's first bag.
    Item* givePotions(Player* player, int count)
    {
        Item* potion = Item::createFromEntry(Database::instance()->getEntry("PotionHealing1"));
        if (!potion)
            return nullptr;
        potion->count = count;
        // A bag's worth of room, as a worn bag would give.
        if (player->getInventory()->getNumSlots(int(InventoryGroupIndex::Bag1)) == 0)
            player->getInventory()->setNumSlots(int(InventoryGroupIndex::Bag1), 4);
        if (player->getInventory()->addItem(potion, int(InventoryGroupIndex::Bag1)) != 0) {
            delete potion;
            return nullptr;
        }
        return potion;
    }
    static bool use(Player* player, Item* item)
    {
        return player->getServerInventory()->useItem(item->group, item->slot, player, player);
    }
};

TEST_F(PlayerItemUseTest, APotionStartsItsKindsCooldownEvenAtFullHealth)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    Item* potions = givePotions(player, 3);
    ASSERT_NE(potions, nullptr);
    ASSERT_EQ(potions->itemTimer, ItemTimer::HealthPotion);
    ASSERT_FALSE(potions->isUnidentified());

    player->health = player->maxHealth;
    EXPECT_FALSE(use(player, potions));
    EXPECT_EQ(potions->count, 3) << "nothing drunk at full health";
    EXPECT_FALSE(player->canUseItemTimer(ItemTimer::HealthPotion)) << "but the cooldown runs";
    EXPECT_TRUE(player->canUseItemTimer(ItemTimer::ManaPotion));
    EXPECT_TRUE(player->canUseItemTimer(ItemTimer::None));

    // While it runs no potion of the kind is drunk, hurt or not.
    player->health = player->maxHealth / 2;
    const int hurt = player->health;
    EXPECT_FALSE(use(player, potions));
    EXPECT_EQ(player->health, hurt);
    EXPECT_EQ(potions->count, 3);

    tick(int(potions->itemTimerTime / 0.05f) + 2);
    EXPECT_TRUE(player->canUseItemTimer(ItemTimer::HealthPotion));
    EXPECT_FALSE(use(player, potions));
    EXPECT_GT(player->health, hurt);
    EXPECT_EQ(potions->count, 2);
}

}  // namespace
}  // namespace quellmoor_test

namespace quellmoor_test {
namespace {

class EgoWeaponTest : public ActorFixture {
protected:
    Actor* makeHound()
    {
        MonsterType* type = rules->findMonsterType("MonsterFenHound");
        return type ? Actor::create(type, 1, false) : nullptr;
    }
};

TEST_F(EgoWeaponTest, AnEgoWeaponGrowsWithKillsUpToItsOwnersLevel)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    Item* weapon = player->getEquippedItem(int(EquipedLocation::HandPrimary));
    ASSERT_NE(weapon, nullptr);
    std::unique_ptr<Actor> hound(makeHound());
    ASSERT_NE(hound, nullptr);
    rules->MinEgoWeaponLevelChance = 1.0f;  // every allowed kill counts
    weapon->ego = true;
    weapon->egoLevelRequirement = 1;
    player->setStat(CharacterStat::Level, 3);
    const int before = weapon->getMaxDamage(0);

    // A kill made with a skill the owner does not have does not count.
    player->onKilledEntity(hound.get(), false, nullptr);
    EXPECT_EQ(weapon->egoLevelRequirement, 1);
    player->onKilledEntity(hound.get(), true, nullptr);
    EXPECT_EQ(weapon->egoLevelRequirement, 2);
    EXPECT_GE(weapon->getMaxDamage(0), before);
    player->onKilledEntity(hound.get(), true, nullptr);
    EXPECT_EQ(weapon->egoLevelRequirement, 3);
    // At the owner's level it stops.
    player->onKilledEntity(hound.get(), true, nullptr);
    EXPECT_EQ(weapon->egoLevelRequirement, 3);

    // Only ego weapons grow.
    weapon->ego = false;
    player->setStat(CharacterStat::Level, 10);
    player->onKilledEntity(hound.get(), true, nullptr);
    EXPECT_EQ(weapon->egoLevelRequirement, 3);
}

}  // namespace
}  // namespace quellmoor_test
