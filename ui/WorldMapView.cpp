// The open world map: the window and its bars, the layout of the level
// images on the world's grid, the markers, drawing and the mouse.
//
// The view is drawn flat in interface space: each level is a square of
// levelSquare units placed by its grid column and row, north up; the bars
// scroll it in steps of scrollStep units and the left button drags it.

#include <algorithm>
#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenDrawing.h"
#include "render/Shader.h"
#include "render/TextureResource.h"
#include "rules/GameRules.h"
#include "ui/MiniMap.h"
#include "ui/UIMenu.h"
#include "ui/UIScrollBar.h"
#include "ui/UISystem.h"
#include "ui/WorldMap.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

constexpr float levelSquare = 256.0f;
constexpr float scrollStep = 4.0f;
// Pointer movement is divided by this before it reaches a bar's thumb; the view itself moves by
// whole scroll steps instead.
constexpr float dragDivisor = 2.15f;
constexpr int visibleSteps = 60;
// A marker must be nearer to the pointer than this, in interface units, to be highlighted; at
// exactly 10 it is not.
constexpr float highlightDistance = 10.0f;
// Teleport mode: the player picks where to go.
constexpr int teleportActionMode = 14;

// Declared here because draw calls it before its definition, which stands in a later unnamed
// namespace. Both blocks are the same namespace, so the two signatures must stay alike.
void drawCovenantKey(ScreenDrawing& drawing, const GraphicsSystem& graphics, const ResourceHandle& keyFont);

// Gives null for an invalid handle and also for a resource that is not a shader, since
// dynamic_cast on a pointer yields null on a mismatch.
const Shader* shaderOf(const ResourceHandle& handle)
{
    return handle.isValid() ? dynamic_cast<const Shader*>(handle.getResource()) : nullptr;
}

Color namedColor(ColorType type)
{
    return Color(int(type));
}

bool inTeleportMode()
{
    const PlayerClient* player = localPlayer();
    return player && player->getActionMode() == teleportActionMode;
}

}  // namespace

// No separate open flag is kept: the variable decides, update brings the menu stack into line with
// it, and a teleport click closes the map by setting it to 0.
bool WorldMap::isOpen() const
{
    return drawWorldMapVar_.isValid(false) && drawWorldMapVar_.getInt() != 0;
}

// The offset counts level numbers from the player's own level: on level 5 an offset of 1 views
// level 6. Without a player position the offset alone serves as the level number.
int WorldMap::getViewedLevel() const
{
    Position player;
    if (!queries_.getPlayerPosition || !queries_.getPlayerPosition(player))
        return levelOffset_;
    return player.level + levelOffset_;
}

// The pointers are cleared first, so that without a UISystem none is left aimed at an old widget.
// Zeroing the ranges matters too: layOutView calls setRange only when its figure changes, and as
// that figure is at least 64, newly found bars are sure to get their range.
void WorldMap::rebuildUI()
{
    verticalRange_ = 0;
    horizontalRange_ = 0;
    window_ = nullptr;
    verticalScrollBar_ = nullptr;
    horizontalScrollBar_ = nullptr;
    UISystem* ui = UISystem::instance();
    if (!ui)
        return;
    window_ = ui->findMenu("WorldMap");
    verticalScrollBar_ = dynamic_cast<UIScrollBar*>(ui->findWidget("WorldMap::VerticalScrollBar"));
    horizontalScrollBar_ = dynamic_cast<UIScrollBar*>(ui->findWidget("WorldMap::HorizontalScrollBar"));
}

// The id goes back to -1, the mark for no texture that uploadLevel tests, even when no uploader is
// there to delete it.
void WorldMap::releaseTexture(LevelMap& map)
{
    if (map.textureId >= 0)
        if (TextureUploader* textures = TextureUploader::instance())
            textures->deleteTexture(map.textureId);
    map.textureId = -1;
}

// Forgets the ids without deleting anything, unlike releaseTexture, so it fits only where the
// textures themselves are already gone. The pixels stay, and uploadLevel makes new textures from
// them at the next draw.
void WorldMap::recreateTextures()
{
    for (LevelMap* map : levelMaps_)
        if (map)
            map->textureId = -1;
}

