#pragma once
// The layout of the adventure being played: every level (the surface grid,
// the dungeons below it, the secret levels), the Sections they were built
// from, the chosen size, the seeds, the adventure's settings, the town layout
// and the viewers that keep levels loaded. A level id is the level's index in
// the list; every query checks it and answers a fixed default for a bad one.
// Server and client share the one instance.
//
// The operations live in World.cpp (creation, the level list and its
// queries), WorldGeneration.cpp (building the layout from the seed),
// WorldTown.cpp (the town layout of level 0), WorldViewers.cpp (the viewers
// and level streaming), WorldGameAnswers.cpp (the game's questions about
// levels) and LevelTiles.cpp (a cell's tile and edge shader, beside the
// level's own tiles).

#include <cstdint>
#include <functional>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/EnumNames.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "game/GameLinks.h"
#include "platform/TimerSystem.h"
#include "world/Area.h"
#include "world/CollisionMap.h"
#include "world/Level.h"

class DatabaseEntry;
class MonsterType;
class Section;

struct WorldSize {
    String Name;
    int SectionLevelDepth = 0;
    float SectionMinLevelsMult = 0.0f;
    int Width = 0;
    int Height = 0;
    float DepthMult = 1.0f;
    int entryId = -1;
};

struct PlayerLevelInfo {
    int requestedLevel = -1;
    int loadedCentre = -1;
    int id = 0;
};

struct PotentialConnection {
    Level* first = nullptr;
    Level* second = nullptr;
};

// Scratch grid that exists only while the world is generated.
struct TempWorldData {
    int rowsUsed = 0;
    Array<Level*> grid;
    Array<int> leftBound;
    Array<int> rightBound;
    Array<int> primaryMinCol;
    Array<int> primaryMaxCol;
};

using LevelCallback = std::function<void(int level)>;

// The world answers the game's questions about levels itself (WorldAccess).
class World : public LevelLayout, public CollisionWorld, public WorldAccess {
public:
    static void create();
    static void destroy();
    static World* instance() { return instance_; }

    World();
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The game's questions (game/GameLinks.h) that the world answers under
    // other names or from its levels and sections.
    bool hasAreas() const override { return true; }
    bool levelHasGate(int id) const override;
    bool canPlayerCreateGate(int id) const override;
    int getTownGateCount() const override { return getNumTownGatePositions(); }
    // An index outside the town gates answers the town's own default place.
    Position getDefaultTownPosition() const override { return getTownGatePosition(-1); }
    String getGateEntryName(int otherLevel, int level, int kind) const override;
    int getWorldDifficulty() const override { return getDifficulty(); }
    // The treasure level is the one secret level no chest or door leads to.
    int getSuperSecretLevel() const override { return getTreasureLevel(); }
    void setLevelDifficulty(int id, int value) override;
    int getWorldSizeId() const override { return getSizeEntryId(); }
    uint32_t getWorldSeed() const override { return getSeed(); }
    int getLivesForWorld() const override { return getPlayerLives(); }
    void getPlayerStatusEffects(Array<String>& out) const override;
    void getCarriedGateLevels(Array<int>& out) const override;
    void getWinUnlocks(Array<String>& out) const override;
    int getSecretCount() const override { return getNumSecrets(); }

    // Life cycle and settings.
    void reset();
    void setSeed(uint32_t value) { seed = value; }
    void clearSeed() { seed = 0; }
    uint32_t getSeed() const { return seed; }
    void setWorldName(const String& name);
    const String& getWorldName() const { return worldName; }
    bool isGenerated() const { return generated; }
    int getDifficulty() const { return difficulty; }
    int getStartLevelOffset() const { return startLevelOffset; }
    int getContentMask() const { return contentMask; }
    static int getAvailableContentMask() { return 1; }
    // Registers the loader of area block files with the resource manager.
    static void registerAreaResourceLoader();

