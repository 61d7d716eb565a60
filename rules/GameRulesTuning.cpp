// Reading the "GameSystem" entry: the plain keys of GameSystemKeys.inc, the
// key families, the per-level multipliers, the level geometry, the fonts and
// the fill table. Every missing key reads as 0, false, "" or an empty list.

#include <array>
#include <cmath>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

namespace {

// The three overloads let readFamily pick the reader from the element type of its output array, so
// a new element type needs an overload here.
void readKey(const DatabaseEntry& entry, const char* key, int& out)
{
    out = entry.getInt(key);
}
void readKey(const DatabaseEntry& entry, const char* key, float& out)
{
    out = entry.getFloat(key);
}
void readKey(const DatabaseEntry& entry, const char* key, String& out)
{
    out = entry.getString(key);
}

// The plain keys' rows, per reading group.
using Row = KeyRow<GameRules>;

// The member is a template argument, so each instantiation is an ordinary function with the same
// signature. That lets a table row store its address for types that KeyRow is not given a member
// pointer for.
template <auto Member>
void readVector2(GameRules& rules, const DatabaseEntry& entry, const String& key)
{
    rules.*Member = stringToVector2(entry.getString(key));
}

template <auto Member>
void readVector2List(GameRules& rules, const DatabaseEntry& entry, const String& key)
{
    Array<String> texts;
    entry.getValues(key, texts);
    Array<Vector2>& out = rules.*Member;
    // Emptied first, so loading again replaces the list instead of adding to it.
    out.clear();
    for (const String& text : texts)
        out.push_back(stringToVector2(text));
}

// Through the colour system's names, not the plain colour parser.
template <auto Member>
void readNamedColor(GameRules& rules, const DatabaseEntry& entry, const String& key)
{
    // Colour keys depend on the colour system: if it does not exist yet when the rules are loaded,
    // the member gets a default Color.
    const ColorSystem* colors = ColorSystem::instance();
    rules.*Member = colors ? colors->parseColor(entry.getString(key)) : Color();
}

// The suffix after PLAIN_ROW_ is the kind written in GameSystemKeys.inc, so a new kind there needs
// a macro here. The key text is made from the member's name, which means that renaming a member
// also renames the key it is read from.
#define PLAIN_ROW_Int(name) Row(#name, &GameRules::name)
#define PLAIN_ROW_Float(name) Row(#name, &GameRules::name)
#define PLAIN_ROW_Bool(name) Row(#name, &GameRules::name)
#define PLAIN_ROW_Text(name) Row(#name, &GameRules::name)
#define PLAIN_ROW_TextList(name) Row(#name, &GameRules::name)
#define PLAIN_ROW_IntList(name) Row(#name, &GameRules::name)
#define PLAIN_ROW_FloatList(name) Row(#name, &GameRules::name)
// A name that names no entry keeps its place as null.
#define PLAIN_ROW_EntryList(name) Row(#name, &GameRules::name, KeyKind::EntryListWithGaps)
// These kinds go through a converter function, because the entry holds them as text that must be
// parsed.
#define PLAIN_ROW_Vector2(name) Row(#name, &readVector2<&GameRules::name>)
#define PLAIN_ROW_Vector2List(name) Row(#name, &readVector2List<&GameRules::name>)
#define PLAIN_ROW_Color(name) Row(#name, &readNamedColor<&GameRules::name>)

// Has to equal the number of KeyGroup values, which readPlainKeys checks at compile time.
constexpr int keyGroupCount = 5;

const Array<Row>& plainKeyRows(int group)
{
    // Built on the first call and kept for the life of the program, so the include file is
    // expanded into rows only once. The group is used as an index without a range check.
    static const std::array<Array<Row>, keyGroupCount> rows = [] {
        std::array<Array<Row>, keyGroupCount> r;
        // These names are what the keyGroup argument of each key turns into, and their values
        // index the array. They must stand in the same order as in KeyGroup, or a group would read
        // another group's keys; the compile-time check covers only the count.
        enum { Early, Middle, Late, Geometry, OnDemand };
#define GAME_SYSTEM_KEY(keyGroup, kind, name) r[keyGroup].push_back(PLAIN_ROW_##kind(name));
#include "rules/GameSystemKeys.inc"
#undef GAME_SYSTEM_KEY
        return r;
    }();
    return rows[size_t(group)];
}

// One key per enum value: prefix + name + suffix.
template <typename T, typename NameOf>
void readFamily(const DatabaseEntry& entry, const char* prefix, const char* suffix, int count, NameOf nameOf, T* out)
{
    // The output must have room for count elements, and element i belongs to enum value i. For the
    // prefix "Item" and the suffix "DamageMult", the rarity's name goes between the two. A missing
    // key overwrites its element with 0 or "", so no value from an earlier load survives.
    for (int i = 0; i < count; ++i) {
        const String key = String(prefix) + nameOf(i) + suffix;
        readKey(entry, key.c_str(), out[i]);
    }
}

// A colour name stored as its ColorType (None for a name that is no colour).
template <typename NameOf>
void readColorTypeFamily(const DatabaseEntry& entry, const char* prefix, int count, NameOf nameOf, ColorType* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = colorTypeFromName(entry.getString(String(prefix) + nameOf(i)));
}

// These small functions give the enum name lookups one common form, taking an int and returning a
// String, so the family readers can call them alike. The returned name becomes part of a database
// key: changing an enum name changes which key is read.
String statName(int i)
{
    return characterStatToName(CharacterStat(i));
}
String valueName(int i)
{
    return itemValueTypeName(ItemValueType(i));
}
String monsterRarity(int i)
{
    return monsterRarityName(MonsterRarity(i));
}
String itemRarity(int i)
{
    return itemRarityToName(ItemRarity(i));
}
String attackSound(int i)
{
    return attackSoundTypeNames().numToName(AttackSoundType(i));
}
String damageType(int i)
{
    return damageTypeName(DamageType(i));
}
String requirement(int i)
{
    return itemRequirementTypeName(ItemRequirementType(i));
}
String itemType(int i)
{
    return itemTypeName(ItemType(i));
}
String tradeRoute(int i)
{
    return tradeRouteNames().numToName(TradeRoute(i));
}
String treaty(int i)
{
    return covenantTreatyNames().numToName(CovenantTreaty(i));
}
String covenantDifficulty(int i)
{
    return covenantDifficultyLevelName(CovenantDifficultyLevel(i));
}
String covenantPower(int i)
{
    return covenantPowerNames().numToName(CovenantPower(i));
}
String worldDifficulty(int i)
{
    return worldDifficultyLevelName(WorldDifficultyLevel(i));
}
String rumorPlanning(int i)
{
    return rumorPlanningNames().numToName(RumorPlanning(i));
}

// The item types that have an armour share: Head .. Tome.
constexpr int armorPieceTypeCount = 19;

}  // namespace

