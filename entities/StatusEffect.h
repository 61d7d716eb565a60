#pragma once
// A status effect running on a sentient: its definition read at a level,
// who inflicted it, who carries it, and its duration and periodic tick.
// What an effect does beyond its duration, its basic regeneration and its
// health change per tick (auras, absorption, event reactions, combining,
// models) is the status effect system's, built later; those calls are made
// here and do nothing yet.

#include "foundation/SafePtr.h"
#include "items/DamageList.h"
#include "skills/StatusEffectDefinition.h"

class Entity;
class Event;
class Sentient;

class StatusEffect : public StatusEffectBase {
public:
    StatusEffect() = default;
    ~StatusEffect() override = default;

    void setOwner(Sentient* value) { owner = value; }
    Sentient* getOwner() const { return owner; }
    void setSource(Entity* value) { source = value; }
    Entity* getSource() const { return source.get(); }

    // Same definition group and, for one-per-inflicter effects, the same source.
    bool isSameEffectFrom(const StatusEffect* other, const Entity* otherSource) const;
    // Starts the duration (none for a forever effect or one without time) and the tick.
    void start();
    void startDuration();
    // Advances the timers and runs due ticks; true when the effect is finished.
    bool think(float seconds);
    void end() { setEnded(); }
    // Raiding conditions are the covenants' (not built): always active.
    bool isActive() const { return true; }
    bool isRunning() const { return !isEnded() && isActive(); }
    bool isDone() const { return isEnded() || AbsorbAllDamage; }
    // Hooks of the status effect system.
    void combine(StatusEffect* other) { (void)other; }
    int absorbDamage(Entity* attacker, int amount, ::DamageType type) { (void)attacker, (void)type; return amount; }
    void processEvent(Event* event) { (void)event; }
    void processSimpleEvent(SimpleEvent event, Entity* entity) { (void)event, (void)entity; }
    void addDamage(int phase, DamageList& list) const { (void)phase, (void)list; }

private:
    void tick();

    Sentient* owner = nullptr;
    SafePtr<Entity> source;
};
