// Levels from statistics and the use tests that server and client share.

#include <cmath>
#include <cstdint>

#include "entities/Sentient.h"
#include "foundation/ColorSystem.h"
#include "items/ItemBase.h"
#include "items/Money.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "skills/SkillBase.h"
#include "skills/SkillDefinition.h"

// A basic skill has one level whatever MaxSkillLevel says. A result of 0 or less means no upper
// limit, as getLevelFromStatPoints and the description treat it.
int SkillDefinition::getMaxLevel() const
{
    return BasicSkill ? 1 : MaxSkillLevel;
}

// Turns points in the required statistic into a level: PointsReq buys level 1 and each further
// step buys one more. With PointsReq 10 and a step of 5, 23 points give 13 / 5 + 1 = 3.
int SkillDefinition::getLevelFromStatPoints(int points) const
{
    // This also guarantees that points - PointsReq is not negative below, so the integer division
    // rounds down.
    if (StatReq == CharacterStat::None || PointsReq == 0 || points < PointsReq)
        return 0;
    if (!perLevel)
        return 1;
    // A PerLevel definition without a positive requirement falls back to the first level's price,
    // which keeps the divisor from being 0.
    const int step = perLevel->PointsReq > 0 ? perLevel->PointsReq : PointsReq;
    // The subtraction is done in 64 bits and the result saturated, so extreme point counts cannot
    // wrap round to a negative level.
    int level = definition_limits::toInt32Saturated(double((int64_t(points) - PointsReq) / step + 1));
    const int cap = BasicSkill ? 1 : MaxSkillLevel;
    // A cap of 0 or less sets no limit.
    if (cap > 0 && level >= cap)
        level = cap;
    return level;
}

// A skill without a required statistic is bought directly, so the statistic at statIndex is itself
// the level and is returned uncapped. Otherwise the level follows from the owner's points in
// StatReq. No owner means level 0.
int SkillDefinition::getLevelForOwner(const Sentient* owner, int statIndex) const
{
    if (!owner)
        return 0;
    if (StatReq == CharacterStat::None)
        return statIndex > 0 ? owner->getStat(statIndex) : 0;  // index 0 is no skill statistic
    return getLevelFromStatPoints(owner->getStat(int(StatReq)));
}

// The same choice for a bare set of statistics, except that a basic skill is level 1 before any
// statistic is looked at.
int SkillDefinition::getLevelFromStats(const Stats& stats, int statIndex) const
{
    if (BasicSkill)
        return 1;
    if (StatReq == CharacterStat::None)
        return statIndex > 0 ? stats.getStat(statIndex) : 0;
    return getLevelFromStatPoints(stats.getStat(int(StatReq)));
}

// The points still lacking for n steps above the first level. With PointsReq 10, 5 per level and n
// = 2 the need is 20, so 13 points leave 7 missing. A surplus gives 0, never a negative number.
int SkillDefinition::getStatPointsMissing(const Stats& stats, int n) const
{
    const int64_t need = int64_t(PointsReq) + (perLevel && n > 0 ? int64_t(n) * perLevel->PointsReq : 0);
    const int64_t missing = need - stats.getStat(int(StatReq));
    return missing > 0 ? definition_limits::toInt32Saturated(double(missing)) : 0;
}

// The weapon test comes before all others, so wrong hands are reported even if power or range
// would fail too. Otherwise the result is that of checkUse.
int SkillDefinition::checkUseInHands(const ItemBase* primaryHand, const ItemBase* secondaryHand, const EntityBase* user,
                                     const Stats& stats, const EntityBase* target, uint32_t stateFlags, int L,
                                     bool ignoreStates) const
{
    // The code the use results give a weapon or shield the skill does not allow.
    constexpr int wrongHands = 16;
    if (!meetsWeaponRequirement(primaryHand, secondaryHand))
        return wrongHands;
    return checkUse(user, stats, target, stateFlags, L, ignoreStates);
}

