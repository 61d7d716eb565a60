/*
 * Keeps the skills of one owner and answers lookups and sums over them. Skills come in by two ways
 * that both end in addSkill: a rebuild from the trees of a class, or single additions by name,
 * which switch off the rebuild that update would otherwise do. Derived lists supply the skill
 * objects through createSkill and get a call once a rebuild is complete. The power and attribute
 * sums share one walk over the skills the owner can use, so a skill that is not learned or lacks
 * its weapon adds nothing.
 */
#include "skills/SkillListBase.h"

#include "entities/Sentient.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/SkillBase.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillTree.h"

SkillListBase::~SkillListBase()
{
    skills.deleteMembers();
}

// Any index outside 0 to count - 1 gives null, negative ones included, so callers may pass an
// unchecked index.
SkillBase* SkillListBase::getSkill(int index) const
{
    return index >= 0 && index < skills.count() ? skills[size_t(index)] : nullptr;
}

SkillBase* SkillListBase::findSkill(int treeIndex, int slotIndex) const
{
    for (SkillBase* skill : skills)
        if (skill->getTreeIndex() == treeIndex && skill->getSlotIndex() == slotIndex)
            return skill;
    return nullptr;
}

SkillBase* SkillListBase::findSkillByName(const String& name) const
{
    for (SkillBase* skill : skills)
        if (skill->getDefinition() && skill->getDefinition()->getEntryName() == name)
            return skill;
    return nullptr;
}

SkillBase* SkillListBase::findSkillByDefinition(const SkillDefinition* definition) const
{
    for (SkillBase* skill : skills)
        if (skill->getDefinition() == definition)
            return skill;
    return nullptr;
}

// Gives back the skill already held for this definition, or makes a new one. A found skill is
// still given its place, built and bound to the owner again, so repeated calls refresh it rather
// than add a second. Null comes back for a null definition or when createSkill makes nothing, and
// the list is then unchanged.
SkillBase* SkillListBase::addSkill(SkillDefinition* definition, Sentient* owner, int treeIndex, int slotIndex,
                                   bool skipLookup)
{
    if (!definition)
        return nullptr;
    // skipLookup spares the search through the list; the caller must then accept that a definition
    // already held gets another skill.
    SkillBase* skill = skipLookup ? nullptr : findSkillByDefinition(definition);
    if (!skill) {
        skill = createSkill();
        if (!skill)
            return nullptr;
        skills.push_back(skill);
    }
    skill->setDefinition(definition);
    skill->setPlace(treeIndex, slotIndex);
    skill->build();
    skill->setParent(owner);
    return skill;
}

SkillBase* SkillListBase::addSkillByName(const String& name, Sentient* owner, int treeIndex, int slotIndex)
{
    // Set before the name is looked up, so even a name that gives no skill stops update from
    // rebuilding the list.
    fixedList = true;
    GameRules* rules = GameRules::instance();
    return addSkill(rules->findSkill(name), owner, treeIndex, slotIndex, false);
}

void SkillListBase::rebuild(Sentient* owner, CharacterClass* cls)
{
    // A list rebuilt for its own class again keeps its skills and finds them
    // by definition instead of adding each a second time.
    const bool fresh = cls != builtForClass;
    // Skills of another class are deleted and their pointers dropped before new ones are added;
    // lookups would otherwise reach freed objects. A null class after a real one thus leaves the
    // list empty.
    if (fresh) {
        skills.deleteMembers();
        skills.clear();
    }
    if (cls) {
        for (int i = 0; i < cls->skillTrees.count(); ++i) {
            const SkillTree* tree = cls->getSkillTree(i, owner);
            // A missing tree is skipped but still uses up its index, so the tree index stored in
            // each skill stays that of the class.
            if (!tree)
                continue;
            for (int j = 0; j < tree->getNumSlots(); ++j)
                addSkill(tree->getSkillDefinition(j), owner, i, j, fresh);
        }
    }
    // Links are set in a second pass because a linked skill may sit in a later slot or tree and
    // would not be found while the list is still filling.
    for (SkillBase* skill : skills) {
        const SkillDefinition* definition = skill->getDefinition();
        if (definition && !definition->Linked.empty())
            skill->setLinkedSkill(findSkillByName(definition->Linked));
    }
    // Recorded before the hook runs, so rebuildSkills already sees the new class, and the next
    // update with the same class does not rebuild.
    builtForClass = cls;
    rebuildSkills(owner, cls);
}

