/*
 * Extends the common skill list with what the server asks of it: picking a skill for an owner and
 * gathering what its skills add to the owner's values. The gathering methods walk the list in
 * order and leave it to each skill to decide whether it counts, so an unusable skill adds 0 or
 * nothing. Multipliers are summed from 0 and returned, while flat changes are added onto the
 * caller's value. The casts rest on createSkill being the one source of the list's objects.
 */
#include "skills/SkillList.h"

#include "skills/Skill.h"
#include "skills/SkillDefinition.h"

SkillBase* SkillList::createSkill()
{
    return new Skill;
}

// Every skill of this list was made by createSkill, so each is a Skill.
Skill* SkillList::at(int index) const
{
    return static_cast<Skill*>(getSkill(index));
}

// Clears the former choice first, so a round in which no skill scores above 0 returns null instead
// of the last winner. Priorities 0, 3, 5, 5 choose the third skill, as the fourth only equals it.
Skill* SkillList::chooseSkill(Sentient* owner)
{
    chosenSkill = nullptr;
    float best = 0.0f;
    for (int i = 0; i < getNumSkills(); ++i) {
        Skill* skill = at(i);
        if (!skill)
            continue;
        skill->evaluatePriority(owner);
        if (skill->priority > best) {
            best = skill->priority;
            chosenSkill = skill;
        }
    }
    return chosenSkill;
}

float SkillList::getMaxDamageMult(const Sentient* owner, bool flag) const
{
    float sum = 0.0f;
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* skill = at(i))
            sum += skill->getMaxDamageMult(owner, flag);
    return sum;
}

void SkillList::addStatDamage(const Sentient* owner, int kind, DamageList& list) const
{
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* skill = at(i))
            skill->addStatDamage(owner, kind, list);
}

// Stops at the first skill that allows the requirement, since a single one is enough.
bool SkillList::allowsItemRequirement(const Sentient* owner, ItemRequirementType kind) const
{
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* skill = at(i); skill && skill->allowsItemRequirement(owner, kind))
            return true;
    return false;
}

float SkillList::getDefendingDynamicStatMult(const Sentient* owner, DynamicStat stat) const
{
    float sum = 0.0f;
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* skill = at(i))
            sum += skill->getDefendingDynamicStatMult(owner, stat);
    return sum;
}

// The skill's method takes the phase before the stat, the reverse of this one.
void SkillList::addDefendingDynamicStatChange(const Sentient* owner, DynamicStat stat, int phase, float& value) const
{
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* skill = at(i))
            skill->addDefendingDynamicStatChange(owner, phase, stat, value);
}

// The false passed on marks a question about passive skills; a skill whose definition is not
// passive answers 0 to it.
float SkillList::getDynamicStatMult(const Sentient* owner, const Skill* skill, const StatusEffectBase* effect,
                                    DynamicStat stat) const
{
    float sum = 0.0f;
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* each = at(i))
            sum += each->getDynamicStatMult(false, owner, skill, effect, stat);
    return sum;
}

void SkillList::addDynamicStatChange(Sentient* owner, const Skill* skill, const StatusEffectBase* effect,
                                     DynamicStat stat, int phase, float& value) const
{
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* each = at(i))
            each->addDynamicStatChange(false, owner, skill, effect, phase, stat, value);
}

// Adds onto what the arrays already hold, so the caller sets their starting values, and both need
// room for dynamicStatCount entries.
void SkillList::sumDynamicStatsWithoutUse(const Sentient* owner, uint32_t mask, float* changes, float* mults) const
{
    // ExtraDamage can depend on the cost of the skill in use and the holder's power, which the
    // plain per-level values read below leave out.
    mask &= ~(1u << int(DynamicStat::ExtraDamage));
    for (int i = 0; i < getNumSkills(); ++i) {
        const Skill* each = at(i);
        if (!each || !each->countsWithoutUse(owner))
            continue;
        // Needs no null check: countsWithoutUse is true only for a skill that has a definition.
        const SkillDefinition* definition = each->getDefinition();
        const int level = each->getCurrentLevel();
        for (int n = 0; n < dynamicStatCount; ++n) {
            // Bit n stands for entry n of both arrays: a mask of binary 110 touches entries 1 and
            // 2 and leaves entry 0 alone, less the bit cleared above.
            if (!((mask >> n) & 1u))
                continue;
            changes[n] += definition->getDynamicStatChange(level, DynamicStat(n));
            mults[n] += definition->getDynamicStatMult(level, DynamicStat(n));
        }
    }
}

float SkillList::getStatMult(const Sentient* owner, int stat) const
{
    float sum = 0.0f;
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* skill = at(i))
            sum += skill->getStatMult(owner, stat);
    return sum;
}

void SkillList::addStatChanges(const Sentient* owner, int stat, int phase, int& value) const
{
    for (int i = 0; i < getNumSkills(); ++i)
        if (const Skill* skill = at(i))
            skill->addStatChange(owner, stat, phase, value);
}
