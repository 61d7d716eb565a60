/*
 * Checks the geometry functions against tables of inputs and expected results. Angles are in
 * degrees, with yaw 0 along +x and yaw 90 along +y, and many cases sit on a border such as a full
 * turn, a sector edge or a touching side. Several tests convert forth and back, so functions that
 * share a convention have to change together. The snapping tests also set the shared world grid,
 * which their fixture restores afterwards.
 */
#include "foundation/Geometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Tests that change the process-wide grid put it back.
class GeometryGridTest : public ::testing::Test {
protected:
    // worldGrid() refers to the shared object, so a copy is taken before the test calls setCell.
    // GoogleTest runs TearDown after a failed check too, so the changed cells never reach the next
    // test.
    void SetUp() override { saved_ = worldGrid(); }
    void TearDown() override { worldGrid() = saved_; }

private:
    WorldGrid saved_;
};

// The tolerance is needed because float sines and cosines miss exact values: the cosine of 90
// degrees comes out near -4e-8, not 0.
void expectVector(const Vector3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-5f);
    EXPECT_NEAR(actual.y, y, 1e-5f);
    EXPECT_NEAR(actual.z, z, 1e-5f);
}

// Results run from 0 up to but not including 360. Negative input is raised by whole turns: -730 +
// 3 * 360 = 350.
TEST(GeometryTest, NormalizeAngleWrapsIntoOneTurn)
{
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0, 0}, {359, 359}, {360, 0}, {370, 10}, {-10, 350}, {-360, 0}, {-730, 350}, {1080, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Math::normalizeAngle(c.in), c.out) << c.in;
}

TEST(GeometryTest, DegreeRadianConversion)
{
    EXPECT_FLOAT_EQ(Math::degreesToRadians(180.0f), 3.1415927f);
    EXPECT_FLOAT_EQ(Math::radiansToDegrees(3.1415927f / 2.0f), 90.0f);
}

