/*
 * Keeps an actor busy around its home while a player is near, with a patrol between two ends,
 * turns towards an enemy or a player, and an occasional call. think() drives it: an expired wander
 * timer leads to wanderStep(), and an actor that stands still gets its chance of a sound before
 * face() turns it. The walk state is shared with processSimpleEvent(), where path finding results
 * end a leg or replace the goal. A sound also sends an event to actors nearby, whose handleEvent()
 * may set answerPending and so change their next sound chance. start() clears the walk state and
 * restarts the timers think() relies on.
 */
#include "ai/BehaviorIdle.h"

#include "ai/BehaviorHome.h"
#include "entities/Actor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/FineDistance.h"
#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "world/CollisionMap.h"
#include "world/PathFinder.h"

namespace {

void setTimerRange(Timer& timer, const DatabaseEntry* entry, const char* minKey, const char* maxKey)
{
    const float low = BehaviorTuning::seconds(entry, minKey);
    const float high = BehaviorTuning::seconds(entry, maxKey);
    // A range given upside down still draws between its two ends.
    timer.setMinMax(low <= high ? low : high, low <= high ? high : low);
}

float rarityFactor(MonsterRarity rarity)
{
    switch (rarity) {
    case MonsterRarity::Common:
    case MonsterRarity::Uncommon:
        return 1.1f;
    case MonsterRarity::Rare:
    case MonsterRarity::VeryRare:
        return 1.25f;
    case MonsterRarity::Unique:
    case MonsterRarity::Legend:
        return 1.5f;
    default:
        return 1.0f;
    }
}

}  // namespace

float BehaviorIdle::getPatrolHalfWidth()
{
    // The patrol box may not reach past the cells from the centre of the collision map to its
    // edge, so the smaller of that reach and the wanted half width wins.
    const float reach = float(CollisionMap::centre) * worldGrid().cellWidth;
    const float half = fineDistance(patrolFineHalfWidth);
    return reach < half ? reach : half;
}

float BehaviorIdle::getPatrolHalfHeight()
{
    // Scaling by 200 / 250 keeps the shape of the box: a half width cut down to 100 world units
    // gives a half height of 80.
    return getPatrolHalfWidth() * (patrolFineHalfHeight / patrolFineHalfWidth);
}

BehaviorIdle::BehaviorIdle()
{
    idleDistance = fineDistance(defaultIdleFineDistance);
    minSoundDistance = fineDistance(defaultMinSoundFineDistance);
    maxSoundDistance = fineDistance(defaultMaxSoundFineDistance);
    timers.add(&wanderTimer);
    timers.add(&soundTimer);
    timers.add(&pauseTimer);
}

void BehaviorIdle::copyFrom(const BehaviorBase* prototype)
{
    // A null prototype or one of another type leaves the present tuning as it is. Only tuning and
    // timer ranges are taken over; the walk state and the goal stay the actor's own.
    const auto* other = dynamic_cast<const BehaviorIdle*>(prototype);
    if (!other)
        return;
    idleSoundChance = other->idleSoundChance;
    idleSoundAnswerChance = other->idleSoundAnswerChance;
    idleDistance = other->idleDistance;
    dontRunWhenTargeted = other->dontRunWhenTargeted;
    dontMove = other->dontMove;
    minSoundDistance = other->minSoundDistance;
    maxSoundDistance = other->maxSoundDistance;
    dontInterruptPatrol = other->dontInterruptPatrol;
    idleSoundAnimation = other->idleSoundAnimation;
    idleSound = other->idleSound;
    wanderTimer.copyRange(other->wanderTimer);
    soundTimer.copyRange(other->soundTimer);
    pauseTimer.copyRange(other->pauseTimer);
}

void BehaviorIdle::processBehaviorData(DatabaseEntry* entry)
{
    setTimerRange(wanderTimer, entry, "MinIdleThinkTime", "MaxIdleThinkTime");
    setTimerRange(soundTimer, entry, "MinIdleSoundTime", "MaxIdleSoundTime");
    setTimerRange(pauseTimer, entry, "MinStayStillTime", "MaxStayStillTime");
    idleSoundChance = BehaviorTuning::chance(entry, "IdleSoundChance");
    idleSoundAnswerChance = BehaviorTuning::chance(entry, "IdleSoundAnswerChance");
    idleDistance = BehaviorTuning::distance(entry, "IdleDistance");
    dontRunWhenTargeted = entry->getBool("DontRunWhenTargeted");
    dontMove = entry->getBool("DontMove");
    minSoundDistance = BehaviorTuning::distance(entry, "MinSoundDistance");
    maxSoundDistance = BehaviorTuning::distance(entry, "MaxSoundDistance");
    dontInterruptPatrol = entry->getBool("DontInterruptPatrol");
}

