/*
 * Reads the definition of an area from its database entry and answers the questions that building
 * and filling its levels raise. load goes through a table of keys once and stores the values,
 * holding many of them to limits; the other methods mostly combine those values with random draws,
 * for level sizes, sun colours, counts per block and quest items. Monster levels are worked out
 * from a difficulty and the area's offsets. Gate and link questions also use levels, linkedAreas
 * and section, which load does not fill, so these must be set before they are asked.
 */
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

// Level sizes and the choice of the gate's level draw from this stream, sun colours from the next
// one, and the rolls per block name none. An added or reordered draw changes what later draws from
// the same stream give.
constexpr int layoutStream = 1;
constexpr int levelStream = 2;

// The position in this list is the rarity number used for the chance arrays, and the name is the
// tail of a key: entry 4 is read from MonsterChanceVeryRare. Reordering it would assign chances to
// the wrong rarity.
const char* const rarityNames[areaMonsterRarityCount] = {"Normal",   "Common", "Uncommon", "Rare",
                                                         "VeryRare", "Unique", "Legend",   "Boss"};

Color readColor(const String& text)
{
    ColorSystem* colors = ColorSystem::instance();
    return colors ? colors->parseColor(text) : Color();
}

// Appends to the list without clearing it, so callers clear it first. Names without a database
// entry are dropped before the rules are asked, and archetypes whose InitChance is zero or less
// are left out.
void readArchetypes(const DatabaseEntry& entry, const String& key, Array<MonsterArchetype*>& out)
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

// Counts that size placement, chains and spawn loops are held to their limits.
template <auto Member, int Lo, int Hi>
void held(Area& area, const DatabaseEntry& entry, const String& key)
{
    // Field and limits are template arguments, so each use in the key table is a plain function of
    // its own that needs no captured state.
    area.*Member = key_table::readIntInRange(entry, key, Lo, Hi);
}

template <auto Member>
void heldWeight(Area& area, const DatabaseEntry& entry, const String& key)
{
    area.*Member = key_table::readFloatInRange(entry, key, 0.0f, definition_limits::maxWeight);
}

// Named arrays rather than literals, because a string literal cannot be a template argument while
// the address of a static array can.
const char dayIntensityKey[] = "DaySunIntensity";
const char nightIntensityKey[] = "NightSunIntensity";

template <auto Member, const char* IntensityKey>
void readSunColor(Area& area, const DatabaseEntry& entry, const String& key)
{
    // The stored colour is already multiplied: (1, 0.5, 0) with an intensity of 0.8 becomes (0.8,
    // 0.4, 0), so later code must not apply the intensity again.
    area.*Member = readColor(entry.getString(key)) * entry.getFloat(IntensityKey);
}

template <auto Member>
void readPosition(Area& area, const DatabaseEntry& entry, const String& key)
{
    area.*Member = parseVector2(entry.getString(key));
}

}

// The two numbers are read one after the other, and each that cannot be read leaves its part as
// Vector2 made it. Empty text gives a default Vector2 without starting the parser.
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