// Returns 0 if the skill can be used, or else the code of the first test that fails. The order
// therefore decides which reason the player gets when several apply.
int SkillDefinition::checkUse(const EntityBase* user, const Stats& stats, const EntityBase* target, uint32_t stateFlags,
                              int L, bool ignoreStates) const
{
    if (stats.getStat(int(CharacterStat::Power)) < getPower(L))
        return 6;
    if (stats.getStat(int(CharacterStat::Stamina)) < getStamina(L))
        return 7;
    // The null tests must stay in front, as the calls after them dereference both user and target.
    if (NeedsEnemy && (!target || !user || !user->canAttack(target) || target->isDead()))
        return 8;
    if (NeedsDeadBody && (!target || !target->isCorpse()))
        return 9;
    if (NeedsLockAbleObject && (!target || target->isDead() || !target->isLockable()))
        return 10;
    // Having a target is all that counts as combat here.
    if (CombatOnly && !target)
        return 11;
    // States are tested before range although their code is the higher one: a skill that fails
    // both reports 13.
    if (!ignoreStates && !meetsStateRequirements(stateFlags))
        return 13;
    // A missing target fails here with 12 even if the skill asked for none above, unless it is
    // marked AlwaysWorks or Self.
    if (!isTargetInRange(user, target))
        return 12;
    return 0;
}

// Tests distance and then direction. AlwaysWorks and Self skip both and need neither user nor
// target.
bool SkillDefinition::isTargetInRange(const EntityBase* user, const EntityBase* target) const
{
    if (AlwaysWorks || Self)
        return true;
    if (!user || !target)
        return false;
    // A bound of 0 or less is switched off, and both bounds are inclusive. With neither set the
    // distance is not computed at all.
    if (MinRange > 0.0f || MaxRange > 0.0f) {
        const float d = user->distanceTo(target, true);
        if ((MinRange > 0.0f && d < MinRange) || (MaxRange > 0.0f && d > MaxRange))
            return false;
    }
    // A full circle or more lets every direction through, whatever the rounding of its cosine.
    if (LineOfSightDegrees > 0.0f && LineOfSightDegrees < 360.0f) {
        // Both vectors must have unit length, because their dot product is compared with a cosine.
        Vector2 ahead = Math::getDirectionVector(GridDirection(user->getFacing()));
        ahead.normalize();
        Vector2 toTarget = target->getPosition() - user->getPosition();
        toTarget.normalize();
        // LineOfSightDegrees is the whole cone, so half of it lies on either side. 90 degrees give
        // about 0.785 radians with cosine 0.707; a target 50 degrees off the facing has a dot
        // product of 0.643 and is refused.
        const float halfAngle = 0.5f * LineOfSightDegrees * 2.0f * float(M_PI) / 360.0f;
        if (ahead.dot(toTarget) < std::cos(halfAngle))
            return false;
    }
    return true;
}

// The widening works one way: a listed two-handed kind does not accept the one-handed weapon. An
// empty list matches nothing, so the caller has to treat it as no requirement.
bool SkillDefinition::weaponTypeMatches(ItemRequirementType kind) const
{
    for (ItemRequirementType listed : WeaponType) {
        if (listed == kind)
            return true;
        // A one-handed kind also stands for its two-handed form.
        if ((listed == ItemRequirementType::WeaponAxe && kind == ItemRequirementType::WeaponAxeTwoHanded) ||
            (listed == ItemRequirementType::WeaponSword && kind == ItemRequirementType::WeaponSwordTwoHanded) ||
            (listed == ItemRequirementType::WeaponMace && kind == ItemRequirementType::WeaponMaceTwoHanded))
            return true;
    }
    return false;
}

// The main hand answers for the weapon list and the other hand for the shield; an empty hand fails
// whichever requirement applies to it.
bool SkillDefinition::meetsWeaponRequirement(const ItemBase* primaryHand, const ItemBase* secondaryHand) const
{
    if (!WeaponType.empty() && (!primaryHand || !weaponTypeMatches(primaryHand->itemRequirement)))
        return false;
    if (RequiresShield && (!secondaryHand || secondaryHand->itemRequirement != ItemRequirementType::Shield))
        return false;
    return true;
}

