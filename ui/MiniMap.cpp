/*
 * Paints the cells around the camera into a square texel buffer and draws it with markers on top.
 * Each draw call asks prepare whether the camera has left its cell; only then does rebuild repaint
 * the buffer through paintCell and the texture get uploaded. The markers are gathered anew in
 * every frame that draws the map, cut down to those inside the square, and matched against the
 * mouse. The origin, cell count and camera that rebuild stores are what toScreen uses to place
 * markers, so picture and markers stay in step. The world is reached through the queries, and a
 * missing one leaves cells black or unwrapped.
 */
#include "ui/MiniMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenDrawing.h"
#include "render/Shader.h"
#include "render/TextureResource.h"
#include "ui/UISystem.h"
#include "ui/WorldMap.h"

MiniMap* MiniMap::instance_ = nullptr;

namespace {

constexpr float highlightDistance = 10.0f;
constexpr float highlightGrowth = 4.0f;
constexpr float largestHighlight = 32.0f;

// Null for an invalid handle and also for a resource that is not a Shader.
const Shader* shaderOf(const ResourceHandle& handle)
{
    return handle.isValid() ? dynamic_cast<const Shader*>(handle.getResource()) : nullptr;
}

}  // namespace

// A second call keeps the existing map, and destroy may run without a create before it.
void MiniMap::create()
{
    if (!instance_)
        instance_ = new MiniMap();
}

void MiniMap::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

// Four bytes a texel, all 255: opaque white until the first repaint. paintCell computes its write
// positions from textureSide, so the buffer must keep this size.
MiniMap::MiniMap() : pixels_(size_t(textureSide) * textureSide * 4, uint8_t(255))
{
}

MiniMap::~MiniMap()
{
    // A negative id means that no texture was made. The uploader may already be gone, and then
    // there is nothing to delete from.
    if (textureId_ >= 0)
        if (TextureUploader* textures = TextureUploader::instance())
            textures->deleteTexture(textureId_);
}

void MiniMap::init()
{
    onVar_.bind("miniMapOn", "1");
    zoomVar_.bind("miniMapZoom", "8");
    alphaVar_.bind("miniMapAlpha", "0.5");
    sizeVar_.bind("miniMapSize", "128.0");
    // Registered for menus and configs; no layout reads it yet.
    locationVar_.bind("miniMapLocation", "1");
    mask_.set("MiniMapMask", false);
    stairsUp_.set("Textures/UI/stairsUp.tga", false);
    stairsDown_.set("Textures/UI/stairsDown.tga", false);
    questAvailable_.set("Textures/UI/mapQuestAvailable.tga", false);
    questCompleted_.set("Textures/UI/mapQuestCompleted.tga", false);
    std::fill(pixels_.begin(), pixels_.end(), uint8_t(255));
    createMapTexture();
}

void MiniMap::createMapTexture()
{
    TextureUploader* textures = TextureUploader::instance();
    if (!textures)
        return;
    textureId_ = textures->createTexture(pixels_.data(), int64_t(pixels_.size()), textureSide, textureSide, GL_RGBA, 1);
    // Forces the next prepare to repaint and so to upload, even if the camera has not left its
    // cell.
    valid_ = false;
}

// Without an interface the map counts as allowed, but the variable itself must be both valid and
// true.
bool MiniMap::isOn() const
{
    const UISystem* ui = UISystem::instance();
    return (!ui || ui->getDrawUI()) && onVar_.isValid(false) && onVar_.getBool();
}

// ---------------------------------------------------------------- painting

bool MiniMap::prepare(const Position& camera, float zoomFactor)
{
    const float previousZoom = zoomFactor_;
    zoomFactor_ = zoomFactor;
    const int column = int(std::floor(camera.x / tileSize_));
    const int row = int(std::floor(camera.y / tileSize_));
    const int lastColumn = int(std::floor(cameraPosition_.x / tileSize_));
    const int lastRow = int(std::floor(cameraPosition_.y / tileSize_));
    // Compares cells, not positions: with a tile of 16, moving from x = 33 to 47 stays in column 2
    // and keeps the picture, while 48 repaints it. The stored camera is the one of the last
    // rebuild, so small steps add up correctly.
    if (valid_ && camera.level == cameraPosition_.level && column == lastColumn && row == lastRow &&
        zoomFactor == previousZoom)
        return false;
    // True is returned even if rebuild stopped because the map is off, which is why draw also
    // tests valid_.
    rebuild(camera);
    return true;
}

