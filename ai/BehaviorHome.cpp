/*
 * Walks an actor home, keeps a follower near its leader but not underfoot, and sends wanderers
 * across the level. Walks are ordered on the actor, and their outcome comes back through
 * processSimpleEvent, where return home, avoid leader and adventure either finish or prepare the
 * next goal. Return home and adventure use walkNeeded to order a goal once instead of at every
 * think. Return home also lifts the gave-up state that an abandoned melee chase leaves on the
 * actor.
 */
#include "ai/BehaviorHome.h"

#include "ai/BehaviorQueries.h"
#include "covenants/Covenant.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/MonsterArchetype.h"

using namespace BehaviorQuery;

// ---------------------------------------------------------------- return home

Player* BehaviorReturnHome::getLookingPlayer(const Actor* actor)
{
    if (!actor || !actor->canTurn())
        return nullptr;
    // Only the closest player counts, and only while it has the actor
    // selected: nearly always no player has, which is asked without a
    // distance to any of them.
    const PresentPlayers& players = ServerContext::running()->players;
    if (!players.isAnyTargeting(actor))
        return nullptr;
    Player* player = Player::cast(players.closest(actor->position));
    if (!player || player->getSelectedEntity() != actor)
        return nullptr;
    const MonsterArchetype* archetype = actor->getArchetype();
    // Without an archetype the limit is zero, which no distance is below, so nobody counts as
    // looking.
    const float lookAt = archetype ? archetype->MaxLookAtDistance : 0.0f;
    return actor->distanceTo(player, false) < lookAt ? player : nullptr;
}

// Decides whether a failed walk may end in a warp. Guards and home-bound actors may; an NPC
// outside a covenant may unless a quest holds it, whatever its archetype says; for the rest the
// archetype decides.
bool BehaviorReturnHome::mayBeWarpedHome(Actor* actor)
{
    if (!actor)
        return false;
    if (actor->isGuard() || isHomeBound(actor))
        return true;
    if (!actor->getCovenant() && actor->getNpcType() != NpcType::None)
        return !(actor->flags & EntityFlags::HeldByQuest);
    const MonsterArchetype* archetype = actor->getArchetype();
    return archetype && (archetype->CanBeRescued || archetype->CanReceiveDelivery);
}

bool BehaviorReturnHome::shouldRun()
{
    if (!actor || !mayReturnHome(actor))
        return false;
    if (actor->position.isWithinSquare(actor->getHomePosition(), fineDistance(fineHomeSquare)))
        return false;
    // A level of -1 means no spot is recorded. An actor that gave up does not set off again until
    // it has left that spot, or it would repeat the failed walk over and over.
    if (giveUpSpot.level != -1 && actor->position.isWithinSquare(giveUpSpot, arrivalSquare))
        return false;
    return !getLookingPlayer(actor);
}

bool BehaviorReturnHome::shouldContinue()
{
    return !finished && !actor->position.isWithinSquare(home, arrivalSquare) && !getLookingPlayer(actor);
}

void BehaviorReturnHome::start()
{
    home = actor->getHomePosition();
    giveUpSpot = Position();
    failures = 0;
    walkNeeded = true;
}

void BehaviorReturnHome::think(float seconds)
{
    (void)seconds;
    if (walkNeeded)
        walkLeg();
}

// In town a long way home is split into legs; elsewhere it is a single walk. With a leg of 10 and
// a home 25 away, the walks leave about 15, then 5, and the last goes to home itself.
void BehaviorReturnHome::walkLeg()
{
    Position goal = home;
    const float leg = fineDistance(fineLegLength);
    if (actor->isInTown() && actor->position.getDistanceTo(home) >= leg) {
        Vector2 toward = home - actor->position;
        toward.normalize();
        const Position point = actor->position + toward * leg;
        if (!ServerContext::running()->spatial.findFreePosition(point, legRings, goal, actor, false, false, true,
                                                                actor->getCollisionMask()))
            goal = point;
    }
    actor->moveTo(goal);
    walkNeeded = false;
}

