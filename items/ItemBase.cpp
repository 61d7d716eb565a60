/*
 * Builds an item from its definition entry and answers small questions about it. The table in
 * itemRows lists the definition keys in reading order; load walks it, copying plain values from a
 * reading kept per thread by readingOf and running the remaining rows against the entry itself.
 * Once the rows have settled level, type, requirement and rarity, load sets the base name and has
 * combatValues derive armour, defence, speed and damage. The order of the rows matters, since
 * levelled numbers need the item level and later rows may replace what earlier ones set. The
 * queries after load work from the resulting fields and, in places, from GameRules.
 */
#include "items/ItemBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <strings.h>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "items/InventoryOwner.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "skills/StatusEffectDefinition.h"

namespace {

// The attribute requirement keys, built once with their hashes: every item
// made reads all of them.
struct RequirementKeys {
    // Indexed like ItemBase::attributeRequirements: position 0 is Strength and the following
    // attributes come in CharacterStat order.
    std::vector<DatabaseKey> base;
    std::vector<DatabaseKey> perLevel;
    std::vector<DatabaseKey> attackSound;

    RequirementKeys()
    {
        // Relies on the attributes being consecutive in CharacterStat, starting at Strength. With
        // a name of "Strength" the keys come out as StrengthReqBase and StrengthReqPerLevel.
        for (int a = 0; a < ItemBase::attributeCount; ++a) {
            const String name = characterStatToName(CharacterStat(int(CharacterStat::Strength) + a));
            base.emplace_back(name + "ReqBase");
            perLevel.emplace_back(name + "ReqPerLevel");
        }
        for (int t = 0; t < attackSoundTypeCount; ++t)
            attackSound.emplace_back("AttackSound" + attackSoundTypeNames().numToName(AttackSoundType(t)));
    }
};

const RequirementKeys& requirementKeys()
{
    // Built on the first call and shared by all threads afterwards; the language guarantees that
    // the initialisation runs once.
    static const RequirementKeys keys;
    return keys;
}

// The caller owns the result, which is never null. With no database or an empty name the effect is
// still made, but set up with a null entry.
StatusEffectBase* makeEffect(const String& name, int level)
{
    StatusEffectBase* effect = new StatusEffectBase();
    Database* database = Database::instance();
    effect->setup(database && !name.empty() ? database->getEntry(name) : nullptr, level);
    return effect;
}

// Converts without undefined behaviour, whatever the sum was: 20.5 gives 20, -0.5 gives -1, NaN
// gives 0, and anything outside the int range, infinities included, stops at the nearest limit.
int floorToInt(double value)
{
    value = std::floor(value);
    // Only NaN differs from itself. It has to be caught here, because it would fail both range
    // comparisons below and reach the cast.
    if (!(value == value))
        return 0;
    return value <= -2147483648.0 ? INT32_MIN : value >= 2147483647.0 ? INT32_MAX : int(value);
}

}  // namespace

ItemBase::ItemBase()
{
    // The arrays get their sizes before resetStats, which only fills the elements that are already
    // there and would leave an empty array empty.
    stats.setCount(statCount);
    dynamicStatChange.assign(dynamicStatCount, 0.0f);
    dynamicStatMult.assign(dynamicStatCount, 0.0f);
    covenantMults.assign(covenantMultiplierTypeCount, 1.0f);
    // A virtual call inside a constructor runs ItemBase's own version, so an override in a derived
    // class takes no part here.
    resetStats();
}

ItemBase::~ItemBase()
{
    deleteStatusEffects();
}

// Frees the item's own effect and its set bonuses together. The pointers are nulled afterwards, so
// repeated calls are harmless: the destructor, resetStats and the StatusEffect row all come
// through here.
void ItemBase::deleteStatusEffects()
{
    delete statusEffect;
    delete statusEffectPerLevel;
    delete partialBonusEffect;
    delete partialBonusEffect2;
    delete fullBonusEffect;
    statusEffect = statusEffectPerLevel = partialBonusEffect = partialBonusEffect2 = fullBonusEffect = nullptr;
}

