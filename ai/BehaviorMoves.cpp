/*
 * Gives an actor special actions that interrupt its usual conduct, plus a few shared queries about
 * movement, power, home and corpses. In each behaviour shouldRun() tests the conditions and
 * start() acts. Suicide and the two teleports are done once start() returns, while a skill or a
 * jump lasts over later thinks until an event or the animation ends it. Timers for the teleport,
 * the skill and the jump outlast a single run and hold back the next one in shouldRun(). Where
 * start() of a skill or a jump finds that it can't go ahead, it sets finished.
 */
#include "ai/BehaviorMoves.h"

#include "ai/BehaviorQueries.h"
#include "covenants/Covenant.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillList.h"

using namespace BehaviorQuery;

// ---------------------------------------------------------------- shared

bool BehaviorQuery::archetypeLetsMove(const Actor* actor)
{
    // An actor without an archetype counts as able to move; a null actor does not.
    return actor && (!actor->getArchetype() || actor->getArchetype()->CanMove);
}

int BehaviorQuery::power(Actor* actor)
{
    return actor ? actor->getStat(CharacterStat::Power) : 0;
}

int BehaviorQuery::maxPower(Actor* actor)
{
    return actor ? actor->getStat(CharacterStat::MaxPower) : 0;
}

bool BehaviorQuery::mayReturnHome(Actor* actor)
{
    const Sentient* top = actor ? actor->getLeader(false) : nullptr;
    // A player as leader keeps the actor away from home, whereas a leader that is no player does
    // not. An actor held by a quest stays where it is.
    return actor && !(top && top->isPlayer()) && !(actor->flags & EntityFlags::HeldByQuest);
}

bool BehaviorQuery::isHomeBound(Actor* actor)
{
    // Membership of a group in either role, as leader or as follower, rules this out, as does
    // having no covenant.
    return actor && actor->isNpcActor() && actor->getCovenant() && !actor->hasLeaderOrFollowers();
}

void BehaviorQuery::removeCorpse(Actor* corpse)
{
    if (!corpse || !corpse->isDead())
        return;
    // A corpse its covenant brings back keeps its death state.
    Covenant* covenant = corpse->getCovenant();
    // Only a respawn time above zero protects the corpse, so one without a covenant, or with a
    // time of zero, is marked for removal.
    if (covenant && covenant->getRespawnTime(corpse) > 0.0f)
        return;
    corpse->deathState = DeathState::ToBeRemoved;
}

void BehaviorQuery::restartBetween(Timer& timer, float minSeconds, float maxSeconds)
{
    // The range has to be in place before the restart, so that the new run is timed by it.
    timer.setMinMax(minSeconds, maxSeconds);
    timer.restart();
}

// ---------------------------------------------------------------- suicide

void BehaviorSuicide::copyFrom(const BehaviorBase* prototype)
{
    if (const auto* other = dynamic_cast<const BehaviorSuicide*>(prototype))
        maxSuicideRange = other->maxSuicideRange;
}

void BehaviorSuicide::processActorData(DatabaseEntry* entry)
{
    maxSuicideRange = BehaviorTuning::distance(entry, "MaxSuicideRange");
}

bool BehaviorSuicide::shouldRun()
{
    // The comparison is strict, so an enemy exactly at the range does not set it off.
    return enemyOf(actor) && distanceToEnemy(actor) < maxSuicideRange;
}

void BehaviorSuicide::start()
{
    // The actor dies at its next think.
    if (actor)
        actor->clearHealth();
    // shouldContinue() reads nothing but this flag, so the behaviour gives way directly after its
    // one act.
    finished = true;
}

// ---------------------------------------------------------------- teleport

BehaviorTeleport::BehaviorTeleport()
{
    timers.add(&cooldown);
}

void BehaviorTeleport::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorTeleport*>(prototype);
    if (!other)
        return;
    minRange = other->minRange;
    teleportTime = other->teleportTime;
    // The range is derived from teleportTime here as well as when data is read, so both ways of
    // tuning agree: 10 seconds give a cooldown between 10 and 11.
    cooldown.setMinMax(teleportTime, teleportTime * cooldownSpread);
}

