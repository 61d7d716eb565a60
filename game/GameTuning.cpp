#include "game/Game.h"

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"

namespace {

// "x y" or "x, y": two decimals; missing parts read 0.
Vector2 parsePair(const String& text)
{
    Array<String> parts;
    String current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        parts.push_back(current);
    Vector2 result;
    if (parts.count() > 0)
        result.x = DatabaseEntry::toDecimal(parts[0]);
    if (parts.count() > 1)
        result.y = DatabaseEntry::toDecimal(parts[1]);
    return result;
}

}

void Game::loadGameSystem()
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry("GameSystem") : nullptr;
    if (!entry) {
        logError("GameSystem database entry not found!\n");
        return;
    }
    GameRules* rules = GameRules::instance();
    float levelWidth = rules ? float(rules->LevelTileWidth) * rules->TileSize : 0.0f;
    float levelHeight = rules ? float(rules->LevelTileHeight) * rules->TileSize : 0.0f;

    Array<String> values;
    entry->getValues("CovenantPosition", values);
    covenantPositions.clear();
    numCovenantPositions = 0;
    for (const String& value : values) {
        Vector2 fraction = parsePair(value);
        covenantPositions.push_back(Position(0, Vector2(fraction.x * levelWidth, fraction.y * levelHeight)));
    }
    numCovenantPositions = covenantPositions.count();
    entry->getValues("PedestalOffset", values);
    pedestalOffsets.clear();
    for (const String& value : values)
        pedestalOffsets.push_back(parsePair(value));
    // LATER(behaviours): the behaviour stacks per monster archetype are built here.

    maxRaidGroupSize = entry->getInt("MaxRaidGroupSize");
    maxAdventureGroupSize = entry->getInt("MaxAdventureGroupSize");
    potentialRecruitArriveTime = entry->getFloat("PotentialRecruitArriveTime");
    potentialRecruitArriveChance = entry->getFloat("PotentialRecruitArriveChance");
    xpDebtPerDeath = entry->getFloat("XpDebtPerDeath");
    soulStoneXpReduction = entry->getFloat("SoulStoneXpReduction");
    minInitialQuests = entry->getInt("MinInitialQuests");
    maxInitialQuests = entry->getInt("MaxInitialQuests");
    createQuestTries = entry->getInt("CreateQuestTries");
    entry->getValues("BeginningQuest", beginningQuests);
    entry->getIntValues("QuestThreshold", questThresholds);
    entry->getFloatValues("QuestChance", questChances);
    initialQuestsMinLevelOffset = entry->getInt("InitialQuestsMinLevelOffset");
    initialQuestsMaxLevelOffset = entry->getInt("InitialQuestsMaxLevelOffset");
    eventChance = entry->getFloat("EventChance");
    newQuestTimer.setMinMax(entry->getFloat("NewQuestMinTime"), entry->getFloat("NewQuestMaxTime"));
    newEventTimer.setMinMax(entry->getFloat("NewEventMinTime"), entry->getFloat("NewEventMaxTime"));
    deleteOldQuestsThreshold = entry->getInt("DeleteOldQuestsThreshold");
    deleteOldQuestsLevelDiff = entry->getInt("DeleteOldQuestsLevelDiff");
    easyQuestLevelDiff = entry->getInt("EasyQuestLevelDiff");
    hardQuestLevelDiff = entry->getInt("HardQuestLevelDiff");
    minLevelForHardQuests = entry->getInt("MinLevelForHardQuests");
    deleteOldQuestsTime = entry->getFloat("DeleteOldQuestsTime");
    deleteOldQuestsTimer.setDuration(deleteOldQuestsTime);
    entry->getValues("NpcType", npcTypes);
    entry->getFloatValues("NpcChance", npcChances);
    entry->getBoolValues("NpcNeedsHouse", npcNeedsHouse);
    spawnSteps = entry->getInt("SpawnSteps");
    spawnStepDistance = entry->getFloat("SpawnStepDistance");
    minIdentifyTime = entry->getFloat("MinIdentifyTime");
    baseIdentifyTime = entry->getFloat("BaseIdentifyTime");
    identifyTimeIncreasePerLevel = entry->getFloat("IdentifyTimeIncreasePerLevel");
    identifyTimeDecreasePerLevel = entry->getFloat("IdentifyTimeDecreasePerLevel");
    minChestOpenTime = entry->getFloat("MinChestOpenTime");
    baseChestOpenTime = entry->getFloat("BaseChestOpenTime");
    chestOpenTimeIncreasePerLevel = entry->getFloat("ChestOpenTimeIncreasePerLevel");
    chestOpenTimeDecreasePerLevel = entry->getFloat("ChestOpenTimeDecreasePerLevel");
    dynamicChatChance = entry->getFloat("DynamicChatChance");
    relationshipChatChance = entry->getFloat("RelationshipChatChance");
    purgeTimer.setDuration(entry->getFloat("PurgeEntitiesTime"));
    purgeThreshold = entry->getFloat("PurgeEntitiesThreshold");

    entry->getValues("ItemEffectItemSlot", values);
    itemEffectSlots.clear();
    for (const String& value : values)
        itemEffectSlots.push_back(int(equipedLocationFromName(value)));
    entry->getEntryValues("ItemEffectModifier", itemEffectModifiers);
    entry->getEntryValues("ItemEffectStatusEffect", itemEffectStatusEffects);
    entry->getIntValues("ItemEffectBatch", itemEffectBatches);
}