// Returns what modifiers and play have changed to a neutral start. It is not a full wipe: name,
// itemLevel, group and slot, among others, keep their values.
void ItemBase::resetStats()
{
    stats.setAll(0);
    std::fill(dynamicStatChange.begin(), dynamicStatChange.end(), 0.0f);
    std::fill(dynamicStatMult.begin(), dynamicStatMult.end(), 0.0f);
    modifiers.clear();
    onHitSkillChance = whenHitSkillChance = 0.0f;
    onHitSkillLevel = whenHitSkillLevel = 0;
    durability = maxDurability = 0;
    enemyTypes.clear();
    enemyDamageMult = 0.0f;
    friendTypes.clear();
    friendDamageMult = 0.0f;
    lifeStealPerHit = lifeStealPerKill = manaStealPerHit = manaStealPerKill = manaStealPerBlock = 0.0f;
    canBeUsed = false;
    size = 0;
    levelRequirement = 1;
    egoLevelRequirement = 0;
    itemRequirement = ItemRequirementType::None;
    itemType = ItemType::Other;
    rarity = ItemRarity::Normal;
    itemSetEntry = nullptr;
    partialBonusCount = partialBonusCount2 = 0;
    // Frees the set bonus effects as well, in step with the set entry and bonus counts cleared
    // just above.
    deleteStatusEffects();
    prefixName.clear();
    suffixName.clear();
    prefixCount = suffixCount = 0;
    armor = defense = 0;
    identified = alwaysIdentified = false;
    minHealthGain = maxHealthGain = minPowerGain = maxPowerGain = 0;
    healthGainPercent = powerGainPercent = 0.0f;
    modifiersAllowed = true;
    teleportHome = false;
    for (int t = 0; t < damageTypeCount; ++t)
        minDamage[t] = maxDamage[t] = 0;
    damageMult = minDamageMult = maxDamageMult = armorMult = defenseMult = durabilityMult = 0.0f;
    // Marks both caches stale, so that a price worked out for the previous state is not used
    // again.
    value = tax = -1;
    count = 1;
    statusEffectUseLevel = false;
    speed = 5.0f;
    weaponSpeed = 0.0f;
    maxStack = 1;
    alwaysMagic = noDrop = false;
    linkedEntry = nullptr;
    linkedArchetype = nullptr;
    canForceUse = false;
    // These are factors, so their neutral value is 1 where the additive fields go back to 0.
    std::fill(covenantMults.begin(), covenantMults.end(), 1.0f);
    canSpawnOnVendor = true;
    timeOnGround = 0.0f;
    lost = cursed = ego = crystal = obsidian = false;
    requirementsMult = 1.0f;
}

namespace {

using IB = ItemBase;
using IBRow = KeyRow<ItemBase>;

// A number that grows with the item level: the key followed by Base, plus
// the key followed by PerLevel times the level, floored to a whole number.
template <auto Member>
void readLevelled(IB& item, const DatabaseEntry& entry, const String& key)
{
    // With Base 10, PerLevel 1.5 and item level 7 the sum is 20.5 and the member becomes 20. The
    // item level must already be in place when this runs.
    item.*Member = floorToInt(entry.getFloat(key + "Base") + entry.getFloat(key + "PerLevel") * float(item.itemLevel));
}

// A percentage kept as a fraction.
template <auto Member>
void readPercent(IB& item, const DatabaseEntry& entry, const String& key)
{
    // An entry value of 15 is kept as 0.15.
    item.*Member = entry.getFloat(key) / 100.0f;
}

// A set flag raises the rarity; a later one wins.
template <ItemRarity Rarity>
void readRarityFlag(IB& item, const DatabaseEntry& entry, const String& key)
{
    // An unset flag leaves the rarity as it is. The rows run Unique, Artifact, Legendary, so an
    // entry with both Unique and Legendary set ends up Legendary.
    if (entry.getBool(key))
        item.rarity = Rarity;
}

// The keys of the set entry an item belongs to.
struct SetKeys {
    int partialBonusCount = 0;
    String partialBonusEffect;
    int partialBonusCount2 = 0;
    String partialBonusEffect2;
    // Only the number of pieces is used: it becomes the count that the full bonus needs.
    Array<String> pieces;
    String fullBonusEffect;
};

const std::array<KeyRow<SetKeys>, 6>& setKeyRows()
{
    static const std::array<KeyRow<SetKeys>, 6> rows = {{
        {"PartialBonusCount", &SetKeys::partialBonusCount},
        {"PartialBonusStatusEffect", &SetKeys::partialBonusEffect},
        {"PartialBonusCount2", &SetKeys::partialBonusCount2},
        {"PartialBonusStatusEffect2", &SetKeys::partialBonusEffect2},
        {"Item", &SetKeys::pieces},
        {"FullBonusStatusEffect", &SetKeys::fullBonusEffect},
    }};
    return rows;
}

// Ties the item to its set and makes the bonus effects. Without a set name nothing changes; with a
// name the database does not hold, the set entry becomes null and the rarity stays as it was.
void readSet(IB& item, const DatabaseEntry& entry, const String& key)
{
    const String setName = entry.getString(key);
    if (setName.empty())
        return;
    Database* database = Database::instance();
    item.itemSetEntry = database ? database->getEntry(setName) : nullptr;
    const DatabaseEntry* set = item.itemSetEntry;
    if (!set)
        return;
    // The set's keys go through a local struct because they come from the set's entry and not from
    // the item's.
    SetKeys keys;
    readKeyTable(keys, *set, setKeyRows());
    item.partialBonusCount = keys.partialBonusCount;
    // The new effect overwrites the pointer without freeing the old one. That holds because the
    // StatusEffect row, which comes earlier in the table, has already deleted every effect the
    // item owned.
    if (!keys.partialBonusEffect.empty())
        item.partialBonusEffect = makeEffect(keys.partialBonusEffect, 1);
    item.partialBonusCount2 = keys.partialBonusCount2;
    if (!keys.partialBonusEffect2.empty())
        item.partialBonusEffect2 = makeEffect(keys.partialBonusEffect2, 1);
    item.setItemCount = keys.pieces.count();
    if (!keys.fullBonusEffect.empty())
        item.fullBonusEffect = makeEffect(keys.fullBonusEffect, 1);
    // Done last and only for a set that was found, so it overrides a Unique, Artifact or Legendary
    // flag read by the rows before it.
    item.rarity = ItemRarity::Set;
}

// The keys behind an entry's base combat numbers, read before any level is applied.
struct CombatKeys {
    // When set, armour comes from the balance tables in GameRules and the two armour keys below
    // are ignored.
    bool autoCalculateArmor = false;
    float armorBase = 0.0f, armorPerLevel = 0.0f;
    float defenseBase = 0.0f, defensePerLevel = 0.0f;
    // Also turns damage per second into damage per attack, so it affects both damage ends.
    float speed = 0.0f;
    float minDamageBase = 0.0f, minDamagePerLevel = 0.0f;
    float maxDamageBase = 0.0f, maxDamagePerLevel = 0.0f;
};

const std::array<KeyRow<CombatKeys>, 10>& combatKeyRows()
{
    static const std::array<KeyRow<CombatKeys>, 10> rows = {{
        {"AutoCalculateArmor", &CombatKeys::autoCalculateArmor},
        {"ArmorBase", &CombatKeys::armorBase},
        {"ArmorPerLevel", &CombatKeys::armorPerLevel},
        {"DefenseBase", &CombatKeys::defenseBase},
        {"DefensePerLevel", &CombatKeys::defensePerLevel},
        {"Speed", &CombatKeys::speed},
        {"MinDamageBase", &CombatKeys::minDamageBase},
        {"MinDamagePerLevel", &CombatKeys::minDamagePerLevel},
        {"MaxDamageBase", &CombatKeys::maxDamageBase},
        {"MaxDamagePerLevel", &CombatKeys::maxDamagePerLevel},
    }};
    return rows;
}

}  // namespace

