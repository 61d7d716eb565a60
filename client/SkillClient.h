#pragma once
// The local player's skills as the client sees them: one replica for each
// place of the class's three trees, set to the tree's definition and to the
// level the server's statistics give, with the reuse timer the client runs
// itself between the server's word that a skill went off and its next use.
// Also where each skill of a tree sits on the skill menu: the skills are
// grouped by their base cost, the groups ordered by it from the top of the
// tree down, and the skills of a group spread evenly across. Both places are
// fractions of the menu (0..1).

#include "foundation/Stats.h"

class CharacterClass;
class SkillDefinition;
class Stats;
class String;

struct SkillPlace {
    float positionInGroup = 0.0f;  // across
    float groupPosition = 0.0f;    // down
};

// skills[i] may be null (an empty place of the tree): it gets (0, 0).
void layoutSkillTree(const SkillDefinition* const* skills, int count, SkillPlace* places);

// One skill of the player's trees. The server's skill object belongs to a
// sentient; the client's keeps only what the interface and the input ask:
// the definition, its place, its link, its level and its reuse timer.
class SkillClient {
public:
    static constexpr int treeCount = 3;
    static constexpr int slotCount = 20;

    SkillClient() { reuseTimer.setRegistered(); }

    const SkillDefinition* getDefinition() const { return definition; }
    int getTreeIndex() const { return treeIndex; }
    int getSlotIndex() const { return slotIndex; }
    const SkillClient* getLinkedSkill() const { return linkedSkill; }
    // The statistic that holds the level: the skill's own, or without
    // ownSlot the one at the end of its chain of links; 0 for none.
    int getLevelStatIndex(bool ownSlot) const;
    // The level the statistics gave at the last refresh.
    int getLevel() const { return level; }

    void setUsePending() { usePending = true; }
    // The server's answer to a use: the request is settled, and a skill that
    // went off starts its reuse time.
    void clearUsePending(bool used);
    bool isUsePending() const { return usePending; }
    void startReuseTimer();
    void clearReuseTimer() { reuseTimer.stop(); }
    float getReuseRemaining() const { return reuseTimer.getRemaining(); }
    // Time left over the whole reuse time at the level; 0 while not running.
    float getReuseFraction() const;
    void think(float seconds) { reuseTimer.update(seconds); }

    // The tooltip at the skill's level (the level statistic follows the links).
    void getDescription(const Stats& stats, const CharacterClass* characterClass, String& text) const;
    int getPowerCost() const;
    int getMaxLevel() const;

    // The definition's needs and effects, for the tooltip.
    bool needsEnemy() const;
    bool needsDeadBody() const;
    bool needsLockableObject() const;
    bool hasStateRequirements() const;
    bool needsDistractedEnemy() const;
    bool distracts() const;
    bool causesCombatPercents() const;

private:
    friend class SkillListClient;

    const SkillDefinition* definition = nullptr;
    int treeIndex = -1;
    int slotIndex = -1;
    const SkillClient* linkedSkill = nullptr;
    int level = 0;
    Timer reuseTimer;
    bool usePending = false;
};

class SkillListClient {
public:
    static constexpr int treeCount = SkillClient::treeCount;
    static constexpr int slotCount = SkillClient::slotCount;

    // Sets each place to its definition (definitions[tree * slotCount + slot],
    // null for an empty place) and its level from the statistics. A place
    // whose definition changed starts afresh: no reuse time, nothing pending.
    void refresh(const SkillDefinition* const* definitions, const Stats& stats);
    // Runs the reuse timers.
    void update(float seconds);
    // Out of range or an empty place: none.
    SkillClient* findSkill(int tree, int slot);
    const SkillClient* findSkill(int tree, int slot) const;
    void stopReuseTimers();

private:
    void linkSkills();

    SkillClient skills[treeCount][slotCount];
};
