#pragma once
// A character or creature that holds skills: the least form of it that the
// skill objects and the use check talk to. The sentient issue replaces this
// class with the real one, which then derives from Entity; until then it
// also answers the few entity questions (position, state flags, line of
// sight, inventory) that the checks ask of users and targets. Every
// operation has a harmless answer, so a bare Sentient is a live, ordinary
// owner with no stats, no items and nothing in the way.

#include <cstdint>

#include "foundation/Geometry.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class CharacterClass;
class ItemBase;
class SkillBase;

class Sentient {
public:
    Sentient() = default;
    virtual ~Sentient() = default;

    // Statistics and state flags (one bit per EntityState).
    virtual int getStat(int index) const { return getStats().getStat(index); }
    int getStat(CharacterStat stat) const { return getStat(int(stat)); }
    virtual const Stats& getStats() const;
    virtual uint32_t getStateFlags() const { return 0; }
    virtual void setStateFlag(EntityState state, bool on) { (void)state, (void)on; }
    virtual int getHealth() const { return 0; }
    virtual int getMaxHealth() const { return getStat(int(CharacterStat::MaxHealth)); }
    virtual float getMorale() const { return 0.0f; }
    virtual CharacterClass* getCharacterClass() const { return nullptr; }
    virtual bool isPlayer() const { return false; }

    // What kind of thing it is.
    virtual bool isDead() const { return false; }
    virtual bool isCorpse() const { return false; }
    virtual bool isLockable() const { return false; }
    virtual bool isEdible() const { return false; }
    virtual bool canTurn() const { return true; }
    virtual bool canAttack(const Sentient* other) const { return other != nullptr; }

    // Where it is and what it sees.
    virtual Position getPosition() const { return Position(); }
    virtual GridDirection getDirection() const { return GridDirection::North; }
    virtual Position getTargetPosition() const { return getPosition(); }
    // Between the positions, minus both radii when edgeToEdge; 1e10 without other.
    virtual float distanceTo(const Sentient* other, bool edgeToEdge) const;
    virtual bool hasLineOfSightTo(const Sentient* other) const { (void)other; return true; }
    virtual bool hasLineOfSightTo(const Position& point) const { (void)point; return true; }
    virtual Sentient* getEnemy() const { return nullptr; }
    // An attacker that is alive, animate and within range (and, when asked,
    // sees this sentient); null when none.
    virtual Sentient* findNearbyEnemy(bool onlyMine, bool myGroup, bool needSight, float range,
                                      bool moversOnly) const
    {
        (void)onlyMine, (void)myGroup, (void)needSight, (void)range, (void)moversOnly;
        return nullptr;
    }

    // Equipment.
    virtual ItemBase* getInventoryItem(int group, int slot) const { (void)group, (void)slot; return nullptr; }

    // Skill use: whether status effects let it use skills (of that kind), its
    // animations and its pending delayed uses (skill null: any skill).
    virtual bool canUseSkill(bool spell, bool basicAttack) const { (void)spell, (void)basicAttack; return true; }
    virtual bool isAnimationPlaying(const String& name) const { (void)name; return false; }
    virtual int getAnimationPriority() const { return 0; }
    virtual bool isUsingSkill(const SkillBase* skill) const { (void)skill; return false; }

    // A line for this sentient's player (players only).
    virtual void sendMessage(const String& text, int kind) { (void)text, (void)kind; }
};
