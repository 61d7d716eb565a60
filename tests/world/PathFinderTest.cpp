#include "world/PathFinder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "tests/world/PathTestSupport.h"

using namespace quellmoor_test;

namespace {

constexpr int allMask = 1;

struct Search {
    bool found = false;
    PathFinder::Path path{};
    Position best;
};

Search search(PathFinder& finder, const PathTestEntity& mover, float dx, float dy,
              const PathTestEntity* target = nullptr)
{
    Search result;
    result.path.fill(-7);
    Position to = mover.position + Vector2(dx, dy);
    result.found = finder.findPathTo(&mover, mover.position, to, target, allMask, &result.path, &result.best);
    return result;
}

// Follows a path's directions from (25, 25).
std::pair<int, int> walk(const PathFinder::Path& path)
{
    int x = CollisionMap::centre;
    int y = CollisionMap::centre;
    for (int i = 0; i < path[0]; ++i)
        Math::moveInDirection(GridDirection(path[size_t(2 + i)]), x, y);
    return {x, y};
}

int turns(const PathFinder::Path& path)
{
    int count = 0;
    for (int i = 1; i < path[0]; ++i)
        count += path[size_t(2 + i)] != path[size_t(1 + i)] ? 1 : 0;
    return count;
}

class PathFinderTest : public testing::Test {
protected:
    GridWorld world;
    std::unique_ptr<PathFinder> finder = std::make_unique<PathFinder>();
    PathTestEntity mover{100.0f, 100.0f};
};

TEST_F(PathFinderTest, OpenFieldPathsAreShortestWithFewestTurns)
{
    struct Case {
        int dx;
        int dy;
        int steps;
    } cases[] = {{5, 0, 5}, {0, -4, 4}, {3, 3, 3}, {-2, 2, 2}, {3, 1, 3}, {4, -2, 4}, {-1, 5, 5}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "goal " << c.dx << ", " << c.dy);
        Search s = search(*finder, mover, float(c.dx), float(c.dy));
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.path[0], c.steps);
        EXPECT_EQ(s.path[1], 0);
        EXPECT_EQ(walk(s.path), std::make_pair(25 + c.dx, 25 + c.dy));
        // A straight or diagonal line has no turn; any other goal needs exactly one.
        bool line = c.dx == 0 || c.dy == 0 || std::abs(c.dx) == std::abs(c.dy);
        EXPECT_EQ(turns(s.path), line || c.steps == 0 ? 0 : 1);
    }
    EXPECT_EQ(finder->getFreeNodeCount(), CollisionMap::cellCount);
}

TEST_F(PathFinderTest, TheTurnCostPrefersOneBendAroundAWall)
{
    // A wall from (102, 97) to (102, 103): the way round its end is the same
    // length on either side of the straight line, with the fewest bends.
    world.wall(102, 96, 102, 104);
    Search s = search(*finder, mover, 4.0f, 0.0f);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(walk(s.path), std::make_pair(29, 25));
    for (int i = 0; i < s.path[0]; ++i) {
        // No step stands on the wall.
        PathFinder::Path prefix = s.path;
        prefix[0] = i + 1;
        auto [x, y] = walk(prefix);
        EXPECT_FALSE(world.solid.count({x + 75, y + 75})) << "step " << i;
    }
    EXPECT_LE(turns(s.path), 4);
}

TEST_F(PathFinderTest, AGoalOutsideTheWindowFailsWithoutASearch)
{
    for (auto [dx, dy] : {std::pair{26.0f, 0.0f}, {0.0f, -26.0f}, {30.0f, 30.0f}}) {
        world.queries = 0;
        Search s = search(*finder, mover, dx, dy);
        EXPECT_FALSE(s.found);
        EXPECT_EQ(finder->getExpansionCount(), 0);
        EXPECT_EQ(world.queries, 0);
        EXPECT_EQ(s.path[0], -7);
    }
    EXPECT_TRUE(search(*finder, mover, 25.0f, -25.0f).found);
    EXPECT_FALSE(finder->findPathTo(nullptr, mover.position, mover.position, nullptr, allMask, nullptr, nullptr));
}

