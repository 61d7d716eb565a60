/*
 * Advances the running game by one tick and brings monsters back after a wait. update runs timers
 * and events first, then spawning, respawns and purging, then the thinking of the entities, and
 * after it the town, the weather and the clock. Waiting respawns lie in each level's record:
 * queueRespawn adds them, and updateRespawns counts them down and queues a refused one again.
 */
#include "game/Game.h"

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameRules.h"

void Game::update(float dt)
{
    GameRules* rules = GameRules::instance();
    clock.frameTime = dt;

    taxTimer.update(dt);
    questBoard.schedule.updateTimers(dt);
    tuning.purgeTimer.update(dt);
    victory.winConfirmTimer.update(dt);

    events.run(dt);

    for (Entity* player : players) {
        if (!player)
            continue;
        int levelIndex = player->position.level;
        if (!adventureBegun && levelIndex != -1 && levelIndex != 0)
            adventureBegun = true;
        // The clock moves on further down, so this stamps the time at which the tick began.
        if (levelIndex >= 0 && levelIndex < levelData.count())
            levelData[size_t(levelIndex)].lastVisited = clock.time;
    }

    if (worldCreated)
        spawnAroundPlayers();
    spawnAmbientCreature();
    for (GameLevelData& record : levelData)
        updateRespawns(record, dt);
    purgeEntities(false);

    for (int i = 0; i < maxEntities; ++i) {
        Entity* entity = table.get(i);
        if (entity && entity->isActive())
            entity->think(dt);
    }

    covenantSystem.think(dt);
    questBoard.updateQuestScheduler(dt);
    townChats.updateDynamicChats(dt);
    weather.update(dt);
    townChats.rainChats(dt);
    // A timer that is not running counts as due too, so the first collection needs no start from
    // elsewhere.
    if (taxTimer.isExpired() || !taxTimer.isActive()) {
        // Each covenant earns its taxes and pays its guards.
        for (Covenant* covenant : covenants.all())
            if (covenant && !covenant->destroyed)
                covenant->collectTaxes();
        taxTimer.start(rules->TaxPeriod);
    }

    clock.time.addSeconds(dt);

    victory.checkEnd();

    if (clock.advanceHour(dt, rules->RealToWorldTimeFactor))
        day = GameClock::nextDay(day);

    for (SafePtr<Entity>& npc : crimeQueue)
        townChats.banishNpc(Actor::cast(npc.get()), true);
    crimeQueue.clear();
    town.endFights();

    if (numActiveVar && numActiveVar->getInt() != 0) {
        int awake = 0;
        for (const GameEntityData& slot : table.all())
            if (slot.entity && isActorAwake(slot.entity))
                ++awake;
        logPrint("Active actors = %d\n", awake);
    }
}

bool Game::isActorAwake(const Entity* entity) const
{
    const Actor* actor = Actor::cast(entity);
    return actor && actor->isAwake();
}

void Game::updateRespawns(GameLevelData& record, float dt)
{
    GameRules* rules = GameRules::instance();
    float elapsed = dt;
    if (record.pendingRespawnBonus > 0) {
        // Kills since the last pass bring all waiting respawns of the level nearer at once. With
        // dt 0.1, 3 kills and 2 per kill, each timer moves on by 6.1; the count then drops to 0 so
        // that the same kills do not work twice.
        elapsed = dt + float(record.pendingRespawnBonus) * rules->RespawnTimeChangePerKill;
        record.pendingRespawnBonus = 0;
    }
    // Refused places are queued after the loop; queued inside it, they would be visited and timed
    // in the same pass.
    Array<Position> again;
    for (size_t i = 0; i < record.pendingRespawns.size();) {
        MonsterSpawnData& spawn = record.pendingRespawns[i];
        spawn.timer.update(elapsed);
        if (!spawn.timer.isExpired()) {
            ++i;
            continue;
        }
        // Copied before the erase, after which spawn no longer refers to this entry. i stays put
        // because the next entry moves into its place.
        Position place = spawn.position;
        record.pendingRespawns.erase(record.pendingRespawns.begin() + long(i));
        bool respawned = false;
        if (questBoard.anyQuestOnLevel(place.level) && isRespawnClearOfPlayers(place))
            respawned = spawnLevelMonster(place) != nullptr;
        if (!respawned)
            again.push_back(place);
    }
    for (const Position& place : again)
        queueRespawn(record, place, rules->MonsterRespawnTime, false);
}

bool Game::isRespawnClearOfPlayers(const Position& place) const
{
    const float minDistance = GameRules::instance()->RespawnMinPlayerDistance;
    Entity* closest = present.closest(place);
    // With no player to measure from, the respawn is refused and waits again.
    if (!closest || closest->position.getDistanceTo(place) < minDistance)
        return false;
    // A player's own gate is where that player comes back: nothing rises beside it either.
    const Player* player = Player::cast(closest);
    const Gate* gate = player ? player->getGate(false, 0) : nullptr;
    return !gate || gate->position.getDistanceTo(place) >= minDistance;
}

void Game::queueRespawn(GameLevelData& record, const Position& place, float time, bool kill)
{
    MonsterSpawnData spawn;
    spawn.position = place;
    spawn.timer.start(tuning.getModifiedNumber(ModifiedNumberType::RespawnTime, Random::vary(time, 0.05f)));
    record.pendingRespawns.push_back(spawn);
    // updateRespawns passes false, so a retried respawn does not shorten the others' waits.
    if (kill)
        ++record.pendingRespawnBonus;
}