void BehaviorReturnHome::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    if (event == SimpleEvent::PathFindingFailed) {
        // Counts failures in a row, as a success resets it. In town a limit of 3 would allow two
        // new tries, made at once, before the third failure ends the walk; elsewhere the first one
        // does.
        ++failures;
        if (actor->isInTown() && failures < maxFailures) {
            walkLeg();
            return;
        }
        finished = true;
        if (mayBeWarpedHome(actor))
            warpHome = true;
        else
            giveUpSpot = actor->position;
    } else if (event == SimpleEvent::PathFindingSuccess) {
        failures = 0;
        if (actor->isInTown() && actor->position.getDistanceTo(home) >= fineDistance(fineHomeSquare))
            walkNeeded = true;
        else
            finished = true;
    }
}

void BehaviorReturnHome::end()
{
    // The warp is held back while a player is looking, so the actor does not vanish in front of
    // them. It also needs a free spot within warpRings of home.
    if (warpHome && !getLookingPlayer(actor)) {
        warpHome = false;
        Position spot;
        if (ServerContext::running()->spatial.findFreePosition(home, warpRings, spot, actor, false, true, false,
                                                               actor->getCollisionMask()))
            actor->warpTo(spot);
    }
    // Lets the actor notice enemies again after an abandoned chase, even when this walk failed or
    // was cut short.
    actor->setGaveUpChase(false);
    actor->stopMoving(false);
}

// ---------------------------------------------------------------- follow the leader

bool BehaviorFollowLeader::mayFollow(Actor* actor)
{
    const Covenant* covenant = actor ? actor->getCovenant() : nullptr;
    const Sentient* leader = leaderOf(actor);
    // Refuses only when the covenant has a raid target and the leader is out of town. An actor
    // without a leader passes, so callers test for the leader themselves.
    return !(covenant && covenant->raidTarget != -1 && leader && !leader->isInTown());
}

void BehaviorFollowLeader::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorFollowLeader*>(prototype);
    if (!other)
        return;
    maxRange = other->maxRange;
    maxOptimalRange = other->maxOptimalRange;
}

void BehaviorFollowLeader::processBehaviorData(DatabaseEntry* entry)
{
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    maxOptimalRange = BehaviorTuning::distance(entry, "MaxOptimalRange");
}

// The gap between the two ranges keeps the actor from stuttering: with 12 and 4, it sets off at 13
// and runs until it is closer than 4.
bool BehaviorFollowLeader::shouldRun()
{
    Sentient* leader = leaderOf(actor);
    return leader && mayFollow(actor) && archetypeLetsMove(actor) && actor->distanceTo(leader, false) > maxRange;
}

bool BehaviorFollowLeader::shouldContinue()
{
    Sentient* leader = leaderOf(actor);
    return leader && mayFollow(actor) && actor->distanceTo(leader, false) >= maxOptimalRange;
}

void BehaviorFollowLeader::start()
{
    actor->moveToEntity(leaderOf(actor));
    actor->setSprinting(true);
}

void BehaviorFollowLeader::think(float seconds)
{
    (void)seconds;
    // Looks the leader up again, so a change of leader also changes the goal.
    actor->moveToEntity(leaderOf(actor));
}

void BehaviorFollowLeader::end()
{
    actor->stopMoving(false);
    actor->setSprinting(false);
}

// ---------------------------------------------------------------- avoid the leader

void BehaviorAvoidLeader::copyFrom(const BehaviorBase* prototype)
{
    if (const auto* other = dynamic_cast<const BehaviorAvoidLeader*>(prototype))
        minRange = other->minRange;
}

void BehaviorAvoidLeader::processBehaviorData(DatabaseEntry* entry)
{
    minRange = BehaviorTuning::distance(entry, "MinRange");
}

bool BehaviorAvoidLeader::shouldRun()
{
    Sentient* leader = leaderOf(actor);
    if (!leader || !archetypeLetsMove(actor) || actor->distanceTo(leader, false) > minRange)
        return false;
    const Player* player = Player::cast(leader);
    // A player who has selected the actor and is talking keeps it in place, so it does not walk
    // off in mid-conversation.
    return !(player && player->getSelectedEntity() == actor && player->getActionMode() == talkingActionMode);
}

