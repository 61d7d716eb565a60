/*
 * Runs one level: it counts users, loads the area file, lays out the blocks and answers questions
 * about positions, links and collision. acquire creates the loaded data and marks a build as due,
 * prepare waits for the area file and builds, and the last release deletes the data. Block and
 * cell queries go to the layout and collision kept in that data, while settings come from the
 * Area. Callers with a viewer id below zero are presentation users, for whom the graphics are
 * prepared too.
 */
#include "world/Level.h"

#include <cmath>

#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "world/Area.h"
#include "world/AreaFile.h"
#include "world/World.h"

namespace {

constexpr int layoutStream = 1;

const GameRules* rules()
{
    return GameRules::instance();
}

// Getters that return a reference need an empty string that outlives the call.
const String& emptyText()
{
    static const String empty;
    return empty;
}

}

Level::Level() = default;

Level::~Level()
{
    // Setting a count to 1 lets a single release take the last-user path. Presentation goes first,
    // so graphics are released while the data exists. That call also lowers the user count and may
    // delete the data, which is why loadedData is tested again below.
    if (loadedData && loadedData->presentationUsers != 0) {
        loadedData->presentationUsers = 1;
        release(-1);
    }
    if (loadedData) {
        loadedData->users = 1;
        release(0);
    }
    // The level owns its spawn infos, so the pointers in these three lists must not be deleted
    // elsewhere.
    for (SimpleSpawnInfo* info : chestSpawns)
        delete info;
    for (SimpleSpawnInfo* info : trapSpawns)
        delete info;
    for (SimpleSpawnInfo* info : objectSpawns)
        delete info;
}

// Zero without GameRules, so code that divides by a rule size has to test it first, as cellToBlock
// does.
int Level::getBlocksPerRow()
{
    return rules() ? rules()->blocksPerLevelX : 0;
}

int Level::getBlocksPerColumn()
{
    return rules() ? rules()->blocksPerLevelY : 0;
}

int Level::getCellsPerRow() const
{
    return rules() ? rules()->levelGridWidth : 0;
}

int Level::getCellsPerColumn() const
{
    return rules() ? rules()->levelGridHeight : 0;
}

// ---------------------------------------------------------------------------
// Life cycle

void Level::createLoadedData()
{
    loadedData = new LevelLoadedData();
    // The revision rises when loaded data is created or deleted and when a layout is built or a
    // single block shown. New code that replaces the layout must raise it too.
    ++drawRevision_;
    loadedData->collision.setUp(getCollisionGridSize());
}

void Level::deleteLoadedData()
{
    if (!loadedData)
        return;
    if (ResourceManager* manager = ResourceManager::instance())
        manager->releaseResource(loadedData->areaResource);
    else
        loadedData->areaResource.release();
    delete loadedData;
    loadedData = nullptr;
    ++drawRevision_;
}

BlockLayoutSettings Level::getLayoutSettings() const
{
    BlockLayoutSettings settings;
    settings.blocksPerRow = getBlocksPerRow();
    settings.blocksPerColumn = getBlocksPerColumn();
    // Without an Area the block limits and the generator keep the defaults of BlockLayoutSettings.
    if (area) {
        settings.maxBlockWidth = area->MaxBlockWidth;
        settings.maxBlockHeight = area->MaxBlockHeight;
        settings.minBlocks = area->MinBlocks;
        settings.maxBlockFailures = area->MaxBlockFailures;
        settings.maxLevelFailures = area->MaxLevelFailures;
        settings.generator = area->randomLevelGenerator;
    }
    for (int side = 0; side < levelSideCount; ++side) {
        settings.sideEdgeTypes[side] = sideEdgeTypes[side];
        settings.bottleneckPositions[side] = bottleneckPositions[side];
    }
    settings.seed = seed;
    return settings;
}

CollisionGridSize Level::getCollisionGridSize() const
{
    CollisionGridSize size;
    if (!rules())
        return size;
    size.cellsPerTile = rules()->gridCellsPerTile;
    size.blockTileWidth = rules()->BlockTileWidth;
    size.blockTileHeight = rules()->BlockTileHeight;
    size.blocksPerRow = getBlocksPerRow();
    size.blocksPerColumn = getBlocksPerColumn();
    return size;
}

