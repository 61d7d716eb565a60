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