// Pitch is the elevation, brought into one turn and then negated. An elevation of 45 gives -45,
// while -45 becomes 315 and so gives -315. With x and y both 0 the yaw is 0, and the zero vector
// gets the same -270 as one pointing straight down.
TEST(GeometryTest, VectorToAngles)
{
    struct Case {
        Vector3 v;
        float yaw, pitch;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0, -90},  {{0, 0, -1}, 0, -270}, {{0, 0, 0}, 0, -270},  {{1, 0, 0}, 0, 0},  {{0, -1, 0}, 270, 0},
        {{-1, 0, 0}, 180, 0}, {{1, 0, 1}, 0, -45},   {{1, 0, -1}, 0, -315}, {{0, 2, 0}, 90, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so an output left unwritten fails the check.
        float yaw = -1.0f, pitch = -1.0f;
        Math::vectorToAngles(yaw, pitch, c.v);
        EXPECT_NEAR(yaw, c.yaw, 1e-4f) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_NEAR(pitch, c.pitch, 1e-4f) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

// At zero angles forward is +x, right is +y and up is +z, so forward cross right gives up.
TEST(GeometryTest, AnglesToVectorsGivesRightHandedAxes)
{
    Vector3 forward, right, up;
    Math::anglesToVectors(forward, right, up, 0.0f, 0.0f, 0.0f);
    expectVector(forward, 1, 0, 0);
    expectVector(right, 0, 1, 0);
    expectVector(up, 0, 0, 1);

    Math::anglesToVectors(forward, right, up, 90.0f, 0.0f, 0.0f);
    expectVector(forward, 0, 1, 0);
    expectVector(right, -1, 0, 0);
    expectVector(up, 0, 0, 1);

    // Positive pitch points down: forward gets -sin(pitch) in z.
    Math::anglesToVectors(forward, right, up, 0.0f, 90.0f, 0.0f);
    expectVector(forward, 0, 0, -1);
    expectVector(up, 1, 0, 0);

    Math::anglesToVectors(forward, right, up, 0.0f, 0.0f, 90.0f);
    expectVector(right, 0, 0, 1);
    expectVector(up, 0, -1, 0);

    // anglesToForward takes no roll, so it has to match anglesToVectors at roll 0. A sign changed
    // in one must change in the other.
    Vector3 onlyForward;
    Math::anglesToForward(onlyForward, 30.0f, -20.0f);
    Math::anglesToVectors(forward, right, up, 30.0f, -20.0f, 0.0f);
    expectVector(onlyForward, forward.x, forward.y, forward.z);
}

TEST(GeometryTest, VectorToAnglesAndBackPointsTheSameWay)
{
    // Pitch from vectorToAngles is the negated elevation, and anglesToForward
    // negates sin(pitch): the two are meant to round-trip.
    const Vector3 vectors[] = {{1, 2, 3}, {-4, 1, -2}, {0.5f, -0.5f, 0}, {0, 0, 1}};
    // Taken by value because normalize() changes it in place. The direction survives the trip but
    // the length does not: (1, 2, 3) comes back with length 1.
    for (Vector3 v : vectors) {
        float yaw, pitch;
        Math::vectorToAngles(yaw, pitch, v);
        Vector3 forward;
        Math::anglesToForward(forward, yaw, pitch);
        v.normalize();
        expectVector(forward, v.x, v.y, v.z);
    }
}

// Both angles are brought into one turn first, so -10 to 10 with step 5 starts at 350 and gives
// 355. A step larger than the gap lands on the target instead of passing it. At a gap of exactly
// 180 the turn goes upwards: 0 to 180 gives 10.
TEST(GeometryTest, InterpolateAngleTakesTheShorterWay)
{
    struct Case {
        float from, to, step, out;
    };
    const Case cases[] = {
        {350, 10, 5, 355}, {350, 10, 30, 10}, {10, 350, 5, 5},   {10, 350, 30, 350}, {0, 90, 10, 10},
        {90, 0, 10, 80},   {0, 180, 10, 10},  {-10, 10, 5, 355}, {45, 45, 10, 45},   {720, 30, 100, 30},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Math::interpolateAngle(c.from, c.to, c.step), c.out, 1e-4f) << c.from << "->" << c.to;
}

// The step limits x alone; y and z are taken from the target at once, so y jumps from 1 to 20.
TEST(GeometryTest, InterpolateYawTurnsOnlyTheFirstAngle)
{
    Vector3 angles(350, 1, 2);
    Math::interpolateYaw(angles, Vector3(10, 20, 30), 5);
    expectVector(angles, 355, 20, 30);
}

// The result has no sign and stays within 0 to 180: 350 and 10 differ by 20 in either order, not
// by 340.
TEST(GeometryTest, AngleDifference)
{
    struct Case {
        float a, b, out;
    };
    const Case cases[] = {{350, 10, 20}, {10, 350, 20},  {10, 190, 180}, {190, 10, 180},
                          {0, 0, 0},     {-90, 90, 180}, {720, 45, 45}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Math::getAngleDifference(c.a, c.b), c.out) << c.a << " " << c.b;
}

// A direction covers 45 degrees centred on its own angle, and a border belongs to the sector above
// it: 22.5 is NorthEast, 22.49 still East. The same holds below zero, so -157.5 is SouthWest and
// -157.6 is West. Angles beyond a turn wrap first, 405 counting as 45.
TEST(GeometryTest, AngleToDirectionSectorsClosedAtLowerBound)
{
    struct Case {
        float angle;
        GridDirection direction;
    };
    const Case cases[] = {
        {0, GridDirection::East},           {22.5f, GridDirection::NorthEast},
        {-22.5f, GridDirection::East},      {22.49f, GridDirection::East},
        {67.5f, GridDirection::North},      {90, GridDirection::North},
        {112.5f, GridDirection::NorthWest}, {157.5f, GridDirection::West},
        {180, GridDirection::West},         {-157.5f, GridDirection::SouthWest},
        {-157.6f, GridDirection::West},     {-112.5f, GridDirection::South},
        {-67.5f, GridDirection::SouthEast}, {-45, GridDirection::SouthEast},
        {270, GridDirection::South},        {405, GridDirection::NorthEast},
        {-360, GridDirection::East},
    };
    for (const Case& c : cases) {
        GridDirection direction = GridDirection::None;
        Math::angleToDirection(direction, c.angle);
        EXPECT_EQ(direction, c.direction) << c.angle;
    }
}

// One row per direction serves the conversions to a step or angle and those back from them. The
// angles run from above -180 up to 180, so SouthWest is -135 here, where normalizeAngle would give
// 225.
TEST(GeometryTest, DirectionTableBothWays)
{
    struct Case {
        GridDirection direction;
        int x, y;
        float angle;
    };
    const Case cases[] = {
        {GridDirection::North, 0, 1, 90},   {GridDirection::NorthEast, 1, 1, 45},
        {GridDirection::East, 1, 0, 0},     {GridDirection::SouthEast, 1, -1, -45},
        {GridDirection::South, 0, -1, -90}, {GridDirection::SouthWest, -1, -1, -135},
        {GridDirection::West, -1, 0, 180},  {GridDirection::NorthWest, -1, 1, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.direction));
        EXPECT_EQ(Math::getDirectionVector(c.direction), Vector2(float(c.x), float(c.y)));
        EXPECT_EQ(Math::getDirectionVector3(c.direction), Vector3(float(c.x), float(c.y), 0.0f));
        EXPECT_FLOAT_EQ(Math::directionToAngle(c.direction), c.angle);
        // Back from the angle and from the step vector.
        GridDirection back = GridDirection::None;
        Math::angleToDirection(back, c.angle);
        EXPECT_EQ(back, c.direction);
        EXPECT_EQ(Vector2(float(c.x) * 3.0f, float(c.y) * 3.0f).getDirection(), c.direction);
        int x = 10, y = 20;
        Math::moveInDirection(c.direction, x, y);
        EXPECT_EQ(x, 10 + c.x);
        EXPECT_EQ(y, 20 + c.y);
    }
}

// Values outside the eight directions are accepted and cause no movement. Their angle 0 is also
// East's angle, so a caller cannot tell the two apart by angle.
TEST(GeometryTest, NoDirectionHasNoStepAndAngleZero)
{
    for (int value : {-1, 8, 9, 100}) {
        GridDirection direction = GridDirection(value);
        EXPECT_EQ(Math::getDirectionVector(direction), Vector2(0, 0));
        EXPECT_EQ(Math::getDirectionGridOffset(direction), Vector2(0, 0));
        EXPECT_FLOAT_EQ(Math::directionToAngle(direction), 0.0f);
        int x = 3, y = 4;
        Math::moveInDirection(direction, x, y);
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, 4);
    }
}

