// The value of an item in copper, computed from what it does and cached;
// sell, repair and gamble prices, the upgrade test and the tax of guard items.

#include <cmath>

#include "foundation/DatabaseEntry.h"
#include "items/InventoryBase.h"
#include "items/InventoryOwner.h"
#include "items/ItemBase.h"
#include "rules/MonsterArchetype.h"
#include "skills/StatusEffectDefinition.h"

namespace {

// A saturating conversion: casting a double outside the int range is undefined, so 3e9 becomes
// INT32_MAX, and a value that is no number becomes 0.
int toInt(double value)
{
    if (!(value == value))
        return 0;
    return value <= -2147483648.0 ? INT32_MIN : value >= 2147483647.0 ? INT32_MAX : int(value);
}

}  // namespace

// Takes its combat numbers as arguments so that computeValue can price the item as it is and
// getGamblePrice its plain form. Only the armor share is scaled by the item requirement.
float ItemBase::getBaseValue(float dps, int armorValue, int defenseValue) const
{
    const GameRules* rules = GameRules::instance();
    return baseValue + rules->getPointsValue(ItemValueType::Dps, dps) +
           rules->getPointsValueInt(ItemValueType::Armor, armorValue) * rules->getArmorValueMult(itemRequirement) +
           rules->getPointsValueInt(ItemValueType::Defense, defenseValue);
}

