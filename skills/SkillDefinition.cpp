/*
 * Fills a skill definition from its database entry by way of one shared table, in which each row
 * pairs a key with a field or with a small reader function. A load first puts the definition back
 * to its defaults and then hands the table to the key reader, so readers may append to a list or
 * skip a field without clearing it themselves. Some readers look at fields that other rows fill,
 * which makes the order of the rows matter. Links from a skill to those it enhances are resolved
 * in a second pass, once every skill exists. The status effect objects made along the way belong
 * to the definition, while the skills and entries it points to do not.
 */
#include "skills/SkillDefinition.h"

#include <cstdint>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "skills/StatusEffectDefinition.h"

namespace {

// The entries the key's values name, in key order; names not found are left
// out, or kept as null slots with keepMissing.
void readEntryList(const DatabaseEntry& entry, const String& key, Array<DatabaseEntry*>& out, bool keepMissing)
{
    // The list is replaced, not extended, whatever it held before.
    out.clear();
    Array<String> names;
    entry.getValues(key, names);
    // Without a database no name can be found: the list then stays empty, or holds one null per
    // name with keepMissing.
    Database* database = Database::instance();
    for (const String& name : names) {
        DatabaseEntry* found = database ? database->getEntry(name) : nullptr;
        // With keepMissing the slots stay in step with the names. For three names of which the
        // second is unknown, the result is entry, null, entry; without it, just the two entries,
        // and the third name's entry moves to index 1.
        if (found || keepMissing)
            out.push_back(found);
    }
}

using D = SkillDefinition;

// Packs the named states into one word, with the state's enum value as its bit number: states of
// value 1 and 3 give 2 + 8 = 10. The value must stay below 32, the width of the mask, because a
// wider shift is undefined. A name given twice sets the same bit again and changes nothing.
template <auto Member>
void readStateMask(D& skill, const DatabaseEntry& entry, const String& key)
{
    Array<String> names;
    entry.getValues(key, names);
    // Collected in a local and assigned whole, so a key without names yields 0 and nothing of an
    // earlier mask remains.
    uint32_t mask = 0;
    for (const String& name : names)
        mask |= 1u << unsigned(entityStateFromName(name));
    skill.*Member = mask;
}

// The bounds are template arguments because a reader in the table has a fixed shape of definition,
// entry and key. Each pair of limits therefore becomes a function of its own, with no room needed
// in the row.
template <auto Member, int Lo, int Hi>
void readHeldInt(D& skill, const DatabaseEntry& entry, const String& key)
{
    skill.*Member = key_table::readIntInRange(entry, key, Lo, Hi);
}

// Appends to the field without clearing it, so it relies on load having emptied the list first.
// The order of the names and any repeats are kept.
template <auto Member>
void readRequirements(D& skill, const DatabaseEntry& entry, const String& key)
{
    Array<String> names;
    entry.getValues(key, names);
    for (const String& name : names)
        (skill.*Member).push_back(itemRequirementTypeFromName(name));
}

// The key followed by each dynamic statistic's name.
template <auto Member>
void readPerDynamicStat(D& skill, const DatabaseEntry& entry, const String& key)
{
    // Every element is written, with 0 as the default asked for when a statistic has no key. This
    // differs from StatChange and StatMult below, which leave a statistic alone when its key is
    // absent.
    for (int d = 0; d < dynamicStatCount; ++d)
        (skill.*Member)[size_t(d)] = entry.getFloat(key + dynamicStatToName(DynamicStat(d)), 0.0f);
}

// Tells whether the skill summons at all, judged by the fixed count and the upper count.
// MinMonstersToSpawn is not consulted, so a lower count alone does not make a summoning skill. The
// answer is right only after the rows of both counts have been read.
bool summons(const D& skill)
{
    return skill.MonstersToSpawn > 0 || skill.MaxMonstersToSpawn > 0;
}

}  // namespace