void BehaviorTeleport::processActorData(DatabaseEntry* entry)
{
    minRange = BehaviorTuning::distance(entry, "MinRange");
    teleportTime = BehaviorTuning::seconds(entry, "TeleportTime");
    cooldown.setMinMax(teleportTime, teleportTime * cooldownSpread);
}

bool BehaviorTeleport::shouldRun()
{
    // A cooldown that was never started does not block, so the first teleport is available at
    // once.
    if (!enemyOf(actor) || (cooldown.isActive() && !cooldown.isExpired()))
        return false;
    return distanceToEnemy(actor) < minRange;
}

void BehaviorTeleport::start()
{
    if (!actor)
        return;
    // If the enemy is gone by now, the goal remains the actor's own position and the warp leads
    // nowhere else.
    Position goal = actor->position;
    if (const Entity* enemy = enemyOf(actor)) {
        Vector2 away = actor->position - enemy->position;
        away.normalize();
        // The distance is added to where the actor stands, straight away from the enemy: at 50
        // fine units from it, the actor aims for a spot 250 away.
        goal += away * fineDistance(fineWarpDistance);
    }
    actor->warpTo(goal);
}

void BehaviorTeleport::end()
{
    // shouldContinue() is false from the start, so the cooldown begins right after the warp.
    cooldown.restart();
}

// ---------------------------------------------------------------- teleport to a raid

void BehaviorTeleportRaid::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorTeleportRaid*>(prototype);
    if (!other)
        return;
    maxRange = other->maxRange;
    maxRangeWithEnemy = other->maxRangeWithEnemy;
}

void BehaviorTeleportRaid::processBehaviorData(DatabaseEntry* entry)
{
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    maxRangeWithEnemy = BehaviorTuning::distance(entry, "MaxRangeWithEnemy");
}

namespace {

// The covenant the actor's covenant raids, when this member should go there.
Covenant* raidedCovenantFor(Actor* actor)
{
    // Null means that this member should not go. The lookup at the end can also find nothing, so
    // callers check the result in either case.
    Covenant* covenant = actor ? actor->getCovenant() : nullptr;
    if (!covenant || !covenant->isRaiding())
        return nullptr;
    if (!covenant->isRecruitActive(actor))
        return nullptr;
    // A player's covenant starts its raid only once its player reaches the target.
    if (!covenant->hasRaidStarted())
        return nullptr;
    int alive = 0, dead = 0;
    covenant->countRecruits(alive, dead);
    // A covenant with more dead than living recruits sends nobody after the raid: 3 alive and 3
    // dead still go, 2 alive and 3 dead do not.
    if (alive < dead)
        return nullptr;
    return ServerContext::running()->covenants.get(covenant->raidTarget);
}

}  // namespace

bool BehaviorTeleportRaid::shouldRun()
{
    const Covenant* raided = raidedCovenantFor(actor);
    if (!raided || actor->position.getDistanceTo(raided->position) < maxRange)
        return false;
    const Entity* enemy = enemyOf(actor);
    // An enemy closer than maxRangeWithEnemy keeps the member in its fight; one at that range or
    // beyond does not hold it back.
    return !enemy || actor->position.getDistanceTo(enemy->position) >= maxRangeWithEnemy;
}

void BehaviorTeleportRaid::start()
{
    Covenant* covenant = actor ? actor->getCovenant() : nullptr;
    // The target is looked up afresh, because shouldRun() stores nothing. The other raid
    // conditions are not tested again.
    const Covenant* raided = covenant ? ServerContext::running()->covenants.get(covenant->raidTarget) : nullptr;
    if (!raided)
        return;
    actor->warpTo(raided->getLifestoneFrontPosition());
    // Enemies belong to the place it left, so they are cleared and the member arrives without a
    // target from the old fight.
    actor->clearEnemies();
}

