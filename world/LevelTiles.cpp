// Level: what is drawn on each tile. The ground of a tile blends with its
// eight neighbours (also across the level's sides), its object keeps the
// facing and size it was first given until the level is unloaded, and the
// maps show a shader per tile. Both caches live in the level's loaded data.

#include "world/Level.h"

#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "world/Area.h"
#include "world/World.h"

namespace {

// Without rules the size is 0, here and for the height, so insideLevel() refuses every coordinate
// and its callers stop before indexing a tile array.
int levelTileWidth()
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->LevelTileWidth : 0;
}

int levelTileHeight()
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->LevelTileHeight : 0;
}

bool insideLevel(int x, int y)
{
    return x >= 0 && y >= 0 && x < levelTileWidth() && y < levelTileHeight();
}

// The model behind a handle once it has loaded; null before, and for a record
// that never loads (asking for that one would end the program).
const ModelResource* loadedModel(const ResourceHandle& handle)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!manager || !handle.isValid())
        return nullptr;
    return dynamic_cast<const ModelResource*>(manager->getLoadedResource(handle.getIndex()));
}

String resourceName(int index)
{
    ResourceManager* manager = ResourceManager::instance();
    return manager && index >= 0 && index < manager->getRecordCount() ? manager->getResourceNameByIndex(index)
                                                                      : String();
}

}

LevelLoadedData* Level::readyData()
{
    if (needsPrepare())
        prepare();
    return loadedData;
}

AreaResource* Level::getTileResource() const
{
    return const_cast<AreaResource*>(getAreaResource());
}

// Tiles are stored by rows: with a width of 10, tile (3, 2) is element 23. The result points into
// that array, so it must not be kept past clearTiles() or applyGroundDetail(), which empty it.
const Tile* Level::getTile(int x, int y)
{
    LevelLoadedData* data = readyData();
    if (!data || !insideLevel(x, y))
        return nullptr;
    if (data->tiles.empty())
        data->tiles.resize(size_t(levelTileWidth() * levelTileHeight()));
    Tile& tile = data->tiles[size_t(x + y * levelTileWidth())];
    if (!tile.computed)
        computeTile(x, y);
    return &tile;
}

// Needs loadedData and a sized tile array, which getTile() sees to first. It collects the shaders
// of the 3 by 3 tiles around this one, lets blendTile() turn them into layers and corner weights,
// then finds one shader for that list of layers.
void Level::computeTile(int x, int y)
{
    GroundShaderSource* source = GroundShaderSource::instance();
    const AreaResource* resource = getTileResource();
    const BlockLayout& layout = loadedData->layout;
    TileNeighbourhood around;
    GroundBlendInfo* blending = loadedData->tileBlending;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Row by row from the lowest x and y: (-1, -1) is 0, the tile itself is 4 and (1, 1)
            // is 8.
            const int k = 3 * (dy + 1) + (dx + 1);
            const int tx = x + dx, ty = y + dy;
            int shader = -1;
            // Without an override the world answers, so a tile at the side sees the next level's
            // ground. An override laid out on the grid stops at the level's own sides.
            if (!loadedData->overrideResource) {
                if (World* world = World::instance())
                    shader = world->getEdgeTileShader(index, tx, ty, true);
            } else if (layout.overrideUsesGrid()) {
                shader = insideLevel(tx, ty) ? getTileShader(tx, ty) : -1;
            } else if (resource) {
                // One block shown alone: only its own tiles count.
                const int block = layout.getOverrideBlock();
                shader = resource->getShaderHandle(resource->getTileShader(block, tx, ty));
            }
            around.shaders[k] = shader;
            // The pointers lead into the level's shared tileBlending, which the next computed tile
            // uses again, so they are good only for the blendTile() call below.
            if (shader != -1 && source && source->getBlendInfo(shader, blending[k]))
                around.blending[k] = &blending[k];
        }

    Tile& tile = loadedData->tiles[size_t(x + y * levelTileWidth())];
    Array<int>& layers = loadedData->tileLayers;
    blendTile(around, layers, tile.cornerWeights);
    // A lone -1 layer leaves no ground to draw. The tile still counts as computed, so nothing is
    // looked up again until it is invalidated or cleared.
    if ((layers.size() == 1 && layers[0] == -1) || !source) {
        tile.shader.release();
    } else {
        // Tiles with the same layers share one blended shader; the corner weights stay with each
        // tile.
        const auto known = loadedData->blendedShaders.find(layers);
        if (known != loadedData->blendedShaders.end()) {
            tile.shader = known->second;
        } else {
            source->getBlendedTileShader(layers, tile.shader);
            loadedData->blendedShaders.emplace(layers, tile.shader);
        }
    }
    tile.computed = true;
}

