#pragma once
// The cell states of one path search: a 51 x 51 window of collision cells
// centred on the mover, filled on demand from the world's collision and the
// entities around the mover, and kept only for that search.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "world/CollisionGrid.h"

class CollisionMap;

// What a path search asks of an entity: the mover, its target and the
// entities that stand in its way.
class PathEntity {
public:
    virtual ~PathEntity() = default;
    virtual float getRadius() const = 0;
    // Its place on the collision grid (the map snaps it again).
    virtual Position getGridPosition() const = 0;
    // Walks through everything (a flag of the entity).
    virtual bool passesThrough() const = 0;
    virtual bool isDead() const = 0;
    // Hands every entity that collides with it under the mask, inside a box
    // of the given size around it, to map.addObstacle.
    virtual void addCollidingEntities(CollisionMap& map, float width, float height, int mask) const = 0;
};

// The world's collision as path finding sees it. The World installs itself;
// with none installed every cell is off the loaded world.
class CollisionWorld {
public:
    virtual ~CollisionWorld() = default;
    virtual bool isLevelLoaded(int level) const = 0;
    virtual bool isPositionBlocked(const Position& position) const = 0;
    // A loaded level's cells for a search that asks cell after cell of it,
    // with the same answers as isPositionBlocked for any place whose cell
    // lies inside the level; false (the default) leaves every question to it.
    virtual bool getLevelCells(int level, LevelCells& out) const
    {
        (void)level;
        (void)out;
        return false;
    }

    static CollisionWorld* instance() { return instance_; }
    // Does not take ownership; nullptr removes it.
    static void install(CollisionWorld* world) { instance_ = world; }

private:
    static CollisionWorld* instance_;
};

class CollisionMap {
public:
    static constexpr int width = 51;
    static constexpr int centre = 25;
    static constexpr int cellCount = width * width;
    // The box around the mover searched for obstacles, in world units.
    static constexpr float obstacleAreaWidth = 320.0f;
    static constexpr float obstacleAreaHeight = 240.0f;

    enum CellState : int32_t { Untested = 0, Free = 1, Solid = 2, Narrow = 3 };

    CollisionMap();

    void reset(const PathEntity* mover, int mask);
    // With the clearance check the mover's whole disc must fit.
    // Cells already tested are answered here, without a call: a search asks
    // each cell many times and tests it only once.
    bool isBlocked(int x, int y, int mask, bool checkClearance)
    {
        if (passThrough_ || mask == 0)
            return false;
        if (!inside(x, y))
            return true;
        const int state = cells_[x + width * y];
        if (state == Free)
            return false;
        if (state == Solid || state == Narrow)
            return true;
        return testCell(x, y, mask, checkClearance);
    }
    // The same with the clearance check, for a cell inside the window given
    // by its index, and a mover that neither passes through nor has a zero
    // mask: the search's own question for the cells round a node.
    bool isBlockedInside(int index, int mask)
    {
        const int state = cells_[index];
        if (state == Free)
            return false;
        if (state != Untested)
            return true;
        return testCell(index % width, index / width, mask, true);
    }
    bool isBlockedByWorld(int x, int y, int mask);
    // What the world alone says of a cell of the window.
    enum class Ground { Unloaded, Solid, Open };
    Ground groundAt(int x, int y);
    // An obstacle is read once, as it joins: its grid place and radius.
    // Callers that hold these already give them directly, which spares two
    // calls through the entity interface for each of a search's hundred.
    void addObstacle(const Position& place, float radius);
    void addObstacle(const PathEntity* entity)
    {
        if (entity)
            addObstacle(entity->getGridPosition(), entity->getRadius());
    }
    Position cellToPosition(int x, int y) const;

    const PathEntity* getMover() const { return mover_; }
    float getMoverRadius() const { return moverRadius_; }
    const Position& getOrigin() const { return origin_; }
    // Not const: the obstacles of the cell's band of rows are placed first.
    int getState(int x, int y)
    {
        if (!inside(x, y))
            return Narrow;
        prepareBandOf(y);
        return cells_[x + width * y];
    }
    int getObstacleCount() const { return obstacleCount_; }
    // Half the width (x) or height (y) of the box around the mover beyond
    // which an obstacle of the given radius can neither block a cell of the
    // window nor stand on one: a mover may skip gathering anything further.
    float getObstacleReachX(float obstacleRadius) const;
    float getObstacleReachY(float obstacleRadius) const;

    static bool inside(int x, int y) { return x >= 0 && y >= 0 && x < width && y < width; }

    bool passesThrough() const { return passThrough_; }
    // Some gathered obstacle stands within reach of the cell's centre.
    bool isCoveredByObstacle(int x, int y)
    {
        prepareBandOf(y);
        const int index = x + width * y;
        return (covered_[index / 64] >> (index % 64)) & 1u;
    }

private:
    static constexpr int coverWords = (cellCount + 63) / 64;
    static constexpr int coverBandRows = 4;
    static_assert((width + coverBandRows - 1) / coverBandRows <= 32, "a bit per band");
    static_assert(width <= 64, "a bit per row and per column");

    static constexpr int bandCount = (width + coverBandRows - 1) / coverBandRows;

