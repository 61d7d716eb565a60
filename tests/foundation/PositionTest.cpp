#include "foundation/Position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace {

// Levels on a level grid; neighbours follow from the grid, plus explicit links.
class FakeLayout : public LevelLayout {
public:
    struct Place {
        int column, row, layer;
    };

    void addLevel(int level, Place place) { places_[level] = place; }
    void link(int level, LevelDirection direction, int neighbour) { links_[{level, int(direction)}] = neighbour; }

    int getNeighbourLevel(int level, LevelDirection direction) const override
    {
        auto linked = links_.find({level, int(direction)});
        if (linked != links_.end())
            return linked->second;
        auto from = places_.find(level);
        if (from == places_.end() || from->second.column == -1)
            return -1;
        int column = 0, row = 0;
        getLevelDirectionStep(direction, column, row);
        for (const auto& [other, place] : places_)
            if (place.column != -1 && place.layer == from->second.layer &&
                place.column == from->second.column + column && place.row == from->second.row + row)
                return other;
        return -1;
    }

    void getLevelGridPosition(int level, int& column, int& row, int& layer) const override
    {
        auto found = places_.find(level);
        if (found == places_.end()) {
            column = 0;
            row = 0;
            return;
        }
        column = found->second.column;
        row = found->second.row;
        layer = found->second.layer;
    }

private:
    std::map<int, Place> places_;
    std::map<std::pair<int, int>, int> links_;
};

constexpr float W = 100.0f;
constexpr float H = 100.0f;

// Level 0 at column 1, row 1; 1 one column on (SouthEast of 0); 2 one row on
// (NorthEast); 3 one column back (NorthWest); 4 far away on the same layer;
// 5 on another layer; 6 off the grid, linked as 0's SouthWest neighbour.
class PositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedGrid_ = worldGrid();
        worldGrid().levelWidth = W;
        worldGrid().levelHeight = H;
        layout_.addLevel(0, {1, 1, 0});
        layout_.addLevel(1, {2, 1, 0});
        layout_.addLevel(2, {1, 2, 0});
        layout_.addLevel(3, {0, 1, 0});
        layout_.addLevel(4, {4, 3, 0});
        layout_.addLevel(5, {1, 1, 1});
        layout_.addLevel(6, {-1, -1, 0});
        layout_.link(0, LevelDirection::SouthWest, 6);
        LevelLayout::install(&layout_);
    }

    void TearDown() override
    {
        LevelLayout::install(nullptr);
        worldGrid() = savedGrid_;
    }

    static Vector2 converted(Position position, int target)
    {
        position.convertToLevel(target);
        return {position.x, position.y};
    }

    static Vector2 converted3(Position3 position, int target)
    {
        position.convertToLevel(target);
        return {position.x, position.y};
    }

    FakeLayout layout_;

private:
    WorldGrid savedGrid_;
};

TEST_F(PositionTest, DefaultsAndConstructors)
{
    Position none;
    EXPECT_EQ(none.level, -1);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_TRUE(none.crossLevels);

    Position3 none3;
    EXPECT_EQ(none3.level, -1);
    EXPECT_EQ(none3.z, 0.0f);
    EXPECT_TRUE(none3.crossLevels);

    Position3 high(2, Vector3(1, 2, 3));
    Position flat(high);
    EXPECT_EQ(flat.level, 2);
    EXPECT_EQ(flat.x, 1.0f);
    EXPECT_EQ(flat.y, 2.0f);
    Position3 back(flat);
    EXPECT_EQ(back.z, 0.0f);
    EXPECT_EQ(back.y, 2.0f);
}

