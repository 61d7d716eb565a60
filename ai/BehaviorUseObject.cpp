/*
 * Runs a cycle of sensing, walking and using on one world object at a time. When the sense timer
 * has expired shouldRun searches, start searches again and keeps the result in a safe pointer, and
 * think steps useState onwards. The step from Walking to Arrived does not come from think but from
 * the path-finding success event, while a failed path finishes the run. A single use ends in Done;
 * a held use stays in Using until shouldContinue refuses, and end then releases the object.
 */
#include "ai/BehaviorUseObject.h"

#include "ai/BehaviorQueries.h"
#include "entities/CombatSystem.h"
#include "entities/Torch.h"
#include "entities/Trap.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/ServerContext.h"
#include "game/SpatialIndex.h"
#include "items/ItemBase.h"
#include "items/ItemGround.h"

using namespace BehaviorQuery;

namespace {

// Every entity around but the asker.
constexpr uint32_t objectSearch = EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf;

bool isFullyHealed(const Actor* actor)
{
    return actor->health >= actor->maxHealth;
}

}  // namespace

BehaviorUseObject::BehaviorUseObject()
{
    timers.add(&senseTimer);
}

void BehaviorUseObject::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorUseObject*>(prototype);
    if (!other)
        return;
    // Only tuning is copied. The object, useState and usingHeld belong to one actor's current run
    // and are left alone.
    animName = other->animName;
    senseTime = other->senseTime;
    maxRange = other->maxRange;
    objectEffect = other->objectEffect;
    useEffect = other->useEffect;
    useSoundName = other->useSoundName;
    sourceType = other->sourceType;
    sourceUseEffect = other->sourceUseEffect;
    pickupGold = other->pickupGold;
    turnTorchesOff = other->turnTorchesOff;
    useTriggers = other->useTriggers;
    useObjectEntry = other->useObjectEntry;
    startFire = other->startFire;
    onlyWhenHurt = other->onlyWhenHurt;
    holdUse = other->holdUse;
    senseTimer.copyRange(other->senseTimer);
}

void BehaviorUseObject::processBehaviorData(DatabaseEntry* entry)
{
    animName = entry->getString("AnimName");
    senseTime = BehaviorTuning::seconds(entry, "SenseTime");
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    objectEffect = entry->getString("ObjectEffect");
    useEffect = entry->getString("UseEffect");
    useSoundName = entry->getString("UseSoundName");
    const String& source = entry->getString("SourceType");
    // Without a name the type becomes noSourceType, which qualifies and findObject read as this
    // kind being switched off.
    sourceType = source.empty() ? noSourceType : int(damageTypeFromName(source));
    sourceUseEffect = entry->getString("SourceUseEffect");
    pickupGold = entry->getBool("PickupGold");
    turnTorchesOff = entry->getBool("TurnTorchesOff");
    useTriggers = entry->getBool("UseTriggers");
    const String& useName = entry->getString("UseObject");
    Database* database = Database::instance();
    // An entry that is not named leaves null, and this kind is then not sought.
    useObjectEntry = database && !useName.empty() ? database->getEntry(useName) : nullptr;
    startFire = entry->getBool("StartFire");
    onlyWhenHurt = entry->getBool("OnlyWhenHurt");
    holdUse = entry->getBool("HoldUse");
    // The spread is a tenth either way: a sense time of 10 seconds gives a range of 9 to 11.
    senseTimer.setMinMax(senseTime * senseSpreadLow, senseTime * senseSpreadHigh);
}

// ---------------------------------------------------------------- the kinds

bool BehaviorUseObject::isGoldOnGround(const Entity* entity) const
{
    const ItemGround* ground = kindCast<ItemGround>(entity);
    const ItemBase* item = ground ? ground->getItem() : nullptr;
    return item && item->isMoney();
}

bool BehaviorUseObject::isLitTorch(const Entity* entity) const
{
    const Torch* torch = kindCast<Torch>(entity);
    return torch && torch->isLit();
}