TEST_F(PathFinderTest, AnEnclosedGoalOnlyHasToBeComeNear)
{
    // The goal cell itself is solid: it counts as reached within 1.9 cells.
    world.wall(105, 100, 105, 100);
    Search s = search(*finder, mover, 5.0f, 0.0f);
    ASSERT_TRUE(s.found);
    auto [x, y] = walk(s.path);
    EXPECT_LT(std::hypot(float(x - 30), float(y - 25)), 1.9f);

    // A free goal ringed by solid cells is exact and cannot be reached: the
    // search ends at its expansion limit and reports the closest place seen.
    world.solid.clear();
    world.wall(108, 98, 112, 98);
    world.wall(108, 102, 112, 102);
    world.wall(108, 98, 108, 102);
    world.wall(112, 98, 112, 102);
    Search ringed = search(*finder, mover, 10.0f, 0.0f);
    EXPECT_FALSE(ringed.found);
    EXPECT_LE(finder->getExpansionCount(), PathFinder::maxExpansions);
    EXPECT_NEAR(ringed.best.x, 107.0f, 0.01f);
    EXPECT_NEAR(ringed.best.y, 100.0f, 0.01f);
    EXPECT_EQ(finder->getFreeNodeCount(), CollisionMap::cellCount);
}

TEST_F(PathFinderTest, PassingThroughAndAZeroMaskIgnoreWalls)
{
    world.wall(98, 102, 102, 102);
    world.wall(98, 98, 102, 98);
    world.wall(98, 98, 98, 102);
    world.wall(102, 98, 102, 102);
    EXPECT_FALSE(finder->canReach(&mover, mover.position, mover.position + Vector2(5, 0), nullptr, allMask));
    mover.passThrough = true;
    Search s = search(*finder, mover, 5.0f, 0.0f);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.path[0], 5);
    mover.passThrough = false;
    EXPECT_TRUE(finder->canReach(&mover, mover.position, mover.position + Vector2(5, 0), nullptr, 0));
}

TEST_F(PathFinderTest, EntitiesNearACellMakeItSolid)
{
    PathTestEntity other(103.0f, 100.0f, 0.5f);
    mover.radius = 0.4f;
    mover.near.push_back(&other);
    Search s = search(*finder, mover, 6.0f, 0.0f);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(finder->getCollisionMap().getObstacleCount(), 1);
    // Cells within 0.4 + 0.5 + 0.5 of the entity are solid: the path bends
    // round it and no step comes within 1.4 units of it.
    EXPECT_GE(turns(s.path), 2);
    for (int i = 0; i < s.path[0]; ++i) {
        PathFinder::Path prefix = s.path;
        prefix[0] = i + 1;
        auto [x, y] = walk(prefix);
        EXPECT_GT(std::hypot(float(x + 75) - 103.0f, float(y + 75) - 100.0f), 1.4f) << "step " << i;
    }
    EXPECT_EQ(finder->getCollisionMap().getState(28, 25), CollisionMap::Solid);
}

TEST_F(PathFinderTest, ALivingTargetRoundACornerNeedsTheCellBetweenFree)
{
    PathTestEntity target(102.0f, 102.0f, 0.5f);
    mover.radius = 0.5f;
    Search open = search(*finder, mover, 2.0f, 2.0f, &target);
    ASSERT_TRUE(open.found);
    EXPECT_EQ(open.path[0], 0);

    world.wall(101, 101, 101, 101);
    Search corner = search(*finder, mover, 2.0f, 2.0f, &target);
    ASSERT_TRUE(corner.found);
    EXPECT_GE(corner.path[0], 1);

    // A dead target is a plain goal cell.
    world.solid.clear();
    target.dead = true;
    Search dead = search(*finder, mover, 2.0f, 2.0f, &target);
    ASSERT_TRUE(dead.found);
    EXPECT_EQ(walk(dead.path), std::make_pair(27, 27));
}

// A winding corridor filling the window: row 0 runs from the mover at
// (100, 100) to x = 124, every further row from 124 back to 76 or on, joined
// at alternate ends; everything else is solid.
int buildSerpentine(GridWorld& world, int rows, int& goalX)
{
    world.wall(75, 99, 125, 100 + 2 * rows);
    for (int row = 0; row < rows; ++row) {
        int y = 100 + 2 * row;
        for (int x = row == 0 ? 100 : 76; x <= 124; ++x)
            world.solid.erase({x, y});
        if (row + 1 < rows)
            world.solid.erase({row % 2 == 0 ? 124 : 76, y + 1});
    }
    goalX = (rows - 1) % 2 == 0 ? 124 : 76;
    return 100 + 2 * (rows - 1);
}

