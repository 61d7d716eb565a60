#pragma once
// What drives a computer-run actor: a list of behaviours in priority order,
// each of which says whether it wants the actor, whether it goes on and
// whether it must not be cut off, and moves the actor while it is current.
//
// The Game keeps one prototype stack per monster archetype, read from the
// archetype's "BehaviorStack" entry and tuned once from the behaviour-data
// entries; every actor of the archetype gets its own clones. How an actor
// picks and runs its current behaviour is in ai/ActorBehaviors.cpp; the
// behaviour types are in BehaviorFighting.h, BehaviorIdle.h, BehaviorHome.h,
// BehaviorMoves.h, BehaviorCorpse.h, BehaviorSupport.h, BehaviorUseObject.h
// and BehaviorActivity.h.

#include "foundation/Containers.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class Actor;
class DatabaseEntry;
class Entity;
class Event;
class MonsterArchetype;

// Behaviour data that reaches timers, ranges and counts is held to sane
// values: NaN, infinite and negative numbers read as 0 (a chance is also
// held to at most 1).
namespace BehaviorTuning {
float seconds(const DatabaseEntry* entry, const String& key);
float distance(const DatabaseEntry* entry, const String& key);
float chance(const DatabaseEntry* entry, const String& key);
int count(const DatabaseEntry* entry, const String& key);
}  // namespace BehaviorTuning

class BehaviorBase {
public:
    BehaviorBase() = default;
    virtual ~BehaviorBase() = default;
    BehaviorBase(const BehaviorBase&) = delete;
    BehaviorBase& operator=(const BehaviorBase&) = delete;

    // Copies the tuning of a prototype of the same class; nothing otherwise.
    virtual void copyFrom(const BehaviorBase* prototype) = 0;
    virtual void processBehaviorData(DatabaseEntry* entry) { (void)entry; }
    virtual void processActorData(DatabaseEntry* entry) { (void)entry; }
    virtual ActorBehavior getType() const = 0;

    // The selection contract.
    virtual bool shouldRun() = 0;
    virtual bool shouldContinue() = 0;
    virtual bool mustContinue() { return false; }
    virtual void start() {}
    virtual void end() {}
    virtual void think(float seconds) = 0;

    // The current behaviour hears simple events; the others are only told.
    virtual void processSimpleEvent(SimpleEvent event, Entity* other) { (void)event, (void)other; }
    virtual void simpleEventNotification(SimpleEvent event, Entity* other) { (void)event, (void)other; }
    virtual void handleEvent(Event* event) { (void)event; }
    virtual void printDebugInfo();
    virtual bool isUsingObject(const Entity* object) const
    {
        (void)object;
        return false;
    }

    void setActor(Actor* owner) { actor = owner; }
    Actor* getActor() const { return actor; }
    // Clears finished, then starts.
    void activate();
    void updateTimers(float seconds) { timers.update(seconds); }
    void runThink(float seconds) { think(seconds); }
    const String& getTypeName() const { return actorBehaviorName(getType()); }
    bool isFinished() const { return finished; }
    // The tuning lookup: the archetype's "<Type>Data" entry, else
    // "BehaviorDataDefault<Type>", then the archetype entry itself.
    void applyData(const MonsterArchetype* archetype);

protected:
    Timers timers;
    Actor* actor = nullptr;
    bool finished = false;
};

// A new behaviour of the type with its defaults; a value outside the types
// logs and gives Sleep. Never null.
BehaviorBase* createBehavior(ActorBehavior type);
// An unknown name logs and gives Sleep.
BehaviorBase* createBehaviorByName(const String& name);
// A new behaviour tuned as the prototype, with no actor; null for null.
BehaviorBase* cloneBehavior(const BehaviorBase* prototype);

// The prototypes of one archetype, in priority order (first = highest). Owns them.
class BehaviorStack {
public:
    BehaviorStack() = default;
    virtual ~BehaviorStack();
    BehaviorStack(const BehaviorStack&) = delete;
    BehaviorStack& operator=(const BehaviorStack&) = delete;

    // Reads the entry's "Behavior" values; a missing entry leaves the stack empty.
    void load(const String& entryName, const MonsterArchetype* owner);
    void addBehavior(const String& typeName);
    // Appends a clone of every prototype, in order, driving the actor.
    void instantiate(Actor* owner, Array<BehaviorBase*>& out) const;

    const MonsterArchetype* getArchetype() const { return archetype; }
    const Array<BehaviorBase*>& getBehaviors() const { return behaviors; }

private:
    const MonsterArchetype* archetype = nullptr;
    Array<BehaviorBase*> behaviors;
};
