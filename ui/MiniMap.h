#pragma once
// The mini map: a small square map of the ground around the camera at the
// top right of the screen, one 128 x 128 texture painted cell by cell from
// the map images of the level tiles and darkened by how much the player has
// explored, with markers for the player, monsters, NPCs, gates and party
// members. It repaints only when the camera changes cell or level, the
// camera zoom changes or it was invalidated.

#include <cstdint>
#include <functional>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "render/ScreenDrawing.h"
#include "ui/MapBlip.h"
#include "ui/MapImages.h"
#include "ui/UITexture.h"

class EntityClient;

// What the mini map asks of the world and the maps; an empty entry answers
// "no level", "no image" and "unexplored".
struct MiniMapQueries {
    // The level holding a cell given in level's coordinates (rewritten); -1 for none.
    std::function<int(int level, int& column, int& row)> resolveCell;
    // The map image of a cell of the level (its own coordinates); null for none.
    std::function<const MapImage*(int level, int column, int row)> getCellImage;
    // The explored value 0..1 of a cell in level's coordinates.
    std::function<float(int level, int column, int row)> getExplored;
};

class MiniMap {
public:
    static constexpr int textureSide = 128;

    static void create();
    static void destroy();
    static MiniMap* instance() { return instance_; }
    ~MiniMap();

    // The variables, the mask shader, the icons, the texels and the texture.
    void init();
    void setQueries(MiniMapQueries queries) { queries_ = std::move(queries); }
    void setTileSize(float tileSize) { tileSize_ = tileSize > 0.0f ? tileSize : 1.0f; }
    void createMapTexture();
    void invalidate() { valid_ = false; }
    bool isOn() const;
    void draw();
    bool getHighlightInfo(String& text, Vector2& position, Vector2& size, float& scale) const;

    // Repaints the texels when the camera's level or cell, or the zoom factor,
    // changed since the last time or the map was invalidated; true when it did.
    bool prepare(const Position& camera, float zoomFactor);
    void rebuild(const Position& camera);

    const uint8_t* getPixels() const { return pixels_.data(); }
    int getZoom() const { return zoom_; }
    int getCellsAcross() const { return cellsAcross_; }
    int getTexelsPerCell() const { return texelsPerCell_; }
    int getOriginColumn() const { return originColumn_; }
    int getOriginRow() const { return originRow_; }
    bool isValid() const { return valid_; }
    int getRebuildCount() const { return rebuildCount_; }
    const Array<MapBlip>& getBlips() const { return blips_; }

    // The marker nearest to the point within 10 units, the earlier one on a
    // tie; -1 for none.
    static int findHighlighted(const Array<Vector2>& points, const Vector2& mouse);
    // A marker for an entity: its colour, or the stairs and quest images. Its
    // tooltip is left empty: it is written for the highlighted marker only.
    static MapBlip makeEntityBlip(const EntityClient& entity, int number);
    // Party members the client does not see, where the server last placed them.
    static void addPartyBlips(float size, Array<MapBlip>& out);
    // Within 75 x zoom world units of the camera on both axes.
    bool isNearCamera(const Position& point, const Position& camera) const;

private:
    MiniMap();
    void paintCell(int i, int j, int level);
    // Where a world point falls on the screen square; false outside it.
    bool toScreen(const Position& point, Vector2& out) const;
    void addBlips(const Position& camera);

    static MiniMap* instance_;

    int32_t textureId_ = -1;
    Array<uint8_t> pixels_;
    int32_t zoom_ = 0;
    int32_t cellsAcross_ = 32;
    int32_t texelsPerCell_ = 4;
    bool valid_ = false;
    Position cameraPosition_;
    float mapSize_ = 128.0f;
    UserVarHandle onVar_;
    UserVarHandle zoomVar_;
    UserVarHandle alphaVar_;
    UserVarHandle sizeVar_;
    UserVarHandle locationVar_;
    String tooltipText_;
    Vector2 tooltipPosition_;
    Vector2 tooltipSize_;
    Array<MapBlip> blips_;
    // Per marker its entity, whose tooltip is written only when highlighted; null for other markers.
    Array<const EntityClient*> blipEntities_;
    // Scratch of the frame, kept for its storage.
    Array<MapBlip> otherBlips_;
    Array<Vector2> shownPoints_;
    // The markers of one image waiting to be drawn together.
    Array<ScreenImage> markerImages_;
    int32_t originColumn_ = 0;
    int32_t originRow_ = 0;
    float zoomFactor_ = 0.0f;
    // The square on the screen, in interface units.
    Vector2 screenCorner_;
    float screenSide_ = 96.0f;
    UITexture mask_;
    UITexture stairsUp_;
    UITexture stairsDown_;
    UITexture questAvailable_;
    UITexture questCompleted_;
    float tileSize_ = 4.0f;
    int rebuildCount_ = 0;
    MiniMapQueries queries_;
};