TEST_F(PathFinderTest, APathLongerThanTheMoversCanHoldIsAFailedSearch)
{
    struct Case {
        int rows;
        bool found;
    } cases[] = {{5, true}, {6, false}};
    for (const Case& c : cases) {
        world.solid.clear();
        int goalX = 0;
        int goalY = buildSerpentine(world, c.rows, goalX);
        Search s = search(*finder, mover, float(goalX - 100), float(goalY - 100));
        EXPECT_EQ(s.found, c.found) << c.rows << " rows";
        if (c.found) {
            EXPECT_GT(s.path[0], 200);
            EXPECT_LE(s.path[0], PathFinder::maxPathSteps);
            EXPECT_EQ(walk(s.path), std::make_pair(goalX - 75, goalY - 75));
        } else {
            // The goal was reached within the expansion limit, on a path too long to hold.
            EXPECT_EQ(s.path[0], -7);
            EXPECT_LT(finder->getExpansionCount(), PathFinder::maxExpansions);
            // The closest place examined before the goal is one step from it.
            EXPECT_LE(std::hypot(s.best.x - float(goalX), s.best.y - float(goalY)), 1.5f);
        }
        EXPECT_EQ(finder->getFreeNodeCount(), CollisionMap::cellCount);
    }
}

TEST_F(PathFinderTest, AWideMoverKeepsClearOfWalls)
{
    // A gap one cell wide in a wall: a mover of radius 1 does not fit, a thin one does.
    world.wall(103, 90, 103, 99);
    world.wall(103, 101, 103, 110);
    Search thin = search(*finder, mover, 6.0f, 0.0f);
    ASSERT_TRUE(thin.found);
    EXPECT_EQ(thin.path[0], 6);
    mover.radius = 1.0f;
    Search wide = search(*finder, mover, 6.0f, 0.0f);
    if (wide.found) {
        EXPECT_GT(wide.path[0], 6);
    }
    EXPECT_EQ(finder->getCollisionMap().getState(28, 25), CollisionMap::Narrow);
}

// A bare reach search that gives up before searching, when the goal's side
// is closed off, answers as the whole search would.
TEST_F(PathFinderTest, AReachSearchAnswersAsTheFullSearchDoes)
{
    std::mt19937 random(7);
    PathTestEntity target(0.0f, 0.0f, 0.5f);
    std::vector<PathTestEntity> crowd;
    crowd.reserve(40);
    int cutOff = 0;
    for (int round = 0; round < 300; ++round) {
        world.solid.clear();
        crowd.clear();
        mover.near.clear();
        const int density = int(random() % 45);
        for (int y = 78; y <= 122; ++y)
            for (int x = 78; x <= 122; ++x)
                if (int(random() % 100) < density && !(x == 100 && y == 100))
                    world.solid.insert({x, y});
        const int obstacles = int(random() % 30);
        for (int i = 0; i < obstacles; ++i)
            crowd.emplace_back(float(90 + int(random() % 20)) + 0.25f * float(random() % 4),
                               float(90 + int(random() % 20)), 0.5f);
        for (const PathTestEntity& other : crowd)
            mover.near.push_back(&other);
        mover.radius = (round % 3) * 0.45f;
        const int dx = int(random() % 31) - 15;
        const int dy = int(random() % 31) - 15;
        target.position = mover.position + Vector2(float(dx), float(dy));
        // Every other world walls the goal in at a random distance, often
        // with a gap, and sometimes with the mover inside.
        if (round % 2 == 1) {
            const int ring = 2 + int(random() % 4);
            const int gx = 100 + dx;
            const int gy = 100 + dy;
            world.wallRing(gx, gy, ring);
            if (random() % 3 == 0)
                world.solid.erase({gx + ring, gy + int(random() % 3) - 1});
        }
        target.dead = round % 4 == 0;
        const Position to = target.position;
        SCOPED_TRACE(testing::Message() << "round " << round);
        Position best;
        const bool full = finder->findPathTo(&mover, mover.position, to, &target, allMask, nullptr, &best);
        const int fullExpansions = finder->getExpansionCount();
        const bool quick = finder->canReach(&mover, mover.position, to, &target, allMask);
        EXPECT_EQ(quick, full);
        EXPECT_LE(finder->getExpansionCount(), fullExpansions);
        cutOff += finder->getExpansionCount() < fullExpansions ? 1 : 0;
        EXPECT_EQ(finder->getFreeNodeCount(), CollisionMap::cellCount);
    }
    // The worlds close off enough goals for the early answer to be tried.
    EXPECT_GT(cutOff, 20);
}

