#include "skills/SkillTree.h"

#include "foundation/DatabaseEntry.h"
#include "rules/GameRules.h"

void SkillTree::load(DatabaseEntry* entry)
{
    Name.clear();
    Desc.clear();
    StartingSkills = 0;
    skills.clear();
    if (!entry)
        return;
    Name = entry->getString("Name");
    Desc = entry->getString("Desc");
    Array<String> names;
    entry->getValues("Skill", names);
    GameRules* rules = GameRules::instance();
    for (const String& name : names)
        skills.push_back(rules ? rules->findSkill(name) : nullptr);
    StartingSkills = entry->getInt("StartingSkills", 0);
}

SkillDefinition* SkillTree::getSkillDefinition(int slot) const
{
    return slot >= 0 && slot < skills.count() ? skills[size_t(slot)] : nullptr;
}
