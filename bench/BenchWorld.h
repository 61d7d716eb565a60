#pragma once
// What the world benchmarks share: the starter database read from the asset
// folder, levels that are open everywhere, and the foundation services a
// server world stands on (the server's own start through game/ServerServices.h).

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/EventSystem.h"
#include "foundation/Geometry.h"
#include "foundation/Position.h"
#include "game/Game.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "tests/foundation/StarterAssets.h"
#include "world/CollisionMap.h"

namespace bench_world {

// Three levels in a row where nothing is ever blocked.
class OpenLevels : public WorldAccess, public LevelLayout, public CollisionWorld {
public:
    // Without links every level stands alone.
    explicit OpenLevels(bool linked = true) : linked(linked) {}

    int getLevelCount() const override { return 3; }
    bool isLevelLoaded(int level) const override { return level >= 0 && level < 3; }
    bool canBePurged(int) const override { return false; }
    int getLevelDifficulty(int level) const override { return level + 1; }
    Position getRandomOpenPosition(int level) const override { return Position(level, Vector2(8.0f, 8.0f)); }
    String getLevelName(int) const override { return "Level"; }
    bool isPositionBlocked(const Position&) const override { return false; }
    bool isPositionSightBlocked(const Position&) const override { return false; }
    bool isAreaBlocked(const Position&, float) const override { return false; }
    void removeViewer(int) override {}
    int getNeighbourLevel(int level, LevelDirection direction) const override
    {
        if (linked && direction == LevelDirection::SouthEast && level + 1 < 3)
            return level + 1;
        if (linked && direction == LevelDirection::NorthWest && level > 0)
            return level - 1;
        return -1;
    }
    void getLevelGridPosition(int level, int& column, int& row, int& layer) const override
    {
        column = level;
        row = 0;
        layer = 0;
    }

private:
    bool linked;
};

// The foundation a server world stands on: the platform, colours, the
// starter database, commands, the listener classes and events. The server's
// services start on top of it through startServerServices.
inline void startFoundation()
{
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    PlatformSystem::instance()->setExpansionPresent(1);
    ColorSystem::create();
    Database::create();
    CommandSystem::create();
    quellmoor_test::loadStarterDatabase();
    ClassInfoRegistry::create();
    EventSystem::create();
    EventSystem::instance()->init();
}

// Stops what startFoundation started, once the server's services are gone.
inline void stopFoundation()
{
    EventSystem::destroy();
    ClassInfoRegistry::destroy();
    CommandSystem::destroy();
    Database::destroy();
    ColorSystem::destroy();
    PlatformSystem::destroyInstance();
}

}  // namespace bench_world
