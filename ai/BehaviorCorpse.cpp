/*
 * Lets an actor use up or revive dead actors near it, in three behaviours that share one pattern.
 * shouldRun waits for a search timer and then only asks whether a suitable body exists; start
 * searches again, because the answer is not kept between the two calls. Smashing is over within
 * start. Eating moves through phases in think, with path-finding events ending the walk, while
 * raising waits in think for the casting animation. The eating and raising runs hold their body
 * through a SafePtr and test it on each step, since it may vanish or stop being dead in the
 * meantime.
 */
#include "ai/BehaviorCorpse.h"

#include "ai/BehaviorQueries.h"
#include "covenants/FactionSystem.h"
#include "entities/CombatSystem.h"
#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/ServerContext.h"
#include "game/SpatialIndex.h"
#include "rules/MonsterArchetype.h"

using namespace BehaviorQuery;

namespace {

// Dead entities that belong to no covenant.
constexpr uint32_t corpseSearch = EntitySearchFlags::SearchDead | EntitySearchFlags::SkipCovenantMembers;

// Gives null for an empty name or when no database is running, so an optional setting left blank
// ends up as a null pointer that the users of the entry test for.
DatabaseEntry* entryNamed(const String& name)
{
    Database* database = Database::instance();
    return database && !name.empty() ? database->getEntry(name) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- destroy

BehaviorDestroyCorpse::BehaviorDestroyCorpse()
{
    timers.add(&searchTimer);
}

// A prototype of another type leaves this behaviour unchanged.
void BehaviorDestroyCorpse::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorDestroyCorpse*>(prototype);
    if (!other)
        return;
    maxRange = other->maxRange;
    destroyTime = other->destroyTime;
    searchTimer.copyRange(other->searchTimer);
}

void BehaviorDestroyCorpse::processBehaviorData(DatabaseEntry* entry)
{
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    destroyTime = BehaviorTuning::seconds(entry, "DestroyTime");
    // The wait lies between destroyTime and 1.1 times it: a setting of 10 seconds gives 10 to 11.
    searchTimer.setMinMax(destroyTime, destroyTime * timerSpread);
}

Actor* BehaviorDestroyCorpse::findCorpse() const
{
    return Actor::cast(ServerContext::running()->spatial.findNearestEntityAround(actor, maxRange, corpseSearch));
}

// The first call merely starts the timer, so a full wait passes before the first search. An
// expired timer with no corpse in range starts a new wait, which keeps the spatial search from
// running on every call.
bool BehaviorDestroyCorpse::shouldRun()
{
    if (!actor)
        return false;
    if (!searchTimer.isActive())
        searchTimer.restart();
    if (!searchTimer.isExpired())
        return false;
    if (findCorpse())
        return true;
    searchTimer.restart();
    return false;
}

// All the work happens here, as shouldContinue is always false. The timer restarts before the
// search, so the next wait begins even if the corpse has gone since shouldRun saw it.
void BehaviorDestroyCorpse::start()
{
    searchTimer.restart();
    Actor* corpse = findCorpse();
    if (!corpse)
        return;
    // The blow is centred on the corpse, not on the actor, so its position is read before the
    // corpse is removed. Without a combat system the corpse is still removed, just without the
    // damage.
    if (CombatSystem* combat = CombatSystem::instance())
        combat->attackAreaWithDamage(actor, corpse->position, fineDistance(fineSmashRadius), smashDamage,
                                     DamageType::Physical, true);
    removeCorpse(corpse);
}

// ---------------------------------------------------------------- eat

BehaviorEatCorpse::BehaviorEatCorpse()
{
    timers.add(&searchTimer);
}

// Only the tuning is taken over; the current corpse, the phase and the count of corpses eaten
// remain this instance's own.
void BehaviorEatCorpse::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorEatCorpse*>(prototype);
    if (!other)
        return;
    maxRange = other->maxRange;
    senseTime = other->senseTime;
    animName = other->animName;
    maxCorpsesToEat = other->maxCorpsesToEat;
    statusEffect = other->statusEffect;
    healthRegen = other->healthRegen;
    showSurface = other->showSurface;
    canMove = other->canMove;
    eatEffect = other->eatEffect;
    victimEffect = other->victimEffect;
    doneSoundName = other->doneSoundName;
    foodSpecificBonus = other->foodSpecificBonus;
    searchTimer.copyRange(other->searchTimer);
}

void BehaviorEatCorpse::processBehaviorData(DatabaseEntry* entry)
{
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    senseTime = BehaviorTuning::seconds(entry, "SenseTime");
    animName = entry->getString("AnimName");
    maxCorpsesToEat = BehaviorTuning::count(entry, "MaxCorpsesToEat");
    statusEffect = entryNamed(entry->getString("StatusEffect"));
    healthRegen = BehaviorTuning::chance(entry, "HealthRegen");
    entry->getIntValues("ShowSurface", showSurface);
    canMove = entry->getBool("CanMove");
    eatEffect = entry->getString("EatEffect");
    victimEffect = entry->getString("VictimEffect");
    doneSoundName = entry->getString("DoneSoundName");
    foodSpecificBonus = entry->getBool("FoodSpecificBonus");
    // Spread to both sides of senseTime: 10 seconds gives a wait of 9 to 11.
    searchTimer.setMinMax(senseTime * 0.9f, senseTime * 1.1f);
}