// Called by draw for each shown level in every frame. The first call creates the texture; later
// ones send the whole image again into the same one, so a change to the pixels shows at the next
// draw.
void WorldMap::uploadLevel(LevelMap& map)
{
    TextureUploader* textures = TextureUploader::instance();
    if (!textures || map.pixels.empty())
        return;
    if (map.textureId < 0) {
        map.textureId = textures->createTexture(map.pixels.data(), int64_t(map.pixels.size()), mapSide_, mapSide_,
                                                GL_RGBA, 1);
        return;
    }
    // Binding comes first because TexImage2D writes to whichever texture is bound. It reads
    // mapSide_ by mapSide_ texels of four bytes, so pixels must hold that much: a side of 256
    // needs 262144 bytes.
    textures->bindTexture(map.textureId);
    gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mapSide_, mapSide_, 0, GL_RGBA, GL_UNSIGNED_BYTE, map.pixels.data());
}

// ---------------------------------------------------------------- the frame

void WorldMap::update()
{
    resetIfWorldChanged();
    if (worldSizeId_ == -1)
        return;
    UISystem* ui = UISystem::instance();
    // Comparing with isPushed in every frame lets the menu stack follow the variable whoever
    // changed it, without pushing the window twice.
    if (isOpen()) {
        if (ui && window_ && !window_->isPushed())
            ui->pushMenu(window_);
    } else {
        if (ui && window_ && window_->isPushed())
            ui->removeMenuFromStack(window_);
        // Repeated in each frame the map is closed, so that it opens centred on the player's own
        // level, whatever was dragged or viewed before.
        needsLayout_ = true;
        levelOffset_ = 0;
    }
    // A reveal waits until its level is loaded, and at most one is done per frame. The level
    // leaves the list before revealLevel runs, and the break ends the loop because the removal has
    // changed the entries it walks over. Without an isLevelLoaded query they all keep waiting.
    for (size_t i = 0; i < pendingReveals_.size(); ++i) {
        const int level = pendingReveals_[i];
        if (queries_.isLevelLoaded && queries_.isLevelLoaded(level)) {
            pendingReveals_.removeAtIndex(int(i));
            revealLevel(level);
            break;
        }
    }
    Position player;
    if (!queries_.getPlayerPosition || !queries_.getPlayerPosition(player) || player.level == -1)
        return;
    // Movement is polled: the held button is replayed as another press at the present pointer
    // position, which handleMouseButton takes as a move because dragging_ is already set. Without
    // a UISystem the last position is replayed, which moves nothing.
    if (dragging_) {
        if (isOpen()) {
            int x = lastMouseX_, y = lastMouseY_;
            if (ui)
                ui->getMousePosition(x, y);
            handleMouseButton(0, true, x, y);
        } else {
            // The map was closed with the button still down. handleMouseButton turns events away
            // while closed, so the release would not end the drag; it has to end here.
            dragging_ = false;
            if (ClientFrontEnd* client = ClientFrontEnd::instance())
                client->clearMouseHandler();
        }
    }
    readBars();
    // An unset canUncover counts as permission; only a query that answers no stops the uncovering.
    if (queries_.canUncover && !queries_.canUncover())
        return;
    uncoverAround(player);
}

void WorldMap::readBars()
{
    // The view scrolls by dragging; the bars only show where it is.
    lastVerticalPosition_ = verticalScrollBar_ ? verticalScrollBar_->getPosition() : -1;
    lastHorizontalPosition_ = horizontalScrollBar_ ? horizontalScrollBar_->getPosition() : -1;
}

// Relies on singleLevelMode_, which layOutView settles early in draw. On the grid a level shows
// when it shares the viewed level's layer and has a cell; a negative column or row means it has
// none. Numbers outside the world are refused, so draw can pass marker levels unchecked.
bool WorldMap::isLevelShown(int level) const
{
    const World* world = World::instance();
    if (!world || level < 0 || level >= world->getLevelCount())
        return false;
    if (singleLevelMode_)
        return level == getViewedLevel();
    int column = 0, row = 0, layer = 0, viewedColumn = 0, viewedRow = 0, viewedLayer = 0;
    world->getLevelGridPosition(level, column, row, layer);
    world->getLevelGridPosition(getViewedLevel(), viewedColumn, viewedRow, viewedLayer);
    return layer == viewedLayer && column >= 0 && row >= 0;
}

