/*
 * Keeps, for each level, a grid of cells holding the shaders, tile and object model that ground
 * drawing needs, so that they are looked up once and not every frame. Both ways in, for one cell
 * or for a run of columns, first prepare the level, which wraps the coordinates and resets the
 * grid if anything it was built from has changed, and then fill a cell the first time it is asked
 * for. The results point into the stored grids, whose contents a later reset or clear replaces, so
 * they are not for keeping.
 */
#include "render/GroundDrawCache.h"

#include <algorithm>

#include "foundation/ResourceManager.h"
#include "render/Shader.h"
#include "render/TextureResource.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

// A handle that names nothing counts as loaded, so a stage without a texture does not hold its
// shader back.
bool textureLoaded(ResourceManager& manager, const ResourceHandle& handle)
{
    return !handle.isValid() || manager.getLoadedResource(handle.getIndex()) != nullptr;
}

}

// Gives the shader only when it and every texture its stages name, animation frames included, are
// loaded; one missing frame yields null.
Shader* GroundDrawCache::readyShader(int resourceIndex)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!manager || resourceIndex < 0)
        return nullptr;
    auto* shader = dynamic_cast<Shader*>(manager->getLoadedResource(resourceIndex));
    if (!shader)
        return nullptr;
    for (const ShaderStage* stage : shader->stages) {
        if (!stage)
            continue;
        if (!textureLoaded(*manager, stage->texture))
            return nullptr;
        for (const ResourceHandle& frame : stage->animationTextures)
            if (!textureLoaded(*manager, frame))
                return nullptr;
    }
    return shader;
}

void GroundDrawCache::clear()
{
    levels_.clear();
}

// The coordinates are taken by value because preparing the level rewrites them into the holding
// level's own.
const GroundDrawCell* GroundDrawCache::getCell(World& world, int level, int column, int row)
{
    Level* held = nullptr;
    LevelCells* cells = prepareLevel(world, level, column, row, held);
    return cells ? cellOf(*cells, *held, column, row) : nullptr;
}

void GroundDrawCache::getRow(World& world, int level, int row, int firstColumn, int endColumn,
                             Array<const GroundDrawCell*>& out)
{
    out.clear();
    const GameRules* rules = GameRules::instance();
    const int width = rules ? rules->LevelTileWidth : 0;
    int column = firstColumn;
    while (column < endColumn) {
        // The columns that wrap alike: one level holds them all, or none does.
        int spanEnd = endColumn;
        // With a width of 100, columns -5 to 104 split at 0 and 100 into three spans, each
        // prepared once.
        for (const int edge : {-width, 0, width, 2 * width})
            if (column < edge) {
                spanEnd = std::min(spanEnd, edge);
                break;
            }
        int ownColumn = column;
        int ownRow = row;
        Level* held = nullptr;
        LevelCells* cells = prepareLevel(world, level, ownColumn, ownRow, held);
        for (; column < spanEnd; ++column, ++ownColumn) {
            // A cell whose look changed its level starts the level again, as
            // getCell does, for each cell after it.
            if (!cells) {
                // Here a null held means the level cannot be drawn, so the whole span is null;
                // otherwise the grid was dropped partway along the row.
                out.push_back(held ? getCell(world, level, column, row) : nullptr);
                continue;
            }
            out.push_back(cellOf(*cells, *held, ownColumn, ownRow));
            if (cells->level != held)
                cells = nullptr;
        }
    }
}

// On success column and row are the holder's own and held is set; on failure both held and the
// result are null.
GroundDrawCache::LevelCells* GroundDrawCache::prepareLevel(World& world, int level, int& column, int& row, Level*& held)
{
    const int holder = world.wrapTileCoords(level, column, row);
    held = world.getLevel(holder);
    const GameRules* rules = GameRules::instance();
    // Drawing never loads a level, nor waits for one's area file.
    if (!held || !held->isLoaded() || !rules || !held->canAnswerTilesWithoutWait()) {
        held = nullptr;
        return nullptr;
    }
    const int width = rules->LevelTileWidth;
    const int height = rules->LevelTileHeight;
    if (column < 0 || row < 0 || column >= width || row >= height) {
        held = nullptr;
        return nullptr;
    }
    if (size_t(holder) >= levels_.size())
        levels_.resize(size_t(holder) + 1);
    LevelCells& cells = levels_[size_t(holder)];
    ResourceManager* manager = ResourceManager::instance();
    const uint64_t serial = manager ? manager->getChangeSerial() : 0;
    // A shader or model found not ready is stored as null, so the serial must be compared too, or
    // the cell would stay empty after resources change.
    if (cells.level != held || cells.revision != held->getDrawRevision() || cells.serial != serial ||
        cells.width != width || cells.cells.size() != size_t(width) * size_t(height)) {
        cells.level = held;
        cells.revision = held->getDrawRevision();
        cells.serial = serial;
        cells.width = width;
        // Keeps its storage: a level seen again allocates nothing.
        cells.cells.assign(size_t(width) * size_t(height), GroundDrawCell());
    }
    return &cells;
}

const GroundDrawCell* GroundDrawCache::cellOf(LevelCells& cells, Level& held, int column, int row)
{
    // Rows lie one after another: at width 100, column 3 of row 2 is element 203.
    GroundDrawCell& cell = cells.cells[size_t(column) + size_t(row) * size_t(cells.width)];
    if (!cell.resolved) {
        resolve(held, column, row, cell);
        // Preparing the level may have changed what it shows: look again next frame.
        if (cells.revision != held.getDrawRevision())
            cells.level = nullptr;
    }
    return &cell;
}

void GroundDrawCache::resolve(Level& level, int x, int y, GroundDrawCell& cell)
{
    ++lookups_;
    cell = GroundDrawCell();
    // Set before the early return, so a cell without a tile is not looked up again on every
    // request.
    cell.resolved = true;
    cell.tile = level.getTile(x, y);
    if (!cell.tile)
        return;
    cell.blended = cell.tile->shader.isValid() ? readyShader(cell.tile->shader.getIndex()) : nullptr;
    // The cell's own ground, or its level's default where it has none, or the
    // ground of the level's first cell.
    int shader = level.getTileShader(x, y);
    if (shader == -1)
        shader = level.getDefaultShaderHandle();
    if (shader == -1)
        shader = level.getTileShader(0, 0);
    // If all three sources gave -1, the negative index makes this null.
    cell.plain = readyShader(shader);
    ResourceHandle model;
    cell.objectCache = level.getObjectCache(x, y, model);
    if (cell.objectCache && model.isValid())
        if (ResourceManager* manager = ResourceManager::instance())
            cell.object = dynamic_cast<ModelResource*>(manager->getLoadedResource(model.getIndex()));
}