// A narrower band than isTargetInRange, so that a small movement does not put the target out of
// reach at once. Direction is not looked at.
bool SkillDefinition::isSafelyInRange(const Sentient* user, const Sentient* target) const
{
    if (!user || !target)
        return false;
    if (MinRange <= 0.0f && MaxRange <= 0.0f)
        return true;
    const float d = user->distanceTo(target, true);
    const GameRules* rules = GameRules::instance();
    const float g = 2.0f * rules->GridSize;
    const float shortened = 0.75f * MaxRange;
    // The far limit is two grid cells, held between 75% and 100% of MaxRange. For MaxRange 100,
    // cells adding up to 80 give 80 and 60 gives 75; 120 would pass the real range, so 75 is used.
    // With MaxRange 0 the limit becomes 0 and is not tested.
    const float limit = g > MaxRange ? shortened : (g > shortened ? g : shortened);
    // The near limit moves outwards by a quarter: MinRange 20 asks for 25.
    const float nearest = 1.25f * MinRange;
    if (nearest > 0.0f && d < nearest)
        return false;
    if (limit > 0.0f && d > limit)
        return false;
    return true;
}

// One set bit in common satisfies the first mask, while the second needs all its bits. With flags
// 0b0100, a mask of 0b0110 passes as the first and fails as the second. A mask of 0 asks for
// nothing.
bool SkillDefinition::meetsStateRequirements(uint32_t stateFlags) const
{
    if (RequiredEntityStateOne != 0 && (RequiredEntityStateOne & stateFlags) == 0)
        return false;
    if (RequiredEntityStateAll != 0 && (RequiredEntityStateAll & stateFlags) != RequiredEntityStateAll)
        return false;
    return true;
}

// Uses up the states the skill asked for. Every state in either mask is cleared, not only the one
// that satisfied RequiredEntityStateOne.
void SkillDefinition::clearRequiredStates(Sentient* entity) const
{
    const uint32_t mask = RequiredEntityStateOne | RequiredEntityStateAll;
    if (!entity || mask == 0)
        return;
    for (int s = 0; s < entityStateCount; ++s) {
        const EntityState state = EntityState(s);
        // Being hidden and having enemies are not used up by a skill.
        if (state == EntityState::Stealthed || state == EntityState::EnemyStealthed || state == EntityState::HasEnemies)
            continue;
        // The state's number is its bit position, the same layout the requirement masks are tested
        // with.
        if (mask & (1u << unsigned(s)))
            entity->setStateFlag(int(state), false);
    }
}

// Both bounds are inclusive, and a bound of 0 or less is switched off.
bool SkillDefinition::meetsMorale(float morale) const
{
    if (MinMorale > 0.0f && morale < MinMorale)
        return false;
    if (MaxMorale > 0.0f && morale > MaxMorale)
        return false;
    return true;
}

// The bounds are compared with a fraction, not a percentage: 30 of 120 health is 0.25 and passes a
// MinHealthPercent of 0.25.
bool SkillDefinition::meetsHealthShare(float health, float maximum) const
{
    // Rejected even if no bound is set, and before the division.
    if (maximum <= 0.0f)
        return false;
    const float share = health / maximum;
    if (MinHealthPercent > 0.0f && share < MinHealthPercent)
        return false;
    if (MaxHealthPercent > 0.0f && share > MaxHealthPercent)
        return false;
    return true;
}

// Decided by the definition's own maximum values, without any level. Direct damage goes before
// projectile damage, and a skill with neither counts as physical.
DamageType SkillDefinition::getMainDamageType() const
{
    if (MaxDamage > 0.0f)
        return DamageType_;
    if (ProjMaxDamage > 0.0f)
        return ProjDamageType;
    return DamageType::Physical;
}

// An exact comparison, without the two-handed widening of weaponTypeMatches.
bool SkillDefinition::hasItemRequirement(ItemRequirementType kind) const
{
    for (ItemRequirementType listed : ItemRequirement)
        if (listed == kind)
            return true;
    return false;
}

