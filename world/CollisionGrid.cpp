/*
 * Answers whether a collision cell of a level is solid or blocks sight, working out the bits of a
 * block the first time one of its cells is asked about. A question passes a bounds test, then
 * prepareBlock, which refuses blocks the layout leaves solid and has buildBlockCollision fill the
 * others; only then is the bit read. setUp must come first, since it sizes the arrays that all
 * these steps index row by row. CollisionCellReader puts a small memory of already judged blocks
 * in front of the same path.
 */
#include "world/CollisionGrid.h"

#include <algorithm>

#include "world/BlockLayout.h"
#include "world/ShaderKeywords.h"

ModelCollisionSource* ModelCollisionSource::instance_ = nullptr;

void CollisionGrid::setUp(const CollisionGridSize& size)
{
    size_ = size;
    // With no cells per tile the level has no cells, so testCell's bounds test answers solid
    // before its divisions by the block size can divide by zero.
    if (size_.cellsPerTile < 0)
        size_.cellsPerTile = 0;
    int cells = size_.levelCellsPerRow() * size_.levelCellsPerColumn();
    collision_ = BitArray(cells);
    sight_ = BitArray(cells);
    built_ = BitArray(size_.blocksPerRow * size_.blocksPerColumn);
    // The product is held to zero before the cast, as a negative count would turn into a huge
    // size_t.
    tileObjects_.assign(size_t(std::max(0, size_.levelTilesPerRow() * size_.levelTilesPerColumn())), noTileObject);
}

// The sizes return to zero as well, so every cell is outside the level and solid until setUp runs
// again.
void CollisionGrid::clear()
{
    *this = CollisionGrid();
}

bool CollisionGrid::isCellBlocked(const BlockLayout& layout, int x, int y)
{
    return testCell(layout, x, y, collision_);
}

bool CollisionGrid::isCellSightBlocked(const BlockLayout& layout, int x, int y)
{
    return testCell(layout, x, y, sight_);
}

bool CollisionGrid::testCell(const BlockLayout& layout, int x, int y, const BitArray& bits)
{
    const int perRow = size_.levelCellsPerRow();
    if (x < 0 || y < 0 || x >= perRow || y >= size_.levelCellsPerColumn())
        return true;
    // This must come before the bit is read: it may fill the very array that bits refers to.
    if (!prepareBlock(layout, x / size_.cellsPerBlockRow(), y / size_.cellsPerBlockColumn()))
        return true;
    return bits.test(x + y * perRow);
}

bool CollisionGrid::prepareBlock(const BlockLayout& layout, int column, int row)
{
    if (!layout.isBuilt())
        return false;
    if (column >= layout.getUsedBlockColumns() || row >= layout.getUsedBlockRows() || !layout.isBlockInUse(column, row))
        return false;
    // Row by row: column 3 of row 2 in a grid 8 blocks wide is 2 * 8 + 3 = 19. The reach bits are
    // read with the same number, so the layout and size_ must agree on the blocks per row.
    const int index = row * size_.blocksPerRow + column;
    // Blocks the reachability flood did not reach are solid.
    if (!layout.getReachBits().empty() && !layout.getReachBits().test(index))
        return false;
    if (!built_.test(index))
        buildBlockCollision(layout, index, column, row);
    return true;
}

// Only ever sets bits. Walls, models and ground shaders therefore add up in any order, and a false
// argument leaves what another source has set.
void CollisionGrid::setCell(int x, int y, bool collision, bool sight)
{
    if (x < 0 || y < 0 || x >= size_.levelCellsPerRow() || y >= size_.levelCellsPerColumn())
        return;
    int index = x + y * size_.levelCellsPerRow();
    if (collision)
        collision_.set(index);
    if (sight)
        sight_.set(index);
}

