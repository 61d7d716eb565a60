/*
 * Fills a monster type from its database entry and answers questions about it, falling back on its
 * archetype for some values. Loading walks the key table in order; custom rows derive the level
 * range and the base name, and register the type with its archetype. Links to other types are kept
 * as names until resolveLinks turns them into pointers, which needs every type to be findable
 * through the game rules. Level queries shift the stored range by the world difficulty and leave
 * the members unchanged.
 */
#include "rules/MonsterType.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "game/GameLinks.h"
#include "platform/PlatformSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"

namespace {

using T = MonsterType;
using Row = KeyRow<MonsterType>;

// A positive Level fixes both ends of the range.
void readLevels(T& type, const DatabaseEntry& entry, const String& key)
{
    // This one row covers three keys: MinLevel and MaxLevel have no rows of their own and are
    // consulted only when Level is 0 or less.
    const int level = entry.getInt(key);
    if (level > 0) {
        type.MinLevel = level;
        type.MaxLevel = level;
    } else {
        type.MinLevel = entry.getInt("MinLevel");
        type.MaxLevel = entry.getInt("MaxLevel");
    }
}

void readRarity(T& type, const DatabaseEntry& entry, const String& key)
{
    type.Rarity = monsterRarityFromName(entry.getString(key));
    // Cleared first so that a type without a qualifying rarity or a base entry ends up with no
    // base name.
    type.baseName.clear();
    const bool named = type.Rarity == MonsterRarity::Unique || type.Rarity == MonsterRarity::Legend ||
                       type.Rarity == MonsterRarity::Boss;
    if (named && entry.getBase())
        type.baseName = entry.getBase()->getString("Name");
}

// A type cannot exist without its archetype: the game stops here.
void readArchetype(T& type, const DatabaseEntry& entry, const String& key)
{
    const String& name = entry.getString(key);
    const GameRules* rules = GameRules::instance();
    type.archetype = rules ? rules->findMonsterArchetype(name) : nullptr;
    if (type.archetype) {
        // The archetype keeps this pointer, so the type must stay at the same address for as long
        // as the archetype uses its list.
        type.archetype->addMonsterType(&type);
        return;
    }
    // Without a platform the message is only logged and loading goes on with a null archetype,
    // which the getters below check for.
    const String message = formatString("Missing monster archetype %s!", name.c_str());
    if (PlatformSystem* platform = PlatformSystem::instance())
        platform->fatalError(message);
    logError("%s\n", message.c_str());
}

// An empty name means that no link was set, so it gives null without a lookup.
MonsterType* findType(const String& name)
{
    const GameRules* rules = GameRules::instance();
    return rules && !name.empty() ? rules->findMonsterType(name) : nullptr;
}

}  // namespace

const Array<KeyRow<MonsterType>>& MonsterType::keyRows()
{
    static const Array<Row> rows = [] {
        Array<Row> r;
        auto add = [&r](Row row) { r.push_back(row); };
        add({"Name", &T::Name});
        add({"PluralName", &T::PluralName});
        add({"Level", &readLevels});  // with MinLevel and MaxLevel
        add({"MinReputationLevel", &T::MinReputationLevel});
        add({"MaxReputationLevel", &T::MaxReputationLevel});
        add({"DifficultyLevel", &T::DifficultyLevel});
        add({"UniqueVersion", &T::UniqueVersion});
        add({"LegendVersion", &T::LegendVersion});
        add({"NonQuestVersion", &T::NonQuestVersion});
        // Must stay ahead of the Archetype row: addMonsterType turns away Unique and Legend types,
        // so the rarity has to be known when the type registers.
        add({"Rarity", &readRarity});
        add({"DeathSkill", &T::DeathSkill});
        add({"ModelName", &T::ModelName});
        add({"RandomModelName", &T::RandomModelName, KeyKind::TextListIfNone});
        add({"Enhancement", &T::Enhancement});
        add({"Skill", &T::Skill});
        add({"BaseResistance", &T::BaseResistance});
        add({"DamagePercent", &T::DamagePercent});
        add({"ParentMonsterType", &T::ParentMonsterType});
        add({"ChildMonsterType", &T::ChildMonsterType});
        add({"BaseMonsterType", &T::BaseMonsterType});
        add({"Archetype", &readArchetype});
        add({"Attachment", &T::attachments});
        add({"Scale", &T::Scale});
        add({"LightIntensity", &T::LightIntensity});
        add({"LightColor", &T::LightColor});
        add({"HideSurface", &T::HideSurface});
        add({"precache", &T::precache});
        add({"FactionName", &T::FactionName});
        add({"Vendor", &T::Vendor});
        add({"SecretMonster", &T::SecretMonster});
        add({"TextFile", &T::TextFile});
        add({"TriggerName", &T::TriggerName});
        add({"TriggerOnDeath", &T::TriggerOnDeath});
        add({"Music", &T::music});
        add({"CountAsKill", &T::CountAsKill});
        add({"MoraleBase", &T::MoraleBase});
        add({"SpawnChance", &T::SpawnChance});
        add({"NpcTitle", &T::NpcTitle});
        add({"PersonalityName", &T::PersonalityName});
        add({"MinPersonalities", &T::MinPersonalities});
        add({"MaxPersonalities", &T::MaxPersonalities});
        add({"IntroText", &T::IntroText});
        add({"NpcChat", &T::npcChats});
        return r;
    }();
    return rows;
}