const AreaResource* Level::getAreaResource() const
{
    if (!loadedData)
        return nullptr;
    // An override wins over the area file, whether or not that file has loaded.
    if (loadedData->overrideResource)
        return loadedData->overrideResource;
    ResourceManager* manager = ResourceManager::instance();
    if (!manager || !loadedData->areaResource.isValid())
        return nullptr;
    // The cast gives null when the resource is not there yet or is of another type, so callers
    // must test the result.
    return dynamic_cast<const AreaResource*>(manager->getLoadedResource(loadedData->areaResource.getIndex()));
}

bool Level::canAnswerTilesWithoutWait() const
{
    // True where a tile query would not have to wait in prepare: nothing is loaded, no build is
    // due, or the area file is already in.
    if (!loadedData || !needsBuild)
        return true;
    ResourceManager* manager = ResourceManager::instance();
    return !manager || !loadedData->areaResource.isValid() || manager->isLoaded(loadedData->areaResource);
}

void Level::acquire(int viewerId)
{
    if (!loadedData)
        createLoadedData();
    // Each acquire needs a release with the same sign of viewer id, because a negative id is
    // counted in presentationUsers as well.
    loadedData->users += 1;
    // A later acquire finds the handle valid and skips this step. A level without an area file has
    // no valid handle, so isGenerated keeps it from being marked for a second build. The build
    // itself waits for prepare.
    if (!loadedData->areaResource.isValid()) {
        // Without a resource manager or a block file the level is laid out
        // without blocks at once.
        ResourceManager* manager = ResourceManager::instance();
        if (manager && area && !area->AreaFileName.empty())
            manager->acquireResource(area->AreaFileName, loadedData->areaResource);
        if (!isGenerated())
            needsBuild = true;
    }
    if (viewerId < 0) {
        loadedData->presentationUsers += 1;
        loadedData->graphicsWanted = true;
    }
}

void Level::release(int viewerId)
{
    if (!loadedData)
        return;
    loadedData->users -= 1;
    World* world = World::instance();
    if (viewerId < 0) {
        loadedData->presentationUsers -= 1;
        // When the last presentation user leaves, the graphics go but layout and collision stay
        // for the remaining users. Clearing graphicsWanted stops needsPrepare from asking for them
        // again.
        if (loadedData->graphicsPrepared && loadedData->presentationUsers < 1) {
            releaseGraphics();
            loadedData->graphicsWanted = false;
            if (world)
                world->notifyLevelUnloaded(index, true);
        }
    }
    // The World is told while the loaded data still exists. After deleteLoadedData the pointer is
    // null, so nothing may read it past this block.
    if (loadedData->users <= 0) {
        if (world)
            world->notifyLevelUnloaded(index, false);
        needsBuild = false;
        deleteLoadedData();
    }
}

bool Level::needsPrepare() const
{
    // Graphics can be due on a level that is already built, when a presentation user joins one
    // that others had loaded.
    return needsBuild || (loadedData && loadedData->graphicsWanted && !loadedData->graphicsPrepared);
}

bool Level::isGenerated() const
{
    return loadedData && loadedData->layout.isBuilt();
}

void Level::prepare()
{
    if (!loadedData)
        return;
    // The build comes before the graphics, since the step below needs a generated layout. On a
    // level already built this part is skipped, so a later presentation user gets the graphics
    // without a new layout.
    if (needsBuild) {
        ResourceManager* manager = ResourceManager::instance();
        if (manager && loadedData->areaResource.isValid()) {
            // The wait hands the graphics context to the loader: a client that
            // prepares a level inside its frame holds it, and a texture queued
            // before the area file is made under it.
            manager->waitForResource(loadedData->areaResource, maxResourceWaitSeconds);
            const AreaResource* resource = getAreaResource();
            // A wait that ran out and a file that was refused end the same way: the flag makes
            // buildLayout go on without blocks, so the level is still generated.
            if (!resource || resource->isRefused()) {
                logError("Area file %s did not load: level %d has no blocks\n", area ? area->AreaFileName.c_str() : "",
                         index);
                loadedData->loadFailed = true;
            }
        }
        buildLayout();
    }
    if (isGenerated() && loadedData->graphicsWanted && !loadedData->graphicsPrepared)
        prepareGraphics();
    // Sent on each call with loaded data, even if nothing was due, so the World may hear of the
    // same level more than once.
    if (World* world = World::instance())
        world->notifyLevelLoaded(index, loadedData->graphicsWanted);
}