// ---------------------------------------------------------------- use a skill

namespace {

Skill* chosenSkillOf(const Actor* actor)
{
    // Gives null for a missing actor, for a skill list of another type and when no skill is
    // chosen, so one test covers all three.
    const auto* list = actor ? dynamic_cast<const SkillList*>(actor->getSkillList()) : nullptr;
    return list ? list->getChosenSkill() : nullptr;
}

bool passesUseCheck(Actor* actor, const Skill* skill)
{
    return skill->checkUse(actor, enemyOf(actor), SkillUseStage::New, false) == SkillUseResult::Usable;
}

}  // namespace

BehaviorUseSkill::BehaviorUseSkill()
{
    timers.add(&skillWait);
}

bool BehaviorUseSkill::shouldRun()
{
    const Skill* skill = chosenSkillOf(actor);
    if (!skill || (skillWait.isActive() && !skillWait.isExpired()))
        return false;
    return passesUseCheck(actor, skill);
}

void BehaviorUseSkill::start()
{
    Skill* skill = chosenSkillOf(actor);
    // The choice and the use check are repeated, since either may have changed after shouldRun().
    // On failure no wait is started.
    if (!skill || !passesUseCheck(actor, skill)) {
        finished = true;
        return;
    }
    Entity* target = skill->getAITarget(actor);
    skill->use(actor, target, SkillUseStage::New, false);
    if (target && actor->canTurn())
        actor->turnTowardsEntity(target, false);
    const MonsterArchetype* archetype = actor->getArchetype();
    // The wait depends on the health the actor has left. Without an archetype, or with a wait of
    // zero, skillWait is not started.
    const float wait = archetype ? archetype->getSkillWaitTime(actor->getHealthFraction()) : 0.0f;
    if (wait > 0.0f)
        skillWait.start(wait);
    const SkillDefinition* definition = skill->getDefinition();
    // Both animations are remembered because isSkillRunning() recognises a skill in progress by
    // them; -1 stands for none.
    castingAnimation = definition ? actor->findAnimation(definition->CastingAnimation) : -1;
    useAnimation = definition ? actor->findAnimation(definition->Animation) : -1;
    actor->stopMoving(false);
}

bool BehaviorUseSkill::isSkillRunning() const
{
    if (!actor)
        return false;
    // Two signs show a running skill: a use event still queued for this actor, or one of its
    // animations playing. finished switches off only the first, so after SkillFinished the
    // behaviour still lasts until the animation is over.
    if (!finished && Sentient::useSkillEvent &&
        ServerContext::running()->events.find(Sentient::useSkillEvent, actor) != nullptr)
        return true;
    const int playing = actor->getAnimation();
    // Without the test against -1, an actor that plays nothing would match an animation that was
    // not found and seem busy for ever.
    return playing != -1 && (playing == castingAnimation || playing == useAnimation);
}

void BehaviorUseSkill::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    if (event == SimpleEvent::SkillFinished)
        finished = true;
}

void BehaviorUseSkill::end()
{
    // Override priority lets the idle loop replace whatever the skill left playing.
    if (actor)
        actor->playAnimation("idle", AnimationPriority::Override, AnimationPlayMode::Loop, false, false);
}

// ---------------------------------------------------------------- jump

BehaviorJump::BehaviorJump() : minRange(fineDistance(defaultFineMinRange)), maxRange(fineDistance(defaultFineMaxRange))
{
    timers.add(&attemptTimer);
}

void BehaviorJump::copyFrom(const BehaviorBase* prototype)
{
    // The attempt timer is not copied, so each actor counts its own attempts.
    const auto* other = dynamic_cast<const BehaviorJump*>(prototype);
    if (!other)
        return;
    minRange = other->minRange;
    maxRange = other->maxRange;
    attemptTime = other->attemptTime;
    attemptChance = other->attemptChance;
}

