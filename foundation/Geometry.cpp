/*
 * Converts directions to steps, angles and vectors, and does the angle, range and distance
 * arithmetic that goes with them. Directions are numbers into small tables; the lookups and the
 * two conversions test them with isDirection first, while nextDirection, previousDirection and
 * oppositeDirection calculate on the bare number. Angle comparisons bring both sides through
 * normalizeAngle before looking at their difference. The one shared state is the grid behind
 * worldGrid(), which getDirectionGridOffset reads on each call, so offsets taken before setCell
 * use the default cell of 1 by 1.
 */
#include "foundation/Geometry.h"

#include <cmath>
#include <cstdint>

namespace {

struct Step {
    int x;
    int y;
};

// Indexed by GridDirection.
constexpr Step gridSteps[8] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
// Each angle is that of the step at the same index in gridSteps, counted from +x towards +y, so
// the two tables must keep the same order.
constexpr float gridAngles[8] = {90.0f, 45.0f, 0.0f, -45.0f, -90.0f, -135.0f, 180.0f, 135.0f};
// Indexed by LevelDirection: (column, row).
constexpr Step levelSteps[8] = {{-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};

bool isDirection(int value)
{
    return value >= 0 && value <= 7;
}

// No direction gives the step (0, 0), so moveInDirection then leaves its position alone and the
// vector functions return zero.
Step gridStep(GridDirection direction)
{
    int index = int(direction);
    return isDirection(index) ? gridSteps[index] : Step{0, 0};
}

}

GridDirection toGridDirection(LevelDirection direction)
{
    int index = int(direction);
    if (!isDirection(index))
        return GridDirection::None;
    // The level grid's step (c, r) is the x/y step (c, r); that step is the
    // previous one in the x/y numbering.
    return GridDirection((index + 7) % 8);
}

LevelDirection toLevelDirection(GridDirection direction)
{
    int index = int(direction);
    if (!isDirection(index))
        return LevelDirection::None;
    // Undoes toGridDirection: grid NorthWest (7) and level North (0) are both the step (-1, 1),
    // and (7 + 1) % 8 is 0.
    return LevelDirection((index + 1) % 8);
}

void getLevelDirectionStep(LevelDirection direction, int& column, int& row)
{
    int index = int(direction);
    column = isDirection(index) ? levelSteps[index].x : 0;
    row = isDirection(index) ? levelSteps[index].y : 0;
}

// Cell sizes should be changed through here, as the halves are stored and would otherwise keep
// their old values. The level sizes are not touched.
void WorldGrid::setCell(float width, float height, float offset)
{
    cellWidth = width;
    cellHeight = height;
    halfCellWidth = width * 0.5f;
    halfCellHeight = height * 0.5f;
    gridOffset = offset;
}

WorldGrid& worldGrid()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation. Callers get the one object itself, and a change shows everywhere.
    static WorldGrid grid;
    return grid;
}

bool Bounds2::intersects(const Bounds2& other) const
{
    return Math::rectsOverlap({minX, minY}, {maxX, maxY}, {other.minX, other.minY}, {other.maxX, other.maxY});
}

namespace Math {

float normalizeAngle(float angle)
{
    // trunc rounds towards zero, so the remainder keeps the sign of angle and a negative one needs
    // one more turn: -450 leaves -90, which becomes 270.
    float result = angle - 360.0f * std::trunc(angle / 360.0f);
    if (result < 0.0f)
        result += 360.0f;
    return result;
}

void vectorToAngles(float& yaw, float& pitch, const Vector3& v)
{
    // Straight up or down has no yaw, so 0 is chosen. Down is -270 because its elevation of -90
    // wraps to 270 before being negated; a zero vector also ends here as down.
    if (v.x == 0.0f && v.y == 0.0f) {
        yaw = 0.0f;
        pitch = v.z > 0.0f ? -90.0f : -270.0f;
        return;
    }
    yaw = radiansToDegrees(std::atan2(v.y, v.x));
    if (yaw < 0.0f)
        yaw += 360.0f;
    float elevation = radiansToDegrees(std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)));
    if (elevation < 0.0f)
        elevation += 360.0f;
    pitch = -elevation;
}

