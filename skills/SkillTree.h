#pragma once
// A tree of skills (database entry type SkillTree). Least form: its name,
// which class names show; the skill system fills in the rest.

#include "foundation/SimpleData.h"
#include "foundation/String.h"

class SkillTree : public SimpleData {
public:
    SkillTree() = default;

    void load(DatabaseEntry* entry) override;

    String Name;
};