void MonsterType::load(DatabaseEntry* entry)
{
    // A direct call goes through setEntry, which stores the entry and calls back.
    if (entry != getEntry()) {
        setEntry(entry);
        return;
    }
    // On the call back from setEntry the stored entry equals the argument, so the recursion ends
    // here. A null entry is replaced by the empty one, and every row still runs.
    readKeyTable(*this, entry ? *entry : key_table::emptyEntry(), keyRows());
}

void MonsterType::resolveLinks()
{
    // Emptied first so that a repeated call does not add the same versions twice. Names that find
    // no type are logged and left out, so the list holds no nulls and may be shorter than
    // UniqueVersion.
    uniqueVersions.clear();
    for (const String& name : UniqueVersion) {
        if (MonsterType* type = findType(name))
            uniqueVersions.push_back(type);
        else
            logError("Unknown monster type %s!\n", name.c_str());
    }
    // Unlike the list above, these single links become null without a log line, whether the name
    // is empty or unknown.
    legendVersion = findType(LegendVersion);
    nonQuestVersion = findType(NonQuestVersion);
    parentType = findType(ParentMonsterType);
    childType = findType(ChildMonsterType);
    baseType = findType(BaseMonsterType);
}

WorldDifficultyLevel MonsterType::getWorldDifficulty()
{
    // The range is checked before the cast, so callers receive only values below
    // worldDifficultyLevelCount; anything outside counts as Normal.
    const int difficulty = runningWorldAccess().getWorldDifficulty();
    if (difficulty < 0 || difficulty >= worldDifficultyLevelCount)
        return WorldDifficultyLevel::Normal;
    return WorldDifficultyLevel(difficulty);
}

int MonsterType::getMinLevel(bool applyDifficulty) const
{
    return getMinLevel(applyDifficulty, getWorldDifficulty());
}

int MonsterType::getMinLevel(bool applyDifficulty, WorldDifficultyLevel difficulty) const
{
    const GameRules* rules = GameRules::instance();
    if (!applyDifficulty || difficulty == WorldDifficultyLevel::Normal || !rules)
        return MinLevel;
    // Start levels count from 1, hence the minus one: a start level of 1 changes nothing, while 31
    // moves a MinLevel of 5 to 35.
    return MinLevel + rules->getDifficultyMonsterLevelStart(difficulty) - 1;
}

int MonsterType::getMaxLevel() const
{
    return getMaxLevel(getWorldDifficulty());
}

int MonsterType::getMaxLevel(WorldDifficultyLevel difficulty) const
{
    const GameRules* rules = GameRules::instance();
    if (difficulty == WorldDifficultyLevel::Normal || !rules)
        return MaxLevel;
    // The same shift as for the minimum, so the range keeps its width: with a start level of 31,
    // levels 5 to 10 become 35 to 40.
    return MaxLevel + rules->getDifficultyMonsterLevelStart(difficulty) - 1;
}

float MonsterType::getInitChance() const
{
    return archetype ? archetype->InitChance : 0.0f;
}

float MonsterType::getSpawnChance() const
{
    // A value of 0 or less defers to the archetype, so a type cannot switch off its archetype's
    // chance by setting 0.
    if (SpawnChance > 0.0f)
        return SpawnChance;
    return archetype ? archetype->SpawnChance : 0.0f;
}

float MonsterType::getXpMult() const
{
    return archetype ? archetype->XpMult : 0.0f;
}

bool MonsterType::hasQuestItemName() const
{
    return archetype && archetype->hasQuestItemName();
}

// Returns a reference into this type or its archetype, so it must not outlive them. Without an
// archetype the type's own name is returned even when empty.
const String& MonsterType::getFactionName() const
{
    if (!FactionName.empty() || !archetype)
        return FactionName;
    return archetype->FactionName;
}

MonsterType* MonsterType::getRandomUniqueVersion() const
{
    if (uniqueVersions.empty())
        return nullptr;
    return uniqueVersions[size_t(Random::getInt(uniqueVersions.count()))];
}

// Follows the base entry's id rather than a type name, and goes one step only: the result is not
// checked for being Unique or Legend itself. Boss types return themselves, although they also
// carry a base name.
MonsterType* MonsterType::getNormalVersion()
{
    const DatabaseEntry* entry = getEntry();
    if (!(isUnique() || isLegend()) || !entry || !entry->getBase())
        return this;
    const GameRules* rules = GameRules::instance();
    return rules ? rules->getMonsterTypeByEntryId(entry->getBase()->getId()) : nullptr;
}