// Can be called again for the same group; the rows are shared and only the members are written.
void GameRules::readPlainKeys(const DatabaseEntry& entry, KeyGroup group)
{
    static_assert(int(KeyGroup::OnDemand) + 1 == keyGroupCount);
    readKeyTable(*this, entry, plainKeyRows(int(group)));
}

// Only the Early and Middle groups have families, so a call for another group does nothing. Arrays
// are indexed by enum value, which is why the lookups in the shared formulas check an index
// against the same counts.
void GameRules::readFamilies(const DatabaseEntry& entry, KeyGroup group)
{
    if (group == KeyGroup::Early) {
        // Reads the first five character stats; getMaxAttribute accepts the same five.
        readFamily(entry, "Max", "", 5, statName, MaxAttribute);
        readFamily(entry, "ValueEachPoint", "", itemValueTypeCount, valueName, ValueEachPoint);
        readFamily(entry, "XpMultMonster", "", monsterRarityCount, monsterRarity, XpMultMonster);
        readFamily(entry, "ScoreMultMonster", "", monsterRarityCount, monsterRarity, ScoreMultMonster);
        for (int i = 0; i < itemRarityCount; ++i) {
            const String name = itemRarity(i);
            // One key fills two tables, the colour code for text and the enum value, so the two
            // cannot disagree about a rarity's colour.
            const String& color = entry.getString("Item" + name + "Color");
            ItemColor[i] = ColorSystem::getColorCodeByName(color);
            ItemColorType[i] = colorTypeFromName(color);
        }
        readFamily(entry, "Item", "TimeOnGroundMult", itemRarityCount, itemRarity, ItemTimeOnGroundMult);
        readFamily(entry, "Item", "RandomMagicModifiers", itemRarityCount, itemRarity, ItemRandomMagicModifiers);
        readFamily(entry, "Item", "DamageMult", itemRarityCount, itemRarity, ItemDamageMult);
        readFamily(entry, "Item", "ArmorMult", itemRarityCount, itemRarity, ItemArmorMult);
        for (int i = 0; i < monsterRarityCount; ++i)
            MonsterColor[i] = ColorSystem::getColorCodeByName(entry.getString("Monster" + monsterRarity(i) + "Color"));
        readFamily(entry, "AttackSound", "", attackSoundTypeCount, attackSound, AttackSound);
        readFamily(entry, "DirectDamagePercent", "", damageTypeCount, damageType, DirectDamagePercent);
        readFamily(entry, "DamageOverTimePercent", "", damageTypeCount, damageType, DamageOverTimePercent);
        return;
    }
    if (group != KeyGroup::Middle)
        return;
    readFamily(entry, "Balance", "Base", itemRequirementTypeCount, requirement, BalanceBase);
    readFamily(entry, "Balance", "PerLevel", itemRequirementTypeCount, requirement, BalancePerLevel);
    // Percentages become fractions here, so 25 is stored as 0.25. Types from armorPieceTypeCount
    // on get 0 without asking the entry. The cut-off relies on the armour types coming first in
    // ItemType.
    for (int i = 0; i < itemTypeCount; ++i)
        BalanceArmorPiecePercent[i] = i < armorPieceTypeCount
                                          ? entry.getFloat("BalanceArmorPiecePercent" + itemType(i)) * 0.01f
                                          : 0.0f;
    readFonts(entry);
    // Each route takes three keys with a common stem, such as the stem followed by "MaxPercent".
    for (int i = 0; i < tradeRouteCount; ++i) {
        const String stem = "TradeRoute" + tradeRoute(i);
        TradeRoutes[i].Start = entry.getFloat(stem + "Start");
        TradeRoutes[i].MaxPercent = entry.getFloat(stem + "MaxPercent");
        TradeRoutes[i].IncreasePerHour = entry.getFloat(stem + "IncreasePerHour");
    }
    readColorTypeFamily(entry, "TreatyColor", covenantTreatyCount, treaty, TreatyColor);
    readColorTypeFamily(entry, "TradeRouteColor", tradeRouteCount, tradeRoute, TradeRouteColor);
    readFamily(entry, "DifficultyTimeMult", "", covenantDifficultyLevelCount, covenantDifficulty, DifficultyTimeMult);
    readFamily(entry, "CombatEffect", "", attackSoundTypeCount, attackSound, CombatEffect);
    readFamily(entry, "CombatElementalEffect", "", damageTypeCount, damageType, CombatElementalEffect);
    // This member is a resizable list, so it needs its full size before readFamily writes through
    // the raw pointer from data(). Without this line the writes would land outside the list.
    CovenantPowerMult.assign(size_t(covenantPowerCount), 0.0f);
    readFamily(entry, "CovenantPowerMult", "", covenantPowerCount, covenantPower, CovenantPowerMult.data());
    const int levels = worldDifficultyLevelCount;
    readFamily(entry, "DifficultyMonsterLevelStart", "", levels, worldDifficulty, DifficultyMonsterLevelStart);
    readFamily(entry, "DifficultyMonsterLevelEnd", "", levels, worldDifficulty, DifficultyMonsterLevelEnd);
    readFamily(entry, "DifficultyLivesChange", "", levels, worldDifficulty, DifficultyLivesChange);
    readFamily(entry, "DifficultyArmorMult", "", levels, worldDifficulty, DifficultyArmorMult);
    readFamily(entry, "DifficultyDefenseMult", "", levels, worldDifficulty, DifficultyDefenseMult);
    readFamily(entry, "DifficultyAttackMult", "", levels, worldDifficulty, DifficultyAttackMult);
    readFamily(entry, "DifficultyHealthMult", "", levels, worldDifficulty, DifficultyHealthMult);
    readFamily(entry, "DifficultyDamageMult", "", levels, worldDifficulty, DifficultyDamageMult);
    readFamily(entry, "DifficultyResistanceMult", "", levels, worldDifficulty, DifficultyResistanceMult);
    readFamily(entry, "DifficultyMoveSpeedMult", "", levels, worldDifficulty, DifficultyMoveSpeedMult);
    readFamily(entry, "RumorCostPerLevel", "", rumorPlanningCount, rumorPlanning, RumorCostPerLevel);
    readFamily(entry, "RumorChance", "", rumorPlanningCount, rumorPlanning, RumorChance);
}

