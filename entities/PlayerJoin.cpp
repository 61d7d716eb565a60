// The character a client sends when it joins, in its full form (a character
// that has played) or its new form (one just made). The character is the
// client's and is taken as sent, except what would crash, hang or corrupt
// the world: such a join is refused with a log line.

#include <cmath>
#include <cstring>

#include "entities/Player.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"

namespace {

constexpr int questSlots = 6;
constexpr int maxCharacterLevel = 100;
constexpr int challengeModeFlags[14] = {65, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79};

bool refuse(const char* reason)
{
    logWarning("Join refused: %s\n", reason);
    return false;
}

int levelCount()
{
    Game* game = Game::instance();
    const WorldAccess* world = game ? game->getWorld() : nullptr;
    return world ? world->getLevelCount() : 0;
}

// The known gates travel as one state per level with a gate, in level order;
// both sides list them from the same world.
Array<int> gatedLevels()
{
    Array<int> levels;
    Game* game = Game::instance();
    const WorldAccess* world = game ? game->getWorld() : nullptr;
    for (int level = 0; world && level < world->getLevelCount(); ++level)
        if (world->levelHasGate(level))
            levels.push_back(level);
    return levels;
}

// A level index read from the join: -1 (none) where allowed, or a level of this world.
bool isKnownLevel(int level, bool noneAllowed)
{
    return (noneAllowed && level == -1) || (level >= 0 && level < levelCount());
}

bool isClassIndex(int index)
{
    const GameRules* rules = GameRules::instance();
    return rules && index >= 0 && index < rules->getNumClasses();
}

}  // namespace

bool Player::isAcceptableName(const String& name)
{
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Quotes would end the quoted notifications that carry the name,
        // control characters break lines, '^' starts a text code and '\'
        // escapes what follows it.
        if (c < 32 || c == 127 || c == '"' || c == 0x93 || c == 0x94 || c == '^' || c == '\\')
            return false;
    }
    // Placeholder markers would be expanded as translation keys or arguments.
    return name.find("$$") < 0 && name.find("##") < 0 && name.find("@@") < 0;
}

