#pragma once
// The server's skill list of a sentient: its skills are server skills; it
// remembers the skill its computer-run owner chose last and sums what every
// skill of the list adds to the owner's values.

#include <cstdint>

#include "rules/GameEnums.h"
#include "skills/SkillListBase.h"

class DamageList;
class Skill;
class StatusEffectBase;

class SkillList : public SkillListBase {
public:
    SkillBase* createSkill() override;
    void rebuildSkills(Sentient* owner, CharacterClass* cls) override { (void)owner, (void)cls; }

    // Scores every skill; the chosen one is the first that scores strictly
    // above every earlier one and above 0, else none.
    Skill* chooseSkill(Sentient* owner);
    Skill* getChosenSkill() const { return chosenSkill; }

    float getMaxDamageMult(const Sentient* owner, bool flag) const;
    void addStatDamage(const Sentient* owner, int kind, DamageList& list) const;
    bool allowsItemRequirement(const Sentient* owner, ItemRequirementType kind) const;
    float getDefendingDynamicStatMult(const Sentient* owner, DynamicStat stat) const;
    void addDefendingDynamicStatChange(const Sentient* owner, DynamicStat stat, int phase, float& value) const;
    // Only passive skills that enhance the skill or effect in question count.
    float getDynamicStatMult(const Sentient* owner, const Skill* skill, const StatusEffectBase* effect,
                             DynamicStat stat) const;
    void addDynamicStatChange(Sentient* owner, const Skill* skill, const StatusEffectBase* effect, DynamicStat stat,
                              int phase, float& value) const;
    // For each dynamic stat of the mask (bit n: DynamicStat n; ExtraDamage,
    // which reads the skill in use, is never summed), adds what the skills
    // give when asked with neither a skill nor an effect, in list order, to
    // changes[n] and mults[n]: the sums of the two calls above for each
    // stat, from one walk of the list.
    void sumDynamicStatsWithoutUse(const Sentient* owner, uint32_t mask, float* changes, float* mults) const;
    float getStatMult(const Sentient* owner, int stat) const;
    void addStatChanges(const Sentient* owner, int stat, int phase, int& value) const;

private:
    Skill* at(int index) const;

    Skill* chosenSkill = nullptr;
};
