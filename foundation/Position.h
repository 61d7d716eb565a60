#pragma once
// A place in the world: a level and coordinates in that level's own frame
// (each level's frame starts at (0, 0) and is worldGrid().levelWidth by
// levelHeight world units). Coordinates convert between the frames of
// neighbouring levels and of levels on the same layer of the level grid.

#include "foundation/Geometry.h"

// What positions ask of the world's level layout. The world implements it and
// installs itself while it exists; with none installed no level has a
// neighbour or a place on the level grid.
class LevelLayout {
public:
    virtual ~LevelLayout() = default;
    // The level next to level in that direction, or -1.
    virtual int getNeighbourLevel(int level, LevelDirection direction) const = 0;
    // Column and row on the level grid (-1 when the level has none) and the
    // layer; levels convert only within one layer.
    virtual void getLevelGridPosition(int level, int& column, int& row, int& layer) const = 0;
    // The first direction in neighbourOrder whose neighbour of level is
    // target, or None. Distances between levels ask it all the time, so a
    // layout that can answer without eight virtual questions overrides it.
    virtual LevelDirection findNeighbourDirection(int level, int target) const;

    // Neighbours are tried in this order; the first that is the target wins.
    static constexpr LevelDirection neighbourOrder[8] = {
        LevelDirection::NorthEast, LevelDirection::SouthWest, LevelDirection::NorthWest, LevelDirection::SouthEast,
        LevelDirection::North,     LevelDirection::East,      LevelDirection::West,      LevelDirection::South,
    };

    static LevelLayout* instance() { return instance_; }
    // Does not take ownership; pass nullptr to remove.
    static void install(LevelLayout* layout) { instance_ = layout; }

private:
    static LevelLayout* instance_;
};

class PackedData;
class Position3;

class Position {
public:
    int level = -1;
    float x = 0.0f;
    float y = 0.0f;
    // Moving past an edge steps into the neighbouring level. Every
    // constructor sets it, the copy constructor too; assignment copies it.
    bool crossLevels = true;

    // Inline: places are copied in every search and collision test.
    Position() = default;
    Position(int levelIndex, const Vector2& coordinates) : level(levelIndex), x(coordinates.x), y(coordinates.y) {}
    Position(const Position& other) : level(other.level), x(other.x), y(other.y) {}
    explicit Position(const Position3& other);
    Position& operator=(const Position& other) = default;

    // Rewrites x and y in the frame of target; level stays (work on a copy).
    void convertToLevel(int target);
    // One step into the neighbour when outside the level and a neighbour exists.
    void moveIntoNeighbourLevel();

    Position& operator+=(const Vector2& offset);

    float getDistanceTo(const Position& other) const;
    bool isWithinSquare(const Position& other, float range) const;
    bool isWithinBox(const Position& other, const Vector2& halfSize) const;
    void snapToGrid();
    void clampToLevel();
    // Distance of point from the segment from this position to end, measured
    // in this position's level.
    float distanceToSegment(const Position& end, const Position& point) const;
    bool isNearSegment(const Position& end, const Position& point, float limit) const;

    // The saved form of records and files: level, then x and y.
    void write(PackedData& stream) const;
    static Position read(PackedData& stream);
};

Position operator+(const Position& position, const Vector2& offset);
// b converted into a's level, then a - b.
Vector2 operator-(const Position& a, const Position& b);

class Position3 {
public:
    int level = -1;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool crossLevels = true;

    Position3() = default;
    Position3(int levelIndex, const Vector3& coordinates);
    Position3(const Position3& other);
    explicit Position3(const Position& other);
    Position3& operator=(const Position3& other) = default;

    // Only direct neighbours convert; any other level is 5 level sizes away.
    void convertToLevel(int target);
    // As Position, but a coordinate equal to the level size stays inside.
    void moveIntoNeighbourLevel();

    Position3& operator+=(const Vector3& offset);

    float getDistanceTo(const Position3& other) const;
};

Position3 operator+(const Position3& position, const Vector3& offset);
Vector3 operator-(const Position3& a, const Position3& b);