// Steps one cell away from the leader. The direct line away and its two neighbors are checked and
// one standable cell is drawn at random, so a blocked line still leaves the sides. With none free,
// it finishes without ordering a walk.
void BehaviorAvoidLeader::start()
{
    const Sentient* leader = leaderOf(actor);
    if (!leader) {
        finished = true;
        return;
    }
    const GridDirection away = (actor->position - leader->position).getDirection();
    const GridDirection directions[3] = {Math::previousDirection(away), away, Math::nextDirection(away)};
    Position candidates[3];
    int count = 0;
    for (GridDirection direction : directions) {
        const Position spot = actor->position + Math::getDirectionGridOffset(direction);
        if (actor->canStandAt(spot))
            candidates[count++] = spot;
    }
    if (count == 0) {
        finished = true;
        return;
    }
    actor->moveTo(candidates[Random::getInt(count, 0)]);
}

void BehaviorAvoidLeader::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    if (event == SimpleEvent::PathFindingFailed || event == SimpleEvent::PathFindingSuccess)
        finished = true;
}

void BehaviorAvoidLeader::end()
{
    actor->stopMoving(false);
}

// ---------------------------------------------------------------- teleport to the leader

bool BehaviorTeleportToLeader::isNearRaidTarget(const Sentient* sentient)
{
    const Covenant* covenant = sentient ? sentient->getCovenant() : nullptr;
    const Covenant* raided = covenant && covenant->raidTarget != -1
                                 ? ServerContext::running()->covenants.get(covenant->raidTarget)
                                 : nullptr;
    return raided && sentient->position.getDistanceTo(raided->position) <= fineDistance(fineRaidTargetRange);
}

void BehaviorTeleportToLeader::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorTeleportToLeader*>(prototype);
    if (!other)
        return;
    maxRange = other->maxRange;
    maxOptimalRange = other->maxOptimalRange;
}

void BehaviorTeleportToLeader::processBehaviorData(DatabaseEntry* entry)
{
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    maxOptimalRange = BehaviorTuning::distance(entry, "MaxOptimalRange");
}

bool BehaviorTeleportToLeader::shouldRun()
{
    Sentient* leader = leaderOf(actor);
    if (!leader || leader->isDead() || !leader->isPlayer() || !BehaviorFollowLeader::mayFollow(actor) ||
        !archetypeLetsMove(actor))
        return false;
    // A follower already at the raid target is not pulled away to a leader who is elsewhere.
    if (isNearRaidTarget(actor) && !isNearRaidTarget(leader))
        return false;
    return actor->distanceTo(leader, false) > maxRange;
}

// Warps to the first free cell among random ones in a square around the leader. With
// maxOptimalRange at 4, each axis varies by up to 4, so a corner lies about 5.7 away. If each try
// fails, the actor stays put and keeps its enemies.
void BehaviorTeleportToLeader::start()
{
    const Sentient* leader = leaderOf(actor);
    if (!leader)
        return;
    ServerContext* server = ServerContext::running();
    for (int i = 0; i < tries; ++i) {
        Position spot = leader->position;
        const float dy = Random::getFloatRange(-maxOptimalRange, maxOptimalRange, 0);
        const float dx = Random::getFloatRange(-maxOptimalRange, maxOptimalRange, 0);
        spot += Vector2(dx, dy);
        spot.snapToGrid();
        if (spot.level == leader->position.level &&
            server->spatial.isPositionFree(spot, actor, actor->getCollisionMask(), false)) {
            actor->warpTo(spot);
            actor->clearEnemies();
            return;
        }
    }
}

// ---------------------------------------------------------------- adventure

void BehaviorAdventure::setAlwaysWander(Actor* actor)
{
    for (BehaviorBase* behavior : actor ? actor->getBehaviors() : Array<BehaviorBase*>())
        if (auto* adventure = dynamic_cast<BehaviorAdventure*>(behavior))
            adventure->wanderForEver();
}

void BehaviorAdventure::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorAdventure*>(prototype);
    if (!other)
        return;
    stepDistance = other->stepDistance;
    maxRandomOffset = other->maxRandomOffset;
    maxFailuresToChangeFinalGoal = other->maxFailuresToChangeFinalGoal;
}

