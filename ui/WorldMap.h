#pragma once
// The world map: for every level the player has seen, one texel per level
// cell holding the cell's map colour and how much of it the player has
// explored. It uncovers the cells around the local player as the player
// walks, answers the explored value the mini map and the lights read, is
// saved per character in "chars/<name>.map", and, while drawWorldMap is set,
// replaces the world view.
//
// Where its steps live: WorldMap.cpp (levels, exploring, uncovering, commands),
// WorldMapFile.cpp (the map file), WorldMapView.cpp (the open map: layout,
// markers, drawing, the mouse) and MapImages.cpp (map colours of the cells).

#include <cstdint>
#include <functional>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "ui/MapBlip.h"
#include "ui/UITexture.h"

class PackedData;
class UIMenu;
class UIScrollBar;

struct LevelMap {
    // side x side texels, row after row: red, green, blue, explored alpha.
    Array<uint8_t> pixels;
    int32_t textureId = -1;
    // Where the level's own gate was seen; level -1 = not seen.
    Position gatePosition;
    // Per point connector of the level, where the gate through it was seen.
    Array<Position> connectingGatePositions;
};

// What the map asks of the world and the client game. An empty entry answers
// "no world", "not loaded", "no level", "not visible" and "black".
struct WorldMapQueries {
    // The world's identity and level count; false without a world.
    std::function<bool(int& sizeId, uint32_t& seed, int& levelCount)> getWorld;
    std::function<bool(int level)> isLevelLoaded;
    // The level holding a cell given in level's coordinates (rewritten to
    // that level's own); -1 when no level holds it.
    std::function<int(int level, int& column, int& row)> resolveCell;
    // Whether the local player sees the point.
    std::function<bool(const Position&)> isVisible;
    // The map colour of a cell of the level (its own coordinates); false for black.
    std::function<bool(int level, int column, int row, uint8_t rgb[3])> getCellColor;
    // Whether the colour of the cell comes from an entity standing on it rather than the tile.
    std::function<bool(int level, int column, int row)> hasEntityImage;
    // The local player's place while the client game runs; false otherwise.
    std::function<bool(Position&)> getPlayerPosition;
    // False while the player may not uncover (lost, or standing where it cannot move).
    std::function<bool()> canUncover;
};

// Level size in cells and the side of a cell, from the game rules.
struct MapGeometry {
    float tileSize = 4.0f;
    int tilesWide = 64;
    int tilesHigh = 64;
};

class WorldMap {
public:
    // The format version written; a file above it is refused.
    static constexpr int fileVersion = 101;
    // Files older than this hold no gate positions.
    static constexpr int firstVersionWithGates = 35;
    // Without a world, no map file may name a level at or past this.
    static constexpr int maxLevelsWithoutWorld = 4096;
    // Uncovering: full sight within 200 units, fading out to 300.
    static constexpr float fullSightRange = 200.0f;
    static constexpr float sightRange = 300.0f;

    static void create();
    static void destroy();
    static WorldMap* instance() { return instance_; }
    virtual ~WorldMap();

    // Variables, commands, the window, the images and the geometry.
    void init();
    void setQueries(WorldMapQueries queries) { queries_ = std::move(queries); }
    void setGeometry(const MapGeometry& geometry);
    const MapGeometry& getGeometry() const { return geometry_; }
    int getMapSide() const { return mapSide_; }

    // ---- levels and exploring (WorldMap.cpp) ----

    // Null for a negative level; with create, made (texels 0) when missing.
    LevelMap* getLevelMap(int level, bool create);
    const LevelMap* findLevelMap(int level) const;
    int getLevelMapSlots() const { return int(levelMaps_.size()); }
    // The cell's alpha / 255 (0 outside, without a map or for level -1);
    // resolved: the cell is already in its own level's coordinates.
    float getExploredRaw(int level, int column, int row, bool resolved) const;
    // The cell blended with its neighbours: 0..1, 1 from 0.95 up.
    float getExploredValue(int level, int column, int row, bool resolved) const;
    // The explored value of the cell holding a point; 1 for level -1 (nothing hidden).
    float getExploredValueAt(const Position& position) const;
    // Paints a cell with its map colour and alpha; false outside the level.
    bool paintCell(int level, int column, int row, uint8_t alpha);
    // Uncovers around the player's cell; false when the cell has not changed.
    bool uncoverAround(const Position& player);
    // Clears the maps when the world is another than the one they belong to.
    void resetIfWorldChanged();
    // Drops every map and starts the view afresh.
    void reset();
    int getWorldSizeId() const { return worldSizeId_; }
    uint32_t getWorldSeed() const { return worldSeed_; }
    void revealLevel(int level);
    // A gate the client saw: its place and the level it leads to (-1: the level's own gate).
    void recordGatePosition(const Position& gate, int targetLevel, bool levelOffsetGate);
    // The viewed level's map cleared, its connector cells kept.
    void clearViewedLevel();
    // A marker at each opening to a neighbouring level of the levels below
    // levelLimit whose cell is explored above one half; without withText the
    // tooltip is left for levelConnectionText to write when it is shown.
    void addLevelConnectionBlips(int levelLimit, float size, Array<MapBlip>& out, bool withText = true) const;
    static String levelConnectionText(int from, int to);
    // The explored value of a cell of the level at the point.
    float getExploredValueOfPoint(int level, float x, float y) const;