void anglesToVectors(Vector3& forward, Vector3& right, Vector3& up, float yaw, float pitch, float roll)
{
    float yawRadians = degreesToRadians(yaw);
    float pitchRadians = degreesToRadians(pitch);
    float rollRadians = degreesToRadians(roll);
    float sy = std::sin(yawRadians), cy = std::cos(yawRadians);
    float sp = std::sin(pitchRadians), cp = std::cos(pitchRadians);
    float sr = std::sin(rollRadians), cr = std::cos(rollRadians);
    // Positive pitch points forward downwards, which matches the negated elevation from
    // vectorToAngles. With all angles 0, forward is +x, right is +y and up is +z.
    forward.set(cy * cp, sy * cp, -sp);
    right.set(cy * sp * sr - sy * cr, sy * sp * sr + cy * cr, cp * sr);
    up.set(cy * sp * cr + sy * sr, sy * sp * cr - cy * sr, cp * cr);
}

void anglesToForward(Vector3& forward, float yaw, float pitch)
{
    float yawRadians = degreesToRadians(yaw);
    float pitchRadians = degreesToRadians(pitch);
    float cp = std::cos(pitchRadians);
    forward.set(std::cos(yawRadians) * cp, std::sin(yawRadians) * cp, -std::sin(pitchRadians));
}

float interpolateAngle(float from, float to, float step)
{
    float a = normalizeAngle(from);
    float b = normalizeAngle(to);
    // One angle is moved by a full turn so that a plain comparison gives the shorter way: from 350
    // to 10, b becomes 370 and the turn goes up; from 10 to 350, b becomes -10 and it goes down.
    // Angles exactly 180 apart are left as they are.
    if (a > b && a - b > 180.0f)
        b += 360.0f;
    if (b >= a && b - a > 180.0f)
        b -= 360.0f;
    float result;
    // Each branch stops at b if the step would pass it; equal angles take the second branch and
    // are held at b. step must not be negative, since a move away from b is not caught.
    if (b > a) {
        result = a + step;
        if (result > b)
            result = b;
    } else {
        result = a - step;
        if (b > result)
            result = b;
    }
    return normalizeAngle(result);
}

void interpolateYaw(Vector3& angles, const Vector3& target, float step)
{
    angles.x = interpolateAngle(angles.x, target.x, step);
    angles.y = target.y;
    angles.z = target.z;
}

float getAngleDifference(float a, float b)
{
    float p = normalizeAngle(a);
    float q = normalizeAngle(b);
    float difference;
    // Past half a turn the way across 0 is shorter: 350 and 10 give 360 + 10 - 350 = 20, and the
    // other order gives -20, whose sign is dropped at the end.
    if (p > q && p - q > 180.0f)
        difference = 360.0f + q - p;
    else if (p <= q && q - p > 180.0f)
        difference = q - 360.0f - p;
    else
        difference = q - p;
    return std::fabs(difference);
}

void angleToDirection(GridDirection& direction, float angle)
{
    float a = normalizeAngle(angle);
    // Moved to -180 to 180 so that the East sector around 0 is one piece. West then lies across
    // the seam and needs its two-sided test.
    if (a > 180.0f)
        a -= 360.0f;
    // Sectors are 45 degrees wide and own their lower edge: 22.5 is NorthEast, -22.5 is East. The
    // last tests need only an upper limit because the earlier ones have taken the rest.
    if (a >= -22.5f && a < 22.5f)
        direction = GridDirection::East;
    else if (a >= 22.5f && a < 67.5f)
        direction = GridDirection::NorthEast;
    else if (a >= 67.5f && a < 112.5f)
        direction = GridDirection::North;
    else if (a >= 112.5f && a < 157.5f)
        direction = GridDirection::NorthWest;
    else if (a >= 157.5f || a < -157.5f)
        direction = GridDirection::West;
    else if (a < -112.5f)
        direction = GridDirection::SouthWest;
    else if (a < -67.5f)
        direction = GridDirection::South;
    else
        direction = GridDirection::SouthEast;
}

float directionToAngle(GridDirection direction)
{
    int index = int(direction);
    // No direction gives 0, the same as East, so a caller that must tell them apart has to check
    // first.
    return isDirection(index) ? gridAngles[index] : 0.0f;
}

Vector2 getDirectionVector(GridDirection direction)
{
    Step step = gridStep(direction);
    return {float(step.x), float(step.y)};
}