void Level::prepareGraphics()
{
    if (!loadedData)
        return;
    // The area resource loads its shaders and models when a ground shader source (a renderer) is installed.
    if (AreaResource* resource = const_cast<AreaResource*>(getAreaResource()))
        resource->prepare();
    // Set even without a resource; otherwise needsPrepare would stay true for a level whose file
    // did not load.
    loadedData->graphicsPrepared = true;
}

void Level::releaseGraphics()
{
    if (!loadedData || !loadedData->graphicsPrepared)
        return;
    if (AreaResource* resource = const_cast<AreaResource*>(getAreaResource()))
        resource->release();
    loadedData->graphicsPrepared = false;
}

void Level::buildLayout()
{
    if (!loadedData)
        return;
    // Cleared whether or not the area file arrived, so a failed load does not make needsPrepare
    // ask again.
    needsBuild = false;
    ++drawRevision_;
    // A resource that never arrived (or none at all) builds a level without
    // blocks and nothing reachable: every cell is solid.
    const AreaResource* resource = loadedData->loadFailed ? nullptr : getAreaResource();
    if (loadedData->overrideResource)
        loadedData->layout.buildFromOverride(loadedData->overrideResource, getLayoutSettings());
    else
        loadedData->layout.build(resource, getLayoutSettings());
    // The sun colours follow the layout's draws on the same stream.
    if (area) {
        daySunColor = area->getDaySunColor();
        // With one colour for day and night the area is not asked a second time, so no night
        // colour is drawn from the stream.
        nightSunColor = area->DayAndNightSameColor ? daySunColor : area->getNightSunColor();
    } else {
        daySunColor = Color(1.0f, 1.0f, 1.0f);
        nightSunColor = Color(1.0f, 1.0f, 1.0f);
    }
}

void Level::useAreaResource(AreaResource* resource)
{
    // The counts are set to 1 just for new data; a level already acquired keeps its users.
    if (!loadedData) {
        createLoadedData();
        loadedData->users = 1;
        loadedData->presentationUsers = 1;
    }
    // Marked as prepared without a call to prepareGraphics, so nothing here prepares the resource.
    // The pointer is kept, so the resource must stay valid while the level shows it.
    loadedData->graphicsPrepared = true;
    loadedData->graphicsWanted = true;
    needsBuild = false;
    // Set before buildLayout, which picks the override branch by this pointer. The collision is
    // reset because it was made from the earlier blocks.
    loadedData->overrideResource = resource;
    loadedData->collision.resetCollision();
    buildLayout();
}

void Level::showSingleBlock(AreaResource* resource, int block)
{
    if (!loadedData) {
        createLoadedData();
        loadedData->users = 1;
        loadedData->presentationUsers = 1;
    }
    loadedData->graphicsPrepared = true;
    loadedData->graphicsWanted = true;
    needsBuild = false;
    loadedData->overrideResource = resource;
    loadedData->collision.resetCollision();
    loadedData->layout.showSingleBlock(resource, block, getLayoutSettings());
    // buildLayout does not run here, so the revision is raised by hand and the sun colours stay as
    // they were.
    ++drawRevision_;
}

// ---------------------------------------------------------------------------
// Identity and links

void Level::setConnectedLevel(ConnectedLevelType type, int level)
{
    int slot = int(type);
    if (slot >= 0 && slot < 8)
        neighbours[slot] = level;
}

LevelEdgeType Level::getSideEdgeType(int side) const
{
    return (side >= 0 && side < levelSideCount) ? sideEdgeTypes[side] : LevelEdgeType::Closed;
}