// A tile's blend depends on its neighbours, so a change at (5, 5) resets x and y from 4 to 6, and
// one at (0, 0) at most four tiles. Blended shaders stay cached, since they are keyed by layers
// and not by place.
void Level::invalidateTilesAround(int x, int y)
{
    if (!loadedData || loadedData->tiles.empty())
        return;
    ++drawRevision_;
    for (int ty = y - 1; ty <= y + 1; ++ty)
        for (int tx = x - 1; tx <= x + 1; ++tx) {
            if (!insideLevel(tx, ty))
                continue;
            Tile& tile = loadedData->tiles[size_t(tx + ty * levelTileWidth())];
            tile.computed = false;
            for (CornerWeights& weights : tile.cornerWeights)
                weights.clear();
            tile.shader.release();
        }
}

// Leaves objectCaches alone, so objects keep their facing and scale when the ground is computed
// again.
void Level::clearTiles()
{
    if (loadedData) {
        loadedData->tiles.clear();
        loadedData->blendedShaders.clear();
    }
    ++drawRevision_;
}

void Level::applyGroundDetail()
{
    if (!loadedData)
        return;
    loadedData->tiles.clear();
    // Must go together with the tiles: computeTile() would otherwise find the old handle for an
    // unchanged list of layers.
    loadedData->blendedShaders.clear();
    ++drawRevision_;
    if (AreaResource* resource = getTileResource())
        resource->applyGroundDetail();
}

// Gives the handle index of the tile's own shader, before blending, or -1 outside the level or
// without data. It may prepare the level, so World::getEdgeTileShader() checks isLoaded() before
// asking a neighbour.
int Level::getTileShader(int x, int y)
{
    LevelLoadedData* data = readyData();
    const AreaResource* resource = getTileResource();
    if (!data || !resource || !insideLevel(x, y))
        return -1;
    int column = 0, row = 0, block = 0, blockX = 0, blockY = 0;
    tileToBlock(x, y, column, row, block, blockX, blockY);
    return resource->getShaderHandle(resource->getTileShader(data->layout.getShownBlock(block), blockX, blockY));
}

// The shader is fetched on first use and its handle kept in loadedData. This does not prepare the
// level: without loaded data it gives -1.
int Level::getDefaultShaderHandle()
{
    GroundShaderSource* source = GroundShaderSource::instance();
    if (!loadedData || !source)
        return -1;
    if (!loadedData->defaultShader.isValid())
        source->getShader(getDefaultShader(), loadedData->defaultShader);
    return loadedData->defaultShader.getIndex();
}

String Level::getMapTileShader(int x, int y)
{
    const MapTileShader found = findMapTileShader(x, y);
    if (found.resource != -1)
        return resourceName(found.resource);
    return found.name ? *found.name : String();
}