// Goes through every corpse in range instead of asking for the nearest one, because the nearest
// may be inedible and would hide an edible one behind it. Returns null if none qualifies.
Actor* BehaviorEatCorpse::findCorpse() const
{
    Array<Entity*> found;
    ServerContext::running()->spatial.findEntitiesAround(actor, maxRange, corpseSearch, false, found);
    Actor* nearest = nullptr;
    float best = farAway;
    for (Entity* entity : found) {
        Actor* candidate = Actor::cast(entity);
        if (!candidate || !candidate->getArchetype() || !candidate->getArchetype()->CanBeEaten ||
            candidate->isGargoyle())
            continue;
        const float distance = actor->distanceTo(candidate, false);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

// corpsesEaten is never reset in this class, so maxCorpsesToEat limits the behaviour's whole life,
// not one run; 0 means it never eats. An actor targeted by an enemy does not begin a meal.
bool BehaviorEatCorpse::shouldRun()
{
    if (!actor || corpsesEaten >= maxCorpsesToEat || isTargetedByEnemy(actor))
        return false;
    if (!searchTimer.isActive())
        searchTimer.restart();
    if (!searchTimer.isExpired())
        return false;
    if (findCorpse())
        return true;
    searchTimer.restart();
    return false;
}

// The run also stops when the corpse disappears or is no longer dead, for example because it was
// raised while the actor was walking to it.
bool BehaviorEatCorpse::shouldContinue()
{
    const Actor* eaten = corpse.get();
    return eaten && eaten->isDead() && !finished;
}

void BehaviorEatCorpse::start()
{
    corpse = findCorpse();
    // An actor that cannot move skips the walk and eats from where it stands. With no animation
    // either, it goes straight to Eating, since there is nothing to play or wait for.
    phase = canMove ? Phase::Walking : !animName.empty() ? Phase::Arrived : Phase::Eating;
}

void BehaviorEatCorpse::think(float seconds)
{
    (void)seconds;
    Actor* eaten = corpse.get();
    if (!eaten)
        return;
    switch (phase) {
    case Phase::Walking:
        // Nothing here checks for arrival: the phase changes when processSimpleEvent receives
        // PathFindingSuccess.
        actor->moveToEntity(eaten);
        break;
    case Phase::Arrived:
        if (canMove) {
            // Practically on top of the corpse there is no useful direction towards it, so the
            // actor takes the opposite of the corpse's own facing instead.
            if (actor->position.isWithinSquare(eaten->position, onCorpseSquare))
                actor->setFacing(int(Math::oppositeDirection(GridDirection(eaten->getFacing()))));
            else
                actor->turnTowardsEntity(eaten, false);
        }
        actor->playAnimation(animName, AnimationPriority::Attak, AnimationPlayMode::PlayOnce, false, false);
        phase = Phase::Eating;
        break;
    case Phase::Eating:
        // The animation was started in the Arrived step, so the meal takes effect only once it has
        // played out. With no animation name the corpse is eaten at once.
        if (!animName.empty() && !actor->isAnimationFinished())
            break;
        eat(eaten);
        finished = true;
        phase = Phase::Done;
        break;
    case Phase::Done:
        break;
    }
}

// Applies one meal. The count is raised midway: the surface lookup uses the old value as an index
// from 0, and the status effect gets the new value, counting from 1.
void BehaviorEatCorpse::eat(Actor* eaten)
{
    ServerContext* server = ServerContext::running();
    if (!victimEffect.empty())
        server->spawnTemporaryEntity(victimEffect, eaten->position, effectSeconds);
    if (!eatEffect.empty())
        server->spawnTemporaryEntity(eatEffect, actor->position, effectSeconds);
    if (!doneSoundName.empty())
        actor->playSound(doneSoundName, fineDistance(fineSoundRange), 0);
    removeCorpse(eaten);
    // With showSurface holding 3 and 5, the first corpse shows surface 3, the second shows 5, and
    // later ones change nothing.
    if (corpsesEaten < int(showSurface.size()))
        actor->setSurfaceVisible(showSurface[corpsesEaten], true);
    ++corpsesEaten;
    // The second corpse passes 2 here, the third 3, so the effect is given with a growing number.
    if (statusEffect)
        actor->addStatusEffect(statusEffect, actor, corpsesEaten);
    // What was eaten matters here: its archetype entry may name an EatenBonus, and those of its
    // status effects that are monster enhancements marked CanEat pass to the eater.
    if (foodSpecificBonus) {
        const DatabaseEntry* archetypeEntry = eaten->getArchetype() ? eaten->getArchetype()->getEntry() : nullptr;
        if (DatabaseEntry* bonus = archetypeEntry ? entryNamed(archetypeEntry->getString("EatenBonus")) : nullptr)
            actor->addStatusEffect(bonus, actor, 1);
        for (StatusEffect* effect : eaten->getStatusEffectList()) {
            DatabaseEntry* definition = effect ? effect->getEntry() : nullptr;
            if (definition && effect->CanEat && definition->getType() == DatabaseEntryType::MonsterEnhancement)
                actor->addStatusEffect(definition, actor, 1);
        }
    }
    // The fraction of maximum health is cut to a whole number: 250 health at 0.25 heals 62.
    actor->heal(int(float(actor->maxHealth) * healthRegen), actor, false);
}

void BehaviorEatCorpse::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    // A failed path ends the run and starts a new wait, otherwise the next search could choose the
    // same unreachable corpse right away.
    if (event == SimpleEvent::PathFindingFailed) {
        finished = true;
        searchTimer.restart();
    } else if (event == SimpleEvent::PathFindingSuccess) {
        phase = Phase::Arrived;
    }
}

// A run can end in mid-walk, when the corpse is gone or no longer dead, so the movement has to be
// stopped here.
void BehaviorEatCorpse::end()
{
    if (actor)
        actor->stopMoving(false);
}

// ---------------------------------------------------------------- raise

BehaviorRaiseDead::BehaviorRaiseDead()
{
    timers.add(&searchTimer);
}

void BehaviorRaiseDead::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorRaiseDead*>(prototype);
    if (!other)
        return;
    maxRange = other->maxRange;
    raiseAnyFriendly = other->raiseAnyFriendly;
    raiseEntity = other->raiseEntity;
    raiseTime = other->raiseTime;
    animName = other->animName;
    effectName = other->effectName;
    effectTime = other->effectTime;
    statusEffectName = other->statusEffectName;
    searchTimer.copyRange(other->searchTimer);
}

