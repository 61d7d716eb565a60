// The character a client sends when it joins, in its full form (a character
// that has played) or its new form (one just made). The character is the
// client's, but every byte of it comes from outside: the record is read and
// checked whole first (every number within what the rules allow, every
// place inside this world), and only a record that passes changes the
// player. A refused join leaves the player as it was, with a log line.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entities/Player.h"
#include "entities/PlayerJoinData.h"
#include "entities/Vendor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"
#include "skills/SkillTree.h"

namespace {

constexpr int challengeModeFlags[PlayerJoinData::challengeModes] = {65, 66, 67, 69, 70, 71, 72,
                                                                    73, 74, 75, 76, 77, 78, 79};
// The ceilings of a sheet from outside. Each keeps the sums that the sheet
// feeds (several stats added, multiplied by a percentage) far from the
// integer limits.
constexpr int levelFallback = 100;          // when the rules set no MaxLevel
constexpr int sheetCeiling = 1 << 24;       // any value of the sheet not named below
constexpr int growingCeiling = 1 << 30;     // experience, score, reputation, money: they grow all game
constexpr int unlimitedSkillLevel = 1000;   // a skill whose definition sets no maximum
constexpr int itemNumberCeiling = 1000000;  // armour, defence or damage of one item
constexpr int treeIndexCeiling = 1 << 16;
constexpr float levelExtentFallback = 65536.0f;  // when the grid's level size is not set

bool refuse(const char* reason)
{
    logWarning("Join refused: %s\n", reason);
    return false;
}

const WorldAccess* world()
{
    ServerContext* server = ServerContext::running();
    return &server->world();
}

int levelCount()
{
    return world() ? world()->getLevelCount() : 0;
}

// A finite place inside a level of this world; -1 (none) where allowed.
bool isPlaceInWorld(const Position& place, bool noneAllowed)
{
    if (!std::isfinite(place.x) || !std::isfinite(place.y))
        return false;
    if (noneAllowed && place.level == -1)
        return true;
    if (place.level < 0 || place.level >= levelCount())
        return false;
    const WorldGrid& grid = worldGrid();
    const float width = grid.levelWidth > 0.0f ? grid.levelWidth : levelExtentFallback;
    const float height = grid.levelHeight > 0.0f ? grid.levelHeight : levelExtentFallback;
    return place.x >= 0.0f && place.y >= 0.0f && place.x <= width && place.y <= height;
}

bool isClassIndex(int index)
{
    const GameRules* rules = GameRules::instance();
    return index >= 0 && index < rules->getNumClasses() && rules->getClass(index) && rules->getClass(index)->getEntry();
}

int clampToInt(int64_t value)
{
    return int(std::clamp<int64_t>(value, 0, growingCeiling));
}

int maxCharacterLevel(const GameRules& rules)
{
    return rules.MaxLevel > 0 ? rules.MaxLevel : levelFallback;
}

int maxMoney(const GameRules& rules)
{
    return rules.MaxMoney > 0 ? rules.MaxMoney : growingCeiling;
}

// The sheet being checked, as the class's chosen skill trees ask it.
struct RecordSheet {
    const Stats& stats;
    int getStat(CharacterStat stat) const { return stats.getStat(int(stat)); }
};

// The highest level the skill stat (10..69) can hold for this class: its
// definition's maximum. A slot without a skill still keeps what is added to
// it (a new character's bonus may name one), within the general bound.
int skillLevelCap(const CharacterClass& cls, const Stats& sheet, int stat)
{
    const int tree = (stat - int(CharacterStat::Skill1)) / 20;
    const int slot = (stat - int(CharacterStat::Skill1)) % 20;
    const RecordSheet owner{sheet};
    const SkillTree* skillTree = cls.getSkillTree(tree, &owner);
    const SkillDefinition* definition = skillTree ? skillTree->getSkillDefinition(slot) : nullptr;
    const int maximum = definition ? definition->getMaxLevel() : 0;
    return maximum > 0 ? maximum : unlimitedSkillLevel;
}

struct Range {
    int low;
    int high;
};

Range statRange(int stat, const GameRules& rules, const CharacterClass& cls, const Stats& sheet)
{
    if (stat >= int(CharacterStat::BaseStrength) && stat <= int(CharacterStat::BaseSpirit)) {
        const int maximum = rules.getMaxAttribute(stat);
        return {0, maximum > 0 ? maximum : sheetCeiling};
    }
    if (stat >= int(CharacterStat::Skill1) && stat < int(CharacterStat::Skill1) + 60)
        return {0, skillLevelCap(cls, sheet, stat)};
    const int levels = maxCharacterLevel(rules);
    switch (CharacterStat(stat)) {
    case CharacterStat::Level:
        return {1, levels};
    case CharacterStat::Class:
        return {0, rules.getNumClasses() - 1};
    case CharacterStat::Money:
        return {0, maxMoney(rules)};
    case CharacterStat::AttributePointsLeft:
        return {0, clampToInt(int64_t(std::max(0, rules.AttributePointsPerLevel)) * levels)};
    case CharacterStat::SkillPointsLeft:
        return {0, clampToInt(int64_t(std::max(0, rules.StartingSkillPoints)) +
                              std::max(0, rules.getTotalSkillPointsForLevel(levels)))};
    case CharacterStat::ReputationLevel:
        return {0, rules.MaxReputationLevel > 0 ? rules.MaxReputationLevel : sheetCeiling};
    case CharacterStat::Xp:
    case CharacterStat::XpNeeded:
    case CharacterStat::XpDebt:
    case CharacterStat::ReputationPoints:
    case CharacterStat::ReputationPointsNeeded:
        return {0, growingCeiling};
    case CharacterStat::Score:
        return {-growingCeiling, growingCeiling};
    case CharacterStat::Lives:
    case CharacterStat::SecretsFound:
    case CharacterStat::SpecificSecrets:
    case CharacterStat::Hunger:
        return {0, sheetCeiling};
    case CharacterStat::SkillTree1:
    case CharacterStat::SkillTree2:
        return {-1, treeIndexCeiling};
    case CharacterStat::LastSkillRaised:
        return {-1, Sentient::statCount - 1};  // -1: none raised yet
    default:
        return {-sheetCeiling, sheetCeiling};
    }
}

// The first stat of the sheet outside its range; -1 when all are inside.
int findStatOutOfRange(const Stats& sheet, const GameRules& rules, const CharacterClass& cls)
{
    for (int s = 0; s < Sentient::statCount; ++s) {
        const Range range = statRange(s, rules, cls, sheet);
        const int value = sheet.getStat(s);
        if (value < range.low || value > range.high)
            return s;
    }
    return -1;
}

bool isItemNumber(int value)
{
    return value >= -itemNumberCeiling && value <= itemNumberCeiling;
}

// Why an item of the inventory cannot be taken; null when all can.
const char* checkItems(const InventoryBase& inventory, const GameRules& rules)
{
    for (int g = 0; g < InventoryBase::groupCount; ++g)
        for (int slot = 0; slot < inventory.getNumSlots(g); ++slot) {
            const ItemBase* item = inventory.getItem(g, slot);
            if (!item)
                continue;
            if (!isItemNumber(item->armor) || !isItemNumber(item->defense))
                return "an item's armour is out of range";
            for (int kind = 0; kind < damageTypeCount; ++kind)
                if (!isItemNumber(item->minDamage[kind]) || !isItemNumber(item->maxDamage[kind]))
                    return "an item's damage is out of range";
            if (item->isMoney() && (item->count < 0 || item->count > maxMoney(rules)))
                return "an amount of money is out of range";
        }
    return nullptr;
}

// The new form's skill bonuses and challenge modes.
bool readNewForm(PackedData& stream, const GameRules& rules, PlayerJoinData& out)
{
    if (rules.UseNewCharSkillBonuses) {
        const int count = stream.readInt(32);
        // Each bonus takes at least two values: a count beyond what is
        // left would loop without end.
        if (stream.hasReadError() || count < 0 || count > stream.getBitsLeft() / 2)
            return refuse("the skill bonus count is larger than the record");
        for (int i = 0; i < count; ++i) {
            const int stat = stream.readInt(32);
            const int points = stream.readInt(32);
            if (stream.hasReadError())
                return refuse("the record ends early");
            if (stat < 0 || stat >= Sentient::statCount)
                return refuse("a skill bonus names no character stat");
            if (points < 0)
                return refuse("a skill bonus is negative");
            out.skillBonuses.push_back({stat, points});
        }
    }
    for (bool& mode : out.challenge)
        mode = stream.readBool();
    return !stream.hasReadError() || refuse("the record ends early");
}

// The sheet a new character starts with: the class's starting skills and
// attributes, then the bonuses. Every value must stay within its range.
bool checkNewSheet(const PlayerJoinData& record, const GameRules& rules, const CharacterClass& cls)
{
    Stats sheet;
    sheet.setCount(Sentient::statCount);
    sheet.setStat(int(CharacterStat::SkillTree1), record.skillTree1);
    sheet.setStat(int(CharacterStat::SkillTree2), record.skillTree2);
    sheet.setStat(int(CharacterStat::Level), 1);
    sheet.setStat(int(CharacterStat::Class), record.classIndex);
    const RecordSheet owner{sheet};
    for (int t = 0; t < 3; ++t)
        if (const SkillTree* tree = cls.getSkillTree(t, &owner))
            for (int s = 0; s < 20; ++s)
                sheet.setStat(int(CharacterStat::Skill1) + 20 * t + s, s < tree->StartingSkills ? 1 : 0);
    for (int i = 0; i < CharacterClass::attributeCount; ++i)
        sheet.setStat(i, cls.getBaseAttribute(i));
    for (const auto& [stat, points] : record.skillBonuses) {
        const Range range = statRange(stat, rules, cls, sheet);
        if (int64_t(sheet.getStat(stat)) + points > range.high) {
            const bool skill = stat >= int(CharacterStat::Skill1) && stat < int(CharacterStat::Skill1) + 60;
            return refuse(skill ? "a skill bonus is above the skill's maximum level"
                                : "a skill bonus is above the rules' limit");
        }
        sheet.addStat(stat, points, 0);
    }
    return true;
}

}  // namespace