// The entry is remembered even when it is null, in which case the other fields keep their values.
// It is kept for getStartPosition, which reads further keys from it later.
void Area::load(DatabaseEntry* source)
{
    entry = source;
    if (!source)
        return;
    // The definition's keys, one row each, read in order.
    using A = Area;
    using namespace definition_limits;
    // Built once, at the first load, and shared by all areas, so a row must work only on the area
    // passed to it and hold nothing that belongs to one area.
    static const Array<KeyRow<A>> rows = [] {
        Array<KeyRow<A>> r;
        auto add = [&r](KeyRow<A> row) { r.push_back(row); };
        add({"Name", &A::Name});
        add({"RandomNameFile", &A::RandomNameFile});
        add({"RandomNamePrefixFile", &A::RandomNamePrefixFile});
        add({"RandomNameSuffixFile", &A::RandomNameSuffixFile});
        add({"AreaFileName", &A::AreaFileName});
        add({"SoundFileName", &A::SoundFileName});
        add({"MinWidth", &held<&A::MinWidth, 0, maxAreaLevelsAlong>});
        add({"MaxWidth", &held<&A::MaxWidth, 0, maxAreaLevelsAlong>});
        add({"MinHeight", &held<&A::MinHeight, 0, maxAreaLevelsAlong>});
        add({"MaxHeight", &held<&A::MaxHeight, 0, maxAreaLevelsAlong>});
        add({"MinDepth", &held<&A::MinDepth, 0, maxLinkDepth>});
        add({"MaxDepth", &held<&A::MaxDepth, 0, maxLinkDepth>});
        add({"MaxBlockWidth", &A::MaxBlockWidth});
        add({"MaxBlockHeight", &A::MaxBlockHeight});
        add({"MinBlocks", &A::MinBlocks});
        add({"MonsterChancePerBlock", &A::MonsterChancePerBlock});
        add({"MinMonstersPerBlock", &held<&A::MinMonstersPerBlock, 0, maxSpawnsPerBlock>});
        add({"MaxMonstersPerBlock", &held<&A::MaxMonstersPerBlock, 0, maxSpawnsPerBlock>});
        add({"ChestChancePerBlock", &A::ChestChancePerBlock});
        add({"MinChestsPerBlock", &held<&A::MinChestsPerBlock, 0, maxSpawnsPerBlock>});
        add({"MaxChestsPerBlock", &held<&A::MaxChestsPerBlock, 0, maxSpawnsPerBlock>});
        add({"TrapChancePerBlock", &A::TrapChancePerBlock});
        add({"MinTrapsPerBlock", &held<&A::MinTrapsPerBlock, 0, maxSpawnsPerBlock>});
        add({"MaxTrapsPerBlock", &held<&A::MaxTrapsPerBlock, 0, maxSpawnsPerBlock>});
        add({"ObjectChancePerBlock", &A::ObjectChancePerBlock});
        add({"MinObjectsPerBlock", &held<&A::MinObjectsPerBlock, 0, maxSpawnsPerBlock>});
        add({"MaxObjectsPerBlock", &held<&A::MaxObjectsPerBlock, 0, maxSpawnsPerBlock>});
        // A chance of 1 or more would add objects for ever.
        add({"AdditionalObjectPerBlockChance", +[](A& area, const DatabaseEntry& e, const String& k) {
                 area.AdditionalObjectPerBlockChance = e.getFloat(k);
                 if (area.AdditionalObjectPerBlockChance >= 1.0f)
                     area.AdditionalObjectPerBlockChance = 0.0f;
             }});
        add({"QuestItemChancePerBlock", &A::QuestItemChancePerBlock});
        add({"MaxQuestItemsPerBlock", &held<&A::MaxQuestItemsPerBlock, 0, maxSpawnsPerBlock>});
        // The first name is the quest item; every name that has an entry is one of the list.
        add({"QuestItem", +[](A& area, const DatabaseEntry& e, const String& k) {
                 Database* database = Database::instance();
                 const String& questItemName = e.getString(k);
                 // Without a database, or with an empty or unknown first name, there is no single
                 // quest item, though later names may still fill the list. The list is cleared so
                 // that a second load does not double it.
                 area.questItem = (!questItemName.empty() && database) ? database->getEntry(questItemName) : nullptr;
                 area.questItems.clear();
                 Array<String> questItemNames;
                 e.getValues(k, questItemNames);
                 for (const String& name : questItemNames)
                     if (DatabaseEntry* found = database ? database->getEntry(name) : nullptr)
                         area.questItems.push_back(found);
             }});
        add({"NumMonsterTypesToUse", &held<&A::NumMonsterTypesToUse, 0, maxMonsterTypesPerLevel>});
        add({"MinMonsterLevelOffset", &held<&A::MinMonsterLevelOffset, -maxMonsterLevelOffset, maxMonsterLevelOffset>});
        add({"MaxMonsterLevelOffset", &held<&A::MaxMonsterLevelOffset, -maxMonsterLevelOffset, maxMonsterLevelOffset>});
        add({"MinDesiredMonsterLevelOffset",
             &held<&A::MinDesiredMonsterLevelOffset, -maxMonsterLevelOffset, maxMonsterLevelOffset>});
        add({"MaxDesiredMonsterLevelOffset",
             &held<&A::MaxDesiredMonsterLevelOffset, -maxMonsterLevelOffset, maxMonsterLevelOffset>});
        add({"NpcSpawnChance", &A::NpcSpawnChance});
        add({"DungeonChance", &A::DungeonChance});
        add({"SpawnChance", &heldWeight<&A::SpawnChance>});
        add({"SpawnGate", &A::SpawnGate});
        // A sun colour is scaled by the key followed by Intensity.
        add({"DaySunColor", &readSunColor<&A::daySunColor, dayIntensityKey>});
        add({"NightSunColor", &readSunColor<&A::nightSunColor, nightIntensityKey>});
        // The plus turns the lambda into a plain function pointer, which only works as long as it
        // captures nothing.
        add({"ColorVariation", +[](A& area, const DatabaseEntry& e, const String& k) {
                 area.colorVariation = readColor(e.getString(k));
             }});
        add({"ColorIntensityVariation", &A::ColorIntensityVariation});
        add({"ColorTransitionTime", &A::ColorTransitionTime});
        add({"DayAndNightSameColor", &A::DayAndNightSameColor});
        add({"MonsterSpawn", +[](A& area, const DatabaseEntry& e, const String& k) {
                 area.monsterSpawn.clear();
                 readArchetypes(e, k, area.monsterSpawn);
             }});
        add({"DesiredMonsterSpawn", +[](A& area, const DatabaseEntry& e, const String& k) {
                 area.desiredMonsterSpawn.clear();
                 readArchetypes(e, k, area.desiredMonsterSpawn);
             }});
        add({"DesiredChanceMult", &heldWeight<&A::DesiredChanceMult>});
        // The key followed by each rarity's name.
        add({"MonsterChance", +[](A& area, const DatabaseEntry& e, const String& k) {
                 for (int i = 0; i < areaMonsterRarityCount; ++i)
                     area.monsterChances[i] = e.getFloat(k + rarityNames[i]);
             }});
        add({"MonsterNightChance", +[](A& area, const DatabaseEntry& e, const String& k) {
                 for (int i = 0; i < areaMonsterRarityCount; ++i)
                     area.monsterNightChances[i] = e.getFloat(k + rarityNames[i]);
             }});
        add({"RandomLevelGenerator", +[](A& area, const DatabaseEntry& e, const String& k) {
                 area.randomLevelGenerator = World::getGeneratorNames().nameToNum(e.getString(k));
             }});
        add({"DefaultShader", &A::DefaultShader});
        add({"DefaultMapShader", &A::DefaultMapShader});
        add({"EntranceGateName", &A::EntranceGateName});
        add({"DownGateName", &A::DownGateName});
        add({"UpGateName", &A::UpGateName});
        add({"TreasureMapChestName", &A::TreasureMapChestName});
        add({"WeatherIntensityMult", &A::WeatherIntensityMult});
        add({"MaxBlockFailures", &A::MaxBlockFailures});
        add({"MaxLevelFailures", &A::MaxLevelFailures});
        add({"PlayerCanCreateGate", &A::PlayerCanCreateGate});
        add({"UniqueMonstersAllowed", &A::UniqueMonstersAllowed});
        add({"SecretLevel", &A::SecretLevel});
        add({"TextFile", &A::TextFile});
        add({"StartPosition", &readPosition<&A::StartPosition>});
        add({"DownPosition", &readPosition<&A::DownPosition>});
        add({"UpPosition", &readPosition<&A::UpPosition>});
        add({"AreaDown", &A::AreaDown});
        add({"AreaNorth", &A::AreaNorth});
        add({"AreaSouth", &A::AreaSouth});
        add({"AreaWest", &A::AreaWest});
        add({"AreaEast", &A::AreaEast});
        add({"CanBePurged", &A::CanBePurged});
        add({"AutoMap", &A::AutoMap});
        add({"TrapsAllowed", &A::TrapsAllowed});
        add({"MusicName", &A::MusicName});
        return r;
    }();
    readKeyTable(*this, *source, rows);
}

