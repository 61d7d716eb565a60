// Worn items in a sentient's fights: what they add to its sheet and to the
// damage of its attacks, how they wear when a player is hit or avoids a
// blow, and the owner's combat events reaching them.

#include <gtest/gtest.h>

#include "items/Inventory.h"
#include "items/Item.h"
#include "tests/entities/CombatFixture.h"

namespace quellmoor_test {
namespace {

// A fighter that counts as a player for the wear rules.
class WearingSentient : public TestSentient {
public:
    // The answer comes from a field, so a test can turn a spawned fighter into a non-player and
    // leave all else about it equal.
    bool isPlayer() const override { return player; }
    bool player = true;
};

// Adds a few items to the combat fixture's data, with helpers that spawn a fighter, put an item
// straight into an equipment slot and total up an attack's damage. The tests compare against
// values the items report themselves, not against the numbers in the entries.
class EquipmentCombatTest : public CombatFixture {
protected:
    std::string extraKeys() const override
    {
        // The keys are appended to the base fixture's, which stay in force. With both initial
        // limits at 1 an item starts at full durability, which the wear test relies on when it
        // compares the unworn plate with its maximum.
        return CombatFixture::extraKeys() + "    UseDurability 1\n    InitDurabilityMin 1\n    InitDurabilityMax 1\n";
    }
    std::string extraEntries() const override
    {
        // GearRoot only holds the shared keys that the three items inherit. The wear chances of
        // 100 on Plate and Targe keep that roll from deciding a test.
        return "GearRoot { Type Item  BaseOnly 1  ItemType Other  ItemRequirement None  ItemTimer None  MaxStack 1\n"
               "           ModifiersAllowed 1  ValueMult 1  AlwaysIdentified 1 }\n"
               "Sword { Base GearRoot  ItemType HandPrimary  ItemRequirement None  MinDamageBase 4  MaxDamageBase 6\n"
               "        Speed 1  DurabilityBase 20 }\n"
               "Plate { Base GearRoot  ItemType Chest  ItemRequirement None  ArmorBase 12  DurabilityBase 400\n"
               "        DamageChanceWhenHit 100 }\n"
               "Targe { Base GearRoot  ItemType HandSecondary  ItemRequirement Shield  ArmorBase 2\n"
               "        DurabilityBase 50  DamageChanceOnHardMiss 100 }\n"
               "Leech { Type MagicModifier  RequirementsMult 1  LifeStealPerHitBase 3 }\n";
    }