namespace {

// How an item is given one row from a kept reading of its definition.
enum class Replay : uint8_t {
    Member,     // the row's member, copied from the reading
    Copy,       // the row's own copy function
    ReadAgain,  // read from the entry again: the row acts on what the item holds
};

using CopyRow = void (*)(IB& item, const IB& reading);

template <auto Member>
void copyField(IB& item, const IB& reading)
{
    using T = std::remove_reference_t<decltype(item.*Member)>;
    // C arrays such as attributeRequirements and attackSounds cannot be assigned whole, so they
    // are copied element by element.
    if constexpr (std::is_array_v<T>)
        std::copy(std::begin(reading.*Member), std::end(reading.*Member), std::begin(item.*Member));
    else
        item.*Member = reading.*Member;
}

// Copies whichever member pointer the row holds. A row holding a reader function instead does
// nothing here; load never sends one this way.
void copyMember(const IBRow& row, IB& item, const IB& reading)
{
    std::visit(
        [&](auto member) {
            if constexpr (std::is_member_object_pointer_v<decltype(member)>)
                item.*member = reading.*member;
        },
        row.member);
}

// The rows in order, with how each is given from a kept reading. A row whose
// value follows from the entry alone is read once per definition; a row that
// acts on what the item already holds (raises the rarity, adds modifiers,
// makes effects, reports a held value) is read from the entry every time, at
// its place in the order. A reading runs only the read-once rows, so a value a
// later acting row changes (the level requirement) is kept as its row left it.
struct ItemRows {
    // This array and the next two are parallel: index i describes the same row in each. The
    // read-once list is shorter and must not be indexed with them.
    Array<IBRow> rows;
    Array<Replay> replay;
    Array<CopyRow> copy;
    Array<IBRow> readOnce;  // the rows of Member and Copy, in order
};

const ItemRows& itemRows()
{
    using key_table::readNamed;
    // Built once, on first use, and constant from then on. New rows belong at the place where the
    // values they depend on have already been read.
    static const ItemRows table = [] {
        ItemRows t;
        // A custom row without a copy function is read again.
        auto add = [&t](IBRow row, CopyRow copy = nullptr) {
            // Plain member rows can always be copied. A custom row can be copied only if it comes
            // with a copy function, and giving it one promises that its result depends on nothing
            // but the entry.
            const bool custom = row.kind == KeyKind::Custom;
            t.rows.push_back(row);
            t.replay.push_back(!custom ? Replay::Member : copy ? Replay::Copy : Replay::ReadAgain);
            t.copy.push_back(copy);
            if (!custom || copy)
                t.readOnce.push_back(row);
        };
        add({"TextureName", &IB::textureName});
        // Has no copy function, so the colour is parsed for each item. Without a ColorSystem the
        // item keeps the colour it had.
        add({"Color", +[](IB& item, const DatabaseEntry& e, const String& k) {
                 if (const ColorSystem* colors = ColorSystem::instance())
                     item.color = colors->parseColor(e.getString(k));
             }});
        add({"DropSoundName", &IB::dropSoundName});
        add({"Name", &IB::name});
        add({"Desc", &IB::desc});
        add({"QualityName", &IB::qualityName});
        // The level first: the levelled numbers below read at it.
        add({"ItemLevel", &IB::itemLevel});
        add({"ItemType", &readNamed<IB, &IB::itemType, &itemTypeFromName>}, &copyField<&IB::itemType>);
        add({"CanBeUsed", &IB::canBeUsed});
        add({"UsedAutomatically", &IB::usedAutomatically});
        add({"StatusEffectUseLevel", &IB::statusEffectUseLevel});  // before the effect is made
        // Must stay ahead of the Set row: deleteStatusEffects also frees the set bonuses, so
        // running it later would destroy the ones readSet had just made. The deletion comes before
        // the empty-name check so that an item reloaded without an effect loses its old one.
        add({"StatusEffect", +[](IB& item, const DatabaseEntry& e, const String& k) {
                 item.statusEffectName = e.getString(k);
                 item.deleteStatusEffects();
                 if (item.statusEffectName.empty())
                     return;
                 // The effect follows the item's level only when StatusEffectUseLevel is set;
                 // otherwise it is set up at level 1.
                 item.statusEffect = makeEffect(item.statusEffectName, item.statusEffectUseLevel ? item.itemLevel : 1);
                 // The effect's definition may point to a second, per-level one. That becomes a
                 // separate effect, owned by the item and set up at level 1.
                 if (DatabaseEntry* perLevel = item.statusEffect->getPerLevelEntry()) {
                     item.statusEffectPerLevel = new StatusEffectBase();
                     item.statusEffectPerLevel->setup(perLevel, 1);
                 }
             }});
        add({"MinHealthGain", &readLevelled<&IB::minHealthGain>}, &copyField<&IB::minHealthGain>);
        add({"MaxHealthGain", &readLevelled<&IB::maxHealthGain>}, &copyField<&IB::maxHealthGain>);
        add({"HealthGainPercent", &IB::healthGainPercent});
        add({"PowerGainPercent", &IB::powerGainPercent});
        add({"MinPowerGain", &readLevelled<&IB::minPowerGain>}, &copyField<&IB::minPowerGain>);
        add({"MaxPowerGain", &readLevelled<&IB::maxPowerGain>}, &copyField<&IB::maxPowerGain>);
        add({"ItemRequirement", &readNamed<IB, &IB::itemRequirement, &itemRequirementTypeFromName>},
            &copyField<&IB::itemRequirement>);
        // Each attribute's name followed by ReqBase and ReqPerLevel.
        add({"Req",
             +[](IB& item, const DatabaseEntry& e, const String&) {
                 const RequirementKeys& keys = requirementKeys();
                 // With ReqBase 5, ReqPerLevel 1.5 and item level 10 an attribute requirement is
                 // 20.
                 const float level = float(item.itemLevel);
                 for (int a = 0; a < IB::attributeCount; ++a)
                     item.attributeRequirements[a] = floorToInt(level * e.getFloat(keys.perLevel[size_t(a)]) +
                                                                e.getFloat(keys.base[size_t(a)]));
             }},
            &copyField<&IB::attributeRequirements>);
        // With LevelRequirement the item's level plus LevelRequirementDiff, else MinLevel; never below 0.
        add({"LevelRequirement",
             +[](IB& item, const DatabaseEntry& e, const String& k) {
                 // The sum is taken in double so that two large ints cannot overflow. Level 20
                 // with a Diff of -5 requires level 15; a Diff of -25 gives -5, which the check
                 // below raises to 0.
                 if (e.getBool(k))
                     item.levelRequirement = floorToInt(double(item.itemLevel) + double(e.getInt(k + "Diff")));
                 else
                     item.levelRequirement = e.getInt("MinLevel");
                 if (item.levelRequirement < 0)
                     item.levelRequirement = 0;
             }},
            &copyField<&IB::levelRequirement>);
        add({"ModifierLevelRequirement", &IB::modifierLevelRequirement});
        add({"ModifiersAllowed", &IB::modifiersAllowed});
        add({"Size", &IB::size});
        add({"TeleportHome", &IB::teleportHome});
        add({"Unique", &readRarityFlag<ItemRarity::Unique>});
        add({"Artifact", &readRarityFlag<ItemRarity::Artifact>});
        add({"Legendary", &readRarityFlag<ItemRarity::Legendary>});
        // After the rarity flags, so that a set found here has the last word on the rarity among
        // these rows.
        add({"Set", &readSet});
        add({"AlwaysMagic", &IB::alwaysMagic});
        // Lists are read afresh: a rebuilt item reads its entry again.
        add({"MagicRequirement",
             +[](IB& item, const DatabaseEntry& e, const String& k) {
                 item.magicRequirements.clear();
                 Array<String> names;
                 e.getValues(k, names);
                 for (const String& requirement : names)
                     item.magicRequirements.push_back(magicRequirementTypeFromName(requirement));
             }},
            &copyField<&IB::magicRequirements>);
        // Fixed modifiers sit in the middle of their spreads and skip the permission checks.
        add({"MagicModifier", +[](IB& item, const DatabaseEntry& e, const String& k) {
                 // Runs against the real item each time, because adding a modifier changes the
                 // item in ways a copied value could not repeat.
                 Array<DatabaseEntry*> fixed;
                 e.getEntryValues(k, fixed);
                 for (DatabaseEntry* modifier : fixed)
                     item.addMagicModifier(modifier, 0.5f, true);
             }});
        add({"MaxStack", &IB::maxStack});
        add({"ItemTimer", +[](IB& item, const DatabaseEntry& e, const String& k) {
                 item.itemTimer = itemTimerNames().nameToNum(e.getString(k));
             }});
        add({"ItemTimerTime", &IB::itemTimerTime});
        // The key followed by each attack sound kind's name.
        add({"AttackSound",
             +[](IB& item, const DatabaseEntry& e, const String&) {
                 const RequirementKeys& keys = requirementKeys();
                 for (int soundType = 0; soundType < attackSoundTypeCount; ++soundType)
                     item.attackSounds[soundType] = e.getString(keys.attackSound[size_t(soundType)]);
             }},
            &copyField<&IB::attackSounds>);
        add({"TextFile", &IB::textFile});
        add({"NoDrop", &IB::noDrop});
        add({"NoStash", &IB::noStash});
        add({"CanForceUse", &IB::canForceUse});
        add({"ValueMult", &IB::valueMult});
        // Durability wears by whole points: held to a range after the per-level sum.
        add({"DurabilityBase", +[](IB& item, const DatabaseEntry& e, const String& k) {
                 // A base of 50 with 1.5 per level at item level 11 makes 66.5, kept as 66. This
                 // is the maximum before durabilityMult; the current durability is not set here.
                 item.maxDurability = key_table::holdInt(
                     e, k, floorToInt(double(e.getInt(k)) + float(item.itemLevel) * e.getFloat("DurabilityPerLevel")),
                     0, int(definition_limits::maxItemAmount));
             }});
        add({"DamageChanceOnHit", &readPercent<&IB::damageChanceOnHit>}, &copyField<&IB::damageChanceOnHit>);
        add({"DamageChanceOnHardMiss", &readPercent<&IB::damageChanceOnHardMiss>},
            &copyField<&IB::damageChanceOnHardMiss>);
        add({"DamageChanceWhenHit", &readPercent<&IB::damageChanceWhenHit>}, &copyField<&IB::damageChanceWhenHit>);
        add({"DamageChanceWhenSpecialHit", &readPercent<&IB::damageChanceWhenSpecialHit>},
            &copyField<&IB::damageChanceWhenSpecialHit>);
        add({"ForcedItemSlot", &IB::forcedItemSlot});
        add({"AlwaysIdentified", &IB::alwaysIdentified});
        add({"CanSpawnOnVendor", &IB::canSpawnOnVendor});
        add({"UseEffectName", &IB::useEffectName});
        add({"UseEffectTime", &IB::useEffectTime});
        add({"UseSoundName", &IB::useSoundName});
        add({"DisappearSoundName", &IB::disappearSoundName});
        add({"UseOnPickup", &IB::useOnPickup});
        add({"UseStatChanges", &IB::useStatChanges});
        add({"OnUseSkill", &IB::onUseSkill});
        add({"OnHitSkill", &IB::onHitSkill});
        add({"WhenHitSkill", &IB::whenHitSkill});
        add({"NextItemInCycle", &IB::nextItemInCycle});
        add({"KeyName", &IB::keyNames});
        add({"Gem", &IB::gem});
        add({"SpawnChance", &IB::spawnChance});
        add({"RandomDirection", &IB::randomDirection});
        add({"Disappear", &IB::disappear});
        add({"FadeOnPickup", &IB::fadeOnPickup});
        add({"TimeOnGround", &IB::timeOnGround});
        add({"PickupText", &IB::pickupText});
        add({"OnlySpawnFromKills", &IB::onlySpawnFromKills});
        add({"BaseValue", &IB::baseValue});
        add({"PerLevelCost", &IB::perLevelCost});
        add({"RandomHalfSpread", &IB::randomHalfSpread});
        add({"QuestName", &IB::questName});
        add({"StartQuestOnDrop", &IB::startQuestOnDrop});
        add({"CanBeThrown", &IB::canBeThrown});
        add({"CanBeFilled", &IB::canBeFilled});
        return t;
    }();
    return table;
}

// An item of no game: what the rows read once from one definition, with the
// keys behind its base combat numbers.
class ItemReading final : public ItemBase {
public:
    // ItemBase leaves this pure virtual, so a reading has to answer it to be created at all.
    GameBase* getGame() const override { return nullptr; }
    // Kept as raw keys, not as results, because combatValues still has to apply the level, type
    // and requirement of the item being loaded.
    CombatKeys combat;
};

// The most readings kept; past it they are forgotten and read again.
constexpr size_t maxKeptReadings = 4096;

struct KeptReadings {
    // Together with the database pointer this says which state of the definitions the map belongs
    // to. If either differs, every reading in it is out of date.
    uint64_t definitionChanges = 0;
    const Database* database = nullptr;
    // Keyed by address, so an entry found here means something only while the definitions stay
    // unchanged. The shared pointers let a caller go on using a reading after the map has dropped
    // it.
    std::unordered_map<const DatabaseEntry*, std::shared_ptr<const ItemReading>> byEntry;
};

// The reading of entry's read-once rows. Items are made per drop, per
// monster's gear and per stored item, mostly of a few definitions, so a
// reading is kept while no definition changes and the database is the same;
// one that logged anything is made afresh each time, so each read logs alike.
std::shared_ptr<const ItemReading> readingOf(const DatabaseEntry& entry)
{
    // Per thread: a loading thread never shares one with the game's.
    static thread_local KeptReadings kept;
    const uint64_t changes = DatabaseEntry::definitionChanges();
    const Database* database = Database::instance();
    // Checked before the lookup, so that neither an edited definition nor a new entry at an old
    // address can be answered with an old reading.
    if (kept.definitionChanges != changes || kept.database != database) {
        kept.byEntry.clear();
        kept.definitionChanges = changes;
        kept.database = database;
    }
    if (const auto found = kept.byEntry.find(&entry); found != kept.byEntry.end())
        return found->second;
    auto reading = std::make_shared<ItemReading>();
    // Compared after both tables are read. If the count has moved, the reading is handed to this
    // caller but not stored, and the next item of the entry reads it again.
    const uint64_t logged = loggedLineCount();
    // The rows are typed for ItemBase, so the cast makes the template see that type and not the
    // derived one.
    readKeyTable(static_cast<ItemBase&>(*reading), entry, itemRows().readOnce);
    readKeyTable(reading->combat, entry, combatKeyRows());
    if (loggedLineCount() != logged)
        return reading;
    // Drops the whole map instead of choosing a victim. Readings still in use survive through
    // their shared pointers.
    if (kept.byEntry.size() >= maxKeptReadings)
        kept.byEntry.clear();
    kept.byEntry.emplace(&entry, reading);
    return reading;
}

}  // namespace

