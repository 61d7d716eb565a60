/*
 * Carries an attack from its launcher to whatever it strikes. Both spawn and spawnLinked fill in a
 * new projectile, call launch to fix its direction, aim and arc, and then enter it in the entity
 * table. After that think drives it: beams may chain, expired ones go, and the rest move or pulse
 * according to their type. Movement ends in hit, which deals damage, status effect and explosion,
 * then queues removal except for rings and beams. The hit list is shared state: it keeps a ring
 * from striking twice and a chain from returning to a victim.
 */
#include "entities/Projectile.h"

#include <cmath>

#include "entities/CombatSystem.h"
#include "entities/Sentient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "net/GameServer.h"
#include "rules/KeyTable.h"
#include "skills/Skill.h"

namespace {

// The position of a name is the value stored in projectileType, so the order must match the
// ProjectileType enum and the length must match projectileTypeCount. "Lob" stands at index 3, and
// load stores 3 for it.
const char* const projectileTypeNames[] = {"Normal", "Ring", "Beam", "Lob", "Straight", "StraightLob", "MovingRing"};

bool isTorch(const Entity* entity)
{
    return entity && entity->kind() == NetworkObjectType::Torch;
}

Vector2 unitVector(float degrees)
{
    const float r = Math::degreesToRadians(degrees);
    return Vector2(std::cos(r), std::sin(r));
}

// The flight directions a facing can take.
constexpr int directionCount = 8;

}  // namespace

Projectile::Projectile()
{
    solid = false;
    timers.add(&lifeTimer);
    timers.add(&damageTimer);
    timers.add(&chainTimer);
}

// ---------------------------------------------------------------- creation

Projectile* Projectile::spawn(const String& name, const DamageList& damageList, bool weapon, bool skillDamage,
                              Entity* launcherEntity, Entity* targetEntity, const Position& place,
                              DatabaseEntry* effect, int effectLevel, float radius, const DamageList& area,
                              const Skill* skill, float quake, bool forcedWeapon)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !name.empty() ? database->getEntry(name) : nullptr;
    ServerContext* server = ServerContext::running();
    if (!launcherEntity || !entry)
        return nullptr;
    // The steps below are ordered. The entry comes first because setLauncher, setTarget and the
    // beam test look at the type and tags the definition supplies, and launch comes last because
    // it reads the launcher, target, damage and position.
    auto* projectile = new Projectile;
    projectile->setEntry(entry);
    projectile->setLauncher(launcherEntity);
    projectile->launchingSkill = skill;
    projectile->setTarget(targetEntity);
    projectile->targetPosition = place;
    projectile->damage.assign(damageList);
    // A beam is placed on its victim, not on its launcher, so chainToNext later searches for the
    // next victim around the one just struck.
    const bool beamWithTarget = projectile->isType(ProjectileType::Beam) && targetEntity;
    projectile->EntityBase::setPosition(beamWithTarget ? targetEntity->position : launcherEntity->position);
    projectile->setGridPosition(projectile->position);
    projectile->weaponAttack = weapon;
    projectile->skillDamageAttack = skillDamage;
    projectile->forcedWeaponAttack = forcedWeapon;
    projectile->setStatusEffect(effect, effectLevel);
    projectile->areaRadius = radius;
    projectile->areaDamage.assign(area);
    projectile->impactQuake = quake;
    // A projectile made here is the root of its own chain, so chainToNext needs no special case
    // for the first beam.
    projectile->chainRoot = projectile;
    projectile->launch();
    // launch has already run, so a beam has dealt its damage by now. With no slot for it the
    // object is still ours to delete, since no table holds it.
    if (server->addEntity(projectile, false, true) == -1) {
        delete projectile;
        return nullptr;
    }
    return projectile;
}

