/*
 * Decides when an actor strikes, shoots, closes in or breaks away, and carries it out against the
 * enemy the actor currently has. Melee and ranged read their tuning from the actor's entry,
 * approach and retreat from the behavior's own, and copyFrom hands it on from a prototype of the
 * same type. Melee and approach renew their walking orders in think. Retreat orders one walk in
 * start and then waits for a path event to set finished.
 */
#include "ai/BehaviorFighting.h"

#include <cmath>

#include "entities/Actor.h"
#include "entities/Projectile.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FineDistance.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "rules/GameRules.h"

namespace {

// How far a missing entity counts as.
constexpr float farAway = 10000000000.0f;

Entity* enemyOf(const Actor* actor)
{
    return actor ? actor->getEnemy() : nullptr;
}

float distanceToEnemy(const Actor* actor)
{
    return actor ? actor->distanceTo(enemyOf(actor), false) : farAway;
}

}  // namespace

// ---------------------------------------------------------------- melee

BehaviorMelee::BehaviorMelee()
{
    timers.add(&attackTimer);
}

// Copies tuning only: target, chase state and swing timer stay this object's own. A prototype of
// another type changes nothing.
void BehaviorMelee::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorMelee*>(prototype);
    if (!other)
        return;
    chaseTime = other->chaseTime;
    chaseGiveUpSound = other->chaseGiveUpSound;
    sprintChance = other->sprintChance;
}

void BehaviorMelee::processActorData(DatabaseEntry* entry)
{
    chaseTime = BehaviorTuning::seconds(entry, "ChaseTime");
    chaseGiveUpSound = entry->getString("ChaseGiveUpSound");
    sprintChance = BehaviorTuning::chance(entry, "SprintChance");
}

bool BehaviorMelee::shouldRun()
{
    return actor && enemyOf(actor) && !actor->isHidden();
}

// Hiding blocks a start but does not stop a fight under way; losing the enemy or giving up the
// chase does.
bool BehaviorMelee::shouldContinue()
{
    return !gaveUp && enemyOf(actor);
}

void BehaviorMelee::start()
{
    chaseSeconds = 0.0f;
    target = nullptr;
    chasing = false;
    lastFleeing = Time();
    gaveUp = false;
}

void BehaviorMelee::end()
{
    if (!actor)
        return;
    if (gaveUp) {
        if (!chaseGiveUpSound.empty())
            actor->playSound(chaseGiveUpSound, fineDistance(giveUpSoundFineRange), 0);
        // start resets gaveUp, so an enemy left in place here could let shouldRun take up the same
        // chase again.
        actor->clearEnemies();
        // The actor notices nobody until something hurts it or ReturnHome ends.
        actor->setGaveUpChase(true);
    }
    actor->setSprinting(false);
}

// The order matters: adopt the current enemy, judge its movement, walk, strike, then save its
// position. Saving the position before updateChase would make the target look as if it stood
// still.
void BehaviorMelee::think(float seconds)
{
    (void)seconds;
    if (!actor)
        return;
    if (waitingOnAnimation && actor->isAnimationOver(animationIndex))
        waitingOnAnimation = false;
    Entity* enemy = enemyOf(actor);
    // Seeding the saved position with the new enemy's own makes its first measured movement zero.
    // Otherwise the gap between old and new target would count as a step and could start a chase.
    if (enemy != target.get()) {
        target = enemy;
        if (enemy)
            targetPosition = enemy->position;
        setChasing(false);
    }
    Entity* chased = target.get();
    if (!chased)
        return;
    updateChase();
    // A hunter that stands within striking range and is not walking is
    // already where a walk to the target would leave it: a path search
    // would only confirm it, at the cost of a search every think.
    // A creature rooted to its spot (CanMove 0) only strikes.
    if (actor->canMove() && (actor->isMoving() ? !isWalkingTo(chased) : !actor->isInAttackRange(chased)))
        actor->moveToEntity(chased);
    tryAttack();
    if (Entity* still = target.get())
        targetPosition = still->position;
}

float BehaviorMelee::getMinFleeStep()
{
    return fineDistance(minFleeFineStep);
}

