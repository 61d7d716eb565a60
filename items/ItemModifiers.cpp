// Magic modifiers: which an item may take, adding them, turning them into the
// item's statistics, finishing a new item, and the combat numbers that follow.

#include <array>
#include <cmath>

#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "items/ItemBase.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"

namespace {

// Magic modifiers are database entries whose amounts grow with the entry's item level, each amount
// read as a base key plus a per-level key. addMagicModifier checks an entry against the item and
// stores it with a quality, touching only names, counts, rarity and level requirement.
// applyMagicModifiers then folds the stored entries into the item's stats, multipliers and
// requirements. validate rolls the base numbers and reads the ego flag and durability bonus that
// applying sets, so it belongs after it. The getters at the end combine base numbers, stats and
// multipliers on each call.
struct ScaledKey {
    String base;
    String perLevel;
    ScaledKey() = default;
    explicit ScaledKey(const String& key) : base(key + "Base"), perLevel(key + "PerLevel") {}
};

// Every key a modifier is read with, built once.
struct ModifierKeys {
    ScaledKey statChange[ItemBase::statCount];
    ScaledKey dynamicChange[dynamicStatCount];
    ScaledKey dynamicMult[dynamicStatCount];
    ScaledKey covenantMult[covenantMultiplierTypeCount];
    ScaledKey minElement[damageTypeCount];
    ScaledKey maxElement[damageTypeCount];
    ScaledKey damageMult{"DamageMult"}, minDamageMult{"MinDamageMult"}, maxDamageMult{"MaxDamageMult"},
        armorMult{"ArmorMult"}, weaponSpeed{"WeaponSpeed"}, durabilityMult{"DurabilityMult"},
        lifeStealPerHit{"LifeStealPerHit"}, lifeStealPerKill{"LifeStealPerKill"}, manaStealPerHit{"ManaStealPerHit"},
        manaStealPerKill{"ManaStealPerKill"}, manaStealPerBlock{"ManaStealPerBlock"}, skillLevel{"SkillLevel"},
        value{"Value"};

