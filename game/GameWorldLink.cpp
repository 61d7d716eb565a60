// The Game's link to the world of levels: the world a test set, else the
// running World (which answers the game's questions itself), else the quiet
// answers (game/GameLinks.cpp); and the world's level events.

#include "game/Game.h"
#include "world/World.h"

WorldAccess* Game::getWorld() const
{
    if (world)
        return world;
    if (World* levels = World::instance())
        return levels;
    return &quietWorldAccess();
}

WorldAccess* Game::runningWorld()
{
    if (instance_)
        return instance_->getWorld();
    if (World* levels = World::instance())
        return levels;
    return &quietWorldAccess();
}

void Game::registerLevelCallbacks()
{
    World* levels = World::instance();
    if (!levels)
        return;
    // Through the pointer, never this object: the world may outlive the game.
    levels->addLevelCallbacks(
        [](int level) {
            if (Game* game = Game::instance())
                game->onLevelLoaded(level);
        },
        [](int level) {
            if (Game* game = Game::instance())
                game->onLevelUnloaded(level);
        },
        false);
}

void Game::onLevelLoaded(int level)
{
    if (!worldCreated)
        return;
    loadedLevels.push_backUnique(level);
    placeEntitiesOnLevel(level);
    // Waiting quest items and guards are placed, a meeting's two parties brought together.
    quests.levelActivated(level);
    creation.placeSecretChest(level);
    townChats.specialLevelChats(level);
}

void Game::onLevelUnloaded(int level)
{
    if (!worldCreated)
        return;
    loadedLevels.remove(level);
}
