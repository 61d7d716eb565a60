#include "foundation/Position.h"

#include <climits>

#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"

LevelLayout* LevelLayout::instance_ = nullptr;

LevelDirection LevelLayout::findNeighbourDirection(int level, int target) const
{
    for (LevelDirection direction : neighbourOrder)
        if (getNeighbourLevel(level, direction) == target)
            return direction;
    return LevelDirection::None;
}

namespace {

int neighbourOf(int level, LevelDirection direction)
{
    const LevelLayout* layout = LevelLayout::instance();
    return layout ? layout->getNeighbourLevel(level, direction) : -1;
}

// A neighbour in this direction, or None.
LevelDirection findNeighbourDirection(int level, int target)
{
    // Without a layout every neighbour is -1, which a target of -1 matches.
    const LevelLayout* layout = LevelLayout::instance();
    if (!layout)
        return target == -1 ? LevelLayout::neighbourOrder[0] : LevelDirection::None;
    return layout->findNeighbourDirection(level, target);
}

// Where a point lies outside its level; None inside. Upper edges count from
// the size itself (inclusive) or only past it.
LevelDirection outsideDirection(float x, float y, bool inclusiveUpper)
{
    const WorldGrid& grid = worldGrid();
    float width = grid.levelWidth;
    float height = grid.levelHeight;
    bool right = inclusiveUpper ? x >= width : x > width;
    bool top = inclusiveUpper ? y >= height : y > height;
    if (x < 0.0f) {
        if (y < 0.0f)
            return LevelDirection::West;
        return top ? LevelDirection::North : LevelDirection::NorthWest;
    }
    if (right) {
        if (y < 0.0f)
            return LevelDirection::South;
        return top ? LevelDirection::East : LevelDirection::SouthEast;
    }
    if (y < 0.0f)
        return LevelDirection::SouthWest;
    if (top)
        return LevelDirection::NorthEast;
    return LevelDirection::None;
}

// Into the frame of the level that lies this step further on.
void shiftByLevelStep(float& x, float& y, int columns, int rows)
{
    const WorldGrid& grid = worldGrid();
    x -= float(columns) * grid.levelWidth;
    y -= float(rows) * grid.levelHeight;
}

void shiftIntoNeighbour(float& x, float& y, LevelDirection direction)
{
    int column = 0;
    int row = 0;
    getLevelDirectionStep(direction, column, row);
    shiftByLevelStep(x, y, column, row);
}

// Unrelated levels lie this many level sizes away, so distances between
// them come out very large.
void shiftUnrelated(float& x, float& y, float levelSizes)
{
    const WorldGrid& grid = worldGrid();
    x += levelSizes * grid.levelWidth;
    y -= levelSizes * grid.levelHeight;
}

// Moves level and coordinates one level over when the point lies outside.
void stepIntoNeighbour(int& level, float& x, float& y, bool inclusiveUpper)
{
    LevelDirection direction = outsideDirection(x, y, inclusiveUpper);
    if (direction == LevelDirection::None)
        return;
    int neighbour = neighbourOf(level, direction);
    if (neighbour == -1)
        return;
    level = neighbour;
    shiftIntoNeighbour(x, y, direction);
}

}

Position::Position(const Position3& other) : level(other.level), x(other.x), y(other.y), crossLevels(true)
{
}

void Position::convertToLevel(int target)
{
    if (target == level)
        return;
    if (target == -1 || level == -1) {
        shiftUnrelated(x, y, 50.0f);
        return;
    }
    LevelDirection direction = findNeighbourDirection(level, target);
    if (direction != LevelDirection::None) {
        shiftIntoNeighbour(x, y, direction);
        return;
    }
    const LevelLayout* layout = LevelLayout::instance();
    // The world leaves the layer of an unknown level untouched: distinct
    // starting values keep such a level unrelated to every other.
    int column = -1, row = -1, layer = INT_MIN;
    int targetColumn = -1, targetRow = -1, targetLayer = INT_MAX;
    if (layout) {
        layout->getLevelGridPosition(level, column, row, layer);
        layout->getLevelGridPosition(target, targetColumn, targetRow, targetLayer);
    }
    if (column == -1 || row == -1 || targetColumn == -1 || targetRow == -1 || layer != targetLayer) {
        shiftUnrelated(x, y, 50.0f);
        return;
    }
    shiftByLevelStep(x, y, targetColumn - column, targetRow - row);
}

void Position::moveIntoNeighbourLevel()
{
    if (!crossLevels)
        return;
    // Every step of a walk or a sight line asks; nearly every point is
    // still inside its level, which the full test would find the long way.
    const WorldGrid& grid = worldGrid();
    if (x >= 0.0f && y >= 0.0f && x < grid.levelWidth && y < grid.levelHeight)
        return;
    stepIntoNeighbour(level, x, y, true);
}

