// How the black-box player reads the world map to leave the town: which way
// a way out on the town's edge leads. Read wrong, the player walks along the
// edge from the way out to the town's corner instead of through it, and sees
// the wild's creatures across a wall it cannot pass. Drawn maps, no display.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/e2e/BlackBoxPlayer.h"

namespace {

using quellmoor_test::Point;

// A world map as the window shows it (800 by 600 pixels for the 640 by 480
// interface space): unexplored black, the town's ground in a box, a road.
struct DrawnMap {
    int width = 800, height = 600;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(800 * 600), 0u);

    uint32_t at(int x, int y) const { return pixels[size_t(y * width + x)]; }

    // A box of the interface space, edges included.
    void fill(double left, double top, double right, double bottom, uint32_t rgb)
    {
        for (int y = int(top * 1.25); y <= int(bottom * 1.25); ++y)
            for (int x = int(left * 1.25); x <= int(right * 1.25); ++x)
                pixels[size_t(y * width + x)] = rgb;
    }
};

constexpr uint32_t townGround = 0x5f5849, caveGround = 0x716f65, road = 0x8b5a2b;

TEST(BlackBoxMapReading, AWayOutLeadsOffTheTownsGroundWhateverLiesBeyond)
{
    // The town from (320, 236) to (576, 476); the ways out on its edges.
    DrawnMap map;
    map.fill(320.0, 236.0, 576.0, 476.0, townGround);
    map.fill(360.0, 244.0, 460.0, 250.0, road);
    // Another level's ground, explored, right above the top way out.
    map.fill(416.0, 188.0, 472.0, 235.0, caveGround);
    // A tree's square just inside the top edge, below a way out, and a bank
    // of another level's ground above it: the few pixels about that way are
    // mostly not the town's on either side.
    map.fill(512.0, 246.0, 528.0, 262.0, 0x3c6e2a);
    map.fill(500.0, 220.0, 540.0, 235.0, caveGround);
    // The player's blip and a townsperson's at the town's middle.
    map.fill(446.0, 354.0, 450.0, 358.0, quellmoor_test::playerBlip);
    map.fill(430.0, 340.0, 434.0, 344.0, 0x00ffffu);

    const uint32_t ground = quellmoor_test::groundColour(map, Point{448.0, 356.0});
    EXPECT_EQ(ground, townGround);

    struct Case {
        const char* edge;
        Point way, outward;
    };
    const Case cases[] = {
        {"top, into the other level's ground, a road inside", {434.0, 236.0}, {0.0, -1.0}},
        {"left, into black", {320.0, 378.0}, {-1.0, 0.0}},
        {"bottom", {500.0, 476.0}, {0.0, 1.0}},
        {"right, near the corner", {576.0, 250.0}, {1.0, 0.0}},
        {"top, a tree just inside", {520.0, 236.0}, {0.0, -1.0}},
    };
    for (const Case& c : cases) {
        const Point outward = quellmoor_test::wayOutward(map, c.way, ground);
        EXPECT_EQ(outward.x, c.outward.x) << c.edge;
        EXPECT_EQ(outward.y, c.outward.y) << c.edge;
    }

    // The player counts as out of the town only off its ground: at the
    // town's middle and just inside its edge it is not, past a way it is.
    EXPECT_GT(quellmoor_test::groundShareAround(map, Point{448.0, 356.0}, ground), 0.9);
    EXPECT_GT(quellmoor_test::groundShareAround(map, Point{330.0, 378.0}, ground), 0.5);
    EXPECT_LT(quellmoor_test::groundShareAround(map, Point{310.0, 378.0}, ground), 0.5);
    EXPECT_LT(quellmoor_test::groundShareAround(map, Point{434.0, 226.0}, ground), 0.5);
}

}  // namespace
