/*
 * Lets item code run without a game or a real character behind it. The item and inventory doubles
 * return a null game, the owner answers from public fields, and the owner and its inventory point
 * at each other, so calls can go both ways. The fixture loads rules and definitions from the text
 * below, after which its make helpers build items from entry names. Tests elsewhere, such as
 * ItemValueTest, expect exact results worked out from these numbers, so changing one here changes
 * what they must expect.
 */
#pragma once
// Small doubles of the item and inventory sides, an owner whose answers a
// test sets, and a definition database of items, modifiers and effects with
// the game rules loaded from it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "foundation/Stats.h"
#include "items/InventoryBase.h"
#include "items/InventoryOwner.h"
#include "items/ItemBase.h"
#include "tests/rules/GameRulesFixture.h"

namespace quellmoor_test {

// Code reached through this item has to manage with a null game.
class TestItem : public ItemBase {
public:
    GameBase* getGame() const override { return nullptr; }
};

// Items the inventory creates for itself are TestItems too, so they also report no game.
// createItem returns a plain new object for its caller to own.
class TestInventory : public InventoryBase {
public:
    void setOwner(InventoryOwner* newOwner) override { owner = newOwner; }
    InventoryOwner* getOwner() const override { return owner; }
    ItemBase* createItem() override { return new TestItem; }
    GameBase* getGame() const override { return nullptr; }

private:
    // Borrowed: the inventory does not delete its owner.
    InventoryOwner* owner = nullptr;
};

// A character with statistics, modes and permissions set by the test; it
// records the hooks it is told.
class TestOwner : public InventoryOwner {
public:
    // The statistics are sized before any is set. The loop relies on Strength to Spirit being
    // consecutive enum values and sets each to 20, and the level is 20 as well. The inventory
    // keeps this object's address, so a TestOwner should stay where it was built.
    TestOwner()
    {
        stats.setCount(135);
        for (int s = int(CharacterStat::Strength); s <= int(CharacterStat::Spirit); ++s)
            stats.setStat(s, 20);
        stats.setStat(int(CharacterStat::Level), 20);
        inventory.setOwner(this);
    }
    // Clearing withStats gives a test an owner that has no statistics at all.
    const Stats* getStats() const override { return withStats ? &stats : nullptr; }
    bool isCursed() const override { return cursedMode; }
    bool isPrimaDonnaMode() const override { return primaDonna; }
    // Exactly one requirement is refused at a time. Until a test sets another, that is Cape.
    bool meetsItemRequirement(ItemRequirementType type) const override { return type != forbidden; }
    // The interface wants a mutable inventory from a const method. Changing it through the result
    // is valid only while the owner object itself is not declared const.
    InventoryBase* getInventory() const override { return const_cast<TestInventory*>(&inventory); }
    // Notes each placement as group and slot in call order, for example "1:0" for slot 0 of group
    // 1. Calls with a null item leave no record.
    void onInventoryItemAdded(int group, int slot, ItemBase* item) override
    {
        if (item)
            added.push_back(std::to_string(group) + ":" + std::to_string(slot));
    }
    // Keeps only the latest call. The pointers are not owned and dangle once the items are
    // deleted.
    void onItemEquipped(ItemBase* placed, ItemBase* displaced) override
    {
        equippedPlaced = placed;
        equippedDisplaced = displaced;
    }

