#pragma once
// A page of skills that a character learns together (database entry type
// SkillTree): its name, description, how many of its first skills a new
// character starts with, and its skills by slot.

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"

class SkillDefinition;

class SkillTree : public SimpleData {
public:
    SkillTree() = default;
    ~SkillTree() override = default;

    void load(DatabaseEntry* entry) override;

    // Null outside the slots or for a slot whose name named no skill.
    SkillDefinition* getSkillDefinition(int slot) const;
    int getNumSlots() const { return skills.count(); }

    String Name;
    String Desc;
    int StartingSkills = 0;
    // Every value of "Skill" makes a slot, so a misspelt name keeps the
    // skills after it in their places.
    Array<SkillDefinition*> skills;  // owned by the game rules
};