int Level::getBottleneckPosition(int side) const
{
    return (side >= 0 && side < levelSideCount) ? bottleneckPositions[side] : -1;
}

void Level::setSideEdge(int side, LevelEdgeType type, int position)
{
    if (side < 0 || side >= levelSideCount)
        return;
    sideEdgeTypes[side] = type;
    // Position -1 changes the edge type alone and keeps the bottleneck position set earlier.
    if (position != -1)
        bottleneckPositions[side] = position;
}

// Goes one step in direction i and one in direction j; if the two combine to a direction k whose
// slot is still empty, this level is joined to the level reached. A missing level at either step
// skips the pair. True means at least one pair was joined.
bool Level::linkNeighboursOfNeighbours()
{
    World* world = World::instance();
    if (!world)
        return false;
    bool linked = false;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            SimpleDirection k = World::combineDirections(SimpleDirection(i), SimpleDirection(j));
            if (k == noDirection || neighbours[int(k)] != -1)
                continue;
            Level* neighbour = world->getLevel(neighbours[i]);
            if (!neighbour)
                continue;
            Level* far = world->getLevel(neighbour->neighbours[j]);
            if (!far)
                continue;
            int edge = World::getEdgeOfDirection(SimpleDirection(j));
            if (edge == 5)
                continue;
            // The new link takes its edge type from the neighbour's side towards the far level,
            // not from this level's own sides.
            world->connectLevels(this, far, int(neighbour->sideEdgeTypes[edge]));
            linked = true;
        }
    }
    return linked;
}

void Level::addPointConnector(const Position& position, int targetLevel, int targetConnector, bool leadsDown)
{
    LevelPointConnector connector;
    connector.position = position;
    connector.targetLevel = targetLevel;
    connector.targetConnector = targetConnector;
    connector.leadsDown = leadsDown;
    pointConnectors.push_back(connector);
}

const LevelPointConnector* Level::getPointConnector(int i) const
{
    if (i < 0 || i >= pointConnectors.count())
        return nullptr;
    // The pointer leads into the list, so do not keep it while connectors are added.
    return &pointConnectors[size_t(i)];
}

int Level::getLevelBelow() const
{
    // With several connectors leading down, the one added first decides.
    for (const LevelPointConnector& connector : pointConnectors)
        if (connector.leadsDown)
            return connector.targetLevel;
    return -1;
}

Level* Level::getSurfaceLevel()
{
    Level* level = this;
    // Chains are built downwards only, so they end; the bound guards bad links.
    for (int steps = 0; level->levelAbove && steps < 100000; ++steps)
        level = level->levelAbove;
    return level;
}

const String& Level::getDisplayName()
{
    if (!area)
        return emptyText();
    // The name is made at the first request and then kept, so later changes of seed or depth do
    // not show. At depth 3 a name X becomes "X 3" in the format given here; at depth 0 it stays
    // plain. An empty name is tried again next time.
    if (displayName.empty()) {
        displayName = area->getRandomLevelName(seed);
        if (depth > 0 && !displayName.empty())
            displayName = LocSystem::buildKey("DungeonLevelName", "%s %d", displayName.c_str(), depth);
    }
    return displayName;
}

void Level::setDifficultyCapped(int value)
{
    difficulty = value;
    World* world = World::instance();
    if (!rules() || !world)
        return;
    int cap = rules()->getDifficultyMonsterLevelEnd(WorldDifficultyLevel(world->getDifficulty()));
    // A cap of zero or less means no limit. With a cap of 35 a value of 40 is stored as 35, and 30
    // stays 30.
    if (cap > 0 && cap < difficulty)
        difficulty = cap;
}

// ---------------------------------------------------------------------------
// Positions and blocks

Position Level::clampedDraw(float x, float y) const
{
    // The way out when the draws have run out: the last point is moved into the level, with no
    // test whether its block is reachable.
    Position position(index, Vector2(x, y));
    position.crossLevels = false;
    position.clampToLevel();
    return position;
}