Vector3 getDirectionVector3(GridDirection direction)
{
    Step step = gridStep(direction);
    return {float(step.x), float(step.y), 0.0f};
}

Vector2 getDirectionGridOffset(GridDirection direction)
{
    Step step = gridStep(direction);
    const WorldGrid& grid = worldGrid();
    return {float(step.x) * grid.cellWidth, float(step.y) * grid.cellHeight};
}

void getDirectionAxes(Vector3& forward, Vector3& right, Vector3& up, GridDirection direction)
{
    float yaw = 0.0f;
    float pitch = 0.0f;
    // Going through angles gives axes of unit length even for diagonal steps, whose own length is
    // about 1.41. No direction passes a zero vector, so forward then points straight down.
    vectorToAngles(yaw, pitch, getDirectionVector3(direction));
    anglesToVectors(forward, right, up, yaw, pitch, 0.0f);
}

void moveInDirection(GridDirection direction, int& x, int& y)
{
    Step step = gridStep(direction);
    x += step.x;
    y += step.y;
}

GridDirection nextDirection(GridDirection direction)
{
    // Expects a real direction: None (9) would come out as North.
    int index = int(direction);
    return GridDirection(index >= 7 ? 0 : index + 1);
}

GridDirection previousDirection(GridDirection direction)
{
    int index = int(direction);
    return GridDirection(index <= 0 ? 7 : index - 1);
}

GridDirection oppositeDirection(GridDirection direction)
{
    int index = int(direction);
    // Half of the eight steps away, kept within 0 to 7 by adding or subtracting 4: SouthEast (3)
    // gives NorthWest (7).
    return GridDirection(index >= 4 ? index - 4 : index + 4);
}

int forceRange(int min, int max, bool clamp, int value)
{
    if (clamp) {
        if (value <= min)
            return min;
        if (value >= max)
            return max;
        return value;
    }
    if (min != 0 || max < 1)
        return 0;
    if (value >= 0 && value <= max)
        return value;
    // 64-bit so that max + 1 cannot overflow; the result lies in [0, max].
    int64_t span = int64_t(max) + 1;
    // % keeps the sign of value, so negatives need one span more: with max 7 the span is 8, -1
    // becomes 7 and 8 becomes 0.
    int64_t wrapped = int64_t(value) % span;
    if (wrapped < 0)
        wrapped += span;
    return int(wrapped);
}

float forceRange(float min, float max, bool clamp, float value)
{
    if (clamp) {
        if (value < min)
            return min;
        if (value > max)
            return max;
        return value;
    }
    // Written as !(max > 0) so that a NaN max is turned away too.
    if (min != 0.0f || !(max > 0.0f))
        return 0.0f;
    if (value >= 0.0f && value <= max)
        return value;
    // Here the period is max itself, not max + 1 as for ints. floor rounds down for negatives as
    // well: with max 360, -90 gives -90 + 360 = 270 and 370 gives 10.
    return value - max * std::floor(value / max);
}

bool rectsOverlap(const Vector2& aMin, const Vector2& aMax, const Vector2& bMin, const Vector2& bMax)
{
    if (aMin.x > bMax.x || bMin.x > aMax.x)
        return false;
    if (aMin.y > bMax.y || bMin.y > aMax.y)
        return false;
    return true;
}

float distanceToSegment(const Vector2& point, const Vector2& start, const Vector2& end)
{
    return SegmentMeasure(start, end).distanceTo(point);
}

SegmentMeasure::SegmentMeasure(const Vector2& from, const Vector2& to) : start(from), end(to), unit(to - from)
{
    // distanceTo needs unit at length one and the segment's own length beside it, so that its
    // projection can be compared with length directly.
    length = unit.normalize();
}

float SegmentMeasure::distanceTo(const Vector2& point) const
{
    // How far along the segment the point's foot lies. Before the start or past the end, the
    // nearest point is that end: for (0, 0) to (10, 0), the point (13, 4) has along 13 and is 5
    // from the end, while (4, 3) has its foot at (4, 0) and is 3 away.
    float along = unit.dot(point - start);
    if (along < 0.0f)
        return (point - start).length();
    if (along > length)
        return (point - end).length();
    return (point - (start + unit * along)).length();
}
}