// Sizes the two statistic sets so that they can be asked by index, as changesStat does, even on a
// definition that was never loaded.
SkillDefinition::SkillDefinition()
{
    StatChange.setCount(int(CharacterStat::Num));
    StatMult.setCount(int(CharacterStat::Num));
}

// Frees just the four status effect objects. perLevel belongs to the game rules, and the enhanced
// skills are borrowed pointers too, so deleting either here would free them twice.
SkillDefinition::~SkillDefinition()
{
    deleteStatusEffects();
}

// One table serves all definitions. Load fills the fields from the entry through these rows alone,
// so a new field of SkillKeys stays at its default until it gets a row here. A row names either a
// field directly or a function for values that need a lookup, a limit, a condition or several
// keys.
const Array<KeyRow<SkillDefinition>>& SkillDefinition::keyRows()
{
    using definition_limits::maxSummonsPerUse;
    using key_table::readNamed;
    using Row = KeyRow<SkillDefinition>;
    // Built on the first call and constant from then on; the language makes the initialization of
    // a local static run once even when threads race to it.
    static const Array<Row> rows = [] {
        Array<Row> r;
        // The parameter type lets each row below be written as a bare braced pair. The plus sign
        // before a lambda turns it into an ordinary function pointer, which works because none of
        // them captures anything.
        auto add = [&r](Row row) { r.push_back(row); };
        add({"Name", &D::Name});
        add({"Desc", &D::Desc});
        add({"BaseName", &D::BaseName});
        add({"TextureName", &D::TextureName});
        add({"SoundName", &D::SoundName});
        add({"SoundOnlyOnSuccess", &D::SoundOnlyOnSuccess});
        // Only a definition read earlier can be found: the per-level entry comes first.
        add({"PerLevel", +[](D& d, const DatabaseEntry& e, const String& k) {
                 // The game rules must exist before any definition is loaded, since the pointer is
                 // used without a test. The skill found stays theirs and is just pointed to here.
                 GameRules* rules = GameRules::instance();
                 d.perLevel = rules->findSkill(e.getString(k));
             }});
        add({"Power", &D::Power});
        add({"Stamina", &D::Stamina});
        add({"PowerAdded", &D::PowerAdded});
        add({"PowerAddedOnKill", &D::PowerAddedOnKill});
        add({"NeedsEnemy", &D::NeedsEnemy});
        add({"NeedsDeadBody", &D::NeedsDeadBody});
        add({"NeedsFriend", &D::NeedsFriend});
        add({"NeedsLockAbleObject", &D::NeedsLockAbleObject});
        add({"Animation", &D::Animation});
        add({"CastingAnimation", &D::CastingAnimation});
        add({"Attack", &D::Attack});
        add({"BasicAttack", &D::BasicAttack});
        add({"MagicAttack", &D::MagicAttack});
        // For a field of an enum type, both the field and the function that turns the text into a
        // value are template arguments. A row with the wrong lookup function for its field's type
        // therefore does not get past the compiler.
        add({"RequiredEnemyStatus", &readNamed<D, &D::RequiredEnemyStatus, &statusTypeFromName>});
        add({"EnemyEvent", &readNamed<D, &D::EnemyEvent, &simpleEventFromName>});
        add({"Projectile", &D::Projectile});
        add({"ProjectileExtra", &D::ProjectileExtra});
        add({"ProjMinDamage", &D::ProjMinDamage});
        add({"ProjMaxDamage", &D::ProjMaxDamage});
        add({"ProjDamageInflation", &D::ProjDamageInflation});
        add({"ProjRadiusMinDamage", &D::ProjRadiusMinDamage});
        add({"ProjRadiusMaxDamage", &D::ProjRadiusMaxDamage});
        add({"ProjRadiusDamageInflation", &D::ProjRadiusDamageInflation});
        add({"ProjDamageType", &readNamed<D, &D::ProjDamageType, &damageTypeFromName>});
        add({"ProjRadius", &D::ProjRadius});
        add({"ProjNormalAttack", &D::ProjNormalAttack});
        add({"ProjMagicAttack", &D::ProjMagicAttack});
        add({"ProjPhysicalAttack", &D::ProjPhysicalAttack});
        add({"ProjStatusEffect", &D::ProjStatusEffect});
        add({"ProjStatusEffectChance", &D::ProjStatusEffectChance});
        add({"ProjAdditionalDir", &D::ProjAdditionalDir});
        add({"ProjExtras", &D::ProjExtras});
        add({"ProjEarthquake", &D::ProjEarthquake});
        add({"ProjectileOnKill", &D::ProjectileOnKill});
        add({"TotalTime", &D::TotalTime});
        add({"Self", &D::Self});
        add({"Heal", &D::Heal});
        add({"HealPercent", &D::HealPercent});
        add({"Refresh", &D::Refresh});
        // Has to stay ahead of the three explosion rows, whose readers test this field. Were it
        // read after them it would still be false, and damage and range would remain 0 and the
        // type Physical.
        add({"Explosion", &D::Explosion});
        // The explosion keys are read only for a skill that explodes.
        add({"ExplosionDamage", +[](D& d, const DatabaseEntry& e, const String& k) {
                 if (d.Explosion)
                     d.ExplosionDamage = e.getInt(k, 0);
             }});
        add({"ExplosionRange", +[](D& d, const DatabaseEntry& e, const String& k) {
                 if (d.Explosion)
                     d.ExplosionRange = e.getFloat(k, 0.0f);
             }});
        add({"ExplosionDamageType", +[](D& d, const DatabaseEntry& e, const String& k) {
                 if (d.Explosion)
                     d.ExplosionDamageType = damageTypeFromName(e.getString(k));
             }});
        add({"Earthquake", &D::Earthquake});
        add({"SkillType", &readNamed<D, &D::SkillType_, &skillTypeFromName>});
        add({"BasePriority", &D::BasePriority});
        add({"SaveForToughEnemies", &D::SaveForToughEnemies});
        add({"CombatOnly", &D::CombatOnly});
        add({"MinRange", &D::MinRange});
        add({"MaxRange", &D::MaxRange});
        add({"LineOfSightDegrees", &D::LineOfSightDegrees});
        add({"MinMorale", &D::MinMorale});
        add({"MaxMorale", &D::MaxMorale});
        add({"MinHealthPercent", &D::MinHealthPercent});
        add({"MaxHealthPercent", &D::MaxHealthPercent});
        // The name itself is not stored; what remains of this key is the pair of objects built
        // from it. MonsterStatusEffect further down keeps its name as well.
        add({"StatusEffect", +[](D& d, const DatabaseEntry& e, const String& k) {
                 d.readStatusEffect(e.getString(k), d.statusEffect, d.statusEffectPerLevel);
             }});
        add({"StatusEffectChance", &D::StatusEffectChance});
        add({"DamagePerExtraRage", &D::DamagePerExtraRage});
        add({"MinDamage", &D::MinDamage});
        add({"MaxDamage", &D::MaxDamage});
        add({"DamageInflation", &D::DamageInflation});
        add({"DamageType", &readNamed<D, &D::DamageType_, &damageTypeFromName>});
        add({"ExtraEnemies", &D::ExtraEnemies});
        add({"AllEnemies", &D::AllEnemies});
        add({"VictimMustMove", &D::VictimMustMove});
        add({"AllAllies", &D::AllAllies});
        add({"AllPets", &D::AllPets});
        add({"AllObjects", &D::AllObjects});
        add({"HateChange", &D::HateChange});
        add({"SilentHateChange", &D::SilentHateChange});
        add({"ReduceAllHate", &D::ReduceAllHate});
        add({"RandomHateVictim", &D::RandomHateVictim});
        add({"UseAllRage", &D::UseAllRage});
        add({"Interrupt", &D::Interrupt});
        add({"AlwaysWorks", &D::AlwaysWorks});
        add({"DontLookAtTarget", &D::DontLookAtTarget});
        add({"RequiredEntityState-One", &readStateMask<&D::RequiredEntityStateOne>});
        add({"RequiredEntityState-All", &readStateMask<&D::RequiredEntityStateAll>});
        add({"ReuseTime", &D::ReuseTime});
        add({"UseCheckTime", &D::UseCheckTime});
        add({"UseCheckChance", &D::UseCheckChance});
        add({"DispelEffectName", &D::DispelEffectName});
        add({"DispelEffectStrength", &D::DispelEffectStrength});
        add({"CureEffectName", &D::CureEffectName});
        // Appends one damage type per name, so like the requirement lists it counts on load having
        // emptied the field.
        add({"CureEffectDamageType", +[](D& d, const DatabaseEntry& e, const String& k) {
                 Array<String> names;
                 e.getValues(k, names);
                 for (const String& name : names)
                     d.CureEffectDamageType.push_back(damageTypeFromName(name));
             }});
        add({"CureEffectStrength", &D::CureEffectStrength});
        add({"AlertFaction", &D::AlertFaction});
        add({"AlertHateMult", &D::AlertHateMult});
        add({"MoraleChange", &D::MoraleChange});
        add({"MoraleFaction", &D::MoraleFaction});
        add({"MoraleEveryone", &D::MoraleEveryone});
        add({"Blink", &D::Blink});
        add({"BlinkMinDist", &D::BlinkMinDist});
        add({"BlinkMaxDist", &D::BlinkMaxDist});
        add({"Teleport", &D::Teleport});
        add({"TeleportDown", &D::TeleportDown});
        add({"TeleportDownMinLevels", &D::TeleportDownMinLevels});
        add({"TeleportDownMaxLevels", &D::TeleportDownMaxLevels});
        add({"TeleportRandom", &D::TeleportRandom});
        add({"TargetEffect", &D::TargetEffect});
        add({"AreaEffect", &D::AreaEffect});
        add({"EffectTime", &D::EffectTime});
        // A negative cost would pay the player for raising the skill.
        add({"BaseCost", &readHeldInt<&D::BaseCost, 0, definition_limits::maxSkillCost>});
        add({"CostIncreasePerLevel", &readHeldInt<&D::CostIncreasePerLevel, 0, definition_limits::maxSkillCost>});
        add({"StopAttacking", &D::StopAttacking});
        // These three counts stand before the monster rows because summons() reads the first and
        // the last of them. Moved below, they would still be 0 when asked, and the archetypes,
        // type and rarities of every summoning skill would be passed over.
        add({"MonstersToSpawn", &readHeldInt<&D::MonstersToSpawn, 0, maxSummonsPerUse>});
        add({"MinMonstersToSpawn", &readHeldInt<&D::MinMonstersToSpawn, 0, maxSummonsPerUse>});
        add({"MaxMonstersToSpawn", &readHeldInt<&D::MaxMonstersToSpawn, 0, maxSummonsPerUse>});
        // The monster choice matters only to a skill that summons.
        add({"MonsterArchetype", +[](D& d, const DatabaseEntry& e, const String& k) {
                 if (summons(d))
                     readEntryList(e, k, d.MonsterArchetype, false);
             }});
        add({"MonsterType", +[](D& d, const DatabaseEntry& e, const String& k) {
                 const String& typeName = e.getString(k);
                 // With an empty name or a skill that does not summon, the lookup is skipped and
                 // the field keeps the null that load gave it.
                 if (summons(d) && !typeName.empty())
                     d.MonsterType = key_table::readEntry(e, k);
             }});
        // An empty name opens the range at its end: Normal here and Legend for the upper bound
        // below, the same values SkillKeys starts with. The test also keeps an empty string from
        // reaching the name lookup.
        add({"MinMonsterRarity", +[](D& d, const DatabaseEntry& e, const String& k) {
                 const String& name = e.getString(k);
                 if (summons(d))
                     d.MinMonsterRarity = name.empty() ? MonsterRarity::Normal : monsterRarityFromName(name);
             }});
        add({"MaxMonsterRarity", +[](D& d, const DatabaseEntry& e, const String& k) {
                 const String& name = e.getString(k);
                 if (summons(d))
                     d.MaxMonsterRarity = name.empty() ? MonsterRarity::Legend : monsterRarityFromName(name);
             }});
        // Unlike the rows above, this one does not ask whether the skill summons, so the name and
        // its effect objects are set up for any skill that gives the key.
        add({"MonsterStatusEffect", +[](D& d, const DatabaseEntry& e, const String& k) {
                 d.MonsterStatusEffect = e.getString(k);
                 d.readStatusEffect(d.MonsterStatusEffect, d.monsterStatusEffectData, d.monsterStatusEffectPerLevel);
             }});
        add({"MonsterNoSave", &D::MonsterNoSave});
        add({"MonsterAddAsFollower", &D::MonsterAddAsFollower});
        add({"MonsterTimeLimit", &D::MonsterTimeLimit});
        add({"MonsterLevel", &D::MonsterLevel});
        add({"MonsterLevelPerUserLevel", &D::MonsterLevelPerUserLevel});
        add({"MonsterMaxCount", &D::MonsterMaxCount});
        add({"MonsterSpawnAtMouse", &D::MonsterSpawnAtMouse});
        add({"MonsterResurrect", &D::MonsterResurrect});
        add({"MarkAsPet", &D::MarkAsPet});
        // Unknown names are kept as null slots here, unlike in MonsterArchetype, so code that
        // walks this list has to test each slot before using it.
        add({"DespawnMonsterType",
             +[](D& d, const DatabaseEntry& e, const String& k) { readEntryList(e, k, d.DespawnMonsterType, true); }});
        add({"SpawnObject", &D::SpawnObject});
        add({"SpawnObjectTime", &D::SpawnObjectTime});
        add({"SpawnFromBaseItemType", &D::SpawnFromBaseItemType});
        add({"DamageMult", &D::DamageMult});
        add({"DamageMultAll", &D::DamageMultAll});
        add({"ItemRequirement", &readRequirements<&D::ItemRequirement>});
        add({"WeaponType", &readRequirements<&D::WeaponType>});
        add({"RequiresShield", &D::RequiresShield});
        add({"StatReq", &readNamed<D, &D::StatReq, &characterStatFromName>});
        // The upper bound is the largest int, so the range only rules out a negative requirement.
        add({"PointsReq", &readHeldInt<&D::PointsReq, 0, INT32_MAX>});
        add({"MaxSkillLevel", &D::MaxSkillLevel});
        add({"StartingSkillLevel", &D::StartingSkillLevel});
        add({"Steal", &D::Steal});
        // The key followed by each statistic's name; a statistic without its key keeps its value.
        add({"StatChange", +[](D& d, const DatabaseEntry& e, const String& k) {
                 for (int s = 0; s < int(CharacterStat::Num); ++s) {
                     const String key = k + characterStatToName(CharacterStat(s));
                     if (e.hasValue(key))
                         d.StatChange.setStat(s, e.getInt(key, 0));
                 }
             }});
        // Values are kept as whole thousandths because Stats is set with integers: 0.25 is stored
        // as 250. The conversion drops the rest, so 0.0625 becomes 62 and -0.0625 becomes -62. The
        // presence test tells a multiplier given as 0 from one that is not given.
        add({"StatMult", +[](D& d, const DatabaseEntry& e, const String& k) {
                 for (int s = 0; s < int(CharacterStat::Num); ++s) {
                     const String key = k + characterStatToName(CharacterStat(s));
                     if (e.hasValue(key))
                         d.StatMult.setStat(s, int(e.getFloat(key, 0.0f) * 1000.0f));  // thousandths, toward zero
                 }
             }});
        add({"DynamicStatChange", &readPerDynamicStat<&D::DynamicStatChange>});
        add({"DynamicStatMult", &readPerDynamicStat<&D::DynamicStatMult>});
        add({"DefendingDynamicStatChange", &readPerDynamicStat<&D::DefendingDynamicStatChange>});
        add({"DefendingDynamicStatMult", &readPerDynamicStat<&D::DefendingDynamicStatMult>});
        add({"StatChangePerAttributeChange", &D::StatChangePerAttributeChange});
        add({"StatChangePerAttributeStat", &readNamed<D, &D::StatChangePerAttributeStat, &characterStatFromName>});
        add({"StatChangePerAttributeAttribute",
             &readNamed<D, &D::StatChangePerAttributeAttribute, &characterStatFromName>});
        add({"Passive", &D::Passive});
        // Names that are not found are dropped, so this list holds no null. It covers the status
        // effects a skill enhances; the skills it enhances come from the "Skill" key in
        // linkSkills.
        add({"EnhanceStatusEffect", +[](D& d, const DatabaseEntry& e, const String& k) {
                 readEntryList(e, k, d.EnhanceStatusEffect, false);
             }});
        add({"ReverseProjectile", &D::ReverseProjectile});
        add({"Linked", &D::Linked});
        add({"LinkedEnd", &D::LinkedEnd});
        add({"HaltsPowerDrop", &D::HaltsPowerDrop});
        add({"ProjectileDamage", &D::ProjectileDamage});
        add({"RadiusDamage", &D::RadiusDamage});
        add({"BasicSkill", &D::BasicSkill});
        add({"HardCodedLocation", &D::HardCodedLocation});
        add({"CanAutoAttack", &D::CanAutoAttack});
        add({"WindDistance", &D::WindDistance});
        add({"WindPower", &D::WindPower});
        add({"ShutDoorDistance", &D::ShutDoorDistance});
        add({"LockDoorDistance", &D::LockDoorDistance});
        add({"Unhide", &D::Unhide});
        add({"Hide", &D::Hide});
        add({"IdentifyAll", &D::IdentifyAll});
        add({"RepairAll", &D::RepairAll});
        add({"Suicide", &D::Suicide});
        add({"ShowAttackTime", &D::ShowAttackTime});
        add({"ShowSkillHint", &D::ShowSkillHint});
        add({"NoAttackers", &D::NoAttackers});
        add({"NoiseRange", &D::NoiseRange});
        add({"ComparePointsMult", &D::ComparePointsMult});
        add({"TurnLeft", &D::TurnLeft});
        add({"TurnRight", &D::TurnRight});
        add({"StatusEffectOnSelf", &D::StatusEffectOnSelf});
        add({"ChangePowerupTries", &D::ChangePowerupTries});
        add({"UpgradeItemType", &readNamed<D, &D::UpgradeItemType, &itemTypeFromName>});
        add({"AddItemInList", &D::AddItemInList});
        add({"ApplyStatsOnIncrease", &D::ApplyStatsOnIncrease});
        add({"WaitForAnim", &D::WaitForAnim});
        add({"LowPriority", &D::LowPriority});
        add({"TryToDisappear", &D::TryToDisappear});
        add({"PowerGainOnHit", &D::PowerGainOnHit});
        add({"PowerGainOnCriticalHit", &D::PowerGainOnCriticalHit});
        add({"PowerGainOnCrushingBlow", &D::PowerGainOnCrushingBlow});
        add({"PowerGainOnDeepWounds", &D::PowerGainOnDeepWounds});
        add({"PowerGainWhenHit", &D::PowerGainWhenHit});
        add({"PowerGainWhenBlock", &D::PowerGainWhenBlock});
        add({"PowerGainWhenParry", &D::PowerGainWhenParry});
        add({"PowerGainOnKill", &D::PowerGainOnKill});
        add({"DestroysBody", &D::DestroysBody});
        add({"TargetMustBeEdible", &D::TargetMustBeEdible});
        add({"SuccessChance", &D::SuccessChance});
        add({"EffectCancelEffect", &D::EffectCancelEffect});
        add({"Spell", &D::Spell});
        add({"StandStillToCast", &D::StandStillToCast});
        add({"UseMousePosition", &D::UseMousePosition});
        add({"CheckMousePosition", &D::CheckMousePosition});
        add({"ClearEnemies", &D::ClearEnemies});
        add({"MinCharLevel", &D::MinCharLevel});
        return r;
    }();
    return rows;
}