// Draws points until one stays on this level after snapping and, once the level is generated, lies
// in a reachable block. The draws come from the layout stream, so an added or moved call shifts
// the later results on that stream.
Position Level::getRandomOpenPosition()
{
    float usedWidth = worldGrid().levelWidth;
    float usedHeight = worldGrid().levelHeight;
    // An area that uses fewer blocks narrows the range: MaxBlockWidth 2 with blocks 10 wide draws
    // x between 0 and 20.
    if (area && area->MaxBlockWidth >= 1 && rules())
        usedWidth = float(area->MaxBlockWidth) * rules()->blockWidth;
    if (area && area->MaxBlockHeight >= 1 && rules())
        usedHeight = float(area->MaxBlockHeight) * rules()->blockHeight;
    float x = 0.0f;
    float y = 0.0f;
    for (int draw = 0; draw < maxPositionDraws; ++draw) {
        x = Random::getFloat(usedWidth, layoutStream);
        y = Random::getFloat(usedHeight, layoutStream);
        Position position(index, Vector2(x, y));
        position.snapToGrid();
        // Snapping can carry a point near the border onto another level, so such a draw is thrown
        // away.
        if (position.level != index)
            continue;
        // Before the layout exists there are no reach bits to test, so the first point on the
        // level is taken. Prepare the level first if the point must be reachable.
        if (!isGenerated())
            return position;
        int column = 0;
        int row = 0;
        int block = 0;
        positionToBlock(position.x, position.y, column, row, block);
        if (loadedData->layout.getReachBits().test(block))
            return position;
    }
    return clampedDraw(x, y);
}

// Draws inside one block and does not test whether it is reachable; that choice is the caller's.
// Column 2 with 8 tiles per block and a tile size of 5 gives x from 2 * 8 * 5 = 80 up to 120. The
// draws name no stream, unlike those of getRandomOpenPosition.
Position Level::getRandomBlockPosition(int column, int row)
{
    float tileSize = rules() ? rules()->TileSize : 0.0f;
    int blockTileWidth = rules() ? rules()->BlockTileWidth : 0;
    int blockTileHeight = rules() ? rules()->BlockTileHeight : 0;
    float x = 0.0f;
    float y = 0.0f;
    for (int draw = 0; draw < maxPositionDraws; ++draw) {
        x = float(column * blockTileWidth) * tileSize + Random::getFloat(float(blockTileWidth) * tileSize);
        y = float(row * blockTileHeight) * tileSize + Random::getFloat(float(blockTileHeight) * tileSize);
        Position position(index, Vector2(x, y));
        position.snapToGrid();
        if (position.level == index)
            return position;
    }
    return clampedDraw(x, y);
}

Position Level::getUpPosition()
{
    // A position of (0, 0) counts as not set; one coordinate other than zero is enough to use it.
    // Otherwise a new point is drawn at each call, so a caller that needs a fixed place must keep
    // the result. getDownPosition works alike.
    if (area && (area->UpPosition.x != 0.0f || area->UpPosition.y != 0.0f))
        return Position(index, area->UpPosition);
    return getRandomOpenPosition();
}

Position Level::getDownPosition()
{
    if (area && (area->DownPosition.x != 0.0f || area->DownPosition.y != 0.0f))
        return Position(index, area->DownPosition);
    return getRandomOpenPosition();
}

void Level::placeGate()
{
    gatePosition = getRandomOpenPosition();
    hasGate = true;
}

void Level::cellToBlock(int cellX, int cellY, int& column, int& row, int& blockIndex) const
{
    int perBlockRow = rules() ? rules()->blockGridWidth : 0;
    int perBlockColumn = rules() ? rules()->blockGridHeight : 0;
    // Expects cells of zero or more, since integer division rounds toward zero: with 16 cells per
    // block, cell 37 gives column 2, but cell -3 would give column 0.
    column = perBlockRow > 0 ? cellX / perBlockRow : 0;
    row = perBlockColumn > 0 ? cellY / perBlockColumn : 0;
    blockIndex = row * getBlocksPerRow() + column;
}

