#pragma once
// What each ground cell of a level draws, resolved once and kept: the
// blended and the plain ground shader, the tile and the object standing on
// it. The frame then draws the visible cells with no resource lookup, lock,
// name copy or cast. A level's cells are looked up again when its tiles
// change (Level::getDrawRevision) or when any resource record changes
// (ResourceManager::getChangeSerial): a shader or model that has loaded since
// shows from then on, and one unloaded is no longer pointed at.
//
// Nothing here waits for the loader: a shader counts as ready only when it
// and the textures of its stages have loaded, so a frame draws what has
// arrived and the rest shows a frame later.

#include <cstdint>

#include "foundation/Containers.h"

class Level;
class ModelResource;
class Shader;
class World;
struct LevelObjectCache;
struct Tile;

struct GroundDrawCell {
    // The tile's blended ground, null until it and its textures have loaded.
    Shader* blended = nullptr;
    // The cell's own ground, its level's default or the level's first cell's; null until ready.
    Shader* plain = nullptr;
    const Tile* tile = nullptr;
    // The object on the cell and its look; the model is null until loaded.
    const LevelObjectCache* objectCache = nullptr;
    ModelResource* object = nullptr;
    bool resolved = false;
};

class GroundDrawCache {
public:
    // The cell of a level at a column and row that may lie beyond its sides
    // (then the neighbouring level's cell); null while there is nothing to draw.
    const GroundDrawCell* getCell(World& world, int level, int column, int row);
    // The cells of one row from firstColumn up to endColumn, as getCell
    // gives each, into out (emptied first): the checks of a level are made
    // once for the columns that lie in it.
    void getRow(World& world, int level, int row, int firstColumn, int endColumn, Array<const GroundDrawCell*>& out);
    // Forgets everything (a new world).
    void clear();
    // How many cells were looked up since the start: a steady frame adds none.
    int64_t getLookupCount() const { return lookups_; }

    // A shader whose record and stage textures have all loaded; null otherwise.
    static Shader* readyShader(int resourceIndex);

private:
    struct LevelCells {
        const Level* level = nullptr;
        uint32_t revision = 0;
        uint64_t serial = 0;
        int width = 0;
        Array<GroundDrawCell> cells;
    };

    // The cells of the level that holds a column and row (both made the
    // level's own), ready for use; null while it draws nothing there.
    LevelCells* prepareLevel(World& world, int level, int& column, int& row, Level*& held);
    const GroundDrawCell* cellOf(LevelCells& cells, Level& held, int column, int row);
    void resolve(Level& level, int x, int y, GroundDrawCell& cell);

    Array<LevelCells> levels_;
    int64_t lookups_ = 0;
};