// Gives the complete list, including the rows load must run against the entry; the shorter
// read-once list stays private to this file.
const Array<KeyRow<ItemBase>>& ItemBase::keyRows()
{
    return itemRows().rows;
}

namespace {

// The base combat numbers of an item of entry at a level, from the entry's keys.
void combatValues(const ItemBase& item, const DatabaseEntry& entryRef, const CombatKeys& keys, int level, int& armorOut,
                  int& defenseOut, float& speedOut, int& minOut, int& maxOut)
{
    // The item supplies only its type and requirement, for the armour balance. All other figures
    // come from the keys and the level, and the entry is passed on to the range checks.
    const DatabaseEntry* entry = &entryRef;
    const ItemRequirementType itemRequirement = item.itemRequirement;
    const ItemType itemType = item.itemType;
    const float at = float(level);
    const GameRules* rules = GameRules::instance();
    if (keys.autoCalculateArmor) {
        const float base = rules->getBalanceBase(itemRequirement);
        const float perLevel = rules->getBalancePerLevel(itemRequirement);
        const float piece = rules->getArmorPiecePercent(itemType);
        // Calculated armour rounds up, unlike the explicit keys, which round down. With base 11, 2
        // per level, level 5 and a piece factor of 0.5 the product is 10.5 and the armour 11.
        const double raised = std::ceil(double(piece * (at * perLevel + base)));
        armorOut = floorToInt(raised);
    } else {
        armorOut = floorToInt(at * keys.armorPerLevel + keys.armorBase);
    }
    defenseOut = floorToInt(at * keys.defensePerLevel + keys.defenseBase);
    // Speed, damage, armour and defence become whole points of sums over the
    // equipment: each is finite and held to a range before it is one.
    using definition_limits::maxItemAmount;
    // Armour and defence may be negative down to the same bound, while damage below stops at 0.
    const int most = int(maxItemAmount);
    armorOut = key_table::holdInt(*entry, "ArmorBase", armorOut, -most, most);
    defenseOut = key_table::holdInt(*entry, "DefenseBase", defenseOut, -most, most);
    // Must be settled before the damage, since the lambda below captures speedOut by reference and
    // multiplies by the held value, not the raw key.
    speedOut = key_table::holdFloat(*entry, "Speed", keys.speed, 0.0f, definition_limits::maxItemSpeed);
    // The database gives damage per second; the item keeps damage per attack.
    auto damage = [&](const char* baseKey, float base, float perLevel) {
        // A base of 10 with 2 per level at level 5 is 20 damage per second; at 1.5 seconds per
        // attack that becomes 30 per attack. A speed of 0 makes the damage 0.
        const float perAttack = (base + at * perLevel) * speedOut;
        return key_table::holdInt(*entry, baseKey, floorToInt(perAttack), 0, most);
    };
    minOut = damage("MinDamageBase", keys.minDamageBase, keys.minDamagePerLevel);
    maxOut = damage("MaxDamageBase", keys.maxDamageBase, keys.maxDamagePerLevel);
}

}  // namespace