bool Player::isAcceptableName(const String& name)
{
    return character_name::isAcceptable(name);
}

bool Player::readJoinRecord(PackedData& stream, PlayerJoinData& out)
{
    const GameRules* rules = GameRules::instance();
    out.full = stream.readBool();
    out.name = stream.readString();
    if (stream.hasReadError())
        return refuse("the record ends early");
    if (!isAcceptableName(out.name))
        return refuse("the name holds quotes, line breaks, text codes, placeholder markers or characters a file "
                      "name cannot hold, or is empty or too long");
    if (out.full) {
        out.maxHealth = stream.readInt(32);
        out.health = stream.readInt(32);
    }
    out.skillTree1 = stream.readInt(32);
    out.skillTree2 = stream.readInt(32);
    out.classIndex = stream.readInt(32);
    out.uniqueId = stream.readUInt(32);
    if (stream.hasReadError())
        return refuse("the record ends early");
    if (!isClassIndex(out.classIndex))
        return refuse("the class index names no class");
    const CharacterClass& cls = *rules->getClass(out.classIndex);

    if (!out.full) {
        if (!out.inventory.read(stream, false, false, 0))
            return refuse("the inventory record is broken");
        if (const char* reason = checkItems(out.inventory, *rules))
            return refuse(reason);
        return readNewForm(stream, *rules, out) && checkNewSheet(out, *rules, cls);
    }

    out.stats.setCount(statCount);
    out.stats.readPackedData(stream, 0);
    out.funStats.setCount(characterFunStatCount);
    out.funStats.readPackedData(stream, 0);
    if (stream.hasReadError())
        return refuse("the record ends early");
    if (out.maxHealth < 0 || out.maxHealth > sheetCeiling || out.health < -sheetCeiling || out.health > sheetCeiling)
        return refuse("the health is out of range");
    const int level = out.stats.getStat(int(CharacterStat::Level));
    if (level < 1 || level > maxCharacterLevel(*rules))
        return refuse("the character level does not exist");
    const int wrong = findStatOutOfRange(out.stats, *rules, cls);
    if (wrong >= 0) {
        logWarning("Join refused: character stat %d (%s) holds %d, out of its range\n", wrong,
                   characterStatToName(CharacterStat(wrong)).c_str(), out.stats.getStat(wrong));
        return false;
    }
    for (int i = 0; i < characterFunStatCount; ++i)
        if (out.funStats.getStat(i) < -1)
            return refuse("a record of the character's deeds is negative");
    if (!out.inventory.read(stream, false, false, 0))
        return refuse("the inventory record is broken");
    if (const char* reason = checkItems(out.inventory, *rules))
        return refuse(reason);
    for (QuestRecord& quest : out.quests)
        if (!quest.read(stream))
            return refuse("a quest record is broken");
    out.playerFlags.resize(PlayerFlag::count, false);
    stream.readBoolArray(out.playerFlags, false);
    out.worldState = stream.readBool();
    if (out.worldState) {
        out.playerGatePosition = Position::read(stream);
        out.raidGatePosition = Position::read(stream);
        if (stream.hasReadError())
            return refuse("the record ends early");
        if (!isPlaceInWorld(out.playerGatePosition, true) || !isPlaceInWorld(out.raidGatePosition, true))
            return refuse("a gate position is no place of this world");
        stream.readBoolArray(out.visitedLevels, true);
    }
    out.worldSizeId = stream.readInt(32);
    out.worldSeed = stream.readUInt(32);
    out.gateStates = stream.readBool();
    // Both lists are built from the world being joined, as the client built
    // its own: the states travel in list order.
    out.knownGates.setSource(getGateSource());
    out.carriedGates.setSource(getGateSource());
    if (out.gateStates) {
        out.knownGates.readStates(stream);
        out.carriedGates.readStates(stream);
        out.carriedGatesRead = true;
        stream.readIntArray(out.recruits);
    } else if (rules->CarryGatesToNextWorld) {
        out.carriedGates.readStates(stream);
        out.carriedGatesRead = true;
    }
    out.warp = stream.readBool();
    if (out.warp) {
        out.warpPosition = Position::read(stream);
        if (stream.hasReadError())
            return refuse("the record ends early");
        if (!isPlaceInWorld(out.warpPosition, false))
            return refuse("the warp position is no place of this world");
    }
    if (stream.hasReadError())
        return refuse("the record ends early");
    return true;
}