void BehaviorJump::processBehaviorData(DatabaseEntry* entry)
{
    minRange = BehaviorTuning::distance(entry, "MinRange");
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    attemptTime = BehaviorTuning::seconds(entry, "AttemptTime");
    attemptChance = BehaviorTuning::chance(entry, "AttemptChance");
}

bool BehaviorJump::shouldRun()
{
    if (!enemyOf(actor) || (attemptTimer.isActive() && !attemptTimer.isExpired()))
        return false;
    if (actor->getStat(CharacterStat::Movement) <= 0)
        return false;
    const float distance = distanceToEnemy(actor);
    // Both ends of the range count as inside. This test stands before the timer starts, so an
    // enemy out of range costs no attempt.
    if (distance < minRange || distance > maxRange)
        return false;
    // Every attempt in range uses up the timer, whatever its outcome.
    attemptTimer.start(attemptTime);
    // The timer is already running here, so asking is not free of side effects: with the defaults,
    // each question in range has an even chance at best and then blocks the next for 5 seconds.
    return actor->canUseSkill(false, false) && attemptChance > 0.0f && attemptChance > Random::getFloat(1.0f, 0);
}

void BehaviorJump::start()
{
    jumping = false;
    const Entity* enemy = enemyOf(actor);
    if (!actor || !enemy) {
        finished = true;
        return;
    }
    Vector2 toward = enemy->position - actor->position;
    const float length = toward.normalize();
    // The aim stops short of the enemy by both radii, so the bodies touch rather than overlap: 10
    // units apart with radii 1 and 0.5 gives a leap of 8.5.
    Position aim = actor->position + toward * (length - enemy->radius - actor->radius);
    aim.snapToGrid();
    ServerContext* server = ServerContext::running();
    // If the aim is taken, a free spot in the rings around it will do, but the jump is called off
    // when no clear line leads there.
    if (!server->spatial.findFreePosition(aim, landingRings, landing, actor, false, false, false,
                                          actor->getCollisionMask()) ||
        !actor->hasClearLineTo(landing)) {
        finished = true;
        return;
    }
    if (!actor->playAnimation("jump", AnimationPriority::SpecialAttack, AnimationPlayMode::PlayOnce, false, false)) {
        finished = true;
        return;
    }
    startFrame = actor->getAnimationMarkerFrame("jump", "startMarker");
    endFrame = actor->getAnimationMarkerFrame("jump", "endMarker");
    // Read after the animation has started, so think() can tell when it ends or another one
    // replaces it.
    jumpAnimation = actor->getAnimation();
    // No flight between the markers (or one that runs backwards, or no frame
    // rate to time it): nothing to fly along.
    if (endFrame <= startFrame || actor->fps <= 0.0f) {
        finished = true;
        return;
    }
    actor->setGridPosition(landing);
    actor->turnTowards(landing, false);
    // Distance divided by flight time: with markers at frames 5 and 15 and 20 frames per second
    // the flight lasts 0.5 seconds, so 6 units need a speed of 12. The position used must still be
    // the take-off point.
    velocity = (landing - actor->position) * (actor->fps / float(endFrame - startFrame));
    actor->stopMoving(true);
    jumping = true;
}

void BehaviorJump::think(float seconds)
{
    // The end of the animation, or its replacement by another, is what finishes the jump, not the
    // arrival at the landing.
    if (!actor || actor->getAnimation() != jumpAnimation) {
        finished = true;
        return;
    }
    const float frame = actor->getAnimationFrame();
    // From the end marker on the actor is put exactly on the landing, which removes the error of
    // uneven think steps. Before the start marker it stays put while the animation winds up.
    if (frame >= float(endFrame))
        actor->setPosition(landing);
    else if (frame >= float(startFrame))
        actor->setPosition(actor->position + velocity * seconds);
}

void BehaviorJump::end()
{
    // A jump cut short still finishes on the landing, where start() already put the grid position.
    // A start that failed leaves jumping false, so the actor is not moved.
    if (jumping && actor)
        actor->setPosition(landing);
    jumping = false;
}