Position& Position::operator+=(const Vector2& offset)
{
    x += offset.x;
    y += offset.y;
    moveIntoNeighbourLevel();
    return *this;
}

Position operator+(const Position& position, const Vector2& offset)
{
    Position result(position);
    result.crossLevels = position.crossLevels;
    result += offset;
    return result;
}

Vector2 operator-(const Position& a, const Position& b)
{
    // Nearly every distance is measured within one level, where the
    // conversion would leave b as it is.
    if (a.level == b.level)
        return {a.x - b.x, a.y - b.y};
    Position converted(b);
    converted.convertToLevel(a.level);
    return {a.x - converted.x, a.y - converted.y};
}

float Position::getDistanceTo(const Position& other) const
{
    return (other - *this).length();
}

bool Position::isWithinSquare(const Position& other, float range) const
{
    Vector2 d = *this - other;
    return -range <= d.x && d.x <= range && -range <= d.y && d.y <= range;
}

bool Position::isWithinBox(const Position& other, const Vector2& halfSize) const
{
    Vector2 d = *this - other;
    return -halfSize.x <= d.x && d.x <= halfSize.x && -halfSize.y <= d.y && d.y <= halfSize.y;
}

void Position::snapToGrid()
{
    Vector2 coordinates(x, y);
    coordinates.snapToGrid();
    x = coordinates.x;
    y = coordinates.y;
    moveIntoNeighbourLevel();
}

void Position::clampToLevel()
{
    const WorldGrid& grid = worldGrid();
    if (x < 0.0f)
        x = 0.0f;
    else if (x >= grid.levelWidth)
        x = grid.levelWidth - 1.0f;
    if (y < 0.0f)
        y = 0.0f;
    else if (y >= grid.levelHeight)
        y = grid.levelHeight - 1.0f;
}

float Position::distanceToSegment(const Position& end, const Position& point) const
{
    Position localEnd(end);
    localEnd.convertToLevel(level);
    Position localPoint(point);
    localPoint.convertToLevel(level);
    return Math::distanceToSegment({localPoint.x, localPoint.y}, {x, y}, {localEnd.x, localEnd.y});
}

bool Position::isNearSegment(const Position& end, const Position& point, float limit) const
{
    return distanceToSegment(end, point) < limit;
}

Position3::Position3(int levelIndex, const Vector3& coordinates)
    : level(levelIndex), x(coordinates.x), y(coordinates.y), z(coordinates.z), crossLevels(true)
{
}

Position3::Position3(const Position3& other) : level(other.level), x(other.x), y(other.y), z(other.z), crossLevels(true)
{
}

Position3::Position3(const Position& other) : level(other.level), x(other.x), y(other.y), z(0.0f), crossLevels(true)
{
}

void Position3::convertToLevel(int target)
{
    if (target == level)
        return;
    // -1 is checked first: a level without a neighbour answers -1, which
    // must not read as "the target is that neighbour".
    if (target != -1 && level != -1) {
        LevelDirection direction = findNeighbourDirection(level, target);
        if (direction != LevelDirection::None) {
            shiftIntoNeighbour(x, y, direction);
            return;
        }
    }
    shiftUnrelated(x, y, 5.0f);
}

void Position3::moveIntoNeighbourLevel()
{
    if (crossLevels)
        stepIntoNeighbour(level, x, y, false);
}

Position3& Position3::operator+=(const Vector3& offset)
{
    x += offset.x;
    y += offset.y;
    z += offset.z;
    moveIntoNeighbourLevel();
    return *this;
}

Position3 operator+(const Position3& position, const Vector3& offset)
{
    Position3 result(position);
    result.crossLevels = position.crossLevels;
    result += offset;
    return result;
}

Vector3 operator-(const Position3& a, const Position3& b)
{
    Position3 converted(b);
    converted.convertToLevel(a.level);
    return {a.x - converted.x, a.y - converted.y, a.z - converted.z};
}

float Position3::getDistanceTo(const Position3& other) const
{
    return (other - *this).length();
}

void Position::write(PackedData& stream) const
{
    // Recorded for every covenant and twice in each player's state each round.
    PackedDataRecorder run(stream, 3);
    run.writeInt(level);
    run.writeFloat(x);
    run.writeFloat(y);
}

Position Position::read(PackedData& stream)
{
    Position place;
    place.level = stream.readInt();
    place.x = stream.readFloat();
    place.y = stream.readFloat();
    return place;
}
