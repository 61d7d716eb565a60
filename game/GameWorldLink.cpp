// The Game's view of the world of levels when the real world is running:
// every question goes to the world singleton, and without one the answers
// are the quiet ones (no levels loaded, nothing blocked).

#include "game/Game.h"
#include "world/World.h"

namespace {

class WorldLink : public WorldAccess {
public:
    int getLevelCount() const override { return World::instance() ? World::instance()->getLevelCount() : 0; }
    bool isLevelLoaded(int level) const override
    {
        return World::instance() && World::instance()->isLevelLoaded(level);
    }
    bool canBePurged(int level) const override { return World::instance() && World::instance()->canBePurged(level); }
    int getLevelDifficulty(int level) const override
    {
        return World::instance() ? World::instance()->getLevelDifficulty(level) : 0;
    }
    Position getRandomOpenPosition(int level) const override
    {
        return World::instance() ? World::instance()->getRandomOpenPosition(level) : Position();
    }
    String getLevelName(int level) const override
    {
        return World::instance() ? World::instance()->getLevelName(level) : String();
    }
    bool isPositionBlocked(const Position& place) const override
    {
        return World::instance() && World::instance()->isPositionBlocked(place);
    }
    bool isPositionSightBlocked(const Position& place) const override
    {
        return World::instance() && World::instance()->isPositionSightBlocked(place);
    }
    bool isAreaBlocked(const Position& place, float radius) const override
    {
        return World::instance() && World::instance()->isAreaBlocked(place, radius);
    }
    void removeViewer(int entityNumber) override
    {
        if (World::instance())
            World::instance()->removeViewer(entityNumber);
    }
};

WorldLink worldLink;

}

WorldAccess* Game::getWorldLink() { return &worldLink; }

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
    // The open quests hear of the level here once quests exist.
    placeSecretChest(level);
    // The town people remark on the level's special places here once town chats exist.
}

void Game::onLevelUnloaded(int level)
{
    if (!worldCreated)
        return;
    loadedLevels.remove(level);
}