    // The key strings are joined here from the stat, covenant and damage type names, so renaming
    // one of those also changes the keys looked up in the data. "Value", for example, becomes
    // "ValueBase" and "ValuePerLevel".
    ModifierKeys()
    {
        for (int s = 0; s < ItemBase::statCount; ++s)
            statChange[s] = ScaledKey("StatChange" + characterStatToName(CharacterStat(s)));
        for (int d = 0; d < dynamicStatCount; ++d) {
            const String name = dynamicStatToName(DynamicStat(d));
            dynamicChange[d] = ScaledKey("DynamicStatChange" + name);
            dynamicMult[d] = ScaledKey("DynamicStatMult" + name);
        }
        for (int k = 0; k < covenantMultiplierTypeCount; ++k)
            covenantMult[k] = ScaledKey("CovMult" + covenantMultiplierTypeNames().numToName(CovenantMultiplierType(k)));
        for (int t = 0; t < damageTypeCount; ++t) {
            const String& name = damageTypeName(DamageType(t));
            minElement[t] = ScaledKey("Min" + name + "Damage");
            maxElement[t] = ScaledKey("Max" + name + "Damage");
        }
    }
};

const ModifierKeys& modifierKeys()
{
    // Built on the first call and kept, so applying modifiers does not join strings for every stat
    // of every modifier.
    static const ModifierKeys keys;
    return keys;
}

// A base of 5 with 0.5 per level gives 10 at level 10. Only the base takes a default; a missing
// per-level key adds nothing.
float scaled(const DatabaseEntry* entry, const ScaledKey& key, int level, float baseDefault = 0.0f)
{
    return entry->getFloat(key.base, baseDefault) + float(level) * entry->getFloat(key.perLevel, 0.0f);
}

// Converting a NaN or an out-of-range number to int is undefined in C++, so NaN becomes 0 and
// larger or smaller values stop at the int limits. Fractions are cut toward zero, which is why
// callers that want rounding down call floor first.
int toInt(double value)
{
    if (!(value == value))
        return 0;
    return value <= -2147483648.0 ? INT32_MIN : value >= 2147483647.0 ? INT32_MAX : int(value);
}

// A modifier entry's own keys; the level-scaled amounts are read through ModifierKeys.
struct ModifierRecord {
    String magicRequirement;
    String itemTypeRequirement;
    Array<String> enemyTypes;
    Array<String> friendTypes;
    float enemyDamageMult = 0.0f;
    float friendDamageMult = 0.0f;
    String onHitSkill;
    String whenHitSkill;
    float skillChance = 0.0f;
    bool prefix = false;
    String name;
    int minLevel = 0;
    int itemLevel = 0;
    bool cursed = false, ego = false, crystal = false, obsidian = false;
    // Kept as the data says: a modifier without the key zeroes the requirements.
    float requirementsMult = 0.0f;
};

using MR = ModifierRecord;

// The row count is part of the array type, so a new key needs the number changed both here and in
// the static below.
const std::array<KeyRow<MR>, 18>& modifierRows()
{
    static const std::array<KeyRow<MR>, 18> rows = {{
        {"MagicRequirement", &MR::magicRequirement},
        {"ItemTypeRequirement", &MR::itemTypeRequirement},
        {"EnemyType", &MR::enemyTypes},
        {"FriendType", &MR::friendTypes},
        {"EnemyDamageMult", &MR::enemyDamageMult},
        {"FriendDamageMult", &MR::friendDamageMult},
        {"OnHitSkill", &MR::onHitSkill},
        {"WhenHitSkill", &MR::whenHitSkill},
        {"SkillChance", &MR::skillChance},
        {"Prefix", &MR::prefix},
        {"Name", &MR::name},
        {"MinLevel", &MR::minLevel},
        {"ItemLevel", &MR::itemLevel},
        {"Cursed", &MR::cursed},
        {"Ego", &MR::ego},
        {"Crystal", &MR::crystal},
        {"Obsidian", &MR::obsidian},
        {"RequirementsMult", &MR::requirementsMult},
    }};
    return rows;
}

ModifierRecord readModifier(const DatabaseEntry& entry)
{
    ModifierRecord record;
    readKeyTable(record, entry, modifierRows());
    return record;
}

}  // namespace

float ItemBase::spread(float v, float quality)
{
    if (!(v > 0.0f))
        return v;
    const float low = std::fmax(0.0f, v - 0.2f * v);
    const float high = v + 0.2f * v;
    return low + (high - low) * quality;
}

// Whole-number form of spread that also varies negative amounts. For 10 the range is 8 to 12, and
// quality 0.5 gives 8 + floor(5 * 0.5) = 10. For -10 it is -12 to -8, so a higher quality means a
// milder penalty.
int ItemBase::spreadInt(int v, float quality)
{
    if (v == 0)
        return 0;
    const float d = std::fabs(float(v) * 0.2f);
    const int low = toInt(std::floor(float(v) - d));
    const int high = toInt(std::ceil(float(v) + d));
    int r = toInt(double(low) + std::floor((double(high) - double(low) + 1.0) * double(quality)));
    // Rounding outward lets the range of a small amount touch zero: 1 spans 0 to 2. The result is
    // kept on its own side of zero so that a modifier does not lose its effect.
    if (v > 0 && r < 1)
        r = 1;
    else if (v < 0 && r >= 0)
        r = -1;
    // Quality 1 would land one past the top, 8 + 5 = 13 for an amount of 10, so the result is held
    // at 12.
    return r < low ? low : r > high ? high : r;
}

// Same sum as scaled, for callers with a single key name; it joins the two key strings on each
// call. Without an entry the result comes from the defaults alone.
float ItemBase::getLevelScaledValue(const DatabaseEntry* entry, const String& key, int level, float baseDefault,
                                    float perLevelDefault)
{
    if (!entry)
        return baseDefault + float(level) * perLevelDefault;
    return entry->getFloat(key + "Base", baseDefault) +
           float(level) * entry->getFloat(key + "PerLevel", perLevelDefault);
}