// Turns a point in a level's own units into interface space: the cell's distance from the base
// cell plus the point's share of the level, less the scrolled steps. One column right of the base,
// halfway across, with no scrolling, gives 256 + 128 - 128 = 256 units right of the middle. With
// shifted set, the half square is not taken off, so point (0, 0) lands on the square's centre.
Vector2 WorldMap::getMapPoint(int level, const Position& /*player*/, const Vector2& point, bool shifted) const
{
    int column = 0, row = 0, layer = 0;
    if (const World* world = World::instance(); world && !singleLevelMode_)
        world->getLevelGridPosition(level, column, row, layer);
    // A level shown alone has no cell of its own, so it is put on the base cell and the column and
    // row differences become zero.
    if (singleLevelMode_)
        column = baseGridColumn_, row = baseGridRow_;
    const float width = geometry_.tileSize * float(geometry_.tilesWide);
    const float height = geometry_.tileSize * float(geometry_.tilesHigh);
    float x = float(column - baseGridColumn_) * levelSquare + point.x / width * levelSquare;
    float y = float(row - baseGridRow_) * levelSquare + point.y / height * levelSquare;
    if (!shifted) {
        x -= levelSquare / 2.0f;
        y -= levelSquare / 2.0f;
    }
    x -= scrollStep * float(horizontalOffset_);
    y -= scrollStep * float(verticalOffset_);
    // Interface space: the window's middle, north up.
    Vector2 middle(320.0f, 240.0f);
    // A window that is missing or has no size leaves the middle of a 640 by 480 screen in use.
    if (window_ && window_->getSize().x > 0.0f && window_->getSize().y > 0.0f)
        middle = window_->getPosition() + window_->getSize() * 0.5f;
    return Vector2(middle.x + x, middle.y - y);
}

// Mode and bar ranges are settled at every draw, but the offsets only while needsLayout_ is set;
// otherwise each frame would undo the player's dragging.
void WorldMap::layOutView(const Position& player)
{
    const World* world = World::instance();
    const int viewed = getViewedLevel();
    int viewedColumn = 0, viewedRow = 0, viewedLayer = 0;
    if (world)
        world->getLevelGridPosition(viewed, viewedColumn, viewedRow, viewedLayer);
    singleLevelMode_ = viewedColumn < 0 || viewedRow < 0;

    // Scroll ranges: a third of the steps lie before the base so levels left of or below it fit.
    int largest = 0;
    // Only levels on the viewed layer that have a map, or hold a gate or quest of the player,
    // widen the range. The maxima start at 0, so levels left of or below the base add nothing.
    if (!singleLevelMode_ && world) {
        int columns = 0, rows = 0;
        for (int level = 0; level < world->getLevelCount(); ++level) {
            int column = 0, row = 0, layer = 0;
            world->getLevelGridPosition(level, column, row, layer);
            const PlayerClient* local = localPlayer();
            if (layer != viewedLayer ||
                !(findLevelMap(level) || (local && (local->hasGate(level) || local->hasQuestOnLevel(level)))))
                continue;
            columns = std::max(columns, column - baseGridColumn_);
            rows = std::max(rows, row - baseGridRow_);
        }
        largest = columns + rows;
    }
    // With the farthest level two columns and one row away, largest is 3 and n is (1536 + 1024) /
    // 16 = 160, so each bar gets a range of 480. With nothing beyond the base n is 64. Both bars
    // share n.
    const int n = (largest * 512 + 1024) / 16;
    if (n != verticalRange_) {
        verticalRange_ = n;
        if (verticalScrollBar_)
            verticalScrollBar_->setRange(3 * n, visibleSteps);
    }
    if (n != horizontalRange_) {
        horizontalRange_ = n;
        if (horizontalScrollBar_)
            horizontalScrollBar_->setRange(3 * n, visibleSteps);
    }
    if (needsLayout_) {
        const int dx = singleLevelMode_ ? 0 : viewedColumn - baseGridColumn_;
        const int dy = singleLevelMode_ ? 0 : viewedRow - baseGridRow_;
        const float width = geometry_.tileSize * float(geometry_.tilesWide);
        const float height = geometry_.tileSize * float(geometry_.tilesHigh);
        // The player's place in grid units, or the square's centre when another level is viewed.
        // One column right and halfway across gives 256 + 128 = 384; the lines below make (384 -
        // 128) / 4 = 64 steps of it, which getMapPoint takes off again, so the player lands in the
        // middle.
        const float x = float(dx) * levelSquare + (player.level == viewed ? player.x / width * levelSquare : 128.0f);
        const float y = float(dy) * levelSquare + (player.level == viewed ? player.y / height * levelSquare : 128.0f);
        // floor rounds down below zero too, where a cast would round towards zero: -6.5 steps
        // become -7. The player is thus off the middle by less than one step, on the same side
        // everywhere.
        horizontalOffset_ = int(std::floor((x - levelSquare / 2.0f) / scrollStep));
        verticalOffset_ = int(std::floor((y - levelSquare / 2.0f) / scrollStep));
        // The thumbs go to the middle; from there they move the view.
        if (horizontalScrollBar_)
            horizontalScrollBar_->setPosition(horizontalRange_);
        if (verticalScrollBar_)
            verticalScrollBar_->setPosition(verticalRange_);
        lastHorizontalPosition_ = horizontalScrollBar_ ? horizontalScrollBar_->getPosition() : -1;
        lastVerticalPosition_ = verticalScrollBar_ ? verticalScrollBar_->getPosition() : -1;
    }
}