    // An obstacle as it joined: its place and radius, and the bands of rows
    // it may touch, found by a rough sum with a row to spare. The rest (the
    // square of the window it covers, the column nearest it, the cell it
    // stands on) is worked out when one of those bands is first asked: a
    // crowd of a hundred stands round every search, and most searches ask
    // of a few rows only.
    // Kept small (columns and rows of the window fit a byte): a search walks
    // the list once per band it asks.
    struct Obstacle {
        float x = 0.0f, y = 0.0f;  // its grid place on its level
        int level = -1;
        float radius = 0.0f;
        float reachSquared = 0.0f;
        int8_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        int8_t nearest = 0;
        int8_t firstBand = 0, lastBand = 0;
        bool sameLevel = false;
        bool placed = false;  // the rest worked out, its cell marked
        bool covers = false;  // it reaches some cell of the window

        Position place() const { return Position(level, Vector2(x, y)); }
    };
    void prepareBandOf(int y)
    {
        const int band = y / coverBandRows;
        if (!((bandsDone_ >> band) & 1u))
            prepareBand(band);
    }
    // Places the band's obstacles in the order they joined (the marks of one
    // depend on those before it in the same row) and marks its covered cells.
    void prepareBand(int band);
    void placeObstacle(Obstacle& obstacle);
    [[gnu::noinline]] void placeInAskedBands(Obstacle& joined, uint32_t asked);
    void coverRows(const Obstacle& obstacle, int firstRow, int lastRow);
    // Marks the obstacle's run in a row inside the mover's level, whose every
    // column it may reach is inside that level too, found from its ends
    // rather than cell by cell; false leaves the row to the walk.
    bool coverRunInLevel(const Obstacle& obstacle, int y, float dySquared);
    void coverSpan(int first, int last);

    void cover(int index) { covered_[index / 64] |= uint64_t(1) << (index % 64); }
    bool isCoveredAt(int index) const { return (covered_[index / 64] >> (index % 64)) & 1u; }
    bool reaches(const Position& place, float reachSquared, int x, int y) const;

    bool testCell(int x, int y, int mask, bool checkClearance);
    // Some cell of the square round the cell that the mover's disc needs
    // clear is blocked by the world; asked only when that square is wider
    // than the cell. Kept out of line so the common test stays short.
    [[gnu::noinline]] bool isTooNarrow(int x, int y, int mask);
    bool isLevelLoaded(const CollisionWorld& world, int level);
    // The mover's own level's cells, asked of the world once per search.
    void attachLevelCells(const CollisionWorld& world);
    // The level cell of a window column (x) or row (y) inside the mover's
    // level, by the world's own rounding, and its part of the cell's block
    // number: worked out when a search first asks a cell of that column or
    // row, for a search asks many cells of few of them.
    int levelCellOfColumn(int x);
    int levelCellOfRow(int y);
    void measureClearance();
    void measureCentres();

    // Asked once per search rather than once per cell: the grid cannot change
    // while a search runs, and every cell inside the mover's own level is on
    // one level whose loaded state is asked once.
    float cellWidth_ = 1.0f;
    float cellHeight_ = 1.0f;
    float levelWidth_ = 0.0f;
    float levelHeight_ = 0.0f;
    float gridOffset_ = 0.0f;
    // The spare rows of an obstacle's band sums: those of the cell it stands
    // on, and those of its reach for the last radius that joined.
    float standRows_ = 0.0f;
    float rowsRadius_ = 0.0f;
    float rows_ = 0.0f;
    int8_t originLevelLoaded_ = -1;  // -1 until asked
    // The mover's level's cells: a cell of the window inside that level is
    // read from its grid without a question through the world.
    bool levelCellsAsked_ = false;
    LevelCells levelCells_;
    CollisionCellReader cellReader_;
    uint64_t columnsCelled_ = 0;
    uint64_t rowsCelled_ = 0;
    int columnCell_[width] = {};
    int rowCell_[width] = {};
    int columnBlock_[width] = {};
    int rowBlock_[width] = {};
    // The square of cells round a cell that the mover's disc needs clear:
    // its half-width in cells (-1 until worked out) and whether its corners
    // lie outside the disc.
    int clearanceCells_ = -1;
    bool clearanceSkipsCorners_ = false;

    uint8_t cells_[cellCount];
    // The cells some obstacle reaches, marked a band at a time: a search
    // then asks one bit per cell however many stand around it.
    uint64_t covered_[coverWords] = {};
    // The obstacles in the order they joined, and a bit per band of rows
    // whose obstacles are placed.
    Array<Obstacle> obstacles_;
    uint32_t bandsDone_ = 0;
    const PathEntity* mover_ = nullptr;
    bool passThrough_ = false;  // the mover's flag, fixed for the search
    float moverRadius_ = 0.0f;
    // Obstacles are copied as they join, never referred to later.
    int obstacleCount_ = 0;
    Position origin_;
    // Fixed for the search as well: whether both cell sizes are above zero,
    // the centres of the window's columns (x) and rows (y) on the mover's
    // level, and a bit for each that lies inside that level.
    bool rowsMeasured_ = false;
    float columnCentre_[width] = {};
    float rowCentre_[width] = {};
    uint64_t columnsInLevel_ = 0;
    uint64_t rowsInLevel_ = 0;
};