bool Player::readJoinData(PackedData& stream)
{
    PlayerJoinData record;
    if (!readJoinRecord(stream, record))
        return false;
    applyJoinRecord(record);
    return true;
}

void Player::applyJoinRecord(PlayerJoinData& record)
{
    GameRules* rules = GameRules::instance();
    // Gate lists and visited levels belong to the world being joined.
    knownGates.rebuild();
    carriedGates.rebuild();
    visitedLevels.clear();
    visitedLevels.resize(levelCount(), false);
    name = record.name;
    stats.setStat(int(CharacterStat::SkillTree1), record.skillTree1);
    stats.setStat(int(CharacterStat::SkillTree2), record.skillTree2);

    // The items pass over in their own record form, so the player's
    // inventory gets them as if it had read them itself.
    auto takeItems = [this, &record]() {
        PackedData items;
        record.inventory.write(items, false);
        inventory->read(items, false, false, 0);
        applyInventoryGroupSizes();
    };

    if (record.full) {
        maxHealth = record.maxHealth;
        health = std::min(record.health, record.maxHealth);
        setClass(record.classIndex, false);
        uniqueId = record.uniqueId;
        for (int s = 0; s < statCount; ++s)
            stats.setStat(s, record.stats.getStat(s));
        for (int i = 0; i < characterFunStatCount; ++i)
            funStats.setStat(i, record.funStats.getStat(i));
        takeItems();
        // A copy follows the game's quest in its slot only while that holds
        // the same definition, level and seed (Game::isQuestHeld).
        for (int i = 0; i < questSlotCount; ++i)
            quests[i] = record.quests[i];
        for (int i = 0; i < PlayerFlag::count; ++i)
            playerFlags.set(i, record.playerFlags.test(i));
        if (record.worldState) {
            // Both pairs stand again where they stood (level -1: none); a pair
            // that cannot stand now keeps its place in the character's record.
            playerGatePosition = record.playerGatePosition;
            raidGatePosition = record.raidGatePosition;
            if (playerGatePosition.level != -1)
                createGate(playerGatePosition, false, true);
            if (raidGatePosition.level != -1)
                createGate(raidGatePosition, true, true);
            for (int i = 0; i < visitedLevels.size(); ++i)
                visitedLevels.set(i, record.visitedLevels.test(i));
        }
        if (record.carriedGatesRead)
            carriedGates.copyStatesFrom(record.carriedGates);
        if (record.gateStates) {
            knownGates.copyStatesFrom(record.knownGates);
            // The recruits who travelled with the player join the party again.
            const DatabaseEntry* system = Database::instance() ? Database::instance()->getEntry("GameSystem") : nullptr;
            const int largest = system ? system->getInt("MaxRaidGroupSize") : 0;
            if (getPlayerCovenant())
                for (int number : record.recruits)
                    addCovenantMemberToParty(number, largest);
        } else {
            // The known gates take what the carried list knows of this
            // world's gates at the world's difficulty (matched by level and
            // difficulty); without carried states, none.
            knownGates.copyStatesFrom(carriedGates);
        }
        if (record.warp)
            warpTo(record.warpPosition);
        think(0.0f);
        const int keptHealth = health;
        const int keptPower = getStat(CharacterStat::Power);
        updateStats(false);
        health = std::min(keptHealth, maxHealth);
        stats.setStat(int(CharacterStat::Power), std::min(keptPower, getStat(CharacterStat::MaxPower)));
        const bool sameWorld = world() && record.worldSizeId == world()->getWorldSizeId() &&
                               record.worldSeed == world()->getWorldSeed();
        if (sameWorld)
            applyStandardEffects();
        else
            prepareForWorld();
    } else {
        setClass(record.classIndex, false);
        uniqueId = record.uniqueId;
        if (skills)
            skills->update(0.0f, this, characterClass);
        for (int i = 0; i < CharacterClass::attributeCount; ++i)
            stats.setStat(i, characterClass->getBaseAttribute(i));
        takeItems();
        for (const auto& [stat, points] : record.skillBonuses) {
            stats.addStat(stat, points, 0);
            Skill* skill = stat >= 10 && stat < 30 ? getSkillAt(0, stat - 10) : nullptr;
            if (skill)
                for (int skillLevel = 2; skillLevel <= points + 1; ++skillLevel)
                    skill->applyLevel(skillLevel);
        }
        for (int i = 0; i < PlayerJoinData::challengeModes; ++i)
            if (record.challenge[i])
                setPlayerFlag(challengeModeFlags[i], true);
        if (rules->LimitedLives)
            stats.setStat(int(CharacterStat::Lives), (world() ? world()->getLivesForWorld() : 1) - 1);
        stats.changeStat(int(CharacterStat::SkillPointsLeft), rules->StartingSkillPoints);
        giveStartingItems();
        updateStats(true);
        prepareForWorld();
    }
    if (health < 1)
        playAnimation("dead", AnimationPriority::HighestPriority, AnimationPlayMode::Loop, false, false);
    inventoryChanged();
}