bool BehaviorMelee::isWalkingTo(const Entity* chased) const
{
    // Setting the same goal again changes nothing but costs a reference.
    const Position& goal = chased->getGridPosition();
    return actor->moveGoalEntity.get() == chased && actor->moveGoal.level == goal.level &&
           actor->moveGoal.x == goal.x && actor->moveGoal.y == goal.y;
}

// Fleeing means the target's last step points within 90 degrees of the line from the actor to
// where the target stood. A sidestep at exactly 90 degrees still counts.
bool BehaviorMelee::isTargetFleeing() const
{
    const Entity* chased = target.get();
    if (!actor || !chased)
        return false;
    const Vector2 moved = chased->position - targetPosition;
    if (moved.length() < getMinFleeStep())
        return false;
    const float a1 = moved.getAngle();
    const float a2 = (targetPosition - actor->position).getAngle();
    // Wraps the difference so that headings on both sides of zero compare properly. A line at 350
    // degrees and a step at 10 differ by 340, which becomes -20 and counts as fleeing; 10 and 200
    // give -190, then 170, which does not.
    float d = a2 - a1;
    d -= 360.0f * std::trunc(d / 360.0f);
    if (d < 0.0f)
        d += 360.0f;
    if (d > 180.0f)
        d -= 360.0f;
    return d >= -90.0f && d <= 90.0f;
}

void BehaviorMelee::updateChase()
{
    ServerContext* server = ServerContext::running();
    const Time now = server->clock.time;
    // A fleeing step starts or extends the chase. With a hold of 2 seconds, a target that last
    // fled at time 100 is still chased at 102 but not at 102.1.
    if (isTargetFleeing()) {
        setChasing(true);
        lastFleeing = now;
    } else if (lastFleeing + chaseHoldSeconds < now) {
        setChasing(false);
    }
    // setChasing zeroes the count at each chase start, so separate chases do not add up. A
    // chaseTime of zero means no limit. After gaveUp is set, this think still walks and may
    // strike.
    if (chasing) {
        chaseSeconds += server->clock.frameTime;
        if (chaseTime > 0.0f && chaseSeconds > chaseTime)
            gaveUp = true;
    }
}

void BehaviorMelee::setChasing(bool on)
{
    if (on == chasing)
        return;
    chasing = on;
    if (on) {
        chaseSeconds = 0.0f;
        // A sprint is rolled at each chase start and lasts until the next roll or the end.
        if (actor)
            actor->setSprinting(sprintChance > 0.0f && sprintChance > Random::getFloat(1.0f, 0));
    }
    if (actor)
        actor->updateStats(false);
}

void BehaviorMelee::tryAttack()
{
    Entity* chased = target.get();
    if (!chased || chased->isDead() || !actor->isInAttackRange(chased))
        return;
    if (attackTimer.isActive() && !attackTimer.isExpired())
        return;
    actor->startMeleeAttack();
    // An AttackSpeed of 1500 gives 1.5 + 0.05, so 1.55 seconds between swings.
    attackTimer.start(float(actor->getStat(CharacterStat::AttackSpeed)) / 1000.0f + swingPadSeconds);
    // Only an animation at this priority holds the behavior through mustContinue. The index is
    // kept so that think can tell when that animation is over.
    if (actor->getAnimationPriority() == AnimationPriority(9)) {
        waitingOnAnimation = true;
        animationIndex = actor->getAnimation();
    }
}

void BehaviorMelee::printDebugInfo()
{
    BehaviorBase::printDebugInfo();
    if (const Entity* chased = target.get())
        logPrint("  Current enemy: %d\n", chased->entityNumber);
    else
        logPrint("  Current enemy: none\n");
    if (chasing)
        logPrint("  Chasing\n");
    if (waitingOnAnimation)
        logPrint("  WaitingOnAnimation\n");
}

// ---------------------------------------------------------------- ranged

BehaviorRanged::BehaviorRanged()
{
    timers.add(&fireTimer);
}

void BehaviorRanged::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorRanged*>(prototype);
    if (!other)
        return;
    minFireRange = other->minFireRange;
    maxFireRange = other->maxFireRange;
    projectileName = other->projectileName;
    projectileAnimation = other->projectileAnimation;
    projectileDamage = other->projectileDamage;
    projectileAttackSpeed = other->projectileAttackSpeed;
}

