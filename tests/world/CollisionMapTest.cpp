// A crowd round the mover blocks exactly the cells within its reach, however
// the obstacles are sorted for the cells to ask.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/Random.h"
#include "tests/world/PathTestSupport.h"

namespace quellmoor_test {
namespace {

TEST(CollisionMapTest, ACrowdBlocksExactlyTheCellsWithinItsReach)
{
    GridWorld world;
    PathTestEntity mover(500.0f, 500.0f, 0.4f);
    // Obstacles in and around the window, some far outside it, of many sizes.
    std::vector<std::unique_ptr<PathTestEntity>> crowd;
    Random::seed(0, 77u);
    for (int i = 0; i < 300; ++i) {
        float x = 500.0f + Random::getFloatRange(-45.0f, 45.0f);
        float y = 500.0f + Random::getFloatRange(-45.0f, 45.0f);
        crowd.push_back(std::make_unique<PathTestEntity>(x, y, Random::getFloat(2.5f)));
        mover.near.push_back(crowd.back().get());
    }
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

}
}  // namespace quellmoor_test