// Rebuilds the whole list at each draw, so a marker's number holds only until the next one. A
// marker's index is what a teleport command carries, and -1 keeps it from being a target. The
// player goes in first and so wins ties in the highlight search.
void WorldMap::addViewBlips(const Position& player)
{
    blips_.clear();
    GameClient* game = GameClient::instance();
    const PlayerClient* local = localPlayer();
    const bool teleport = inTeleportMode();
    if (game) {
        const EntityClient* self = game->getLocalPlayer();
        MapBlip blip;
        blip.position = self ? self->position : player;
        blip.color = namedColor(ColorType::Green);
        if (self)
            self->getMapColor(blip.color);
        blip.kind = MapBlipKind::LocalPlayer;
        blip.size = 8.0f;
        if (self)
            blip.text = self->getHoverText(true, true, true, false);
        blip.index = self ? game->getLocalPlayerEntnum() : -1;
        blips_.push_back(blip);
        for (int i = 0; i < GameClient::maxEntities; ++i) {
            const EntityClient* entity = game->getEntity(i);
            if (!entity || entity == self || entity->isLocalPlayerEntity() || !entity->isShownOnMap(true))
                continue;
            MapBlip shown;
            shown.position = entity->position;
            entity->getMapColor(shown.color);
            shown.kind = MapBlipKind::Entity;
            shown.size = 8.0f;
            shown.text = entity->getHoverText(true, true, true, false);
            shown.index = i;
            blips_.push_back(shown);
        }
    }
    // The covenant towns still standing.
    if (game) {
        for (int s = 0; s < game->getCovenantCount(); ++s) {
            const CovenantClient* covenant = game->getCovenant(s, false);
            if (!covenant || covenant->destroyed)
                continue;
            MapBlip blip;
            blip.position = covenant->position;
            blip.color = namedColor(covenant->getColor());
            blip.kind = MapBlipKind::CovenantTown;
            blip.size = 8.0f;
            blip.text = formatString("%s $$WorldMapCovenantLocation$$", covenant->getName().c_str());
            if (teleport)
                blip.text += "\n^c008$$WorldMapTeleportToCovenant$$";
            blip.index = s;
            blips_.push_back(blip);
        }
    }
    const World* world = World::instance();
    // The player's own gate gets index -1: it is shown and can be highlighted, but clicking it
    // sends no command.
    if (local && local->playerGate.level != -1) {
        MapBlip blip;
        blip.position = local->playerGate;
        blip.color = namedColor(ColorType::Cyan);
        blip.kind = MapBlipKind::Gate;
        blip.size = 12.0f;
        blip.text = "$$WorldMapPlayersGate$$";
        blip.index = -1;
        blips_.push_back(blip);
    }
    // The gates the player knows.
    if (local && world) {
        for (int g = 0; g < local->getNumGates(); ++g) {
            const GateInfo& gate = local->getGateInfo(g);
            // Tested before levelId is used to look up a map, a place or a name. The marker's
            // index is the gate's number g, not its level, because that is what the command is
            // sent with.
            if (!gate.state || gate.levelId < 0 || gate.levelId >= world->getLevelCount())
                continue;
            const LevelMap* map = findLevelMap(gate.levelId);
            MapBlip blip;
            // The place recorded with the level's map comes first; the world's own answer serves
            // when there is no map or its gate level is -1.
            blip.position = map && map->gatePosition.level != -1 ? map->gatePosition
                                                                 : world->getGatePosition(gate.levelId);
            blip.color = namedColor(ColorType::Cyan);
            blip.kind = MapBlipKind::Gate;
            blip.size = teleport ? 12.0f : 8.0f;
            blip.text = formatString("%s $$Gate$$", world->getLevelName(gate.levelId).c_str());
            if (teleport)
                blip.text += "\n^c008$$WorldMapTeleportToGate$$";
            blip.index = g;
            blips_.push_back(blip);
        }
    }
    // Stairs and gates between levels, once their place was seen.
    const GameRules* rules = GameRules::instance();
    if (world && rules && rules->SpawnConnectingGates) {
        for (int level = 0; level < int(levelMaps_.size()) && level < world->getLevelCount(); ++level) {
            const Level* l = world->getLevel(level);
            if (!l || !findLevelMap(level))
                continue;
            for (int i = 0; i < l->getNumPointConnectors(); ++i) {
                const LevelPointConnector* connector = l->getPointConnector(i);
                if (!connector)
                    continue;
                const Position at = connectorGatePosition(level, i, connector->position);
                // The explored value is asked at the place where the marker would stand, so a
                // connector stays hidden until that spot is above 0.25, even if the rest of the
                // level is known.
                if (getExploredValueAt(at) <= 0.25f)
                    continue;
                MapBlip blip;
                blip.position = at;
                blip.color = namedColor(ColorType::White);
                // Level numbers grow downwards here: a connector from level 3 to 4 counts as
                // stairs down, one from 3 to 2 as stairs up.
                blip.kind = connector->targetLevel > level ? MapBlipKind::StairsDown : MapBlipKind::StairsUp;
                blip.size = 12.0f;
                blip.text = connector->targetLevel == 0
                                ? String("$$GateToHome$$")
                                : formatString("$$WorldMapTo$$ %s",
                                               world->getLevelName(connector->targetLevel).c_str());
                blips_.push_back(blip);
            }
        }
    }
    // The town's gates.
    if (world) {
        for (int t = 0; t < world->getNumTownGatePositions(); ++t) {
            MapBlip blip;
            blip.position = world->getTownGatePosition(t);
            blip.color = namedColor(ColorType::Cyan);
            blip.kind = MapBlipKind::TownGate;
            blip.size = teleport ? 12.0f : 8.0f;
            blip.text = "$$WorldMapTownGate$$";
            if (teleport)
                blip.text += "\n^c008$$WorldMapTeleportToGate$$";
            blip.index = t;
            blips_.push_back(blip);
        }
    }
    addCovenantGateBlip(teleport, blips_);
    addLevelConnectionBlips(int(levelMaps_.size()), 8.0f, blips_);
    // The town's people by trade, where they stand.
    if (game && world) {
        const Array<int32_t>& types = game->getNpcTypes();
        for (int i = 0; i < int(types.size()); ++i) {
            const NpcType type = NpcType(types[size_t(i)]);
            if (type == NpcType::None || type == NpcType::Normal || !world->hasNpcPosition(i))
                continue;
            MapBlip blip;
            blip.position = world->getNpcPosition(i);
            // Depends on the order of NpcType: a vendor trade placed outside VendorBasic to
            // VendorGuard would be coloured as a non-vendor.
            const bool vendor = type >= NpcType::VendorBasic && type <= NpcType::VendorGuard;
            blip.color = namedColor(vendor ? ColorType::Cyan : ColorType::Blue);
            blip.kind = MapBlipKind::Entity;
            blip.size = 8.0f;
            blip.text = formatString("$$NpcType%s$$ $$WorldMapArea$$", npcTypeNames().numToName(type).c_str());
            blip.index = -1;
            blips_.push_back(blip);
        }
    }
    MiniMap::addPartyBlips(8.0f, blips_);
}