void BehaviorRaiseDead::processBehaviorData(DatabaseEntry* entry)
{
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    raiseAnyFriendly = entry->getBool("RaiseAnyFriendly");
    raiseEntity = entryNamed(entry->getString("RaiseEntity"));
    raiseTime = BehaviorTuning::seconds(entry, "RaiseTime");
    animName = entry->getString("AnimName");
    effectName = entry->getString("EffectName");
    effectTime = BehaviorTuning::seconds(entry, "EffectTime");
    statusEffectName = entry->getString("StatusEffect");
    searchTimer.setMinMax(raiseTime, raiseTime * timerSpread);
}

// Returns the first match in the order the spatial search gives, which need not be the nearest.
// With raiseAnyFriendly set, reputation decides and raiseEntity is ignored; without a faction
// system nobody qualifies. Otherwise the candidate's entry must be exactly raiseEntity, so a null
// one matches nobody.
Actor* BehaviorRaiseDead::findTarget() const
{
    Array<Entity*> found;
    ServerContext::running()->spatial.getEntitiesInRadius(actor->position, maxRange, false, found);
    const FactionSystem* factions = FactionSystem::instance();
    for (Entity* entity : found) {
        Actor* candidate = Actor::cast(entity);
        if (!candidate || candidate == actor)
            continue;
        if (raiseAnyFriendly) {
            // Neutral (2) or better.
            if (!factions || factions->getReputationLevel(actor, candidate) < 2)
                continue;
        } else if (!raiseEntity || candidate->getEntry() != raiseEntity) {
            continue;
        }
        if (candidate->canBeRaised() && actor->hasLineOfSightTo(candidate))
            return candidate;
    }
    return nullptr;
}

bool BehaviorRaiseDead::shouldRun()
{
    if (!actor)
        return false;
    if (!searchTimer.isActive())
        searchTimer.restart();
    if (!searchTimer.isExpired())
        return false;
    // Being unable to use a skill counts like finding no target: the actor waits out another
    // interval before trying again.
    if (actor->canUseSkill(true, false) && findTarget())
        return true;
    searchTimer.restart();
    return false;
}

bool BehaviorRaiseDead::shouldContinue()
{
    const Actor* raised = target.get();
    return raised && raised->isDead() && !finished;
}

// Only picks the target and begins the cast; the raising itself follows in think. If the target
// found by shouldRun is no longer available, the run is marked finished at once.
void BehaviorRaiseDead::start()
{
    searchTimer.restart();
    target = findTarget();
    Actor* raised = target.get();
    if (!raised) {
        finished = true;
        return;
    }
    actor->playAnimation(animName, AnimationPriority::SpecialAttack, AnimationPlayMode::PlayOnce, false, false);
    if (!effectName.empty())
        ServerContext::running()->spawnTemporaryEntity(effectName, raised->position, effectTime);
}

void BehaviorRaiseDead::think(float seconds)
{
    (void)seconds;
    Actor* raised = target.get();
    // Without a casting animation there is nothing to wait for.
    if (!raised || (!animName.empty() && !actor->isAnimationFinished()))
        return;
    // Reached only after the animation, so a run that ends earlier raises nobody. Setting finished
    // afterwards makes shouldContinue end the run, which limits it to one raising.
    raised->riseAgain();
    raised->addStatusEffectByName(statusEffectName, actor, 1);
    finished = true;
}
