#include "skills/StatusEffectDefinition.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

namespace {

// The per-statistic key names, built once: the reader asks for hundreds.
struct StatKeys {
    String statChange[StatusEffectBase::statCount];
    String statMult[StatusEffectBase::statCount];
    String dynamicChange[dynamicStatCount];
    String dynamicMult[dynamicStatCount];
    String defendingChange[dynamicStatCount];
    String defendingMult[dynamicStatCount];
    String extraMin[damageTypeCount];
    String extraMax[damageTypeCount];
    String damageMult[damageTypeCount];

    StatKeys()
    {
        for (int s = 0; s < StatusEffectBase::statCount; ++s) {
            const String name = characterStatToName(CharacterStat(s));
            statChange[s] = "StatChange" + name;
            statMult[s] = "StatMult" + name;
        }
        for (int d = 0; d < dynamicStatCount; ++d) {
            const String name = dynamicStatToName(DynamicStat(d));
            dynamicChange[d] = "DynamicStatChange" + name;
            dynamicMult[d] = "DynamicStatMult" + name;
            defendingChange[d] = "DefendingDynamicStatChange" + name;
            defendingMult[d] = "DefendingDynamicStatMult" + name;
        }
        for (int t = 0; t < damageTypeCount; ++t) {
            const String& name = damageTypeName(DamageType(t));
            extraMin[t] = "ExtraMinDamagePercent" + name;
            extraMax[t] = "ExtraMaxDamagePercent" + name;
            damageMult[t] = "DamageMult" + name;
        }
        auto index = [this](const String* names, int count, int first) {
            for (int i = 0; i < count; ++i) {
                tableNames[first + i] = &names[i];
                byHash.emplace(nameHash(names[i]), first + i);
            }
        };
        index(statChange, StatusEffectBase::statCount, statChangeAt);
        index(statMult, StatusEffectBase::statCount, statMultAt);
        index(dynamicChange, dynamicStatCount, dynamicChangeAt);
        index(dynamicMult, dynamicStatCount, dynamicMultAt);
        index(defendingChange, dynamicStatCount, defendingChangeAt);
        index(defendingMult, dynamicStatCount, defendingMultAt);
        index(extraMin, damageTypeCount, extraMinAt);
        index(extraMax, damageTypeCount, extraMaxAt);
        index(damageMult, damageTypeCount, damageMultAt);
    }

    // The keys above as one table, so that an entry's pairs can be matched
    // against all of them in a single pass.
    static constexpr int statChangeAt = 0;
    static constexpr int statMultAt = statChangeAt + StatusEffectBase::statCount;
    static constexpr int dynamicChangeAt = statMultAt + StatusEffectBase::statCount;
    static constexpr int dynamicMultAt = dynamicChangeAt + dynamicStatCount;
    static constexpr int defendingChangeAt = dynamicMultAt + dynamicStatCount;
    static constexpr int defendingMultAt = defendingChangeAt + dynamicStatCount;
    static constexpr int extraMinAt = defendingMultAt + dynamicStatCount;
    static constexpr int extraMaxAt = extraMinAt + damageTypeCount;
    static constexpr int damageMultAt = extraMaxAt + damageTypeCount;
    static constexpr int tableSize = damageMultAt + damageTypeCount;
    const String* tableNames[tableSize] = {};
    std::unordered_multimap<uint32_t, int> byHash;  // by the database's key hash
};

using TableValues = std::array<const KeyValue*, StatKeys::tableSize>;

// The value each table key would be found with by name: the entries are
// visited in the order a single lookup visits them (overriding entries
// depth first, then the entry's own pairs, then its base), and the first
// pair met for a key wins. One pass instead of one chain walk per key.
void findTableValues(const StatKeys& keys, const DatabaseEntry* start, TableValues& found)
{
    found.fill(nullptr);
    if (!start)
        return;
    start->walkLookupOrder([&](const DatabaseEntry& entry) {
        for (const auto& [hash, pair] : entry.getKeyValues()) {
            auto range = keys.byHash.equal_range(hash);
            for (auto it = range.first; it != range.second; ++it)
                if (!found[size_t(it->second)] && DatabaseEntry::sameKey(pair.key, *keys.tableNames[it->second]))
                    found[size_t(it->second)] = &pair;
        }
        return false;
    });
}

// The readings DatabaseEntry::getInt and getFloat give a found pair.
int pairInt(const KeyValue* pair)
{
    return !pair || pair->value.empty() ? 0 : DatabaseEntry::toWholeNumber(pair->value);
}

float pairFloat(const KeyValue* pair)
{
    return !pair || pair->value.empty() ? 0.0f : DatabaseEntry::toDecimal(pair->value);
}

const StatKeys& statKeys()
{
    static const StatKeys keys;
    return keys;
}

DatabaseEntry* lookUp(const String& name)
{
    Database* database = Database::instance();
    return name.empty() || !database ? nullptr : database->getEntry(name);
}

bool validStat(int index, int count) { return index >= 0 && index < count; }

int clampToInt(double value)
{
    if (!(value == value))
        return 0;
    return value <= -2147483648.0 ? INT32_MIN : value >= 2147483647.0 ? INT32_MAX : int(value);
}

}  // namespace

