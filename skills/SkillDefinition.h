#pragma once
// The definition of a skill (database entry type Skill). Least form: what the
// game rules' loading needs; the skill system fills it in.

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"

class SkillDefinition : public SimpleData {
public:
    SkillDefinition() = default;

    // Resolves the entry's "Skill" names (base entries included) through the
    // game rules; run once every skill exists. Unknown names are skipped.
    void linkSkills();

    const Array<SkillDefinition*>& getSubSkills() const { return subSkills; }

private:
    Array<SkillDefinition*> subSkills;  // owned by the game rules
};
