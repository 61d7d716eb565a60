// The Game's link to the world of levels: the world a test set, else the
// running World (which answers the game's questions itself), else the quiet
// answers (no levels loaded, nothing blocked); and the world's level events.

#include "game/Game.h"
#include "world/World.h"

namespace {

// What the game hears from no world at all.
class QuietWorld : public WorldAccess {
public:
    int getLevelCount() const override { return 0; }
    bool isLevelLoaded(int) const override { return false; }
    bool canBePurged(int) const override { return false; }
    int getLevelDifficulty(int) const override { return 0; }
    Position getRandomOpenPosition(int) const override { return Position(); }
    String getLevelName(int) const override { return String(); }
    bool isPositionBlocked(const Position&) const override { return false; }
    bool isPositionSightBlocked(const Position&) const override { return false; }
    bool isAreaBlocked(const Position&, float) const override { return false; }
    void removeViewer(int) override {}
};

QuietWorld quietWorld;

}

WorldAccess* Game::getWorld() const
{
    if (world)
        return world;
    if (World* levels = World::instance())
        return levels;
    return &quietWorld;
}

WorldAccess* Game::runningWorld()
{
    if (instance_)
        return instance_->getWorld();
    if (World* levels = World::instance())
        return levels;
    return &quietWorld;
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
    // LATER(quests): the open quests hear of the level here.
    placeSecretChest(level);
    // LATER(town chats): the town people remark on the level's special places here.
}

void Game::onLevelUnloaded(int level)
{
    if (!worldCreated)
        return;
    loadedLevels.remove(level);
}
