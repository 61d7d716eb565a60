/*
 * Loads a monster archetype from its definition entry and answers the questions that depend on it:
 * attack and skill timing, sounds, morale loss, followers and which monster types suit a level.
 * Loading runs one shared table of rows over the record, then corrects the spawn weights and
 * derives a flag from the values just read. The queries are const and work on those loaded
 * members, drawing from Random where a result varies. The monster types are not part of the
 * definition: they are registered one by one through addMonsterType, and the level queries find
 * only what has been added by then.
 */
#include "rules/MonsterArchetype.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

namespace {

using A = MonsterArchetype;
using Row = KeyRow<MonsterArchetype>;

// Gives class index 0 when the game rules do not exist yet, so an archetype loaded before them
// does not pick up its class until it is loaded again.
void readClass(A& archetype, const DatabaseEntry& entry, const String& key)
{
    const GameRules* rules = GameRules::instance();
    archetype.classIndex = rules ? rules->getClassIndex(entry.getString(key)) : 0;
}

// Only an NPC has an NPC type.
void readNpcType(A& archetype, const DatabaseEntry& entry, const String& key)
{
    // Reads archetype.Npc, which the table must already have filled for this record. When it is
    // false the key is not looked at, and a value left from an earlier load is replaced by None.
    archetype.npcType = archetype.Npc ? npcTypeNames().nameToNum(entry.getString(key)) : NpcType::None;
}

// Each name yields one element, even one the name table does not know, so positions in the list
// follow the names in the entry. The list is cleared first because a reload would otherwise append
// to the old values.
void readMoraleSourceTypes(A& archetype, const DatabaseEntry& entry, const String& key)
{
    Array<String> names;
    entry.getValues(key, names);
    archetype.moraleSourceTypes.clear();
    for (const String& name : names)
        archetype.moraleSourceTypes.push_back(moraleSourceTypeNames().nameToNum(name));
}

// Works like readMoraleSourceTypes, with damage type names: one element per name, in the order of
// the entry's values.
void readHazardTypes(A& archetype, const DatabaseEntry& entry, const String& key)
{
    Array<String> names;
    entry.getValues(key, names);
    archetype.MoraleSourceHazardType.clear();
    for (const String& name : names)
        archetype.MoraleSourceHazardType.push_back(damageTypeFromName(name));
}

}  // namespace