// The gate takes no click of its own: the player's covenant is reached
// through its town's marker.
void WorldMap::addCovenantGateBlip(bool teleport, Array<MapBlip>& out)
{
    GameClient* game = GameClient::instance();
    for (int i = 0; game && i < GameClient::maxEntities; ++i) {
        const EntityClient* gate = game->getEntity(i);
        if (!gate || !gate->isGate || !gate->isInPlayersCovenant())
            continue;
        MapBlip blip;
        blip.position = gate->position;
        blip.color = namedColor(ColorType::Cyan);
        blip.kind = MapBlipKind::TownGate;
        blip.size = teleport ? 12.0f : 8.0f;
        blip.text = "$$CovenantGate$$";
        blip.index = -1;
        out.push_back(blip);
        return;
    }
}

// The order matters: base cell, layout, level images, markers gathered, highlight chosen, then
// names, key and markers on top. The highlight and tooltip found here are what getHighlightInfo
// and handleMouseButton use until the next draw.
void WorldMap::draw()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    const World* world = World::instance();
    Position player;
    if (!graphics || !world || !queries_.getPlayerPosition || !queries_.getPlayerPosition(player))
        return;
    graphics->setPlayerCamera(1.0f, true, true);
    int baseLayer = 0;
    // The cell of level 0 is the grid's origin. It must be read before layOutView and getMapPoint,
    // which both measure from it.
    world->getLevelGridPosition(0, baseGridColumn_, baseGridRow_, baseLayer);
    baseGridLayer_ = baseLayer;
    layOutView(player);

    graphics->begin2D();
    ScreenDrawing* drawing = graphics->getScreenDrawing();
    if (!drawing)
        return;
    // Level images.
    for (int level = 0; level < int(levelMaps_.size()); ++level) {
        LevelMap* map = levelMaps_[level];
        if (!map || !isLevelShown(level))
            continue;
        uploadLevel(*map);
        const Vector2 corner = getMapPoint(level, player, Vector2(0.0f, 0.0f), false);
        // The corner is the square's lower left, so the image reaches up from it. At 257 units a
        // side it overlaps its neighbours by one unit, which leaves no gap between squares.
        drawing->drawTextureId(map->textureId, corner.x, corner.y - levelSquare - 1.0f, corner.x + levelSquare + 1.0f,
                               corner.y, Color(1.0f, 1.0f, 1.0f), 1.0f, true, false, 0.0f, 0.0f, 1.0f, 1.0f);
    }

    addViewBlips(player);
    // Highlight: the nearest marker under the pointer, the earlier one on a tie.
    int mx = 0, my = 0;
    if (UISystem* ui = UISystem::instance())
        ui->getMousePosition(mx, my);
    highlightedBlip_ = -1;
    tooltipText_.clear();
    float best = highlightDistance;
    // Filled for hidden markers as well, so that points and blips_ share their indices in the
    // drawing loop below.
    Array<Vector2> points(blips_.size());
    for (size_t i = 0; i < blips_.size(); ++i) {
        const MapBlip& blip = blips_[i];
        points[i] = getMapPoint(blip.position.level, player, Vector2(blip.position.x, blip.position.y), false);
        if (!isLevelShown(blip.position.level))
            continue;
        const float d = (points[i] - Vector2(float(mx), float(my))).length();
        if (d < best) {
            best = d;
            highlightedBlip_ = int(i);
        }
    }
    if (highlightedBlip_ >= 0) {
        MapBlip& blip = blips_[highlightedBlip_];
        // Doubled after the search but before the markers are drawn, so the chosen one appears
        // larger. A size of 8 becomes 16, and the tooltip box starts 8 units left of and above the
        // point.
        blip.size *= 2.0f;
        tooltipText_ = blip.text;
        tooltipSize_ = Vector2(blip.size, blip.size);
        tooltipPosition_ = points[highlightedBlip_] - tooltipSize_ * 0.5f;
    }
    // Level names.
    if (showZoneNamesVar_.isValid(false) && showZoneNamesVar_.getBool()) {
        const PlayerClient* local = localPlayer();
        for (int level = 0; level < world->getLevelCount(); ++level) {
            const bool questGoal = local && local->hasQuestOnLevel(level);
            if (!isLevelShown(level) || !(findLevelMap(level) || questGoal))
                continue;
            const Vector2 at = getMapPoint(level, player, Vector2(0.0f, 0.0f), true);
            const String name = world->getLevelName(level);
            drawing->drawText(FontType::Default, name, at.x, at.y - (singleLevelMode_ ? 70.0f : 0.0f),
                              namedColor(questGoal ? ColorType::Green : ColorType::White), true, 1.0f);
        }
    }
    // The font is loaded only when the name in the settings differs from the last one used, not in
    // every frame.
    if (const UISystem* ui = UISystem::instance(); ui && ui->getSettings().worldMapKeyFontName != keyFontName_) {
        keyFontName_ = ui->getSettings().worldMapKeyFontName;
        keyFont_.loadResource(keyFontName_);
    }
    drawCovenantKey(*drawing, *graphics, keyFont_);
    // Markers.
    const ResourceHandle& circle = graphics->getNamedTexture(4);
    const ResourceHandle& plus = graphics->getNamedTexture(7);
    // Two passes: the player's own dot last, so that a marker of a place it stands on cannot hide it.
    for (size_t n = 0; n < 2 * blips_.size(); ++n) {
        // With three markers and the player first, n = 0 is skipped, 1 and 2 are drawn, 3 draws
        // the player, and 4 and 5 are skipped. An empty list does not enter the loop, so the
        // modulo cannot divide by zero.
        const size_t i = n % blips_.size();
        const MapBlip& blip = blips_[i];
        if ((blip.kind == MapBlipKind::LocalPlayer) != (n >= blips_.size()) || !isLevelShown(blip.position.level))
            continue;
        const Shader* image = shaderOf(circle);
        if (blip.kind == MapBlipKind::CovenantTown)
            image = shaderOf(plus);
        else if (blip.kind == MapBlipKind::StairsUp)
            image = stairsUp_.getShader();
        else if (blip.kind == MapBlipKind::StairsDown)
            image = stairsDown_.getShader();
        const float half = blip.size / 2.0f;
        drawing->drawImage(image, points[i].x - half, points[i].y - half, points[i].x + half, points[i].y + half,
                           blip.color, 1.0f, false, true, false, false);
    }
    // The early returns above leave it set, so a frame that could not be drawn is laid out again
    // at the next try.
    needsLayout_ = false;
}