// Width is drawn before height from the same stream; swapping the two lines would give other sizes
// for the same random state.
void Area::getRandomLevelSize(int& width, int& height) const
{
    width = Random::getIntRange(MinWidth, MaxWidth, layoutStream);
    height = Random::getIntRange(MinHeight, MaxHeight, layoutStream);
}

// A file of whole names goes first, then the prefix and suffix files, of which one is enough. The
// fixed Name serves when neither is set or there is no generator.
String Area::getRandomLevelName(uint32_t seed) const
{
    NameGenerator* names = NameGenerator::instance();
    if (names && !RandomNameFile.empty())
        return names->generateName(RandomNameFile, seed);
    if (names && (!RandomNamePrefixFile.empty() || !RandomNameSuffixFile.empty()))
        return names->generateMonsterName(RandomNamePrefixFile, RandomNameSuffixFile, seed, false);
    return Name;
}

// Each call makes four new draws, so asking twice gives two different colours; a caller that needs
// a steady one must keep the result.
Color Area::varySunColor(const Color& base) const
{
    Color c = base;
    c.r = Random::getFloatRange(c.r - colorVariation.r, c.r + colorVariation.r, levelStream);
    c.g = Random::getFloatRange(c.g - colorVariation.g, c.g + colorVariation.g, levelStream);
    c.b = Random::getFloatRange(c.b - colorVariation.b, c.b + colorVariation.b, levelStream);
    c *= Random::getFloatRange(1.0f - ColorIntensityVariation, 1.0f + ColorIntensityVariation, levelStream);
    float largest = std::max(c.r, std::max(c.g, c.b));
    // Dividing all three by the largest keeps the hue, where capping each alone would shift it:
    // (1.2, 0.6, 0.3) becomes (1, 0.5, 0.25).
    if (largest >= 1.0f) {
        c.r /= largest;
        c.g /= largest;
        c.b /= largest;
    }
    // A variation larger than the base can push a channel below zero: 0.1 less 0.3 is -0.2, which
    // ends as 0.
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

// Rarity is the position in rarityNames; a number outside it gets a chance of 0 instead of reading
// past the arrays.
float Area::getMonsterChance(int rarity, bool night) const
{
    if (rarity < 0 || rarity >= areaMonsterRarityCount)
        return 0.0f;
    return night ? monsterNightChances[rarity] : monsterChances[rarity];
}

// The multiplier scales the number of monsters, not the chance: a draw of 3 with 1.5 hands 4.5 to
// roundRandomly. forced skips the chance but not the range, so a minimum of 0 can still give none.
// A chance of 0 fails before any random number is drawn.
int Area::rollMonstersPerBlock(bool forced, float multiplier) const
{
    if (!forced && !(MonsterChancePerBlock > 0.0f && MonsterChancePerBlock > Random::getFloat(1.0f)))
        return 0;
    int n = Random::getIntRange(MinMonstersPerBlock, MaxMonstersPerBlock);
    return Random::roundRandomly(float(n) * multiplier);
}

// Here the multiplier raises the chance and leaves the count alone, the reverse of the monsters:
// 0.2 with a multiplier of 2 is tested as 0.4. A forced roll therefore ignores the multiplier.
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
    // Each success allows another try, so a chance of 0.5 adds one object on average and 0.9 adds
    // nine. The loop ends only because load turns a chance of 1 or more into 0.
    while (AdditionalObjectPerBlockChance > 0.0f && AdditionalObjectPerBlockChance > Random::getFloat(1.0f))
        ++n;
    return n;
}