// The rows are built on the first call and shared by every archetype, so the key hashes are made
// once. The text is the key as definitions spell it and the pointer is where the value lands; the
// two may differ, as with IdleCallGroupName and idleCallGroup. The pointer's type selects the
// KeyRow constructor and with it the kind of reading, so changing a member's type also changes how
// its key is parsed.
const Array<KeyRow<MonsterArchetype>>& MonsterArchetype::keyRows()
{
    static const Array<Row> rows = [] {
        Array<Row> r;
        auto add = [&r](Row row) { r.push_back(row); };
        // A function instead of a member pointer makes a Custom row: the reader gets the whole
        // record and writes the member itself.
        add({"Class", &readClass});
        add({"BaseAggressionRange", &A::BaseAggressionRange});
        add({"BaseHidingAggressionRange", &A::BaseHidingAggressionRange});
        add({"BaseSpeed", &A::BaseSpeed});
        add({"MinSprintSpeed", &A::MinSprintSpeed});
        add({"MaxSprintSpeed", &A::MaxSprintSpeed});
        add({"IdleDistance", &A::IdleDistance});
        add({"ArchetypeName", &A::ArchetypeName});
        add({"ModelName", &A::ModelName});
        add({"FactionName", &A::FactionName});
        add({"OnSightSound", &A::OnSightSound});
        add({"OnHateSound", &A::OnHateSound});
        add({"IdleSound", &A::IdleSound});
        add({"PainSound", &A::PainSound});
        add({"DeathSkill", &A::DeathSkill});
        add({"AutoRezTime", &A::AutoRezTime});
        // Must stay ahead of the NpcType row, whose reader tests this flag; rows are read from top
        // to bottom.
        add({"Npc", &A::Npc});
        add({"GivesQuests", &A::GivesQuests});
        add({"CanBeRescued", &A::CanBeRescued});
        add({"CanReceiveDelivery", &A::CanReceiveDelivery});
        add({"CanGiveDelivery", &A::CanGiveDelivery});
        add({"CanBeEscorted", &A::CanBeEscorted});
        add({"BaseResistance", &A::BaseResistance});
        add({"DamagePercent", &A::DamagePercent});
        add({"Skill", &A::Skill});
        add({"RequiredSkill", &A::RequiredSkill});
        add({"RandomSkill", &A::RandomSkill});
        add({"NumRandomSkills", &A::NumRandomSkills});
        add({"UseSkillPoints", &A::UseSkillPoints});
        add({"Enhancement", &A::Enhancement});
        // An array of entries has no default kind, so the row must state one. Here unknown names
        // are dropped, and an index into StartingItem need not match the position of the name in
        // the definition.
        add({"StartingItem", &A::StartingItem, KeyKind::EntryList});
        add({"RandomItems", &A::RandomItems});
        add({"CanBeRaised", &A::CanBeRaised});
        add({"CanBeSpawned", &A::CanBeSpawned});
        add({"CanGoRenegade", &A::CanGoRenegade});
        add({"CanBeEaten", &A::CanBeEaten});
        add({"CanKidnap", &A::CanKidnap});
        add({"CanBeScout", &A::CanBeScout});
        add({"CanBeAssassin", &A::CanBeAssassin});
        add({"EnemyStealthedAggressionMultiplier", &A::EnemyStealthedAggressionMultiplier});
        add({"EnemyStealthedAggressionChance", &A::EnemyStealthedAggressionChance});
        add({"Alpha", &A::Alpha});
        add({"LootExtraMoney", &A::LootExtraMoney});
        add({"LootExtraItemsChance", &A::LootExtraItemsChance});
        add({"LootExtraMagicChance", &A::LootExtraMagicChance});
        add({"NoLoot", &A::NoLoot});
        add({"StartingMoneyMult", &A::StartingMoneyMult});
        add({"IdleCallGroupName", &A::idleCallGroup});
        // No row in this table names a default, so a number left out of the definition reads as 0,
        // and that holds for multipliers too.
        add({"ArmorMult", &A::ArmorMult});
        add({"DefenseMult", &A::DefenseMult});
        add({"AttackMult", &A::AttackMult});
        add({"HealthMult", &A::HealthMult});
        add({"InvisibleDistance", &A::InvisibleDistance});
        add({"RandomNameFile", &A::RandomNameFile});
        add({"Attachment", &A::attachments});
        add({"LightIntensity", &A::LightIntensity});
        add({"LightColor", &A::LightColor});
        add({"NegativeLight", &A::NegativeLight});
        add({"RandomColor", &A::RandomColor});
        add({"RandomColorMin", &A::RandomColorMin});
        add({"RandomColorMax", &A::RandomColorMax});
        add({"HideSurface", &A::HideSurface});
        add({"precache", &A::precache});
        add({"StartingSkillPoints", &A::StartingSkillPoints});
        add({"MaxLookAtDistance", &A::MaxLookAtDistance});
        add({"HeadSurface", &A::HeadSurface});
        add({"randomHeadTexture", &A::randomHeadTexture});
        add({"RandomScale", &A::RandomScale});
        add({"MinRandomScale", &A::MinRandomScale});
        add({"MaxRandomScale", &A::MaxRandomScale});
        add({"QuestItem", &A::questItem});
        add({"QuestItemDropChance", &A::QuestItemDropChance});
        add({"IntroText", &A::IntroText});
        add({"NpcChat", &A::npcChats});
        // This and SpawnChance arrive as written in the definition; load holds them to their range
        // after the table has run.
        add({"InitChance", &A::InitChance});
        add({"SpawnChance", &A::SpawnChance});
        add({"AttackSound", &A::AttackSound});
        add({"AttackTime", &A::AttackTime});
        // A fraction of AttackTime, not a time of its own: getRandomAttackTime spreads the factor
        // around 1 by this much.
        add({"AttackTimeSpread", &A::AttackTimeSpread});
        add({"SensesTime", &A::SensesTime});
        add({"HearingTime", &A::HearingTime});
        add({"StartActive", &A::StartActive});
        add({"HealingHateMult", &A::HealingHateMult});
        add({"CanBeGuard", &A::CanBeGuard});
        add({"CanBeBoss", &A::CanBeBoss});
        add({"CanGiveMonsterQuest", &A::CanGiveMonsterQuest});
        add({"CanHaveUprising", &A::CanHaveUprising});
        add({"CanBeQuestGoal", &A::CanBeQuestGoal});
        add({"XpMult", &A::XpMult});
        add({"ScoreForKill", &A::ScoreForKill});
        add({"QuestItemName", &A::QuestItemName});
        add({"GuardItem", &A::guardItem});
        add({"GuardValueMult", &A::GuardValueMult});
        add({"Scale", &A::Scale});
        add({"Radius", &A::Radius});
        add({"SelectRadius", &A::SelectRadius});
        add({"CanTurn", &A::CanTurn});
        add({"CanMove", &A::CanMove});
        add({"CanFly", &A::CanFly});
        // Depends on the Npc row above. Moved before it, the reader would see the flag from before
        // this load and could give None to an NPC.
        add({"NpcType", &readNpcType});
        // Unlike StartingItem, an unknown name keeps a null place here, so code that walks
        // followers has to expect null pointers.
        add({"Follower", &A::followers, KeyKind::EntryListWithGaps});
        add({"MaxFollowers", &A::MaxFollowers});
        add({"FollowerRange", &A::FollowerRange});
        add({"ClearFollowerEnemies", &A::ClearFollowerEnemies});
        add({"FollowerStatusEffect", &A::FollowerStatusEffect});
        add({"UseLeaderFaction", &A::UseLeaderFaction});
        add({"CanBeAttacked", &A::CanBeAttacked});
        add({"CanPlayerAttack", &A::CanPlayerAttack});
        add({"CanBeSelected", &A::CanBeSelected});
        add({"CanBeHurt", &A::CanBeHurt});
        add({"CanBeCriticallyHit", &A::CanBeCriticallyHit});
        add({"CanGetDeepWounds", &A::CanGetDeepWounds});
        add({"CanBeStunned", &A::CanBeStunned});
        add({"CanLifeBeStolen", &A::CanLifeBeStolen});
        add({"NpcGhost", &A::NpcGhost});
        add({"NpcRenegade", &A::NpcRenegade});
        add({"NpcPrisoner", &A::NpcPrisoner});
        add({"NpcZarnsCursed", &A::NpcZarnsCursed});
        add({"NpcThief", &A::NpcThief});
        add({"SimpleDefenseOnly", &A::SimpleDefenseOnly});
        add({"CombatEffect", &A::CombatEffect});
        add({"MinSkillWaitFullHealth", &A::MinSkillWaitFullHealth});
        add({"MaxSkillWaitFullHealth", &A::MaxSkillWaitFullHealth});
        add({"MinSkillWaitLowHealth", &A::MinSkillWaitLowHealth});
        add({"MaxSkillWaitLowHealth", &A::MaxSkillWaitLowHealth});
        // Compared directly with a health fraction in getSkillWaitTime, so a quarter of full
        // health is 0.25 and not 25.
        add({"LowHealthPercent", &A::LowHealthPercent});
        add({"AlwaysWander", &A::AlwaysWander});
        add({"TextFile", &A::TextFile});
        add({"HideChance", &A::HideChance});
        add({"GroupExtraHideChance", &A::GroupExtraHideChance});
        add({"HiddenWhenDead", &A::HiddenWhenDead});
        add({"DeathFadeTime", &A::DeathFadeTime});
        add({"HideFromMiniMap", &A::HideFromMiniMap});
        add({"MinDistanceFromSameType", &A::MinDistanceFromSameType});
        add({"Trap", &A::Trap});
        add({"Inanimate", &A::Inanimate});
        add({"SecretMonster", &A::SecretMonster});
        add({"Music", &A::music});
        add({"MoraleBase", &A::MoraleBase});
        add({"MoraleMin", &A::MoraleMin});
        add({"MoraleMax", &A::MoraleMax});
        add({"MoraleChangePerSec", &A::MoraleChangePerSec});
        add({"MoraleChangeOnHit", &A::MoraleChangeOnHit});
        add({"MoraleChangeWhenHurt", &A::MoraleChangeWhenHurt});
        add({"MoraleChangeWhenHurtNoEnemy", &A::MoraleChangeWhenHurtNoEnemy});
        add({"MoraleChangeWhenDamaged", &A::MoraleChangeWhenDamaged});
        add({"MoraleChangeOnSteal", &A::MoraleChangeOnSteal});
        add({"MoraleChangeOnNearbyLightningStrike", &A::MoraleChangeOnNearbyLightningStrike});
        // These two rows need readers of their own because the definition stores names while the
        // members hold enumeration values.
        add({"MoraleSourceType", &readMoraleSourceTypes});
        add({"MoraleSourceHazardType", &readHazardTypes});
        add({"MoraleSourceChange", &A::MoraleSourceChange});
        add({"MoraleSourceRange", &A::MoraleSourceRange});
        add({"MoraleBonusLevel", &A::MoraleBonusLevel});
        add({"MoraleBonusName", &A::MoraleBonusName});
        add({"MoralePenaltyLevel", &A::MoralePenaltyLevel});
        add({"MoralePenaltyName", &A::MoralePenaltyName});
        add({"VictimRaiseDeadTime", &A::VictimRaiseDeadTime});
        add({"VictimRaiseDeadStatusEffect", &A::VictimRaiseDeadStatusEffect});
        add({"GargoyleChance", &A::GargoyleChance});
        add({"GargoyleStatueChance", &A::GargoyleStatueChance});
        add({"ReputationChangeForKill", &A::ReputationChangeForKill});
        add({"CollisionMask", &A::CollisionMask});
        add({"AlwaysNormalRarity", &A::AlwaysNormalRarity});
        add({"PersonalityName", &A::PersonalityName});
        add({"MinPersonalities", &A::MinPersonalities});
        add({"MaxPersonalities", &A::MaxPersonalities});
        add({"CanRepairItems", &A::CanRepairItems});
        add({"HitDurabilityMult", &A::HitDurabilityMult});
        // The key says the opposite of the member: a true NoAttachments sets hasAttachments to
        // false. KeyKind is a scoped enumeration and does not convert to bool, so the third
        // argument cannot be taken for a default flag.
        add({"NoAttachments", &A::hasAttachments, KeyKind::InverseFlag});
        add({"Male", &A::Male});
        add({"ItemsCanChangeSkin", &A::ItemsCanChangeSkin});
        add({"AttackObjectsInWay", &A::AttackObjectsInWay});
        add({"PainNoiseRange", &A::PainNoiseRange});
        add({"DonationRewardChance", &A::DonationRewardChance});
        add({"DonationRewardChanceSuccessMult", &A::DonationRewardChanceSuccessMult});
        add({"DonationRewardStatusEffect", &A::DonationRewardStatusEffect});
        add({"DonationRewardOnSelf", &A::DonationRewardOnSelf});
        add({"NoRelationships", &A::NoRelationships});
        return r;
    }();
    return rows;
}

