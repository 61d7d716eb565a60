/*
 * Turns a StatusEffect database entry into the values of one effect at one level, then answers the
 * questions of holders and price lists from those values. setup stores the level before the entry,
 * because the scaled reads in getInt and getFloat depend on it. load takes a kept reading when the
 * entry text, per-level entry, level and database are unchanged, and otherwise calls readEntry.
 * That runs the key table first and then matches the per-statistic keys in one pass over the entry
 * chain. Strength, level and the ended flag change later through weaken and cure, and the summing
 * queries give nothing once ended is set.
 */
#include "skills/StatusEffectDefinition.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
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
    // Each array is indexed by the number of its enum value, so the position in an array and the
    // position in the joined table below differ only by the start of the block.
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
            // The key is the prefix followed by the name of the enum value, so renaming a value in
            // the name function also changes which database key is read for it.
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
        // Enters one array of names into the joined table from position first on. Names with equal
        // hashes all stay in byHash, which is why it is a multimap; the reader compares the full
        // text to tell them apart.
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
    // Each block starts where the one before it ends. With 135 statistics, StatMult starts at 135
    // and DynamicStatChange at 270, so the StatMult key of statistic 3 is at 138. A new block
    // needs its own start here, a place in tableSize and an index call in the constructor.
    static constexpr int statMultAt = statChangeAt + StatusEffectBase::statCount;
    static constexpr int dynamicChangeAt = statMultAt + StatusEffectBase::statCount;
    static constexpr int dynamicMultAt = dynamicChangeAt + dynamicStatCount;
    static constexpr int defendingChangeAt = dynamicMultAt + dynamicStatCount;
    static constexpr int defendingMultAt = defendingChangeAt + dynamicStatCount;
    static constexpr int extraMinAt = defendingMultAt + dynamicStatCount;
    static constexpr int extraMaxAt = extraMinAt + damageTypeCount;
    static constexpr int damageMultAt = extraMaxAt + damageTypeCount;
    static constexpr int tableSize = damageMultAt + damageTypeCount;
    // Points into the arrays of this same object, so a copied StatKeys would still refer to the
    // names of the one it was copied from. statKeys hands out a reference to a single instance.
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
    // The caller's array may hold anything before this. A null left at the end means that no entry
    // in the chain has the key, and pairInt and pairFloat read that as 0.
    found.fill(nullptr);
    if (!start)
        return;
    start->walkLookupOrder([&](const DatabaseEntry& entry) {
        const std::span<const KeyValue> pairs = entry.getKeyValues();
        // hashes[i] belongs to pairs[i]; the loop relies on both spans having the same length and
        // order.
        const std::span<const uint32_t> hashes = entry.getKeyHashes();
        for (size_t i = 0; i < pairs.size(); ++i) {
            const KeyValue& pair = pairs[i];
            // Pairs that are not per-statistic keys, such as Name or TickTime, normally find an
            // empty range here and cost one hash lookup.
            auto range = keys.byHash.equal_range(hashes[i]);
            for (auto it = range.first; it != range.second; ++it)
                if (!found[size_t(it->second)] && DatabaseEntry::sameKey(pair.key(), *keys.tableNames[it->second]))
                    found[size_t(it->second)] = &pair;
        }
        // The walk has to go on through the whole chain, as a later entry may hold keys not met so
        // far. The pointers stored in found lead into the entries' own pairs, so they are to be
        // used before an entry changes.
        return false;
    });
}

// The readings DatabaseEntry::getInt and getFloat give a found pair.
int pairInt(const KeyValue* pair)
{
    // A missing key and a key with empty text both read as 0, so the sums in readEntry need no
    // special case for either.
    return !pair || pair->value().empty() ? 0 : DatabaseEntry::toWholeNumber(pair->value());
}

float pairFloat(const KeyValue* pair)
{
    return !pair || pair->value().empty() ? 0.0f : DatabaseEntry::toDecimal(pair->value());
}

