/*
 * Drives three behaviours through the same hooks: tuning comes from a database entry or is copied
 * from a prototype, shouldRun gates the start, and start or think does the work. Spawning and
 * praying act once, in start, and are paced by a random timer that each constructor adds to the
 * timers list. The lifestone behaviour has no timer. It works in think, looks the stone up afresh
 * through the covenant each time, and keeps only a flag that use has begun, which end clears.
 */
#include "ai/BehaviorSupport.h"

#include "ai/BehaviorQueries.h"
#include "covenants/Covenant.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "game/ServerContext.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "skills/Skill.h"

using namespace BehaviorQuery;

namespace {

// The name of the skill Pray uses.
const char* const prayerSkill = "SkillPrayer";

}  // namespace

// ---------------------------------------------------------------- spawner

BehaviorSpawner::BehaviorSpawner()
{
    timers.add(&spawnTimer);
}

void BehaviorSpawner::copyFrom(const BehaviorBase* prototype)
{
    // A prototype of another type casts to null and leaves this behaviour's tuning as it was.
    const auto* other = dynamic_cast<const BehaviorSpawner*>(prototype);
    if (!other)
        return;
    maxRange = other->maxRange;
    spawnTime = other->spawnTime;
    spawnType = other->spawnType;
    spawnTimer.copyRange(other->spawnTimer);
}

void BehaviorSpawner::processBehaviorData(DatabaseEntry* entry)
{
    maxRange = BehaviorTuning::distance(entry, "MaxRange");
    spawnTime = BehaviorTuning::seconds(entry, "SpawnTime");
    // The wait ranges from spawnTime to 1.1 times it, so 10 seconds gives 10 to 11.
    spawnTimer.setMinMax(spawnTime, spawnTime * timerSpread);
    // An actor is made from its monster type's entry; any other entry spawns nothing.
    const String& name = entry->getString("SpawnEntity");
    const GameRules* rules = GameRules::instance();
    spawnType = rules && !name.empty() ? rules->findMonsterType(name) : nullptr;
}

bool BehaviorSpawner::shouldRun()
{
    // A timer that is not running does not block, so a first spawn needs only an enemy; later ones
    // must also wait until the timer that start restarted has expired.
    if (!enemyOf(actor) || (spawnTimer.isActive() && !spawnTimer.isExpired()))
        return false;
    return distanceToEnemy(actor) < maxRange;
}

void BehaviorSpawner::start()
{
    Actor* spawned = spawnType ? Actor::create(spawnType, actor->getLevel(), false) : nullptr;
    if (spawned) {
        ServerContext* server = ServerContext::running();
        bool placed = false;
        // Tries the eight neighbouring grid spots in direction order and settles on the first free
        // one. If the server refuses the entity there, the break ends the search without trying
        // another spot.
        for (int d = 0; d < 8 && !placed; ++d) {
            const Position spot = actor->position + Math::getDirectionGridOffset(GridDirection(d));
            if (!server->spatial.isPositionFree(spot, spawned, spawned->getCollisionMask(), false))
                continue;
            spawned->setPosition(spot);
            spawned->setGridPosition(spot);
            placed = server->addEntity(spawned, false, false) != -1;
            break;
        }
        // Until the server accepts the new actor it belongs to this method, so it is deleted here
        // when no spot was free or addEntity returned -1.
        if (!placed)
            delete spawned;
    }
    // Restarted even when nothing was spawned, so a failed attempt costs a full wait too.
    spawnTimer.restart();
}

// ---------------------------------------------------------------- pray

BehaviorPray::BehaviorPray()
{
    timers.add(&prayerTimer);
}

void BehaviorPray::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorPray*>(prototype);
    if (!other)
        return;
    minPrayTime = other->minPrayTime;
    maxPrayTime = other->maxPrayTime;
    // The copy draws its own wait from the copied range instead of taking over the prototype's
    // running timer.
    restartBetween(prayerTimer, minPrayTime, maxPrayTime);
}

void BehaviorPray::processBehaviorData(DatabaseEntry* entry)
{
    minPrayTime = BehaviorTuning::seconds(entry, "MinPrayTime");
    maxPrayTime = BehaviorTuning::seconds(entry, "MaxPrayTime");
    restartBetween(prayerTimer, minPrayTime, maxPrayTime);
}

bool BehaviorPray::shouldRun()
{
    return actor && power(actor) < maxPower(actor) && prayerTimer.isExpired() && actor->findSkillByName(prayerSkill);
}

bool BehaviorPray::shouldContinue()
{
    return enemyOf(actor) && power(actor) < maxPower(actor);
}

void BehaviorPray::start()
{
    actor->useSkillByName(prayerSkill, nullptr, false, SkillUseStage::New);
}

// ---------------------------------------------------------------- lifestone

void BehaviorLifestoneRegen::copyFrom(const BehaviorBase* prototype)
{
    if (const auto* other = dynamic_cast<const BehaviorLifestoneRegen*>(prototype))
        maxDistance = other->maxDistance;
}

void BehaviorLifestoneRegen::processBehaviorData(DatabaseEntry* entry)
{
    maxDistance = BehaviorTuning::distance(entry, "MaxDistance");
}

Entity* BehaviorLifestoneRegen::lifestone() const
{
    const Covenant* covenant = actor ? actor->getCovenant() : nullptr;
    return covenant ? covenant->getLifestone() : nullptr;
}

// Missing health counts for every class, missing power only where the class has CanRegenPower. At
// full health with 40 of 100 power, an actor without that flag needs nothing. This decides both
// the start and, through shouldContinue, how long the behaviour goes on.
bool BehaviorLifestoneRegen::needsHealing() const
{
    if (!actor)
        return false;
    if (actor->health < actor->maxHealth)
        return true;
    const CharacterClass* characterClass = actor->getCharacterClass();
    return characterClass && characterClass->CanRegenPower && power(actor) < maxPower(actor);
}

bool BehaviorLifestoneRegen::shouldRun()
{
    const Entity* stone = lifestone();
    return stone && actor->distanceTo(stone, false) <= maxDistance && needsHealing();
}

void BehaviorLifestoneRegen::think(float seconds)
{
    (void)seconds;
    Entity* stone = lifestone();
    if (!stone)
        return;
    actor->moveToEntity(stone);
    // The flag lets use be called once per run, although think keeps asking for the move; end must
    // clear it before another run can use the stone.
    if (!usingLifestone && actor->position.getDistanceTo(stone->position) < fineDistance(fineUseDistance)) {
        stone->use(actor);
        usingLifestone = true;
    }
}

void BehaviorLifestoneRegen::end()
{
    if (Entity* stone = lifestone())
        stone->stopUsing(actor);
    usingLifestone = false;
}

bool BehaviorLifestoneRegen::isUsingObject(const Entity* object) const
{
    return object && object == lifestone();
}