// The split at 0.5 matches spread, where 0.5 leaves an amount as the data gives it, so most rolls
// give a positive amount below that.
float ItemBase::rollModifierQuality()
{
    // Two rolls in three land in the lower half.
    if (Random::getFloat(1.0f) >= 0.66f)
        return 0.5f + Random::getFloat(0.5f);
    return Random::getFloat(0.5f);
}

// The item's own skill or any held modifier's skill of the key rules out another.
bool ItemBase::hasSkillConflict(const DatabaseEntry* entry, const String& key, const String& itemSkill) const
{
    if (entry->getString(key).empty())
        return false;
    if (!itemSkill.empty())
        return true;
    // The stored entries are searched because onHitSkill and whenHitSkill take a modifier's skill
    // only in applyMagicModifiers; until then the list alone shows that a skill is taken.
    for (const ItemModifier& modifier : modifiers)
        if (modifier.entry && !modifier.entry->getString(key).empty())
            return true;
    return false;
}

// Forcing skips the item's permission, the magic requirement and the item type. The monster type
// and skill conflicts are checked either way, and a null entry is refused.
bool ItemBase::canApplyMagicModifier(DatabaseEntry* entry, bool forced) const
{
    if (!entry)
        return false;
    const ModifierRecord offered = readModifier(*entry);
    if (!forced) {
        if (!modifiersAllowed)
            return false;
        const String& requirement = offered.magicRequirement;
        if (!hasMagicRequirement(requirement.empty() ? MagicRequirementType::None
                                                     : magicRequirementTypeFromName(requirement)))
            return false;
        const String& typeName = offered.itemTypeRequirement;
        // Other stands for no restriction: an entry without a type requirement fits any item type.
        const ItemType type = typeName.empty() ? ItemType::Other : itemTypeFromName(typeName);
        if (type != ItemType::Other && type != itemType)
            return false;
    }

    // Two modifiers may not both favour or oppose the same kind of monster.
    Array<String> offeredTypes = offered.enemyTypes;
    // Both lists are joined before comparing, so an entry that favours a kind of monster also
    // conflicts with a held one that opposes it.
    offeredTypes.push_backArray(offered.friendTypes);
    if (!offeredTypes.empty()) {
        for (const ItemModifier& modifier : modifiers) {
            if (!modifier.entry)
                continue;
            const ModifierRecord other = readModifier(*modifier.entry);
            for (const Array<String>* types : {&other.enemyTypes, &other.friendTypes})
                for (const String& kind : *types)
                    if (offeredTypes.find(kind) >= 0)
                        return false;
        }
    }

    if (hasSkillConflict(entry, "OnHitSkill", onHitSkill))
        return false;
    return !hasSkillConflict(entry, "WhenHitSkill", whenHitSkill);
}

// A negative quality asks for a random one. On refusal the item is left unchanged. The amounts
// themselves do not reach the item's statistics until applyMagicModifiers runs.
bool ItemBase::addMagicModifier(DatabaseEntry* entry, float quality, bool forced)
{
    if (!canApplyMagicModifier(entry, forced))
        return false;
    if (quality < 0.0f)
        quality = rollModifierQuality();
    const ModifierRecord record = readModifier(*entry);
    if (record.prefix) {
        ++prefixCount;
        prefixName = record.name;
    } else {
        ++suffixCount;
        suffixName = record.name;
    }
    // A rare item shows no affix names.
    if (prefixCount + suffixCount > 2) {
        prefixName.clear();
        suffixName.clear();
    }
    // The entry must be in the list before the rarity update, which counts the list, and the level
    // requirement below depends on the rarity that results.
    modifiers.push_back({entry, quality});
    updateRarityFromModifiers();
    if (isSetOrBetter()) {
        const int minLevel = record.minLevel;
        if (minLevel > levelRequirement)
            levelRequirement = minLevel;
        // The requirement is only ever raised here. With an item level of 20 and a factor of 0.75
        // the entry asks for level 15, which counts only if the item does not already ask for
        // more.
        const int fromLevel = toInt(std::floor(float(record.itemLevel) * modifierLevelRequirement));
        if (fromLevel > levelRequirement)
            levelRequirement = fromLevel;
    }
    invalidateValue();
    return true;
}