// Fills the cache getValue reads, where -1 means not yet computed. Setting 0 first makes each
// early return a finished result rather than one computed again on the next call.
void ItemBase::computeValue() const
{
    value = 0;
    const GameRules* rules = GameRules::instance();
    if (lost || noDrop)
        return;
    if (linkedEntry) {
        // A linked entry without an archetype has no price.
        if (!linkedArchetype)
            return;
        // A linked item is priced from its level and archetype alone; the stats, effects and
        // multipliers further down do not count for it.
        const float v = rules->getPointsValueInt(ItemValueType::GuardLevel, getLinkedLevel()) *
                        linkedArchetype->XpMult * linkedArchetype->GuardValueMult;
        value = toInt(std::floor(double(v * rules->getPriceIncreaseMult(v))));
        return;
    }
    auto points = [rules](ItemValueType category, float amount) { return rules->getPointsValue(category, amount); };
    auto pointsOf = [this, rules](ItemValueType category, CharacterStat stat) {
        return rules->getPointsValueInt(category, getStat(stat));
    };

    float v = getBaseValue(getDps(), getArmor(), defense);
    // A gain between two bounds counts at its middle: 10 to 20 is priced as 15.
    v += points(ItemValueType::HealthGain, float(minHealthGain + maxHealthGain) * 0.5f) +
         points(ItemValueType::PowerGain, float(minPowerGain + maxPowerGain) * 0.5f);
    // This loop and the next walk a range of CharacterStat, so a stat inserted between the end
    // points is priced along with its neighbours.
    for (int s = int(CharacterStat::Strength); s <= int(CharacterStat::Spirit); ++s)
        v += pointsOf(ItemValueType::Attribute, CharacterStat(s));
    for (int s = int(CharacterStat::ResistancePhysical); s <= int(CharacterStat::ResistanceMagic); ++s)
        v += pointsOf(ItemValueType::Resistance, CharacterStat(s));
    v += pointsOf(ItemValueType::Defense, CharacterStat::Defense);
    v += pointsOf(ItemValueType::Attack, CharacterStat::Attack);
    v += pointsOf(ItemValueType::Power, CharacterStat::Power);
    v += pointsOf(ItemValueType::MaxPower, CharacterStat::MaxPower);
    v += pointsOf(ItemValueType::MaxHealth, CharacterStat::MaxHealth);
    v += pointsOf(ItemValueType::PowerRegen, CharacterStat::PowerRegen);
    v += pointsOf(ItemValueType::Movement, CharacterStat::Movement);
    v += pointsOf(ItemValueType::MaxStamina, CharacterStat::MaxStamina);
    v += pointsOf(ItemValueType::ExtraMoney, CharacterStat::ExtraMoney);
    v += pointsOf(ItemValueType::ItemsChance, CharacterStat::ItemsChance);
    v += pointsOf(ItemValueType::MagicChance, CharacterStat::MagicChance);
    v += pointsOf(ItemValueType::LightIntensity, CharacterStat::LightIntensity);
    v += pointsOf(ItemValueType::Perception, CharacterStat::Perception);
    v += pointsOf(ItemValueType::DisarmTrap, CharacterStat::DisarmTrap);
    v += pointsOf(ItemValueType::ArmorPiercing, CharacterStat::ArmorPiercing);
    // The stat is divided by 100 before pricing: 250 counts as 2.5.
    v += points(ItemValueType::HealthRegen, float(getStat(CharacterStat::HealthRegen)) / 100.0f);
    // Cast time is negated because a reduction is the benefit: -0.1 is priced as +0.1.
    v += points(ItemValueType::CriticalHit, dynamicStatMult[size_t(DynamicStat::CriticalHit)]) +
         points(ItemValueType::CrushingBlow, dynamicStatMult[size_t(DynamicStat::CrushingBlow)]) +
         points(ItemValueType::StunningBlow, dynamicStatMult[size_t(DynamicStat::StunningBlow)]) +
         points(ItemValueType::DeepWounds, dynamicStatMult[size_t(DynamicStat::DeepWounds)]) +
         points(ItemValueType::CastTime, -dynamicStatMult[size_t(DynamicStat::CastTime)]);
    // These multipliers rest at 1, so each is turned into a percentage of change: 1.25 becomes 25
    // and 1 becomes 0.
    v += points(ItemValueType::Influence, (getCovenantMult(CovenantMultiplierType::Influence) - 1.0f) * 100.0f) +
         points(ItemValueType::Taxes, (getCovenantMult(CovenantMultiplierType::Taxes) - 1.0f) * 100.0f) +
         points(ItemValueType::Lifestone, (getCovenantMult(CovenantMultiplierType::LifeStone) - 1.0f) * 100.0f) +
         points(ItemValueType::Diplomacy, (getCovenantMult(CovenantMultiplierType::DiplomacyPositive) - 1.0f) * 100.0f);
    if (statusEffect)
        v += statusEffect->getValue();
    if (isBag())
        v += rules->getPointsValueInt(ItemValueType::BagSlot, size);
    // From here on factors apply to the sum so far; a new additive term belongs above this line if
    // it is to be scaled too.
    if (itemType == ItemType::HandBoth)
        v *= rules->getPointsValueInt(ItemValueType::TwoHanded, 1);
    // The factor applies once per entry, so two enemy types multiply the value twice.
    for (int i = 0; i < enemyTypes.count(); ++i)
        v *= rules->getPointsValueInt(ItemValueType::Enemy, 1);
    for (int i = 0; i < friendTypes.count(); ++i)
        v *= rules->getPointsValueInt(ItemValueType::Friend, 1);
    // Only lowered requirements change the value: 0.75 prices the missing 0.25, while 1 or more
    // leaves v alone.
    if (requirementsMult < 1.0f)
        v *= 1.0f + points(ItemValueType::RequirementsMult, 1.0f - requirementsMult);
    v = v * (1.0f + points(ItemValueType::DurabilityMult, durabilityMult)) * valueMult;
    // The price increase is looked up from v itself, so it has to come last. The bound at 0 keeps
    // an item whose penalties outweigh its gains from a negative value, which could be taken for
    // the -1 mark.
    value = toInt(std::floor(double(std::fmax(0.0f, v * rules->getPriceIncreaseMult(v)))));
}

int ItemBase::getValue(bool withCount) const
{
    if (value == -1)
        computeValue();
    int64_t amount = value;
    // The count of a quest starter is not a stack size, so it multiplies the value even when the
    // caller did not ask for the count.
    if ((withCount && maxStack > 1) || itemType == ItemType::QuestStart)
        amount *= count;
    // The price multiplier stays outside the cache, so a change of it needs no invalidation. The
    // result rounds up: 5 at 1.5 gives 8.
    return toInt(std::ceil(double(amount) * double(getPriceMult())));
}

