/*
 * Reads tuning numbers, makes behaviours through one factory and keeps the prototypes from which
 * actors get their clones. Loading a stack creates a behaviour for each name, tunes it from the
 * database and appends it; instantiating clones the prototypes in the same order and hands them to
 * the actor. The database is read for the prototypes only. Tuning reaches a clone through copyFrom
 * alone, so a tuned field left out of a class's copyFrom stays at its default in the actors.
 */
#include "ai/Behavior.h"

#include <cmath>

#include "ai/BehaviorActivity.h"
#include "ai/BehaviorCorpse.h"
#include "ai/BehaviorFighting.h"
#include "ai/BehaviorHome.h"
#include "ai/BehaviorIdle.h"
#include "ai/BehaviorMoves.h"
#include "ai/BehaviorSupport.h"
#include "ai/BehaviorUseObject.h"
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

float distance(const DatabaseEntry* entry, const String& key)
{
    return seconds(entry, key);
}

float chance(const DatabaseEntry* entry, const String& key)
{
    const float value = seconds(entry, key);
    // A chance of 1.7 reads as 1 and one of -0.2 as 0, the lower bound coming from seconds().
    return value < 1.0f ? value : 1.0f;
}

int count(const DatabaseEntry* entry, const String& key)
{
    const int value = entry ? entry->getInt(key) : 0;
    return value > 0 ? value : 0;
}

}  // namespace BehaviorTuning

// ---------------------------------------------------------------- the base

void BehaviorBase::printDebugInfo()
{
    logPrint("Current behavior: %s\n", getTypeName().c_str());
}

void BehaviorBase::activate()
{
    // Cleared before start(), because start() may itself set finished when it finds nothing to do;
    // the other order would lose that.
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
        // A named but missing entry is logged and the default entry is still tried.
        if (!data)
            logError("Couldn't find behavior data %s\n", named.c_str());
    }
    if (!data)
        data = database->getEntry("BehaviorDataDefault" + name);
    if (data)
        processBehaviorData(data);
    // Runs last, and also when no behaviour data was found, so values on the archetype's own entry
    // can replace those from the behaviour data.
    processActorData(actorEntry);
}

// ---------------------------------------------------------------- the factory

BehaviorBase* createBehavior(ActorBehavior type)
{
    // A new behaviour type needs a case here, or both loading and cloning turn it into Sleep.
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
    case ActorBehavior::ReturnHome:
        return new BehaviorReturnHome;
    case ActorBehavior::Suicide:
        return new BehaviorSuicide;
    case ActorBehavior::Teleport:
        return new BehaviorTeleport;
    case ActorBehavior::Spawner:
        return new BehaviorSpawner;
    case ActorBehavior::RaiseDead:
        return new BehaviorRaiseDead;
    case ActorBehavior::DestroyCorpse:
        return new BehaviorDestroyCorpse;
    case ActorBehavior::EatCorpse:
        return new BehaviorEatCorpse;
    case ActorBehavior::FollowLeader:
        return new BehaviorFollowLeader;
    case ActorBehavior::AvoidLeader:
        return new BehaviorAvoidLeader;
    case ActorBehavior::TeleportToLeader:
        return new BehaviorTeleportToLeader;
    case ActorBehavior::TeleportRaid:
        return new BehaviorTeleportRaid;
    case ActorBehavior::UseSkill:
        return new BehaviorUseSkill;
    case ActorBehavior::Pray:
        return new BehaviorPray;
    case ActorBehavior::LifestoneRegen:
        return new BehaviorLifestoneRegen;
    case ActorBehavior::Adventure:
        return new BehaviorAdventure;
    case ActorBehavior::Jump:
        return new BehaviorJump;
    case ActorBehavior::UseObject:
        return new BehaviorUseObject;
    case ActorBehavior::Activity:
        return new BehaviorActivity;
    default:
        break;
    }
    logError("Could not create behavior %d\n", int(type));
    return new BehaviorSleep;
}

BehaviorBase* createBehaviorByName(const String& name)
{
    return createBehavior(actorBehaviorFromName(name));
}

BehaviorBase* cloneBehavior(const BehaviorBase* prototype)
{
    if (!prototype)
        return nullptr;
    // The clone is constructed afresh rather than copied, so timers that a constructor registers
    // belong to the clone and not to the prototype. getType() has to match the class made here,
    // since copyFrom ignores a prototype of another class.
    BehaviorBase* clone = createBehavior(prototype->getType());
    clone->copyFrom(prototype);
    return clone;
}

// ---------------------------------------------------------------- the stack

BehaviorStack::~BehaviorStack()
{
    // Only the prototypes are deleted. Clones belong to whoever received them; an Actor deletes
    // its own in clearBehaviors.
    for (BehaviorBase* behavior : behaviors)
        delete behavior;
}

void BehaviorStack::load(const String& entryName, const MonsterArchetype* owner)
{
    // Set before the names are added, because addBehavior tunes each prototype from this
    // archetype.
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
    // An unknown name puts a Sleep behaviour at that place in the priority order instead of being
    // skipped.
    BehaviorBase* behavior = createBehaviorByName(typeName);
    behavior->applyData(archetype);
    behaviors.push_back(behavior);
}

void BehaviorStack::instantiate(Actor* owner, Array<BehaviorBase*>& out) const
{
    // The order has to be kept: Actor::selectBehavior takes the first behaviour in the list that
    // wants to run.
    for (const BehaviorBase* prototype : behaviors) {
        BehaviorBase* clone = cloneBehavior(prototype);
        clone->setActor(owner);
        out.push_back(clone);
    }
}