void MiniMap::rebuild(const Position& camera)
{
    const int wanted = zoomVar_.isValid(false) ? zoomVar_.getInt() : 8;
    // Sizes other than 8, 16 and 32 fall back to 8. A cell must come out 4, 2 or 1 texels wide,
    // the sides MapImage::level knows: with a textureSide of 128, zoom 8 gives 32 cells of 4
    // texels, 16 gives 64 of 2 and 32 gives 128 of 1.
    if (zoom_ == 0 || zoom_ != wanted) {
        zoom_ = (wanted == 8 || wanted == 16 || wanted == 32) ? wanted : 8;
        cellsAcross_ = 4 * zoom_;
        texelsPerCell_ = textureSide / cellsAcross_;
    }
    // Cleared ahead of the return below, so a map that is switched off stays invalid and is
    // painted afresh once it is on again.
    valid_ = false;
    cameraPosition_ = camera;
    if (onVar_.isValid(false) && !onVar_.getBool())
        return;
    mapSize_ = sizeVar_.isValid(false) ? sizeVar_.getFloat() : 128.0f;
    ++rebuildCount_;
    const int column = int(std::floor(camera.x / tileSize_));
    const int row = int(std::floor(camera.y / tileSize_));
    // With the camera in column 50 and 32 cells across, the origin is 50 - 16 - 1 = 33 and the
    // picture covers columns 33 to 64, the camera's being the eighteenth.
    originColumn_ = column - cellsAcross_ / 2 - 1;
    originRow_ = row - cellsAcross_ / 2 - 1;
    valid_ = true;
    for (int j = 0; j < cellsAcross_; ++j)
        for (int i = 0; i < cellsAcross_; ++i)
            paintCell(i, j, camera.level);
}

void MiniMap::paintCell(int i, int j, int level)
{
    const int t = texelsPerCell_;
    const int column = originColumn_ + i;
    // Rows of the world grow upwards and rows of the buffer downwards, so j = 0 takes the highest
    // row: origin 33 with 32 cells gives 64. toScreen turns y round in the same way, and the two
    // must change together.
    const int row = originRow_ + cellsAcross_ - 1 - j;
    // Copies, because resolveCell may rewrite them. The image is asked for by the resolved cell,
    // the explored value further down by the original level, column and row.
    int resolvedColumn = column, resolvedRow = row;
    const int resolved = queries_.resolveCell ? queries_.resolveCell(level, resolvedColumn, resolvedRow) : level;
    const MapImage* image = resolved >= 0 && queries_.getCellImage
                                ? queries_.getCellImage(resolved, resolvedColumn, resolvedRow)
                                : nullptr;
    // Null for an image without small levels, which ends up black like a cell with no image.
    const uint8_t* source = image ? image->level(t) : nullptr;
    const float e = queries_.getExplored ? queries_.getExplored(level, column, row) : 0.0f;
    for (int y = 0; y < t; ++y) {
        // Start of the cell's texel row y. For t = 4, i = 3, j = 1 and y = 2 that is texel 12 of
        // buffer row 6.
        uint8_t* to = &pixels_[(size_t(j * t + y) * textureSide + size_t(i * t)) * 4];
        for (int x = 0; x < t; ++x, to += 4) {
            // Unexplored and unknown cells are written as opaque black, not skipped, since the
            // buffer still holds the previous picture.
            if (!source || e <= 0.0f) {
                to[0] = to[1] = to[2] = 0;
                to[3] = 255;
                continue;
            }
            const uint8_t* from = source + (y * t + x) * 4;
            if (e >= 1.0f) {
                std::memcpy(to, from, 4);
                continue;
            }
            // A partly explored cell is dimmed in colour but keeps its alpha: 200 at 0.25 becomes
            // 50.
            to[0] = uint8_t(float(from[0]) * e);
            to[1] = uint8_t(float(from[1]) * e);
            to[2] = uint8_t(float(from[2]) * e);
            to[3] = from[3];
        }
    }
}

// ---------------------------------------------------------------- the frame