StatusEffectBase::StatusEffectBase()
{
    timers.add(&totalTimer);
    timers.add(&tickTimer);
    StatChange.setCount(statCount);
    StatMult.setCount(statCount);
    DynamicStatChange.assign(dynamicStatCount, 0.0f);
    DynamicStatMult.assign(dynamicStatCount, 0.0f);
    DefendingDynamicStatChange.assign(dynamicStatCount, 0.0f);
    DefendingDynamicStatMult.assign(dynamicStatCount, 0.0f);
}

int StatusEffectBase::getInt(const String& key)
{
    const DatabaseEntry* entry = getEntry();
    const int base = entry ? entry->getInt(key) : 0;
    if (!perLevelEntry || level <= 1)
        return base;
    // Wrapping, as plain integer arithmetic of the data would.
    return int(uint32_t(base) + uint32_t(perLevelEntry->getInt(key)) * uint32_t(level - 1));
}

float StatusEffectBase::getFloat(const String& key)
{
    const DatabaseEntry* entry = getEntry();
    const float base = entry ? entry->getFloat(key) : 0.0f;
    if (!perLevelEntry || level <= 1)
        return base;
    return base + float(level - 1) * perLevelEntry->getFloat(key);
}

void StatusEffectBase::setup(DatabaseEntry* entry, int newLevel)
{
    level = newLevel;
    setEntry(entry);
}