void Projectile::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using P = Projectile;
    // Built on the first load and shared by all projectiles afterwards, so a row must work through
    // the object it is handed and hold no state of its own.
    static const Array<KeyRow<P>> rows = [] {
        Array<KeyRow<P>> r;
        auto add = [&r](KeyRow<P> row) { r.push_back(row); };
        add({"Speed", &P::speed});
        add({"Life", +[](P& p, const DatabaseEntry& e, const String& k) {
                 const float life = e.getFloat(k);
                 if (life > 0.0f)
                     p.lifeTimer.start(life);
             }});
        add({"RemoveIfNoEnemy", &P::removeIfNoEnemy});
        add({"ChainTime", +[](P& p, const DatabaseEntry& e, const String& k) {
                 const float chainTime = e.getFloat(k);
                 if (chainTime > 0.0f)
                     p.chainTimer.start(chainTime);
             }});
        add({"Explosion", &P::explosionName});
        add({"ProjectileType", +[](P& p, const DatabaseEntry& e, const String& k) {
                 const String& typeName = e.getString(k);
                 // Set before the lookup, so an empty or unknown name leaves a Normal projectile;
                 // the unknown one is also logged.
                 p.projectileType = int32_t(ProjectileType::Normal);
                 if (typeName.empty())
                     return;
                 bool known = false;
                 for (int i = 0; i < projectileTypeCount; ++i)
                     if (typeName == projectileTypeNames[i]) {
                         p.projectileType = i;
                         known = true;
                     }
                 if (!known)
                     logPrint("Unknown %s name %s\n", k.c_str(), typeName.c_str());
             }});
        add({"MaxChains", &P::maxChains});
        add({"ChainDistance", &P::chainDistance});
        add({"ConeDegrees", &P::coneDegrees});
        add({"RandomForwardMinDistance", &P::randomForwardMinDistance});
        add({"RandomForwardMaxDistance", &P::randomForwardMaxDistance});
        // StartDistance fills the same field that grows during flight. A Ring with StartDistance
        // 20 and Speed 100 reaches a radius of 70 after half a second.
        add({"StartDistance", &P::ringRadius});
        add({"ConstantDamage", &P::constantDamage});
        add({"DamageTime", &P::damageTime});
        add({"DamagePause", &P::damagePause});
        add({"StartsAtTarget", &P::startsAtTarget});
        add({"BeamAttack", &P::beamAttack});
        add({"Beam", +[](P& p, const DatabaseEntry& e, const String& k) {
                 const String& beamName = e.getString(k);
                 // Cleared first, so a missing or unknown name ends as null. spawnLinked then
                 // returns nothing, and a beamAttack hit deals no damage.
                 p.beam = nullptr;
                 if (beamName.empty())
                     return;
                 p.beam = Database::instance() ? Database::instance()->getEntry(beamName) : nullptr;
                 if (!p.beam)
                     logError("Unknown beam - %s!", beamName.c_str());
             }});
        add({"LightIntensity", +[](P& p, const DatabaseEntry& e, const String& k) {
                 const float intensity = e.getFloat(k);
                 if (intensity > 0.0f)
                     p.setLight(p.lightColor, intensity);
             }});
        add({"SourceTag", &P::sourceTag});
        add({"DestTag", &P::destTag});
        add({"HitsEverything", &P::hitsEverything});
        add({"CanHitTorches", &P::canHitTorches});
        add({"LobSpeed", &P::lobSpeed});
        add({"LobVerticalAccel", &P::lobVerticalAccel});
        add({"ExplosionProjectile", &P::explosionProjectile});
        add({"ExplosionSpawn", &P::explosionSpawn});
        add({"UseOriginalPositions", &P::useOriginalPositions});
        add({"DirectionChangeChance", &P::directionChangeChance});
        add({"RandomEnemyTarget", &P::randomEnemyTarget});
        add({"RandomStartDirection", &P::randomStartDirection});
        add({"TurnSpeed", &P::turnSpeed});
        add({"NoDamage", &P::noDamage});
        add({"AlwaysHit", &P::alwaysHit});
        add({"TouchDistance", &P::touchDistance});
        add({"HazardObject", &P::hazardObject});
        add({"HazardExplosionObject", &P::hazardExplosionObject});
        add({"HazardChance", &P::hazardChance});
        add({"HazardLifeTime", &P::hazardLifeTime});
        add({"UseDirectionToTarget", &P::useDirectionToTarget});
        add({"DontExpireInView", &P::dontExpireInView});
        add({"FadeOut", &P::fadeOut});
        add({"DontFindVictims", &P::dontFindVictims});
        add({"MaxStack", &P::maxStack});
        add({"ExplodeAtEndOfLife", &P::explodeAtEndOfLife});
        add({"SteppedOnEffect", &P::steppedOnEffect});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
    playAnimation("idle", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
}

// The tag is looked up only for beams, so the type must be known before this call. An empty tag
// name falls back to "origin".
void Projectile::setLauncher(Entity* entity)
{
    launcher = entity;
    if (isType(ProjectileType::Beam) && entity)
        launcherTag = entity->getTagIndex(sourceTag.empty() ? String("origin") : sourceTag);
}

void Projectile::setTarget(Entity* entity)
{
    target = entity;
    if (isType(ProjectileType::Beam) && entity) {
        targetTag = entity->getTagIndex(destTag.empty() ? String("origin") : destTag);
        // A beam counts its own target as struck from the start, which keeps the chain from
        // jumping back to the first victim.
        if (!hasStruck(entity))
            hitList.push_back(SafePtr<Entity>(entity));
    }
}

// Call this after setLauncher: the comparison with the launcher decides whether the beam leaves
// from sourceTag or, when it starts at an earlier victim, from destTag.
void Projectile::setBeamSource(Entity* entity)
{
    beamSource = entity;
    if (isType(ProjectileType::Beam) && entity) {
        const String& tagName = entity == launcher.get() ? sourceTag : destTag;
        beamSourceTag = entity->getTagIndex(tagName.empty() ? String("origin") : tagName);
    }
}

void Projectile::swapEnds()
{
    // Both ends are read before either is written, since the first assignment would otherwise lose
    // the old launcher. If one end is gone nothing is swapped.
    Entity* from = launcher.get();
    Entity* to = target.get();
    if (!from || !to)
        return;
    launcher = to;
    target = from;
}

// Shares add up instead of multiplying: two turns of 0.5 take the multiplier from 1 to 2, not to
// 2.25. The share is added even when an end is gone and the swap did nothing.
void Projectile::turnBack(float extraMult)
{
    swapEnds();
    damageMult += extraMult;
}

// Works on a copy, so the stored lists keep their launch values and a later change of the
// multiplier is never applied on top of an earlier one.
DamageList Projectile::multiplied(const DamageList& list) const
{
    DamageList out(list);
    if (damageMult != 1.0f)
        out.scale(damageMult);
    return out;
}

// Follows a living target from call to call. Once the target is gone the aim falls back to
// targetPosition, the place stored at creation or by launch, not to where the target was last
// seen.
Position Projectile::getAimPoint()
{
    // A standing ring with a cone has no target to point at, so its aim is a point 32 units ahead
    // along its facing. Only the direction matters to isInCone. Storing the point is why this
    // method is not const.
    if (isType(ProjectileType::Ring) && speed == 0.0f && coneDegrees != 0.0f) {
        targetPosition = position + Math::getDirectionVector(GridDirection(facing)) * 32.0f;
        return targetPosition;
    }
    if (Entity* aimed = target.get())
        return aimed->position;
    return targetPosition;
}

// Runs once per projectile, before it is in the entity table. The order counts: the target is
// settled first, then facing and arc, then the start position, and only then the values derived
// from them.
void Projectile::launch()
{
    ServerContext* server = ServerContext::running();
    CombatSystem* combat = CombatSystem::instance();
    Entity* from = launcher.get();
    if (randomEnemyTarget && from) {
        Array<Entity*> found;
        // chainDistance serves here as the search radius. When nothing is found, the target passed
        // in by the caller stays.
        server->spatial.findEntities(from, chainDistance,
                                     EntitySearchFlags::SearchEnemies | EntitySearchFlags::SkipDead |
                                         EntitySearchFlags::SkipUnseen,
                                     position, true, found);
        if (!found.empty()) {
            Entity* chosen = found[size_t(Random::getInt(found.count()))];
            setTarget(chosen);
            targetPosition = chosen->position;
        }
    }
    // Beams have no movement step in think, so their own damage is dealt here, at once and with
    // the multiplier of this moment.
    if (isType(ProjectileType::Beam) && damage.hasDamage() && combat) {
        damageDealt += combat->attack(from, target.get(), multiplied(damage), false, false, nullptr);
        if (from)
            from->recordDamageDealtAtOnce(damageDealt);
    }
    if (isType(ProjectileType::Ring) || isType(ProjectileType::MovingRing)) {
        if (isType(ProjectileType::Ring) && speed == 0.0f && from)
            facing = from->facing;
        else
            facing = int((getAimPoint() - position).getDirection());
    } else if (isType(ProjectileType::Lob) || isType(ProjectileType::StraightLob)) {
        // Half the way to the aim, which fly uses as the turning point of a Lob: with an aim 100
        // units off, the height rises while more than 50 remain and falls after that.
        halfDistance = 0.5f * (getAimPoint() - position).length();
        if (isType(ProjectileType::StraightLob)) {
            if (randomForwardMinDistance > 0.0f || randomForwardMaxDistance > 0.0f) {
                const int way = from ? from->facing : facing;
                const float distance = Random::getFloatRange(randomForwardMinDistance, randomForwardMaxDistance);
                targetPosition = position + Math::getDirectionVector(GridDirection(way)) * distance;
            } else if (Entity* aimed = target.get()) {
                targetPosition = aimed->position;
            }
            // A StraightLob comes down on a fixed place. Without a target its landing calls hit
            // with no victim, leaving area damage, explosion and spawned objects to do the work.
            target = nullptr;
        }
        // Chosen so that the upward speed, which fly lowers by lobVerticalAccel each second,
        // reaches zero after halfDistance / lobSpeed seconds. With 60, 120 and an acceleration of
        // 4 it starts at 2 and is spent after 0.5 seconds. The test also prevents a division by
        // zero.
        if (lobSpeed > 0.0f)
            verticalSpeed = halfDistance / lobSpeed * lobVerticalAccel;
    } else if (isType(ProjectileType::Straight) && from) {
        facing = from->facing;
        if (useDirectionToTarget)
            turnTowards(getAimPoint(), false);
    }
    if (startsAtTarget) {
        // Read once and kept, because the aim of a standing cone ring depends on its own position
        // and would shift after the move.
        const Position aim = getAimPoint();
        EntityBase::setPosition(aim);
        setGridPosition(aim);
    }
    // Freezes the line of flight. It follows the startsAtTarget move so that startPosition is the
    // real start; without a target its level stays -1 and moveStraight goes by facing instead.
    if (useOriginalPositions && target.get()) {
        targetPosition = target.get()->position;
        startPosition = position;
    }
    // Divides the damage by the life in seconds: 100 over a life of 4 leaves 25. The list itself
    // is changed, so an explosion projectile launched later inherits the smaller amount, while
    // areaDamage stays whole.
    if (constantDamage && lifeTimer.isActive() && lifeTimer.getDuration() > 0.0f)
        damage.scale(1.0f / lifeTimer.getDuration());
    // Turning starts from the current facing; otherwise the first steps of fly would swing round
    // from angle 0.
    if (turnSpeed > 0.0f)
        heading = Math::directionToAngle(GridDirection(facing));
    if (randomStartDirection) {
        heading = Random::getFloat(360.0f);
        facing = int(unitVector(heading).getDirection());
    }
}

// The quests hear of the step before the effect and the removal. A projectile already queued for
// deletion is ignored, and one without an effect name stays where it is.
void Projectile::onSteppedOn(Entity* player)
{
    ServerContext* server = ServerContext::running();
    if (hasQueuedDelete())
        return;
    ServerContext::running()->quests.infestation(this, player);
    if (steppedOnEffect.empty())
        return;
    server->spawnTemporaryEntity(steppedOnEffect, position, 2.0f);
    removeThroughQueue();
}

// ---------------------------------------------------------------- per tick

bool Projectile::hasQueuedDelete()
{
    return Entity::deleteEvent && hasQueuedEvent(Entity::deleteEvent);
}

// Asks for removal at most once. Callers go on reading members after hit has called this, so the
// removal must stay queued and must not free the projectile on the spot.
void Projectile::removeThroughQueue()
{
    ServerContext* server = ServerContext::running();
    if (!hasQueuedDelete())
        server->removeEntity(this, false);
}

// The checks that can end the projectile come before movement, and each returns, so one that is
// going neither moves nor strikes in that tick. Chaining comes before them, so a beam whose life
// runs out in the same tick can still jump on.
void Projectile::think(float seconds)
{
    Entity::think(seconds);
    ServerContext* server = ServerContext::running();
    if (firstThink) {
        firstThink = false;
        // Limits how many projectiles of one definition lie together. With maxStack 2, a count of
        // 3 within 5 units makes this newest one go; those already queued for deletion don't
        // count.
        if (maxStack > 0) {
            Array<Entity*> near;
            server->spatial.getEntitiesInRadius(position, 5.0f, false, near);
            int n = 0;
            for (Entity* other : near) {
                auto* same = Projectile::cast(other);
                if (same && same->getEntry() == getEntry() && !same->hasQueuedDelete())
                    ++n;
            }
            if (n > maxStack) {
                removeThroughQueue();
                return;
            }
        }
        maxStack = 0;
    }
    if (isType(ProjectileType::Beam) && chainTimer.isExpired())
        chainToNext();
    // A homing shot whose target no longer exists is dropped without hit, so it leaves no
    // explosion and deals no area damage.
    if (isType(ProjectileType::Normal) && !target.get()) {
        removeThroughQueue();
        return;
    }
    // Extends the life by a second at a time while the place is on a player's screen. It has to
    // come before the expiry test, which then sees a running timer. removeIfNoEnemy can still end
    // the projectile.
    if (dontExpireInView && lifeTimer.isExpired() && server->players.isOnScreen(position))
        lifeTimer.start(1.0f);
    const bool enemyGone = removeIfNoEnemy && (!target.get() || target.get()->isDead());
    if (lifeTimer.isExpired() || enemyGone) {
        if (explodeAtEndOfLife)
            launchExplosionProjectile();
        if (fadeOut) {
            fadeAndRemove(1.0f);
            // Runs a little longer than the one-second fade, so the expired life does not bring
            // this block, and its explosion, round again in the meantime.
            lifeTimer.start(1.1f);
        } else {
            removeThroughQueue();
        }
        return;
    }
    // A slowing aura slows the whole flight, arc and turns with it.
    const float flight = seconds * speedMult;
    if (isType(ProjectileType::Straight) || isType(ProjectileType::MovingRing))
        moveStraight(flight);
    else if (isType(ProjectileType::Normal) || isType(ProjectileType::Lob) || isType(ProjectileType::StraightLob))
        fly(flight);
    // Takes the unscaled seconds, so speedMult slows the travel of a MovingRing but not the growth
    // of a Ring.
    if (isType(ProjectileType::Ring) || isType(ProjectileType::MovingRing))
        strikeAround(seconds);
}

void Projectile::moveStraight(float seconds)
{
    const float step = speed * seconds;
    // Rolled once per tick, not per second. A change turns the shot one step to either side with
    // equal odds.
    if (directionChangeChance > 0.0f && Random::getFloat(1.0f) < directionChangeChance)
        facing = int(Random::getFloat(1.0f) >= 0.5f ? Math::nextDirection(GridDirection(facing))
                                                    : Math::previousDirection(GridDirection(facing)));
    // With original positions the shot keeps to the line from its start to where the target stood
    // at launch and carries on past that point. Otherwise it follows one of the eight facings.
    Vector2 direction = useOriginalPositions && startPosition.level != -1
                            ? targetPosition - startPosition
                            : Math::getDirectionVector(GridDirection(facing));
    direction.normalize();
    const Position from = position;
    const Position to = position + direction * step;
    Entity* victim = nullptr;
    // A true result with a null victim means something other than an entity stopped the shot. In
    // either case the projectile strikes from where it stands and does not take the step.
    if (findVictim(from, to, victim)) {
        hit(victim);
        Entity* from_ = launcher.get();
        // hit gave the effect to the victim alone; this spreads it to the launcher's living
        // enemies within areaRadius of the impact. Without a launcher the search finds nobody.
        if (statusEffect && areaRadius > 0.0f) {
            if (!from_ || from_->isEnemy(victim)) {
                Array<Entity*> around;
                findLauncherEnemies(position, areaRadius, false, around);
                if (CombatSystem* combat = CombatSystem::instance())
                    for (Entity* e : around)
                        combat->applyStatusEffect(statusEffect, e, from_, statusEffectLevel);
            }
        }
        if (isType(ProjectileType::MovingRing) && directionChangeChance > 0.0f)
            facing = Random::getInt(directionCount);
        return;
    }
    setPosition(to);
    setGridPosition(to);
}

// Moves towards the aim point, which is read anew each tick and so follows a moving target.
// Reaching it is judged by distance alone, whatever the heading.
void Projectile::fly(float seconds)
{
    const float step = speed * seconds;
    const Position aim = getAimPoint();
    Vector2 v = aim - position;
    const float d = v.length();
    if (turnSpeed > 0.0f) {
        // The turn is limited to turnSpeed degrees per second, so a fast target can be overshot
        // and circled. The vector keeps its length d, which the arrival test and the arc below
        // still need.
        heading = Math::interpolateAngle(heading, v.getAngle(), turnSpeed * seconds);
        v = unitVector(heading) * d;
    }
    // When the next step would pass the aim, the hit is delivered from the present position. A
    // step of 10 with 8 units left strikes now.
    if (step > d) {
        hit(target.get());
        return;
    }
    Vector2 unit = v;
    unit.normalize();
    const Position next = position + unit * step;
    if (d > 0.0f)
        facing = int(v.getDirection());
    setPosition(next);
    setGridPosition(next);
    if (isType(ProjectileType::Lob)) {
        height += d > halfDistance ? lobSpeed * seconds : -lobSpeed * seconds;
    } else if (isType(ProjectileType::StraightLob)) {
        height += verticalSpeed;
        verticalSpeed -= lobVerticalAccel * seconds;
    }
}

// Without constantDamage every tick is a pulse and the hit list limits each enemy to one strike.
// With it, damageTimer sets the pace and the list starts afresh at each pulse.
void Projectile::strikeAround(float seconds)
{
    if (isType(ProjectileType::Ring))
        ringRadius += speed * seconds;
    bool pulse = true;
    if (constantDamage) {
        pulse = false;
        if (!damageTimer.isActive() || damageTimer.isExpired()) {
            const bool wasRunning = damageTimer.isActive();
            damageTimer.start(damageTime);
            // With damagePause the first start of the timer deals nothing, so the first damage
            // comes after damageTime has passed.
            pulse = !(damagePause && !wasRunning);
        }
    }
    if (!pulse)
        return;
    if (!hazardObject.empty() && hazardChance > 0.0f && Random::getFloat(1.0f) < hazardChance) {
        // A standing ring scatters hazards anywhere inside its radius, a moving or growing one
        // places them on its edge. The chance is rolled once per pulse.
        const float distance = speed <= 0.0f ? Random::getFloat(ringRadius) : ringRadius;
        makeHazard(hazardObject, position + unitVector(Random::getFloat(360.0f)) * distance);
    }
    Array<Entity*> candidates;
    if (launcher.get())
        findLauncherEnemies(position, ringRadius, canHitTorches, candidates);
    // Forgets struck and walled-off enemies alike, so each pulse can hurt the same enemy again and
    // tests the walls anew.
    if (constantDamage)
        hitList.clear();
    ServerContext* server = ServerContext::running();
    for (Entity* candidate : candidates) {
        if (!isInCone(candidate) || hasStruck(candidate))
            continue;
        // A wall between the ring and an enemy spares it for the ring's whole life.
        if (server->spatial.traceGridLine(position, candidate->position, maskSight, this, candidate, nullptr))
            hitList.push_back(SafePtr<Entity>(candidate));
        else
            hit(candidate);
    }
}

void Projectile::findLauncherEnemies(const Position& centre, float searchRadius, bool withTorches, Array<Entity*>& out)
{
    ServerContext* server = ServerContext::running();
    Entity* from = launcher.get();
    // Enemies are judged from the launcher's side, so once it is gone the output array is left as
    // it was passed in.
    if (!from)
        return;
    uint32_t flagsWord = EntitySearchFlags::SearchEnemies | EntitySearchFlags::SkipDead;
    if (withTorches)
        flagsWord |= EntitySearchFlags::SearchTorches;
    server->spatial.findEntities(from, searchRadius, flagsWord, centre, true, out);
}

bool Projectile::isInCone(const Entity* candidate)
{
    if (coneDegrees <= 0.0f || !candidate)
        return true;
    Vector2 ahead = getAimPoint() - position;
    Vector2 toward = candidate->position - position;
    ahead.normalize();
    toward.normalize();
    // Compares cosines, so a larger value means closer to the centre line. A 60 degree cone
    // reaches 30 degrees to each side, and the dot product must exceed about 0.866.
    return ahead.dot(toward) > std::cos(Math::degreesToRadians(coneDegrees * 0.5f));
}

bool Projectile::hasStruck(const Entity* entity) const
{
    for (const SafePtr<Entity>& struck : hitList)
        if (struck.get() == entity)
            return true;
    return false;
}

bool Projectile::findVictim(const Position& from, const Position& to, Entity*& victim)
{
    victim = nullptr;
    // Skips the line trace as well, so such a projectile also passes through walls.
    if (dontFindVictims)
        return false;
    ServerContext* server = ServerContext::running();
    Entity* blocker = nullptr;
    if (server->spatial.traceGridLine(from, to, collisionMask, this, launcher.get(), &blocker)) {
        victim = blocker;
        return true;
    }
    // The trace finds only what lies on the line. This second search takes the nearest living
    // enemy within touchDistance of the step's end, which catches near misses.
    if (touchDistance > 0.0f && launcher.get()) {
        Array<Entity*> near;
        server->spatial.findEntities(launcher.get(), touchDistance,
                                     EntitySearchFlags::SearchEnemies | EntitySearchFlags::SkipDead, to, false, near);
        float best = 0.0f;
        for (Entity* e : near) {
            const float d = e->position.getDistanceTo(to);
            if (!victim || d < best) {
                victim = e;
                best = d;
            }
        }
        return victim != nullptr;
    }
    return false;
}

// ---------------------------------------------------------------- hits

void Projectile::hit(Entity* victim)
{
    if (victim && isTorch(victim) && !canHitTorches)
        return;
    CombatSystem* combat = CombatSystem::instance();
    ServerContext* server = ServerContext::running();
    Entity* from = launcher.get();
    // Without a launcher there is no side to compare, so any victim counts. One damage source is
    // used, in the order linked beam, weapon, skill, own list; a weapon attack without a Sentient
    // launcher deals 0.
    if (victim && (!from || from->isEnemy(victim) || isTorch(victim) || alwaysHit) && !noDamage && combat) {
        int dealt = 0;
        Sentient* shooter = Sentient::cast(from);
        if (beamAttack)
            spawnLinked(this, victim, false);
        else if (weaponAttack)
            dealt = shooter ? combat->attackWithWeapon(shooter, victim, launchingSkill, forcedWeaponAttack, damageMult)
                            : 0;
        else if (skillDamageAttack)
            dealt = combat->attackWithSkillDamage(from, victim, launchingSkill, false, damageMult);
        else if (damage.hasDamage())
            dealt = forcedWeaponAttack
                        ? combat->resolveWeaponAttack(from, victim, launchingSkill, true, multiplied(damage))
                        : combat->attack(from, victim, multiplied(damage), constantDamage, false, launchingSkill);
        damageDealt += dealt;
    }
    // Judged apart from the damage: noDamage does not hold the effect back, and alwaysHit does not
    // extend it to victims who are not enemies.
    if (victim && statusEffect && combat) {
        if (!from)
            combat->applyStatusEffect(statusEffect, victim, nullptr, statusEffectLevel);
        else if (from->isEnemy(victim))
            combat->applyStatusEffect(statusEffect, victim, from, statusEffectLevel);
    }
    const bool ring = isType(ProjectileType::Ring) || isType(ProjectileType::MovingRing);
    // A ring's own position is its centre, so the blast and explosion belong at the victim it
    // reached.
    const Position impact = ring && victim ? victim->position : position;
    if (areaRadius > 0.0f && areaDamage.hasDamage() && !noDamage && combat)
        damageDealt += combat->attackArea(from, impact, areaRadius, multiplied(areaDamage), hitsEverything);
    if (!explosionName.empty() && (!victim || !(victim->flags & EntityFlags::TakeNoDamage)))
        server->spawnTemporaryEntity(explosionName, impact, 2.0f);
    if (!explodeAtEndOfLife)
        launchExplosionProjectile();
    if (!explosionSpawn.empty())
        server->spawnObject(explosionSpawn, position);
    if (!hazardExplosionObject.empty() && hazardChance > 0.0f && Random::getFloat(1.0f) < hazardChance)
        makeHazard(hazardExplosionObject, position);
    // damageDealt is the running total over the projectile's life, so a ring reports a growing
    // sum, not the latest strike alone.
    if (from)
        from->recordDamageDealtAtOnce(damageDealt);
    // Rings live on after a strike and only remember the victim. Beams stay until think ends them;
    // the other types are used up here.
    if (ring) {
        if (victim && !hasStruck(victim))
            hitList.push_back(SafePtr<Entity>(victim));
    } else if (!isType(ProjectileType::Beam)) {
        if (impactQuake != 0.0f)
            server->earthquakes.start(position, impactQuake);
        removeThroughQueue();
    }
}

void Projectile::makeHazard(const String& hazardName, const Position& place)
{
    ServerContext* server = ServerContext::running();
    Entity* hazard = server->spawnObject(hazardName, place);
    // A hazardLifeTime of zero posts no delete event, so the hazard stays until something else
    // removes it.
    if (hazard && hazardLifeTime > 0.0f)
        if (Event* event = makeEvent(Entity::deleteEvent))
            hazard->postEvent(event, hazardLifeTime);
}

// Needs a living launcher, since spawn refuses to work without one. No target is passed, so a
// Normal definition goes on its first think unless randomEnemyTarget finds it one. With an empty
// damage list the child strikes with skill damage instead.
void Projectile::launchExplosionProjectile()
{
    if (explosionProjectile.empty())
        return;
    Projectile* child = spawn(explosionProjectile, damage, false, !damage.hasDamage(), launcher.get(), nullptr,
                              position, statusEffect, statusEffectLevel, areaRadius, areaDamage, launchingSkill, 0.0f,
                              false);
    // The explosion strikes as hard as the projectile it came from.
    if (child)
        child->damageMult = damageMult;
}

// Called on the projectile whose damage and hit list are used. For a chain that is the root, while
// from is the latest link; the new beam starts at that link's target. For a beam attack, from is
// the projectile itself and the beam definition is used.
Projectile* Projectile::spawnLinked(Entity* from, Entity* victim, bool chain)
{
    DatabaseEntry* definition = chain ? getEntry() : beam;
    ServerContext* server = ServerContext::running();
    if (!definition || !victim)
        return nullptr;
    auto* next = new Projectile;
    next->setEntry(definition);
    next->setLauncher(launcher.get());
    next->launchingSkill = launchingSkill;
    auto* previous = chain ? Projectile::cast(from) : nullptr;
    next->setBeamSource(chain ? (previous ? previous->target.get() : nullptr) : from);
    next->setTarget(victim);
    next->damage.assign(damage);
    next->damageMult = damageMult;
    next->EntityBase::setPosition(victim->position);
    next->setGridPosition(victim->position);
    next->setStatusEffect(statusEffect, statusEffectLevel);
    next->weaponAttack = weaponAttack;
    next->skillDamageAttack = skillDamageAttack;
    next->areaRadius = areaRadius;
    next->areaDamage.assign(areaDamage);
    next->chainRoot = next;
    if (chain) {
        next->chainRoot = this;
        // Counts from the previous link, not from the root, so the index grows along the chain: 0
        // for the root, then 1, 2 and so on.
        next->chainIndex = (previous ? previous->chainIndex : 0) + 1;
    }
    next->launch();
    if (server->addEntity(next, false, true) == -1) {
        delete next;
        return nullptr;
    }
    // Recorded on the root's list for a chain, which is the one chainToNext consults, so no later
    // link picks this victim again.
    if (!hasStruck(victim))
        hitList.push_back(SafePtr<Entity>(victim));
    return next;
}

void Projectile::chainToNext()
{
    Projectile* root = chainRoot.get();
    Entity* from = launcher.get();
    // maxChains counts the first beam too: with 3, the beams at index 0 and 1 may jump on and the
    // one at index 2 may not. The chain also ends once its root or launcher is gone.
    if (!root || chainIndex >= root->maxChains - 1 || !from || hasChained)
        return;
    Array<Entity*> near;
    findLauncherEnemies(position, chainDistance, root->canHitTorches, near);
    for (Entity* candidate : near) {
        if ((isTorch(candidate) && !root->canHitTorches) || root->hasStruck(candidate))
            continue;
        root->spawnLinked(this, candidate, true);
        break;
    }
    // Set even when no candidate was found, so each beam tries once and an enemy arriving later
    // does not revive the chain.
    hasChained = 1;
}

// A projectile is also sent when the viewer sees only one of its ends, as with a long beam whose
// own position is out of sight.
bool Projectile::isNetworkRelevantTo(Entity* viewerPlayer) const
{
    if (isSeenBy(viewerPlayer, launcher.get()) || isSeenBy(viewerPlayer, target.get()))
        return true;
    return Entity::isNetworkRelevantTo(viewerPlayer);
}

// Sends both ends along, because writeKindData refers to them by entity number.
void Projectile::addRelatedToSendList(Array<Entity*>& list)
{
    if (GameServer* server = GameServer::instance()) {
        server->addEntityToSendList(launcher.get(), list);
        server->addEntityToSendList(target.get(), list);
    }
}

void Projectile::writeKindData(PackedData& stream, Entity* viewer)
{
    (void)viewer;
    const bool isBeam = isType(ProjectileType::Beam);
    stream.writeBool(isBeam);
    // The same fields are written for each type, with -1 where there is no beam or no end, so the
    // reader needs no second layout. Order and the 12 bit width must match on the reading side.
    int startNumber = -1, startTag = -1, endNumber = -1, endTag = -1;
    if (isBeam) {
        if (Entity* source = beamSource.get()) {
            startNumber = source->entityNumber;
            startTag = beamSourceTag;
        } else {
            // The first beam of a chain has no beam source and is drawn from its launcher; later
            // links start at the previous victim.
            startNumber = launcher.get() ? launcher.get()->entityNumber : -1;
            startTag = launcherTag;
        }
        endNumber = target.get() ? target.get()->entityNumber : -1;
        endTag = targetTag;
    }
    stream.writeInt(startNumber, 12);
    stream.writeInt(startTag);
    stream.writeInt(endNumber, 12);
    stream.writeInt(endTag);
    stream.writeFloat(height);
}
