#pragma once
// One skill of one owner, shared by the server and client forms: its
// definition, where it sits in the owner's trees, its level, its reuse timer
// and the tests both sides ask before a use.

#include <cstdint>

#include "foundation/Stats.h"
#include "rules/GameEnums.h"

class DatabaseEntry;
class Entity;
class Sentient;
class SkillDefinition;

class SkillBase {
public:
    static constexpr int treeCount = 3;
    static constexpr int slotCount = 20;

    SkillBase();
    virtual ~SkillBase() = default;

    virtual void think(float seconds);
    virtual void build() {}
    virtual void setParent(Sentient* newOwner) { owner = newOwner; }
    // The gains of a newly reached level; nothing here.
    virtual void applyLevel(int level) { (void)level; }

    SkillDefinition* getDefinition() const { return definition; }
    void setDefinition(SkillDefinition* value) { definition = value; }
    void setExplicitLevel(int level) { explicitLevel = level; }
    Sentient* getOwner() const { return owner; }
    int getTreeIndex() const { return treeIndex; }
    int getSlotIndex() const { return slotIndex; }
    void setPlace(int tree, int slot) { treeIndex = tree, slotIndex = slot; }
    SkillBase* getLinkedSkill() const { return linkedSkill; }
    void setLinkedSkill(SkillBase* skill) { linkedSkill = skill; }

    // The owner's statistic that holds the level, 0 when none. Without
    // ownSlot a chain of linked skills is followed to its last skill; a chain
    // that comes back to a skill already passed stops before it.
    int getLevelStatIndex(bool ownSlot) const;
    int getLevel(bool ownSlot) const;
    bool isLearned(const Sentient* who) const;
    // Skill points that raising from level to the next costs.
    int getCost(int level) const;

    void startReuseTimer();
    void clearReuseTimer() { reuseTimer.stop(); }
    bool isReady() const { return !reuseTimer.isActive() || reuseTimer.isExpired(); }
    float getReuseRemaining() const { return reuseTimer.getRemaining(); }
    float getReuseFraction() const;
    const Timer& getReuseTimer() const { return reuseTimer; }
    float getDamageMultAtLevel(DamageType type) const;

    bool weaponTypeMatches(ItemRequirementType kind) const;
    bool meetsWeaponRequirement(const Sentient* who) const;
    bool hasItemRequirement(ItemRequirementType kind) const;
    // 16 when the weapon requirement fails, else the definition's check at the skill's level.
    int checkUse(const Sentient* user, const Stats& stats, const Entity* target, uint32_t stateFlags,
                 bool ignoreStates) const;

    // The definition's flags seen through the skill.
    bool needsEnemy() const;
    bool needsDeadBody() const;
    bool needsFriend() const;
    bool needsLockableObject() const;
    bool stopsAttacking() const;
    bool isSpell() const;
    bool hasProjectile() const;
    bool hasStateRequirements() const;
    bool needsDistractedEnemy() const;
    bool isTargeted(const Sentient* user) const;
    // The entry of the definition's status effect; null without one.
    DatabaseEntry* getStatusEffectEntry() const;
    bool distracts() const;
    // Whether a use can cause these combat results, through the skill's own
    // multipliers at level 1 or its status effect's.
    bool causesCriticalHit() const;
    bool causesCrushingBlow() const;
    bool causesDeepWounds() const;

protected:
    SkillDefinition* definition = nullptr;  // owned by the game rules
    int explicitLevel = -1;
    Timer reuseTimer;
    int treeIndex = -1;
    int slotIndex = -1;
    Sentient* owner = nullptr;
    SkillBase* linkedSkill = nullptr;
};