const StatKeys& statKeys()
{
    // Built on the first call and kept until the program ends. The language makes this first
    // construction happen once even if two threads arrive together, and afterwards the table is
    // only read.
    static const StatKeys keys;
    return keys;
}

DatabaseEntry* lookUp(const String& name)
{
    // Gives null for an empty name or while no database exists, so an optional reference such as
    // PerLevel can be passed in without a test before the call.
    Database* database = Database::instance();
    return name.empty() || !database ? nullptr : database->getEntry(name);
}

bool validStat(int index, int count)
{
    // Guards the array reads in the queries below, where the index comes from an enum value that
    // may lie outside the counted range.
    return index >= 0 && index < count;
}

int clampToInt(double value)
{
    // Only NaN differs from itself. It has to be caught first, since it would fail both range
    // tests below and reach the conversion to int, which is undefined for it.
    if (!(value == value))
        return 0;
    // Values outside the range of int stop at its ends instead of reaching an undefined
    // conversion. Within the range the fraction is cut towards zero: 2.9 gives 2 and -2.9 gives
    // -2.
    return value <= -2147483648.0 ? INT32_MIN : value >= 2147483647.0 ? INT32_MAX : int(value);
}

}  // namespace

StatusEffectBase::StatusEffectBase()
{
    // The list is given the addresses of this object's own two timers, so the effect has to stay
    // where it was made; the header deletes copying.
    timers.add(&totalTimer);
    timers.add(&tickTimer);
    // Both lists get their full size here, so that readEntry can change any statistic from 0 to
    // 134 by index.
    StatChange.setCount(statCount);
    StatMult.setCount(statCount);
}

int StatusEffectBase::getInt(const String& key)
{
    // Without an entry the base is 0, but the per-level part is still added. With 10 in the entry,
    // 3 in the per-level entry and level 5, the result is 10 + 3 * 4 = 22.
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
    // readEntry repeats this sum in tableFloat for the per-statistic keys; a change to the scaling
    // here has to be made there as well, and likewise for getInt and tableInt.
    return base + float(level - 1) * perLevelEntry->getFloat(key);
}

void StatusEffectBase::resetToUnread()
{
    // Copied from a named object, not moved, so that the storage stays.
    const StatusEffectValues unread;
    // The cast limits the assignment to the values part. Timers, entry, level and the other
    // running state are not touched by it, which is why they are reset one by one below.
    static_cast<StatusEffectValues&>(*this) = unread;
    // The assignment brought in the lists of a plain StatusEffectValues, which the effect's
    // constructor never sized, so the size is set again.
    StatChange.setCount(statCount);
    StatMult.setCount(statCount);
    clearEntry();
    perLevelEntry = nullptr;
    level = 0;
    ended = false;
    strengthLeft = 0;
    entityStates = 0;
    // The next load then counts as a first one again: it may take a kept reading, and it does not
    // build on earlier values.
    loadedOnce = false;
}

void StatusEffectBase::setup(DatabaseEntry* entry, int newLevel)
{
    level = newLevel;
    setEntry(entry);
}

namespace {

using SE = StatusEffectBase;
using SERow = KeyRow<StatusEffectBase>;

// Level-scaled keys go through the effect's own getInt and getFloat.
template <auto Member>
void readScaledInt(SE& effect, const DatabaseEntry&, const String& key)
{
    // The effect's own getInt takes the value from the stored entry and adds the per-level part.
    // The entry passed to the row is not used, so the effect must already hold the entry being
    // read.
    effect.*Member = effect.getInt(key);
}

template <auto Member>
void readScaledFloat(SE& effect, const DatabaseEntry&, const String& key)
{
    effect.*Member = effect.getFloat(key);
}

// Changes per tick become whole health, power and stamina points: finite and
// held to a range first, after the per-level sum.
float readAmount(SE& effect, const DatabaseEntry& entry, const String& key, float lo, float hi)
{
    // The limits apply to the scaled sum, not to its two parts: an entry value within the range
    // can still be cut at a high level.
    return key_table::holdFloat(entry, key, effect.getFloat(key), lo, hi);
}

}  // namespace