void CollisionGrid::buildBlockCollision(const BlockLayout& layout, int index, int column, int row)
{
    const AreaResource* resource = layout.getResource();
    // Without a resource or a block the border walls are still drawn, and the tile loop is
    // skipped.
    const int block = resource ? layout.getShownBlock(index) : -1;
    const int firstX = column * size_.cellsPerBlockRow();
    const int firstY = row * size_.cellsPerBlockColumn();
    const int width = size_.cellsPerBlockRow();
    const int height = size_.cellsPerBlockColumn();

    // Border walls stand at the edge of the whole grid; a Bottleneck side
    // keeps its one opening and an Open side has none.
    if (!layout.hasOverride()) {
        const BlockLayoutSettings& settings = layout.getSettings();
        // Any side type but Open is walled, Pending included. The default bottleneck position of
        // -1 matches no block, so such a side is walled along its whole length.
        auto walled = [&](BlockEdge side, int position) {
            return settings.sideEdgeTypes[int(side)] != LevelEdgeType::Open &&
                   position != settings.bottleneckPositions[int(side)];
        };
        if (column == 0) {
            if (walled(BlockEdge::Left, row))
                for (int y = 0; y < height; ++y)
                    setCell(firstX, firstY + y, true, true);
        } else if (column == size_.blocksPerRow - 1) {
            if (walled(BlockEdge::Right, row))
                for (int y = 0; y < height; ++y)
                    setCell(firstX + width - 1, firstY + y, true, true);
        }
        // Row 0 is the Bottom side, so rows count upwards.
        if (row == 0) {
            if (walled(BlockEdge::Bottom, column))
                for (int x = 0; x < width; ++x)
                    setCell(firstX + x, firstY, true, true);
        } else if (row == size_.blocksPerColumn - 1) {
            if (walled(BlockEdge::Top, column))
                for (int x = 0; x < width; ++x)
                    setCell(firstX + x, firstY + height - 1, true, true);
        }
    }

    if (block != -1) {
        const ModelCollisionSource* models = ModelCollisionSource::instance();
        const ShaderKeywords* keywords = ShaderKeywords::instance();
        const int cellsPerTile = size_.cellsPerTile;
        // Neighbouring tiles mostly share a ground shader: its keywords are
        // looked up again only when the shader changes.
        int lastShader = -1, lastFlags = 0;
        for (int ty = 0; ty < size_.blockTileHeight; ++ty)
            for (int tx = 0; tx < size_.blockTileWidth; ++tx) {
                const int tileX = firstX + tx * cellsPerTile;
                const int tileY = firstY + ty * cellsPerTile;
                int facing = 4;
                int object = resource->getTileObject(block, tx, ty, facing);
                if (object != -1 && models) {
                    const String& model = resource->getObjectName(object);
                    // An entity object brings its own collision; its tile adds nothing.
                    if (models->namesObjectType(model))
                        continue;
                    ModelCollisionSource::Grid grid;
                    if (models->getRotatedGrid(model, facing, grid)) {
                        for (int v = 0; v < grid.height; ++v)
                            for (int u = 0; u < grid.width; ++u) {
                                if (!models->blocksCellRotated(model, u, v, facing))
                                    continue;
                                int x = tileX + grid.offsetX + u;
                                int y = tileY + grid.offsetY + v;
                                // setCell tests this too, but the tile object write below needs it
                                // as well: a cell of -1 divided by 2 cells per tile truncates to
                                // tile 0.
                                if (x < 0 || y < 0 || x >= size_.levelCellsPerRow() || y >= size_.levelCellsPerColumn())
                                    continue;
                                setCell(x, y, true, grid.blocksSight);
                                // The map holds one byte per tile with 255 meaning none, so higher
                                // indices are left out; 300 would be stored as 44. Each tile the
                                // model blocks a cell of gets the object, not just the one it
                                // stands on.
                                if (!layout.hasOverride() && grid.onMap && cellsPerTile > 0 && object < noTileObject)
                                    tileObjects_[size_t(x / cellsPerTile +
                                                        (y / cellsPerTile) * size_.levelTilesPerRow())] =
                                        uint8_t(object);
                            }
                    }
                }
                int shader = resource->getTileShader(block, tx, ty);
                if (shader == -1 || !keywords)
                    continue;
                if (shader != lastShader) {
                    lastFlags = keywords->getFlags(resource->getShaderName(shader));
                    lastShader = shader;
                }
                const int flags = lastFlags;
                if (flags == 0)
                    continue;
                for (int y = 0; y < cellsPerTile; ++y)
                    for (int x = 0; x < cellsPerTile; ++x)
                        setCell(tileX + x, tileY + y, (flags & ShaderKeywords::blocksCollision) != 0,
                                (flags & ShaderKeywords::blocksSight) != 0);
            }
    }
    // Set for an empty block too, so that its walls are not drawn again at each question.
    built_.set(index);
}

// The built bits must go with the others, or prepareBlock would accept blocks whose walls are
// gone. A CollisionCellReader still remembering blocks has to be attached again after this.
void CollisionGrid::resetCollision()
{
    collision_.setAll(false);
    sight_.setAll(false);
    built_.setAll(false);
}

// Builds nothing: an object shows up here only once the block holding it has been built.
uint8_t CollisionGrid::getTileObject(int tileX, int tileY) const
{
    if (tileX < 0 || tileY < 0 || tileX >= size_.levelTilesPerRow() || tileY >= size_.levelTilesPerColumn())
        return noTileObject;
    return tileObjects_[size_t(tileX + tileY * size_.levelTilesPerRow())];
}

int CollisionGrid::getMemoryBytes() const
{
    // Bits are rounded up to whole bytes, so 9 bits count as 2.
    return (collision_.size() + 7) / 8 + (sight_.size() + 7) / 8 + (built_.size() + 7) / 8 + tileObjects_.count();
}

// Starting from a fresh reader drops the blocks remembered from an earlier grid. If it stays
// unattached its level size is zero, so every question ends at the bounds test and the null grid
// is never touched.
void CollisionCellReader::attach(CollisionGrid* grid, const BlockLayout* layout)
{
    *this = CollisionCellReader();
    if (!grid || !layout)
        return;
    const CollisionGridSize& size = grid->getSize();
    // A grid without cells answers every question solid without a block.
    if (size.cellsPerBlockRow() <= 0 || size.cellsPerBlockColumn() <= 0)
        return;
    grid_ = grid;
    layout_ = layout;
    perRow_ = size.levelCellsPerRow();
    perColumn_ = size.levelCellsPerColumn();
    cellsPerBlockRow_ = size.cellsPerBlockRow();
    cellsPerBlockColumn_ = size.cellsPerBlockColumn();
    blocksPerRow_ = size.blocksPerRow;
}

bool CollisionCellReader::askBlock(int x, int y, int index, bool sight)
{
    const bool readable = grid_->prepareBlock(*layout_, x / cellsPerBlockRow_, y / cellsPerBlockColumn_);
    // One word holds 64 blocks, and a shift by 64 or more is undefined. Blocks from 64 on are not
    // remembered and go through prepareBlock at each question.
    if (index < 64)
        (readable ? readable_ : solid_) |= uint64_t(1) << index;
    if (!readable)
        return true;
    return sight ? grid_->isSightBitSet(x, y) : grid_->isCollisionBitSet(x, y);
}
