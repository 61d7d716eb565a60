/*
 * Answers questions about the running game and keeps the player list and the per-level block marks
 * up to date. Entities come from the entity table by index, and a slot may be empty, so each
 * lookup is checked for null. Calls that name a level by index do nothing, or answer false, when
 * there is no record for it.
 */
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

Entity* Game::getSaveLocalPlayer() const
{
    ServerOutbox* outbox = messages.getOutbox();
    if (!outbox)
        return nullptr;
    Entity* entity = table.get(outbox->getLocalPlayerIndex());
    return entity && entity->kind() == NetworkObjectType::Player ? entity : nullptr;
}

void Game::addPlayer(Entity* player)
{
    if (!player || players.find(player) != -1)
        return;
    // A null hole is filled before the list grows, so the other players keep their slot numbers.
    int slot = players.find(nullptr);
    if (slot != -1)
        players[size_t(slot)] = player;
    else
        players.push_back(player);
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
    // The count rises only on a block's first marking; marking it again just renews lastVisited.
    if (!record.spawnedBlocks.test(block)) {
        record.spawnedBlocks.set(block);
        record.spawnedBeforeBlocks.set(block);
        ++record.keptBlockCount;
    }
    record.lastVisited = clock.time;
}

// Looks through the whole entity table, whatever level an actor is on. Traps, NPCs and secret
// monsters don't count as left over.
bool Game::noLivingMonstersLeft() const
{
    for (int i = 0; i < maxEntities; ++i) {
        Actor* actor = Actor::cast(table.get(i));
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
