#pragma once
// One level of the world: a square of LevelTileWidth x LevelTileHeight tiles
// of one Area, laid out as a grid of blocks from the Area's block file. The
// World owns every level and gives it its index, grid place, seed and
// difficulty; the level keeps its neighbours, its stairs and gates to other
// levels, its spawn tables and its light colours. Its heavy run-time part
// (block grid, collision and sight bits) exists only while a viewer holds it
// and is rebuilt from the seed, so every machine builds the same level.

#include <cstdint>
#include <map>

#include "foundation/BitArray.h"
#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/Geometry.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "rules/GameRules.h"
#include "world/AreaFile.h"
#include "world/BlockLayout.h"
#include "world/CollisionGrid.h"
#include "world/GroundTiles.h"

class Area;
class DatabaseEntry;
class MonsterType;
class Section;

// The eight neighbour slots of a level, indexed by the level grid's
// directions (the same steps as LevelDirection); 9 is no direction.
using ConnectedLevelType = SimpleDirection;
constexpr SimpleDirection noDirection = SimpleDirection(9);

// The four sides of a level, in BlockEdge order.
constexpr int levelSideCount = blockEdgeCount;
constexpr int levelSideTop = int(BlockEdge::Top);
constexpr int levelSideLeft = int(BlockEdge::Left);
constexpr int levelSideRight = int(BlockEdge::Right);
constexpr int levelSideBottom = int(BlockEdge::Bottom);

struct LevelPointConnector {
    Position position;
    int targetLevel = -1;
    int targetConnector = -1;
    bool leadsDown = false;
};

// An extra monster entry added by a quest or world modifier (compared by owner identity).
struct QuestSpawnInfo {
    float chance = 0.0f;
    MonsterType* type = nullptr;
    const void* owner = nullptr;
};

struct SimpleSpawnInfo {
    float chance = 0.0f;
    DatabaseEntry* entry = nullptr;
};

// The run-time part of a level, present while a viewer holds it.
struct LevelLoadedData {
    bool graphicsPrepared = false;
    // Only viewers below 0 (the client's own and the permanent ones) want the level drawn.
    bool graphicsWanted = false;
    ResourceHandle areaResource;
    // The area resource never arrived: the level holds no block and every cell is solid.
    bool loadFailed = false;
    // Area editor: a resource given directly instead of the Area's file (not owned).
    AreaResource* overrideResource = nullptr;
    int32_t users = 0;
    int32_t presentationUsers = 0;
    // Block grid, reach bits and block use counts.
    BlockLayout layout;
    // Collision and sight bits, built per block, and the tile object map.
    CollisionGrid collision;
    // What is drawn on each tile, made on first use (x + y x LevelTileWidth).
    Array<Tile> tiles;
    Array<LevelObjectCache> objectCaches;
    // The Area's DefaultShader, standing in for tiles beyond a side with no neighbour.
    ResourceHandle defaultShader;
    // The blended-tile shader of each set of layers met so far, so that a
    // tile first seen during a walk takes a handle rather than building a name.
    std::map<Array<int>, ResourceHandle> blendedShaders;
    // Working a tile out reuses these, grown once.
    GroundBlendInfo tileBlending[9];
    Array<int> tileLayers;
};

class Level {
public:
    // Waits for an area file are bounded in time, not in yields (a busy
    // machine gives the loader thread few turns): after this many seconds the
    // level is built without blocks.
    static constexpr int maxResourceWaitSeconds = 20;
    // Random positions are drawn at most this many times; the last draw is then clamped into the level.
    static constexpr int maxPositionDraws = 1000;

    Level();
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // Life cycle; viewer ids below 0 also want the level drawn.
    void acquire(int viewerId);
    void release(int viewerId);
    bool needsPrepare() const;
    void prepare();
    bool isGenerated() const;
    bool isLoaded() const { return loadedData != nullptr; }
    void prepareGraphics();
    void releaseGraphics();
    void buildLayout();
    // Area editor: lay the resource out as a whole level, or show one of its blocks in every cell.
    void useAreaResource(AreaResource* resource);
    void showSingleBlock(AreaResource* resource, int block);
    // The resource the level is built from; null while none is loaded.
    const AreaResource* getAreaResource() const;
    // What the level and its Area tell the block layout and the collision grid.
    BlockLayoutSettings getLayoutSettings() const;
    CollisionGridSize getCollisionGridSize() const;

