#include "skills/SkillTree.h"

#include "foundation/DatabaseEntry.h"

void SkillTree::load(DatabaseEntry* entry)
{
    Name = entry ? entry->getString("Name") : String();
}
