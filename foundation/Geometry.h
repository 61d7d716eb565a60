#pragma once
// Angles in degrees, the eight directions, range forcing, planes, 2-D bounds
// and the world grid's cell constants.

#include "foundation/Vector.h"

// The eight steps on the x/y grid, clockwise from +y (facing, movement,
// path steps). Any value outside 0-7 is no direction.
enum class GridDirection : int {
    North = 0,      // (0, 1)
    NorthEast = 1,  // (1, 1)
    East = 2,       // (1, 0)
    SouthEast = 3,  // (1, -1)
    South = 4,      // (0, -1)
    SouthWest = 5,  // (-1, -1)
    West = 6,       // (-1, 0)
    NorthWest = 7,  // (-1, 1)
    None = 9,
};

// The eight neighbour slots of a level on the world's level grid, stepping
// (column, row). The level grid is turned 45 degrees against the x/y grid, so
// the same number names a different step than GridDirection: convert with
// toGridDirection / toLevelDirection, never by casting.
enum class LevelDirection : int {
    North = 0,      // (-1, +1)
    NorthEast = 1,  // (0, +1)
    East = 2,       // (+1, +1)
    SouthEast = 3,  // (+1, 0)
    South = 4,      // (+1, -1)
    SouthWest = 5,  // (0, -1)
    West = 6,       // (-1, -1)
    NorthWest = 7,  // (-1, 0)
    None = 9,
};

// The direction of the same step: a column is one level width along x and a
// row one level height along y. No direction converts to None.
GridDirection toGridDirection(LevelDirection direction);
LevelDirection toLevelDirection(GridDirection direction);
// The (column, row) step of a level direction; (0, 0) for no direction.
void getLevelDirectionStep(LevelDirection direction, int& column, int& row);

// Process-wide sizes of the world: the grid cell (its halves kept with it) and
// the grid offset, and the size of one level in world units. Start-up copies
// them from the game rules before the world is built.
struct WorldGrid {
    float cellWidth = 1.0f;
    float cellHeight = 1.0f;
    float halfCellWidth = 0.5f;
    float halfCellHeight = 0.5f;
    float gridOffset = 0.0f;
    float levelWidth = 0.0f;
    float levelHeight = 0.0f;

    void setCell(float width, float height, float offset);
};

WorldGrid& worldGrid();

// The plane normal . p = d. Building planes and culling belong to the renderer.
struct Plane {
    Vector3 normal;
    float d = 0.0f;

    Plane() = default;
    Plane(const Vector3& planeNormal, float distance) : normal(planeNormal), d(distance) {}

    // Signed: positive on the side the normal points to (a unit normal gives
    // world units).
    float getDistance(const Vector3& point) const { return normal.dot(point) - d; }
};

struct Bounds2 {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;

    Bounds2() = default;
    Bounds2(float x0, float y0, float x1, float y1) : minX(x0), minY(y0), maxX(x1), maxY(y1) {}

    // Touching edges count as overlapping.
    bool intersects(const Bounds2& other) const;
};

namespace Math {

constexpr float Pi = 3.1415927f;

inline float degreesToRadians(float degrees)
{
    return degrees * ((Pi + Pi) / 360.0f);
}
inline float radiansToDegrees(float radians)
{
    return radians * (180.0f / Pi);
}

// Into [0, 360).
float normalizeAngle(float angle);

// Yaw in [0, 360); pitch is the negated elevation, also wrapped to [0, 360)
// before negating, so rising 45 degrees is -45 and falling 45 is -315.
void vectorToAngles(float& yaw, float& pitch, const Vector3& v);
void anglesToVectors(Vector3& forward, Vector3& right, Vector3& up, float yaw, float pitch, float roll);
void anglesToForward(Vector3& forward, float yaw, float pitch);
// Turns from towards to by at most step degrees, the shorter way round.
float interpolateAngle(float from, float to, float step);
// Turns angles.x towards target.x; y and z are taken over from target.
void interpolateYaw(Vector3& angles, const Vector3& target, float step);
// The shorter turn between a and b, in [0, 180].
float getAngleDifference(float a, float b);

void angleToDirection(GridDirection& direction, float angle);
float directionToAngle(GridDirection direction);
Vector2 getDirectionVector(GridDirection direction);
Vector3 getDirectionVector3(GridDirection direction);
// The step scaled by the grid cell.
Vector2 getDirectionGridOffset(GridDirection direction);
void getDirectionAxes(Vector3& forward, Vector3& right, Vector3& up, GridDirection direction);
void moveInDirection(GridDirection direction, int& x, int& y);
GridDirection nextDirection(GridDirection direction);
GridDirection previousDirection(GridDirection direction);
GridDirection oppositeDirection(GridDirection direction);

// With clamp set: value held inside [min, max]. Without: wrapped into
// [0, max] (ints) or [0, max) (floats); only a range starting at 0 wraps,
// any other range gives 0.
int forceRange(int min, int max, bool clamp, int value);
float forceRange(float min, float max, bool clamp, float value);

bool rectsOverlap(const Vector2& aMin, const Vector2& aMax, const Vector2& bMin, const Vector2& bMax);
float distanceToSegment(const Vector2& point, const Vector2& start, const Vector2& end);

// One segment measured against many points: its direction and length are
// worked out once. distanceTo gives what distanceToSegment gives.
class SegmentMeasure {
public:
    SegmentMeasure(const Vector2& from, const Vector2& to);
    float distanceTo(const Vector2& point) const;

private:
    Vector2 start;
    Vector2 end;
    Vector2 unit;
    float length;
};
}