// May be called again on a definition already filled: everything from the earlier entry is dropped
// first. With a null entry it stops after that, leaving an empty definition whose statistic sets
// are still sized.
void SkillDefinition::load(DatabaseEntry* entry)
{
    // Must come before the rows are read, because readStatusEffect overwrites these pointers
    // without freeing what they held.
    deleteStatusEffects();
    // Assigns only the SkillKeys part of the object, which resets all key fields at once,
    // including ones added later. The SimpleData part and the members declared in SkillDefinition
    // itself are untouched, hence the separate resets around this line.
    static_cast<SkillKeys&>(*this) = SkillKeys();
    // The assignment above also replaced both statistic sets with fresh ones, so the sizes set in
    // the constructor have to be given again before a row stores a statistic by index.
    StatChange.setCount(int(CharacterStat::Num));
    StatMult.setCount(int(CharacterStat::Num));
    // The PerLevel row sets this again when its skill is found. The enhanced skills are not
    // restored by the rows, so linkSkills has to run again after every load.
    perLevel = nullptr;
    enhancedSkills.clear();
    if (!entry)
        return;
    readKeyTable(*this, *entry, keyRows());
}

// Separate from load because a skill may name one that is read after it, which could not be found
// yet at that time.
void SkillDefinition::linkSkills()
{
    // Cleared before anything else, so a second run does not double the list and a definition
    // without an entry ends up with none.
    enhancedSkills.clear();
    const DatabaseEntry* entry = getEntry();
    GameRules* rules = GameRules::instance();
    if (!entry)
        return;
    Array<String> names;
    entry->getValues("Skill", names);
    // The order of the names is kept, and this loop does not filter repeats.
    for (const String& name : names)
        if (SkillDefinition* skill = rules->findSkill(name))
            enhancedSkills.push_back(skill);
}