const Array<KeyRow<StatusEffectBase>>& StatusEffectBase::keyRows()
{
    using definition_limits::maxEffectAmount;
    using definition_limits::maxEffectInflation;
    using key_table::readNamed;
    // Built once and shared by all effects. The order of the rows matters where one row reads what
    // another has set: PerLevel before every scaled key, Aura before AuraDistance and
    // AuraStatusEffect, CheckSuccess before SuccessEndEffect.
    static const Array<SERow> rows = [] {
        Array<SERow> r;
        auto add = [&r](SERow row) { r.push_back(row); };
        // First: the scaled keys below read at it.
        add({"PerLevel",
             +[](SE& t, const DatabaseEntry& e, const String& k) { t.perLevelEntry = lookUp(e.getString(k)); }});
        add({"Name", &SE::Name});
        add({"Desc", &SE::Desc});
        add({"HealthChange", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 t.HealthChange = readAmount(t, e, k, -maxEffectAmount, maxEffectAmount);
             }});
        add({"HealthChangeInflation", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 t.HealthChangeInflation = readAmount(t, e, k, -maxEffectInflation, maxEffectInflation);
             }});
        add({"HealthChangePercent", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 // The data holds percent and the field a fraction: 50 becomes 0.5. The limits are
                 // applied before the division, so the field stays between -10 and 10.
                 t.HealthChangePercent = readAmount(t, e, k, -1000.0f, 1000.0f) / 100.0f;
             }});
        add({"DamageType", &readNamed<SE, &SE::DamageType, &damageTypeFromName>});
        add({"DamageOthersRange", &readScaledFloat<&SE::DamageOthersRange>});
        add({"PowerChange", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 t.PowerChange = readAmount(t, e, k, -maxEffectAmount, maxEffectAmount);
             }});
        add({"PowerChangePercent", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 t.PowerChangePercent = readAmount(t, e, k, -1000.0f, 1000.0f) / 100.0f;
             }});
        add({"StaminaChange", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 t.StaminaChange = readAmount(t, e, k, -maxEffectAmount, maxEffectAmount);
             }});
        add({"TickTime", &readScaledFloat<&SE::TickTime>});
        add({"RandomizeTickTime", &readScaledFloat<&SE::RandomizeTickTime>});
        add({"TotalTime", &readScaledFloat<&SE::TotalTime>});
        add({"BasicRegen", &SE::BasicRegen});
        add({"Public", &SE::Public});
        add({"Forever", &SE::Forever});
        add({"MustFocus", &SE::MustFocus});
        add({"MustPartiallyFocus", &SE::MustPartiallyFocus});
        add({"MustRemainUnknown", &SE::MustRemainUnknown});
        add({"MustHaveNoEnemy", &SE::MustHaveNoEnemy});
        add({"MustHaveLeader", &SE::MustHaveLeader});
        add({"PrintFailure", &SE::PrintFailure});
        add({"EffectType", &readNamed<SE, &SE::EffectType, &statusEffectTypeFromName>});
        add({"CombinedStatusEffect", &SE::CombinedStatusEffect});
        add({"GroupName", &SE::GroupName});
        add({"StatusType", &readNamed<SE, &SE::StatusType, &statusTypeFromName>});
        add({"RemoveOnEvent", &readNamed<SE, &SE::RemoveOnEvent, &simpleEventFromName>});
        add({"DamageOnHit", &readScaledInt<&SE::DamageOnHit>});
        add({"DamageOnHitPercent", &readScaledFloat<&SE::DamageOnHitPercent>});
        add({"DamageOnHitRange", &readScaledFloat<&SE::DamageOnHitRange>});
        add({"RemoveOnDeath", &SE::RemoveOnDeath});
        add({"EffectModelName", &SE::EffectModelName});  // one tag per model: checked after
        add({"EffectTagName", &SE::EffectTagName});
        add({"OnHitEffectModelName", &SE::OnHitEffectModelName});
        add({"WhenHitEffectModelName", &SE::WhenHitEffectModelName});
        add({"EffectTime", &SE::EffectTime});
        add({"ItemSetEffect", &SE::ItemSetEffect});
        add({"CantAttack", &SE::CantAttack});
        add({"CantSee", &SE::CantSee});
        add({"CantUseSkills", &SE::CantUseSkills});
        add({"CantUseSpells", &SE::CantUseSpells});
        add({"CantMove", &SE::CantMove});
        add({"CantFightNpcs", &SE::CantFightNpcs});
        add({"EntityState", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 // Cleared first, so the states listed by this entry replace earlier ones instead
                 // of joining them. A state numbered 5 sets bit 5, and hasEntityState takes the
                 // same remainder by 32 when it tests.
                 t.entityStates = 0;
                 Array<String> states;
                 e.getValues(k, states);
                 for (const String& state : states)
                     t.entityStates |= 1u << (int(entityStateFromName(state)) % 32);
             }});
        add({"DamageBreaks", &SE::DamageBreaks});
        add({"SkillUseBreaks", &SE::SkillUseBreaks});
        add({"AttackedBreaks", &SE::AttackedBreaks});
        add({"PowerLeechPerHit", &readScaledInt<&SE::PowerLeechPerHit>});
        add({"PowerBurnPerHitPercent", &readScaledFloat<&SE::PowerBurnPerHitPercent>});
        add({"StaminaBurnPerHitPercent", &readScaledFloat<&SE::StaminaBurnPerHitPercent>});
        add({"Strength", +[](SE& t, const DatabaseEntry&, const String& k) {
                 t.Strength = t.getInt(k);
                 // The effect starts at full strength. getStrengthScaled compares the two fields,
                 // so they have to be set together.
                 t.strengthLeft = t.Strength;
             }});
        add({"AbsorbDamage", &readScaledInt<&SE::AbsorbDamage>});
        add({"AbsorbAllDamage", &SE::AbsorbAllDamage});
        add({"AbsorbDamageAwayFromPlayer", &readScaledFloat<&SE::AbsorbDamageAwayFromPlayer>});
        add({"AbsorbDamagePercent", &readScaledFloat<&SE::AbsorbDamagePercent>});
        add({"AbsorbTrapDamageOnly", &SE::AbsorbTrapDamageOnly});
        add({"ExtraMinDamagePercentElemental", &readScaledInt<&SE::ExtraMinDamagePercentElemental>});
        add({"ExtraMaxDamagePercentElemental", &readScaledInt<&SE::ExtraMaxDamagePercentElemental>});
        // Percent in the data, a fraction in the field: 15 becomes 0.15. The division comes after
        // the per-level sum.
        add({"LifeSteal", +[](SE& t, const DatabaseEntry&, const String& k) { t.LifeSteal = t.getFloat(k) / 100.0f; }});
        add({"Alpha", &SE::Alpha});
        add({"Aura", &SE::Aura});
        add({"AuraOffensive", &SE::AuraOffensive});
        add({"AuraFriends", &SE::AuraFriends});
        add({"AuraPets", &SE::AuraPets});
        add({"AuraSentientsOnly", &SE::AuraSentientsOnly});
        add({"AuraProjectileSpeedMult", &SE::AuraProjectileSpeedMult});
        // Read only for an aura: otherwise the earlier values stay.
        add({"AuraDistance", +[](SE& t, const DatabaseEntry&, const String& k) {
                 // Relies on the Aura row above having run already.
                 if (t.Aura)
                     t.AuraDistance = t.getFloat(k);
             }});
        add({"AuraStatusEffect", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 if (t.Aura)
                     t.AuraStatusEffect = lookUp(e.getString(k));
             }});
        add({"OnlyWhenRaiding", &SE::OnlyWhenRaiding});
        add({"OnlyWhenBeingRaided", &SE::OnlyWhenBeingRaided});
        add({"isPowerRegen", &SE::isPowerRegen});
        add({"InformOthers", &SE::InformOthers});
        add({"OnHitSkill", &SE::OnHitSkill});
        add({"WhenHitSkill", &SE::WhenHitSkill});
        add({"WhenMissedSkill", &SE::WhenMissedSkill});
        add({"WhenKilledSkill", &SE::WhenKilledSkill});
        add({"SkillChance", &readScaledFloat<&SE::SkillChance>});
        add({"StrengthTime", &readScaledFloat<&SE::StrengthTime>});
        add({"StrengthEffectEasy", &SE::StrengthEffectEasy});
        add({"StrengthEffectHard", &SE::StrengthEffectHard});
        add({"CheckSuccess", &SE::CheckSuccess});
        add({"SuccessEndEffect", +[](SE& t, const DatabaseEntry& e, const String& k) {
                 // Relies on the CheckSuccess row just above. Without that flag the entry is not
                 // looked up and the field keeps what it had.
                 if (t.CheckSuccess)
                     t.SuccessEndEffect = lookUp(e.getString(k));
             }});
        add({"ItemDamageChance", &SE::ItemDamageChance});
        add({"CanAddToDead", &SE::CanAddToDead});
        add({"FactionChange", &SE::FactionChange});
        add({"ModelChange", &SE::ModelChange});
        add({"StartSound", &SE::StartSound});
        add({"EndSound", &SE::EndSound});
        add({"Save", &SE::Save});
        add({"Hide", &SE::Hide});
        add({"EntityName", &SE::EntityName});
        add({"EntityNamePrefix", &SE::EntityNamePrefix});
        add({"EntityNameSuffix", &SE::EntityNameSuffix});
        add({"CanEat", &SE::CanEat});
        add({"MaxCount", &SE::MaxCount});
        // Added to the values already there.
        add({"ShowSurface",
             +[](SE& t, const DatabaseEntry& e, const String& k) { e.getIntValues(k, t.ShowSurface, false); }});
        add({"AllowsPlayerToAttack", &SE::AllowsPlayerToAttack});
        add({"DisallowsPlayerToAttack", &SE::DisallowsPlayerToAttack});
        add({"GroundMovementOnly", &SE::GroundMovementOnly});
        add({"AnimateOnly", &SE::AnimateOnly});
        add({"Pet", &SE::Pet});
        add({"HideFromMiniMap", &SE::HideFromMiniMap});
        add({"Drunk", &SE::Drunk});
        return r;
    }();
    return rows;
}