// A goal walled in on every side is given up before any step, whichever way
// the straight line from it to the mover runs through the wall; a gap lets
// the search through, on the line or off it.
TEST_F(PathFinderTest, AWalledInGoalIsGivenUpWhereverTheMoverStands)
{
    struct Case {
        int dx;
        int dy;
        int ring;
        bool living;  // a living target is reached from near it
        int gapX;     // a gap in the ring, off the goal; 0, 0 for none
        int gapY;
        bool found;
    } cases[] = {
        {8, 0, 3, true, 0, 0, false},   {6, 6, 2, true, 0, 0, false},    {7, -3, 4, true, 0, 0, false},
        {-5, 9, 3, false, 0, 0, false}, {-9, -9, 5, false, 0, 0, false}, {8, 0, 3, true, -3, 0, true},
        {8, 0, 3, true, 3, 1, true},    {6, 6, 2, false, -2, -2, true},  {-5, 9, 3, true, 0, 3, true},
    };
    PathTestEntity target(0.0f, 0.0f, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "goal " << c.dx << ", " << c.dy << " ring " << c.ring);
        world.solid.clear();
        const int gx = 100 + c.dx;
        const int gy = 100 + c.dy;
        world.wallRing(gx, gy, c.ring);
        if (c.gapX != 0 || c.gapY != 0)
            world.solid.erase({gx + c.gapX, gy + c.gapY});
        target.position = mover.position + Vector2(float(c.dx), float(c.dy));
        const bool found = finder->canReach(&mover, mover.position, target.position, c.living ? &target : nullptr,
                                            allMask);
        EXPECT_EQ(found, c.found);
        if (!c.found) {
            EXPECT_EQ(finder->getExpansionCount(), 0);
        }
        EXPECT_EQ(finder->getFreeNodeCount(), CollisionMap::cellCount);
    }
}

// Hostile places and crowds: each search stays within its step limit, and
// within a second even in a checked debugging build.
TEST_F(PathFinderTest, HostileReachSearchesStayBounded)
{
    struct Case {
        const char* name;
        float goalX;
        float goalY;
        float crowdX;
        float crowdY;
        float crowdRadius;
        bool found;
        int maxExpansions;
    } cases[] = {
        // 1,400 monsters on the target's own cell: the nearest free cell in reach.
        {"crowd on the target", 108.0f, 100.0f, 108.0f, 100.0f, 0.5f, true, 10},
        // Large ones there close every cell in reach off: no search.
        {"large crowd on the target", 108.0f, 100.0f, 108.0f, 100.0f, 2.5f, false, 0},
        // The crowd between the mover and its target: the way round it.
        {"crowd in the way", 112.0f, 100.0f, 105.0f, 100.0f, 0.5f, true, PathFinder::maxExpansions - 1},
        // Far apart and huge, but numbers: off the window, no search at all.
        {"far apart", 100000.0f, 100.0f, 105.0f, 100.0f, 0.5f, false, 0},
        {"huge", 3.0e38f, -3.0e38f, 105.0f, 100.0f, 0.5f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Spread over one cell, so that no two stand on the same spot.
        std::vector<PathTestEntity> crowd;
        crowd.reserve(1400);
        for (int i = 0; i < 1400; ++i)
            crowd.emplace_back(c.crowdX - 0.45f + 0.025f * float(i % 37), c.crowdY - 0.45f + 0.025f * float(i / 37),
                               c.crowdRadius);
        mover.radius = 0.5f;
        mover.near.clear();
        for (const PathTestEntity& other : crowd)
            mover.near.push_back(&other);
        PathTestEntity target(c.goalX, c.goalY, 0.5f);
        finder = std::make_unique<PathFinder>();
        const auto start = std::chrono::steady_clock::now();
        const bool found = finder->canReach(&mover, mover.position, target.position, &target, allMask);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(found, c.found);
        EXPECT_LE(finder->getExpansionCount(), c.maxExpansions);
        EXPECT_LT(ms, 1000.0);
        EXPECT_EQ(finder->getFreeNodeCount(), CollisionMap::cellCount);
    }
}

}