// Builds the effect called name into data and, if that effect has a per-level entry, a second one
// into dataPerLevel. Both pointers are overwritten, so the caller must have freed the old objects,
// and the new ones are the definition's to delete. An empty name leaves both null.
void SkillDefinition::readStatusEffect(const String& name, StatusEffectBase*& data, StatusEffectBase*& dataPerLevel)
{
    data = nullptr;
    dataPerLevel = nullptr;
    if (name.empty())
        return;
    Database* database = Database::instance();
    // Set up at level 1 with no source: these serve descriptions and tests.
    data = new StatusEffectBase();
    // An object is made even when the name is not found, and is then set up with a null entry. A
    // non-null pointer therefore shows that a name was given, not that its entry exists.
    data->setup(database ? database->getEntry(name) : nullptr, 1);
    // Goes one step deep: a per-level entry that names a further one is not followed.
    if (DatabaseEntry* perLevelEntry = data->getPerLevelEntry()) {
        dataPerLevel = new StatusEffectBase();
        dataPerLevel->setup(perLevelEntry, 1);
    }
}

// Shared by load and the destructor. Deleting a null pointer does nothing, so effects that were
// never built need no test.
void SkillDefinition::deleteStatusEffects()
{
    delete statusEffect;
    delete statusEffectPerLevel;
    delete monsterStatusEffectData;
    delete monsterStatusEffectPerLevel;
    // The pointers are cleared because the object may live on: after a load with a null entry
    // nothing sets them again, and the destructor would otherwise delete the same objects a second
    // time.
    statusEffect = nullptr;
    statusEffectPerLevel = nullptr;
    monsterStatusEffectData = nullptr;
    monsterStatusEffectPerLevel = nullptr;
}