// Fills the item from a definition; a null entry leaves it untouched. It does not call resetStats
// itself, so fields that no row writes keep their values.
void ItemBase::load(DatabaseEntry* entry)
{
    if (!entry)
        return;
    // The rows in their order: the same steps as readKeyTable over keyRows(),
    // with the read-once rows taken from the kept reading.
    const std::shared_ptr<const ItemReading> reading = readingOf(*entry);
    // One pass in table order mixes copied and freshly read rows. Doing all copies first would
    // change what the acting rows find on the item, and could overwrite what they have changed.
    const ItemRows& table = itemRows();
    for (size_t i = 0, n = table.rows.size(); i < n; ++i) {
        const IBRow& row = table.rows[i];
        switch (table.replay[i]) {
        case Replay::Member:
            copyMember(row, *this, *reading);
            break;
        case Replay::Copy:
            table.copy[i](*this, *reading);
            break;
        case Replay::ReadAgain:
            // The get throws if the row holds a member pointer, which cannot happen here:
            // ReadAgain is given to custom rows only.
            std::get<IBRow::CustomReader>(row.member)(*this, *entry, row.lookup.text());
            break;
        }
    }
    // The set-or-better name is the base item's; the combat values are read
    // again at other levels, so they keep their own reader.
    const DatabaseEntry* baseEntry = isSetOrBetter() ? getBaseItemEntry() : nullptr;
    // Waits for the rows, which decide both the rarity and the name. The base entry is looked up
    // from getEntry(), not from the parameter, and a null result falls back to the item's own
    // name.
    baseName = baseEntry ? baseEntry->getString("Name") : name;
    // Writes only index 0 of the damage arrays, the physical damage.
    combatValues(*this, *entry, reading->combat, itemLevel, armor, defense, speed, minDamage[0], maxDamage[0]);
}