TEST_F(PositionTest, CopyConstructorSetsCrossLevelsButOperatorPlusKeepsIt)
{
    Position fixed(0, {10, 10});
    fixed.crossLevels = false;
    Position copy(fixed);
    EXPECT_TRUE(copy.crossLevels);
    Position assigned;
    assigned = fixed;
    EXPECT_FALSE(assigned.crossLevels);

    Position moved = fixed + Vector2(95, 0);
    EXPECT_FALSE(moved.crossLevels);
    EXPECT_EQ(moved.level, 0);
    EXPECT_FLOAT_EQ(moved.x, 105.0f);

    Position3 fixed3(0, {10, 10, 0});
    fixed3.crossLevels = false;
    EXPECT_TRUE(Position3(fixed3).crossLevels);
    EXPECT_FALSE((fixed3 + Vector3(0, 0, 1)).crossLevels);
}

TEST_F(PositionTest, ConvertToNeighbourLevels)
{
    Position p(0, {10, 50});
    struct Case {
        int target;
        Vector2 expected;
    };
    const Case cases[] = {
        {0, {10, 50}},        // same level
        {3, {110, 50}},       // NorthWest neighbour: x += W
        {2, {10, -50}},       // NorthEast neighbour: y -= H
        {1, {-90, 50}},       // SouthEast neighbour: x -= W
        {6, {10, 150}},       // linked SouthWest neighbour off the grid: y += H
        {4, {-290, -150}},    // same layer, by level grid: 3 columns, 2 rows on
        {5, {5010, -4950}},   // other layer: unrelated, 50 level sizes
        {-1, {5010, -4950}},  // no level: unrelated
        {42, {5010, -4950}},  // not a level of the world: no layer, so unrelated
    };
    for (const Case& c : cases) {
        Vector2 result = converted(p, c.target);
        EXPECT_FLOAT_EQ(result.x, c.expected.x) << c.target;
        EXPECT_FLOAT_EQ(result.y, c.expected.y) << c.target;
    }
    Position nowhere(-1, {1, 1});
    EXPECT_EQ(converted(nowhere, 0), Vector2(5001, -4999));
    EXPECT_EQ(converted(nowhere, -1), Vector2(1, 1));
}

TEST_F(PositionTest, ConvertLevelNotOnTheGridIsUnrelated)
{
    // Level 6 has no grid place; only its explicit link relates it to 0.
    Position p(6, {10, 10});
    EXPECT_EQ(converted(p, 1), Vector2(5010, -4990));
}

TEST_F(PositionTest, Position3ConvertsOnlyToNeighbours)
{
    Position3 p(0, {10, 50, 7});
    struct Case {
        int target;
        Vector2 expected;
    };
    const Case cases[] = {
        {0, {10, 50}},
        {3, {110, 50}},
        {2, {10, -50}},
        {6, {10, 150}},
        {4, {510, -450}},  // grid relation is not used: 5 level sizes
        {5, {510, -450}},
        // Level 0 has no neighbour in several directions (answer -1), which
        // must not count as the target -1 being a neighbour.
        {-1, {510, -450}},
    };
    for (const Case& c : cases) {
        Vector2 result = converted3(p, c.target);
        EXPECT_FLOAT_EQ(result.x, c.expected.x) << c.target;
        EXPECT_FLOAT_EQ(result.y, c.expected.y) << c.target;
    }
    Position3 nowhere(-1, {1, 1, 0});
    EXPECT_EQ(converted3(nowhere, 0), Vector2(501, -499));
}

TEST_F(PositionTest, DifferencesAndDistancesAcrossLevels)
{
    Position a(0, {30, 40});
    Position b(0, {0, 0});
    EXPECT_EQ(a - b, Vector2(30, 40));
    EXPECT_FLOAT_EQ(a.getDistanceTo(b), 50.0f);

    // Across the edge between 0 and its SouthEast neighbour 1.
    Position left(0, {99, 10});
    Position right(1, {1, 10});
    EXPECT_EQ(right - left, Vector2(2, 0));
    EXPECT_EQ(left - right, Vector2(-2, 0));
    EXPECT_FLOAT_EQ(left.getDistanceTo(right), 2.0f);

    Position far(5, {30, 40});
    EXPECT_FLOAT_EQ((a - far).x, 30.0f - (30.0f + 50.0f * W));
    EXPECT_GT(a.getDistanceTo(far), 5000.0f);

    Position3 low(0, {99, 10, 1});
    Position3 high(1, {1, 10, 5});
    Vector3 d = high - low;
    EXPECT_EQ(d, Vector3(2, 0, 4));
    EXPECT_FLOAT_EQ(low.getDistanceTo(high), std::sqrt(20.0f));
}