void BehaviorRanged::processActorData(DatabaseEntry* entry)
{
    minFireRange = BehaviorTuning::distance(entry, "MinFireRange");
    maxFireRange = BehaviorTuning::distance(entry, "MaxFireRange");
    projectileName = entry->getString("ProjName");
    projectileAnimation = entry->getString("ProjAnim");
    projectileDamage = BehaviorTuning::count(entry, "ProjDamage");
    projectileAttackSpeed = BehaviorTuning::seconds(entry, "ProjAttackSpeed");
}

// Both limits are inclusive: with a band of 5 to 20, an enemy at 20 is in it and one at 20.1 is
// not.
bool BehaviorRanged::enemyInBand() const
{
    if (!enemyOf(actor))
        return false;
    const float d = distanceToEnemy(actor);
    return minFireRange <= d && d <= maxFireRange;
}

void BehaviorRanged::think(float seconds)
{
    (void)seconds;
    if (!actor)
        return;
    enemy = enemyOf(actor);
    Entity* aimed = enemy.get();
    const float d = distanceToEnemy(actor);
    if (d < minFireRange || d > maxFireRange)
        return;
    if (fireTimer.isActive() && !fireTimer.isExpired())
        return;
    const DamageList damage(projectileDamage, projectileDamage, DamageType::Physical);
    // A name without an entry spawns nothing; the shot still counts.
    Projectile::spawn(projectileName, damage, false, false, actor, aimed, Position(), nullptr, 0, 0.0f, DamageList(),
                      nullptr, 0.0f, false);
    actor->playAnimation(projectileAnimation, AnimationPriority(9), AnimationPlayMode::PlayOnce, false, false);
    // Started whether or not a projectile appeared, so a failed spawn also costs the full wait.
    fireTimer.start(projectileAttackSpeed);
    if (aimed)
        actor->turnTowardsEntity(aimed, false);
}

// ---------------------------------------------------------------- approach

void BehaviorApproach::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorApproach*>(prototype);
    if (!other)
        return;
    maxOptimalRange = other->maxOptimalRange;
    maxRange = other->maxRange;
}

void BehaviorApproach::processBehaviorData(DatabaseEntry* entry)
{
    maxOptimalRange = BehaviorTuning::distance(entry, "MaxOptimalRange");
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
}

// Starting beyond maxRange but continuing down to maxOptimalRange keeps the actor from stopping
// and starting around one distance. With 10 and 5, it sets off at 10.1, walks on at 5 and stops at
// 4.9.
bool BehaviorApproach::shouldRun()
{
    return enemyOf(actor) && distanceToEnemy(actor) > maxRange;
}

bool BehaviorApproach::shouldContinue()
{
    return enemyOf(actor) && distanceToEnemy(actor) >= maxOptimalRange;
}

void BehaviorApproach::start()
{
    think(0.0f);
}

void BehaviorApproach::end()
{
    if (actor)
        actor->stopMoving(false);
}

void BehaviorApproach::think(float seconds)
{
    (void)seconds;
    // moveToEntity leaves a goal that is already set alone.
    if (actor && actor->canMove())
        actor->moveToEntity(enemyOf(actor));
}

// ---------------------------------------------------------------- retreat

BehaviorRetreat::BehaviorRetreat()
{
    timers.add(&cooldown);
}

void BehaviorRetreat::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorRetreat*>(prototype);
    if (!other)
        return;
    minRange = other->minRange;
    retreatTime = other->retreatTime;
    onHit = other->onHit;
    whenHidden = other->whenHidden;
    dontRunWhenTargeted = other->dontRunWhenTargeted;
    dontRunWhenHateEnemy = other->dontRunWhenHateEnemy;
    retreatDistance = other->retreatDistance;
    lowHealth = other->lowHealth;
    useMorale = other->useMorale;
    // The timer's bounds derive from retreatTime and do not follow the copied field, so they are
    // set again. A retreatTime of 10 gives 10 to 11 seconds.
    cooldown.setMinMax(retreatTime, retreatTime * cooldownSpread);
}