bool Player::readJoinData(PackedData& stream)
{
    GameRules* rules = GameRules::instance();
    if (!rules)
        return refuse("no rules");
    const bool full = stream.readBool();
    // Known gates belong to the world being joined: none until the record
    // names them.
    knownGateLevels.clear();
    knownGateLevels.resize(levelCount(), false);
    visitedLevels.clear();
    visitedLevels.resize(levelCount(), false);

    const String joinName = stream.readString();
    if (stream.hasReadError())
        return refuse("the record ends early");
    if (!isAcceptableName(joinName))
        return refuse("the name holds quotes, line breaks, text codes or placeholder markers");
    name = joinName;

    if (full) {
        const int maximum = stream.readInt(32);
        const int current = stream.readInt(32);
        const int tree1 = stream.readInt(32);
        const int tree2 = stream.readInt(32);
        const int classIndex = stream.readInt(32);
        const uint32_t id = stream.readUInt(32);
        if (stream.hasReadError())
            return refuse("the record ends early");
        if (!isClassIndex(classIndex))
            return refuse("the class index names no class");
        setClass(classIndex, false);
        maxHealth = maximum;
        health = std::min(current, maximum);
        stats.setStat(int(CharacterStat::SkillTree1), tree1);
        stats.setStat(int(CharacterStat::SkillTree2), tree2);
        uniqueId = id;
        stats.readPackedData(stream, 0);
        funStats.readPackedData(stream, 0);
        if (stream.hasReadError())
            return refuse("the record ends early");
        const int level = getStat(CharacterStat::Level);
        if (level < 1 || level > maxCharacterLevel)
            return refuse("the character level does not exist");
        if (!inventory->read(stream, false, false, 0))
            return refuse("the inventory record is broken");
        applyInventoryGroupSizes();
        // LATER(quests): the six quest records are read here into the quest slots.
        (void)questSlots;
        stream.readBoolArray(playerFlags, false);
        if (stream.readBool()) {
            const Position gate = Position::read(stream);
            const Position raid = Position::read(stream);
            if (stream.hasReadError())
                return refuse("the record ends early");
            if (!isKnownLevel(gate.level, true) || !isKnownLevel(raid.level, true))
                return refuse("a gate position names no level of this world");
            // The player and raid gate pairs stand again at these positions
            // once players can make gate pairs; world gates need no record.
            BitArray visited;
            stream.readBoolArray(visited, true);
            for (int i = 0; i < visitedLevels.size(); ++i)
                visitedLevels.set(i, visited.test(i));
        }
        (void)stream.readInt(32);   // world size id
        (void)stream.readUInt(32);  // world seed
        if (stream.readBool()) {
            for (int level : gatedLevels())
                knownGateLevels.set(level, stream.readBool());
            // LATER(known gates): the carried gate states follow in the full record; their count is
            // the world's per-gate list (four per gated area along each section); none are read.
            Array<int> recruits;
            stream.readIntArray(recruits);
            // LATER(covenants): the recruits join the party.
        }
        // Without gate states the record carries the per-gate states when the
        // rules carry gates to the next world; that too waits for the per-gate
        // list, so a character new to this world knows none of its gates.
        if (stream.readBool()) {
            const Position warp = Position::read(stream);
            if (stream.hasReadError())
                return refuse("the record ends early");
            if (!isKnownLevel(warp.level, false))
                return refuse("the warp position names no level of this world");
            warpTo(warp);
        }
        if (stream.hasReadError())
            return refuse("the record ends early");
        think(0.0f);
        const int keptHealth = health;
        const int keptPower = getStat(CharacterStat::Power);
        updateStats(false);
        health = std::min(keptHealth, maxHealth);
        stats.setStat(int(CharacterStat::Power), std::min(keptPower, getStat(CharacterStat::MaxPower)));
        // LATER(network): the world's size and seed that the game server sends tell whether
        // the character rejoins the world it played; every character is prepared for the world.
        resurrect(false);
        if (!isDead())
            health = maxHealth;
        endAllStatusEffects();
        addStatusEffectByName("StatusEffectBasicRegen", this, 1);
    } else {
        const int tree1 = stream.readInt(32);
        const int tree2 = stream.readInt(32);
        const int classIndex = stream.readInt(32);
        const uint32_t id = stream.readUInt(32);
        if (stream.hasReadError())
            return refuse("the record ends early");
        if (!isClassIndex(classIndex))
            return refuse("the class index names no class");
        stats.setStat(int(CharacterStat::SkillTree1), tree1);
        stats.setStat(int(CharacterStat::SkillTree2), tree2);
        setClass(classIndex, false);
        uniqueId = id;
        if (skills)
            skills->update(0.0f, this, characterClass);
        for (int i = 0; i < 5; ++i)
            stats.setStat(i, characterClass->getBaseAttribute(i));
        if (!inventory->read(stream, false, false, 0))
            return refuse("the inventory record is broken");
        applyInventoryGroupSizes();
        if (rules->UseNewCharSkillBonuses) {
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
                if (stat < 0 || stat >= statCount)
                    return refuse("a skill bonus names no character stat");
                Skill* skill = stat >= 10 && stat < 30 ? getSkillAt(0, stat - 10) : nullptr;
                const SkillDefinition* definition = skill ? skill->getDefinition() : nullptr;
                if (definition && points > definition->getMaxLevel())
                    return refuse("a skill bonus is above the skill's maximum level");
                stats.addStat(stat, points, 0x7fffffff);
                if (skill)
                    for (int level = 2; level <= points + 1; ++level)
                        skill->applyLevel(level);
            }
        }
        for (int flag : challengeModeFlags)
            if (stream.readBool())
                setPlayerFlag(flag, true);
        if (stream.hasReadError())
            return refuse("the record ends early");
        // Lives for the world are set here once the world answers them.
        stats.changeStat(int(CharacterStat::SkillPointsLeft), rules->StartingSkillPoints);
        giveStartingItems();
        updateStats(true);
        health = maxHealth;
        if (characterClass->CanRegenPower)
            stats.setStat(int(CharacterStat::Power), getStat(CharacterStat::MaxPower));
        endAllStatusEffects();
        addStatusEffectByName("StatusEffectBasicRegen", this, 1);
    }
    if (health < 1)
        playAnimation("dead", AnimationPriority::HighestPriority, AnimationPlayMode::Loop, false, false);
    inventoryChanged();
    return true;
}