// Works out the numbers another entry or level would give without changing the item. A calculated
// armour still uses this item's own type and requirement, not those of the entry passed in.
void ItemBase::readBaseCombatValues(const DatabaseEntry* entry, int level, int& armorOut, int& defenseOut,
                                    float& speedOut, int& minOut, int& maxOut) const
{
    // The outputs are cleared first, so a null entry yields zeros and not whatever the caller had
    // in them.
    armorOut = defenseOut = minOut = maxOut = 0;
    speedOut = 0.0f;
    if (!entry)
        return;
    CombatKeys keys;
    readKeyTable(keys, *entry, combatKeyRows());
    combatValues(*this, *entry, keys, level, armorOut, defenseOut, speedOut, minOut, maxOut);
}

// A type outside the table gives 1, which leaves whatever it multiplies unchanged.
float ItemBase::getCovenantMult(CovenantMultiplierType type) const
{
    const int index = int(type);
    return index >= 0 && index < covenantMults.count() ? covenantMults[size_t(index)] : 1.0f;
}

const String& ItemBase::getAttackSoundName(AttackSoundType type) const
{
    // The result is a reference, so the empty answer needs a string that outlives the call.
    static const String none;
    const int index = int(type);
    return index >= 0 && index < attackSoundTypeCount ? attackSounds[index] : none;
}

