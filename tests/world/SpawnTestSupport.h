/*
 * SpawnFixture joins its text blocks into one database, starts a quiet game and loads a
 * SpawnSystem with TestSpawnContext as its world. When the system needs an actor, a drop or a
 * chance, it calls back into that context, which answers from plain fields and records what it was
 * given. Tests set the fields before a call and read the records after it. Items kept by the
 * context are deleted with it, while a created monster belongs to whoever asked for it.
 */
#pragma once
// A spawn system loaded from a small database, with a world whose answers
// the test sets, a monster double that records its effects, and drops kept
// in lists instead of on the ground.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/Random.h"
#include "items/Item.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "tests/rules/GameRulesFixture.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace quellmoor_test {

class TestMonster : public SpawnedMonster {
public:
    bool isNpc() const override { return npc; }
    int getLevel() const override { return level; }
    void setMonsterRarity(MonsterRarity value) override { rarity = value; }
    bool addSelfStatusEffect(DatabaseEntry* effect, int atLevel) override
    {
        // Counted before the refusal check, so refused tries show up here though they leave no
        // effect behind.
        ++offered;
        if (refuseAll)
            return false;
        effects.push_back(effect->getName());
        effectLevels.push_back(atLevel);
        return true;
    }
    void removeStatusEffect(DatabaseEntry* effect) override
    {
        // Only the first effect of that name is removed, and the ones after it move down one
        // place. A name that was never added changes nothing.
        const int at = effects.find(effect->getName());
        if (at != -1)
            effects.erase(effects.begin() + at);
    }
    MonsterRarity getMonsterRarity() const override { return rarity; }
    // The sign in front records the direction: "+glowRare.mdl" was attached, "-glowCommon.mdl"
    // detached.
    void attachModel(const String& model, bool attach) override { models.push_back((attach ? "+" : "-") + model); }
    void recalculateStats() override { ++recalculated; }

    bool npc = false;
    int level = 10;
    MonsterRarity rarity = MonsterRarity::Normal;
    bool refuseAll = false;
    int offered = 0;
    int recalculated = 0;
    Array<String> effects;
    Array<int> effectLevels;
    Array<String> models;
};

class TestSpawnContext : public SpawnContext {
public:
    // The context owns the items it accepted. A test that deletes one itself must also take it out
    // of its list, or it would be deleted twice.
    ~TestSpawnContext() override
    {
        for (Item* item : ground)
            delete item;
        for (Item* item : loot)
            delete item;
    }
    int getLevelDifficulty(int) const override { return difficulty; }
    float getMonsterChance(int, MonsterRarity rarity, bool) const override { return monsterChance[int(rarity)]; }
    bool isNight() const override { return false; }
    int getNumPlayers() const override { return players; }
    float getModifiedNumber(ModifiedNumberType, float value) const override { return value; }
    // A null type counts as taken, so a missing version is never reported as free. With inQuest
    // left null, each real type is free.
    bool isMonsterTypeInQuest(const MonsterType* type) const override { return type == nullptr || type == inQuest; }
    SpawnedMonster* createActor(MonsterType* type, int level, bool, bool) override
    {
        TestMonster* monster = new TestMonster;
        // The switches are copied at creation, so changing them on the world later does not affect
        // a monster that already exists.
        monster->npc = npcMonsters;
        monster->level = level;
        monster->refuseAll = refuseEffects;
        madeFrom = type;
        return monster;
    }
    bool dropOnGround(Item* item, const Position&, bool, bool) override
    {
        // A refused item is not recorded, so the destructor will not delete it and it stays with
        // the caller.
        if (groundFull)
            return false;
        ground.push_back(item);
        return true;
    }
    bool addToLoot(Entity*, Item* item) override
    {
        loot.push_back(item);
        return true;
    }
    void playSoundAtItem(Item* item, const String& sound, float range) override
    {
        // sounds and soundItems grow together, so the same index names one playback; soundRange
        // keeps just the latest value. The items here are references and are not deleted.
        sounds.push_back(sound);
        soundItems.push_back(item);
        soundRange = range;
    }

    int difficulty = 10;
    // All chances start at 0, so no monster rises in rarity until a test sets them.
    float monsterChance[monsterRarityCount] = {};
    int players = 1;
    bool npcMonsters = false;
    bool refuseEffects = false;
    bool groundFull = false;
    const MonsterType* inQuest = nullptr;
    MonsterType* madeFrom = nullptr;
    Array<Item*> ground;
    Array<Item*> loot;
    Array<String> sounds;
    Array<Item*> soundItems;
    float soundRange = 0.0f;
};

class SpawnFixture : public GameRulesFixture {
protected:
    // Bare keys without braces, placed after basicKeys in the game system entry. The equal bounds,
    // 10 and 10 for money and 1 and 1 for durability, leave nothing to chance.
    static constexpr const char* rulesKeys = R"(
    ItemNormalRandomMagicModifiers 0
    ItemCommonRandomMagicModifiers 1
    ItemUncommonRandomMagicModifiers 2
    ItemRareRandomMagicModifiers 3
    ItemVeryRareRandomMagicModifiers 4
    MoneyChance 0
    MinMoneyBase 10
    MaxMoneyBase 10
    MaxMoney 100000
    ExtraItemsPerExtraPlayer 0.5
    InitDurabilityMin 1
    InitDurabilityMax 1
)";

    // Tests depend on the exact set of entries. A second NpcOnly enhancement, for example, would
    // break the test that expects Chatty three times, and a mark entry for Uncommon would change
    // the count of offers there.
    static constexpr const char* definitions = R"(