void BehaviorIdle::processActorData(DatabaseEntry* entry)
{
    idleSoundAnimation = entry->getString("IdleSoundAnimation");
    idleSound = entry->getString("IdleSound");
}

bool BehaviorIdle::shouldRun()
{
    // Being hidden matters only here: shouldContinue() does not ask for it, so an actor that hides
    // later is not stopped by this check.
    return actor && actor->isPlayerWithin(idleDistance) && !actor->isHidden();
}

bool BehaviorIdle::shouldContinue()
{
    // goingHome is also true during the pause at the far end, so an actor whose player has left
    // still finishes the round and ends up at home.
    return walking || goingHome || (actor && actor->isPlayerWithin(idleDistance));
}

bool BehaviorIdle::mustContinue()
{
    // An actor with a leader can be interrupted even when its data protects the patrol, and so can
    // one that is pausing between two legs.
    return actor && !actor->getLeader(false) && walking && dontInterruptPatrol;
}

void BehaviorIdle::start()
{
    // With goingHome cleared and no goal, the first leg leads outwards to a newly drawn point. It
    // has to wait for both the wander timer and the pause timer.
    walking = hasGoal = goingHome = false;
    wanderTimer.restart();
    soundTimer.restart();
    pauseTimer.restart();
}

void BehaviorIdle::end()
{
    wanderTimer.stop();
    soundTimer.stop();
    pauseTimer.stop();
    if (walking) {
        if (actor)
            actor->stopMoving(false);
        walking = false;
    }
    playingSoundAnimation = false;
}

void BehaviorIdle::think(float seconds)
{
    (void)seconds;
    if (!actor)
        return;
    // One a player stands by and has chosen (to talk, to trade) waits for it
    // at once, as activities and the way home do: a walk off would leave the
    // player's requests out of reach while its menus stay open.
    if (BehaviorReturnHome::getLookingPlayer(actor)) {
        if (walking) {
            // Moving to its own grid position ends the walk. goal and goingHome are kept, so the
            // actor later heads for the same end, after no new pause.
            actor->moveTo(actor->getGridPosition());
            walking = false;
        }
    } else if (wanderTimer.isExpired() && !playingSoundAnimation) {
        // The timer restarts only after a step, so one that runs out while a player looks on or a
        // sound animation plays lets the actor step at the first free think.
        wanderStep();
        wanderTimer.restart();
    }
    if (!walking) {
        if (!playingSoundAnimation)
            considerSound();
        else if (!actor->isAnimationPlaying(idleSoundAnimation))
            playingSoundAnimation = false;
    }
    face();
}

const Position& BehaviorIdle::patrolEnd() const
{
    return goingHome ? actor->getHomePosition() : goal;
}

void BehaviorIdle::wanderStep()
{
    if (dontMove || actor->isGuard() || actor->isPlayerAlly() || !actor->canMove())
        return;
    const Entity* enemy = actor->getEnemy();
    // Only an enemy that in turn targets this actor holds it in place; one busy with somebody else
    // does not stop the patrol.
    if (dontRunWhenTargeted && enemy && enemy->getEnemy() == actor) {
        if (walking) {
            actor->moveTo(actor->getGridPosition());
            walking = false;
        }
        return;
    }
    if (walking) {
        // This has to be a copy: arrive() flips goingHome, after which patrolEnd() would name the
        // opposite end instead of the one just reached.
        const Position end = patrolEnd();
        if (actor->position.isWithinSquare(end, arrivalSquare))
            arrive();
        actor->moveTo(end);
        return;
    }
    if (!pauseTimer.isExpired())
        return;
    walking = true;
    // The goal outlives a round, so the actor goes back and forth between home and one point until
    // a path fails or start() clears it.
    if (!hasGoal)
        chooseGoal();
    if (!hasGoal) {
        // No reachable point was drawn. The pause has already expired, so the next wander step
        // tries again.
        walking = false;
        return;
    }
    actor->moveTo(patrolEnd());
}

void BehaviorIdle::arrive()
{
    walking = false;
    pauseTimer.restart();
    // Flipping the direction makes the next leg lead back: out to the goal, home, then out to the
    // same goal.
    goingHome = !goingHome;
    actor->playIdleAnimation();
}

