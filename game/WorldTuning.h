#pragma once
// The world's tuning as the server's folders read it: the numbers of the
// "GameSystem" entry that entities and items ask for (identify and chest
// times, the item effect records, experience debt, the party's size), the
// town's roster, the spawning around players, the purge of a full entity
// table, the raids' size, where the covenants stand and their pedestals, and
// the quantities the active world modifiers change. The Game owns one: it reads
// these keys with the rest of the entry and keeps the modifiers' numbers in
// step with its list of modifiers.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "game/ModifiedNumbers.h"

class DatabaseEntry;

class WorldTuning {
public:
    // Reads this service's keys of the "GameSystem" entry; an absent key gives 0.
    void read(const DatabaseEntry& entry);

    // The value through every active modifier's change of the quantity, in
    // the modifiers' order; a type outside the table leaves it as it is.
    float getModifiedNumber(ModifiedNumberType type, float value) const;
    // The reputation under which the town votes on a person, modifiers applied.
    float getBanishReputationLevel() const;
    // One array of changes per active modifier, in the order of the modifiers.
    void addWorldModifierNumbers(const Array<ModifiedNumber>& numbers) { worldModifierNumbers.push_back(numbers); }
    void removeWorldModifierNumbers(int index);
    void clearWorldModifierNumbers() { worldModifierNumbers.clear(); }

    // Seconds to identify an item or open a chest: longer above the
    // character's level, shorter below it down to the minimum.
    float getIdentifyTime(int characterLevel, int itemLevel) const;
    float getChestOpenTime(int characterLevel, int chestLevel) const;
    // The rows of the item effect lists that are complete in all four.
    int getModifierRecordCount() const;
    bool getModifierRecord(int row, int& slot, DatabaseEntry*& modifier, DatabaseEntry*& statusEffect,
                           int& batch) const;

    int32_t maxAdventureGroupSize = 0;
    float xpDebtPerDeath = 0.0f;
    float soulStoneXpReduction = 0.0f;
    float minIdentifyTime = 0.0f;
    float baseIdentifyTime = 0.0f;
    float identifyTimeIncreasePerLevel = 0.0f;
    float identifyTimeDecreasePerLevel = 0.0f;
    float minChestOpenTime = 0.0f;
    float baseChestOpenTime = 0.0f;
    float chestOpenTimeIncreasePerLevel = 0.0f;
    float chestOpenTimeDecreasePerLevel = 0.0f;
    Array<int> itemEffectSlots;
    Array<DatabaseEntry*> itemEffectModifiers;
    Array<DatabaseEntry*> itemEffectStatusEffects;
    Array<int> itemEffectBatches;

    // The town's roster: each slot's type name, the chance a new world fills
    // it, and whether its person needs a house.
    Array<String> npcTypes;
    Array<float> npcChances;
    Array<bool> npcNeedsHouse;
    // The grid of points around a player whose blocks are spawned.
    int32_t spawnSteps = 0;
    float spawnStepDistance = 0.0f;
    // How often, and past which share of the entity table, entities are purged.
    Timer purgeTimer;
    float purgeThreshold = 0.0f;
    int32_t maxRaidGroupSize = 0;
    float potentialRecruitArriveTime = 0.0f;
    float potentialRecruitArriveChance = 0.0f;

    // Where the covenants stand on the town level ("CovenantPosition",
    // fractions of the level's size), each handed out once per world: the
    // first numCovenantPositions are still free. An invalid position when
    // none is left.
    Position takeCovenantPosition();
    Array<Position> covenantPositions;
    int32_t numCovenantPositions = 0;
    // A covenant's guards stand at these offsets from its pedestal.
    Array<Vector2> pedestalOffsets;

private:
    Array<Array<ModifiedNumber>> worldModifierNumbers;
};