ItemBase { Type Item  BaseOnly 1  ItemType Other  ItemRequirement None  ItemTimer None  MaxStack 1
           ModifiersAllowed 1  ValueMult 1  SpawnChance 1 }
ModBase { Type MagicModifier  BaseOnly 1  RequirementsMult 1  SpawnChance 1 }
EffectBase { Type StatusEffect  BaseOnly 1  Alpha 1  EffectType OnlyOne  StatusType Normal  DamageType Physical
             RemoveOnEvent None  Forever 1 }
EnhBase { Base EffectBase  Type MonsterEnhancement  BaseOnly 1  SpawnChance 1  MinLevel 1  MaxLevel 105 }

Sword { Base ItemBase  Name SwordName  ItemType HandPrimary  ItemRequirement WeaponSword  ItemLevel 5
        MinDamageBase 4  MaxDamageBase 6
        Speed 1.5 }
Axe { Base Sword  Name AxeName  ItemLevel 30 }
Wand { Base ItemBase  Name WandName  ItemType HandPrimary  ItemLevel 5  ModifiersAllowed 0 }
Crown { Base ItemBase  Name CrownName  ItemType Head  ItemLevel 40  AvailableAtMaxLevel 1 }
Gem { Base ItemBase  Name GemName  ItemType Ring  Unique 1  ItemLevel 5 }
Heirloom { Base Sword  Name HeirloomName  NoDrop 1 }
Money { Type Money  ItemType Other  ItemTimer None  ItemRequirement None  Name MoneyName  ValueMult 1 }

Sharp { Base ModBase  Name SharpName  Prefix 1  ItemLevel 2  MaxLevel 40 }
Heavy { Base ModBase  Name HeavyName  Prefix 1  ItemLevel 60 }
OfBears { Base ModBase  Name OfBearsName  ItemLevel 1  AvailableAtAllLevels 1 }
OfDust { Base ModBase  Name OfDustName  ItemLevel 1  SpawnChance 0 }

EnhancementRarityCommon { Base EffectBase  GroupName RarityMark }
EnhancementRarityRare { Base EffectBase  GroupName RarityMark }
EnhancementRarityVeryRare { Base EffectBase  GroupName RarityMark }
Thick { Base EnhBase  GroupName Thick  EnhancementType Minor }
Swift { Base EnhBase  GroupName Swift  EnhancementType minor }
Grim { Base EnhBase  GroupName Grim  EnhancementType Normal }
Dire { Base EnhBase  GroupName Dire  EnhancementType Major  MinLevel 20 }
Chatty { Base EnhBase  GroupName Chatty  EnhancementType Major  NpcOnly 1 }
)";

    // The expected level ranges follow from these numbers: the spread grows from 2 by up to 6 - 2
    // = 4 over 100 levels. The two enchantment chances of 0 send the draws of rare monsters to the
    // major lists.
    static constexpr const char* settings = R"(
SpawnSystem {
    MaxNormalItemLevel 100
    MinLevelSpread 2
    MaxLevelSpread 6
    MinModifierLevelSpread 2
    MaxModifierLevelSpread 6
    ItemNormalLevelSpreadMult 1
    ItemCommonLevelSpreadMult 1
    ItemUncommonLevelSpreadMult 1
    ItemRareLevelSpreadMult 1
    ItemVeryRareLevelSpreadMult 1
    ItemUniqueLevelSpreadMult 1
    MonsterEnchantmentNormalChance 0
    MonsterEnchantmentMajorChance 0
    MonsterCommonMinLevel 1
    MonsterUncommonMinLevel 5
    MonsterRareMinLevel 8
    MonsterVeryRareMinLevel 12
    MonsterRareItemChance 1
    MonsterRareMinItems 2
    MonsterRareMaxItems 4
    MonsterRareLevelIncrease 3
}
)";

    void SetUp() override
    {
        GameRulesFixture::SetUp();
        // The whole text must be in the database before spawn.load reads it. Derived fixtures
        // change it through the two virtual calls, which reach their overrides because this runs
        // in SetUp and not in a constructor.
        load(gameSystem(std::string(basicKeys) + rulesKeys) + definitions + extraText() + settingsText());
        startQuietGame();
        // Seeded after the game has started, so draws made during startup cannot shift the ones a
        // test sees.
        Random::seed(0, 2024u);
        spawn.setContext(&world);
        // Kept instead of asserted, because one derived fixture expects the load to fail.
        loaded = spawn.load();
    }

    virtual std::string extraText() const { return ""; }
    virtual std::string settingsText() const { return settings; }

    // Declared before spawn, so it is destroyed after it and the context pointer held by spawn
    // stays valid to the end.
    TestSpawnContext world;
    SpawnSystem spawn;
    bool loaded = false;
};

}  // namespace quellmoor_test