TEST_F(PositionTest, MovingPastAnEdgeStepsIntoTheNeighbour)
{
    Position p(0, {99.5f, 10});
    p += Vector2(1, 0);
    EXPECT_EQ(p.level, 1);
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 10.0f);

    // Level 1 has no SouthEast neighbour: the position stays outside.
    Position edge(1, {99.5f, 10});
    edge += Vector2(1, 0);
    EXPECT_EQ(edge.level, 1);
    EXPECT_FLOAT_EQ(edge.x, 100.5f);

    struct Case {
        Vector2 start;
        int level;
        Vector2 expected;
    };
    const Case cases[] = {
        {{-1, 50}, 3, {99, 50}},    // x < 0: NorthWest
        {{50, 100}, 2, {50, 0}},    // y == H: NorthEast (upper edge inclusive)
        {{50, -1}, 6, {50, 99}},    // y < 0: SouthWest (linked)
        {{350, 10}, 1, {250, 10}},  // only one step however far
        {{-1, -1}, 0, {-1, -1}},    // West: no neighbour, stays
    };
    for (const Case& c : cases) {
        Position q(0, c.start);
        q.moveIntoNeighbourLevel();
        EXPECT_EQ(q.level, c.level) << c.start.x << "," << c.start.y;
        EXPECT_FLOAT_EQ(q.x, c.expected.x) << c.start.x << "," << c.start.y;
        EXPECT_FLOAT_EQ(q.y, c.expected.y) << c.start.x << "," << c.start.y;
    }
}

TEST_F(PositionTest, CornerDirectionsUseDiagonalNeighbours)
{
    // From level 2 (1, 2): West is (0, 1) = level 3, South is (2, 1) = level 1.
    Position west(2, {-1, -2});
    west.moveIntoNeighbourLevel();
    EXPECT_EQ(west.level, 3);
    EXPECT_EQ(Vector2(west.x, west.y), Vector2(99, 98));

    Position south(2, {101, -2});
    south.moveIntoNeighbourLevel();
    EXPECT_EQ(south.level, 1);
    EXPECT_EQ(Vector2(south.x, south.y), Vector2(1, 98));

    // From level 1 (2, 1): North is (1, 2) = level 2.
    Position north(1, {-1, 100});
    north.moveIntoNeighbourLevel();
    EXPECT_EQ(north.level, 2);
    EXPECT_EQ(Vector2(north.x, north.y), Vector2(99, 0));

    // From level 3 (0, 1): East is (1, 2) = level 2.
    Position east(3, {100, 100});
    east.moveIntoNeighbourLevel();
    EXPECT_EQ(east.level, 2);
    EXPECT_EQ(Vector2(east.x, east.y), Vector2(0, 0));
}

TEST_F(PositionTest, UpperEdgeIsInsideForPosition3)
{
    Position flat(0, {W, 10});
    flat.moveIntoNeighbourLevel();
    EXPECT_EQ(flat.level, 1);
    EXPECT_FLOAT_EQ(flat.x, 0.0f);

    Position3 high(0, {W, 10, 3});
    high.moveIntoNeighbourLevel();
    EXPECT_EQ(high.level, 0);
    EXPECT_FLOAT_EQ(high.x, W);

    high += Vector3(0.5f, 0, 1);
    EXPECT_EQ(high.level, 1);
    EXPECT_FLOAT_EQ(high.x, 0.5f);
    EXPECT_FLOAT_EQ(high.z, 4.0f);

    Position3 top(0, {10, H, 0});
    top.moveIntoNeighbourLevel();
    EXPECT_EQ(top.level, 0);
    Position3 below(0, {10, -0.5f, 0});
    below.moveIntoNeighbourLevel();
    EXPECT_EQ(below.level, 6);
    EXPECT_FLOAT_EQ(below.y, 99.5f);
}