// Fills the archetype from an entry, or resets the table's members to their defaults when entry is
// null. It can run again on the same object, since every row overwrites its member. Registered
// monster types have no row and are not rebuilt by this table.
void MonsterArchetype::load(DatabaseEntry* entry)
{
    // A direct call goes through setEntry, which stores the entry and calls back.
    if (entry != getEntry()) {
        // By the time setEntry calls back, getEntry equals entry and the test above fails, which
        // ends the recursion. The return keeps the table from being read a second time.
        setEntry(entry);
        return;
    }
    // Reading from the empty entry instead of leaving early means a null entry also wipes the
    // values of a former one.
    const DatabaseEntry& source = entry ? *entry : key_table::emptyEntry();
    name = entry ? entry->getName() : String();
    readKeyTable(*this, source, keyRows());
    // Weights of the level's and the spawner's picks: NaN or infinite count as 0.
    InitChance = key_table::holdFloat(source, "InitChance", InitChance, 0.0f, definition_limits::maxWeight);
    // The key is spelled again only for the warning text and the once-only report; the value
    // tested is the one the table has already stored.
    SpawnChance = key_table::holdFloat(source, "SpawnChance", SpawnChance, 0.0f, definition_limits::maxWeight);
    // Has to follow the table, as it is derived from two of its values. Only the maxima count: a
    // definition that gives just minimum waits leaves skill waits off.
    usesSkillWaits = MaxSkillWaitFullHealth > 0.0f || MaxSkillWaitLowHealth > 0.0f;
}