// ---------------------------------------------------------------- the local player state

namespace {

// Row 9 of the local player state, in its order.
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
static_assert(sizeof(sheetRow) / sizeof(sheetRow[0]) == 46);

const DynamicStat chanceRow[] = {
    DynamicStat::CriticalHit, DynamicStat::CrushingBlow, DynamicStat::StunningBlow, DynamicStat::DeepWounds,
    DynamicStat::CriticalHeal, DynamicStat::MagicCriticalHit, DynamicStat::MagicCrushingBlow,
};

int numberOf(const Entity* e) { return e ? e->entityNumber : -1; }

}  // namespace

void Player::writeClientState(PackedData& stream)
{
    stream.writeInt(entityNumber, 32, true);
    stream.writeString(modelFile);
    stream.writeInt(getAnimation());
    stream.writeInt(int(getAnimationPriority()));
    stream.writeInt(int(getPlayMode()));
    // An override plays once: the client hears of it in one state only.
    if (getAnimationPriority() == AnimationPriority::Override)
        clearAnimationPriority();
    for (int i = 0; i < 10; ++i)
        stream.writeInt(getStat(i), 32, true);
    stream.writeInt(getStat(CharacterStat::Power), 32, true);
    stream.writeInt(getStat(CharacterStat::MaxPower), 32, true);
    stream.writeInt(getStat(CharacterStat::PowerRising));
    for (CharacterStat s : sheetRow)
        stream.writeInt(getStat(s), 32, true);
    for (DynamicStat kind : chanceRow)
        stream.writeInt(int(std::floor(getCombatChance(kind, nullptr, nullptr) * 100.0f)), 32, true);
    stream.writeInt(getStat(CharacterStat::HealthRegen) +
                        int(std::floor(getCombatChance(DynamicStat::HealthRegen, nullptr, nullptr) * 100.0f)),
                    32, true);
    stream.writeInt(int(std::floor((float(getStat(CharacterStat::PowerRegen)) +
                                    getCombatChance(DynamicStat::PowerRegen, nullptr, nullptr)) * 100.0f)),
                    32, true);
    // LATER(player gates): the player's and the raid's gate pairs; they stand nowhere.
    Position().write(stream);
    Position().write(stream);
    for (int s = int(CharacterStat::Skill1); s < int(CharacterStat::Skill1) + 60; ++s)
        stream.writeInt(getStat(s), 32, true);
    stream.writeUInt(flags);
    inventory->write(stream, false);
    stream.writeString(name, true);
    Array<int> followers;
    collectFollowerNumbers(followers);
    stream.writeIntArray(followers);
    for (int i = 0; i < characterFunStatCount; ++i) {
        int value = funStats.getStat(i);
        if (i == int(CharacterFunStat::TimePlayedMilliSeconds))
            value = value / 1000 * 1000;
        stream.writeInt(value, 32, true);
    }
    stream.writeUInt(getStateFlags());
    // LATER(quests): the six quest slots are written here.
    const Array<int> gated = gatedLevels();
    const bool asObject = stream.isObjectMode() && !stream.isBypassObject();
    if (asObject)
        stream.beginSubObject(int(gated.size()));
    for (int level : gated)
        stream.writeBool(hasActivatedGate(level), true);
    if (asObject)
        stream.endSubObjectWrite();
    stream.writeInt(numberOf(autoTarget.get()));
    stream.writeInt(-1, 32, true);  // trade requester; LATER(trades)
    stream.writeInt(-1, 32, true);  // trade partner
    stream.writeInt(0, 32, true);   // trade offer version
    stream.writeInt(-1, 32, true);  // partner's agreed version
    stream.writeBoolArray(visitedLevels);
    stream.writeBoolArray(playerFlags, true);
    stream.writeInt(-1);  // combat music; LATER(music)
    stream.writeFloat(0.0f);
    stream.writeBool(petStance);
}