TEST_F(PositionTest, CrossLevelsClearStaysOutside)
{
    Position p(0, {99.5f, 10});
    p.crossLevels = false;
    p += Vector2(1, 0);
    EXPECT_EQ(p.level, 0);
    EXPECT_FLOAT_EQ(p.x, 100.5f);

    Position3 q(0, {99.5f, 10, 0});
    q.crossLevels = false;
    q += Vector3(1, 0, 0);
    EXPECT_EQ(q.level, 0);
}

TEST_F(PositionTest, WithoutALayoutNothingIsRelated)
{
    LevelLayout::install(nullptr);
    Position p(0, {99.5f, 10});
    p += Vector2(1, 0);
    EXPECT_EQ(p.level, 0);
    EXPECT_EQ(converted(Position(0, {10, 10}), 1), Vector2(5010, -4990));
}

TEST_F(PositionTest, ClampToLevel)
{
    struct Case {
        Vector2 in, out;
    };
    const Case cases[] = {{{-5, 250}, {0, 99}}, {{100, -1}, {99, 0}}, {{50, 99.5f}, {50, 99.5f}}, {{0, 0}, {0, 0}}};
    for (const Case& c : cases) {
        Position p(4, c.in);
        p.clampToLevel();
        EXPECT_EQ(p.level, 4);
        EXPECT_EQ(Vector2(p.x, p.y), c.out) << c.in.x << "," << c.in.y;
    }
}

TEST_F(PositionTest, WithinSquareAndBoxIncludeTheirEdges)
{
    Position centre(0, {50, 50});
    struct Case {
        Vector2 at;
        bool square5;
        bool box;
    };
    const Case cases[] = {
        {{45, 55}, true, false},  // difference exactly (5, -5); the box is only 2 high
        {{55, 45}, true, false},  {{55.1f, 50}, false, true},
        {{52, 49}, true, true},   {{44, 48}, false, true},  // on the box's corner
        {{58, 50}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(centre.isWithinSquare(Position(0, c.at), 5.0f), c.square5) << c.at.x << "," << c.at.y;
        EXPECT_EQ(centre.isWithinBox(Position(0, c.at), Vector2(6, 2)), c.box) << c.at.x << "," << c.at.y;
    }
    // Across a level edge the neighbour's frame is used.
    EXPECT_TRUE(Position(0, {98, 10}).isWithinSquare(Position(1, {2, 12}), 4.0f));
}

TEST_F(PositionTest, SegmentDistanceAcrossLevels)
{
    Position start(0, {90, 10});
    Position end(1, {10, 10});   // (110, 10) in level 0's frame
    Position point(1, {0, 13});  // (100, 13)
    EXPECT_FLOAT_EQ(start.distanceToSegment(end, point), 3.0f);
    EXPECT_TRUE(start.isNearSegment(end, point, 3.5f));
    EXPECT_FALSE(start.isNearSegment(end, point, 3.0f));  // strictly below

    // A zero-length segment measures from its start.
    Position here(0, {10, 10});
    EXPECT_FLOAT_EQ(here.distanceToSegment(here, Position(0, {13, 14})), 5.0f);
    EXPECT_TRUE(here.isNearSegment(here, Position(0, {13, 14}), 5.1f));
}

TEST_F(PositionTest, SnapToGridCanCrossIntoNeighbour)
{
    worldGrid().setCell(10.0f, 10.0f, 0.0f);
    Position p(0, {96, 14});
    p.snapToGrid();
    EXPECT_EQ(p.level, 1);
    EXPECT_EQ(Vector2(p.x, p.y), Vector2(0, 10));

    Position inside(0, {44, 45});
    inside.snapToGrid();
    EXPECT_EQ(inside.level, 0);
    EXPECT_EQ(Vector2(inside.x, inside.y), Vector2(40, 50));
}

}  // namespace
