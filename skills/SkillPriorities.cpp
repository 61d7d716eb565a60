// How a computer-run owner scores its skills: a priority from the skill's
// kind and base priority, the owner's enemy and the situation, with a small
// random share so that equal skills take turns; and whom to use it on.

#include "entities/Actor.h"
#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/Random.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"

namespace {

// The share of damage of the skill's main kind that the enemy's resistance takes away.
float resistanceShare(const SkillDefinition& d, const Sentient* holder, const Sentient* enemy)
{
    // The holder must not be null here; evaluatePriority has already turned a null one away before
    // it asks for a share.
    const GameRules* rules = GameRules::instance();
    if (!enemy)
        return 0.0f;
    // The damage type is used as an offset from the physical resistance, so the resistance stats
    // must stay in the same order as the damage types. A type whose sum falls outside the range up
    // to ResistanceMagic counts as unresisted.
    const int stat = int(CharacterStat::ResistancePhysical) + int(d.getMainDamageType());
    if (stat < int(CharacterStat::ResistancePhysical) || stat > int(CharacterStat::ResistanceMagic))
        return 0.0f;
    return rules->getResistanceReduction(enemy->getStat(stat), holder->getStat(CharacterStat::Level));
}

// False as well for a skill that names no status effect, so such a skill scores 0 as a Dot or
// Debuff and finds nobody to buff.
bool canTakeEffect(const Skill& skill, Sentient* holder, Sentient* candidate)
{
    const DatabaseEntry* entry = skill.getStatusEffectEntry();
    return entry && candidate && candidate->canAddStatusEffectByName(entry->getName(), holder);
}

// An actor may hide unless it is a townsfolk or someone a quest leads around.
bool mayHide(const Sentient* holder)
{
    const Actor* actor = Actor::cast(holder);
    if (!actor)
        return true;
    if (actor->getNpcType() != NpcType::None)
        return false;
    const MonsterArchetype* archetype = actor->getArchetype();
    return !archetype || !(archetype->CanBeRescued || archetype->CanReceiveDelivery || archetype->CanBeEscorted);
}

}  // namespace