namespace {

// What the first load of an entry at a level read, given to the next effect
// of that entry and level: effects are made per hit, per item and per
// monster, and most are of a few entries.
struct KeptReading {
    // Stays 0 in a slot that was just made; load uses this to tell a new reading from one that is
    // replaced.
    uint64_t fingerprint = 0;
    DatabaseEntry* perLevelEntry = nullptr;
    // Kept beside the values because the Strength and EntityState rows and PerLevel fill fields of
    // the effect that lie outside StatusEffectValues.
    int strengthLeft = 0;
    uint32_t entityStates = 0;
    StatusEffectValues values;
};

// The most readings kept; past it they are forgotten and read again.
constexpr size_t maxKeptReadings = 4096;

std::unordered_map<const DatabaseEntry*, std::unordered_map<int, KeptReading>>& keptReadings()
{
    // Per thread: a loading thread never shares one with the game's.
    static thread_local std::unordered_map<const DatabaseEntry*, std::unordered_map<int, KeptReading>> kept;
    return kept;
}

// Counts the readings over all the inner maps of this thread, so it has to go back to 0 whenever
// the maps are cleared.
thread_local size_t keptReadingCount = 0;

// Every key and value a lookup from start can meet, with the entries met: a
// definition changed in place, or a database loaded again, gives another
// fingerprint, so a kept reading is used only for the text it was read from.
void addFingerprint(uint64_t& h, const void* data, size_t size)
{
    // The 64-bit FNV-1a step: each byte is mixed in by xor and then spread by the multiplication,
    // which wraps in unsigned arithmetic. The result depends on the order of the bytes, so the
    // calls have to come in the same order each time.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
}

void addEntryPairs(uint64_t& h, const DatabaseEntry& entry)
{
    // The address is hashed too, so two entries with the same text still give different
    // fingerprints.
    const DatabaseEntry* self = &entry;
    addFingerprint(h, &self, sizeof self);
    for (const KeyValue& pair : entry.getKeyValues()) {
        // Each text with a zero after it, so that "ab" "c" and "a" "bc" differ.
        const std::string_view key = pair.key();
        const std::string_view value = pair.value();
        addFingerprint(h, key.data(), key.size());
        // One byte from an empty literal is its closing zero, which serves as the separator.
        addFingerprint(h, "", 1);
        addFingerprint(h, value.data(), value.size());
        addFingerprint(h, "", 1);
    }
}

void addChainFingerprint(uint64_t& h, const DatabaseEntry* start)
{
    if (!start) {
        // A missing chain leaves a mark of its own, so that having no per-level entry also counts
        // in the fingerprint.
        addFingerprint(h, "-", 1);
        return;
    }
    start->walkLookupOrder([&h](const DatabaseEntry& entry) {
        addEntryPairs(h, entry);
        // Added entries are hashed at each entry the walk meets, so that a change in one of them
        // also alters the result.
        for (const DatabaseEntry* added : entry.getAddedEntries())
            if (added)
                addEntryPairs(h, *added);
        return false;
    });
}

}  // namespace

