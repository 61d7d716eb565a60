#pragma once
// An owner's skills, built from the trees of its character class or added
// one by one by name; kept current when the class changes. The server and
// client lists differ only in the skill objects they make and in what they
// do after a rebuild.

#include "foundation/Containers.h"
#include "foundation/String.h"

class CharacterClass;
class Sentient;
class SkillBase;
class SkillDefinition;
enum class AvoidanceKind : int;

class SkillListBase {
public:
    SkillListBase() = default;
    virtual ~SkillListBase();
    SkillListBase(const SkillListBase&) = delete;
    SkillListBase& operator=(const SkillListBase&) = delete;

    virtual SkillBase* createSkill() = 0;
    virtual void rebuildSkills(Sentient* owner, CharacterClass* cls) = 0;

    int getNumSkills() const { return skills.count(); }
    SkillBase* getSkill(int index) const;
    // Tree and slot may come from a peer: any pair is only compared, so a bad
    // one finds no skill.
    SkillBase* findSkill(int treeIndex, int slotIndex) const;
    SkillBase* findSkillByName(const String& name) const;  // exact entry name
    SkillBase* findSkillByDefinition(const SkillDefinition* definition) const;

    SkillBase* addSkill(SkillDefinition* definition, Sentient* owner, int treeIndex, int slotIndex, bool skipLookup);
    // Fixes the list: it is never rebuilt from a class afterwards.
    SkillBase* addSkillByName(const String& name, Sentient* owner, int treeIndex, int slotIndex);
    void rebuild(Sentient* owner, CharacterClass* cls);
    // Rebuilds for a new class and advances every skill; true when rebuilt.
    bool update(float seconds, Sentient* owner, CharacterClass* cls);

    // The skills the owner can use now: learned and with their weapon.
    bool nextUsableSkill(const Sentient* owner, int& position, SkillBase*& skill) const;
    float getPowerGainOnKill(const Sentient* owner) const;
    float getPowerGainWhenHit(const Sentient* owner) const;
    // kind 1 block, 2 parry; any other kind gives 0.
    float getPowerGainWhenDefending(const Sentient* owner, AvoidanceKind kind) const;
    float getPowerGainOnHit(const Sentient* owner, bool hit, bool critical, bool crushing, bool deep) const;
    float getStatChangePerAttribute(const Sentient* owner, int stat, int attribute) const;

    bool isFixedList() const { return fixedList; }
    CharacterClass* getBuiltForClass() const { return builtForClass; }

protected:
    Array<SkillBase*> skills;  // owned
    CharacterClass* builtForClass = nullptr;
    bool fixedList = false;
};