    WearingSentient* spawnWearer(float x, float y)
    {
        auto* s = new WearingSentient;
        s->setClass(0, false);
        // Vitality has to be set before updateStats, which works out the sheet from it.
        s->stats.setStat(int(CharacterStat::BaseVitality), 10);
        s->updateStats(true);
        s->setPosition(Position(1, Vector2(x, y)));
        s->setGridPosition(s->position);
        // When the game refuses the entity it is still the caller's to delete. Tests must check
        // for the null this returns.
        if (game->addEntity(s, false, false) == -1) {
            delete s;
            return nullptr;
        }
        return s;
    }
    static Item* equip(Sentient* s, const char* name, EquipedLocation place)
    {
        Item* item = Item::createFromEntry(Database::instance()->getEntry(name));
        if (!item)
            return nullptr;
        s->getInventory()->setItem(int(InventoryGroupIndex::Equipment), int(place), item);
        // Placing the item does not by itself bring the sheet up to date for the checks, so the
        // stats are worked out again here.
        s->updateStats(false);
        return item;
    }
    static void damageRange(Sentient* s, int& low, int& high)
    {
        DamageList list;
        s->getDamage(nullptr, nullptr, list);
        list.getTotals(low, high);
    }
};

TEST_F(EquipmentCombatTest, ASwordWornJoinsTheDamageOfAnAttackAndTheSheet)
{
    WearingSentient* fighter = spawnWearer(10.0f, 10.0f);
    ASSERT_NE(fighter, nullptr);
    ASSERT_NE(fighter->getServerInventory(), nullptr);
    int low = 0, high = 0;
    damageRange(fighter, low, high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 4);

    Item* sword = equip(fighter, "Sword", EquipedLocation::HandPrimary);
    ASSERT_NE(sword, nullptr);
    damageRange(fighter, low, high);
    // The bare fighter deals 1 to 4, and the sword's own minimum and maximum are added to these
    // ends. The sheet must then show the same two totals as the attack.
    EXPECT_EQ(low, 1 + sword->getMinDamage(0));
    EXPECT_EQ(high, 4 + sword->getMaxDamage(0));
    EXPECT_EQ(fighter->getStat(CharacterStat::MinDamage), low);
    EXPECT_EQ(fighter->getStat(CharacterStat::MaxDamage), high);

    // Worn armour raises the sheet's armour by its own value; a broken piece adds nothing.
    const int bare = fighter->getStat(CharacterStat::Armor);
    Item* plate = equip(fighter, "Plate", EquipedLocation::Chest);
    ASSERT_NE(plate, nullptr);
    ASSERT_GT(plate->getArmor(), 0);
    EXPECT_EQ(fighter->getStat(CharacterStat::Armor), bare + plate->getArmor());
    plate->durability = 0;
    // Durability is written directly, so the sheet has to be refreshed before the loss shows. The
    // plate is still in its slot; only its armour no longer counts.
    fighter->updateStats(false);
    EXPECT_EQ(fighter->getStat(CharacterStat::Armor), bare);
}

TEST_F(EquipmentCombatTest, APlayersArmourWearsWhenHitAndOtherSentientsDoNot)
{
    WearingSentient* player = spawnWearer(10.0f, 10.0f);
    WearingSentient* monster = spawnWearer(30.0f, 10.0f);
    ASSERT_TRUE(player && monster);
    monster->player = false;
    Item* worn = equip(player, "Plate", EquipedLocation::Chest);
    Item* kept = equip(monster, "Plate", EquipedLocation::Chest);
    ASSERT_TRUE(worn && kept);
    const int full = worn->durability;
    // More than 60 points are needed so that 60 hits, at one point each, cannot break the plate.
    ASSERT_GT(full, 60);
    // One position in 18 is drawn per hit: over 60 hits the chest is all but sure to come up.
    for (int i = 0; i < 60; ++i) {
        // Hits of amount 0 are enough to cause wear, and they keep both fighters alive through all
        // 60 rounds.
        player->takeHit(Hit{.amount = 0, .source = monster});
        monster->takeHit(Hit{.amount = 0, .source = player});
    }
    EXPECT_LT(worn->durability, full);
    // Losing fewer than 60 points shows that some hits were drawn for another position than the
    // chest.
    EXPECT_GT(worn->durability, full - 60);
    EXPECT_EQ(kept->durability, kept->getMaxDurability());
}

TEST_F(EquipmentCombatTest, AnAvoidedBlowWearsTheShieldForItsKindsElseTheWeapon)
{
    WearingSentient* player = spawnWearer(10.0f, 10.0f);
    ASSERT_NE(player, nullptr);
    Item* sword = equip(player, "Sword", EquipedLocation::HandPrimary);
    Item* targe = equip(player, "Targe", EquipedLocation::HandSecondary);
    ASSERT_TRUE(sword && targe);
    // The Sword entry gives no such chance, so it is set to certainty here; otherwise the parry
    // might leave the weapon unworn.
    sword->damageChanceOnHardMiss = 1.0f;
    const int swordFull = sword->durability, targeFull = targe->durability;
    player->onAttackAvoided(nullptr, AvoidanceKind::Block);  // a block: the shield
    EXPECT_EQ(targe->durability, targeFull - 1);
    EXPECT_EQ(sword->durability, swordFull);
    player->onAttackAvoided(nullptr, AvoidanceKind::Parry);  // a parry: not the shield's kind, so the weapon
    // The losses add up over both calls: the shield still stands at one point lost from the block,
    // and the sword now loses its first.
    EXPECT_EQ(targe->durability, targeFull - 1);
    EXPECT_EQ(sword->durability, swordFull - 1);
}

TEST_F(EquipmentCombatTest, TheOwnersHitsReachItsEquippedItems)
{
    WearingSentient* fighter = spawnWearer(10.0f, 10.0f);
    WearingSentient* foe = spawnWearer(11.0f, 10.0f);
    ASSERT_TRUE(fighter && foe);
    Item* sword = equip(fighter, "Sword", EquipedLocation::HandPrimary);
    ASSERT_NE(sword, nullptr);
    sword->lifeStealPerHit = 3.0f;
    // The gap of 10 leaves room for the heal to show: 10 below the maximum plus 3 stolen gives 7
    // below. The second call still has 7 points of room, so a wrong heal would be seen there too.
    fighter->health = fighter->maxHealth - 10;
    fighter->onDamageDealt(5, foe, true, false, false, false, false);
    EXPECT_EQ(fighter->health, fighter->maxHealth - 7);
    // A hit that was dealt over time steals nothing.
    fighter->onDamageDealt(5, foe, false, false, false, false, true);
    EXPECT_EQ(fighter->health, fighter->maxHealth - 7);
}

}  // namespace
}  // namespace quellmoor_test
