#include "world/Area.h"

#include <algorithm>
#include <cmath>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/NameGenerator.h"
#include "foundation/Random.h"
#include "foundation/TextParser.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

constexpr int layoutStream = 1;
constexpr int levelStream = 2;

const char* const rarityNames[areaMonsterRarityCount] = {"Normal", "Common",  "Uncommon", "Rare",
                                                         "VeryRare", "Unique", "Legend",  "Boss"};

Color readColor(const String& text)
{
    ColorSystem* colors = ColorSystem::instance();
    return colors ? colors->parseColor(text) : Color();
}

void readArchetypes(const DatabaseEntry& entry, const char* key, Array<MonsterArchetype*>& out)
{
    Array<String> names;
    entry.getValues(key, names);
    GameRules* rules = GameRules::instance();
    Database* database = Database::instance();
    for (const String& name : names) {
        if (!database || !database->getEntry(name) || !rules)
            continue;
        MonsterArchetype* archetype = rules->findMonsterArchetype(name);
        if (archetype && archetype->InitChance > 0.0f)
            out.push_back(archetype);
    }
}

}

Vector2 parseVector2(const String& text)
{
    Vector2 result;
    if (text.empty())
        return result;
    TextParser parser;
    parser.setBuffer(text.c_str(), int(text.size()), false);
    float x = 0.0f;
    float y = 0.0f;
    if (parser.readFloat(x, false))
        result.x = x;
    if (parser.readFloat(y, false))
        result.y = y;
    return result;
}

