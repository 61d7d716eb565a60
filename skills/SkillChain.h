#pragma once
// The statistic that holds a skill's level, for the server's skills and the
// client's mirror of them alike: both link a skill to the next of its chain
// and keep the level in the statistic of the chain's last skill.

#include "rules/GameEnums.h"
#include "skills/SkillDefinition.h"

// Skill has getDefinition(), getTreeIndex(), getSlotIndex(), getLinkedSkill()
// and the class constants treeCount and slotCount. Without ownSlot the chain
// is followed to its last skill, at most one step per place of the trees: a
// chain that comes back to a skill already passed stops before it. 0 when
// the skill has no level of its own (no definition, a basic skill, no place).
template <class Skill>
int skillChainLevelStatIndex(const Skill* skill, bool ownSlot)
{
    constexpr int places = Skill::treeCount * Skill::slotCount;
    const Skill* passed[places + 1];
    int count = 0;
    for (;;) {
        const auto* definition = skill->getDefinition();
        if (!definition || definition->BasicSkill)
            return 0;
        const int tree = skill->getTreeIndex();
        const int slot = skill->getSlotIndex();
        if (unsigned(tree) >= unsigned(Skill::treeCount) || unsigned(slot) >= unsigned(Skill::slotCount))
            return 0;
        passed[count++] = skill;
        const Skill* next = ownSlot ? nullptr : skill->getLinkedSkill();
        for (int i = 0; next && i < count; ++i)
            if (passed[i] == next)
                next = nullptr;
        if (!next || count == places + 1)
            return int(CharacterStat::Skill1) + Skill::slotCount * tree + slot;
        skill = next;
    }
}