    // Identity and links.
    int getIndex() const { return index; }
    void setConnectedLevel(ConnectedLevelType type, int level);
    int getConnectedLevel(ConnectedLevelType type) const
    {
        int slot = int(type);
        return (slot >= 0 && slot < 8) ? neighbours[slot] : -1;
    }
    bool linkNeighboursOfNeighbours();
    void addPointConnector(const Position& position, int targetLevel, int targetConnector, bool leadsDown);
    const LevelPointConnector* getPointConnector(int i) const;
    int getNumPointConnectors() const { return pointConnectors.count(); }
    int getLevelBelow() const;
    Level* getSurfaceLevel();
    const String& getDisplayName();
    LevelEdgeType getSideEdgeType(int side) const;
    int getBottleneckPosition(int side) const;
    void setSideEdge(int side, LevelEdgeType type, int position);

    // Difficulty and spawn tables (LevelSpawns.cpp).
    void setDifficulty(float value);
    void setDifficultyCapped(int value);
    int getDifficulty() const { return difficulty; }
    void readSpawnInfo();
    DatabaseEntry* getRandomChestSpawn();
    DatabaseEntry* getRandomTrapSpawn();
    DatabaseEntry* getRandomObjectSpawn();
    void scaleSpawnChance(const DatabaseEntry* entry, float multiplier);
    MonsterType* pickMonsterType();
    MonsterType* pickMonsterTypeWithLevel(int& difficultyOut);
    bool canSpawnMonsterType(const MonsterType* type) const;
    void addModifierSpawns(const Array<MonsterType*>* types, float multiplier, const void* owner);
    void addModifierSpawnIfAllowed(MonsterType* type, float multiplier, const void* owner);
    void addModifierSpawn(MonsterType* type, float multiplier, const void* owner);
    void removeModifierSpawns(const void* owner);

    // Positions and blocks.
    Position getRandomOpenPosition();
    Position getRandomBlockPosition(int column, int row);
    Position getUpPosition();
    Position getDownPosition();
    void placeGate();
    void cellToBlock(int cellX, int cellY, int& column, int& row, int& index) const;
    void tileToBlock(int tileX, int tileY, int& column, int& row, int& index, int& blockTileX, int& blockTileY) const;
    void positionToBlock(float x, float y, int& column, int& row, int& index) const;
    int getBlockAt(int index) const;
    bool isBlockEmpty(int column, int row) const;
    bool isBlockReachable(int column, int row) const;
    bool isBlockInUse(int column, int row) const;
    int getUsedBlockColumns() const;
    int getUsedBlockRows() const;
    bool isSpecialRoomBlock(int index) const;
    bool hasHouseAt(int index);
    int rollChestCount(int index, float multiplier) const;
    int rollMonsterCount(int index, bool forced, float multiplier) const;
    int rollTrapCount(float multiplier) const;
    int rollObjectCount(float multiplier) const;

    // Collision and sight, built per block on the first question.
    bool isCellBlocked(int cellX, int cellY);
    bool isCellSightBlocked(int cellX, int cellY);
    void buildBlockCollision(int index, int column, int row);
    void resetCollision();
    int getCellsPerRow() const;
    int getCellsPerColumn() const;

    // Ground tiles and tile objects, in tile coordinates of this level (LevelTiles.cpp).
    // The computed tile; null outside the level or without loaded data.
    const Tile* getTile(int x, int y);
    // The resource index of the tile's ground shader (its ground-detail one); -1 for none.
    int getTileShader(int x, int y);
    // The name of the shader that stands for the tile on the maps; "" for none.
    String getMapTileShader(int x, int y);
    // The same shader without a copy of its name (a map rebuild asks once a
    // cell): a resource index, or where none is known yet (-1) a name the
    // level's data or area keeps; neither for none.
    struct MapTileShader {
        int resource = -1;
        const String* name = nullptr;
    };
    MapTileShader findMapTileShader(int x, int y);
    // The object index standing on the tile (-1 for none), its model and facing.
    int getTileObject(int x, int y, ResourceHandle& model, int& facing);
    // The tile's object and how it looks while the level stays loaded; null without an object.
    const LevelObjectCache* getObjectCache(int x, int y, ResourceHandle& model);
    void clearTiles();
    // Forgets the tiles whose neighbourhood the tile belongs to (a tile was painted).
    void invalidateTilesAround(int x, int y);
    void applyGroundDetail();
    // The resource index of the Area's DefaultShader; -1 without one or without a shader source.
    int getDefaultShaderHandle();
    // Rises whenever what the tiles show may have changed (tiles forgotten, the
    // loaded data made or dropped, the layout built), so a drawer's copy knows
    // when to look again.
    uint32_t getDrawRevision() const { return drawRevision_; }
    // False while answering for a tile would first wait for the area file.
    bool canAnswerTilesWithoutWait() const;