// One to four modifiers map straight to the rarity of the same number. With none or more than
// four, and for set or better items, tomes and food, the rarity stays as it was.
void ItemBase::updateRarityFromModifiers()
{
    if (isSetOrBetter() || itemType == ItemType::Tome || itemType == ItemType::Food)
        return;
    const int n = modifiers.count();
    if (n >= 1 && n <= 4)
        rarity = ItemRarity(n);
}

// Amounts are added to or multiplied into the current fields, not set, so a second call on the
// same item would count every modifier twice. Call it once the modifiers and rarity are final,
// since the rarity bonus is taken here.
void ItemBase::applyMagicModifiers()
{
    const ModifierKeys& keys = modifierKeys();
    const GameRules* rules = GameRules::instance();
    const float piece = rules->getArmorPiecePercent(itemType);
    const float chest = rules->getArmorPiecePercent(ItemType::Chest);

    for (const ItemModifier& modifier : modifiers) {
        const DatabaseEntry* entry = modifier.entry;
        if (!entry)
            continue;
        const float q = modifier.quality;
        const ModifierRecord record = readModifier(*entry);
        const int level = record.itemLevel;

        for (int s = 0; s < statCount; ++s) {
            const float amount = scaled(entry, keys.statChange[s], level);
            if (amount == 0.0f)
                continue;
            // Rounding down comes before the spread, so an amount of 0.5 becomes 0 and has no
            // effect.
            int result = spreadInt(toInt(std::floor(amount)), q);
            // A modifier's armour is given for a chest piece and scaled to the piece.
            if (s == int(CharacterStat::Armor) && piece > 0.0f && chest > 0.0f)
                result = toInt(std::ceil(piece * float(result) / chest));
            stats.changeStat(s, result);
        }
        for (int d = 0; d < dynamicStatCount; ++d) {
            dynamicStatChange[size_t(d)] += spread(scaled(entry, keys.dynamicChange[d], level), q);
            dynamicStatMult[size_t(d)] += spread(scaled(entry, keys.dynamicMult[d], level), q);
        }
        for (int k = 0; k < covenantMultiplierTypeCount; ++k) {
            // These are factors, so a missing key must read as 1, not 0, to mean no change.
            const float m = scaled(entry, keys.covenantMult[k], level, 1.0f);
            if (m == 1.0f)
                continue;
            float bonus = m - 1.0f;
            // Only the part above 1 is spread: 1.2 at quality 1 becomes 1.24, while a penalty of
            // 0.9 stays 0.9. Factors of several modifiers multiply.
            if (bonus > 0.0f)
                bonus = spread(bonus, q);
            covenantMults[size_t(k)] *= 1.0f + bonus;
        }
        damageMult += spread(scaled(entry, keys.damageMult, level), q);
        minDamageMult += spread(scaled(entry, keys.minDamageMult, level), q);
        maxDamageMult += spread(scaled(entry, keys.maxDamageMult, level), q);
        armorMult += spread(scaled(entry, keys.armorMult, level), q);
        weaponSpeed += spread(scaled(entry, keys.weaponSpeed, level), q);
        durabilityMult += spread(scaled(entry, keys.durabilityMult, level), q);
        lifeStealPerHit += spread(scaled(entry, keys.lifeStealPerHit, level), q);
        lifeStealPerKill += spread(scaled(entry, keys.lifeStealPerKill, level), q);
        manaStealPerHit += spread(scaled(entry, keys.manaStealPerHit, level), q);
        manaStealPerKill += spread(scaled(entry, keys.manaStealPerKill, level), q);
        manaStealPerBlock += spread(scaled(entry, keys.manaStealPerBlock, level), q);

        // Extra elemental damage, given per second like the base damage.
        for (int t = int(DamageType::Fire); t < damageTypeCount; ++t) {
            const float low = spread(scaled(entry, keys.minElement[t], level), q);
            const float high = spread(scaled(entry, keys.maxElement[t], level), q);
            // A spread amount of 5 on an item with speed 2 adds 10. The fraction is dropped for
            // each modifier separately, and the sum is made in double so that it cannot overflow
            // before toInt limits it.
            minDamage[t] = toInt(double(minDamage[t]) + std::floor(double(low * speed)));
            maxDamage[t] = toInt(double(maxDamage[t]) + std::floor(double(high * speed)));
        }

        for (const String& archetypeName : record.enemyTypes)
            if (MonsterArchetype* archetype = rules->findMonsterArchetype(archetypeName)) {
                enemyTypes.push_back(archetype);
                // The item has one multiplier for all its listed monster types, so the last
                // modifier with a known type sets it. Names without an archetype are skipped.
                enemyDamageMult = record.enemyDamageMult;
            }
        for (const String& archetypeName : record.friendTypes)
            if (MonsterArchetype* archetype = rules->findMonsterArchetype(archetypeName)) {
                friendTypes.push_back(archetype);
                friendDamageMult = record.friendDamageMult;
            }

        cursed = cursed || record.cursed;
        ego = ego || record.ego;
        crystal = crystal || record.crystal;
        obsidian = obsidian || record.obsidian;
        // The factors multiply, so a single zero keeps the requirements at zero whatever the other
        // modifiers and the curse contribute.
        requirementsMult *= record.requirementsMult;

        // Assigning instead of adding is enough for modifiers taken through addMagicModifier,
        // because the conflict check allows only one skill of this kind on an item.
        if (!record.onHitSkill.empty()) {
            onHitSkill = record.onHitSkill;
            onHitSkillChance = spread(record.skillChance, q);
            onHitSkillLevel = spreadInt(toInt(std::floor(scaled(entry, keys.skillLevel, level))), q);
        }
        if (!record.whenHitSkill.empty()) {
            whenHitSkill = record.whenHitSkill;
            whenHitSkillChance = spread(record.skillChance, q);
            whenHitSkillLevel = spreadInt(toInt(std::floor(scaled(entry, keys.skillLevel, level))), q);
        }
        // The value follows the item level but not the quality.
        baseValue += scaled(entry, keys.value, level);
    }

    // Done after the loop so that several modifiers with the same flag give its bonus once.
    if (ego) {
        if (isWeapon())
            damageMult += rules->EgoDamageMult;
        if (isArmor())
            armorMult += rules->EgoArmorMult;
        if (isShield())
            defenseMult += rules->EgoDefenseMult;
    }
    if (crystal) {
        if (isWeapon())
            damageMult += rules->CrystalDamageMult;
        if (isArmor())
            armorMult += rules->CrystalArmorMult;
    }
    if (obsidian) {
        if (isWeapon())
            damageMult += rules->ObsidianDamageMult;
        if (isArmor())
            armorMult += rules->ObsidianArmorMult;
    }
    // Bonuses share one sum: 0.25 from modifiers and 0.5 from rarity give a factor of 1.75, not
    // 1.25 * 1.5.
    if (isWeapon())
        damageMult += rules->getItemRarityDamageMult(rarity);
    if (isArmor())
        armorMult += rules->getItemRarityArmorMult(rarity);
    if (cursed)
        requirementsMult *= rules->CursedItemRequirementsMult;
    // Comes last so that every modifier and the curse are in the factor. Rounding down turns a
    // level requirement of 25 at 0.5 into 12.
    levelRequirement = toInt(std::floor(double(levelRequirement) * double(requirementsMult)));
    for (int a = 0; a < attributeCount; ++a)
        attributeRequirements[a] = toInt(std::floor(double(attributeRequirements[a]) * double(requirementsMult)));
    invalidateValue();
}

