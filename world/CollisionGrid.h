#pragma once
// The collision and sight grids of a loaded level: one bit per collision
// cell, filled one block at a time on the first question about any of its
// cells, from the level border, the block's tile objects and its ground
// shaders.

#include <cstdint>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/String.h"

class BlockLayout;

// The sizes a level's grids are made for (game rules).
struct CollisionGridSize {
    int cellsPerTile = 1;
    int blockTileWidth = 0;
    int blockTileHeight = 0;
    int blocksPerRow = 0;
    int blocksPerColumn = 0;

    int cellsPerBlockRow() const { return blockTileWidth * cellsPerTile; }
    int cellsPerBlockColumn() const { return blockTileHeight * cellsPerTile; }
    int levelCellsPerRow() const { return blocksPerRow * cellsPerBlockRow(); }
    int levelCellsPerColumn() const { return blocksPerColumn * cellsPerBlockColumn(); }
    int levelTilesPerRow() const { return blocksPerRow * blockTileWidth; }
    int levelTilesPerColumn() const { return blocksPerColumn * blockTileHeight; }
};

// What collision needs of the models standing on tiles. The model readers
// install one; with none, tile objects add no collision.
class ModelCollisionSource {
public:
    struct Grid {
        int width = 0;
        int height = 0;
        int offsetX = 0;
        int offsetY = 0;
        bool blocksSight = false;
        // The model shows on the map (its own map shader or the default one).
        bool onMap = false;
    };

    virtual ~ModelCollisionSource() = default;
    // False when the model cannot be found.
    virtual bool getRotatedGrid(const String& model, int facing, Grid& out) const = 0;
    virtual bool blocksCellRotated(const String& model, int u, int v, int facing) const = 0;
    // The model is spawned as an entity, which brings its own collision.
    virtual bool namesObjectType(const String& model) const = 0;

    static ModelCollisionSource* instance() { return instance_; }
    // Does not take ownership; nullptr removes it.
    static void install(ModelCollisionSource* source) { instance_ = source; }

private:
    static ModelCollisionSource* instance_;
};

class CollisionGrid {
public:
    static constexpr uint8_t noTileObject = 255;

    // Sizes every grid for a level and clears it.
    void setUp(const CollisionGridSize& size);
    void clear();

    // True when the cell is solid (blocks sight). Cells of unbuilt levels,
    // blocks outside the used area, blocks not in use or not reached, and
    // cells outside the level, are solid without building anything.
    bool isCellBlocked(const BlockLayout& layout, int x, int y);
    bool isCellSightBlocked(const BlockLayout& layout, int x, int y);
    // Whether a block's cells answer from their bits alone: the layout is
    // built and the block in use, reached and built (here, when not yet).
    // Every cell of any other block is solid.
    bool prepareBlock(const BlockLayout& layout, int column, int row);
    // A cell's collision or sight bit, for a cell of a block prepareBlock
    // accepted.
    bool isCollisionBitSet(int x, int y) const { return collision_.test(x + y * size_.levelCellsPerRow()); }
    bool isSightBitSet(int x, int y) const { return sight_.test(x + y * size_.levelCellsPerRow()); }
    void buildBlockCollision(const BlockLayout& layout, int index, int column, int row);
    // Clears every bit so that blocks are built again; the tile object map stays.
    void resetCollision();

    bool isBlockBuilt(int index) const { return built_.test(index); }
    int getBuiltBlockCount() const { return built_.countSet(); }
    const CollisionGridSize& getSize() const { return size_; }
    // Object index standing on a tile, noTileObject for none.
    uint8_t getTileObject(int tileX, int tileY) const;
    // Bytes the grids hold.
    int getMemoryBytes() const;

private:
    bool testCell(const BlockLayout& layout, int x, int y, const BitArray& bits);
    void setCell(int x, int y, bool collision, bool sight);

    CollisionGridSize size_;
    BitArray collision_;
    BitArray sight_;
    BitArray built_;
    Array<uint8_t> tileObjects_;
};

// One loaded level's collision cells and the sums that take a place on it to
// its cell, as the world hands them to a search that asks cell after cell.
// An empty one (no grid) sends every question through the world.
struct LevelCells {
    CollisionGrid* grid = nullptr;
    const BlockLayout* layout = nullptr;
    float cellSize = 0.0f;
    float offset = 0.0f;
    int width = 0;  // the level's cells across and down
    int height = 0;
};

// Collision and sight questions about one level's cells for a run of them in
// which nothing else builds or resets its grid or its layout (a path search,
// a sight line): a block once found to answer from its bits is remembered, so
// that a cell of it costs a bit test. The answers are the grid's own.
class CollisionCellReader {
public:
    void attach(CollisionGrid* grid, const BlockLayout* layout);
    bool isAttached() const { return grid_ != nullptr; }
    bool isCellBlocked(int x, int y) { return testCell(x, y, false); }
    bool isCellSightBlocked(int x, int y) { return testCell(x, y, true); }
    // The parts of a cell's block number from its column and its row, for a
    // caller that asks cell after cell of a few columns and rows and keeps
    // them: the divisions are made once for each column and row.
    int blockOfColumn(int x) const { return x / cellsPerBlockRow_; }
    int blockOfRow(int y) const { return (y / cellsPerBlockColumn_) * blocksPerRow_; }
    // isCellBlocked for a cell whose block number the two above give.
    bool isCellBlockedInBlock(int x, int y, int block) { return testCellInBlock(x, y, block, false); }

private:
    bool testCell(int x, int y, bool sight)
    {
        if (x < 0 || y < 0 || x >= perRow_ || y >= perColumn_)
            return true;
        return testCellInBlock(x, y, blockOfColumn(x) + blockOfRow(y), sight);
    }
    // Inline in its callers: a search asks it for every cell it tests.
    [[gnu::always_inline]] bool testCellInBlock(int x, int y, int index, bool sight)
    {
        if (x < 0 || y < 0 || x >= perRow_ || y >= perColumn_)
            return true;
        if (index < 64) {
            const uint64_t bit = uint64_t(1) << index;
            if (readable_ & bit)
                return sight ? grid_->isSightBitSet(x, y) : grid_->isCollisionBitSet(x, y);
            if (solid_ & bit)
                return true;
        }
        return askBlock(x, y, index, sight);
    }
    bool askBlock(int x, int y, int index, bool sight);

    CollisionGrid* grid_ = nullptr;
    const BlockLayout* layout_ = nullptr;
    int perRow_ = 0;
    int perColumn_ = 0;
    int cellsPerBlockRow_ = 1;
    int cellsPerBlockColumn_ = 1;
    int blocksPerRow_ = 0;
    // A bit per block of the first 64: its cells answer from their bits, or
    // every one of them is solid.
    uint64_t readable_ = 0;
    uint64_t solid_ = 0;
};