    // Area forwarding.
    const String& getDefaultShader() const;
    const String& getDefaultMapShader() const;
    const String& getTreasureMapChestName() const;
    float getWeatherIntensityMult() const;
    bool canPlayerCreateGate() const;
    bool areUniqueMonstersAllowed() const;
    bool isSecretLevel() const;
    const String& getTextFile() const;
    const String& getSoundFileName() const;
    const String& getAreaDown() const;
    const String& getAreaNorth() const;
    const String& getAreaSouth() const;
    const String& getAreaWest() const;
    const String& getAreaEast() const;
    bool canBePurged() const;
    bool isAutoMap() const;
    bool areTrapsAllowed() const;
    const String& getMusicName() const;
    DatabaseEntry* getRandomQuestItem() const;
    bool hasMonsters() const;
    int getMinMonsterLevel() const;
    int getMaxMonsterLevel() const;
    float getMonsterChance(int rarity, bool night) const;
    Vector2 getStartPosition(const String& name) const;
    String getGateName(int targetLevel, bool down) const;
    Color getLightColor(float timeOfDay) const;

    // Blocks per level row and column (game rules).
    static int getBlocksPerRow();
    static int getBlocksPerColumn();

    // Fields set by the World and the Sections while generating.
    bool needsBuild = false;
    LevelLoadedData* loadedData = nullptr;
    int neighbours[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    LevelEdgeType sideEdgeTypes[levelSideCount] = {LevelEdgeType::Closed, LevelEdgeType::Closed, LevelEdgeType::Closed,
                                                   LevelEdgeType::Closed};
    int bottleneckPositions[levelSideCount] = {-1, -1, -1, -1};
    uint32_t seed = 0;
    Area* area = nullptr;
    Section* section = nullptr;
    int32_t index = -1;
    int32_t gridColumn = -1;
    int32_t gridRow = -1;
    int32_t depth = 0;
    int32_t difficulty = 1;
    bool monsterTypesChosen = false;
    Array<MonsterType*> candidateMonsterTypes;
    Array<MonsterType*> monsterTypes;
    float monsterTypesWeight = 0.0f;
    float modifierSpawnsWeight = 0.0f;
    Array<QuestSpawnInfo> modifierSpawns;
    bool hasGate = false;
    Position gatePosition;
    Array<LevelPointConnector> pointConnectors;
    bool isDungeon = false;
    Level* levelAbove = nullptr;
    String displayName;
    Color daySunColor;
    Color nightSunColor;
    Array<SimpleSpawnInfo*> chestSpawns;
    Array<SimpleSpawnInfo*> trapSpawns;
    Array<SimpleSpawnInfo*> objectSpawns;
    float chestSpawnTotal = 0.0f;
    float trapSpawnTotal = 0.0f;
    float objectSpawnTotal = 0.0f;

private:
    void createLoadedData();
    void deleteLoadedData();
    const AreaBlock* getAreaBlockAt(int index) const;
    void pickCandidateMonsterType(MonsterType*& out);
    void addMonsterType(MonsterType* type);
    void readSpawnList(const char* key, bool baseOnlyWhenNone, Array<SimpleSpawnInfo*>& list, float& total);
    DatabaseEntry* pickSpawnInfo(const Array<SimpleSpawnInfo*>& list, float total) const;
    Position clampedDraw(float x, float y) const;
    void computeTile(int x, int y);
    // The loaded data after building or preparing it when needed; null without any.
    LevelLoadedData* readyData();
    // The editor's override resource, else the area resource.
    AreaResource* getTileResource() const;

    uint32_t drawRevision_ = 0;
};