// The format must hold a single %d for the level. Callers limit maxLevel first, since it decides
// both the size of the list and the number of keys asked for.
void GameRules::readLevelMultipliers(const DatabaseEntry& entry, const char* keyFormat, int maxLevel, Array<float>& out)
{
    const int last = maxLevel > 0 ? maxLevel : 0;
    // One element more than the highest level, so a level can be used as the index directly. A
    // negative maximum is treated as 0 and leaves just the entry for level 0.
    out.assign(size_t(last) + 1, 0.0f);
    // Level 0 is neutral and also the start of the fallback: if the key of level 1 is missing, it
    // becomes 1. Keys of 1.2, none, 1.5 and none for levels 1 to 4 give 1, 1.2, 1.2, 1.5 and 1.5.
    out[0] = 1.0f;
    for (int level = 1; level <= last; ++level) {
        float mult = entry.getFloat(formatString(keyFormat, level));
        // A 0 cannot be set: it repeats the level below.
        if (mult == 0.0f)
            mult = out[size_t(level) - 1];
        out[size_t(level)] = mult;
    }
}

void GameRules::readFonts(const DatabaseEntry& entry)
{
    // Sized for every font type before reading, so that the index matches FontType and a type
    // without a key keeps an empty name in its place.
    fontNames.assign(size_t(fontTypeCount), String());
    for (int i = 0; i < fontTypeCount; ++i) {
        String path = entry.getString("Font" + fontTypeNames().numToName(FontType(i)));
        if (path.empty())
            continue;
        // The key holds a name relative to the Fonts directory, and the extension is then ensured
        // on the same string in place.
        path = FileSystem::prependDirectory("Fonts", path);
        FileSystem::ensureExtension("fnt", path);
        fontNames[size_t(i)] = path;
    }
}