void StatusEffectBase::load(DatabaseEntry* entry)
{
    if (!entry)
        return;
    // A second load builds on what is already in the effect, so its result depends on more than
    // the entry and level. It neither takes a kept reading nor leaves one.
    if (loadedOnce) {
        readEntry(entry);
        return;
    }
    // Set before the kept readings are tried, so that the next load builds on the values even when
    // this one was served by a copy.
    loadedOnce = true;
    // The reading of a fresh effect depends only on the entry chain, the
    // per-level entry's chain and the level.
    DatabaseEntry* perLevel = lookUp(entry->getString("PerLevel"));
    uint64_t fingerprint = 14695981039346656037ull;
    addChainFingerprint(fingerprint, entry);
    addChainFingerprint(fingerprint, perLevel);
    // The level goes in because every scaled value depends on it.
    addFingerprint(fingerprint, &level, sizeof level);
    const Database* database = Database::instance();
    addFingerprint(fingerprint, &database, sizeof database);
    // The fingerprint is compared, not used as a key. When the text of an entry changes, the new
    // reading takes the old one's slot for that level, so outdated readings do not pile up.
    auto& byLevel = keptReadings()[entry];
    const auto found = byLevel.find(level);
    if (found != byLevel.end() && found->second.fingerprint == fingerprint && found->second.perLevelEntry == perLevel) {
        const KeptReading& kept = found->second;
        // Copies the values part only; level and timers stay as this effect has them. The three
        // assignments after it restore the state that readEntry would have set outside that part.
        static_cast<StatusEffectValues&>(*this) = kept.values;
        perLevelEntry = kept.perLevelEntry;
        strengthLeft = kept.strengthLeft;
        entityStates = kept.entityStates;
        return;
    }
    const size_t logged = EffectModelName.count();
    readEntry(entry);
    // Readings that name other entries, or that logged a mismatch, are read
    // again each time.
    const bool keepable = !AuraStatusEffect && !SuccessEndEffect && logged == 0 &&
                          EffectModelName.count() == EffectTagName.count() && perLevelEntry == perLevel;
    // The effect itself is fully read by now; leaving here only means that nothing is stored for
    // the next one.
    if (!keepable)
        return;
    if (keptReadingCount >= maxKeptReadings) {
        // Everything goes at once, which ends the life of the map that byLevel refers to. That is
        // why the slot is looked up afresh below instead of through byLevel.
        keptReadings().clear();
        keptReadingCount = 0;
    }
    KeptReading& kept = keptReadings()[entry][level];
    // Only a new slot raises the count; overwriting an outdated reading leaves the number of kept
    // ones the same.
    if (kept.fingerprint == 0)
        ++keptReadingCount;
    kept.fingerprint = fingerprint;
    kept.perLevelEntry = perLevelEntry;
    kept.strengthLeft = strengthLeft;
    kept.entityStates = entityStates;
    kept.values = static_cast<const StatusEffectValues&>(*this);
}