void BehaviorIdle::chooseGoal()
{
    // One call draws one point and tests the path from home, not from where the actor stands, so
    // the two patrol ends are known to connect. When the test fails, hasGoal keeps its value and
    // the caller has to check it.
    const Position home = actor->getHomePosition();
    const float halfHeight = getPatrolHalfHeight();
    const float dy = Random::getFloatRange(-halfHeight, halfHeight, 0);
    const float halfWidth = getPatrolHalfWidth();
    const float dx = Random::getFloatRange(-halfWidth, halfWidth, 0);
    Position point = home + Vector2(dx, dy);
    // Snapping comes before the search, so the point tested is exactly the one stored as goal.
    point.snapToGrid();
    PathFinder* finder = PathFinder::instance();
    if (!finder)
        return;
    Actor::PathView self(actor, actor);
    ++Actor::pathSearchCount;
    if (finder->canReach(&self, home, point, nullptr, actor->getCollisionMask())) {
        goal = point;
        hasGoal = true;
    }
}

void BehaviorIdle::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    if (!actor)
        return;
    if (event == SimpleEvent::PathFindingFailed && walking) {
        // walking stays true, so the next wander step sets off for the replacement without a
        // pause.
        hasGoal = false;
        chooseGoal();
    } else if (event == SimpleEvent::PathFindingSuccess) {
        arrive();
    }
}

float BehaviorIdle::getSoundChance() const
{
    // The factors multiply and the result is not clamped. With no change from the server tuning,
    // 0.2 for a Rare guard becomes 0.1 and then 0.125, while 0.8 for a Legend becomes 1.2.
    float chance = answerPending ? idleSoundAnswerChance : idleSoundChance;
    if (const ServerContext* server = ServerContext::running())
        chance = server->tuning.getModifiedNumber(ModifiedNumberType::MonsterIdleSound, chance);
    if (actor && actor->isGuard())
        chance *= 0.5f;
    return actor ? chance * rarityFactor(actor->getRarity()) : chance;
}

void BehaviorIdle::considerSound()
{
    if (!soundTimer.isExpired())
        return;
    // Restarting before the roll makes a failed roll cost a full interval too.
    soundTimer.restart();
    const float chance = getSoundChance();
    // getSoundChance() reads this flag, so it is cleared only afterwards. A call from the group
    // thus affects a single roll, whether or not that roll succeeds.
    answerPending = false;
    if (!(chance > 0.0f && chance > Random::getFloat(1.0f, 0)) || !actor->isPlayerWithin(maxSoundDistance) ||
        actor->isBeingRemoved())
        return;
    actor->playSound(idleSound, maxSoundDistance, int(minSoundDistance));
    // The flag is set only if the animation really started; think() holds back wander steps and
    // further sounds until it has stopped playing.
    if (actor->playAnimation(idleSoundAnimation, AnimationPriority(4), AnimationPlayMode::PlayOnce, false, false))
        playingSoundAnimation = true;
    DatabaseEntry* group = actor->getIdleCallGroup();
    ServerContext* server = ServerContext::running();
    if (!group || !server)
        return;
    if (Event* call = Entity::makeEvent(Actor::getPassToBehaviorEvent())) {
        // handleEvent() reads these numbers in the same order: first the 0 that it insists on,
        // then the id of the call group. An answering actor comes through here as well, so its
        // sound can draw further answers.
        call->writeInt32(0);
        call->writeInt32(group->getId());
        server->spatial.sendEventInRadius(actor, call, idleDistance,
                                          EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf |
                                              EntitySearchFlags::SkipDead);
    }
}

void BehaviorIdle::face()
{
    Entity* enemy = actor->getEnemy();
    // A walking actor is not turned towards its enemy. It falls through to the friend case below,
    // as do guards, statues and actors that must not move.
    if (!walking && enemy && !dontMove && !actor->isGuard() && !actor->isGargoyleStatue()) {
        actor->turnTowardsEntity(enemy, false);
        return;
    }
    if (!actor->isPlayerAlly())
        return;
    // Only the closest player counts: if another one farther off has the actor selected, it does
    // not turn.
    const Sentient* player = Sentient::cast(ServerContext::running()->players.closest(actor->position));
    if (player && player->getSelectedEntity() == actor)
        actor->turnTowardsEntity(player, false);
}

void BehaviorIdle::handleEvent(Event* event)
{
    if (!actor || !event || !Event::areSameEvents(event, Actor::getPassToBehaviorEvent()))
        return;
    if (event->readInt32() != 0)
        return;
    const int id = event->readInt32();
    if (actor->isGuard())
        return;
    Database* database = Database::instance();
    DatabaseEntry* group = actor->getIdleCallGroup();
    // The id is resolved to an entry and compared with the actor's own group, so calls of other
    // groups are ignored. The answer itself waits for the sound timer in considerSound().
    if (group && database && database->getEntryById(id) == group)
        answerPending = true;
}