// Each call rolls again from the numbers already rolled, so this is for finishing a new item, not
// for repeated checks. False means the item has no definition and nothing was changed.
bool ItemBase::validate()
{
    // A record or file naming a missing definition must not end the program.
    if (!getEntry()) {
        logPrint("Bad item without a definition, discarded\n");
        return false;
    }
    armor = rollHalfSpread(armor);
    defense = rollHalfSpread(defense);
    minDamage[0] = rollHalfSpread(minDamage[0]);
    maxDamage[0] = rollHalfSpread(maxDamage[0]);
    maxDurability = rollHalfSpread(maxDurability);
    const GameRules* rules = GameRules::instance();
    // The maximum must be rolled first, since the starting durability is derived from it together
    // with the durability bonus.
    durability = rules->getInitialDurability(getMaxDurability());
    if (ego)
        egoLevelRequirement = itemLevel;
    invalidateValue();
    return true;
}

// With a half spread of 0.25, 10 is rolled between 7 and 13. The lower bound is at least 1, so a
// positive base number does not roll to nothing; zero and negative ones become 0.
int ItemBase::rollHalfSpread(int v) const
{
    if (v < 1)
        return 0;
    const float d = float(v) * randomHalfSpread;
    int low = toInt(std::floor(float(v) - d));
    if (low < 1)
        low = 1;
    int high = toInt(std::ceil(float(v) + d));
    if (high < low)
        high = low;
    return Random::getIntRange(low, high);
}