void Area::load(DatabaseEntry* source)
{
    entry = source;
    if (!source)
        return;
    const DatabaseEntry& e = *source;
    using namespace definition_limits;
    // Counts that size placement, chains and spawn loops are held to their limits.
    auto count = [&e](const char* key, int lo, int hi) { return key_table::readIntInRange(e, key, lo, hi); };
    auto weight = [&e](const char* key) { return key_table::readFloatInRange(e, key, 0.0f, maxWeight); };
    Name = e.getString("Name");
    RandomNameFile = e.getString("RandomNameFile");
    RandomNamePrefixFile = e.getString("RandomNamePrefixFile");
    RandomNameSuffixFile = e.getString("RandomNameSuffixFile");
    AreaFileName = e.getString("AreaFileName");
    SoundFileName = e.getString("SoundFileName");
    MinWidth = count("MinWidth", 0, maxAreaLevelsAlong);
    MaxWidth = count("MaxWidth", 0, maxAreaLevelsAlong);
    MinHeight = count("MinHeight", 0, maxAreaLevelsAlong);
    MaxHeight = count("MaxHeight", 0, maxAreaLevelsAlong);
    MinDepth = count("MinDepth", 0, maxLinkDepth);
    MaxDepth = count("MaxDepth", 0, maxLinkDepth);
    MaxBlockWidth = e.getInt("MaxBlockWidth");
    MaxBlockHeight = e.getInt("MaxBlockHeight");
    MinBlocks = e.getInt("MinBlocks");
    MonsterChancePerBlock = e.getFloat("MonsterChancePerBlock");
    MinMonstersPerBlock = count("MinMonstersPerBlock", 0, maxSpawnsPerBlock);
    MaxMonstersPerBlock = count("MaxMonstersPerBlock", 0, maxSpawnsPerBlock);
    ChestChancePerBlock = e.getFloat("ChestChancePerBlock");
    MinChestsPerBlock = count("MinChestsPerBlock", 0, maxSpawnsPerBlock);
    MaxChestsPerBlock = count("MaxChestsPerBlock", 0, maxSpawnsPerBlock);
    TrapChancePerBlock = e.getFloat("TrapChancePerBlock");
    MinTrapsPerBlock = count("MinTrapsPerBlock", 0, maxSpawnsPerBlock);
    MaxTrapsPerBlock = count("MaxTrapsPerBlock", 0, maxSpawnsPerBlock);
    ObjectChancePerBlock = e.getFloat("ObjectChancePerBlock");
    MinObjectsPerBlock = count("MinObjectsPerBlock", 0, maxSpawnsPerBlock);
    MaxObjectsPerBlock = count("MaxObjectsPerBlock", 0, maxSpawnsPerBlock);
    AdditionalObjectPerBlockChance = e.getFloat("AdditionalObjectPerBlockChance");
    // A chance of 1 or more would add objects for ever.
    if (AdditionalObjectPerBlockChance >= 1.0f)
        AdditionalObjectPerBlockChance = 0.0f;
    QuestItemChancePerBlock = e.getFloat("QuestItemChancePerBlock");
    MaxQuestItemsPerBlock = count("MaxQuestItemsPerBlock", 0, maxSpawnsPerBlock);
    Database* database = Database::instance();
    const String& questItemName = e.getString("QuestItem");
    questItem = (!questItemName.empty() && database) ? database->getEntry(questItemName) : nullptr;
    questItems.clear();
    Array<String> questItemNames;
    e.getValues("QuestItem", questItemNames);
    for (const String& name : questItemNames)
        if (DatabaseEntry* found = database ? database->getEntry(name) : nullptr)
            questItems.push_back(found);
    NumMonsterTypesToUse = count("NumMonsterTypesToUse", 0, maxMonsterTypesPerLevel);
    MinMonsterLevelOffset = count("MinMonsterLevelOffset", -maxMonsterLevelOffset, maxMonsterLevelOffset);
    MaxMonsterLevelOffset = count("MaxMonsterLevelOffset", -maxMonsterLevelOffset, maxMonsterLevelOffset);
    MinDesiredMonsterLevelOffset = count("MinDesiredMonsterLevelOffset", -maxMonsterLevelOffset, maxMonsterLevelOffset);
    MaxDesiredMonsterLevelOffset = count("MaxDesiredMonsterLevelOffset", -maxMonsterLevelOffset, maxMonsterLevelOffset);
    NpcSpawnChance = e.getFloat("NpcSpawnChance");
    DungeonChance = e.getFloat("DungeonChance");
    SpawnChance = weight("SpawnChance");
    SpawnGate = e.getBool("SpawnGate");
    daySunColor = readColor(e.getString("DaySunColor")) * e.getFloat("DaySunIntensity");
    nightSunColor = readColor(e.getString("NightSunColor")) * e.getFloat("NightSunIntensity");
    colorVariation = readColor(e.getString("ColorVariation"));
    ColorIntensityVariation = e.getFloat("ColorIntensityVariation");
    ColorTransitionTime = e.getFloat("ColorTransitionTime");
    DayAndNightSameColor = e.getBool("DayAndNightSameColor");
    monsterSpawn.clear();
    desiredMonsterSpawn.clear();
    readArchetypes(e, "MonsterSpawn", monsterSpawn);
    readArchetypes(e, "DesiredMonsterSpawn", desiredMonsterSpawn);
    DesiredChanceMult = weight("DesiredChanceMult");
    for (int i = 0; i < areaMonsterRarityCount; ++i) {
        monsterChances[i] = e.getFloat(String("MonsterChance") + rarityNames[i]);
        monsterNightChances[i] = e.getFloat(String("MonsterNightChance") + rarityNames[i]);
    }
    randomLevelGenerator = World::getGeneratorNames().nameToNum(e.getString("RandomLevelGenerator"));
    DefaultShader = e.getString("DefaultShader");
    DefaultMapShader = e.getString("DefaultMapShader");
    EntranceGateName = e.getString("EntranceGateName");
    DownGateName = e.getString("DownGateName");
    UpGateName = e.getString("UpGateName");
    TreasureMapChestName = e.getString("TreasureMapChestName");
    WeatherIntensityMult = e.getFloat("WeatherIntensityMult");
    MaxBlockFailures = e.getInt("MaxBlockFailures");
    MaxLevelFailures = e.getInt("MaxLevelFailures");
    PlayerCanCreateGate = e.getBool("PlayerCanCreateGate");
    UniqueMonstersAllowed = e.getBool("UniqueMonstersAllowed");
    SecretLevel = e.getBool("SecretLevel");
    TextFile = e.getString("TextFile");
    StartPosition = parseVector2(e.getString("StartPosition"));
    DownPosition = parseVector2(e.getString("DownPosition"));
    UpPosition = parseVector2(e.getString("UpPosition"));
    AreaDown = e.getString("AreaDown");
    AreaNorth = e.getString("AreaNorth");
    AreaSouth = e.getString("AreaSouth");
    AreaWest = e.getString("AreaWest");
    AreaEast = e.getString("AreaEast");
    CanBePurged = e.getBool("CanBePurged");
    AutoMap = e.getBool("AutoMap");
    TrapsAllowed = e.getBool("TrapsAllowed");
    MusicName = e.getString("MusicName");
}