// ---------------------------------------------------------------- the local player state

namespace {

// Row 9 of the local player state, in its order.
// clang-format off
const CharacterStat sheetRow[] = {
    CharacterStat::Stamina, CharacterStat::MaxStamina, CharacterStat::Xp, CharacterStat::XpNeeded,
    CharacterStat::XpDebt, CharacterStat::Attack, CharacterStat::Defense, CharacterStat::Block,
    CharacterStat::Parry, CharacterStat::Deflection, CharacterStat::Evade, CharacterStat::Dodge,
    CharacterStat::Armor, CharacterStat::Level, CharacterStat::MinDamage, CharacterStat::MaxDamage,
    CharacterStat::AttackSpeed, CharacterStat::SkillSpeed, CharacterStat::AttributePointsLeft,
    CharacterStat::SkillPointsLeft, CharacterStat::Movement, CharacterStat::Class, CharacterStat::SkillTree1,
    CharacterStat::SkillTree2, CharacterStat::Money, CharacterStat::Score, CharacterStat::Lives,
    CharacterStat::ResistanceFire, CharacterStat::ResistanceCold, CharacterStat::ResistancePoison,
    CharacterStat::ResistanceLightning, CharacterStat::ResistanceMagic, CharacterStat::SecretsFound,
    CharacterStat::SpecificSecrets, CharacterStat::ReputationLevel, CharacterStat::ReputationPoints,
    CharacterStat::ReputationPointsNeeded, CharacterStat::ArmorPiercing, CharacterStat::DisarmTrap,
    CharacterStat::Perception, CharacterStat::LockPicking, CharacterStat::LightIntensity,
    CharacterStat::ExtraMoney, CharacterStat::ItemsChance, CharacterStat::MagicChance, CharacterStat::Hunger,
};
// clang-format on
static_assert(sizeof(sheetRow) / sizeof(sheetRow[0]) == 46);

const DynamicStat chanceRow[] = {
    DynamicStat::CriticalHit,  DynamicStat::CrushingBlow,     DynamicStat::StunningBlow,      DynamicStat::DeepWounds,
    DynamicStat::CriticalHeal, DynamicStat::MagicCriticalHit, DynamicStat::MagicCrushingBlow,
};

int numberOf(const Entity* e)
{
    return e ? e->entityNumber : -1;
}

}  // namespace