int ItemBase::getSellPrice() const
{
    // A value of 100 at a percent of 0.25 brings 25; with a repair cost of 40 the result is -15.
    const GameRules* rules = GameRules::instance();
    const int v = getValue(false);
    const float percent = rules->getSellPercent(v);
    // Kept as the rules say: a costly repair can take the price below 0.
    return toInt(double(toInt(std::floor(double(float(v) * percent)))) - double(getRepairCost()));
}

int ItemBase::getRepairCost() const
{
    const int maximum = getMaxDurability();
    // The test for 0 also guards the division below.
    if (maximum == 0 || !isRepairable() || durability >= maximum)
        return 0;
    const GameRules* rules = GameRules::instance();
    const int v = getValue(false);
    const float percent = rules->getRepairCostPercent(v);
    const float missing = float(maximum - durability) / float(maximum);
    // With 30 of 40 durability left, a value of 100 and a percent of 0.5, the cost is 100 * 0.5 *
    // 0.25 = 12.5, charged as 13.
    return toInt(std::ceil(double(float(v) * percent * missing)));
}

// Charges the plain item in full and only a share of what the rest adds: a plain price of 100, a
// value of 300 and a GamblePercent of 0.5 give 100 + 200 * 0.5 = 200.
int ItemBase::getGamblePrice() const
{
    const GameRules* rules = GameRules::instance();
    // For a set item or better the plain form comes from its base item's entry, not from its own.
    const DatabaseEntry* plain = isSetOrBetter() ? getBaseItemEntry() : getEntry();
    int plainArmor = 0, plainDefense = 0, low = 0, high = 0;
    float plainSpeed = 0.0f;
    readBaseCombatValues(plain, itemLevel, plainArmor, plainDefense, plainSpeed, low, high);
    // Average damage over speed: 4 to 8 at speed 2 gives 3. A speed of 0 gives 0 instead of a
    // division by zero.
    const float dps = plainSpeed > 0.0f && (low >= 1 || high >= 1) ? (float(high) + float(low)) / (2.0f * plainSpeed)
                                                                   : 0.0f;
    const float base = getBaseValue(dps, plainArmor, plainDefense);
    const int plainPrice = toInt(std::ceil(double(base * rules->getPriceIncreaseMult(base))));
    // An item worth less than its plain form gets no discount.
    const int magic = std::max(0, getValue(false) - plainPrice);
    int price = toInt(std::ceil(double(float(plainPrice) + float(magic) * rules->GamblePercent)));
    if (isStack())
        price = toInt(double(price) * double(count));
    return price;
}

bool ItemBase::isUpgradeFor(const InventoryOwner* user) const
{
    const int own = getValue(false);
    if (own <= 0 || !user)
        return false;
    const InventoryBase* inventory = user->getInventory();
    const EquipedLocation location = getEquipLocation();
    if (!inventory || location == EquipedLocation::None)
        return false;
    const ItemBase* worn = inventory->getItem(int(InventoryGroupIndex::Equipment), int(location));
    // An empty slot makes any item of positive value an upgrade; against a worn item equal value
    // is not enough.
    return !worn || worn->getValue(false) < own;
}

void ItemBase::computeTax() const
{
    // As with the value, -1 means not yet computed, so the 0 stored for an item without an
    // archetype counts as a result.
    if (tax != -1)
        return;
    const GameRules* rules = GameRules::instance();
    if (!linkedEntry || !linkedArchetype) {
        tax = 0;
        return;
    }
    tax = toInt(std::floor(
        double(rules->getPointsValueInt(ItemValueType::GuardLevelTax, getLinkedLevel()) * linkedArchetype->XpMult)));
}

int ItemBase::getTax() const
{
    // Tested ahead of the cache, so a broken item yields 0 while a tax already stored is kept for
    // when it is no longer broken.
    if (isBroken())
        return 0;
    computeTax();
    return tax;
}