    Stats stats;
    bool withStats = true;
    bool cursedMode = false;
    bool primaDonna = false;
    ItemRequirementType forbidden = ItemRequirementType::Cape;
    Array<std::string> added;
    ItemBase* equippedPlaced = nullptr;
    ItemBase* equippedDisplaced = nullptr;
    TestInventory inventory;
};

class ItemFixture : public GameRulesFixture {
protected:
    // The equal durability limits of 1 leave no spread, so a new Sword starts at its full 40. The
    // plate figures give the chest piece Plate, at item level 4, 10 + 2 x 4 = 18 armour at 100
    // percent, and at 2 a point that is the value of 36 ItemValueTest expects.
    static constexpr const char* rulesKeys = R"(
    InventorySize 6
    BookshelfSize 10
    ItemNormalRandomMagicModifiers 0
    ItemCommonRandomMagicModifiers 1
    ItemUncommonRandomMagicModifiers 2
    ItemRareRandomMagicModifiers 3
    ItemVeryRareRandomMagicModifiers 4
    ItemRareDamageMult 0.25
    ItemRareArmorMult 0.5
    InitDurabilityMin 1
    InitDurabilityMax 1
    BalanceArmorPlateBase 10
    BalanceArmorPlatePerLevel 2
    BalanceArmorPiecePercentChest 100
    BalanceArmorPiecePercentHead 50
    CursedItemRequirementsMult 2
    ValueEachPointDps 10
    ValueEachPointArmor 2
    ArmorValueMultPlate 1
    ValueEachPointDefense 1
    ValueEachPointHealthGain 1
    ValueEachPointAttribute 5
    ValueEachPointBagSlot 3
    ValueEachPointTwoHanded 2
    ValueEachPointHealthChangeOverTime 1
    MaxSellPercent 0.5
    MinSellPercent 0.2
    MinSellPercentPrice 1000
    MaxRepairCostPercent 0.4
    MinRepairCostPercent 0.1
    GamblePercent 0.5
)";