void Player::gatherClientStateChances(int32_t (&chances)[clientStateChanceCount])
{
    // Nothing the chances sum over changes while they are gathered: its
    // skills and worn items are found once for all nine, and the skill
    // list's part of each is summed in one walk of the list.
    DynamicStatSources sources;
    getDynamicStatSources(sources);
    uint32_t asked = 1u << int(DynamicStat::HealthRegen) | 1u << int(DynamicStat::PowerRegen);
    for (DynamicStat kind : chanceRow)
        asked |= 1u << int(kind);
    sumSkillListWithoutUse(sources, asked);
    int n = 0;
    for (DynamicStat kind : chanceRow)
        chances[n++] = int(std::floor(getCombatChance(kind, nullptr, nullptr, sources) * 100.0f));
    chances[n++] = getStat(CharacterStat::HealthRegen) +
                   int(std::floor(getCombatChance(DynamicStat::HealthRegen, nullptr, nullptr, sources) * 100.0f));
    chances[n] = int(std::floor((float(getStat(CharacterStat::PowerRegen)) +
                                 getCombatChance(DynamicStat::PowerRegen, nullptr, nullptr, sources)) *
                                100.0f));
}

Player::ShownGroups Player::findShownGroups()
{
    // The Loot group shows the shelf of the vendor the player trades with, or
    // what the player looks into within reach: a stash's places, a body's
    // loot, another's equipment or another covenant's house.
    // A shelf is stocked when first looked at, and the client looks at it
    // through this state (stocking only: writing the state turns nobody).
    ShownGroups shown;
    shown.vendor = getTradingVendor();
    if (shown.vendor)
        shown.vendor->stockForFirstLook(this);
    shown.lookedInto = Vendor::stockGroup;
    const bool looking = actionMode == ActionMode::LookInto || actionMode == ActionMode::Equipment ||
                         actionMode == ActionMode::CovenantHouse;
    shown.opened = !shown.vendor && looking ? resolveGroup(shown.lookedInto) : nullptr;
    return shown;
}