void Area::getRandomLevelSize(int& width, int& height) const
{
    width = Random::getIntRange(MinWidth, MaxWidth, layoutStream);
    height = Random::getIntRange(MinHeight, MaxHeight, layoutStream);
}

String Area::getRandomLevelName(uint32_t seed) const
{
    NameGenerator* names = NameGenerator::instance();
    if (names && !RandomNameFile.empty())
        return names->generateName(RandomNameFile, seed);
    if (names && (!RandomNamePrefixFile.empty() || !RandomNameSuffixFile.empty()))
        return names->generateMonsterName(RandomNamePrefixFile, RandomNameSuffixFile, seed, false);
    return Name;
}

Color Area::varySunColor(const Color& base) const
{
    Color c = base;
    c.r = Random::getFloatRange(c.r - colorVariation.r, c.r + colorVariation.r, levelStream);
    c.g = Random::getFloatRange(c.g - colorVariation.g, c.g + colorVariation.g, levelStream);
    c.b = Random::getFloatRange(c.b - colorVariation.b, c.b + colorVariation.b, levelStream);
    c *= Random::getFloatRange(1.0f - ColorIntensityVariation, 1.0f + ColorIntensityVariation, levelStream);
    float largest = std::max(c.r, std::max(c.g, c.b));
    if (largest >= 1.0f) {
        c.r /= largest;
        c.g /= largest;
        c.b /= largest;
    }
    c.r = std::max(c.r, 0.0f);
    c.g = std::max(c.g, 0.0f);
    c.b = std::max(c.b, 0.0f);
    return c;
}

Color Area::getDaySunColor() const
{
    return varySunColor(daySunColor);
}

Color Area::getNightSunColor() const
{
    return varySunColor(nightSunColor);
}

float Area::getMonsterChance(int rarity, bool night) const
{
    if (rarity < 0 || rarity >= areaMonsterRarityCount)
        return 0.0f;
    return night ? monsterNightChances[rarity] : monsterChances[rarity];
}

int Area::rollMonstersPerBlock(bool forced, float multiplier) const
{
    if (!forced && !(MonsterChancePerBlock > 0.0f && MonsterChancePerBlock > Random::getFloat(1.0f)))
        return 0;
    int n = Random::getIntRange(MinMonstersPerBlock, MaxMonstersPerBlock);
    return Random::roundRandomly(float(n) * multiplier);
}

int Area::rollChestsPerBlock(bool forced, float multiplier) const
{
    if (!forced) {
        float p = multiplier * ChestChancePerBlock;
        if (!(p > 0.0f && p > Random::getFloat(1.0f)))
            return 0;
    }
    return Random::getIntRange(MinChestsPerBlock, MaxChestsPerBlock);
}

int Area::rollTrapsPerBlock(float multiplier) const
{
    float p = multiplier * TrapChancePerBlock;
    if (!(p > 0.0f && p > Random::getFloat(1.0f)))
        return 0;
    return Random::getIntRange(MinTrapsPerBlock, MaxTrapsPerBlock);
}