void StatusEffectBase::readEntry(DatabaseEntry* entry)
{
    // Has to run before the per-statistic pass, since the PerLevel row sets perLevelEntry, on
    // which the scaling below depends.
    readKeyTable(*this, *entry, keyRows());
    if (EffectModelName.count() != EffectTagName.count()) {
        logPrint("Effect name count doesn't match tag count in %s\n", entry->getName().c_str());
        // Model and tag belong together by position. With unequal counts the pairs cannot be told,
        // so both lists are emptied and the effect shows none of them.
        EffectModelName.clear();
        EffectTagName.clear();
    }

    // The per-statistic keys are matched in one pass over the entry chain.
    // Added, not assigned: a combined effect keeps the earlier entry's values underneath.
    const StatKeys& keys = statKeys();
    TableValues own;
    TableValues perLevel;
    findTableValues(keys, getEntry(), own);
    // perLevel is filled only when this is true, and both lambdas below test it before reading
    // that array. At level 1 or below the second walk is saved.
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
        // StatMult is kept as whole thousandths: 0.25 in the data is stored as 250, and
        // getDamageMult divides by 1000 again. clampToInt covers products too large for an int.
        StatMult.changeStat(s, clampToInt(double(tableFloat(StatKeys::statMultAt + s) * 1000.0f)));
    }
    for (int d = 0; d < dynamicStatCount; ++d) {
        // Plain assignment from here on, unlike the two lists above: a second load replaces these
        // values, and a key its entry lacks becomes 0.
        DynamicStatChange[size_t(d)] = tableFloat(StatKeys::dynamicChangeAt + d);
        DynamicStatMult[size_t(d)] = tableFloat(StatKeys::dynamicMultAt + d);
        DefendingDynamicStatChange[size_t(d)] = tableFloat(StatKeys::defendingChangeAt + d);
        DefendingDynamicStatMult[size_t(d)] = tableFloat(StatKeys::defendingMultAt + d);
    }
    for (int t = 0; t < damageTypeCount; ++t) {
        ExtraMinDamagePercent[t] = tableInt(StatKeys::extraMinAt + t);
        ExtraMaxDamagePercent[t] = tableInt(StatKeys::extraMaxAt + t);
    }
    for (int t = 0; t < damageTypeCount; ++t)
        DamageMult[t] = tableFloat(StatKeys::damageMultAt + t);
}

