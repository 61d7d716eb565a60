/*
 * Answers what can be asked of a skill from its definition and its owner: level, learned or not,
 * price, reuse, and whether hands and target allow a use. getLevel is the hub, since the reuse
 * time, the damage multiplier and the use check all take their level from it. startReuseTimer
 * begins a wait, think runs it down and getReuseFraction reports what is left. Without a
 * definition the tests answer false and the numbers fall back to fixed values, so a skill can be
 * asked before its definition is set.
 */
#include "skills/SkillBase.h"

#include "entities/Sentient.h"
#include "items/ItemBase.h"
#include "rules/DefinitionLimits.h"
#include "skills/SkillChain.h"
#include "skills/SkillDefinition.h"
#include "skills/StatusEffectDefinition.h"

SkillBase::SkillBase()
{
    reuseTimer.setRegistered();
}

void SkillBase::think(float seconds)
{
    reuseTimer.update(seconds);
}

int SkillBase::getLevelStatIndex(bool ownSlot) const
{
    return skillChainLevelStatIndex(this, ownSlot);
}

// The sources are tried in order: an explicit level, then 1 for a basic skill, then the owner's
// statistic. An explicit level wins even without a definition. Since -1 marks it as unset, 0 is a
// real explicit level.
int SkillBase::getLevel(bool ownSlot) const
{
    if (explicitLevel != -1)
        return explicitLevel;
    if (!definition)
        return 0;
    if (definition->BasicSkill)
        return 1;
    if (!owner)
        return 0;
    return definition->getLevelForOwner(owner, getLevelStatIndex(ownSlot));
}

// Judges the sentient passed in, not the stored owner, and does not look at the explicit level.
bool SkillBase::isLearned(const Sentient* who) const
{
    if (!definition)
        return false;
    if (definition->BasicSkill)
        return true;
    if (!who)
        return false;
    if (definition->StatReq == CharacterStat::None) {
        const int index = getLevelStatIndex(false);
        // Index 0 means that no statistic holds the level, so it must be ruled out before getStat
        // is asked.
        return index > 0 && who->getStat(index) > 0;
    }
    // A skill tied to a statistic is learned by reaching a threshold, not by spending points: with
    // PointsReq 20, a value of 20 is enough and 19 is not.
    return who->getStat(int(definition->StatReq)) >= definition->PointsReq;
}

int SkillBase::getCost(int level) const
{
    if (!definition || definition->StatReq != CharacterStat::None)
        return 0;
    // Never below 0: raising a skill never pays the player.
    const int64_t cost = int64_t(definition->BaseCost) + int64_t(level) * int64_t(definition->CostIncreasePerLevel);
    // With BaseCost 1 and an increase of 2, level 3 costs 1 + 3 * 2 = 7; with 2 and -1, level 5
    // gives -3 and so costs 0. The sum is made in 64 bits so that large definition values cannot
    // overflow before they are limited to an int.
    return cost < 0 ? 0 : definition_limits::toInt32Saturated(double(cost));
}

void SkillBase::startReuseTimer()
{
    if (definition)
        reuseTimer.start(definition->getReuseTime(getLevel(false)));
}

float SkillBase::getReuseFraction() const
{
    if (!definition || !reuseTimer.isActive() || reuseTimer.isExpired())
        return 0.0f;
    // The whole time is worked out again at the present level, not remembered from the start of
    // the wait. With 3 seconds left of 12 the result is 0.25, and a total of 0 gives 0 instead of
    // a division by zero.
    const float total = definition->getReuseTime(getLevel(false));
    return total != 0.0f ? reuseTimer.getRemaining() / total : 0.0f;
}

float SkillBase::getDamageMultAtLevel(DamageType type) const
{
    return definition ? definition->getDamageMult(getLevel(false), type) : 0.0f;
}

bool SkillBase::weaponTypeMatches(ItemRequirementType kind) const
{
    return definition && definition->weaponTypeMatches(kind);
}

bool SkillBase::meetsWeaponRequirement(const Sentient* who) const
{
    if (!definition)
        return false;
    // Most skills ask for no weapon and no shield: then the hands need no look.
    if (definition->WeaponType.empty() && !definition->RequiresShield)
        return true;
    // Without a sentient both hands count as empty, and the definition decides on two null items.
    const int equipment = int(InventoryGroupIndex::Equipment);
    const ItemBase* primary = who ? who->getInventoryItem(equipment, int(EquipedLocation::HandPrimary)) : nullptr;
    const ItemBase* secondary = who ? who->getInventoryItem(equipment, int(EquipedLocation::HandSecondary)) : nullptr;
    return definition->meetsWeaponRequirement(primary, secondary);
}