void GameRules::loadLevelGeometry(const DatabaseEntry* entry)
{
    // Without an entry the previous geometry stays as it is.
    if (!entry)
        return;
    readPlainKeys(*entry, KeyGroup::Geometry);
    // The four tile counts are limited before anything is derived from them, because the grid
    // sizes below are int products of these counts and the cells along a tile.
    LevelTileWidth = entry->clampToMaximum("LevelTileWidth", LevelTileWidth, maxTilesAlongLevel);
    LevelTileHeight = entry->clampToMaximum("LevelTileHeight", LevelTileHeight, maxTilesAlongLevel);
    BlockTileWidth = entry->clampToMaximum("BlockTileWidth", BlockTileWidth, maxTilesAlongLevel);
    BlockTileHeight = entry->clampToMaximum("BlockTileHeight", BlockTileHeight, maxTilesAlongLevel);
    // GridSize, BlockTileWidth and BlockTileHeight are divisors: the entry
    // must give them above 0. Without them the derived sizes stay 0.
    if (GridSize <= 0.0f || BlockTileWidth <= 0 || BlockTileHeight <= 0)
        logWarning("GameSystem needs GridSize, BlockTileWidth and BlockTileHeight above 0\n");
    tileWidth = TileSize;
    tileHeight = TileSize;
    gridCellWidth = GridSize;
    gridCellHeight = GridSize;
    // The reciprocal turns a distance into grid cells by multiplication. It stays 0 when GridSize
    // cannot be divided by.
    gridCellsPerUnit = GridSize > 0.0f ? 1.0f / GridSize : 0.0f;
    halfGridCellWidth = GridSize * 0.5f;
    halfGridCellHeight = GridSize * 0.5f;
    gridOffsetX = GridOffset;
    gridOffsetY = GridOffset;
    // The ratio is taken as a count only inside its bounds (a float outside
    // the int range has no int value).
    float cellsPerTile = GridSize > 0.0f ? std::floor(tileWidth / gridCellWidth + 0.5f) : 0.0f;
    // Written as a negated comparison so that it catches a result that is not a number as well as
    // a negative one; a plain "less than 0" test would let the former through to the conversion.
    if (!(cellsPerTile >= 0.0f))
        cellsPerTile = 0.0f;
    if (cellsPerTile > float(maxGridCellsPerTile)) {
        logWarning("GameSystem: %g grid cells along a tile is above its maximum %d; %d is used\n", double(cellsPerTile),
                   maxGridCellsPerTile, maxGridCellsPerTile);
        cellsPerTile = float(maxGridCellsPerTile);
    }
    // The ratio was rounded to the nearest whole number, so a tile size of 10 and a grid size of
    // 2.5 give 4 cells. A level 40 tiles wide is then 160 cells wide.
    gridCellsPerTile = int(cellsPerTile);
    levelGridWidth = LevelTileWidth * gridCellsPerTile;
    levelGridHeight = LevelTileHeight * gridCellsPerTile;
    blockGridWidth = gridCellsPerTile * BlockTileWidth;
    blockGridHeight = BlockTileHeight * gridCellsPerTile;
    // Whole blocks only: 100 tiles with blocks of 30 give 3, and the remaining 10 tiles belong to
    // no counted block.
    blocksPerLevelX = BlockTileWidth > 0 ? LevelTileWidth / BlockTileWidth : 0;
    blocksPerLevelY = BlockTileHeight > 0 ? LevelTileHeight / BlockTileHeight : 0;
    // World sizes come from the tile size and not from the grid, so rounding or limiting the cells
    // along a tile does not change them.
    levelWidth = float(LevelTileWidth) * TileSize;
    levelHeight = float(LevelTileHeight) * TileSize;
    blockWidth = float(BlockTileWidth) * TileSize;
    blockHeight = float(BlockTileHeight) * TileSize;
    halfLevelWidth = levelWidth * 0.5f;
    halfLevelHeight = levelHeight * 0.5f;
}