int Area::rollObjectsPerBlock(float multiplier) const
{
    float p = multiplier * ObjectChancePerBlock;
    if (!(p > 0.0f && p > Random::getFloat(1.0f)))
        return 0;
    int n = Random::getIntRange(MinObjectsPerBlock, MaxObjectsPerBlock);
    while (AdditionalObjectPerBlockChance > 0.0f && AdditionalObjectPerBlockChance > Random::getFloat(1.0f))
        ++n;
    return n;
}

int Area::applyLevelOffset(int difficulty, int offset) const
{
    const GameRules* rules = GameRules::instance();
    int threshold = rules ? rules->MinLevelForHigherLevelMonsters : 0;
    if (offset > 0 && difficulty < threshold)
        return difficulty;
    int result = difficulty + offset;
    return result <= 0 ? 1 : result;
}

int Area::getMinMonsterLevel(int difficulty) const
{
    return applyLevelOffset(difficulty, MinMonsterLevelOffset);
}

int Area::getMaxMonsterLevel(int difficulty) const
{
    return applyLevelOffset(difficulty, MaxMonsterLevelOffset);
}

bool Area::isDesiredArchetype(const MonsterArchetype* archetype) const
{
    return archetype && desiredMonsterSpawn.find(const_cast<MonsterArchetype*>(archetype)) != -1;
}

bool Area::isDesiredMonsterType(const MonsterType* type) const
{
    return type && isDesiredArchetype(type->archetype);
}

void Area::collectMonsterTypes(int difficulty, Array<MonsterType*>& out) const
{
    int lo = applyLevelOffset(difficulty, MinMonsterLevelOffset);
    int hi = applyLevelOffset(difficulty, MaxMonsterLevelOffset);
    int desiredLo = applyLevelOffset(difficulty, MinDesiredMonsterLevelOffset);
    int desiredHi = applyLevelOffset(difficulty, MaxDesiredMonsterLevelOffset);
    WorldDifficultyLevel worldDifficulty = WorldDifficultyLevel::Normal;
    if (World* world = World::instance())
        worldDifficulty = WorldDifficultyLevel(world->getDifficulty());
    Array<MonsterType*> fitting;
    for (MonsterArchetype* archetype : monsterSpawn) {
        bool desired = isDesiredArchetype(archetype);
        int first = desired ? desiredLo : lo;
        int last = desired ? desiredHi : hi;
        for (int level = first; level <= last; ++level) {
            archetype->getMonsterTypesForLevel(level, worldDifficulty, fitting);
            for (MonsterType* type : fitting)
                if (type->Rarity == MonsterRarity::Normal)
                    out.push_backUnique(type);
        }
    }
}

DatabaseEntry* Area::getRandomQuestItem() const
{
    if (questItems.empty())
        return nullptr;
    return questItems[size_t(Random::getInt(questItems.count()))];
}

String Area::getGateName(int targetLevel, bool down) const
{
    if (!down)
        return UpGateName;
    World* world = World::instance();
    Level* target = world ? world->getLevel(targetLevel) : nullptr;
    return (target && target->area == this) ? DownGateName : EntranceGateName;
}

void Area::placeGate()
{
    if (!used || levels.empty() || !SpawnGate)
        return;
    Level* level = levels[size_t(Random::getInt(levels.count(), layoutStream))];
    level->placeGate();
}

Level* Area::getGateLevel() const
{
    for (Level* level : levels)
        if (level->hasGate)
            return level;
    return nullptr;
}

int Area::getGateLevelId() const
{
    Level* level = getGateLevel();
    return level ? level->index : -1;
}

bool Area::isLinkedTo(const Area* other) const
{
    return linkedAreas.find(const_cast<Area*>(other)) != -1;
}

bool Area::canConnectTo(const Area* other) const
{
    if (!other || isLinkedTo(other))
        return false;
    if (section == other->section)
        return true;
    return isSectionEnd;
}

Vector2 Area::getStartPosition(const String& name) const
{
    if (!name.empty() && entry)
        return parseVector2(entry->getString(String("StartPosition") + name));
    return StartPosition;
}