void BehaviorRetreat::processBehaviorData(DatabaseEntry* entry)
{
    minRange = BehaviorTuning::distance(entry, "MinRange");
    retreatTime = BehaviorTuning::seconds(entry, "RetreatTime");
    onHit = entry->getBool("OnHit");
    whenHidden = entry->getBool("WhenHidden");
    dontRunWhenTargeted = entry->getBool("DontRunWhenTargeted");
    dontRunWhenHateEnemy = entry->getBool("DontRunWhenHateEnemy");
    retreatDistance = BehaviorTuning::distance(entry, "RetreatDistance");
    lowHealth = BehaviorTuning::chance(entry, "LowHealth");
    useMorale = entry->getBool("UseMorale");
    cooldown.setMinMax(retreatTime, retreatTime * cooldownSpread);
}

bool BehaviorRetreat::targetedByEnemy() const
{
    const Entity* enemy = enemyOf(actor);
    return enemy && enemy->getEnemy() == actor;
}

// The order of the tests sets their rank. The two vetoes beat everything below them, broken morale
// ignores the cooldown, and the other reasons must wait for it. A hit during the cooldown is not
// lost, because hit stays set until end clears it.
bool BehaviorRetreat::shouldRun()
{
    Entity* enemy = enemyOf(actor);
    if (!enemy)
        return false;
    if (dontRunWhenTargeted && targetedByEnemy())
        return false;
    if (dontRunWhenHateEnemy && actor->getHate(enemy) > 0.0f)
        return false;
    if (useMorale && actor->getMorale() < 0.0f)
        return true;
    if (cooldown.isActive() && !cooldown.isExpired())
        return false;
    if (distanceToEnemy(actor) < minRange || hit || (whenHidden && actor->isHidden()))
        return true;
    // The maxHealth test prevents a division by zero. With lowHealth at 0.25, 20 of 100 health
    // starts a retreat and exactly 25 does not.
    return lowHealth > 0.0f && actor->maxHealth > 0 && float(actor->health) / float(actor->maxHealth) < lowHealth;
}

bool BehaviorRetreat::shouldContinue()
{
    return enemyOf(actor) && !(dontRunWhenTargeted && targetedByEnemy()) && !finished;
}

void BehaviorRetreat::start()
{
    if (!actor)
        return;
    if (!actor->canMove()) {
        // Nowhere to go: the retreat is over before it began.
        finished = true;
        return;
    }
    Position goal = actor->position;
    ServerContext* server = ServerContext::running();
    if (const Entity* enemy = enemyOf(actor)) {
        Vector2 away = actor->position - enemy->position;
        away.normalize();
        // The turn is at most 90 degrees to either side, so the goal lies away from the enemy or
        // at worst straight to the side.
        away.rotate(Random::getFloatRange(-turnDegrees, turnDegrees, 0));
        goal += away * retreatDistance;
        const GameRules* rules = GameRules::instance();
        // The search reaches one block's width, counted in grid cells: 8 tiles of size 5 on a grid
        // of 0.5 would give 80 rings.
        const int rings = rules->GridSize > 0.0f ? int(float(rules->BlockTileWidth) * rules->TileSize / rules->GridSize)
                                                 : 0;
        Position free;
        // Without a free spot the walk still goes to the raw point, and a failed path search then
        // ends the retreat.
        if (server->spatial.findFreePosition(goal, rings, free, actor, false, false, true, Entity::maskTeleport))
            goal = free;
    } else {
        goal += randomUnitVector2(0) * retreatDistance;
    }
    actor->moveTo(goal);
}

void BehaviorRetreat::end()
{
    if (actor)
        actor->stopMoving(false);
    // Restarting here rather than in start makes the cooldown count from the end of the retreat.
    cooldown.restart();
    hit = false;
}

void BehaviorRetreat::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    if (event == SimpleEvent::PathFindingFailed || event == SimpleEvent::PathFindingSuccess)
        finished = true;
}

// Records a hit only when onHit is set, so shouldRun can test hit alone.
void BehaviorRetreat::handleEvent(Event* event)
{
    if (onHit && event && Event::areSameEvents(event, Sentient::successfulHitEvent))
        hit = true;
}