// A positive offset is ignored while the difficulty is below the rules' threshold; a negative one
// applies at once, with 1 as the lowest result. With a threshold of 5 and difficulty 3, an offset
// of 2 gives 3 and one of -4 gives 1.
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
    // Compared by pointer, so it must be the very object that the rules handed out when the area
    // was loaded. The const_cast only suits the list's element type; nothing is changed through
    // it.
    return archetype && desiredMonsterSpawn.find(const_cast<MonsterArchetype*>(archetype)) != -1;
}

bool Area::isDesiredMonsterType(const MonsterType* type) const
{
    return type && isDesiredArchetype(type->archetype);
}

// Adds to the list without clearing it. Only archetypes in monsterSpawn are walked; being on the
// desired list as well merely swaps in the desired level range, so an archetype on that list alone
// is not collected.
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
    // Leaves before the draw, since an empty list has no index to pick.
    if (questItems.empty())
        return nullptr;
    return questItems[size_t(Random::getInt(questItems.count()))];
}

// Upward gates ignore the target. Downward ones use DownGateName while the target stays in this
// area, and EntranceGateName when it lies in another one or cannot be found.
String Area::getGateName(int targetLevel, bool down) const
{
    if (!down)
        return UpGateName;
    World* world = World::instance();
    Level* target = world ? world->getLevel(targetLevel) : nullptr;
    return (target && target->area == this) ? DownGateName : EntranceGateName;
}

// Needs used and levels to be set beforehand. An area that gets no gate returns before the draw
// and so leaves layoutStream as it was.
void Area::placeGate()
{
    if (!used || levels.empty() || !SpawnGate)
        return;
    Level* level = levels[size_t(Random::getInt(levels.count(), layoutStream))];
    level->placeGate();
}

// The gate is found by the flag on the levels, not remembered here, so the answer is null until a
// level has one. If several have one, the first in the list counts.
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

// The answer depends on the direction: between different sections only this area's isSectionEnd
// counts, not the other's. An end of section 1 may connect to an area of section 2 while the
// reverse is refused.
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
    // A name is joined to the key, so North is read from StartPositionNorth, and the text is
    // parsed at each call. If that text is empty the result is a default Vector2, not the plain
    // StartPosition.
    if (!name.empty() && entry)
        return parseVector2(entry->getString(String("StartPosition") + name));
    return StartPosition;
}