// The score is left in priority, which is cleared first so that each early return leaves 0 and not
// the score of an earlier round.
void Skill::evaluatePriority(Sentient* holder)
{
    priority = 0.0f;
    if (!definition || !isUseCheckReady() || !holder || !isReady() || definition->Passive)
        return;
    const SkillDefinition& d = *definition;
    Sentient* enemy = Sentient::cast(holder->getEnemy());
    if (d.SaveForToughEnemies && !Sentient::isImportant(enemy))
        return;
    // Asks the same check that a real new use goes through, so a skill that could not be used on
    // the current enemy is not scored.
    if (checkUse(holder, enemy, SkillUseStage::New, false) != SkillUseResult::Usable)
        return;
    const float base = d.BasePriority;
    float value = 0.0f;
    switch (d.SkillType_) {
    case SkillType::Dot:
        if (!enemy)
            return;
        // The enemy's lost health lowers the score, as a slow effect pays off less on a foe near
        // death. With base 0.8, health at 0.7 and a resistance share of 0.25 the value is (0.8 -
        // 0.3) * 0.75 = 0.375. It turns negative once the lost share exceeds the base.
        if (canTakeEffect(*this, holder, enemy))
            value = (base - (1.0f - enemy->getHealthFraction())) * (1.0f - resistanceShare(d, holder, enemy));
        break;
    case SkillType::DirectDamage:
        if (!enemy)
            return;
        value = base * (1.0f - resistanceShare(d, holder, enemy));
        break;
    case SkillType::Situational:
        // A skill whose required status is Normal scores 0 here, whatever state the enemy is in.
        if (d.RequiredEnemyStatus != StatusType::Normal && enemy && enemy->checkStatus(d.RequiredEnemyStatus))
            value = base;
        break;
    case SkillType::Finish:
        if (enemy) {
            const float share = enemy->getHealthFraction();
            // The base priority plays no part: 1 below a tenth of health, 0.75 from there to below
            // a fifth, otherwise 0.
            value = share < 0.1f ? 1.0f : share < 0.2f ? 0.75f : 0.0f;
        }
        break;
    case SkillType::Heal:
        if (Sentient* ally = findLowestHealthAlly(holder)) {
            const int missing = ally->maxHealth - ally->health;
            // A wound smaller than the heal scores 0, so no healing is wasted. With base 1.0, an
            // ally at 40 of 100 and a heal of 50, 60 is missing and the value is 1.0 - 0.4 = 0.6.
            value = missing < getHeal(holder, ally) ? 0.0f : base - ally->getHealthFraction();
        }
        break;
    case SkillType::Buff:
        value = findBuffTarget(holder) ? base : 0.0f;
        break;
    case SkillType::Debuff:
        if (!enemy)
            return;
        value = canTakeEffect(*this, holder, enemy) ? base : 0.0f;
        break;
    case SkillType::Stealth:
        value = holder->hasStateFlag(int(EntityState::Stealthed)) || !mayHide(holder) ? 0.0f : base;
        break;
    case SkillType::Simple:
        value = base;
        break;
    }
    // Hide and Unhide replace whatever the kind gave, and Unhide wins when both are set. The kinds
    // that returned above for want of an enemy never get this far.
    if (d.Unhide)
        value = holder->isHidden() ? 1.0f : 0.0f;
    else if (d.Hide)
        value = holder->isHidden() ? 0.0f : 1.0f;
    priority = value;
    // The random share is at most a twentieth: 0.8 ends between 0.8 and 0.84. A score of zero or
    // less gets none, so chance cannot lift it.
    if (priority > 0.0f)
        priority += Random::getFloat(0.05f * priority);
}

// Compares shares and not points: an ally at 90 of 300 comes before one at 40 of 100. On a tie the
// first found stays. Null when nobody living is hurt.
Sentient* Skill::findLowestHealthAlly(Sentient* holder) const
{
    if (!holder || !definition)
        return nullptr;
    Array<Sentient*> allies;
    holder->getNearbyAllies(allies, definition->MaxRange);
    Sentient* lowest = nullptr;
    for (Sentient* ally : allies) {
        if (!ally || ally->isDead() || !(ally->getHealthFraction() < 1.0f))
            continue;
        if (!lowest || ally->getHealthFraction() < lowest->getHealthFraction())
            lowest = ally;
    }
    return lowest;
}

// Takes the first candidate that can receive the effect, not the one in greatest need.
Sentient* Skill::findBuffTarget(Sentient* holder) const
{
    if (!holder || !definition || !getStatusEffectEntry())
        return nullptr;
    Array<Sentient*> candidates;
    // A holder with neither leader nor followers skips the search and can only buff itself.
    if (holder->hasLeaderOrFollowers())
        holder->getNearbyAllies(candidates, definition->MaxRange);
    bool hasSelf = false;
    for (Sentient* c : candidates)
        hasSelf = hasSelf || c == holder;
    // The holder is tried last, and only if the search did not already list it.
    if (!hasSelf)
        candidates.push_back(holder);
    for (Sentient* c : candidates)
        if (c && !c->isDead() && canTakeEffect(*this, holder, c))
            return c;
    return nullptr;
}

// Heal and Buff repeat the searches made for the score, so the answer fits the present moment and
// can be null, or someone else, if the allies have changed since. Self is looked at only for the
// other kinds.
Entity* Skill::getAITarget(Sentient* holder)
{
    if (!definition || !holder)
        return nullptr;
    switch (definition->SkillType_) {
    case SkillType::Heal:
        return findLowestHealthAlly(holder);
    case SkillType::Buff:
        return findBuffTarget(holder);
    default:
        break;
    }
    if (definition->Self)
        return holder;
    return holder->getEnemy();
}