// One matching key name is enough, and letter case is ignored. An item without key names opens
// nothing.
bool ItemBase::opensLock(const String& lockName) const
{
    for (const String& key : keyNames)
        if (strcasecmp(key.c_str(), lockName.c_str()) == 0)
            return true;
    return false;
}

// None is met by every item. Durability is met by having any maximum durability, even if the
// definition does not list it; all other types must be listed.
bool ItemBase::hasMagicRequirement(MagicRequirementType type) const
{
    if (type == MagicRequirementType::None)
        return true;
    if (type == MagicRequirementType::Durability && maxDurability >= 1)
        return true;
    for (MagicRequirementType offered : magicRequirements)
        if (offered == type)
            return true;
    return false;
}

bool ItemBase::isUnidentified() const
{
    // An item with neither prefix nor suffix has nothing to reveal, so it never counts as
    // unidentified, even with both flags false.
    return !identified && !alwaysIdentified && (prefixCount > 0 || suffixCount > 0);
}

bool ItemBase::isDurabilityLow() const
{
    // Uses the computed maximum and not the maxDurability field. A maximum of 0 means the item
    // does not wear, and the check also keeps the division valid. The limit is strict: 24 of 100
    // is low, 25 of 100 is not.
    const int maximum = getMaxDurability();
    return maximum != 0 && float(durability) / float(maximum) < 0.25f;
}

bool ItemBase::isArmor() const
{
    // The range test needs the armour kinds to stay consecutive in ItemRequirementType; a cape
    // lies outside the range and is tested by itself.
    const int r = int(itemRequirement);
    return (r >= int(ItemRequirementType::ArmorCloth) && r <= int(ItemRequirementType::ArmorPlate)) ||
           itemRequirement == ItemRequirementType::Cape;
}

bool ItemBase::isWeapon() const
{
    // Likewise depends on enum order: any kind placed between WeaponDagger and WeaponBow becomes a
    // weapon.
    const int r = int(itemRequirement);
    return r >= int(ItemRequirementType::WeaponDagger) && r <= int(ItemRequirementType::WeaponBow);
}

bool ItemBase::isMoney() const
{
    const DatabaseEntry* entry = getEntry();
    return entry && entry->getType() == DatabaseEntryType::Money;
}

// Goes one way only, from the first place to the second. Ring2, Jewelry2 and HandSecondary give
// None, as do places without a pair.
EquipedLocation ItemBase::getPairedEquipLocation(EquipedLocation location)
{
    switch (location) {
    case EquipedLocation::Ring1:
        return EquipedLocation::Ring2;
    case EquipedLocation::Jewelry1:
        return EquipedLocation::Jewelry2;
    case EquipedLocation::HandPrimary:
        return EquipedLocation::HandSecondary;
    default:
        return EquipedLocation::None;
    }
}

float ItemBase::getTimeOnGround() const
{
    // Zero stands for "not given" in the definition; the time then comes from the rules. A base
    // time of 60 and a rarity factor of 2 would give 120.
    if (timeOnGround != 0.0f)
        return timeOnGround;
    const GameRules* rules = GameRules::instance();
    return rules->BaseItemTimeOnGround * rules->getItemRarityTimeOnGroundMult(rarity);
}

