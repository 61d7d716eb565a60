// A crowd round the mover blocks exactly the cells within its reach, however
// the obstacles are sorted for the cells to ask.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/Random.h"
#include "tests/world/PathTestSupport.h"

namespace quellmoor_test {
namespace {

// A crowd of random places and sizes round (500, 500), each added to the
// mover's neighbours; the same seed gives the same crowd.
std::vector<std::unique_ptr<PathTestEntity>> scatterCrowd(PathTestEntity& mover, uint32_t seed, int count, float spread,
                                                          float largestRadius)
{
    std::vector<std::unique_ptr<PathTestEntity>> crowd;
    Random::seed(0, seed);
    for (int i = 0; i < count; ++i) {
        float x = 500.0f + Random::getFloatRange(-spread, spread);
        float y = 500.0f + Random::getFloatRange(-spread, spread);
        crowd.push_back(std::make_unique<PathTestEntity>(x, y, Random::getFloat(largestRadius)));
        mover.near.push_back(crowd.back().get());
    }
    return crowd;
}

TEST(CollisionMapTest, ACrowdBlocksExactlyTheCellsWithinItsReach)
{
    GridWorld world;
    PathTestEntity mover(500.0f, 500.0f, 0.4f);
    // Obstacles in and around the window, some far outside it, of many sizes.
    const auto crowd = scatterCrowd(mover, 77u, 300, 45.0f, 2.5f);
    CollisionMap map;
    map.reset(&mover, 1);
    ASSERT_EQ(map.getObstacleCount(), 300);

    int blocked = 0;
    for (int y = 0; y < CollisionMap::width; ++y) {
        for (int x = 0; x < CollisionMap::width; ++x) {
            const Position cell = map.cellToPosition(x, y);
            bool expected = false;
            for (const auto& obstacle : crowd) {
                Position centre = obstacle->position;
                centre.snapToGrid();
                if (cell.getDistanceTo(obstacle->position) <= mover.radius + obstacle->radius + 0.5f ||
                    (centre.x == cell.x && centre.y == cell.y))
                    expected = true;
            }
            EXPECT_EQ(map.isBlocked(x, y, 1, true), expected) << x << "," << y;
            blocked += expected ? 1 : 0;
        }
    }
    EXPECT_GT(blocked, 0);
    EXPECT_LT(blocked, CollisionMap::cellCount);
}

// Near the level's edges part of the window lies off the level, and some of
// the crowd stands below zero: each cell is covered exactly when an obstacle
// reaches its centre, and the cells stood on are those the obstacles round
// to, ties at half a cell included.
TEST(CollisionMapTest, AcrossTheLevelsEdgesACrowdCoversAndStandsOnExactlyItsCells)
{
    GridWorld world;
    const float places[][2] = {{500.0f, 500.0f}, {1.0f, 2.0f}, {998.0f, 999.0f}, {3.0f, 996.0f}};
    for (const auto& place : places) {
        SCOPED_TRACE(testing::Message() << "mover at " << place[0] << ", " << place[1]);
        PathTestEntity mover(place[0], place[1], 0.4f);
        std::vector<std::unique_ptr<PathTestEntity>> crowd;
        // Quarter-cell steps put obstacles on cell centres, on their edges
        // and between, on both sides of zero where the window reaches it.
        for (int j = -60; j <= 60; j += 7)
            for (int i = -60; i <= 60; i += 5) {
                const float radius = 0.25f * float((i + j + 120) % 7);
                crowd.push_back(std::make_unique<PathTestEntity>(place[0] + 0.25f * float(i) + 0.5f,
                                                                 place[1] + 0.25f * float(j), radius));
                mover.near.push_back(crowd.back().get());
            }
        CollisionMap map;
        map.reset(&mover, 1);
        int covered = 0;
        int stoodOn = 0;
        for (int y = 0; y < CollisionMap::width; ++y)
            for (int x = 0; x < CollisionMap::width; ++x) {
                const Position cell = map.cellToPosition(x, y);
                bool reached = false;
                bool standing = false;
                for (const auto& obstacle : crowd) {
                    const Vector2 d = obstacle->position - cell;
                    const float reach = mover.radius + obstacle->radius + 0.5f;
                    reached = reached || d.x * d.x + d.y * d.y <= reach * reach;
                    Position centre = obstacle->position;
                    centre.snapToGrid();
                    standing = standing || (centre.level == cell.level && centre.x == cell.x && centre.y == cell.y);
                }
                // Read before any cell is tested: only a cell stood on is solid yet.
                EXPECT_EQ(map.getState(x, y) == CollisionMap::Solid, standing) << x << "," << y;
                EXPECT_EQ(map.isCoveredByObstacle(x, y), reached) << x << "," << y;
                covered += reached ? 1 : 0;
                stoodOn += standing ? 1 : 0;
            }
        EXPECT_GT(covered, 0);
        EXPECT_LT(covered, CollisionMap::cellCount);
        EXPECT_GT(stoodOn, 0);
    }
}

// Wide obstacles cover long runs of a row, found from their ends: a few of
// them, spread so that their runs seldom meet, on cells of several sizes,
// some reaching past the window's sides, cover exactly the cells whose
// centres they reach.
TEST(CollisionMapTest, WideObstaclesCoverExactlyTheCellsTheyReach)
{
    struct Case {
        float cell;
        float largestRadius;
        uint32_t seed;
    };
    const Case cases[] = {{1.0f, 14.0f, 5u}, {2.5f, 30.0f, 6u}, {0.75f, 9.0f, 7u}, {1.0f, 0.6f, 8u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.cell << " radius up to " << c.largestRadius);
        GridWorld world;
        worldGrid().setCell(c.cell, c.cell, 0.0f);
        PathTestEntity mover(500.0f, 500.0f, 0.4f * c.cell);
        const float spread = float(CollisionMap::centre + 6) * c.cell;
        const auto crowd = scatterCrowd(mover, c.seed, 12, spread, c.largestRadius);
        CollisionMap map;
        map.reset(&mover, 1);
        int covered = 0;
        for (int y = 0; y < CollisionMap::width; ++y)
            for (int x = 0; x < CollisionMap::width; ++x) {
                const Position cell = map.cellToPosition(x, y);
                bool reached = false;
                for (const auto& obstacle : crowd) {
                    const Vector2 d = obstacle->position - cell;
                    const float reach = mover.radius + obstacle->radius + 0.5f;
                    reached = reached || d.x * d.x + d.y * d.y <= reach * reach;
                }
                EXPECT_EQ(map.isCoveredByObstacle(x, y), reached) << x << "," << y;
                covered += reached ? 1 : 0;
            }
        EXPECT_GT(covered, 0);
        EXPECT_LT(covered, CollisionMap::cellCount);
    }
}

// The cells a crowd covers are the same whether a search asks of some rows
// before the rest of the crowd joins or only after all of it has.
TEST(CollisionMapTest, CoverIsTheSameWhenObstaclesJoinAfterCellsWereAsked)
{
    GridWorld world;
    PathTestEntity mover(500.0f, 500.0f, 0.4f);
    const auto crowd = scatterCrowd(mover, 91u, 200, 30.0f, 1.5f);
    CollisionMap whole;
    whole.reset(&mover, 1);

    PathTestEntity late(500.0f, 500.0f, 0.4f);
    late.near.assign(mover.near.begin(), mover.near.begin() + 100);
    CollisionMap split;
    split.reset(&late, 1);
    // Rows of a few bands asked first, among them the window's last.
    for (int y : {0, 9, 25, 26, CollisionMap::width - 1})
        for (int x = 0; x < CollisionMap::width; x += 7)
            split.isCoveredByObstacle(x, y);
    for (size_t i = 100; i < crowd.size(); ++i)
        split.addObstacle(crowd[i].get());

    int covered = 0;
    for (int y = 0; y < CollisionMap::width; ++y)
        for (int x = 0; x < CollisionMap::width; ++x) {
            const bool expected = whole.isCoveredByObstacle(x, y);
            EXPECT_EQ(split.isCoveredByObstacle(x, y), expected) << x << "," << y;
            covered += expected ? 1 : 0;
        }
    EXPECT_GT(covered, 0);
    EXPECT_LT(covered, CollisionMap::cellCount);
}

// The obstacles of a band of rows are placed when the band is first asked.
// A search that tests its cells in some order must see what it would have
// seen with every obstacle placed as it joined (forced here by reading every
// cell's state first); a wide mover's clearance reads the cells stood on in
// the neighbouring bands. Which cells a wide mover finds too narrow depends
// on the order of the tests, so each order is compared with itself.
TEST(CollisionMapTest, PlacingObstaclesLateChangesNoAnswer)
{
    GridWorld world;
    world.wall(490, 497, 490, 503);
    PathTestEntity mover(500.0f, 500.0f, 1.2f);
    const auto crowd = scatterCrowd(mover, 113u, 80, 32.0f, 0.3f);

    // Every cell's answer, rows down or up, with or without every state read first.
    auto answers = [&](bool rowsDown, bool placedFirst, std::vector<int>* states) {
        CollisionMap map;
        map.reset(&mover, 1);
        if (placedFirst)
            for (int y = CollisionMap::width - 1; y >= 0; --y)
                for (int x = 0; x < CollisionMap::width; ++x) {
                    const int state = map.getState(x, y);
                    if (states)
                        states->push_back(state);
                }
        std::vector<int> blocked(CollisionMap::cellCount, -1);
        for (int row = 0; row < CollisionMap::width; ++row) {
            const int y = rowsDown ? row : CollisionMap::width - 1 - row;
            for (int x = 0; x < CollisionMap::width; ++x)
                blocked[size_t(x + CollisionMap::width * y)] = map.isBlocked(x, y, 1, true) ? 1 : 0;
        }
        return blocked;
    };
    std::vector<int> states;
    const std::vector<int> down = answers(true, true, &states);
    EXPECT_EQ(answers(true, false, nullptr), down);
    EXPECT_EQ(answers(false, false, nullptr), answers(false, true, nullptr));

    // Read before any test, a cell is solid exactly where an obstacle stands.
    CollisionMap map;
    map.reset(&mover, 1);
    int stoodOn = 0;
    for (int y = CollisionMap::width - 1; y >= 0; --y)
        for (int x = 0; x < CollisionMap::width; ++x) {
            const Position cell = map.cellToPosition(x, y);
            bool standing = false;
            for (const auto& obstacle : crowd) {
                Position centre = obstacle->position;
                centre.snapToGrid();
                standing = standing || (centre.x == cell.x && centre.y == cell.y);
            }
            const int index = (CollisionMap::width - 1 - y) * CollisionMap::width + x;
            EXPECT_EQ(states[size_t(index)], standing ? CollisionMap::Solid : CollisionMap::Untested) << x << "," << y;
            stoodOn += standing ? 1 : 0;
        }
    EXPECT_GT(stoodOn, 10);
    const int free = int(std::count(down.begin(), down.end(), 0));
    EXPECT_GT(free, 0);
    EXPECT_LT(free, CollisionMap::cellCount - stoodOn);
}

// A radius beyond any window (a definition's typo) covers every cell rather
// than overflowing the window arithmetic and covering none.
TEST(CollisionMapTest, AnEnormousObstacleBlocksTheWholeWindow)
{
    GridWorld world;
    PathTestEntity mover(500.0f, 500.0f, 0.4f);
    PathTestEntity giant(540.0f, 500.0f, 1e30f);
    mover.near.push_back(&giant);
    CollisionMap map;
    map.reset(&mover, 1);
    for (int y = 0; y < CollisionMap::width; y += 5)
        for (int x = 0; x < CollisionMap::width; x += 5)
            EXPECT_TRUE(map.isBlocked(x, y, 1, true)) << x << "," << y;
}

// A negative radius reaches no cell beyond the one the obstacle stands on.
TEST(CollisionMapTest, ANegativeRadiusBlocksOnlyItsOwnCell)
{
    GridWorld world;
    PathTestEntity mover(500.0f, 500.0f, 0.4f);
    PathTestEntity odd(503.0f, 500.0f, -5.0f);
    mover.near.push_back(&odd);
    CollisionMap map;
    map.reset(&mover, 1);
    EXPECT_TRUE(map.isBlocked(CollisionMap::centre + 3, CollisionMap::centre, 1, true));
    EXPECT_FALSE(map.isBlocked(CollisionMap::centre + 2, CollisionMap::centre, 1, true));
    EXPECT_FALSE(map.isBlocked(CollisionMap::centre + 3, CollisionMap::centre + 1, 1, true));
}

// Without the clearance check only an obstacle's own rounded cell is solid:
// one just inside the window's edge keeps its edge cell, one that rounds past
// the edge marks nothing, on every side.
TEST(CollisionMapTest, ObstaclesAtTheWindowEdgeMarkOnlyTheCellTheyRoundTo)
{
    GridWorld world;
    const float offsets[] = {24.6f, 25.4f, 25.6f, 26.4f, 27.4f, 27.6f, 40.0f};
    const int sides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (float offset : offsets) {
        for (const auto& side : sides) {
            PathTestEntity mover(500.0f, 500.0f, 0.4f);
            PathTestEntity obstacle(500.0f + offset * float(side[0]), 500.0f + offset * float(side[1]));
            mover.near.push_back(&obstacle);
            CollisionMap map;
            map.reset(&mover, 1);
            const int along = int(std::floor(offset + 0.5f));
            const bool inside = along <= CollisionMap::centre;
            int solid = 0;
            for (int y = 0; y < CollisionMap::width; ++y)
                for (int x = 0; x < CollisionMap::width; ++x)
                    solid += map.isBlocked(x, y, 1, false) ? 1 : 0;
            EXPECT_EQ(solid, inside ? 1 : 0) << offset << " side " << side[0] << "," << side[1];
            if (inside) {
                EXPECT_TRUE(map.isBlocked(CollisionMap::centre + along * side[0],
                                          CollisionMap::centre + along * side[1], 1, false))
                    << offset << " side " << side[0] << "," << side[1];
            }
        }
    }
}

}
}  // namespace quellmoor_test