void StatusEffectBase::load(DatabaseEntry* entry)
{
    if (!entry)
        return;
    const StatKeys& keys = statKeys();

    perLevelEntry = lookUp(entry->getString("PerLevel"));

    Name = entry->getString("Name");
    Desc = entry->getString("Desc");
    // Changes per tick become whole health, power and stamina points: finite
    // and held to a range first, after the per-level sum.
    using definition_limits::maxEffectAmount;
    auto amount = [&](const char* key, float lo, float hi) {
        return key_table::holdFloat(*entry, key, getFloat(key), lo, hi);
    };
    HealthChange = amount("HealthChange", -maxEffectAmount, maxEffectAmount);
    HealthChangeInflation =
        amount("HealthChangeInflation", -definition_limits::maxEffectInflation, definition_limits::maxEffectInflation);
    HealthChangePercent = amount("HealthChangePercent", -1000.0f, 1000.0f) / 100.0f;
    DamageType = damageTypeFromName(entry->getString("DamageType"));
    DamageOthersRange = getFloat("DamageOthersRange");
    PowerChange = amount("PowerChange", -maxEffectAmount, maxEffectAmount);
    PowerChangePercent = amount("PowerChangePercent", -1000.0f, 1000.0f) / 100.0f;
    StaminaChange = amount("StaminaChange", -maxEffectAmount, maxEffectAmount);
    TickTime = getFloat("TickTime");
    RandomizeTickTime = getFloat("RandomizeTickTime");
    TotalTime = getFloat("TotalTime");
    BasicRegen = entry->getBool("BasicRegen");
    Public = entry->getBool("Public");
    Forever = entry->getBool("Forever");
    MustFocus = entry->getBool("MustFocus");
    MustPartiallyFocus = entry->getBool("MustPartiallyFocus");
    MustRemainUnknown = entry->getBool("MustRemainUnknown");
    MustHaveNoEnemy = entry->getBool("MustHaveNoEnemy");
    MustHaveLeader = entry->getBool("MustHaveLeader");
    PrintFailure = entry->getBool("PrintFailure");
    EffectType = statusEffectTypeFromName(entry->getString("EffectType"));
    CombinedStatusEffect = entry->getString("CombinedStatusEffect");
    GroupName = entry->getString("GroupName");
    StatusType = statusTypeFromName(entry->getString("StatusType"));
    RemoveOnEvent = simpleEventFromName(entry->getString("RemoveOnEvent"));
    DamageOnHit = getInt("DamageOnHit");
    DamageOnHitPercent = getFloat("DamageOnHitPercent");
    DamageOnHitRange = getFloat("DamageOnHitRange");
    RemoveOnDeath = entry->getBool("RemoveOnDeath");

    entry->getValues("EffectModelName", EffectModelName);
    entry->getValues("EffectTagName", EffectTagName);
    if (EffectModelName.count() != EffectTagName.count()) {
        logPrint("Effect name count doesn't match tag count in %s\n", entry->getName().c_str());
        EffectModelName.clear();
        EffectTagName.clear();
    }

    OnHitEffectModelName = entry->getString("OnHitEffectModelName");
    WhenHitEffectModelName = entry->getString("WhenHitEffectModelName");
    EffectTime = entry->getFloat("EffectTime");
    ItemSetEffect = entry->getBool("ItemSetEffect");

    // Added, not assigned: a combined effect keeps the earlier entry's values underneath.
    TableValues own;
    TableValues perLevel;
    findTableValues(keys, getEntry(), own);
    const bool scaled = perLevelEntry && level > 1;
    if (scaled)
        findTableValues(keys, perLevelEntry, perLevel);
    // The same sums getInt and getFloat make from the two entries.
    auto tableInt = [&](int at) {
        const int base = pairInt(own[size_t(at)]);
        if (!scaled)
            return base;
        return int(uint32_t(base) + uint32_t(pairInt(perLevel[size_t(at)])) * uint32_t(level - 1));
    };
    auto tableFloat = [&](int at) {
        const float base = pairFloat(own[size_t(at)]);
        return scaled ? base + float(level - 1) * pairFloat(perLevel[size_t(at)]) : base;
    };
    for (int s = 0; s < statCount; ++s) {
        StatChange.changeStat(s, tableInt(StatKeys::statChangeAt + s));
        StatMult.changeStat(s, clampToInt(double(tableFloat(StatKeys::statMultAt + s) * 1000.0f)));
    }
    for (int d = 0; d < dynamicStatCount; ++d) {
        DynamicStatChange[size_t(d)] = tableFloat(StatKeys::dynamicChangeAt + d);
        DynamicStatMult[size_t(d)] = tableFloat(StatKeys::dynamicMultAt + d);
        DefendingDynamicStatChange[size_t(d)] = tableFloat(StatKeys::defendingChangeAt + d);
        DefendingDynamicStatMult[size_t(d)] = tableFloat(StatKeys::defendingMultAt + d);
    }

    CantAttack = entry->getBool("CantAttack");
    CantSee = entry->getBool("CantSee");
    CantUseSkills = entry->getBool("CantUseSkills");
    CantUseSpells = entry->getBool("CantUseSpells");
    CantMove = entry->getBool("CantMove");
    CantFightNpcs = entry->getBool("CantFightNpcs");

    entityStates = 0;
    Array<String> states;
    entry->getValues("EntityState", states);
    for (const String& state : states)
        entityStates |= 1u << (int(entityStateFromName(state)) % 32);

    DamageBreaks = entry->getBool("DamageBreaks");
    SkillUseBreaks = entry->getBool("SkillUseBreaks");
    AttackedBreaks = entry->getBool("AttackedBreaks");
    PowerLeechPerHit = getInt("PowerLeechPerHit");
    PowerBurnPerHitPercent = getFloat("PowerBurnPerHitPercent");
    StaminaBurnPerHitPercent = getFloat("StaminaBurnPerHitPercent");
    Strength = getInt("Strength");
    strengthLeft = Strength;
    AbsorbDamage = getInt("AbsorbDamage");
    AbsorbAllDamage = entry->getBool("AbsorbAllDamage");
    AbsorbDamageAwayFromPlayer = getFloat("AbsorbDamageAwayFromPlayer");
    AbsorbDamagePercent = getFloat("AbsorbDamagePercent");
    AbsorbTrapDamageOnly = entry->getBool("AbsorbTrapDamageOnly");

    for (int t = 0; t < damageTypeCount; ++t) {
        ExtraMinDamagePercent[t] = tableInt(StatKeys::extraMinAt + t);
        ExtraMaxDamagePercent[t] = tableInt(StatKeys::extraMaxAt + t);
    }
    ExtraMinDamagePercentElemental = getInt("ExtraMinDamagePercentElemental");
    ExtraMaxDamagePercentElemental = getInt("ExtraMaxDamagePercentElemental");
    LifeSteal = getFloat("LifeSteal") / 100.0f;
    Alpha = entry->getFloat("Alpha");
    Aura = entry->getBool("Aura");
    AuraOffensive = entry->getBool("AuraOffensive");
    AuraFriends = entry->getBool("AuraFriends");
    AuraPets = entry->getBool("AuraPets");
    AuraSentientsOnly = entry->getBool("AuraSentientsOnly");
    AuraProjectileSpeedMult = entry->getFloat("AuraProjectileSpeedMult");
    if (Aura) {
        AuraDistance = getFloat("AuraDistance");
        AuraStatusEffect = lookUp(entry->getString("AuraStatusEffect"));
    }

    for (int t = 0; t < damageTypeCount; ++t)
        DamageMult[t] = tableFloat(StatKeys::damageMultAt + t);

    OnlyWhenRaiding = entry->getBool("OnlyWhenRaiding");
    OnlyWhenBeingRaided = entry->getBool("OnlyWhenBeingRaided");
    isPowerRegen = entry->getBool("isPowerRegen");
    InformOthers = entry->getBool("InformOthers");
    OnHitSkill = entry->getString("OnHitSkill");
    WhenHitSkill = entry->getString("WhenHitSkill");
    WhenMissedSkill = entry->getString("WhenMissedSkill");
    WhenKilledSkill = entry->getString("WhenKilledSkill");
    SkillChance = getFloat("SkillChance");
    StrengthTime = getFloat("StrengthTime");
    StrengthEffectEasy = entry->getFloat("StrengthEffectEasy");
    StrengthEffectHard = entry->getFloat("StrengthEffectHard");
    CheckSuccess = entry->getBool("CheckSuccess");
    if (CheckSuccess)
        SuccessEndEffect = lookUp(entry->getString("SuccessEndEffect"));

    ItemDamageChance = entry->getFloat("ItemDamageChance");
    CanAddToDead = entry->getBool("CanAddToDead");
    FactionChange = entry->getString("FactionChange");
    ModelChange = entry->getString("ModelChange");
    StartSound = entry->getString("StartSound");
    EndSound = entry->getString("EndSound");
    Save = entry->getBool("Save");
    Hide = entry->getBool("Hide");
    EntityName = entry->getString("EntityName");
    EntityNamePrefix = entry->getString("EntityNamePrefix");
    EntityNameSuffix = entry->getString("EntityNameSuffix");
    CanEat = entry->getBool("CanEat");
    MaxCount = entry->getInt("MaxCount");
    entry->getIntValues("ShowSurface", ShowSurface, false);
    AllowsPlayerToAttack = entry->getBool("AllowsPlayerToAttack");
    DisallowsPlayerToAttack = entry->getBool("DisallowsPlayerToAttack");
    GroundMovementOnly = entry->getBool("GroundMovementOnly");
    AnimateOnly = entry->getBool("AnimateOnly");
    Pet = entry->getBool("Pet");
    HideFromMiniMap = entry->getBool("HideFromMiniMap");
    Drunk = entry->getBool("Drunk");
}