// One match in either list is enough, and both lists are compared by address, so the definition or
// entry must be the very same object.
bool SkillDefinition::enhances(const SkillBase* skill, const DatabaseEntry* statusEffectEntry, bool strict) const
{
    // A skill that names nothing enhances everything, even with both arguments null. Strict
    // callers want only an explicit mention.
    if (!strict && enhancedSkills.empty() && EnhanceStatusEffect.empty())
        return true;
    if (!skill && !statusEffectEntry)
        return false;
    if (skill)
        for (const SkillDefinition* enhanced : enhancedSkills)
            if (enhanced == skill->getDefinition())
                return true;
    if (statusEffectEntry)
        for (const DatabaseEntry* entry : EnhanceStatusEffect)
            if (entry == statusEffectEntry)
                return true;
    return false;
}

void SkillDefinition::appendRequiredLevelText(bool onlyIfConstant, int L, const Stats& stats, String& text) const
{
    const int required = getMinCharLevel(L);
    if (required < 1)
        return;
    // Levels 1 and 2 are compared to tell whether the requirement varies. The description asks for
    // the constant case in its head and for the unconditional one in each level's block.
    if (onlyIfConstant && getMinCharLevel(1) != getMinCharLevel(2))
        return;
    // Kept in a variable because the colour opened before the text must be closed after it under
    // the same condition.
    const bool short_ = stats.getStat(int(CharacterStat::Level)) < required;
    if (short_)
        text += ColorSystem::getColorCode(ColorType::Red);
    text.appendFormat("\n$$RequiresLevel$$ %d", required);
    text += "\n";
    if (short_)
        text += ColorSystem::getColorCode(ColorType::Pop);
}

// Giving back a level returns the points its purchase cost and takes money for it.
void SkillDefinition::appendDecreaseCostText(const Stats& stats, int statIndex, String& text) const
{
    const int L = getLevelFromStats(stats, statIndex);
    // The price of the current level: BaseCost 2 with an increase of 1 gives 2 + 3 = 5 at level 4,
    // the amount appendSkillIncreaseCostText asks at level 3. Levels that come from a statistic
    // return no points.
    const int regained =
        StatReq == CharacterStat::None
            ? definition_limits::addSaturated(BaseCost, definition_limits::mulSaturated(L - 1, CostIncreasePerLevel))
            : 0;
    const GameRules* rules = GameRules::instance();
    // Three times the training price, floored before the multiplication: 10.9 becomes 30, not 32.
    const int money = 3 * int(std::floor(rules->getPointsValueInt(ItemValueType::Training, regained)));
    text += "$$CostToDecrease$$:";
    text += ColorSystem::getColorCode(stats.getStat(int(CharacterStat::Money)) < money ? ColorType::Red
                                                                                       : ColorType::Green);
    text += "\n  $$Money$$: ";
    text += formatMoney(money, false);
    text += ColorSystem::getColorCode(ColorType::Pop);
    text.appendFormat("\n  $$SkillPointsRegained$$: %d", regained);
}

// How many levels can be bought in a row when each costs increase more than the last. A first cost
// of 2 rising by 1 turns 10 points into 3 levels, for 2 + 3 + 4 = 9.
int getLevelsForPoints(int firstCost, int increase, int points)
{
    int levels = 0;
    // Kept in 64 bits so that the rising cost does not overflow.
    int64_t cost = firstCost;
    int64_t left = points;
    // A constant price is settled by one division instead of a loop with one turn per level.
    if (increase == 0 && cost > 0)
        return left > 0 ? int(left / cost) : 0;  // the same price every time
    for (;;) {
        // A free level that never gets dearer would be bought without end.
        if (cost <= 0 && increase <= 0)
            break;
        // Tested before paying, so a level that can be paid only in part is not counted.
        if (left < cost)
            break;
        left -= cost;
        ++levels;
        cost += increase;
    }
    return levels;
}