// Scales AttackTime by a random factor around 1. With AttackTime 2 and a spread of 0.25 the factor
// lies between 0.75 and 1.25, giving 1.5 to 2.5; a spread of 0 leaves AttackTime as it is.
float MonsterArchetype::getRandomAttackTime() const
{
    return AttackTime * Random::getFloatRange(1.0f - AttackTimeSpread, 1.0f + AttackTimeSpread);
}

// Picks a random wait from a range that depends on health. Below LowHealthPercent the low-health
// range applies unchanged; from there up to full health both ends of the range move in a straight
// line towards the full-health values. Without any configured maximum wait the result is 0.
float MonsterArchetype::getSkillWaitTime(float healthFraction) const
{
    if (!usesSkillWaits)
        return 0.0f;
    const float low = LowHealthPercent;
    if (healthFraction < low)
        return Random::getFloatRange(MinSkillWaitLowHealth, MaxSkillWaitLowHealth);
    // A low-health threshold of 1 or more leaves no span to blend over: full health.
    const float t = low < 1.0f ? (healthFraction - low) / (1.0f - low) : 1.0f;
    // Each end is blended on its own. With t at 0.5, minimum waits of 1 (low) and 3 (full) give 2,
    // maximum waits of 2 and 6 give 4, and the wait is drawn between 2 and 4.
    const float min = MinSkillWaitLowHealth + t * (MinSkillWaitFullHealth - MinSkillWaitLowHealth);
    const float max = MaxSkillWaitLowHealth + t * (MaxSkillWaitFullHealth - MaxSkillWaitLowHealth);
    return Random::getFloatRange(min, max);
}