float Game::getModifiedNumber(ModifiedNumberType type, float value) const
{
    int index = int(type);
    if (index < 0 || index >= modifiedNumberTypeCount)
        return value;
    for (const Array<ModifiedNumber>& numbers : worldModifierNumbers)
        if (index < numbers.count())
            value = numbers[size_t(index)].applyTo(value);
    return value;
}

float ModifiedNumber::applyTo(float value) const
{
    if (multBonus != 0.0f)
        value *= GameRules::bonusToMult(multBonus, false);
    if (change != 0.0f)
        value += change;
    return value;
}

float Game::getBanishReputationLevel() const
{
    GameRules* rules = GameRules::instance();
    return getModifiedNumber(ModifiedNumberType::BanishReputation, rules ? rules->BanishReputationLevel : 0.0f);
}

namespace {

float levelTime(int characterLevel, int thingLevel, float minimum, float base, float increase, float decrease)
{
    if (characterLevel < thingLevel)
        return base + float(thingLevel - characterLevel) * increase;
    if (characterLevel == thingLevel)
        return base;
    float time = base - float(characterLevel - thingLevel) * decrease;
    return time > minimum ? time : minimum;
}

}

float Game::getIdentifyTime(int characterLevel, int itemLevel) const
{
    return levelTime(characterLevel, itemLevel, minIdentifyTime, baseIdentifyTime, identifyTimeIncreasePerLevel,
                     identifyTimeDecreasePerLevel);
}

float Game::getChestOpenTime(int characterLevel, int chestLevel) const
{
    return levelTime(characterLevel, chestLevel, minChestOpenTime, baseChestOpenTime,
                     chestOpenTimeIncreasePerLevel, chestOpenTimeDecreasePerLevel);
}

int Game::getModifierRecordCount() const
{
    int rows = itemEffectSlots.count();
    if (itemEffectModifiers.count() < rows)
        rows = itemEffectModifiers.count();
    if (itemEffectStatusEffects.count() < rows)
        rows = itemEffectStatusEffects.count();
    if (itemEffectBatches.count() < rows)
        rows = itemEffectBatches.count();
    return rows;
}

bool Game::getModifierRecord(int row, int& slot, DatabaseEntry*& modifier, DatabaseEntry*& statusEffect,
                             int& batch) const
{
    if (row < 0 || row >= getModifierRecordCount())
        return false;
    slot = itemEffectSlots[size_t(row)];
    modifier = itemEffectModifiers[size_t(row)];
    statusEffect = itemEffectStatusEffects[size_t(row)];
    batch = itemEffectBatches[size_t(row)];
    return true;
}

Position Game::takeCovenantPosition()
{
    // More covenants than positions: an invalid position, never an index of -1.
    if (numCovenantPositions <= 0 || numCovenantPositions > covenantPositions.count())
        return Position();
    int r = Random::getInt(numCovenantPositions);
    Position taken = covenantPositions[size_t(r)];
    std::swap(covenantPositions[size_t(r)], covenantPositions[size_t(numCovenantPositions - 1)]);
    --numCovenantPositions;
    return taken;
}
