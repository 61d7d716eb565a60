/*
 * Ties the world map and the mini map to the running game. Each map gets a table of query
 * functions that look up the world, the client game and the front end at the time of the call and
 * give a neutral answer when one is absent. Cell pictures come from one image cache used by both
 * maps, with entities such as bridges taking precedence over the level's own tile. startUp makes
 * the cache and the maps and then hooks them into the frame and the mouse input; shutDown unhooks
 * them before it frees anything.
 */
#include "ui/Maps.h"

#include <cmath>
#include <map>
#include <tuple>

#include "client/ClientFrontEnd.h"
#include "client/ClientInput.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ResourceManager.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "ui/MapImages.h"
#include "ui/MiniMap.h"
#include "ui/WorldMap.h"
#include "world/Level.h"
#include "world/World.h"

namespace maps {
namespace {

// Owned here: made in startUp, deleted in shutDown and null outside that span, so the lookups test
// it first. The pointers it hands out also sit in entityImages and must not outlive it.
MapImages* images = nullptr;
// The solid kinds the uncovering's movement test checks against.
constexpr int movementMask = 21;

// Column and row are references so that the wrapped cell can come back together with its level; -1
// means there is no world.
int resolveCell(int level, int& column, int& row)
{
    const World* world = World::instance();
    return world ? world->wrapTileCoords(level, column, row) : -1;
}

// Entities that carry a map image (bridges, doors) by the cell they stand on,
// gathered again once per server update: a cell asks a table, not 1,500 replicas.
struct EntityImages {
    int update = -1;
    // Only compared, not followed: a new game that happens to have the same update count still
    // forces a new gathering.
    const GameClient* game = nullptr;
    // Keyed by level, column and row. The images belong to the cache.
    std::map<std::tuple<int, int, int>, const MapImage*> cells;
};
EntityImages entityImages;

const MapImage* entityCellImage(int level, int column, int row)
{
    const GameClient* game = GameClient::instance();
    const GameRules* rules = GameRules::instance();
    ResourceManager* resources = ResourceManager::instance();
    if (!game || !rules || !resources || !images)
        return nullptr;
    // The first lookup after a server update pays for the scan over all entity slots; later ones
    // cost a single search. An image that is not loaded yet is left out and gets its next chance
    // at the next update.
    if (entityImages.game != game || entityImages.update != game->getUpdatesApplied()) {
        entityImages.game = game;
        entityImages.update = game->getUpdatesApplied();
        entityImages.cells.clear();
        const float tile = rules->TileSize > 0.0f ? rules->TileSize : 1.0f;
        for (int i = 0; i < GameClient::maxEntities; ++i) {
            const EntityClient* entity = game->getEntity(i);
            if (!entity || !entity->usesMapShader() || !entity->mapShader.isValid() || entity->position.level < 0)
                continue;
            // Floor, not a plain cast, so that -0.5 falls in cell -1 and not in cell 0. With a
            // tile of 16, x = 33 gives cell 2, whose centre is 40; being 7 units off, that entity
            // is skipped.
            const int c = int(std::floor(entity->position.x / tile));
            const int r = int(std::floor(entity->position.y / tile));
            // Within 4 units of the cell's centre.
            const Vector2 centre((float(c) + 0.5f) * tile, (float(r) + 0.5f) * tile);
            if ((centre - Vector2(entity->position.x, entity->position.y)).length() > 4.0f)
                continue;
            // When two entities share a cell, the one in the higher slot replaces the other.
            if (const MapImage* image = images->find(resources->getResourceName(entity->mapShader)))
                entityImages.cells[{entity->position.level, c, r}] = image;
        }
    }
    const auto found = entityImages.cells.find({level, column, row});
    return found == entityImages.cells.end() ? nullptr : found->second;
}

// An entity's image hides the tile below it. Null covers both a cell without an image and one
// whose texture is not loaded yet.
const MapImage* cellImage(int level, int column, int row)
{
    if (const MapImage* image = entityCellImage(level, column, row))
        return image;
    World* world = World::instance();
    Level* l = world ? world->getLevel(level) : nullptr;
    if (!l || !images)
        return nullptr;
    const Level::MapTileShader shader = l->findMapTileShader(column, row);
    // A resource index takes the quick way through the table by index; only a tile without one is
    // looked up by name.
    if (shader.resource != -1)
        return images->findResource(shader.resource);
    return shader.name ? images->find(*shader.name) : nullptr;
}

// Callers must go by the result: place may have been written even when this returns false, as with
// a level of -1. The grid position is needed for the call alone and dropped.
bool playerPosition(Position& place)
{
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    const GameClient* game = GameClient::instance();
    Position grid;
    return client && game && client->isInGame() && game->getLocalPlayerPlace(place, grid) && place.level != -1;
}

WorldMapQueries worldMapQueries()
{
    WorldMapQueries q;
    q.getWorld = [](int& sizeId, uint32_t& seed, int& levelCount) {
        const World* world = World::instance();
        // A world without levels counts as no world, and the three outputs stay untouched.
        if (!world || world->getLevelCount() < 1)
            return false;
        sizeId = world->getWorldSizeId();
        seed = world->getWorldSeed();
        levelCount = world->getLevelCount();
        return true;
    };
    q.isLevelLoaded = [](int level) {
        const World* world = World::instance();
        return world && world->isLevelLoaded(level);
    };
    q.resolveCell = resolveCell;
    // In a game without line of sight every point counts as visible; with no game at all none
    // does.
    q.isVisible = [](const Position& point) {
        const GameClient* game = GameClient::instance();
        return game && (!game->usesLineOfSight() || game->isPositionVisible(point));
    };
    // The 1x1 level serves as the one colour of the whole cell. On false, rgb is left as it was.
    q.getCellColor = [](int level, int column, int row, uint8_t rgb[3]) {
        const MapImage* image = cellImage(level, column, row);
        if (!image || !image->valid)
            return false;
        rgb[0] = image->mip1[0];
        rgb[1] = image->mip1[1];
        rgb[2] = image->mip1[2];
        return true;
    };
    q.hasEntityImage = [](int level, int column, int row) { return entityCellImage(level, column, row) != nullptr; };
    q.getPlayerPosition = playerPosition;
    q.canUncover = [] {
        const ClientFrontEnd* client = ClientFrontEnd::instance();
        PlayerClient* player = client ? client->getPlayer() : nullptr;
        if (!player || player->isLostMode())
            return false;
        // A player standing where it could not walk (warped into a wall) uncovers nothing.
        return player->canMoveTo(player->getGridPosition(), movementMask);
    };
    return q;
}

MiniMapQueries miniMapQueries()
{
    MiniMapQueries q;
    q.resolveCell = resolveCell;
    // Passes on images that are not valid as well; MapImage::level gives null for those and the
    // mini map paints the cell black.
    q.getCellImage = cellImage;
    q.getExplored = [](int level, int column, int row) {
        const WorldMap* map = WorldMap::instance();
        return map ? map->getExploredValue(level, column, row, false) : 0.0f;
    };
    return q;
}

}  // namespace

// The order matters: the queries read the image cache, each map has its queries before init runs,
// and the hooks are set once both maps exist.
void startUp()
{
    images = new MapImages();
    WorldMap::create();
    WorldMap* worldMap = WorldMap::instance();
    worldMap->setQueries(worldMapQueries());
    worldMap->init();
    MiniMap::create();
    MiniMap* miniMap = MiniMap::instance();
    miniMap->setQueries(miniMapQueries());
    if (const GameRules* rules = GameRules::instance())
        miniMap->setTileSize(rules->TileSize);
    miniMap->init();

    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        FrameSystems& frame = graphics->frameSystems();
        frame.updateWorldMap = [] {
            if (WorldMap* m = WorldMap::instance())
                m->update();
        };
        frame.isWorldMapOpen = [] { return WorldMap::instance() && WorldMap::instance()->isOpen(); };
        frame.drawWorldMap = [] {
            if (WorldMap* m = WorldMap::instance())
                m->draw();
        };
        frame.drawMiniMap = [] {
            if (MiniMap* m = MiniMap::instance())
                m->draw();
        };
        frame.getExploredValue = [](const Position& point) {
            const WorldMap* m = WorldMap::instance();
            return m ? m->getExploredValueAt(point) : 0.0f;
        };
        frame.recreateMapTextures = [] {
            if (WorldMap* m = WorldMap::instance())
                m->recreateTextures();
            if (MiniMap* m = MiniMap::instance())
                m->createMapTexture();
        };
    }
    // The result tells the input routing whether the world map took the click; without a map it is
    // false.
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->inputTakers().worldMapButton = [](int button, bool down, int x, int y) {
            WorldMap* m = WorldMap::instance();
            return m && m->handleMouseButton(button, down, x, y);
        };
}

// Hooks go first, so that neither the frame nor the input can call into a map being destroyed. The
// maps then go in the reverse order of their making, and the image cache after them, because their
// queries read it.
void shutDown()
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        FrameSystems& frame = graphics->frameSystems();
        frame.updateWorldMap = nullptr;
        frame.isWorldMapOpen = nullptr;
        frame.drawWorldMap = nullptr;
        frame.drawMiniMap = nullptr;
        frame.getExploredValue = nullptr;
        frame.recreateMapTextures = nullptr;
    }
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->inputTakers().worldMapButton = nullptr;
    MiniMap::destroy();
    WorldMap::destroy();
    delete images;
    images = nullptr;
    // Its cells point into the deleted cache. Left in place, they could be returned after another
    // startUp if the game and the update count still matched.
    entityImages = EntityImages();
}

}  // namespace maps