namespace {

// The key of covenant colours: a line for each covenant still standing, the
// last covenant nearest the key's place and the first farthest below it;
// each name stands the text offset right of the marker's left edge.
void drawCovenantKey(ScreenDrawing& drawing, const GraphicsSystem& graphics, const ResourceHandle& keyFont)
{
    GameClient* game = GameClient::instance();
    const UISystem* ui = UISystem::instance();
    if (!game || !ui)
        return;
    const UISettings& settings = ui->getSettings();
    const Shader* cross = shaderOf(graphics.getNamedTexture(6));
    const int count = game->getCovenantCount();
    for (int s = 0; s < count; ++s) {
        const CovenantClient* covenant = game->getCovenant(s, false);
        if (!covenant || covenant->destroyed)
            continue;
        // The row follows from s, not from the lines drawn so far, so a destroyed covenant leaves
        // a gap and the others keep their places. Of three covenants the last stands one line
        // below the key's position and the first three lines below.
        const float y = settings.worldMapKeyPosition.y + float(count - s) * settings.worldMapKeyLineSpace;
        const float x = settings.worldMapKeyPosition.x;
        drawing.drawImage(cross, x, y, x + settings.worldMapKeyMarkerSize, y + settings.worldMapKeyMarkerSize,
                          namedColor(covenant->getColor()), 1.0f, false, true, false, false);
        // Without its own font the key falls back to the small font.
        drawing.drawText(TextFont(FontType::SmallDefault, keyFont), game->getCovenantName(s),
                         x + settings.worldMapKeyTextOffset, y, namedColor(ColorType::White), false, 1.0f);
    }
}

}  // namespace