    // ---- the map file (WorldMapFile.cpp) ----

    // "chars/<name>.map" in the user folder; empty for an empty name.
    static String getFileName(const String& characterName);
    void write(PackedData& stream) const;
    // Replaces the maps with the stream's; on any fault nothing changes and false.
    bool read(PackedData& stream, const String& fileName);
    bool save(const String& characterName) const;
    // A missing file changes nothing; a refused one keeps the maps.
    bool load(const String& characterName);

    // ---- the open map (WorldMapView.cpp) ----

    bool isOpen() const;
    bool isDragging() const { return dragging_; }
    int getViewedLevel() const;
    // Once a frame: the world's identity, the window, dragging, the uncovering.
    void update();
    void draw();
    void rebuildUI();
    void recreateTextures();
    virtual bool handleMouseButton(int button, bool down, int x, int y);
    bool getHighlightInfo(String& text, Vector2& position, Vector2& size, float& scale) const;
    void showLevelAbove();
    void showLevelBelow();
    int getLevelOffset() const { return levelOffset_; }
    const Array<MapBlip>& getBlips() const { return blips_; }
    // The marker of the player's covenant's gate, where the client has seen
    // it; nothing without one.
    static void addCovenantGateBlip(bool teleport, Array<MapBlip>& out);

private:
    WorldMap();
    void registerCommands();
    void deleteLevelMaps();
    void resetView();
    uint8_t& alphaAt(LevelMap& map, int column, int row) { return map.pixels[size_t(column + row * mapSide_) * 4 + 3]; }
    // A cell of the level's own coordinates, inside the map, takes its colour and alpha.
    void writeTexel(LevelMap& map, int level, int column, int row, uint8_t alpha);
    // An offset around the player's cell within sight range, in whole cells
    // from the corner of the square of sight, and the alpha it uncovers to.
    struct SightPoint {
        int column, row;
        int uncovers;
    };
    const Array<SightPoint>& getSightPoints();
    // One column (or row) of the square of sight for the current step: the
    // points' coordinate, whether it lies inside the player's level, the level
    // size it has crossed (0 inside) and its cell there (-1 past the map).
    struct SightAxis {
        float at;
        bool inside;
        int region;
        int cell;
    };
    void laySightAxis(Array<SightAxis>& axis, float centre, float levelSize, int cells);
    // The points past the same sides of the level land on the same level with
    // the same shift; their cells there are worked out once per column and row.
    struct SightCrossing {
        int regionX, regionY, level;
        float shiftX, shiftY;
        // Where this crossing's column cells start in crossingCells_ (its row cells follow).
        size_t cells;
        enum class Load { Unknown, Loaded, Unloaded } load;
        LevelMap* map;
    };
    // The place of a gate for the markers: where it was seen, else fallback.
    Position connectorGatePosition(int level, int connector, const Position& fallback) const;
    // The open map.
    void layOutView(const Position& player);
    void addViewBlips(const Position& player);
    Vector2 getMapPoint(int level, const Position& player, const Vector2& point, bool shifted) const;
    bool isLevelShown(int level) const;
    void readBars();
    void uploadLevel(LevelMap& map);
    void releaseTexture(LevelMap& map);

    static WorldMap* instance_;

    int worldSizeId_ = -1;
    uint32_t worldSeed_ = 0;
    Array<LevelMap*> levelMaps_;
    UserVarHandle drawWorldMapVar_;
    UserVarHandle showZoneNamesVar_;
    // The covenant key's font, acquired when the interface names a new one.
    String keyFontName_;
    ResourceHandle keyFont_;
    UIMenu* window_ = nullptr;
    UIScrollBar* verticalScrollBar_ = nullptr;
    int verticalRange_ = 0;
    UIScrollBar* horizontalScrollBar_ = nullptr;
    int horizontalRange_ = 0;
    bool needsLayout_ = true;
    int baseGridColumn_ = 0;
    int baseGridRow_ = 0;
    int baseGridLayer_ = 0;
    int verticalOffset_ = 0;
    int horizontalOffset_ = 0;
    int lastVerticalPosition_ = -1;
    int lastHorizontalPosition_ = -1;
    // Levels to reveal once they are loaded.
    Array<int> pendingReveals_;
    Array<MapBlip> blips_;
    String tooltipText_;
    Vector2 tooltipSize_;
    Vector2 tooltipPosition_;
    int highlightedBlip_ = -1;
    int mapSide_ = 64;
    bool dragging_ = false;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
    float dragRemainderX_ = 0.0f;
    float dragRemainderY_ = 0.0f;
    int lastPlayerLevel_ = -1;
    int lastPlayerColumn_ = -1;
    int lastPlayerRow_ = -1;
    bool singleLevelMode_ = false;
    int levelOffset_ = 0;
    bool commandsRegistered_ = false;
    MapGeometry geometry_;
    Array<SightPoint> sightPoints_;
    float sightPointsTile_ = 0.0f;
    int sightSteps_ = 0;
    // Scratch of one uncovering, kept to spare the allocations of each step.
    Array<SightAxis> sightColumns_;
    Array<SightAxis> sightRows_;
    Array<SightCrossing> crossings_;
    Array<int> crossingCells_;
    UITexture stairsUp_;
    UITexture stairsDown_;
    WorldMapQueries queries_;
};