bool BehaviorUseObject::isUsableTrigger(const Entity* entity) const
{
    // A trigger has no replicated kind of its own to ask.
    const auto* trigger = dynamic_cast<const Trigger*>(entity);
    return trigger && !trigger->isTriggered() && trigger->canMonsterUse;
}

bool BehaviorUseObject::isUseObject(const Entity* entity) const
{
    // An entity matches by its own definition or by any definition that one inherits from, so
    // naming a base entry covers the entries derived from it.
    const DatabaseEntry* definition = entity ? entity->getEntry() : nullptr;
    return useObjectEntry && definition && (definition == useObjectEntry || definition->inheritsFrom(useObjectEntry));
}

// The first kind that is set decides alone, in this order. With both pickupGold and startFire set,
// something flammable that is not money does not qualify. The entity must not be null; findObject
// checks that beforehand.
bool BehaviorUseObject::qualifies(const Entity* entity) const
{
    if (sourceType != noSourceType)
        return entity->hazards.getSourceStrength(DamageType(sourceType)) > 0;
    if (pickupGold)
        return isGoldOnGround(entity);
    if (turnTorchesOff)
        return isLitTorch(entity);
    if (useTriggers)
        return isUsableTrigger(entity);
    if (useObjectEntry)
        return isUseObject(entity);
    return startFire && entity->hazards.isFlammable();
}