bool StatusEffectBase::isDistracting() const
{
    return hasEntityState(EntityState::MinorDistraction) || hasEntityState(EntityState::DecentDistraction) ||
           hasEntityState(EntityState::MajorDistraction);
}

bool StatusEffectBase::causesDeepWounds() const
{
    return DynamicStatMult[size_t(DynamicStat::DeepWounds)] > 0.0f;
}

bool StatusEffectBase::causesCrushingBlow() const
{
    return DynamicStatMult[size_t(DynamicStat::CrushingBlow)] > 0.0f ||
           DynamicStatMult[size_t(DynamicStat::MagicCrushingBlow)] > 0.0f;
}

bool StatusEffectBase::causesCriticalHit() const
{
    return DynamicStatMult[size_t(DynamicStat::CriticalHit)] > 0.0f ||
           DynamicStatMult[size_t(DynamicStat::CriticalHeal)] > 0.0f ||
           DynamicStatMult[size_t(DynamicStat::MagicCriticalHit)] > 0.0f;
}

float StatusEffectBase::getTotalTime(const StatusEffectBase* perLevel, int atLevel) const
{
    if (perLevel && atLevel > 1)
        return TotalTime + float(atLevel - 1) * perLevel->TotalTime;
    return TotalTime;
}

float StatusEffectBase::getStrengthScaled(float x) const
{
    if (strengthLeft == Strength)
        return x;
    if (Strength < 1)
        return 0.0f;
    return x * float(strengthLeft) / float(Strength);
}

