// Server items: using potions from a stack, wear in combat, broken items,
// and the skills items fire on their wearer's hits.

#include <gtest/gtest.h>

#include <climits>

#include "foundation/EventSystem.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "skills/Skill.h"
#include "tests/entities/ServerEffectSupport.h"

namespace quellmoor_test {
namespace {

// Feeds rule keys and a small set of definitions to the server effect fixture through two
// overrides, and owns the items that are tested outside an inventory.
class ServerItemTest : public ServerEffectFixture {
protected:
    // Turns wear on and starts items at full durability, so the Blade begins with exactly 2
    // points.
    std::string extraKeys() const override
    {
        return "    UseDurability 1\n    InitDurabilityMin 1\n    InitDurabilityMax 1\n";
    }
    // The chances are set so nothing is left to luck: at 100 the Blade wears on each hit, and at 1
    // OfSparks fires on each hit that qualifies. Spark's reuse time lets tests see that it fired,
    // because it is then no longer ready. PairSet needs two pieces for its bonus and SoloSet just
    // one.
    std::string entries() const override
    {
        return "ItemRoot { Type Item  BaseOnly 1  ItemType Other  ItemRequirement None  ItemTimer None  MaxStack 1\n"
               "           ModifiersAllowed 1  ValueMult 1 }\n"
               "Tonic { Base ItemRoot  ItemType Potion  CanBeUsed 1  MaxStack 10  MinHealthGainBase 10\n"
               "        MaxHealthGainBase 10  ItemTimer HealthPotion  ItemTimerTime 5 }\n"
               "Blade { Base ItemRoot  ItemType HandPrimary  ItemRequirement WeaponSword  MinDamageBase 4\n"
               "        MaxDamageBase 6  Speed 1  DurabilityBase 2  DamageChanceOnHit 100\n"
               "        DamageChanceWhenHit 100 }\n"
               "OfSparks { Type MagicModifier  RequirementsMult 1  OnHitSkill Spark  SkillChance 1\n"
               "           SkillLevelBase 2 }\n"
               "Buckler { Base ItemRoot  ItemType HandSecondary  ItemRequirement Shield  ArmorBase 3\n"
               "          DurabilityBase 5 }\n"
               "PairSet { PartialBonusCount 2  PartialBonusStatusEffect PairBonus  Item Cap  Item Glove }\n"
               "Cap { Base ItemRoot  ItemType Head  Set PairSet }\n"
               "Glove { Base ItemRoot  ItemType Hands  Set PairSet }\n"
               "SoloSet { PartialBonusCount 1  PartialBonusStatusEffect SoloBonus  Item Boot }\n"
               "Boot { Base ItemRoot  ItemType Feet  Set SoloSet }\n" +
               effect("PairBonus", "    EffectType OnlyOne\n    GroupName PairBonus\n    Forever 1\n"
                                   "    ItemSetEffect 1\n") +
               effect("SoloBonus", "    EffectType OnlyOne\n    GroupName SoloBonus\n    Forever 1\n"
                                   "    ItemSetEffect 1\n") +
               skill("Spark", "    Self 1\n    ReuseTime 3\n");
    }
    // The fixture keeps ownership and the returned pointer lasts until the test ends, even when
    // the vector grows. Do not put such an item into an inventory, which would own it a second
    // time; those tests call createFromEntry themselves.
    Item* make(const char* name)
    {
        items.emplace_back(Item::createFromEntry(Database::instance()->getEntry(name)));
        return items.back().get();
    }
    // Hands the item a hit event directly, without sending it through the event system, and so
    // releases it here. The arguments are read back in the order written: the victim, two integers
    // with the attack flag as the second, then a final 0.
    void hitWith(Item* item, Sentient* owner, Sentient* victim, bool attack)
    {
        Event* event = EventSystem::instance()->createEvent(Sentient::successfulHitEvent);
        event->writeSafeClass(victim);
        event->writeInt32(10);
        event->writeInt32(attack ? 1 : 0);
        event->writeInt32(0);
        item->onOwnerEvent(event, owner);
        EventSystem::instance()->releaseEvent(event);
    }
    std::vector<std::unique_ptr<Item>> items;
};

TEST_F(ServerItemTest, PotionsFromAStackAreUsedUpOneByOneAndTheLastIsDeleted)
{
    EffectHolder* user = spawnHolder();
    Inventory inventory;
    inventory.setOwner(user);
    inventory.setNumSlots(int(InventoryGroupIndex::Main), 4);
    Item* tonic = Item::createFromEntry(Database::instance()->getEntry("Tonic"));
    ASSERT_NE(tonic, nullptr);
    tonic->count = 2;
    inventory.setItem(int(InventoryGroupIndex::Main), 0, tonic);

    user->setHealth(500);
    // The result tells whether the stack was used up, not whether the potion worked: here one is
    // drunk, health goes from 500 to 510, and the answer is still false.
    EXPECT_FALSE(inventory.useItem(int(InventoryGroupIndex::Main), 0, user, user));
    EXPECT_EQ(user->getHealthNow(), 510);
    EXPECT_EQ(tonic->count, 1);

    // At full health nothing is drunk.
    user->setHealth(1000);
    EXPECT_FALSE(inventory.useItem(int(InventoryGroupIndex::Main), 0, user, user));
    EXPECT_EQ(tonic->count, 1);

    // The last one leaves its slot and is deleted (the sanitizer build sees a leak otherwise).
    user->setHealth(500);
    // From here on tonic points to a deleted item, so the checks ask the slot instead.
    EXPECT_TRUE(inventory.useItem(int(InventoryGroupIndex::Main), 0, user, user));
    EXPECT_EQ(inventory.getItem(int(InventoryGroupIndex::Main), 0), nullptr);
    EXPECT_FALSE(inventory.useItem(int(InventoryGroupIndex::Main), 0, user, user));
}

TEST_F(ServerItemTest, DamageAddedToAWearersSumSaturates)
{
    Item* blade = make("Blade");
    ASSERT_NE(blade, nullptr);
    for (int stat : {int(CharacterStat::MinDamage), int(CharacterStat::MaxDamage)}) {
        // One below the limit, so the Blade's damage, with bases of 4 and 6, would overflow a
        // plain addition.
        int value = INT_MAX - 1;
        blade->addStatContribution(stat, value, 1);
        EXPECT_EQ(value, INT_MAX) << "a sum of other equipment near the limit";
    }
}

TEST_F(ServerItemTest, ASetBonusComesFromAFullSetWornInAnyPosition)
{
    EffectHolder* wearer = spawnHolder();
    ASSERT_NE(wearer, nullptr);
    Inventory* worn = wearer->getServerInventory();
    ASSERT_NE(worn, nullptr);
    const int equipment = int(InventoryGroupIndex::Equipment);
    EXPECT_FALSE(wearer->applyEquipmentSetBonuses()) << "nothing worn";
    // The inventory takes over the item, so it is created directly rather than with make.
    worn->setItem(equipment, 0, Item::createFromEntry(Database::instance()->getEntry("Cap")));
    EXPECT_FALSE(wearer->applyEquipmentSetBonuses()) << "one piece of two";
    EXPECT_TRUE(wearer->getStatusEffectList().empty());
    // A set of one piece, in the last position with every one before it
    // but the first empty.
    const int last = Sentient::equipmentPositions - 1;
    worn->setItem(equipment, last, Item::createFromEntry(Database::instance()->getEntry("Boot")));
    EXPECT_TRUE(wearer->applyEquipmentSetBonuses());
    // Only the one-piece set pays out; the Cap still lacks its partner.
    EXPECT_EQ(wearer->getStatusEffectList().size(), 1u);
    // Calling again must not stack the bonus, and the false result says that nothing was added.
    EXPECT_FALSE(wearer->applyEquipmentSetBonuses()) << "the bonus holds already";
    EXPECT_EQ(wearer->getStatusEffectList().size(), 1u);
}

TEST_F(ServerItemTest, WearBreaksItemsAndBrokenItemsAddNothing)
{
    EffectHolder* owner = spawnHolder();
    EffectHolder* foe = spawnHolder(11.0f, 10.0f);
    Item* blade = make("Blade");
    ASSERT_NE(blade, nullptr);
    ASSERT_EQ(blade->durability, 2);
    // Shows that the intact Blade does add damage, so the zero found later is due to it being
    // broken.
    int minDamage = 0;
    blade->addStatContribution(int(CharacterStat::MinDamage), minDamage, 1);
    EXPECT_GT(minDamage, 0);

    blade->wearOnHit(owner, nullptr);  // no target: no wear
    EXPECT_EQ(blade->durability, 2);
    blade->wearOnHit(owner, foe);
    EXPECT_EQ(blade->durability, 1);
    // Being hit costs a point just as hitting does, which takes the Blade from 1 to 0.
    blade->wearWhenHit(owner, 0);
    EXPECT_EQ(blade->durability, 0);
    EXPECT_TRUE(blade->isBroken());
    // Durability stops at 0 and does not go negative.
    blade->wearOnHit(owner, foe);
    EXPECT_EQ(blade->durability, 0);

    DamageList list;
    blade->addDamageTo(1, list);
    // Starting at -1 proves that getRange wrote the 0.
    int low = -1, high = -1;
    list.getRange(DamageType::Physical, low, high);
    EXPECT_EQ(high, 0);
    int value = 0;
    blade->addStatContribution(int(CharacterStat::MinDamage), value, 1);
    EXPECT_EQ(value, 0);
    // The modifier goes on while the Blade is broken, so a skill exists that could fire. It has to
    // be added, applied and built in that order before getOnHitSkill has anything to return.
    ASSERT_TRUE(blade->addMagicModifier(Database::instance()->getEntry("OfSparks"), 0.5f, true));
    blade->applyMagicModifiers();
    blade->buildSkills();
    hitWith(blade, owner, foe, true);
    ASSERT_NE(blade->getOnHitSkill(), nullptr);
    EXPECT_TRUE(blade->getOnHitSkill()->isReady());  // a broken item fires nothing

    blade->repair(owner);
    EXPECT_EQ(blade->durability, 2);
    EXPECT_FALSE(blade->isBroken());

    // With the rule off even a certain chance costs nothing, so durability stays at the repaired
    // 2.
    GameRules::instance()->UseDurability = false;
    blade->wearOnHit(owner, foe);
    EXPECT_EQ(blade->durability, 2);
}

TEST_F(ServerItemTest, ShieldsAndWeaponsWearOnTheirAvoidanceKinds)
{
    Item* blade = make("Blade");
    Item* buckler = make("Buckler");
    // Indexed by the numeric value of AvoidanceKind, so reordering that enum means reordering both
    // tables. Kind 2 is the one that tells them apart: it wears the weapon but not the shield.
    const bool weapon[] = {false, true, true, true, false};
    const bool shield[] = {false, true, false, true, false};
    for (int kind = 0; kind <= 4; ++kind) {
        EXPECT_EQ(blade->wearsOnAvoid(AvoidanceKind(kind)), weapon[kind]) << kind;
        EXPECT_EQ(buckler->wearsOnAvoid(AvoidanceKind(kind)), shield[kind]) << kind;
    }
}

TEST_F(ServerItemTest, OnHitSkillsFireOnRegularHitsAtTheirOwnLevel)
{
    EffectHolder* owner = spawnHolder();
    EffectHolder* foe = spawnHolder(11.0f, 10.0f);
    Item* blade = make("Blade");
    ASSERT_TRUE(blade->addMagicModifier(Database::instance()->getEntry("OfSparks"), 0.5f, true));
    blade->applyMagicModifiers();
    blade->buildSkills();
    Skill* spark = blade->getOnHitSkill();
    ASSERT_NE(spark, nullptr);
    // The level comes from the modifier's SkillLevelBase of 2.
    EXPECT_EQ(spark->getCurrentLevel(), 2);
    // The hit without the attack flag has to come first: once Spark has fired it stays unready for
    // its reuse time, and this check could no longer tell the two cases apart.
    hitWith(blade, owner, foe, false);
    EXPECT_TRUE(spark->isReady());
    hitWith(blade, owner, foe, true);
    EXPECT_FALSE(spark->isReady());
}

}  // namespace
}  // namespace quellmoor_test