    // Generation. False (with a log line) when the world cannot be built:
    // no adventure and no "World" entry, no size offered, a difficulty
    // outside 0..3. The world is then left empty.
    bool generate(const String& adventureName, int difficulty, int startLevelOffset, const String& sizeName,
                  int contentMask);
    bool generateIfChanged(int sizeEntryId, uint32_t seed, const String& adventureName, int startLevelOffset,
                           int difficulty, int contentMask);
    // Replaces the previous secret levels when the seed differs from the current one.
    void setSecretLevelSeed(int seed);
    int getSecretLevelSeed() const { return secretSeed; }
    int getFirstSecretLevel() const { return firstSecretLevel; }
    int getTreasureLevel() const { return treasureLevel; }
    // Grid placement used by the Sections; false when the cell lies outside
    // the grid or is taken (the level is then not added).
    bool addLevelToGrid(int column, int row, Level* level, bool primary, bool offGrid);
    void addLevelBelow(Level* above, Level* below, Section* section);
    void connectLevels(Level* a, Level* b, int kind);
    void addSection(DatabaseEntry* entry);
    int getNumSections() const { return sections.count(); }
    Section* getSection(int index) const;
    const WorldSize* getWorldSize() const;
    String getWorldSizeName() const;
    int getSizeEntryId() const { return sizeEntryId; }
    void setSizeEntryId(int id) { sizeEntryId = id; }
    int getLeftBound(int row) const;
    int getRightBound(int row) const;
    int getPrimaryMinCol(int row) const;
    int getPrimaryMaxCol(int row) const;
    Level* getGridLevel(int column, int row) const;
    int getRowsUsed() const;
    int getGridWidth() const;
    int getGridHeight() const;
    int getLevelCount() const override { return levelCount; }
    int getMaxLevelDifficulty() const { return maxLevelDifficulty; }
    int getMinLevelDifficulty() const { return minLevelDifficulty; }

    // Directions.
    static SimpleDirection getOppositeDirection(SimpleDirection direction);
    static int getEdgeOfDirection(SimpleDirection direction);
    static int getOppositeEdge(int edge);
    static SimpleDirection getDirectionOfEdge(int edge);
    static SimpleDirection combineDirections(SimpleDirection a, SimpleDirection b);
    static SimpleDirection getDirectionBetween(const Level* a, const Level* b);
    static const EnumNames<SimpleDirection>& getDirectionNames();
    static const EnumNames<RandomLevelGenerator>& getGeneratorNames();

    // Level access.
    Level* getLevel(int id) const;
    bool isLevelLoaded(int id) const override;
    bool isDungeonLevel(int id) const;
    int getLevelBelow(int id) const override;
    Level* getSurfaceLevel(int id) const;
    int getLevelDifficulty(int id) const override;
    void getLevelGridPosition(int id, int& column, int& row, int& depth) const override;
    int getNeighbourLevel(int id, LevelDirection direction) const override;
    LevelDirection findNeighbourDirection(int id, int target) const override;
    int getNeighbourLevel(int id, SimpleDirection direction) const;
    Position getGatePosition(int id) const;
    Position getRandomOpenPosition(int id) const override;
    Position getRandomBlockPosition(int id, int blockColumn, int blockRow) const;
    Vector2 getAreaPosition(int id, const String& name) const override;