bool StatusEffectBase::isDistracting() const
{
    // Looks at the states as read and does not ask whether the effect has ended; the same holds
    // for the three causes queries, which test DynamicStatMult directly.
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
    // Also covers an effect without any strength, where both fields are 0: x comes back unchanged.
    if (strengthLeft == Strength)
        return x;
    // Keeps the division below from meeting zero.
    if (Strength < 1)
        return 0.0f;
    // With Strength 200, of which 50 is left, an x of 10 becomes 2.5.
    return x * float(strengthLeft) / float(Strength);
}

float StatusEffectBase::getStrengthMult(float x, int n) const
{
    const float levelValue = float(n);
    // Each point above the level adds the same share: with StrengthEffectEasy 1.1, a strength of
    // 12 against level 10 gives 1 + 2 * 0.1 = 1.2.
    if (x > levelValue)
        return 1.0f + (x - levelValue) * (StrengthEffectEasy - 1.0f);
    if (!(x < levelValue))
        return 1.0f;  // equal, or no number at all
    // One factor per whole level from ceil(x) up to n; a strength far below
    // the level takes the power at once rather than looping for ever.
    const int64_t steps = int64_t(n) - int64_t(std::fmax(std::ceil(x), double(n) - 1e6));
    float m = 1.0f;
    // The step count is at most a million because of the limit above, which also keeps an infinite
    // x out of the integer conversion. Up to 4096 steps are multiplied out one by one.
    if (steps <= 4096) {
        for (int64_t i = 0; i < steps; ++i)
            m *= StrengthEffectHard;
    } else {
        m = std::pow(StrengthEffectHard, float(steps));
    }
    // The part of x after the point blends in the easy factor. For x 7.5, n 10, StrengthEffectEasy
    // 1.1 and StrengthEffectHard 0.5 there are 2 steps, so m is 0.25; the blend is 1 + 0.1 * 0.5 =
    // 1.05 and the result 0.2625.
    const float fraction = x - std::trunc(x);
    return (1.0f - (1.0f - StrengthEffectEasy) * (1.0f - fraction)) * m;
}