// Armour from stats is multiplied along with the base: (100 + 20) at a bonus of 0.5 gives 180.
int ItemBase::getArmor() const
{
    return toInt((double(armor) + double(getStat(CharacterStat::Armor))) * double(1.0f + armorMult));
}

int ItemBase::getDefense() const
{
    return toInt((double(defense) + double(getStat(CharacterStat::Defense))) * double(1.0f + defenseMult));
}

// Type 0 takes the stat and the multipliers: (10 + 2) * (1 + 0.5 + 0.25) = 21. The other damage
// types are returned as stored, without multipliers. Type 7 asks for the sum over the types, and
// an unknown type gives 0.
int ItemBase::getMinDamage(int type) const
{
    if (type == 0)
        return toInt((double(minDamage[0]) + double(getStat(CharacterStat::MinDamage))) *
                     double(1.0f + damageMult + minDamageMult));
    if (type >= 1 && type < damageTypeCount)
        return minDamage[type];
    if (type == 7) {
        int64_t sum = 0;
        for (int t = 0; t < damageTypeCount; ++t)
            sum += getMinDamage(t);
        return toInt(double(sum));
    }
    return 0;
}

int ItemBase::getMaxDamage(int type) const
{
    if (type == 0)
        return toInt((double(maxDamage[0]) + double(getStat(CharacterStat::MaxDamage))) *
                     double(1.0f + damageMult + maxDamageMult));
    if (type >= 1 && type < damageTypeCount)
        return maxDamage[type];
    if (type == 7) {
        // Each part may be as large as an int allows, so the sum is made in 64 bits and limited at
        // the end.
        int64_t sum = 0;
        for (int t = 0; t < damageTypeCount; ++t)
            sum += getMaxDamage(t);
        return toInt(double(sum));
    }
    return 0;
}

// Average hit over attack time, all damage types included: 10 to 20 every 1.5 seconds gives 30 / 3
// = 10. The time check also prevents a division by zero.
float ItemBase::getDps() const
{
    const float time = getAttackTime();
    const int low = getMinDamage(7);
    const int high = getMaxDamage(7);
    if (time > 0.0f && (low > 0 || high > 0))
        return (float(low) + float(high)) / (2.0f * time);
    return 0.0f;
}

int ItemBase::getMaxDurability() const
{
    return toInt(double(maxDurability) * double(1.0f + durabilityMult));
}

// Goes into the base numbers, so the damage multipliers apply to the added amount as well.
void ItemBase::addBaseDamage(int minAmount, int maxAmount)
{
    minDamage[0] = toInt(double(minDamage[0]) + minAmount);
    maxDamage[0] = toInt(double(maxDamage[0]) + maxAmount);
}

// Adds to the caller's running total, so several items can be summed into one number. A broken
// item contributes nothing, and the range check protects the array index.
void ItemBase::addDynamicStatChange(bool skip, DynamicStat stat, float* sum) const
{
    const int d = int(stat);
    if (skip || !sum || isBroken() || d < 0 || d >= dynamicStatCount)
        return;
    *sum += dynamicStatChange[size_t(d)];
}

float ItemBase::getDynamicStatMult(DynamicStat stat) const
{
    const int d = int(stat);
    // Zero means no bonus here, since the stored value is a sum of bonuses and not a factor
    // starting at 1.
    if (isBroken() || d < 0 || d >= dynamicStatCount)
        return 0.0f;
    return dynamicStatMult[size_t(d)];
}