// Needs the three fill lists to be read already, as it pairs them by position.
void GameRules::buildFillTable()
{
    // One position across the three lists describes one fill rule. If the lengths differ, the
    // pairing cannot be trusted, so the whole table is dropped instead of being cut to the
    // shortest list.
    if (FillSource.count() != FillTarget.count() || FillSource.count() != FillRemoveChance.count()) {
        logPrint("FillSource/FillTarget/FillRemoveChance don't match\n");
        FillSource.clear();
        FillTarget.clear();
        FillRemoveChance.clear();
    }
    // Rebuilt from nothing on each call. A null target adds a 0, so the levels stay in step with
    // the positions in FillTarget.
    fillTargetItemLevels.clear();
    for (const DatabaseEntry* target : FillTarget)
        fillTargetItemLevels.push_back(target ? target->getInt("ItemLevel") : 0);
}

void GameRules::loadGameSystem()
{
    Database* database = Database::instance();
    gameSystemEntry = database ? database->getEntry("GameSystem") : nullptr;
    // Without a database or entry the load ends here, and the other members keep the values they
    // had.
    if (!gameSystemEntry)
        return;
    const DatabaseEntry& entry = *gameSystemEntry;

    readPlainKeys(entry, KeyGroup::Early);
    // The three limits follow the plain keys, which set the raw values, and come before the level
    // multipliers, which use MaxLevel and MaxReputationLevel as list sizes.
    MaxLevel = entry.clampToMaximum("MaxLevel", MaxLevel, maxLevelCap);
    MaxReputationLevel = entry.clampToMaximum("MaxReputationLevel", MaxReputationLevel, maxReputationLevelCap);
    MaxXpLevelDiff = entry.clampToMaximum("MaxXpLevelDiff", MaxXpLevelDiff, maxXpLevelDiffCap);
    readFamilies(entry, KeyGroup::Early);
    readLevelMultipliers(entry, "XpMultEachLevel%d", MaxLevel, XpMultEachLevel);
    readLevelMultipliers(entry, "ReputationMultEachLevel%d", MaxReputationLevel, ReputationMultEachLevel);
    // Has to come before the start tile below, which is computed from LevelTileWidth and
    // LevelTileHeight.
    loadLevelGeometry(gameSystemEntry);

    loadQuestDefinitions();

    readPlainKeys(entry, KeyGroup::Middle);
    // StartPosition is a fraction of the level, not a tile: 0.5 in a level 40 tiles wide gives
    // column 20, and 0.99 gives 39 after rounding down.
    startTileX = int(std::floor(float(LevelTileWidth) * StartPosition.x));
    startTileY = int(std::floor(float(LevelTileHeight) * StartPosition.y));
    readFamilies(entry, KeyGroup::Middle);

    loadPersonalities();
    loadActivities();
    loadCrimes();

    readPlainKeys(entry, KeyGroup::Late);
    // Follows the Late keys and must stay behind the reading of the fill lists, or it would pair
    // the lists of an earlier load.
    buildFillTable();
    // Despite its name, this group is read during the load like the others.
    readPlainKeys(entry, KeyGroup::OnDemand);
}