const InventoryBase* Player::shownGroupSource(const ShownGroups& shown, int& group)
{
    const int g = group;
    if (g == Vendor::stockGroup && shown.vendor && shown.vendor->getInventory())
        return shown.vendor->getInventory();
    if (g == Vendor::stockGroup && shown.opened) {
        group = shown.lookedInto;
        return shown.opened;
    }
    int shownGroup = -1;
    if (const InventoryBase* bag = g != Vendor::stockGroup ? bagPlaceShown(g, shownGroup) : nullptr) {
        group = shownGroup;
        return bag;
    }
    return inventory;
}

void Player::writeClientState(PackedData& stream)
{
    stream.writeInt(entityNumber, 32, true);
    stream.writeString(modelFile);
    // Each client's own state is recorded every round: its runs of plain
    // values go through recorders.
    {
        PackedDataRecorder run(stream, 71);
        run.writeInt(getAnimation());
        run.writeInt(int(getAnimationPriority()));
        run.writeInt(int(getPlayMode()));
        // An override plays once: the client hears of it in one state only.
        if (getAnimationPriority() == AnimationPriority::Override)
            clearAnimationPriority();
        for (int i = 0; i < 10; ++i)
            run.writeInt(getStat(i), 32, true);
        run.writeInt(getStat(CharacterStat::Power), 32, true);
        run.writeInt(getStat(CharacterStat::MaxPower), 32, true);
        run.writeInt(getStat(CharacterStat::PowerRising));
        for (CharacterStat s : sheetRow)
            run.writeInt(getStat(s), 32, true);
        int32_t chances[clientStateChanceCount];
        gatherClientStateChances(chances);
        for (int32_t chance : chances)
            run.writeInt(chance, 32, true);
    }
    playerGatePosition.write(stream);
    raidGatePosition.write(stream);
    {
        PackedDataRecorder run(stream, 61);
        for (int s = int(CharacterStat::Skill1); s < int(CharacterStat::Skill1) + 60; ++s)
            run.writeInt(getStat(s), 32, true);
        run.writeUInt(flags);
    }
    const ShownGroups shown = findShownGroups();
    stream.writeInt(InventoryBase::groupCount, 32);
    for (int g = 0; g < InventoryBase::groupCount; ++g) {
        int group = g;
        const InventoryBase* source = shownGroupSource(shown, group);
        source->writeGroup(stream, group, false);
    }
    stream.writeString(name, true);
    followerScratch.clear();
    collectFollowerNumbers(followerScratch);
    stream.writeIntArray(followerScratch);
    {
        PackedDataRecorder run(stream, characterFunStatCount + 1);
        for (int i = 0; i < characterFunStatCount; ++i) {
            int value = funStats.getStat(i);
            if (i == int(CharacterFunStat::TimePlayedMilliSeconds))
                value = value / 1000 * 1000;
            run.writeInt(value, 32, true);
        }
        run.writeUInt(getStateFlags());
    }
    for (const QuestRecord& quest : quests)
        quest.write(stream);
    knownGates.writeStates(stream);
    {
        const Player* partner = getTradePartner();
        PackedDataRecorder run(stream, 5);
        run.writeInt(numberOf(autoTarget.get()));
        run.writeInt(numberOf(tradeRequestedBy.get()), 32, true);
        run.writeInt(numberOf(tradePartner.get()), 32, true);
        run.writeInt(tradeOfferVersion, 32, true);
        run.writeInt(partner ? partner->tradeAgreedVersion : -1, 32, true);
    }
    stream.writeBoolArray(visitedLevels);
    stream.writeBoolArray(playerFlags, true);
    const DatabaseEntry* combatMusic = music.getCurrentMusic();
    PackedDataRecorder run(stream, 3);
    run.writeInt(combatMusic ? combatMusic->getId() : -1);
    run.writeFloat(music.getVolume());
    run.writeBool(petStance);
}