// Always assigns out: a kind outside the table gives empty text, so a caller reusing its string
// never keeps the sound of an earlier call.
void MonsterArchetype::getAttackSound(AttackSoundType kind, String& out) const
{
    const int i = int(kind);
    out = i >= 0 && i < attackSoundTypeCount ? AttackSound[size_t(i)] : String();
}

// Uses the same index and the same range check as getAttackSound, since both texts are looked up
// by attack sound kind.
void MonsterArchetype::getCombatEffect(AttackSoundType kind, String& out) const
{
    const int i = int(kind);
    out = i >= 0 && i < attackSoundTypeCount ? CombatEffect[size_t(i)] : String();
}

// Scales the change configured for the damage type by the part of maximum health the blow took. 30
// damage against a maximum of 120 is 0.25, so a configured change of -0.4 gives -0.1. The result
// is only returned; applying it is left to the caller.
float MonsterArchetype::getMoraleChangeWhenDamaged(int damage, DamageType type, int maxHealth) const
{
    const int i = int(type);
    // Guards the division below against a zero maximum and the array against a type outside its
    // range; both cases mean no morale change.
    if (maxHealth <= 0 || i < 0 || i >= damageTypeCount)
        return 0.0f;
    // The share of the whole health taken, so every blow counts in proportion.
    return float(damage) / float(maxHealth) * MoraleChangeWhenDamaged[size_t(i)];
}

// Followers are kept as database entries, not archetypes, so the other archetype is matched by its
// entry. This needs no lookup of the follower archetypes themselves.
bool MonsterArchetype::hasFollower(const MonsterArchetype* other) const
{
    // An unknown follower name holds an empty place, which no archetype matches.
    if (!other || !other->getEntry())
        return false;
    // The search must not be given null: it would find the empty place of an unknown name and
    // report a follower that is not there. find gives -1 when nothing matches.
    return followers.find(other->getEntry()) != -1;
}

// Empty text means there is no reward effect to give. The early return also keeps the draw from
// being made over zero choices. A name listed twice takes up two of the places drawn from.
String MonsterArchetype::getRandomDonationRewardStatusEffect() const
{
    if (DonationRewardStatusEffect.empty())
        return String();
    return DonationRewardStatusEffect[size_t(Random::getInt(DonationRewardStatusEffect.count()))];
}

// Null is ignored and adding the same type again changes nothing, so registration can be repeated
// without making a type more likely in getRandomMonsterTypeForLevel. The archetype keeps only the
// pointer, so the type has to outlive its use here.
void MonsterArchetype::addMonsterType(MonsterType* type)
{
    // Unique and Legend types are placed by quests, never by level.
    if (type && !type->isUnique() && !type->isLegend())
        monsterTypes.push_backUnique(type);
}

// Answers for the world difficulty in force at the time of the call; the same level can give
// another list once that changes.
void MonsterArchetype::getMonsterTypesForLevel(int level, Array<MonsterType*>& out) const
{
    getMonsterTypesForLevel(level, MonsterType::getWorldDifficulty(), out);
}

// Replaces the contents of out with the types whose level range at this difficulty includes level.
// Both bounds count: a type ranging from 5 to 10 fits levels 5 and 10 but not 11. The list is
// empty when nothing fits.
void MonsterArchetype::getMonsterTypesForLevel(int level, WorldDifficultyLevel difficulty,
                                               Array<MonsterType*>& out) const
{
    out.clear();
    // Pointers are used without a null test, which relies on addMonsterType refusing null.
    for (MonsterType* type : monsterTypes)
        if (type->getMinLevel(true, difficulty) <= level && type->getMaxLevel(difficulty) >= level)
            out.push_backUnique(type);
}

// Draws one of the types that fit the level at the current world difficulty. Returns null when
// none does, which callers must be ready for, since an archetype may have no registered types or
// only types for other levels.
MonsterType* MonsterArchetype::getRandomMonsterTypeForLevel(int level) const
{
    Array<MonsterType*> fitting;
    getMonsterTypesForLevel(level, fitting);
    if (fitting.empty())
        return nullptr;
    return fitting[size_t(Random::getInt(fitting.count()))];
}
