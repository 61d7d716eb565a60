// The scenery standing on the starter town's tiles, seen by the server as it
// starts in the program: the model collision it installs makes the model's
// cells solid, so paths go round them and sight lines stop at them.

#include <gtest/gtest.h>

#include <vector>

#include "entities/Entity.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/world/PathTestSupport.h"
#include "world/CollisionGrid.h"
#include "world/Level.h"

namespace quellmoor_test {
namespace {

class StarterTownScenery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startStarterWorldServices(StarterWorldSetup()).empty());
        World* world = World::instance();
        world->setSizeEntryId(-1);
        world->setSeed(44);
        ASSERT_TRUE(world->generate("World", 0, 0, "Standard", 1));
        world->addPermanentViewer(0);
        world->finishLevelLoads();
    }

    void TearDown() override { stopStarterWorldServices(); }

    // The compass steps of the path from one cell to another for a mover
    // without a radius (0 is straight along +y); none when there is no path.
    static std::vector<int> pathSteps(int fromX, int fromY, int toX, int toY)
    {
        PathTestEntity mover{float(fromX), float(fromY)};
        PathFinder::Path path{};
        Position best;
        Position to(0, Vector2(float(toX), float(toY)));
        std::vector<int> steps;
        if (PathFinder::instance()->findPathTo(&mover, mover.position, to, nullptr, Entity::maskNormal, &path, &best))
            for (int i = 0; i < path[0]; ++i)
                steps.push_back(path[size_t(i + 2)]);
        return steps;
    }

    static bool sightBlocked(int fromX, int fromY, int toX, int toY)
    {
        return Game::instance()->getSpatial().traceGridLine(Position(0, Vector2(float(fromX), float(fromY))),
                                                            Position(0, Vector2(float(toX), float(toY))),
                                                            Entity::maskSight, nullptr, nullptr, nullptr);
    }
};

TEST_F(StarterTownScenery, ATileObjectBlocksAPathAndASightLine)
{
    Level* town = World::instance()->getLevel(0);
    ASSERT_TRUE(town->isGenerated());
    const int tilesWide = GameRules::instance()->LevelTileWidth;
    const int tilesHigh = GameRules::instance()->LevelTileHeight;
    // The first scenery object of the town away from the level's sides.
    int objectX = -1, objectY = -1, facing = 4;
    for (int y = 2; y < tilesHigh - 2 && objectX < 0; ++y)
        for (int x = 2; x < tilesWide - 2 && objectX < 0; ++x) {
            ResourceHandle model;
            int f = 4;
            if (town->getTileObject(x, y, model, f) != -1) {
                objectX = x;
                objectY = y;
                facing = f;
            }
        }
    ASSERT_GE(objectX, 0) << "the town has no tile object";
    ASSERT_EQ(facing, 0);

    // Facing 0, the model's one row of four cells lies along the tile's lowest cell row.
    const int cellsPerTile = town->getCollisionGridSize().cellsPerTile;
    const int left = objectX * cellsPerTile, row = objectY * cellsPerTile;
    for (int u = 0; u < 4; ++u) {
        EXPECT_TRUE(World::instance()->isPositionBlocked(Position(0, Vector2(float(left + u), float(row)))));
        EXPECT_TRUE(World::instance()->isPositionSightBlocked(Position(0, Vector2(float(left + u), float(row)))));
    }
    // Across the object, from below to above it, straight through its middle.
    const int x = left + 1;
    const std::vector<int> straight(8, 0);
    ASSERT_FALSE(World::instance()->isPositionBlocked(Position(0, Vector2(float(x), float(row - 4)))));
    ASSERT_FALSE(World::instance()->isPositionBlocked(Position(0, Vector2(float(x), float(row + 4)))));
    // The path still takes eight steps, but turns aside round the object.
    const std::vector<int> around = pathSteps(x, row - 4, x, row + 4);
    EXPECT_EQ(around.size(), straight.size());
    EXPECT_NE(around, straight);
    EXPECT_TRUE(sightBlocked(x, row - 4, x, row + 4));

    // Without the model collision the same ground is open: the object is what blocks.
    ModelCollisionSource* models = ModelCollisionSource::instance();
    ASSERT_NE(models, nullptr);
    ModelCollisionSource::install(nullptr);
    town->resetCollision();
    EXPECT_EQ(pathSteps(x, row - 4, x, row + 4), straight);
    EXPECT_FALSE(sightBlocked(x, row - 4, x, row + 4));
    ModelCollisionSource::install(models);
}

}  // namespace
}  // namespace quellmoor_test