TEST(GeometryTest, NextPreviousOppositeWrap)
{
    EXPECT_EQ(Math::nextDirection(GridDirection::NorthWest), GridDirection::North);
    EXPECT_EQ(Math::nextDirection(GridDirection::North), GridDirection::NorthEast);
    EXPECT_EQ(Math::previousDirection(GridDirection::North), GridDirection::NorthWest);
    EXPECT_EQ(Math::previousDirection(GridDirection::East), GridDirection::NorthEast);
    for (int d = 0; d < 8; ++d) {
        GridDirection opposite = Math::oppositeDirection(GridDirection(d));
        EXPECT_EQ(Math::getDirectionVector(opposite), -Math::getDirectionVector(GridDirection(d))) << d;
    }
    EXPECT_EQ(Math::oppositeDirection(GridDirection::East), GridDirection::West);
    EXPECT_EQ(Math::oppositeDirection(GridDirection::West), GridDirection::East);
}

TEST(GeometryTest, LevelAndGridDirectionsConvertByStep)
{
    // Level direction North steps column - 1 and row + 1; columns run along
    // x and rows along y, so it is the x/y step (-1, 1): NorthWest.
    EXPECT_EQ(toGridDirection(LevelDirection::North), GridDirection::NorthWest);
    EXPECT_EQ(toGridDirection(LevelDirection::NorthEast), GridDirection::North);
    EXPECT_EQ(toLevelDirection(GridDirection::East), LevelDirection::SouthEast);
    // The two enums have to agree on the step, not on the number: column and row must equal the x
    // and y of the matching grid direction.
    for (int d = 0; d < 8; ++d) {
        LevelDirection level = LevelDirection(d);
        int column = 0, row = 0;
        getLevelDirectionStep(level, column, row);
        EXPECT_EQ(Math::getDirectionVector(toGridDirection(level)), Vector2(float(column), float(row))) << d;
        EXPECT_EQ(toLevelDirection(toGridDirection(level)), level) << d;
    }
    EXPECT_EQ(toGridDirection(LevelDirection::None), GridDirection::None);
    EXPECT_EQ(toLevelDirection(GridDirection(-3)), LevelDirection::None);
    // Starting from 5 shows that an unknown direction still writes its outputs, where
    // moveInDirection leaves its arguments as they were.
    int column = 5, row = 5;
    getLevelDirectionStep(LevelDirection(12), column, row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
}

// North gives the same axes as yaw 90 in anglesToVectors. Diagonals are scaled to length 1, so the
// step (-1, -1) becomes -0.7071 in x and y.
TEST(GeometryTest, DirectionAxesFaceTheStep)
{
    Vector3 forward, right, up;
    Math::getDirectionAxes(forward, right, up, GridDirection::North);
    expectVector(forward, 0, 1, 0);
    expectVector(right, -1, 0, 0);
    expectVector(up, 0, 0, 1);
    Math::getDirectionAxes(forward, right, up, GridDirection::SouthWest);
    expectVector(forward, -0.70710678f, -0.70710678f, 0);
}

// Without the clamp flag a value wraps over max - min + 1 numbers, here 10: 12 gives 2 and -1
// gives 9. Wrapping with a minimum other than 0 gives 0, even for 5 in the range 1 to 9. With the
// flag, 3 in the reversed range 5 to 2 gives the minimum.
TEST(GeometryTest, ForceRangeInt)
{
    // The range 0 to INT_MAX holds 2^31 numbers, one more than an int can hold, so that count must
    // not be computed as an int. INT_MIN plus the count is 0.
    struct Case {
        int min, max;
        bool clamp;
        int value, out;
    };
    // clang-format off
    const Case cases[] = {
        {0, 9, false, 12, 2},  {0, 9, false, -1, 9},  {0, 9, false, 9, 9},   {0, 9, false, 0, 0},
        {0, 9, false, -10, 0}, {0, 9, false, -11, 9}, {0, 9, false, 25, 5},  {1, 9, false, 5, 0},
        {0, 0, false, 5, 0},   {0, 9, true, 12, 9},   {0, 9, true, -3, 0},   {0, 9, true, 4, 4},
        {5, 2, true, 3, 5},    {0, INT_MAX, false, -1, INT_MAX}, {0, INT_MAX, false, INT_MIN, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(Math::forceRange(c.min, c.max, c.clamp, c.value), c.out)
            << c.min << " " << c.max << " " << c.clamp << " " << c.value;
}

// Floats wrap over max - min without the extra 1, so 370 gives 10 and -90 gives 270. From a
// minimum of 0, a value inside the range is left alone: 360 stays 360, while 720 gives 0.
TEST(GeometryTest, ForceRangeFloat)
{
    struct Case {
        float min, max;
        bool clamp;
        float value, out;
    };
    const Case cases[] = {
        {0, 360, false, 370, 10}, {0, 360, false, 360, 360}, {0, 360, false, -90, 270},
        {0, 360, false, 720, 0},  {1, 360, false, 5, 0},     {0, 0, false, 5, 0},
        {0, 1, true, 1.5f, 1},    {0, 1, true, -0.5f, 0},    {0, 1, true, 0.25f, 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Math::forceRange(c.min, c.max, c.clamp, c.value), c.out)
            << c.min << " " << c.max << " " << c.clamp << " " << c.value;
}

TEST(GeometryTest, RectsAndBoundsOverlapIncludingTouchingEdges)
{
    struct Case {
        Bounds2 a, b;
        bool overlap;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, {1, 0, 2, 1}, true},  // shared edge
        {{0, 0, 1, 1}, {1, 1, 2, 2}, true},  // shared corner
        {{0, 0, 1, 1}, {1.01f, 0, 2, 1}, false}, {{0, 0, 1, 1}, {0, -2, 1, -0.5f}, false},
        {{0, 0, 4, 4}, {1, 1, 2, 2}, true},  // contained
        {{1, 1, 2, 2}, {0, 0, 4, 4}, true},      {{0, 0, 1, 1}, {-1, 2, 3, 3}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.overlap);
        EXPECT_EQ(c.b.intersects(c.a), c.overlap);
        EXPECT_EQ(Math::rectsOverlap({c.a.minX, c.a.minY}, {c.a.maxX, c.a.maxY}, {c.b.minX, c.b.minY},
                                     {c.b.maxX, c.b.maxY}),
                  c.overlap);
    }
    Bounds2 empty;
    EXPECT_EQ(empty.minX + empty.minY + empty.maxX + empty.maxY, 0.0f);
}

// The nearest point is held between the two ends, so (-3, 4) is measured from (0, 0): sqrt(9 + 16)
// = 5. A segment of zero length gives no direction to project on, hence the distance to its start.
TEST(GeometryTest, DistanceToSegment)
{
    struct Case {
        Vector2 p, a, b;
        float distance;
    };
    const Case cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 3},          // beside the middle
        {{-3, 4}, {0, 0}, {10, 0}, 5},         // before the start
        {{13, 4}, {0, 0}, {10, 0}, 5},         // past the end
        {{10, 0}, {0, 0}, {10, 0}, 0},         // on the end point
        {{3, 4}, {1, 1}, {1, 1}, 3.6055513f},  // zero length: from the start
        {{0, 2}, {-1, -1}, {1, 1}, 1.4142135f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Math::distanceToSegment(c.p, c.a, c.b), c.distance, 1e-5f) << c.p.x << "," << c.p.y;
}

TEST(GeometryTest, PlaneSignedDistance)
{
    Plane none;
    EXPECT_EQ(none.normal, Vector3(0, 0, 0));
    EXPECT_EQ(none.d, 0.0f);

    // The distance is the dot product of normal and point, minus d: height 5 gives 5 - 2 = 3, and
    // points below the plane are negative.
    Plane floor(Vector3(0, 0, 1), 2.0f);  // z = 2
    struct Case {
        Vector3 point;
        float distance;
    };
    const Case cases[] = {{{5, 5, 2}, 0}, {{0, 0, 5}, 3}, {{1, -1, -1}, -3}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(floor.getDistance(c.point), c.distance);

    Plane slanted(Vector3(0.6f, 0.8f, 0), 1.0f);
    EXPECT_NEAR(slanted.getDistance({3, 4, 7}), 4.0f, 1e-5f);
}

TEST_F(GeometryGridTest, SnapToGridRoundsHalfUp)
{
    // With these cells the expected lines are x = -1, 1, 3 and y = -3, 1, 5. A y of 2.9 goes back
    // to 1, while 3 is exactly half a cell above that line and goes on to 5. Rounding must not go
    // towards zero: -1.1 gives -3, but -1 gives 1.
    worldGrid().setCell(2.0f, 4.0f, 1.0f);
    EXPECT_FLOAT_EQ(worldGrid().halfCellWidth, 1.0f);
    EXPECT_FLOAT_EQ(worldGrid().halfCellHeight, 2.0f);
    struct Case {
        Vector2 in, out;
    };
    const Case cases[] = {
        {{1, 1}, {1, 1}},                               // on a line
        {{1.9f, 2.9f}, {1, 1}},     {{2, 3}, {3, 5}},   // exactly half a cell goes up
        {{-0.1f, -1.1f}, {-1, -3}}, {{0, -1}, {1, 1}},  // half a cell below a line goes up to it
    };
    for (const Case& c : cases) {
        Vector2 v = c.in;
        v.snapToGrid();
        EXPECT_FLOAT_EQ(v.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_FLOAT_EQ(v.y, c.out.y) << c.in.x << "," << c.in.y;
    }
    EXPECT_EQ(Math::getDirectionGridOffset(GridDirection::SouthWest), Vector2(-2, -4));
}

// One zero side is enough to leave both x and y alone, and each side is tried in turn. Dividing by
// a zero cell would give infinity or NaN.
TEST_F(GeometryGridTest, SnapToGridWithZeroCellLeavesVector)
{
    worldGrid().setCell(0.0f, 4.0f, 0.0f);
    Vector2 v(1.3f, 2.7f);
    v.snapToGrid();
    EXPECT_EQ(v, Vector2(1.3f, 2.7f));
    worldGrid().setCell(4.0f, 0.0f, 0.0f);
    v.snapToGrid();
    EXPECT_EQ(v, Vector2(1.3f, 2.7f));
}

}  // namespace