    // An entry takes over the keys of its Base and replaces those it repeats: Greatsword keeps
    // Sword's damage and speed but changes the hand and requirement. An edit to Sword therefore
    // also reaches Greatsword, Dagger, Heirloom, Relic and Fang. Every Base stands above the
    // entries that use it, while names of modifiers, effects and sets may point further down, as
    // Tonic does with Regrowth.
    static constexpr const char* definitions = R"(
ItemBase { Type Item  BaseOnly 1  ItemType Other  ItemRequirement None  ItemTimer None  MaxStack 1
           ModifiersAllowed 1  CanSpawnOnVendor 1  ValueMult 1 }
ModBase { Type MagicModifier  BaseOnly 1  RequirementsMult 1 }
EffectBase { Type StatusEffect  BaseOnly 1  Alpha 1  EffectType Normal  StatusType Normal  DamageType Physical
             RemoveOnEvent None }

Sword { Base ItemBase  Name SwordName  ItemType HandPrimary  ItemRequirement WeaponSword  ItemLevel 3
        MinDamageBase 4  MinDamagePerLevel 0.5  MaxDamageBase 6  MaxDamagePerLevel 1  Speed 1.5
        DurabilityBase 40  StrengthReqBase 4  StrengthReqPerLevel 2  LevelRequirement 1  LevelRequirementDiff -1
        MagicRequirement Weapon }
Greatsword { Base Sword  Name GreatswordName  ItemType HandBoth  ItemRequirement WeaponSwordTwoHanded }
Shield { Base ItemBase  Name ShieldName  ItemType HandSecondary  ItemRequirement Shield  ArmorBase 5
         DurabilityBase 30 }
Plate { Base ItemBase  Name PlateName  ItemType Chest  ItemRequirement ArmorPlate  ItemLevel 4
        AutoCalculateArmor 1  DurabilityBase 50  MagicRequirement Armor }
Helm { Base Plate  Name HelmName  ItemType Head }
Ring { Base ItemBase  Name RingName  ItemType Ring }
Bag { Base ItemBase  Name BagName  ItemType Bag  Size 2  ModifiersAllowed 0 }
Potion { Base ItemBase  Name PotionName  ItemType Potion  CanBeUsed 1  MaxStack 10  MinHealthGainBase 10
         MaxHealthGainBase 20  ItemTimer HealthPotion  ItemTimerTime 5  ModifiersAllowed 0 }
Scroll { Base ItemBase  Name ScrollName  ItemType QuestStart  ModifiersAllowed 0  BaseValue 10 }
Dagger { Base Sword  Name DaggerName  ItemType HandEither  ItemRequirement WeaponDagger }
Idol { Base Ring  Name IdolName  Artifact 1  BaseValue 40 }
Heirloom { Base Sword  Name HeirloomName  NoDrop 1 }
Coins { Type Money  ItemType Other  ItemTimer None  ItemRequirement None  Name CoinsName  ValueMult 1 }
Charm { Base ItemBase  Name CharmName  ItemType Chest  MagicModifier Sharp  MagicModifier OfBears }
OddLevel { Base ItemBase  ItemLevel 3  LevelRequirement 1  LevelRequirementDiff -5 }
Relic { Base Sword  Name RelicName  Unique 1  Legendary 1 }
Fang { Base Sword  Name FangName  Unique 1  MagicModifier Sharp  MagicModifier OfBears  MagicModifier Keen
       MagicModifier OfFlame  ModifierLevelRequirement 1 }
Tonic { Base Potion  Name TonicName  StatusEffect Regrowth }
WardenHelm { Base Helm  Name WardenHelmName  Set WardenSet }
WardenSet { PartialBonusCount 2  PartialBonusStatusEffect WardenPair  Item WardenHelm  Item WardenMail
            Item WardenBoots  FullBonusStatusEffect WardenWhole }

Sharp { Base ModBase  Name SharpName  Prefix 1  ItemLevel 2  StatChangeMinDamageBase 2  StatChangeMaxDamageBase 4
        DamageMultBase 0.1  ValueBase 5  MinLevel 7 }
Keen { Base ModBase  Name KeenName  Prefix 1  ItemLevel 4  StatChangeStrengthBase 1  StatChangeStrengthPerLevel 1 }
OfBears { Base ModBase  Name OfBearsName  ItemLevel 1  StatChangeStrengthBase 10  StatChangeArmorBase 10 }
OfFlame { Base ModBase  Name OfFlameName  ItemLevel 5  MinFireDamageBase 2  MaxFireDamageBase 4  OnHitSkill Burn
          SkillChance 0.5  SkillLevelBase 3 }
OfSparks { Base ModBase  Name OfSparksName  OnHitSkill Spark }
Blighted { Base ModBase  Name BlightedName  Cursed 1  StatChangeStrengthBase -3 }
Loose { Type MagicModifier  Name LooseName }
Bearded { Base ModBase  Name BeardedName  CovMultInfluenceBase 1.5  CovMultTaxesBase 0.5  CovMultHonorBase 1 }
Wolfbane { Base ModBase  Name WolfbaneName  EnemyType Wolf }
Wolfkin { Base ModBase  Name WolfkinName  FriendType Wolf }
ArmourOnly { Base ModBase  Name ArmourOnlyName  MagicRequirement Armor }
ChestOnly { Base ModBase  Name ChestOnlyName  ItemTypeRequirement Chest }

RegrowthPerLevel { Base EffectBase  HealthChange 1 }
Regrowth { Base EffectBase  PerLevel RegrowthPerLevel  HealthChange 5  TickTime 1  TotalTime 10  GroupName Heal }
WardenPair { Base EffectBase  GroupName WardenPair  ItemSetEffect 1 }
WardenWhole { Base EffectBase  GroupName WardenWhole  ItemSetEffect 1 }
)";

    void SetUp() override
    {
        GameRulesFixture::SetUp();
        // Rules and definitions go in as one text: the rule keys inside the game system entry, the
        // definitions after it. The std::string is needed because two character pointers cannot be
        // joined with +.
        load(gameSystem(std::string(basicKeys) + rulesKeys) + definitions);
        startQuietGame();
        // Seeded last, so random numbers drawn by the steps above do not shift the sequence a test
        // sees.
        Random::seed(0, 12345u);
    }

    // A new item as the spawner makes it: definition, random modifiers, statistics, rolls.
    static std::unique_ptr<TestItem> make(const char* entryName, std::initializer_list<const char*> random = {},
                                          float quality = 0.5f)
    {
        // The result of addMagicModifier is ignored here, so a refused modifier is simply absent
        // from the item. A test that depends on one has to check for it.
        std::unique_ptr<TestItem> item(new TestItem);
        item->setEntry(entry(entryName));
        for (const char* modifier : random)
            item->addMagicModifier(entry(modifier), quality, false);
        item->applyMagicModifiers();
        item->validate();
        return item;
    }
    // Gives up ownership: the caller must hand the item to something that deletes it, such as an
    // inventory, or delete it.
    static TestItem* makeRaw(const char* entryName) { return make(entryName).release(); }
};

}  // namespace quellmoor_test