float StatusEffectBase::getStrengthMult(float x, int n) const
{
    const float levelValue = float(n);
    if (x > levelValue)
        return 1.0f + (x - levelValue) * (StrengthEffectEasy - 1.0f);
    if (!(x < levelValue))
        return 1.0f;  // equal, or no number at all
    // One factor per whole level from ceil(x) up to n; a strength far below
    // the level takes the power at once rather than looping for ever.
    const int64_t steps = int64_t(n) - int64_t(std::fmax(std::ceil(x), double(n) - 1e6));
    float m = 1.0f;
    if (steps <= 4096) {
        for (int64_t i = 0; i < steps; ++i)
            m *= StrengthEffectHard;
    } else {
        m = std::pow(StrengthEffectHard, float(steps));
    }
    const float fraction = x - std::trunc(x);
    return (1.0f - (1.0f - StrengthEffectEasy) * (1.0f - fraction)) * m;
}

int StatusEffectBase::weaken(int amount)
{
    int64_t rest = int64_t(Strength) - int64_t(amount);
    if (rest <= 0) {
        rest = 0;
        ended = true;
    }
    if (int64_t(strengthLeft) > rest) {
        const int removed = int(int64_t(strengthLeft) - rest);
        strengthLeft = int(rest);
        return removed;
    }
    return 0;
}

bool StatusEffectBase::isSameEffect(const StatusEffectBase* other) const
{
    if (!other || ended || other->ended || EffectType != other->EffectType)
        return false;
    if (EffectType == ::StatusEffectType::OnlyOneExact)
        return getEntry() == other->getEntry();
    return GroupName == other->GroupName;
}

void StatusEffectBase::cure(float amount)
{
    if (HealthChange >= 0.0f)
        return;
    const float per = level != 0 ? HealthChange / float(level) : 0.0f;
    HealthChange += amount;
    if (per != 0.0f)
        level = clampToInt(double(std::ceil(HealthChange / per)));
    if (HealthChange >= 0.0f)
        ended = true;
}

void StatusEffectBase::cureDamageType(::DamageType type, float amount)
{
    if (DamageType == type)
        cure(amount);
}

bool StatusEffectBase::canApplyTo(const StatusEffectTarget* target) const
{
    if (!target)
        return false;
    if (GroundMovementOnly && (!target->canMove || target->canFly))
        return false;
    if (AnimateOnly && target->inanimate)
        return false;
    if (CantAttack && CantUseSkills && CantMove && !target->canBeStunned)
        return false;
    return true;
}

float StatusEffectBase::getValue() const
{
    const GameRules* rules = GameRules::instance();
    if (!rules)
        return 0.0f;
    const float ticks = TickTime > 0.0f ? float(int(std::floor(TotalTime / TickTime))) : 0.0f;
    float v = rules->getPointsValue(ItemValueType::HealthChangeOverTime, HealthChange) * ticks +
              rules->getPointsValue(ItemValueType::PowerChangeOverTime, PowerChange) * ticks;
    const float minutes = TotalTime / 60.0f;
    for (int s = int(CharacterStat::Strength); s <= int(CharacterStat::Spirit); ++s)
        v += minutes * rules->getPointsValueInt(ItemValueType::TemporaryAttribute, StatChange.getStat(s));
    for (int s = int(CharacterStat::ResistancePhysical); s <= int(CharacterStat::ResistanceMagic); ++s)
        v += minutes * rules->getPointsValueInt(ItemValueType::TemporaryResistance, StatChange.getStat(s));
    v += minutes * rules->getPointsValueInt(ItemValueType::TemporaryMagicChance,
                                            StatChange.getStat(int(CharacterStat::MagicChance)));
    return v;
}

float StatusEffectBase::getDamageMult(::DamageType type) const
{
    const int t = int(type);
    if (ended || !validStat(t, damageTypeCount))
        return 0.0f;
    float mult = DamageMult[t];
    if (type == ::DamageType::Physical)
        mult += float(StatMult.getStat(int(CharacterStat::MaxDamage))) / 1000.0f;
    return mult;
}

void StatusEffectBase::addDynamicStatChange(bool skip, DynamicStat stat, float& sum) const
{
    if (!ended && !skip && validStat(int(stat), dynamicStatCount))
        sum += DynamicStatChange[size_t(stat)];
}

float StatusEffectBase::getDynamicStatMult(DynamicStat stat) const
{
    return ended || !validStat(int(stat), dynamicStatCount) ? 0.0f : DynamicStatMult[size_t(stat)];
}

void StatusEffectBase::addDefendingDynamicStatChange(bool skip, DynamicStat stat, float& sum) const
{
    if (!ended && !skip && validStat(int(stat), dynamicStatCount))
        sum += DefendingDynamicStatChange[size_t(stat)];
}

float StatusEffectBase::getDefendingDynamicStatMult(DynamicStat stat) const
{
    return ended || !validStat(int(stat), dynamicStatCount) ? 0.0f : DefendingDynamicStatMult[size_t(stat)];
}
