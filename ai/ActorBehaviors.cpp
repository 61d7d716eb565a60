// The actor's side of its behaviours: the clones it gets from the Game's
// prototype stacks, the choice of the current behaviour each think, the
// events it hands on, and what the current behaviour changes about it
// (slow walking, sprinting, giving up a chase, debug lines).

#include <memory>

#include "ai/Behavior.h"
#include "entities/Actor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/LogSystem.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"

// ---------------------------------------------------------------- choosing and running

void Actor::copyBehaviorStack()
{
    clearBehaviors();
    ServerContext::running()->behaviors.apply(archetype, this, behaviors);
}

void Actor::clearBehaviors()
{
    // The actor is leaving or starting over: nothing is ended, only let go.
    currentBehavior = nullptr;
    for (BehaviorBase* behavior : behaviors)
        delete behavior;
    behaviors.clear();
}

void Actor::driveBehaviors(float seconds)
{
    updateBehaviorTimers(seconds);
    selectBehavior();
    if (currentBehavior)
        currentBehavior->runThink(seconds);
}

void Actor::updateBehaviorTimers(float seconds)
{
    for (BehaviorBase* behavior : behaviors)
        behavior->updateTimers(seconds);
}

void Actor::selectBehavior()
{
    if (currentBehavior) {
        if (currentBehavior->mustContinue())
            return;
        if (!currentBehavior->shouldContinue())
            setCurrentBehavior(nullptr);
    }
    // Higher priorities are asked until the current one is met; it is never
    // asked to run again, and those after it are not asked at all.
    for (BehaviorBase* behavior : behaviors) {
        if (behavior == currentBehavior)
            return;
        if (behavior->shouldRun()) {
            setCurrentBehavior(behavior);
            return;
        }
    }
}

void Actor::setCurrentBehavior(BehaviorBase* behavior)
{
    if (behavior == currentBehavior)
        return;
    if (currentBehavior)
        currentBehavior->end();
    currentBehavior = behavior;
    if (behavior)
        behavior->activate();
}

bool Actor::isCurrentBehavior(ActorBehavior type) const
{
    return currentBehavior && currentBehavior->getType() == type;
}

// ---------------------------------------------------------------- events

void Actor::processSimpleEvent(SimpleEvent event, Entity* other)
{
    Sentient::processSimpleEvent(event, other);
    // A behaviour may change the current one while it hears the event: copy first.
    BehaviorBase* current = currentBehavior;
    for (BehaviorBase* behavior : behaviors) {
        if (behavior == current)
            behavior->processSimpleEvent(event, other);
        else
            behavior->simpleEventNotification(event, other);
    }
}

void Actor::fireEventToEffects(Event* event, bool release)
{
    if (!event)
        return;
    for (BehaviorBase* behavior : behaviors) {
        event->rewind();
        behavior->handleEvent(event);
    }
    // A computer-run covenant would come next, but it acts on none of the
    // game's event kinds: what it learns of its members reaches it through
    // the covenant's own notifications (attacked, killed, died).
    Sentient::fireEventToEffects(event, release);
}

void Actor::passEventToBehavior(Event* event)
{
    if (!event || !currentBehavior)
        return;
    event->rewind();
    currentBehavior->handleEvent(event);
}

// ---------------------------------------------------------------- what the current behaviour changes

bool Actor::isSelectedEntity(const Entity* object) const
{
    return currentBehavior && currentBehavior->isUsingObject(object);
}

void Actor::printDebugInfo()
{
    if (currentBehavior)
        currentBehavior->printDebugInfo();
    else
        logPrint("Current behavior: None\n");
    Sentient::printDebugInfo();
}

bool Actor::isWalkingSlowly() const
{
    return npc && (isCurrentBehavior(ActorBehavior::ReturnHome) || isCurrentBehavior(ActorBehavior::Activity));
}

void Actor::setSprinting(bool value)
{
    if (sprinting == value)
        return;
    sprinting = value;
    updateStats(false);
}

bool Actor::isBlinded() const
{
    return ignoringEnemies || Sentient::isBlinded();
}

DatabaseEntry* Actor::getIdleCallGroup() const
{
    const DatabaseEntry* entry = archetype ? archetype->getEntry() : nullptr;
    Database* database = Database::instance();
    if (!entry || !database)
        return nullptr;
    const String& callGroupName = entry->getString("IdleCallGroupName");
    return callGroupName.empty() ? nullptr : database->getEntry(callGroupName);
}