// Answers with either a resource index or a borrowed name. A blocked tile is first tested for an
// unreachable block, then for its object's model; when neither settles it, the ground shader does.
Level::MapTileShader Level::findMapTileShader(int x, int y)
{
    LevelLoadedData* data = readyData();
    const AreaResource* resource = getTileResource();
    if (!data || !resource || !insideLevel(x, y))
        return {};
    const int cellsPerTile = getCollisionGridSize().cellsPerTile;
    // One cell stands for the tile: with 3 cells per tile, tile (2, 1) asks cell (7, 4), its
    // middle one. If that cell is open, the tile's object is not considered.
    if (isCellBlocked(x * cellsPerTile + 1, y * cellsPerTile + 1)) {
        int column = 0, row = 0, block = 0, blockX = 0, blockY = 0;
        tileToBlock(x, y, column, row, block, blockX, blockY);
        if (!data->layout.getReachBits().empty() && !data->layout.isBlockReachable(column, row))
            return {-1, &getDefaultMapShader()};
        const uint8_t object = data->collision.getTileObject(x, y);
        if (object != CollisionGrid::noTileObject) {
            // A model that has not loaded yet is passed over, so the ground shows until it is
            // there.
            if (const ModelResource* model = loadedModel(resource->getObjectHandle(object))) {
                if (model->getSettings().useDefaultMapShader)
                    return {-1, &getDefaultMapShader()};
                if (model->getMapShaderHandle().isValid())
                    return {model->getMapShaderHandle().getIndex(), nullptr};
            }
        }
    }
    int column = 0, row = 0, block = 0, blockX = 0, blockY = 0;
    tileToBlock(x, y, column, row, block, blockX, blockY);
    const int shader = resource->getTileShader(data->layout.getShownBlock(block), blockX, blockY);
    // Before the renderer has loaded the shaders, the file's name stands for them.
    const int handle = resource->getShaderHandle(shader);
    if (handle != -1)
        return {handle, nullptr};
    return {-1, &resource->getShaderName(shader)};
}

// On failure the model is released, so a handle the caller reuses does not keep the previous
// tile's model.
int Level::getTileObject(int x, int y, ResourceHandle& model, int& facing)
{
    LevelLoadedData* data = readyData();
    const AreaResource* resource = getTileResource();
    if (!data || !resource || !insideLevel(x, y)) {
        model.release();
        return -1;
    }
    int column = 0, row = 0, block = 0, blockX = 0, blockY = 0;
    tileToBlock(x, y, column, row, block, blockX, blockY);
    const int object = resource->getTileObject(data->layout.getShownBlock(block), blockX, blockY, facing);
    if (object == -1) {
        model.release();
        return -1;
    }
    model.loadResource(resource->getObjectHandle(object));
    return object;
}

const LevelObjectCache* Level::getObjectCache(int x, int y, ResourceHandle& model)
{
    int facing = 4;
    // Finding an object also proves that loadedData is set, which is why it is used below without
    // a test.
    if (getTileObject(x, y, model, facing) == -1)
        return nullptr;
    Array<LevelObjectCache>& caches = loadedData->objectCaches;
    if (caches.empty())
        caches.resize(size_t(levelTileWidth() * levelTileHeight()));
    LevelObjectCache& cache = caches[size_t(x + y * levelTileWidth())];
    // Random facing and scale are drawn once; later calls return the stored values, so the object
    // does not change from draw to draw.
    if (!cache.initialized) {
        cache.initialized = true;
        cache.facing = facing;
        cache.scale = 1.0f;
        cache.alpha = 1.0f;
        if (const ModelResource* found = loadedModel(model)) {
            const ModelSettings& settings = found->getSettings();
            if (settings.randomRotation)
                cache.facing = Random::getInt(8, 0);
            if (settings.randomScaling)
                cache.scale = Random::getFloatRange(settings.randomScaleLow, settings.randomScaleHigh, 0);
        }
    }
    return &cache;
}

int World::getEdgeTileShader(int id, int tileX, int tileY, bool useDefault) const
{
    Level* level = getLevel(id);
    if (!level)
        return -1;
    const int holder = wrapTileCoords(id, tileX, tileY);
    Level* other = holder >= 0 ? getLevel(holder) : nullptr;
    // A neighbour that is not loaded shows nothing yet: the level's own default stands in.
    if (other && other->isLoaded())
        return other->getTileShader(tileX, tileY);
    return useDefault ? level->getDefaultShaderHandle() : -1;
}

// Both outputs are cleared first, so an early return leaves no object from an earlier cell. A tile
// with a null object is normal: nothing stands on it.
const Tile* World::getCellTile(int id, int tileX, int tileY, ResourceHandle& objectModel,
                               const LevelObjectCache*& object) const
{
    object = nullptr;
    objectModel.release();
    const int holder = getLevel(id) ? wrapTileCoords(id, tileX, tileY) : -1;
    Level* level = getLevel(holder);
    // Drawing never loads a level: one the viewers do not hold shows nothing.
    if (!level || !level->isLoaded())
        return nullptr;
    const Tile* tile = level->getTile(tileX, tileY);
    if (tile)
        object = level->getObjectCache(tileX, tileY, objectModel);
    return tile;
}