bool SkillBase::hasItemRequirement(ItemRequirementType kind) const
{
    return definition && definition->hasItemRequirement(kind);
}

int SkillBase::checkUse(const Sentient* user, const Stats& stats, const Entity* target, uint32_t stateFlags,
                        bool ignoreStates) const
{
    // 1 is the number of SkillUseResult::NotReady; this shared form returns plain integers.
    if (!definition)
        return 1;
    const int equipment = int(InventoryGroupIndex::Equipment);
    const ItemBase* primary = user ? user->getInventoryItem(equipment, int(EquipedLocation::HandPrimary)) : nullptr;
    const ItemBase* secondary = user ? user->getInventoryItem(equipment, int(EquipedLocation::HandSecondary)) : nullptr;
    return definition->checkUseInHands(primary, secondary, user, stats, target, stateFlags, getLevel(false),
                                       ignoreStates);
}

bool SkillBase::needsEnemy() const
{
    return definition && definition->NeedsEnemy;
}
bool SkillBase::needsDeadBody() const
{
    return definition && definition->NeedsDeadBody;
}
bool SkillBase::needsFriend() const
{
    return definition && definition->NeedsFriend;
}
bool SkillBase::needsLockableObject() const
{
    return definition && definition->NeedsLockAbleObject;
}
bool SkillBase::stopsAttacking() const
{
    return definition && definition->StopAttacking;
}
bool SkillBase::isSpell() const
{
    return definition && definition->Spell;
}
bool SkillBase::hasProjectile() const
{
    return definition && !definition->Projectile.empty();
}
bool SkillBase::hasStateRequirements() const
{
    return definition && definition->RequiredEntityStateOne != 0;
}

bool SkillBase::needsDistractedEnemy() const
{
    if (!definition)
        return false;
    // The state numbers are bit positions, so a state numbered 3 would be the mask value 8. One of
    // the three bits in the requirement is enough.
    const uint32_t distracted = (1u << unsigned(EntityState::EnemyMinorDistraction)) |
                                (1u << unsigned(EntityState::EnemyDecentDistraction)) |
                                (1u << unsigned(EntityState::EnemyMajorDistraction));
    return (definition->RequiredEntityStateOne & distracted) != 0;
}

bool SkillBase::isTargeted(const Sentient* user) const
{
    // A user that cannot turn has no targeted skills, not even those for lockable objects. A null
    // user skips this test, and the definition alone decides.
    if (!definition || (user && !user->canTurn()))
        return false;
    // A skill that reaches all enemies or always works does not depend on one chosen enemy, so
    // needing an enemy does not make it targeted.
    return (definition->NeedsEnemy && !definition->AllEnemies && !definition->AlwaysWorks) ||
           definition->NeedsLockAbleObject;
}

DatabaseEntry* SkillBase::getStatusEffectEntry() const
{
    return definition && definition->statusEffect ? definition->statusEffect->getEntry() : nullptr;
}

bool SkillBase::distracts() const
{
    return definition && definition->statusEffect && definition->statusEffect->isDistracting();
}

bool SkillBase::causesCriticalHit() const
{
    if (!definition)
        return false;
    // One multiplier above 0 is enough. The level is fixed, so the answer is the same for an owner
    // who has not learned the skill.
    return definition->getDynamicStatMult(1, DynamicStat::CriticalHit) > 0.0f ||
           definition->getDynamicStatMult(1, DynamicStat::CriticalHeal) > 0.0f ||
           definition->getDynamicStatMult(1, DynamicStat::MagicCriticalHit) > 0.0f ||
           (definition->statusEffect && definition->statusEffect->causesCriticalHit());
}

bool SkillBase::causesCrushingBlow() const
{
    if (!definition)
        return false;
    return definition->getDynamicStatMult(1, DynamicStat::CrushingBlow) > 0.0f ||
           definition->getDynamicStatMult(1, DynamicStat::MagicCrushingBlow) > 0.0f ||
           (definition->statusEffect && definition->statusEffect->causesCrushingBlow());
}

bool SkillBase::causesDeepWounds() const
{
    if (!definition)
        return false;
    // Deep wounds are looked up under a single statistic, while the two tests above also ask for a
    // magic form.
    return definition->getDynamicStatMult(1, DynamicStat::DeepWounds) > 0.0f ||
           (definition->statusEffect && definition->statusEffect->causesDeepWounds());
}