void Level::tileToBlock(int tileX, int tileY, int& column, int& row, int& blockIndex, int& blockTileX,
                        int& blockTileY) const
{
    int width = rules() ? rules()->BlockTileWidth : 0;
    int height = rules() ? rules()->BlockTileHeight : 0;
    column = width > 0 ? tileX / width : 0;
    row = height > 0 ? tileY / height : 0;
    blockIndex = row * getBlocksPerRow() + column;
    // The rest within the block: with 8 tiles per block, tile 19 is in column 2 at block tile 19 -
    // 16 = 3.
    blockTileX = tileX - column * width;
    blockTileY = tileY - row * height;
}

void Level::positionToBlock(float x, float y, int& column, int& row, int& blockIndex) const
{
    float width = rules() ? rules()->blockWidth : 0.0f;
    float height = rules() ? rules()->blockHeight : 0.0f;
    // Rounding down keeps a point left of the level out of column 0: with blocks 10 wide, x = -0.5
    // gives column -1. The block index is not range-checked here.
    column = width > 0.0f ? int(std::floor(x / width)) : 0;
    row = height > 0.0f ? int(std::floor(y / height)) : 0;
    blockIndex = row * getBlocksPerRow() + column;
}

int Level::getBlockAt(int blockIndex) const
{
    return loadedData ? loadedData->layout.getBlockAt(blockIndex) : -1;
}

bool Level::isBlockEmpty(int column, int row) const
{
    return loadedData && loadedData->layout.isBlockEmpty(column, row);
}

bool Level::isBlockReachable(int column, int row) const
{
    return loadedData && loadedData->layout.isBlockReachable(column, row);
}

int Level::getUsedBlockColumns() const
{
    // A limit of 0 in the Area means that the full row is used; getUsedBlockRows treats its limit
    // the same way.
    return (area && area->MaxBlockWidth != 0) ? area->MaxBlockWidth : getBlocksPerRow();
}

int Level::getUsedBlockRows() const
{
    return (area && area->MaxBlockHeight != 0) ? area->MaxBlockHeight : getBlocksPerColumn();
}

bool Level::isBlockInUse(int column, int row) const
{
    return loadedData && loadedData->layout.isBlockInUse(column, row);
}

const AreaBlock* Level::getAreaBlockAt(int blockIndex) const
{
    if (!loadedData || blockIndex < 0)
        return nullptr;
    // The block number is looked up in the layout's own resource, not through getAreaResource, so
    // number and block list belong together.
    const AreaResource* resource = loadedData->layout.getResource();
    int block = loadedData->layout.getShownBlock(blockIndex);
    return (resource && block >= 0) ? resource->getBlock(block) : nullptr;
}

bool Level::isSpecialRoomBlock(int blockIndex) const
{
    const AreaBlock* block = getAreaBlockAt(blockIndex);
    return block && block->isSpecialRoom;
}

bool Level::hasHouseAt(int blockIndex)
{
    // Unlike the other block queries here, this one builds a level that is due, so it can wait for
    // the area file.
    if (needsBuild)
        prepare();
    const AreaBlock* block = getAreaBlockAt(blockIndex);
    return block && block->hasHouse;
}

int Level::rollChestCount(int blockIndex, float multiplier) const
{
    if (!loadedData || !area)
        return 0;
    const AreaBlock* block = getAreaBlockAt(blockIndex);
    // An empty place has no block and thus no guaranteed chest, but the area still rolls for it.
    return area->rollChestsPerBlock(block && block->alwaysHasChest, multiplier);
}

int Level::rollMonsterCount(int blockIndex, bool forced, float multiplier) const
{
    if (!loadedData || !area)
        return 0;
    const AreaBlock* block = getAreaBlockAt(blockIndex);
    // Either the caller or the block itself can ask for guaranteed monsters.
    return area->rollMonstersPerBlock(forced || (block && block->alwaysHasMonsters), multiplier);
}

int Level::rollTrapCount(float multiplier) const
{
    return area ? area->rollTrapsPerBlock(multiplier) : 0;
}

int Level::rollObjectCount(float multiplier) const
{
    return area ? area->rollObjectsPerBlock(multiplier) : 0;
}