// Without a class the skills don't advance either. After a rebuild, the new skills get their first
// think in the same call.
bool SkillListBase::update(float seconds, Sentient* owner, CharacterClass* cls)
{
    if (!cls)
        return false;
    bool rebuilt = false;
    if (!fixedList && cls != builtForClass) {
        rebuild(owner, cls);
        rebuilt = true;
    }
    for (SkillBase* skill : skills)
        skill->think(seconds);
    return rebuilt;
}

// Start with position at -1 and pass it back unchanged to go on. A hit stores its index; the end
// stores the count, so a further call finds nothing again. On false, skill keeps its old value.
bool SkillListBase::nextUsableSkill(const Sentient* owner, int& position, SkillBase*& skill) const
{
    for (int i = position + 1; i < skills.count(); ++i) {
        SkillBase* candidate = skills[size_t(i)];
        if (candidate->getDefinition() && candidate->meetsWeaponRequirement(owner) && candidate->isLearned(owner)) {
            position = i;
            skill = candidate;
            return true;
        }
    }
    position = skills.count();
    return false;
}

namespace {

// The sum of a per-level value over the owner's usable skills, each at its own level.
template <typename Value>
float sumUsable(const SkillListBase& list, const Sentient* owner, Value value)
{
    float sum = 0.0f;
    int position = -1;
    SkillBase* skill = nullptr;
    // Dereferencing the definition is sound here, as nextUsableSkill passes over skills without
    // one.
    while (list.nextUsableSkill(owner, position, skill))
        sum += value(*skill->getDefinition(), skill->getLevel(false));
    return sum;
}

}  // namespace

float SkillListBase::getPowerGainOnKill(const Sentient* owner) const
{
    return sumUsable(*this, owner, [](const SkillDefinition& d, int L) { return d.getPowerGainOnKill(L); });
}

float SkillListBase::getPowerGainWhenHit(const Sentient* owner) const
{
    return sumUsable(*this, owner, [](const SkillDefinition& d, int L) { return d.getPowerGainWhenHit(L); });
}

float SkillListBase::getPowerGainWhenDefending(const Sentient* owner, AvoidanceKind kind) const
{
    if (kind == AvoidanceKind::Block)
        return sumUsable(*this, owner, [](const SkillDefinition& d, int L) { return d.getPowerGainWhenBlock(L); });
    if (kind == AvoidanceKind::Parry)
        return sumUsable(*this, owner, [](const SkillDefinition& d, int L) { return d.getPowerGainWhenParry(L); });
    return 0.0f;
}

// The flags are independent and their gains add up: a hit that is also critical, with gains of 2
// and 3, gives 5 for that skill.
float SkillListBase::getPowerGainOnHit(const Sentient* owner, bool hit, bool critical, bool crushing, bool deep) const
{
    return sumUsable(*this, owner, [=](const SkillDefinition& d, int L) {
        float gain = 0.0f;
        if (hit)
            gain += d.getPowerGainOnHit(L);
        if (critical)
            gain += d.getPowerGainOnCriticalHit(L);
        if (crushing)
            gain += d.getPowerGainOnCrushingBlow(L);
        if (deep)
            gain += d.getPowerGainOnDeepWounds(L);
        return gain;
    });
}

// The change is the same at any level; a skill adds it only when both its stat and its attribute
// match, else 0.
float SkillListBase::getStatChangePerAttribute(const Sentient* owner, int stat, int attribute) const
{
    return sumUsable(*this, owner, [=](const SkillDefinition& d, int) {
        return int(d.StatChangePerAttributeStat) == stat && int(d.StatChangePerAttributeAttribute) == attribute
                   ? d.StatChangePerAttributeChange
                   : 0.0f;
    });
}