// Hands out what the last draw found; the test of isOpen keeps an old tooltip from lingering after
// the map closes. On false the outputs are left untouched.
bool WorldMap::getHighlightInfo(String& text, Vector2& position, Vector2& size, float& scale) const
{
    if (!isOpen() || tooltipText_.empty())
        return false;
    text = tooltipText_;
    position = tooltipPosition_;
    size = tooltipSize_;
    scale = 1.0f;
    return true;
}

namespace {

// The handler is a plain function that carries no object, so the map is looked up at each event.
// It is also the value by which the release recognises its own handler.
bool dragHook(int button, bool down, int x, int y)
{
    WorldMap* map = WorldMap::instance();
    return map && map->handleMouseButton(button, down, x, y);
}

}  // namespace

// While the map is open every event is answered with true, while closed with false. The first left
// press starts a drag, further ones, including those update replays, move it, and the release ends
// it. Other buttons pick a teleport target.
bool WorldMap::handleMouseButton(int button, bool down, int x, int y)
{
    if (!isOpen())
        return false;
    ClientFrontEnd* client = ClientFrontEnd::instance();
    if (button == 0 && down) {
        if (!dragging_) {
            dragging_ = true;
            if (client)
                client->setMouseHandler(dragHook);
        } else {
            // The ground follows the pointer: a step is scrollStep units of the view.
            dragRemainderX_ += float(lastMouseX_ - x);
            dragRemainderY_ += float(y - lastMouseY_);
            // Whole steps move the view and the rest is carried over. A pointer moved 10 units
            // right gives -10, so stepsX is -2, the ground moves 8 units right and -2 remains.
            // Without the carry, a drag slower than 4 units per frame would not move the map.
            const int stepsX = int(dragRemainderX_ / scrollStep), stepsY = int(dragRemainderY_ / scrollStep);
            horizontalOffset_ += stepsX;
            verticalOffset_ += stepsY;
            dragRemainderX_ -= float(stepsX) * scrollStep;
            dragRemainderY_ -= float(stepsY) * scrollStep;
            if (verticalScrollBar_)
                verticalScrollBar_->dragThumb(float(lastMouseY_ - y) / dragDivisor, true);
            if (horizontalScrollBar_)
                horizontalScrollBar_->dragThumb(float(lastMouseX_ - x) / dragDivisor, true);
        }
        lastMouseX_ = x;
        lastMouseY_ = y;
        return true;
    }
    if (button == 0) {
        if (dragging_) {
            dragging_ = false;
            // Cleared only while it is still dragHook, so a handler set by other code in the
            // meantime stays in place.
            if (client && client->getMouseHandler() == dragHook)
                client->clearMouseHandler();
        }
        return true;
    }
    if (inTeleportMode() && highlightedBlip_ >= 0 && highlightedBlip_ < int(blips_.size())) {
        const MapBlip& blip = blips_[highlightedBlip_];
        const char* command = nullptr;
        if (blip.kind == MapBlipKind::Gate)
            command = "gate %d";
        else if (blip.kind == MapBlipKind::CovenantTown)
            command = "gateToCovenant %d";
        else if (blip.kind == MapBlipKind::TownGate)
            command = "gateTown %d";
        // Kinds without a command and markers with index -1 send nothing and leave the map open.
        // Setting the variable to 0 closes it, just as closing it by any other way would.
        if (command && blip.index != -1 && client) {
            client->queueCommand(formatString(command, blip.index));
            drawWorldMapVar_.setString("0");
        }
    }
    return true;
}