Entity* BehaviorUseObject::findObject() const
{
    if (!actor)
        return nullptr;
    // With no kind set nothing could qualify, so the spatial search is skipped.
    if (sourceType == noSourceType && !pickupGold && !turnTorchesOff && !useTriggers && !useObjectEntry && !startFire)
        return nullptr;
    // A damage source is sought only while the actor can take the effect that using it would give.
    if (sourceType != noSourceType && !actor->canAddStatusEffectByName(sourceUseEffect, actor))
        return nullptr;
    if (onlyWhenHurt && isFullyHealed(actor))
        return nullptr;
    Array<Entity*> found;
    ServerContext::running()->spatial.findEntitiesAround(actor, maxRange, objectSearch, false, found);
    Entity* nearest = nullptr;
    float best = farAway;
    for (Entity* candidate : found) {
        if (!candidate || candidate == actor || candidate->isDead() || candidate->isBeingRemoved() ||
            !qualifies(candidate))
            continue;
        // A later candidate wins only when strictly nearer.
        const float distance = actor->distanceTo(candidate, false);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

void BehaviorUseObject::pickUpGold(Entity* entity)
{
    auto* ground = kindCast<ItemGround>(entity);
    const ItemBase* item = ground ? ground->getItem() : nullptr;
    // Checked again after the walk; a stack with no positive count pays nothing and stays where it
    // is.
    if (!item || !item->isMoney() || item->count <= 0)
        return;
    // The count is read before the removal, because the item is reached through the ground entity.
    actor->addMoney(item->count);
    ServerContext::running()->removeEntity(ground, false);
}

void BehaviorUseObject::turnTorchOff(Entity* entity)
{
    // The torch may have gone out during the walk, so it is tested again before being touched.
    if (Torch* torch = isLitTorch(entity) ? kindCast<Torch>(entity) : nullptr)
        torch->setLit(false);
}

void BehaviorUseObject::useTrigger(Entity* entity)
{
    if (isUsableTrigger(entity))
        entity->finishUse(actor);
}

void BehaviorUseObject::useMatchingObject(Entity* entity)
{
    if (!isUseObject(entity))
        return;
    if (holdUse) {
        // think calls use again on each pass while a held use lasts; the flag keeps the object's
        // own use to a single call, which end pairs with stopUsing.
        if (!usingHeld) {
            entity->use(actor);
            usingHeld = true;
        }
        return;
    }
    // Traps are set off through onTriggered, while other objects go through finishUse.
    if (TrapGround* trap = TrapGround::cast(entity))
        trap->onTriggered(actor, String());
    else
        entity->finishUse(actor);
}

void BehaviorUseObject::setOnFire(Entity* entity)
{
    if (!entity->hazards.isFlammable())
        return;
    // The fire damage asked for equals the entity's whole current health. Without a combat system
    // nothing happens.
    if (CombatSystem* combat = CombatSystem::instance())
        combat->attackWithDamage(actor, entity, entity->health, DamageType::Fire, false, false);
}

// ---------------------------------------------------------------- the run

bool BehaviorUseObject::shouldRun()
{
    if (!actor || isTargetedByEnemy(actor))
        return false;
    // An idle timer is started first, so a fresh actor waits out a sense interval before its first
    // search.
    if (!senseTimer.isActive())
        senseTimer.restart();
    if (!senseTimer.isExpired())
        return false;
    // Once something is found the timer stays expired: the search repeats each think until chosen.
    if (findObject())
        return true;
    senseTimer.restart();
    return false;
}

void BehaviorUseObject::start()
{
    // shouldRun kept only a yes or no, so the search is repeated here. It may now find nothing;
    // think then does nothing and shouldContinue returns false.
    object = findObject();
    useState = UseState::Walking;
}

void BehaviorUseObject::think(float seconds)
{
    (void)seconds;
    Entity* target = object.get();
    if (!target)
        return;
    switch (useState) {
    case UseState::Walking:
        // The move is requested on each think, and this state is left only when processSimpleEvent
        // hears that the path succeeded.
        actor->moveToEntity(target);
        break;
    case UseState::Arrived:
        actor->turnTowardsEntity(target, false);
        actor->playAnimation(animName, AnimationPriority::Attak, AnimationPlayMode::PlayOnce, false, false);
        // Moving on in the same think means the animation is requested once and not restarted.
        useState = UseState::Using;
        break;
    case UseState::Using:
        // The use waits for the animation to end; without an animation name it happens on the
        // first think in this state.
        if (!animName.empty() && !actor->isAnimationFinished())
            break;
        use(target);
        if (!holdUse) {
            finished = true;
            useState = UseState::Done;
        }
        break;
    case UseState::Done:
        break;
    }
}

// Effects and sound come first, while the target is still certain to exist. Unlike qualifies, this
// tries each kind that is set, and each helper checks for itself that the object fits, so a kind
// that does not match does nothing.
void BehaviorUseObject::use(Entity* target)
{
    ServerContext* server = ServerContext::running();
    if (!objectEffect.empty())
        server->spawnTemporaryEntity(objectEffect, target->position, effectSeconds);
    if (!useEffect.empty())
        server->spawnTemporaryEntity(useEffect, actor->position, effectSeconds);
    if (!sourceUseEffect.empty())
        actor->addStatusEffectByName(sourceUseEffect, actor, 1);
    if (!useSoundName.empty())
        actor->playSound(useSoundName, fineDistance(fineSoundRange), 0);
    // The kinds in order; the object may leave the world on the way.
    SafePtr<Entity> held;
    held = target;
    if (pickupGold && held.get())
        pickUpGold(held.get());
    if (turnTorchesOff && held.get())
        turnTorchOff(held.get());
    if (useTriggers && held.get())
        useTrigger(held.get());
    if (useObjectEntry && held.get())
        useMatchingObject(held.get());
    if (startFire && held.get())
        setOnFire(held.get());
}

void BehaviorUseObject::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    if (event == SimpleEvent::PathFindingFailed) {
        finished = true;
        // Restarting the timer puts off the next search, so an unreachable object is not chosen
        // again at once.
        senseTimer.restart();
    } else if (event == SimpleEvent::PathFindingSuccess) {
        useState = UseState::Arrived;
    }
}

bool BehaviorUseObject::shouldContinue()
{
    const Entity* target = object.get();
    if (!target || target->isDead() || (onlyWhenHurt && isFullyHealed(actor)) || finished)
        return false;
    // An enemy that turns on the actor breaks off a held use, but not a walk or a single use
    // already under way.
    return !(usingHeld && isTargetedByEnemy(actor));
}

void BehaviorUseObject::end()
{
    if (!actor)
        return;
    actor->stopMoving(false);
    // Only a held use needs releasing, and only if the object still exists; the flag is cleared in
    // either case.
    if (usingHeld)
        if (Entity* target = object.get())
            target->stopUsing(actor);
    usingHeld = false;
}
