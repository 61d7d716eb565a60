// Where the world's entities stand is game/SpatialIndex.h; what the game
// itself does with it: putting the players and the movable entities of a
// level on free places when the level loads.

#include "game/Game.h"

#include <cmath>

#include "entities/Entity.h"
#include "rules/GameRules.h"

void Game::placeEntitiesOnLevel(int levelIndex)
{
    GameRules* rules = GameRules::instance();
    if (levelIndex < 0 || levelIndex >= levelData.count())
        return;
    int rings = int(float(rules->LevelTileWidth) * std::round(rules->TileSize / rules->GridSize));
    auto replace = [&](Entity* entity, int largestRing) {
        if (spatial.isPositionFree(entity->position, entity, Entity::maskTeleport, false))
            return;
        Position out;
        if (spatial.findFreePosition(entity->position, largestRing, out, entity, false, false, false,
                                     Entity::maskTeleport))
            entity->warpTo(out);
    };
    for (Entity* player : players)
        if (player && player->position.level == levelIndex)
            replace(player, rings);
    Array<int> numbers;
    spatial.getLevelEntityNumbers(levelIndex, numbers);
    for (int number : numbers) {
        Entity* entity = table.get(number);
        if (entity && entity->relocatable && entity->position.level == levelIndex)
            replace(entity, 2 * rings);
    }
}