    // Per-level queries.
    DatabaseEntry* getRandomQuestItem(int id) const;
    String getDefaultMapShader(int id) const;
    bool areTrapsAllowed(int id) const override;
    bool canBePurged(int id) const override;
    bool isSecretLevel(int id) const override;
    String getLevelTextFile(int id) const;
    String getLevelSoundFileName(int id) const;
    bool areUniqueMonstersAllowed(int id) const;
    String getTreasureMapChestName(int id) const;
    float getMonsterChance(int id, int rarity, bool night) const;
    float getColorTransitionTime(int id) const;
    float getNpcSpawnChance(int id) const;
    Color getLevelLightColor(int id, float timeOfDay) const;
    bool isBlockReachable(int id, int blockColumn, int blockRow) const;
    bool isBlockEmpty(int id, int blockColumn, int blockRow) const;
    bool isBlockInUsedArea(int id, int blockColumn, int blockRow) const;
    bool isSpecialRoomBlock(int id, int block) const;
    bool hasHouseAt(const Position& position) const;
    int rollMonsterCount(int id, int block, bool forced, float multiplier) const;
    int rollChestCount(int id, int block, float multiplier) const;
    int rollTrapCount(int id, float multiplier) const;
    int rollObjectCount(int id, float multiplier) const;
    bool canSpawnMonsterType(const MonsterType* type, int id) const;
    void addModifierMonsterChance(int id, MonsterType* type, float multiplier, const void* owner);
    void removeModifierMonsterChances(int id, const void* owner);
    MonsterType* getRandomMonsterType(int id, int& difficultyOut) const;
    DatabaseEntry* getRandomChestSpawn(int id) const;
    DatabaseEntry* getRandomTrapSpawn(int id) const;
    DatabaseEntry* getRandomObjectSpawn(int id) const;
    const String& getMusicName(int id) const;
    String getLevelName(int id) const override;
    String getLevelNameOfPosition(const Position& position) const;
    Level* findLevelOfAreaEntry(const DatabaseEntry* entry) const;
    String getGateName(int otherId, int id, bool down, int kind) const;

    // Coordinates and blocking.
    static void getTileCoords(const Position& position, int& tileX, int& tileY);
    static void getBlockIndex(const Position& position, int& levelOut, int& blockOut);
    static void splitBlockIndex(int block, int& column, int& row);
    int wrapTileCoords(int id, int& tileX, int& tileY) const;
    // The ground shader (resource index) of a tile that may lie up to one level outside level id:
    // from the neighbouring level, or, when there is none and useDefault is set, level id's DefaultShader.
    int getEdgeTileShader(int id, int tileX, int tileY, bool useDefault) const;
    // What is drawn in a tile of level id's coordinates that may lie up to one level outside it: the
    // blended ground of the level holding the tile (a neighbour beyond a side), null when no loaded
    // level holds it; the model of the object standing there (released when none) and the object's
    // look, which stays with the tile (null when no object).
    const Tile* getCellTile(int id, int tileX, int tileY, ResourceHandle& objectModel,
                            const LevelObjectCache*& object) const;
    int wrapCellCoords(int id, int& cellX, int& cellY) const;
    bool isPositionBlocked(const Position& position) const override;
    bool getLevelCells(int id, LevelCells& out) const override;
    bool isPositionSightBlocked(const Position& position) const override;
    bool isAreaBlocked(const Position& position, float radius) const override;

    // Difficulty, lives and time scores.
    Level* pickLevelForDifficulty(int wanted, float fraction, bool skipDungeons) const;
    int getPlayerLives() const;
    // Play time in whole seconds of days, hours, minutes and seconds.
    static int getPlaySeconds(const Time& time);
    bool isWithinGreatTime(const Time& time) const { return getPlaySeconds(time) < greatTimeInSeconds; }
    bool isWithinGoodTime(const Time& time) const { return getPlaySeconds(time) < goodTimeInSeconds; }
    float getTimeScoreMult(const Time& time) const override;
    void getTimeScoreText(const Time& time, String& out) const;
    int getNumBeginningQuests() const { return beginningQuests.count(); }
    const String& getBeginningQuest(int i) const { return beginningQuests[size_t(i)]; }
    int getNumPlayerStatusEffects() const { return playerStatusEffects.count(); }
    const String& getPlayerStatusEffect(int i) const { return playerStatusEffects[size_t(i)]; }
    int getNumUnlockOnWin() const { return unlockOnWin.count(); }
    const String& getUnlockOnWin(int i) const { return unlockOnWin[size_t(i)]; }
    const String& getEpilogText() const { return epilogText; }
    const String& getTextFile() const { return textFile; }
    int getNumSecrets() const { return numSecrets; }