// ---------------------------------------------------------------------------
// Collision and sight

bool Level::isCellBlocked(int cellX, int cellY)
{
    // An unloaded level is solid: cells count as blocked here and for sight below, so callers need
    // no test of their own.
    return !loadedData || loadedData->collision.isCellBlocked(loadedData->layout, cellX, cellY);
}

bool Level::isCellSightBlocked(int cellX, int cellY)
{
    return !loadedData || loadedData->collision.isCellSightBlocked(loadedData->layout, cellX, cellY);
}

void Level::buildBlockCollision(int blockIndex, int column, int row)
{
    if (loadedData)
        loadedData->collision.buildBlockCollision(loadedData->layout, blockIndex, column, row);
}

void Level::resetCollision()
{
    // To be called when blocks change, so that answers made from the old ones are not used again.
    if (loadedData)
        loadedData->collision.resetCollision();
}

// ---------------------------------------------------------------------------
// Area forwarding

const String& Level::getDefaultShader() const
{
    // The reference leads into the Area, so it must not be kept longer than the Area lives. This
    // holds for the other string getters below; without an Area they give the shared empty string.
    return area ? area->DefaultShader : emptyText();
}

const String& Level::getDefaultMapShader() const
{
    return area ? area->DefaultMapShader : emptyText();
}

const String& Level::getTreasureMapChestName() const
{
    return area ? area->TreasureMapChestName : emptyText();
}

float Level::getWeatherIntensityMult() const
{
    return area ? area->WeatherIntensityMult : 0.0f;
}

bool Level::canPlayerCreateGate() const
{
    return area && area->PlayerCanCreateGate;
}

bool Level::areUniqueMonstersAllowed() const
{
    return area && area->UniqueMonstersAllowed;
}

bool Level::isSecretLevel() const
{
    return area && area->SecretLevel;
}

const String& Level::getTextFile() const
{
    return area ? area->TextFile : emptyText();
}

const String& Level::getSoundFileName() const
{
    return area ? area->SoundFileName : emptyText();
}

const String& Level::getAreaDown() const
{
    return area ? area->AreaDown : emptyText();
}

const String& Level::getAreaNorth() const
{
    return area ? area->AreaNorth : emptyText();
}

const String& Level::getAreaSouth() const
{
    return area ? area->AreaSouth : emptyText();
}

const String& Level::getAreaWest() const
{
    return area ? area->AreaWest : emptyText();
}

const String& Level::getAreaEast() const
{
    return area ? area->AreaEast : emptyText();
}

bool Level::canBePurged() const
{
    return area && area->CanBePurged;
}

bool Level::isAutoMap() const
{
    return area && area->AutoMap;
}

bool Level::areTrapsAllowed() const
{
    return area && area->TrapsAllowed;
}

const String& Level::getMusicName() const
{
    return area ? area->MusicName : emptyText();
}

DatabaseEntry* Level::getRandomQuestItem() const
{
    return area ? area->getRandomQuestItem() : nullptr;
}

bool Level::hasMonsters() const
{
    return area && area->hasMonsters();
}

int Level::getMinMonsterLevel() const
{
    // Without an Area the level's own difficulty is both the lowest and the highest monster level.
    return area ? area->getMinMonsterLevel(difficulty) : difficulty;
}

int Level::getMaxMonsterLevel() const
{
    return area ? area->getMaxMonsterLevel(difficulty) : difficulty;
}

float Level::getMonsterChance(int rarity, bool night) const
{
    return area ? area->getMonsterChance(rarity, night) : 0.0f;
}

Vector2 Level::getStartPosition(const String& name) const
{
    return area ? area->getStartPosition(name) : Vector2();
}

String Level::getGateName(int targetLevel, bool down) const
{
    return area ? area->getGateName(targetLevel, down) : String();
}

Color Level::getLightColor(float timeOfDay) const
{
    // Without rules the day colour holds at all hours. Both sun colours are set in buildLayout, so
    // ask after the level was prepared.
    if (!rules())
        return daySunColor;
    return rules()->getDayNightColor(timeOfDay, daySunColor, nightSunColor);
}
