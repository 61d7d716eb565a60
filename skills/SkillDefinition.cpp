#include "skills/SkillDefinition.h"

#include "foundation/DatabaseEntry.h"
#include "rules/GameRules.h"

void SkillDefinition::linkSkills()
{
    subSkills.clear();
    const DatabaseEntry* entry = getEntry();
    GameRules* rules = GameRules::instance();
    if (!entry || !rules)
        return;
    Array<String> names;
    entry->getValues("Skill", names);
    for (const String& name : names)
        if (SkillDefinition* skill = rules->findSkill(name))
            subSkills.push_back(skill);
}