int MiniMap::findHighlighted(const Array<Vector2>& points, const Vector2& mouse)
{
    int found = -1;
    // Starting from the limit makes it exclusive: a marker exactly 10 away is not found. Between
    // equally near markers the earlier one wins.
    float best = highlightDistance;
    for (size_t i = 0; i < points.size(); ++i) {
        const float d = (points[i] - mouse).length();
        if (d < best) {
            best = d;
            found = int(i);
        }
    }
    return found;
}

// Gives the point on the screen and whether it lies in the square, edges included. If the point
// cannot be expressed on the camera's level, out is not written.
bool MiniMap::toScreen(const Position& point, Vector2& out) const
{
    Position p = point;
    if (p.level != cameraPosition_.level) {
        p.convertToLevel(cameraPosition_.level);
        if (p.level != cameraPosition_.level)
            return false;
    }
    const float scale = screenSide_ / float(textureSide);
    // Cells from the origin times texels per cell: with a tile of 16, origin column 33 and 4
    // texels, x = 560 is cell 35 and lands on texel 8.
    const float tx = (p.x / tileSize_ - float(originColumn_)) * float(texelsPerCell_);
    const float ty = (float(originRow_ + cellsAcross_) - p.y / tileSize_) * float(texelsPerCell_);
    out = Vector2(screenCorner_.x + tx * scale, screenCorner_.y + ty * scale);
    return tx >= 0.0f && ty >= 0.0f && tx <= float(textureSide) && ty <= float(textureSide);
}

// A coarse cut in world units that keeps far markers out of the arrays; toScreen makes the exact
// test later. The limit grows with the zoom: 75 * 8 = 600 units on each axis at zoom 8.
bool MiniMap::isNearCamera(const Position& point, const Position& camera) const
{
    Position p = point;
    if (p.level != camera.level)
        p.convertToLevel(camera.level);
    if (p.level != camera.level)
        return false;
    // zoom_ is 0 until the first rebuild, and the division needs at least 1.
    const float zoom = float(std::max(zoom_, 1));
    return std::fabs(p.x - camera.x) / zoom <= 75.0f && std::fabs(p.y - camera.y) / zoom <= 75.0f;
}

MapBlip MiniMap::makeEntityBlip(const EntityClient& entity, int number)
{
    MapBlip blip;
    blip.position = entity.position;
    blip.kind = MapBlipKind::Entity;
    blip.size = 4.0f;
    blip.index = number;
    entity.getMapColor(blip.color);
    // The actor flag: a fighting quest giver shows as what it is.
    const bool fighting = entity.inCombat;
    // The order decides when several cases apply: a gate with a destination comes before quests,
    // and a quest to hand in before one on offer. A gate whose destination level is -1 falls
    // through to the quest tests.
    if (entity.isGate && entity.gateDestination.level != -1) {
        // A lower or equal level number counts as up: from level 5 to 4 shows stairs up, from 4 to
        // 5 stairs down.
        blip.kind = entity.position.level >= entity.gateDestination.level ? MapBlipKind::StairsUp
                                                                          : MapBlipKind::StairsDown;
        blip.color = Color(int(ColorType::White));
        blip.size = 8.0f;
    } else if (entity.hasQuestToHandIn() && !fighting) {
        blip.kind = MapBlipKind::QuestCompleted;
        blip.color = Color(int(ColorType::White));
        blip.size = 12.0f;
    } else if (entity.hasQuestForPlayer() && !fighting) {
        blip.kind = MapBlipKind::QuestAvailable;
        blip.color = Color(int(ColorType::White));
        blip.size = 12.0f;
    }
    return blip;
}

