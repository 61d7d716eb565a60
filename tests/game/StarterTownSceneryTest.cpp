// The scenery standing on the starter town's tiles, seen by the server as it
// starts in the program: the model collision it installs makes the model's
// cells solid, so paths go round them and sight lines stop at them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

    // A sight line walked cell by cell with the world asked of each cell.
    static bool sightBlockedByWorld(const Position& from, const Position& to)
    {
        const Vector2 delta = to - from;
        const WorldGrid& grid = worldGrid();
        const float d = std::max(std::fabs(delta.x) / grid.cellWidth, std::fabs(delta.y) / grid.cellHeight);
        if (d == 0.0f)
            return false;
        const Vector2 step = delta * (1.0f / d);
        const int count = int(std::ceil(d));
        Position point(from);
        for (int i = 0; i < count; ++i) {
            if (i == count - 1)
                point = to;
            else
                point += step;
            Position cell(point);
            cell.snapToGrid();
            if (World::instance()->isPositionSightBlocked(cell))
                return true;
        }
        return false;
    }
};

TEST_F(StarterTownScenery, SightLinesSeeTheCellsTheWorldAnswers)
{
    const GameRules& rules = *GameRules::instance();
    int blocked = 0;
    int clear = 0;
    int leaving = 0;
    // Lines in the eight directions and between them from places across the
    // town, those near its sides reaching into the neighbours.
    for (float y = 1.5f; y < rules.levelHeight; y += 23.0f)
        for (float x = 0.5f; x < rules.levelWidth; x += 19.0f)
            for (Vector2 offset : {Vector2(17.0f, 0.0f), Vector2(0.0f, -17.0f), Vector2(12.3f, 12.3f),
                                   Vector2(-15.0f, 6.5f), Vector2(-9.25f, -14.0f), Vector2(3.0f, 16.75f)}) {
                const Position from(0, Vector2(x, y));
                const Position to = from + offset;
                const bool expected = sightBlockedByWorld(from, to);
                EXPECT_EQ(Game::instance()->getSpatial().traceGridLine(from, to, Entity::maskSight, nullptr, nullptr,
                                                                       nullptr),
                          expected)
                    << x << "," << y << " by " << offset.x << "," << offset.y;
                blocked += expected ? 1 : 0;
                clear += expected ? 0 : 1;
                leaving += to.level != 0 ? 1 : 0;
            }
    EXPECT_GT(blocked, 0);
    EXPECT_GT(clear, 0);
    EXPECT_GT(leaving, 0);
}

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
