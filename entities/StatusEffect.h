#pragma once
// A status effect running on a sentient: its definition read at a level,
// who inflicted it and who carries it; its start, its per-update ending
// rules and ticks (health, power, stamina, regeneration, auras, harm to
// others, item wear), the merge of combining effects and the undoing at the
// end; and what it does when its owner hits, is hit or takes damage.

#include "foundation/SafePtr.h"
#include "items/DamageList.h"
#include "skills/StatusEffectDefinition.h"

class Entity;
class Event;
class Sentient;
class Skill;

class StatusEffect : public StatusEffectBase {
public:
    StatusEffect();
    ~StatusEffect() override;

    // Reads the entry at the level; the inflicter (set before) changes the
    // numbers once, and the hit skills are made.
    void setup(DatabaseEntry* entry, int level) override;
    // As newly made, its storage kept: for an effect that was set up but
    // never given an owner, so that the next one is made in the same object.
    void makeFresh();
    void setOwner(Sentient* value);
    Sentient* getOwner() const { return owner; }
    void setSource(Entity* value);
    // The inflicter while it exists, else the owner: damage and healing are credited to it.
    Entity* getSource() const;
    Entity* getInflicter() const;

    // The same definition group and, for one-per-inflicter effects, the same source.
    bool isSameEffectFrom(const StatusEffect* other, const Entity* otherSource) const;
    void start();
    // Restarts the duration from the set-up duration; a strength-timed
    // effect multiplies that afresh each time.
    void startDuration();
    // Advances the timers and runs due ticks; true when the effect is over.
    bool think(float seconds);
    // Undoes what the effect changed on its owner; the owner then deletes it.
    void end();
    // False while a raid condition does not hold for the owner: it takes part
    // in its covenant's raid, or its covenant is raided.
    bool isActive() const;
    bool isRunning() const { return !isEnded() && isActive(); }
    // Whether the effect leaves its holder open to harm: ended, or no shield
    // that absorbs everything. Attackers pass over a holder that some effect
    // still shields, not one that merely carries a running effect.
    bool isDone() const { return letsDamageThrough(); }
    void combine(StatusEffect* other);

    // ---- Reactions ----
    // What is left of amount after this effect; ended or inactive shields still absorb.
    int absorbDamage(Entity* attacker, int amount, ::DamageType type);
    void processEvent(Event* event);
    void processSimpleEvent(SimpleEvent event, Entity* entity);
    void addDamage(int phase, DamageList& list);
    // Asked of every effect for every statistic of a recalculation, and most
    // effects change a few: a statistic the effect neither changes nor stops
    // is answered inline, before the costlier test of whether it counts.
    void addStatChange(int stat, int& value, int phase) const
    {
        if (StatChange.getStat(stat) == 0 && !(CantMove && stat == int(CharacterStat::Movement)))
            return;
        addCountedStatChange(stat, value, phase);
    }
    float getStatMult(int stat) const
    {
        const int mult = StatMult.getStat(stat);
        return mult != 0 && contributes() ? float(mult) / 1000.0f : 0.0f;
    }

    // ---- Ticks (public for the owner's tests) ----
    void tick();
    void applyHealthChange();
    void applyPowerChange();
    void damageOthers();
    void pulseAura();

    Skill* getOnHitSkill() const { return onHitSkill; }
    Skill* getWhenHitSkill() const { return whenHitSkill; }
    int getElementalDamageType() const { return elementalDamageType; }
    bool hasSucceeded() const { return succeeded; }
    float getSetupTotalTime() const { return setupTotalTime; }

private:
    bool contributes() const;
    void addCountedStatChange(int stat, int& value, int phase) const;
    void useReactionSkill(Skill* skill, Entity* target);
    static Skill* makeSkill(const String& name);

    Sentient* owner = nullptr;
    SafePtr<Entity> inflicter;
    Skill* onHitSkill = nullptr;
    Skill* whenHitSkill = nullptr;
    Skill* whenMissedSkill = nullptr;
    Skill* whenKilledSkill = nullptr;
    int elementalDamageType = 0;
    bool succeeded = false;
    bool undone = false;
    // The duration as set up; restarts multiply this, never their own product.
    float setupTotalTime = 0.0f;
};
