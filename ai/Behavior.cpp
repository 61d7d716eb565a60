#include "ai/Behavior.h"

#include <cmath>

#include "ai/BehaviorFighting.h"
#include "ai/BehaviorIdle.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "rules/MonsterArchetype.h"

// ---------------------------------------------------------------- tuning values

namespace BehaviorTuning {

float seconds(const DatabaseEntry* entry, const String& key)
{
    const float value = entry ? entry->getFloat(key) : 0.0f;
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

float distance(const DatabaseEntry* entry, const String& key) { return seconds(entry, key); }

float chance(const DatabaseEntry* entry, const String& key)
{
    const float value = seconds(entry, key);
    return value < 1.0f ? value : 1.0f;
}

int count(const DatabaseEntry* entry, const String& key)
{
    const int value = entry ? entry->getInt(key) : 0;
    return value > 0 ? value : 0;
}

}  // namespace BehaviorTuning

// ---------------------------------------------------------------- the base

void BehaviorBase::printDebugInfo() { logPrint("Current behavior: %s\n", getTypeName().c_str()); }

void BehaviorBase::activate()
{
    finished = false;
    start();
}

void BehaviorBase::applyData(const MonsterArchetype* archetype)
{
    DatabaseEntry* actorEntry = archetype ? archetype->getEntry() : nullptr;
    Database* database = Database::instance();
    if (!actorEntry || !database)
        return;
    const String& name = getTypeName();
    DatabaseEntry* data = nullptr;
    const String& named = actorEntry->getString(name + "Data");
    if (!named.empty()) {
        data = database->getEntry(named);
        if (!data)
            logError("Couldn't find behavior data %s\n", named.c_str());
    }
    if (!data)
        data = database->getEntry("BehaviorDataDefault" + name);
    if (data)
        processBehaviorData(data);
    processActorData(actorEntry);
}

// ---------------------------------------------------------------- types still to come

namespace {

// A type whose system is not built yet: created by name, keeps its type,
// and never wants the actor.
class BehaviorWaiting : public BehaviorBase {
public:
    explicit BehaviorWaiting(ActorBehavior kind) : type(kind) {}
    void copyFrom(const BehaviorBase* prototype) override { (void)prototype; }
    ActorBehavior getType() const override { return type; }
    // LATER(special moves): Suicide, Teleport, TeleportRaid, UseSkill and Jump act here.
    // LATER(home behaviours): ReturnHome, FollowLeader, AvoidLeader, TeleportToLeader and Adventure act here.
    // LATER(corpse behaviours): RaiseDead, DestroyCorpse and EatCorpse act here.
    // LATER(spawner behaviours): Spawner, Pray and LifestoneRegen act here.
    // LATER(object use): UseObject acts here.
    // LATER(npc activities): Activity acts here.
    bool shouldRun() override { return false; }
    bool shouldContinue() override { return false; }
    void think(float seconds) override { (void)seconds; }

private:
    ActorBehavior type;
};

}  // namespace

// ---------------------------------------------------------------- the factory

BehaviorBase* createBehavior(ActorBehavior type)
{
    switch (type) {
    case ActorBehavior::Sleep:
        return new BehaviorSleep;
    case ActorBehavior::Idle:
        return new BehaviorIdle;
    case ActorBehavior::Melee:
        return new BehaviorMelee;
    case ActorBehavior::Ranged:
        return new BehaviorRanged;
    case ActorBehavior::Approach:
        return new BehaviorApproach;
    case ActorBehavior::Retreat:
        return new BehaviorRetreat;
    default:
        break;
    }
    const int value = int(type);
    if (value < 0 || value >= actorBehaviorCount) {
        logError("Could not create behavior %d\n", value);
        return new BehaviorSleep;
    }
    return new BehaviorWaiting(type);
}

BehaviorBase* createBehaviorByName(const String& name) { return createBehavior(actorBehaviorFromName(name)); }

BehaviorBase* cloneBehavior(const BehaviorBase* prototype)
{
    if (!prototype)
        return nullptr;
    BehaviorBase* clone = createBehavior(prototype->getType());
    clone->copyFrom(prototype);
    return clone;
}

// ---------------------------------------------------------------- the stack

BehaviorStack::~BehaviorStack()
{
    for (BehaviorBase* behavior : behaviors)
        delete behavior;
}

void BehaviorStack::load(const String& entryName, const MonsterArchetype* owner)
{
    archetype = owner;
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry(entryName) : nullptr;
    if (!entry)
        return;
    Array<String> names;
    entry->getValues("Behavior", names, true, false);
    for (const String& name : names)
        addBehavior(name);
}

void BehaviorStack::addBehavior(const String& typeName)
{
    BehaviorBase* behavior = createBehaviorByName(typeName);
    behavior->applyData(archetype);
    behaviors.push_back(behavior);
}

void BehaviorStack::instantiate(Actor* owner, Array<BehaviorBase*>& out) const
{
    for (const BehaviorBase* prototype : behaviors) {
        BehaviorBase* clone = cloneBehavior(prototype);
        clone->setActor(owner);
        out.push_back(clone);
    }
}