void MiniMap::addBlips(const Position& camera)
{
    // Rebuilt every frame: the arrays keep their storage, and an entity's or
    // a level connection's tooltip is only written for the marker under the pointer.
    blips_.clear();
    // Runs parallel to blips_: the same index means the same marker, with null for markers that
    // have no entity. Both must be cleared, grown and cut together.
    blipEntities_.clear();
    GameClient* game = GameClient::instance();
    if (!game)
        return;
    // Moved in: a marker's tooltip text is not copied again.
    auto add = [&](MapBlip&& blip, const EntityClient* entity) {
        if (isNearCamera(blip.position, camera)) {
            blips_.push_back(std::move(blip));
            blipEntities_.push_back(entity);
        }
    };
    // The player goes in first, so later markers are drawn after it, and the loop below must leave
    // it out.
    const EntityClient* self = game->getLocalPlayer();
    if (self)
        add(makeEntityBlip(*self, game->getLocalPlayerEntnum()), self);
    for (int i = 0; i < GameClient::maxEntities; ++i) {
        const EntityClient* entity = game->getEntity(i);
        if (entity && entity != self && !entity->isLocalPlayerEntity() && entity->isShownOnMap(false))
            add(makeEntityBlip(*entity, i), entity);
    }
    if (const WorldMap* worldMap = WorldMap::instance()) {
        otherBlips_.clear();
        worldMap->addLevelConnectionBlips(INT32_MAX, 8.0f, otherBlips_, false);
        for (MapBlip& blip : otherBlips_)
            add(std::move(blip), nullptr);
    }
    // addPartyBlips appends, and the array still holds the connection markers that were just moved
    // from.
    otherBlips_.clear();
    addPartyBlips(4.0f, otherBlips_);
    for (MapBlip& blip : otherBlips_)
        add(std::move(blip), nullptr);
}

void MiniMap::addPartyBlips(float size, Array<MapBlip>& out)
{
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    const GameClient* game = GameClient::instance();
    if (!client || !game || !client->isMultiplayer())
        return;
    // Players out of the client's sight show where the server last placed them.
    for (int slot = 0; slot < client->getServerPlayerSlotCount(); ++slot) {
        const int number = client->getServerPlayerEntnum(slot);
        // A player who has an entity here was already considered by the entity loop in addBlips; a
        // second marker would double it.
        if (number == -1 || game->getEntity(number))
            continue;
        MapBlip blip;
        blip.position = client->getServerPlayerPosition(slot);
        if (blip.position.level == -1)
            continue;
        blip.color = Color(int(ColorType::Green));
        blip.kind = MapBlipKind::Entity;
        blip.size = size;
        blip.index = -1;
        // Filled at once, unlike other tooltips: draw finds no entity for this marker and would
        // have nothing to build the name from.
        blip.text = client->getServerPlayerName(slot);
        out.push_back(blip);
    }
}