namespace {

// The words of a snapshot, floats by their bits, written through a cursor
// into the list's storage from its start. A float that is no number differs
// from itself in a record, so a state holding one is not told by a snapshot
// (nan is set).
class SnapshotWords {
public:
    explicit SnapshotWords(SnapshotWordList& into) : list(into)
    {
        at = list.words.data();
        end = at + list.words.size();
    }
    ~SnapshotWords() { list.count = size_t(at - list.words.data()); }
    SnapshotWords(const SnapshotWords&) = delete;
    SnapshotWords& operator=(const SnapshotWords&) = delete;

    bool nan = false;

    void put(int32_t value)
    {
        if (at == end)
            grow();
        *at++ = uint32_t(value);
    }
    void putFloat(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        nan |= (bits & 0x7FFFFFFFu) > 0x7F800000u;
        put(int32_t(bits));
    }
    void putBits(const BitArray& bits)
    {
        // The places past the end are 0 in every word.
        put(bits.size());
        for (int i = 0; i < bits.wordCount(); ++i) {
            put(int32_t(uint32_t(bits.word(i))));
            put(int32_t(uint32_t(bits.word(i) >> 32)));
        }
    }
    void putPosition(const Position& place)
    {
        put(place.level);
        putFloat(place.x);
        putFloat(place.y);
    }

private:
    void grow()
    {
        Array<uint32_t>& words = list.words;
        const size_t used = size_t(at - words.data());
        words.resize(std::max(words.size() * 2, size_t(1024)));
        at = words.data() + used;
        end = words.data() + words.size();
    }

    SnapshotWordList& list;
    uint32_t* at = nullptr;
    uint32_t* end = nullptr;
};

int idOf(const DatabaseEntry* entry)
{
    return entry ? entry->getId() : -1;
}

// What ItemBase::write records of an item for a network update, value for value.
void snapshotItem(SnapshotWords& out, const ItemBase& item)
{
    out.put(idOf(item.getEntry()));
    out.put(item.identified || item.alwaysIdentified);
    const int random = GameRules::instance()->getItemRarityRandomMagicModifiers(item.rarity);
    const int n = std::max(0, std::min(item.modifiers.count(), random));
    out.put(n);
    for (int i = item.modifiers.count() - n; i < item.modifiers.count(); ++i) {
        out.put(idOf(item.modifiers[size_t(i)].entry));
        out.putFloat(item.modifiers[size_t(i)].quality);
    }
    out.put(item.armor);
    out.put(item.defense);
    out.put(item.minDamage[0]);
    out.put(item.maxDamage[0]);
    out.put(item.count);
    out.put(idOf(item.linkedEntry));
    out.put(item.durability);
    out.put(item.maxDurability);
    out.put(item.lost);
    out.put(item.egoLevelRequirement);
}

// What InventoryBase::writeGroup records of a group for a network update:
// its slot count and the items of the first networkSlots slots (the rest
// are empty), each after its slot, the list ended by -1.
void snapshotGroup(SnapshotWords& out, const InventoryBase& source, int group)
{
    const InventoryGroup* slots = source.getGroup(group);
    const int count = slots ? slots->getNumSlots() : 0;
    out.put(count);
    const int held = std::min(count, InventoryBase::networkSlots);
    ItemBase* const* items = held > 0 ? slots->getSlotData() : nullptr;
    // Most groups hold nothing: asked of all slots at once.
    uintptr_t any = 0;
    for (int i = 0; i < held; ++i)
        any |= reinterpret_cast<uintptr_t>(items[i]);
    for (int i = 0; any != 0 && i < held; ++i)
        if (const ItemBase* item = items[i]) {
            out.put(i);
            snapshotItem(out, *item);
        }
    out.put(-1);
}

// What QuestRecord::write records, value for value.
void snapshotQuest(SnapshotWords& out, const QuestRecord& quest)
{
    out.put(quest.level);
    out.put(int32_t(quest.seed));
    out.put(quest.count);
    out.put(quest.definitionId);
    out.put(quest.startTime.days);
    out.put(quest.startTime.hours);
    out.put(quest.startTime.minutes);
    out.putFloat(quest.startTime.seconds);
    out.put(quest.id);
    out.put(quest.failed);
    out.put(quest.failReason);
    out.put(quest.obsolete);
    out.put(int32_t(quest.npcNameSeed));
    out.put(quest.npcMale);
    out.put(int32_t(quest.secondNpcNameSeed));
    out.put(quest.secondNpcMale);
    out.put(quest.monsterType);
    out.put(quest.itemEntryId);
    out.put(quest.secondEntryId);
    out.put(quest.goals.count());
    for (const QuestGoalRecord& goal : quest.goals) {
        out.put(goal.monsterType);
        out.put(goal.count);
    }
    out.put(quest.idle);
}

}  // namespace