void BehaviorAdventure::processBehaviorData(DatabaseEntry* entry)
{
    stepDistance = BehaviorTuning::distance(entry, "StepDistance");
    maxRandomOffset = BehaviorTuning::distance(entry, "MaxRandomOffset");
    maxFailuresToChangeFinalGoal = BehaviorTuning::count(entry, "MaxFailuresToChangeFinalGoal");
}

// A wander setting on the behavior or the archetype is enough. Otherwise the actor must lead its
// covenant, have no leader itself and be an active recruit there.
bool BehaviorAdventure::wantsToAdventure() const
{
    if (!actor)
        return false;
    if (alwaysWander || (actor->getArchetype() && actor->getArchetype()->AlwaysWander))
        return true;
    Covenant* covenant = actor->getCovenant();
    if (!covenant || covenant->getLeader() != actor || actor->getLeader(false))
        return false;
    return covenant->isRecruitActive(actor);
}

void BehaviorAdventure::chooseFinalGoal()
{
    Covenant* covenant = actor->getCovenant();
    // A covenant on a town outing walks its party to the spot it chose.
    if (covenant && covenant->hasAdventureGoalPosition()) {
        finalGoal = covenant->getAdventureGoalPosition();
    } else {
        const Position open = ServerContext::running()->world().getRandomOpenPosition(actor->position.level);
        // Level -1 means no open position was found. The flags stay as they were, so the next
        // think tries again.
        if (open.level == -1)
            return;
        finalGoal = open;
    }
    haveFinalGoal = true;
    haveStepGoal = false;
    walkNeeded = true;
}

void BehaviorAdventure::think(float seconds)
{
    (void)seconds;
    // lastPosition changes only when the actor leaves the square around it, so a slow creep inside
    // still counts as standing. Past the limit both goals are dropped, and a new final goal is
    // sought below in the same think.
    if (actor->position.isWithinSquare(lastPosition, standingSquare)) {
        if (++standingCount > maxStandingThinks) {
            haveFinalGoal = haveStepGoal = false;
            standingCount = 0;
        }
    } else {
        lastPosition = actor->position;
    }
    if (!haveFinalGoal || finalGoal.level != actor->position.level)
        chooseFinalGoal();
    // A distant goal is approached in scattered steps. With a step of 10 and an offset of up to 3,
    // a goal 25 away gives a point 7 to 13 from the actor, before snapping. Closer than 10, the
    // actor walks straight to the final goal.
    if (!haveStepGoal && haveFinalGoal && actor->position.getDistanceTo(finalGoal) >= stepDistance) {
        Vector2 toward = finalGoal - actor->position;
        toward.normalize();
        const float offset = maxRandomOffset * Random::getFloat(1.0f, 0);
        stepGoal = actor->position + toward * stepDistance + randomUnitVector2(0) * offset;
        stepGoal.snapToGrid();
        haveStepGoal = true;
        walkNeeded = true;
    }
    if (walkNeeded && (haveStepGoal || haveFinalGoal)) {
        actor->moveTo(haveStepGoal ? stepGoal : finalGoal);
        walkNeeded = false;
    }
}

void BehaviorAdventure::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    if (event == SimpleEvent::PathFindingFailed) {
        // Early failures drop just the step, so another random one is drawn. With a limit of 2,
        // the third failure in a row gives up the final goal too.
        if (++failures > maxFailuresToChangeFinalGoal) {
            failures = 0;
            haveFinalGoal = false;
        } else {
            haveStepGoal = false;
        }
        walkNeeded = true;
    } else if (event == SimpleEvent::PathFindingSuccess) {
        failures = 0;
        // Without a step goal, the walk just finished led to the final goal, so a new one is due.
        if (haveStepGoal)
            haveStepGoal = false;
        else
            haveFinalGoal = false;
        walkNeeded = true;
    }
}

// An interruption may move the actor, so the next run plans its step afresh. A random final goal
// is kept, but when the covenant has a goal position, the final goal is dropped so that it is read
// again.
void BehaviorAdventure::end()
{
    actor->stopMoving(false);
    haveStepGoal = false;
    walkNeeded = true;
    Covenant* covenant = actor->getCovenant();
    if (covenant && covenant->hasAdventureGoalPosition())
        haveFinalGoal = false;
}
