#include "game/Game.h"

#include <cmath>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "entities/Sentient.h"
#include "foundation/Random.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"

bool Game::isNight() const
{
    GameRules* rules = GameRules::instance();
    return rules->isNightHour(float(clock.timeOfDay));
}

int Game::getNumPlayers() const
{
    int n = 0;
    for (Entity* player : players)
        if (player)
            ++n;
    return n;
}

Entity* Game::getPlayer(int slot) const
{
    return slot >= 0 && slot < players.count() ? players[size_t(slot)] : nullptr;
}

Entity* Game::getSaveLocalPlayer() const
{
    ServerOutbox* outbox = messages.getOutbox();
    if (!outbox)
        return nullptr;
    Entity* entity = getEntity(outbox->getLocalPlayerIndex());
    return entity && entity->kind() == NetworkObjectType::Player ? entity : nullptr;
}

void Game::collectPlayers(Array<Entity*>& out) const
{
    for (Entity* player : players)
        if (player)
            out.push_back(player);
}

void Game::addPlayer(Entity* player)
{
    if (!player || players.find(player) != -1)
        return;
    int slot = players.find(nullptr);
    if (slot != -1)
        players[size_t(slot)] = player;
    else
        players.push_back(player);
}

void Game::getPlayerLevels(int* minLevel, int* meanLevel, int* maxLevel, Entity* excluded)
{
    int low = 100;
    int high = 0;
    int sum = 0;
    int count = 0;
    for (Entity* player : players) {
        if (!player || player == excluded)
            continue;
        int value = player->getStat(CharacterStat::Level);
        low = value < low ? value : low;
        high = value > high ? value : high;
        sum += value;
        ++count;
    }
    if (count == 0)
        low = high = 0;
    if (minLevel)
        *minLevel = low;
    if (maxLevel)
        *maxLevel = high;
    if (meanLevel)
        *meanLevel = count ? int(std::floor(float(sum) / float(count) + 0.5f)) : 0;
}

Entity* Game::getRandomPlayer() const
{
    Array<Entity*> present;
    collectPlayers(present);
    const int pick = Random::getInt(present.count(), 0);
    return pick < 0 ? nullptr : present[size_t(pick)];
}

bool Game::isImportantEntity(const Entity* entity)
{
    return Sentient::isImportant(entity);
}

bool Game::isAnyPlayerTargeting(const Entity* entity) const
{
    if (!entity)
        return false;
    for (Entity* player : players)
        if (const Sentient* sentient = Sentient::cast(player); sentient && sentient->getSelectedEntity() == entity)
            return true;
    return false;
}

Entity* Game::getClosestPlayer(const Position& place) const
{
    Entity* closest = nullptr;
    float best = 0.0f;
    for (Entity* player : players) {
        if (!player)
            continue;
        float distance = player->position.getDistanceTo(place);
        if (!closest || distance < best) {
            closest = player;
            best = distance;
        }
    }
    return closest;
}

bool Game::isPlayerOnScreen(const Position& place) const
{
    GameRules* rules = GameRules::instance();
    return getDistanceToClosestPlayer(place) < rules->OnScreenDistance;
}

float Game::getDistanceToClosestPlayer(const Position& place) const
{
    Entity* closest = getClosestPlayer(place);
    return closest ? closest->position.getDistanceTo(place) : 10000.0f;
}

bool Game::isPlayerSide(const Entity* entity) const
{
    if (!entity)
        return false;
    const Covenant* covenant = entity->getCovenant();
    return entity->kind() == NetworkObjectType::Player || (covenant && covenant->playerControlled());
}

bool Game::isLevelCleared(int levelIndex) const
{
    return levelIndex >= 0 && levelIndex < levelData.count() && levelData[size_t(levelIndex)].cleared;
}

void Game::setLevelCleared(int levelIndex)
{
    if (GameLevelData* record = getLevelData(levelIndex))
        record->cleared = true;
}

void Game::markBlockFixedSpawn(int levelIndex, int block)
{
    if (GameLevelData* record = getLevelData(levelIndex))
        record->markFixedSpawn(block);
}

void Game::markBlockSpawned(GameLevelData& record, int block)
{
    record.initialise();
    if (block < 0 || block >= record.spawnedBlocks.size())
        return;
    if (!record.spawnedBlocks.test(block)) {
        record.spawnedBlocks.set(block);
        record.spawnedBeforeBlocks.set(block);
        ++record.keptBlockCount;
    }
    record.lastVisited = clock.time;
}

const String& Game::getUnlock(int index) const
{
    static const String none;
    return index >= 0 && index < unlocks.count() ? unlocks[size_t(index)] : none;
}

bool Game::noLivingMonstersLeft() const
{
    for (int i = 0; i < maxEntities; ++i) {
        Actor* actor = Actor::cast(getEntity(i));
        if (!actor || !actor->isAlive() || actor->isTrap() || actor->isNpc())
            continue;
        const MonsterType* type = actor->getMonsterType();
        const MonsterArchetype* archetype = actor->getArchetype();
        if ((type && type->SecretMonster) || (archetype && archetype->SecretMonster))
            continue;
        return false;
    }
    return true;
}

int Game::getFoodPrice(int level) const
{
    const GameRules* rules = GameRules::instance();
    return int(std::ceil(rules->getExpectedMoneyDrop(level) * rules->NpcFoodCostMult * FoodPriceMult));
}