int StatusEffectBase::weaken(int amount)
{
    // The rest is counted from the full Strength, not from what is left, so blows do not add up.
    // With Strength 100, an amount of 30 leaves 70 and returns 30; a later 20 would leave 80, so
    // nothing changes and 0 is returned; a later 50 leaves 50 and returns 20. The 64-bit
    // difference cannot overflow.
    int64_t rest = int64_t(Strength) - int64_t(amount);
    if (rest <= 0) {
        rest = 0;
        // An amount that reaches the full Strength ends the effect, whatever was left of it
        // before.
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
    // Effects of this type match only when they come from the same database entry. For the others
    // the group name decides, so different entries of one group count as the same effect.
    if (EffectType == ::StatusEffectType::OnlyOneExact)
        return getEntry() == other->getEntry();
    return GroupName == other->GroupName;
}

void StatusEffectBase::cure(float amount)
{
    if (HealthChange >= 0.0f)
        return;
    // The change per level has to be taken before HealthChange moves. With -20 at level 4 it is
    // -5; a cure of 8 leaves -12, and 2.4 rounded up makes the new level 3. At level 0 the level
    // is left alone.
    const float per = level != 0 ? HealthChange / float(level) : 0.0f;
    HealthChange += amount;
    if (per != 0.0f)
        level = clampToInt(double(std::ceil(HealthChange / per)));
    if (HealthChange >= 0.0f)
        ended = true;
}

void StatusEffectBase::cureDamageType(::DamageType type, float amount)
{
    // Compares the field DamageType with the argument; an effect of another damage type is not
    // changed.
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
    // Only the three bans together count as a stun here; an effect with one or two of them still
    // applies to a holder that cannot be stunned.
    if (CantAttack && CantUseSkills && CantMove && !target->canBeStunned)
        return false;
    return true;
}

float StatusEffectBase::getValue() const
{
    const GameRules* rules = GameRules::instance();
    // Only whole ticks are paid for: 10 seconds at a TickTime of 3 make 3 ticks. A TickTime of 0
    // or less gives no ticks and avoids the division.
    const float ticks = TickTime > 0.0f ? float(int(std::floor(TotalTime / TickTime))) : 0.0f;
    float v = rules->getPointsValue(ItemValueType::HealthChangeOverTime, HealthChange) * ticks +
              rules->getPointsValue(ItemValueType::PowerChangeOverTime, PowerChange) * ticks;
    // Lasting bonuses are priced by the minute, so 90 seconds count 1.5 times the value of the
    // statistic.
    const float minutes = TotalTime / 60.0f;
    // Both loops run over a range of enum values, so the order of CharacterStat matters: a value
    // inserted between the two ends would be priced along with the others.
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
    // Physical damage also gets the MaxDamage multiplier, brought back from thousandths: a
    // DamageMult of 0.1 and a stored 250 give 0.35.
    if (type == ::DamageType::Physical)
        mult += float(StatMult.getStat(int(CharacterStat::MaxDamage))) / 1000.0f;
    return mult;
}

void StatusEffectBase::addDynamicStatChange(bool skip, DynamicStat stat, float& sum) const
{
    // Adds to the caller's running sum and leaves it untouched when skip is set, when the effect
    // has ended or when the statistic is out of range.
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
    // An ended effect and an unknown statistic both give 0, the same as an entry that does not set
    // the key.
    return ended || !validStat(int(stat), dynamicStatCount) ? 0.0f : DefendingDynamicStatMult[size_t(stat)];
}
