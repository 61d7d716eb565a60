// The line-of-sight grids on their own: the 3 by 3 test at and beyond the
// grid's edge, and the shadows that a wall of the world and a blocking
// entity cast in the strict and the lenient grid.

#include <gtest/gtest.h>

#include "client/VisibilityGrid.h"

namespace quellmoor_test {
namespace {

namespace vg = visibility_grid;

constexpr float cell = 10.0f;
const Position centre(0, Vector2(1000.0f, 1000.0f));

bool shadowed(const Array<bool>& grid, int column, int row)
{
    return grid[size_t(row * vg::side + column)];
}

Position cellPosition(int column, int row)
{
    return Position(0, Vector2(centre.x + float(column - vg::centreCell) * cell,
                               centre.y + float(row - vg::centreCell) * cell));
}

TEST(VisibilityGrid, OneCellBeyondTheEdgeSeesTheEdgeCellTwoCellsBeyondSeeNothing)
{
    Array<bool> clear(size_t(vg::cellCount), false);
    struct Case {
        int column;
        int row;
        bool visible;
    };
    const Case cases[] = {
        {24, 24, true}, {48, 24, true},  {49, 24, true}, {50, 24, false}, {-1, 24, true},  {-2, 24, false},
        {24, -1, true}, {24, 50, false}, {49, 49, true}, {-1, -1, true},  {-2, -1, false}, {5000, 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << ", " << c.row);
        EXPECT_EQ(vg::test(cellPosition(c.column, c.row), clear, centre, cell), c.visible);
    }
    // A shadowed edge leaves nothing to see beyond it.
    Array<bool> dark(size_t(vg::cellCount), true);
    EXPECT_FALSE(vg::test(cellPosition(49, 24), dark, centre, cell));
    // One clear cell lights the 3 by 3 block around it.
    dark[size_t(24 * vg::side + 48)] = false;
    EXPECT_TRUE(vg::test(cellPosition(49, 25), dark, centre, cell));
    EXPECT_FALSE(vg::test(cellPosition(49, 26), dark, centre, cell));
    // An empty grid answers no.
    EXPECT_FALSE(vg::test(centre, Array<bool>(), centre, cell));
}

TEST(VisibilityGrid, AWallBesideThePlayerShadowsWhatIsBehindItTheLenientGridLessSo)
{
    // A wall one cell east of the centre, three cells tall.
    const vg::CellTest wall = [](const Position& p) {
        const float dx = (p.x - centre.x) / cell;
        const float dy = (p.y - centre.y) / cell;
        return dx >= 0.5f && dx < 1.5f && dy > -1.5f && dy < 1.5f;
    };
    Array<bool> strict;
    Array<bool> lenient;
    vg::build(centre, cell, Array<SightBlocker>(), wall, strict, lenient);
    ASSERT_EQ(strict.size(), size_t(vg::cellCount));
    EXPECT_FALSE(shadowed(strict, 25, 24)) << "the blocking cell itself stays lit";
    EXPECT_TRUE(shadowed(strict, 26, 24));
    EXPECT_FALSE(shadowed(lenient, 26, 24)) << "the first cell behind the wall, leniently";
    EXPECT_TRUE(shadowed(strict, 27, 24));
    EXPECT_TRUE(shadowed(lenient, 27, 24));
    EXPECT_TRUE(shadowed(strict, 48, 24));
    EXPECT_TRUE(shadowed(lenient, 48, 24));
    // Nothing west, north or south of the player is shadowed.
    for (int i = 0; i < 24; ++i) {
        EXPECT_FALSE(shadowed(strict, i, 24));
        EXPECT_FALSE(shadowed(strict, 24, i));
        EXPECT_FALSE(shadowed(strict, 24, 48 - i));
    }
    for (size_t i = 0; i < strict.size(); ++i)
        EXPECT_TRUE(strict[i] || !lenient[i]) << "the lenient grid shadows a part of the strict one";
}

TEST(VisibilityGrid, ABlockingEntityCastsAShadowWithinItsRadiusOfTheRay)
{
    Array<SightBlocker> blockers;
    blockers.push_back(SightBlocker{cellPosition(30, 24), 0.4f * cell});
    Array<bool> strict;
    Array<bool> lenient;
    vg::build(centre, cell, blockers, nullptr, strict, lenient);
    EXPECT_FALSE(shadowed(strict, 29, 24));
    EXPECT_FALSE(shadowed(strict, 30, 24));
    EXPECT_TRUE(shadowed(strict, 31, 24));
    EXPECT_FALSE(shadowed(lenient, 31, 24));
    EXPECT_TRUE(shadowed(lenient, 32, 24));
    // Beside the blocker, and on the player's other side, the cells stay lit.
    EXPECT_FALSE(shadowed(strict, 30, 23));
    EXPECT_FALSE(shadowed(strict, 18, 24));
    EXPECT_TRUE(shadowed(strict, 48, 24));
    // The shadow is a narrow wedge behind the blocker.
    int count = 0;
    for (bool cellShadowed : strict)
        count += cellShadowed ? 1 : 0;
    EXPECT_GT(count, 0);
    EXPECT_LT(count, vg::cellCount / 4);
}

}  // namespace
}  // namespace quellmoor_test