    // Town layout (positions on level 0).
    void readTownLayout();
    int getNumTownGatePositions() const { return townGatePositions.count(); }
    Position getTownGatePosition(int index) const override;
    Position getNpcPosition(int index) const;
    bool hasNpcPosition(int index) const;
    SimpleDirection getNpcDirection(int index) const;
    int getNumNpcPositions() const { return npcPositions.count(); }
    int getNumNpcDirections() const { return npcDirections.count(); }

    // Viewers and level streaming.
    void addViewer(int id, int level);
    void updateViewer(int id, const Position& position, int* centreOut);
    void addPermanentViewer(int level);
    void removeViewer(int id) override;
    const PlayerLevelInfo* findViewer(int id) const;
    int getNumViewers() const { return int(viewers.size()); }
    void addLevelCallbacks(LevelCallback loaded, LevelCallback unloaded, bool presentation);
    void notifyLevelLoaded(int level, bool presentationWanted);
    void notifyLevelUnloaded(int level, bool presentation);
    void finishLevelLoads();

    Position playerGatePosition;
    Position playerStashPosition;
    Position sharedStashPosition;
    Position townCenterPosition;
    Position townFrontGatePosition;
    bool faceNpcsTowardsTownCenter = false;

private:
    void addWorldSize(DatabaseEntry* entry);
    bool selectWorldSizeById(int id);
    bool selectWorldSizeByName(const String& name);
    void createTempData();
    void deleteTempData();
    void addSecretArea(DatabaseEntry* entry);
    void connectGridNeighbours();
    void chooseConnections();
    void collectConnectionsBetweenAreas(const Area* a, const Area* b, Array<PotentialConnection>& out) const;
    void addPotentialConnection(Level* a, Level* b);
    void placeGates();
    void addSecretLevels();
    void removeSecretLevels();
    Area* pickSecretArea();
    Level* createSecretLevel(Area* area);
    Area* findSecretAreaByName(const String& name) const;
    void readAdventureKeys(const DatabaseEntry& entry);
    void moveViewer(PlayerLevelInfo& viewer, int newCentre, bool followConnectors);
    void loadLevelForViewer(int level, int id, bool followConnectors);
    void unloadLevelForViewer(int level, int id, bool followConnectors);
    bool isCellBlockedAt(const Position& position, bool sight) const;

    bool generated = false;
    int levelCount = 0;
    Array<Level*> levels;
    uint32_t seed = 0;
    int secretSeed = 0;
    bool secretSeedSet = false;
    String worldName;
    String epilogText;
    Array<Section*> sections;
    AssociativeUniqueMap<int, PlayerLevelInfo*> viewers;
    TempWorldData* tempData = nullptr;
    Array<PotentialConnection> potentialConnections;
    Array<WorldSize> worldSizes;
    int sizeIndex = -1;
    int sizeEntryId = -1;
    Array<LevelCallback> levelLoadedCallbacks;
    Array<LevelCallback> levelUnloadedCallbacks;
    Array<LevelCallback> presentationLoadedCallbacks;
    Array<LevelCallback> presentationUnloadedCallbacks;
    bool notificationsEnabled = true;
    int firstSecretLevel = 0;
    int numSecretLevels = 0;
    int treasureLevel = -1;
    Array<Area*> secretAreas;
    float secretAreaWeight = 0.0f;
    int difficulty = 0;
    int maxLevelDifficulty = 0;
    int minLevelDifficulty = 0;
    int startLevelOffset = 0;
    String textFile;
    Array<String> beginningQuests;
    Array<String> playerStatusEffects;
    Array<String> unlockOnWin;
    int playerLives = 0;
    int numSecrets = 0;
    int greatTimeInSeconds = 0;
    float greatTimeScoreMult = 0.0f;
    int goodTimeInSeconds = 0;
    float goodTimeScoreMult = 0.0f;
    String musicName;
    Array<Position> townGatePositions;
    Array<Position> npcPositions;
    Array<SimpleDirection> npcDirections;
    int contentMask = 0;

    static World* instance_;
};