void MiniMap::draw()
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!client || !client->isActive() || !graphics || !isOn())
        return;
    const Position camera = graphics->getCameraTarget();
    if (camera.level == -1)
        return;
    ScreenDrawing* drawing = graphics->getScreenDrawing();
    if (!drawing)
        return;
    // Runs before the test of valid_, because it is what makes the picture valid. The result is
    // kept for the upload below.
    const bool rebuilt = prepare(camera, graphics->getZoom(true));
    if (!valid_)
        return;
    // The square sits in the interface's mask rectangle.
    const UISystem* ui = UISystem::instance();
    // Used when there is no interface or its settings give the mask no width.
    Vector2 maskPosition(504.0f, 8.0f), maskSize(128.0f, 128.0f);
    if (ui && ui->getSettings().miniMapMaskSize.x > 0.0f) {
        maskPosition = ui->getSettings().miniMapMaskPosition;
        maskSize = ui->getSettings().miniMapMaskSize;
    }
    // A size of 128 fills the mask's shorter side, and the factor is held between a quarter and
    // one. For a 128 mask at (504, 8), size 64 gives a side of 64 with its corner at (536, 40).
    screenSide_ = std::min(maskSize.x, maskSize.y) * std::clamp(mapSize_ / 128.0f, 0.25f, 1.0f);
    screenCorner_ = maskPosition + (maskSize - Vector2(screenSide_, screenSide_)) * 0.5f;

    graphics->begin2D();
    // The texels go up only after a repaint; every other frame draws what is there.
    if (textureId_ >= 0) {
        if (TextureUploader* textures = TextureUploader::instance()) {
            // The upload and the filter settings act on the bound texture, so this comes first.
            textures->bindTexture(textureId_);
            if (rebuilt)
                gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureSide, textureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                pixels_.data());
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }
    const float alpha = alphaVar_.isValid(false) ? alphaVar_.getFloat() : 0.5f;
    drawing->drawTextureId(textureId_, screenCorner_.x, screenCorner_.y, screenCorner_.x + screenSide_,
                           screenCorner_.y + screenSide_, Color(1.0f, 1.0f, 1.0f), alpha, true, false, 0.0f, 1.0f, 1.0f,
                           0.0f);
    drawing->drawImage(mask_.getShader(), maskPosition.x, maskPosition.y, maskPosition.x + maskSize.x,
                       maskPosition.y + maskSize.y, Color(1.0f, 1.0f, 1.0f), 1.0f, false, true, false, false);

    addBlips(camera);
    // Only the markers inside the square stay, in their order.
    shownPoints_.clear();
    // Closes the gaps in place: kept never passes i, so no marker is overwritten before it is
    // read. Points are added only for kept markers, which leaves all three arrays with matching
    // indices.
    size_t kept = 0;
    for (size_t i = 0; i < blips_.size(); ++i) {
        Vector2 point;
        if (!toScreen(blips_[i].position, point))
            continue;
        if (kept != i) {
            blips_[kept] = std::move(blips_[i]);
            blipEntities_[kept] = blipEntities_[i];
        }
        shownPoints_.push_back(point);
        ++kept;
    }
    blips_.resize(kept);
    blipEntities_.resize(kept);
    int mx = 0, my = 0;
    if (ui)
        ui->getMousePosition(mx, my);
    // Searched after the cut, so that the index fits the shortened arrays and a marker outside the
    // square cannot be picked.
    const int highlighted = findHighlighted(shownPoints_, Vector2(float(mx), float(my)));
    tooltipText_.clear();
    if (highlighted >= 0) {
        MapBlip& blip = blips_[highlighted];
        // Size 4 grows to 16 and 8 to 32, while 12 would reach 48 and is held at 32. The change is
        // made in the array, so the drawing loop below sees it.
        blip.size = std::min(blip.size * highlightGrowth, largestHighlight);
        if (const EntityClient* entity = blipEntities_[highlighted])
            blip.text = entity->getHoverText(true, true, true, false);
        else if (blip.kind == MapBlipKind::LevelConnection)
            blip.text = WorldMap::levelConnectionText(blip.position.level, blip.linkedLevel);
        tooltipText_ = blip.text;
        // An 8 by 8 box centred on the marker's point, whatever size the marker is drawn at.
        tooltipPosition_ = shownPoints_[highlighted] - Vector2(4.0f, 4.0f);
        tooltipSize_ = Vector2(8.0f, 8.0f);
    }
    // Neighbouring markers of one image are drawn together, still in their order.
    const ResourceHandle& circle = graphics->getNamedTexture(4);
    // Images in the order A A B A make three calls, not two, since collecting all of A would
    // change which marker lies on top.
    const Shader* runImage = nullptr;
    markerImages_.clear();
    for (size_t i = 0; i < blips_.size(); ++i) {
        const MapBlip& blip = blips_[i];
        const Shader* image = shaderOf(circle);
        if (blip.kind == MapBlipKind::StairsUp)
            image = stairsUp_.getShader();
        else if (blip.kind == MapBlipKind::StairsDown)
            image = stairsDown_.getShader();
        else if (blip.kind == MapBlipKind::QuestAvailable)
            image = questAvailable_.getShader();
        else if (blip.kind == MapBlipKind::QuestCompleted)
            image = questCompleted_.getShader();
        // A new image ends the run. The test for an empty list keeps the first marker from drawing
        // a run that does not exist yet.
        if (image != runImage && !markerImages_.empty()) {
            drawing->drawImages(runImage, markerImages_, 1.0f, true);
            markerImages_.clear();
        }
        runImage = image;
        // Marker sizes are in texels of the map; the square may be drawn smaller.
        const float half = blip.size * screenSide_ / float(textureSide) / 2.0f + 0.5f;
        // With a square half as wide as the texture, size 4 gives half = 4 * 0.5 / 2 + 0.5 = 1.5,
        // a box 3 wide around the point.
        markerImages_.push_back({shownPoints_[i].x - half, shownPoints_[i].y - half, shownPoints_[i].x + half,
                                 shownPoints_[i].y + half, blip.color});
    }
    // The loop draws a run only when the next image differs, so the last one is still waiting
    // here.
    if (!markerImages_.empty())
        drawing->drawImages(runImage, markerImages_, 1.0f, true);
}

// Hands out what draw stored for the marker under the pointer. When there is no text it returns
// false and leaves all four outputs untouched.
bool MiniMap::getHighlightInfo(String& text, Vector2& position, Vector2& size, float& scale) const
{
    if (tooltipText_.empty())
        return false;
    text = tooltipText_;
    position = tooltipPosition_;
    size = tooltipSize_;
    scale = 1.0f;
    return true;
}