bool snapshotInventory(SnapshotWordList& words, const InventoryBase& source)
{
    SnapshotWords w(words);
    for (int g = 0; g < InventoryBase::groupCount; ++g)
        snapshotGroup(w, source, g);
    return !w.nan;
}

bool Player::takeClientStateSnapshot(PlayerStateSnapshot& out)
{
    // An override animation is cleared as it is written: such a state is recorded.
    if (getAnimationPriority() == AnimationPriority::Override)
        return false;
    // Every value writeClientState writes, in its order; a value written
    // there and missed here would leave a change unsent (the debug build
    // records each state it skips and compares).
    // The gate list is built as writing builds it (each time, while the
    // world has no gate), so that the snapshot is of the state written.
    if (!knownGates.isBuilt())
        knownGates.rebuild();
    SnapshotWords w(out.words);
    w.put(entityNumber);
    out.modelFile = modelFile;
    w.put(getAnimation());
    w.put(int(getAnimationPriority()));
    w.put(int(getPlayMode()));
    for (int i = 0; i < 10; ++i)
        w.put(getStat(i));
    w.put(getStat(CharacterStat::Power));
    w.put(getStat(CharacterStat::MaxPower));
    w.put(getStat(CharacterStat::PowerRising));
    for (CharacterStat s : sheetRow)
        w.put(getStat(s));
    int32_t chances[clientStateChanceCount];
    gatherClientStateChances(chances);
    for (int32_t chance : chances)
        w.put(chance);
    w.putPosition(playerGatePosition);
    w.putPosition(raidGatePosition);
    for (int s = int(CharacterStat::Skill1); s < int(CharacterStat::Skill1) + 60; ++s)
        w.put(getStat(s));
    w.put(int32_t(flags));
    const ShownGroups shown = findShownGroups();
    for (int g = 0; g < InventoryBase::groupCount; ++g) {
        int group = g;
        snapshotGroup(w, *shownGroupSource(shown, group), group);
    }
    out.name = name;
    out.followers.clear();
    collectFollowerNumbers(out.followers);
    w.put(out.followers.count());
    for (int number : out.followers)
        w.put(number);
    for (int i = 0; i < characterFunStatCount; ++i) {
        int value = funStats.getStat(i);
        if (i == int(CharacterFunStat::TimePlayedMilliSeconds))
            value = value / 1000 * 1000;
        w.put(value);
    }
    w.put(int32_t(getStateFlags()));
    for (const QuestRecord& quest : quests)
        snapshotQuest(w, quest);
    w.put(knownGates.count());
    for (int i = 0; i < knownGates.count(); ++i)
        w.put(knownGates.get(i).state);
    const Player* partner = getTradePartner();
    w.put(numberOf(autoTarget.get()));
    w.put(numberOf(tradeRequestedBy.get()));
    w.put(numberOf(tradePartner.get()));
    w.put(tradeOfferVersion);
    w.put(partner ? partner->tradeAgreedVersion : -1);
    w.putBits(visitedLevels);
    w.putBits(playerFlags);
    const DatabaseEntry* combatMusic = music.getCurrentMusic();
    w.put(combatMusic ? combatMusic->getId() : -1);
    w.putFloat(music.getVolume());
    w.put(petStance);
    return !w.nan;
}
