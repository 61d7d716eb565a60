/*
 * Fills a page of skills from its database entry and answers lookups by slot. Loading first resets
 * every field, so a null entry leaves an empty page and a second load does not pile up slots. The
 * key table is built once, on the first load with an entry, and serves all later ones.
 */
#include "skills/SkillTree.h"

#include "foundation/DatabaseEntry.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

void SkillTree::load(DatabaseEntry* entry)
{
    Name.clear();
    Desc.clear();
    StartingSkills = 0;
    skills.clear();
    if (!entry)
        return;
    // The entry's keys, one row each, read in order.
    using T = SkillTree;
    static const Array<KeyRow<T>> rows = [] {
        Array<KeyRow<T>> r;
        auto add = [&r](KeyRow<T> row) { r.push_back(row); };
        add({"Name", &T::Name});
        add({"Desc", &T::Desc});
        // A name without a skill keeps an empty slot.
        add({"Skill", +[](T& tree, const DatabaseEntry& e, const String& k) {
                 Array<String> names;
                 e.getValues(k, names);
                 // Names are resolved at once, so the game rules must know their skills before a
                 // tree is loaded.
                 GameRules* rules = GameRules::instance();
                 for (const String& name : names)
                     tree.skills.push_back(rules->findSkill(name));
             }});
        add({"StartingSkills", &T::StartingSkills});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
}

SkillDefinition* SkillTree::getSkillDefinition(int slot) const
{
    return slot >= 0 && slot < skills.count() ? skills[size_t(slot)] : nullptr;
}