String ItemBase::getBasicTypeName() const
{
    // Indexed by distance from ArmorCloth, so the order must match ItemRequirementType. A kind
    // inserted in the enum needs its name at the same position here, or all later kinds get the
    // wrong text.
    static const char* const names[] = {
        "BasicTypeClothArmor",   "BasicTypeLeatherArmor",  "BasicTypeMailArmor",
        "BasicTypePlateArmor",   "BasicTypeDagger",        "BasicTypeAxe",
        "BasicTypeAxeTwoHanded", "BasicTypeSword",         "BasicTypeSwordTwoHanded",
        "BasicTypeMace",         "BasicTypeMaceTwoHanded", "BasicTypeStaff",
        "BasicTypeBow",          "BasicTypeShield",        "BasicTypeCape",
    };
    const int index = int(itemRequirement) - int(ItemRequirementType::ArmorCloth);
    if (index < 0 || index >= int(sizeof(names) / sizeof(names[0])))
        return String();
    return "$$" + String(names[index]) + "$$";
}

// Climbs the inheritance chain by a number of steps set by the rarity; rarities not listed give
// the entry itself.
DatabaseEntry* ItemBase::getRarityBaseEntry(DatabaseEntry* entry, ItemRarity rarity)
{
    int steps = 0;
    switch (rarity) {
    case ItemRarity::Set:
    case ItemRarity::Unique:
        steps = 1;
        break;
    case ItemRarity::Artifact:
        steps = 2;
        break;
    case ItemRarity::Legendary:
        steps = 3;
        break;
    default:
        break;
    }
    // Stops early at an entry without a base, so the result is null only if the argument was. A
    // Legendary entry with two ancestors ends at the topmost one after two steps.
    for (int i = 0; i < steps && entry && entry->getBase(); ++i)
        entry = entry->getBase();
    return entry;
}

// Tells how many pieces of the set a bonus needs, or 0 if the effect is not one of this item's
// bonuses.
int ItemBase::getSetBonusCount(const StatusEffectBase* effect) const
{
    if (!effect)
        return 0;
    // Compares definitions, not objects, so a separate effect made from the same entry is
    // recognised. If two bonuses share an entry, the first one tested decides.
    const DatabaseEntry* entry = effect->getEntry();
    if (partialBonusEffect && entry == partialBonusEffect->getEntry())
        return partialBonusCount;
    if (partialBonusEffect2 && entry == partialBonusEffect2->getEntry())
        return partialBonusCount2;
    if (fullBonusEffect && entry == fullBonusEffect->getEntry())
        return setItemCount;
    return 0;
}

int ItemBase::getModifierLevel(const DatabaseEntry* base) const
{
    // Both base itself and anything inheriting from it count as a match, and modifiers without an
    // entry are skipped. The list is searched in order, so the definition's own modifiers are
    // found before random ones.
    for (const ItemModifier& modifier : modifiers)
        if (modifier.entry && (modifier.entry == base || modifier.entry->inheritsFrom(base)))
            return modifier.entry->getInt("ItemLevel");
    return -1;
}

void ItemBase::setLinkedEntry(DatabaseEntry* entry)
{
    linkedEntry = entry;
    // Cleared first, so that linking to null or to something other than a monster type does not
    // leave the previous archetype behind.
    linkedArchetype = nullptr;
    const GameRules* rules = GameRules::instance();
    if (entry && entry->getType() == DatabaseEntryType::MonsterType)
        linkedArchetype = rules->findMonsterArchetype(entry->getString("Archetype"));
}

int ItemBase::getLinkedLevel() const
{
    // An unlinked item counts as level 0, so the result is then just the difficulty's start level.
    const int level = linkedEntry ? linkedEntry->getInt("Level") : 0;
    const GameRules* rules = GameRules::instance();
    const WorldDifficultyLevel difficulty = WorldDifficultyLevel(getWorldDifficulty());
    const int start = rules->getDifficultyMonsterLevelStart(difficulty);
    // Added in 64 bits and then clamped, because the entry's level may be large enough for an int
    // sum to overflow.
    return int(std::clamp<int64_t>(int64_t(level) + start, INT32_MIN, INT32_MAX));
}

// Plain gives the bare name. Decorated adds a colour code, affixes or quality, and the trailing
// marks, in the order they are shown.
String ItemBase::getDisplayName(bool decorated) const
{
    if (!decorated)
        return name;
    const GameRules* rules = GameRules::instance();
    String text = rules->getItemNameColor(rarity, itemType, getEntry());
    // Prefix and suffix appear only on Common and Uncommon items, and the quality name only on
    // Normal ones, so the two never meet. Prefix "Sturdy", name "Sword" and suffix "of Haste" read
    // "Sturdy Sword of Haste".
    const bool affixed = rarity == ItemRarity::Common || rarity == ItemRarity::Uncommon;
    if (affixed && !prefixName.empty())
        text += prefixName + " ";
    if (rarity == ItemRarity::Normal && !qualityName.empty())
        text += "$$" + qualityName + "$$ ";
    text += name;
    if (affixed && !suffixName.empty())
        text += " " + suffixName;
    // Ends the item's colour before the cursed and ego marks are added, so these are not drawn in
    // the rarity colour.
    text += ColorSystem::getColorCode(ColorType::Pop);
    if (cursed)
        text += " $$ItemCursed$$";
    if (ego)
        text += " $$ItemEgo$$";
    return text;
}
