/*
 * Creates and frees the one world object and answers questions about its levels by id. A query
 * first passes its id through getLevel, which turns a bad id into null, and then either forwards
 * to the Level or gives a fixed default. Positions are converted to tiles, blocks or collision
 * cells with the sizes held in GameRules, and a tile or cell just outside a level is wrapped into
 * the neighbour found through the level grid. The blocking tests build on that wrapping. The last
 * part picks levels by difficulty and rates play time against two limits.
 */
#include "world/World.h"

#include <cmath>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "world/Area.h"
#include "world/GridRounding.h"
#include "world/Section.h"

World* World::instance_ = nullptr;

namespace {

// May return null while no GameRules instance exists, so the functions here test the result before
// reading a size from it.
const GameRules* rules()
{
    return GameRules::instance();
}

// Column and row steps of the eight directions.
constexpr int directionColumn[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
// Read together with directionColumn: entry 0 is the step (-1, 1), entry 3 is (1, 0). The index is
// the number of the SimpleDirection, and entries four apart are exact opposites, which
// getOppositeDirection relies on. Reordering one table alone breaks every lookup by step.
constexpr int directionRow[8] = {1, 1, 1, 0, -1, -1, -1, 0};

}

void World::create()
{
    // A second call keeps the existing world and everything in it.
    if (instance_)
        return;
    instance_ = new World();
    // Both installs hand out the same object, so code that knows only LevelLayout or
    // CollisionWorld reaches this world without including it.
    LevelLayout::install(instance_);
    CollisionWorld::install(instance_);
}

void World::destroy()
{
    if (!instance_)
        return;
    // Withdrawn only while this world is still the installed one; a different layout or collision
    // world installed since then stays in place. This comes before the delete so that neither
    // interface is left pointing at freed memory.
    if (LevelLayout::instance() == instance_)
        LevelLayout::install(nullptr);
    if (CollisionWorld::instance() == instance_)
        CollisionWorld::install(nullptr);
    // The pointer is cleared after the delete, so instance() still answers this object while its
    // levels are being released.
    delete instance_;
    instance_ = nullptr;
}

World::World()
{
    reset();
}

World::~World()
{
    // Levels released while the world goes away tell nobody.
    notificationsEnabled = false;
    reset();
    // The scratch grid of world generation is not part of reset(), so it has to be freed here as
    // well.
    deleteTempData();
}

const EnumNames<SimpleDirection>& World::getDirectionNames()
{
    return simpleDirectionNames();
}

const EnumNames<RandomLevelGenerator>& World::getGeneratorNames()
{
    // Filled once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for callers that store it.
    static EnumNames<RandomLevelGenerator> names = [] {
        EnumNames<RandomLevelGenerator> table;
        table.setup("RandomGenerator", randomLevelGeneratorCount, RandomLevelGenerator::Normal);
        table.set(RandomLevelGenerator::Normal, "Normal");
        table.set(RandomLevelGenerator::Cave, "Cave");
        table.set(RandomLevelGenerator::Dungeon, "Dungeon");
        return table;
    }();
    return names;
}

// Empties the layout but keeps what has to outlast it: the seeds, the world name, sizeEntryId, the
// level callbacks and the town positions. Pointers to levels, sections or secret areas taken
// earlier are dangling afterwards.
void World::reset()
{
    // Viewer records go first; the levels release what they still hold as they are deleted.
    for (auto& entry : viewers)
        delete entry.second;
    viewers.clear();
    for (Level* level : levels)
        delete level;
    levels.clear();
    levelCount = 0;
    numSecretLevels = 0;
    for (Section* section : sections)
        delete section;
    sections.clear();
    // Levels point to their area without owning it, so the secret areas are freed only after the
    // levels are gone.
    for (Area* area : secretAreas)
        delete area;
    secretAreas.clear();
    secretAreaWeight = 0.0f;
    // These pairs hold bare pointers to the levels deleted above and must not survive them.
    potentialConnections.clear();
    worldSizes.clear();
    // The index refers to the list just cleared; -1 makes getWorldSize answer null until a size is
    // selected again.
    sizeIndex = -1;
    minLevelDifficulty = 0;
    maxLevelDifficulty = 0;
    startLevelOffset = 0;
    difficulty = 0;
    firstSecretLevel = 0;
    treasureLevel = -1;
    generated = false;
}

void World::setWorldName(const String& name)
{
    worldName = name;
    // The name is mirrored into a user variable when that system exists; otherwise only the member
    // changes.
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        vars->setString("WorldName", name);
}

void World::registerAreaResourceLoader()
{
    AreaResource::registerLoader();
}

Section* World::getSection(int index) const
{
    return (index >= 0 && index < sections.count()) ? sections[size_t(index)] : nullptr;
}

// Null while no size is selected. The pointer leads into worldSizes, so it must not be kept across
// a reset or a change of that list.
const WorldSize* World::getWorldSize() const
{
    return (sizeIndex >= 0 && sizeIndex < worldSizes.count()) ? &worldSizes[size_t(sizeIndex)] : nullptr;
}

String World::getWorldSizeName() const
{
    const WorldSize* size = getWorldSize();
    return size ? size->Name : String();
}

// ---------------------------------------------------------------------------
// Directions

SimpleDirection World::getOppositeDirection(SimpleDirection direction)
{
    int d = int(direction);
    if (d < 0 || d > 7)
        return noDirection;
    // Half a turn is four of the eight steps: direction 6, step (-1, -1), becomes 10 % 8 = 2, step
    // (1, 1).
    return SimpleDirection((d + 4) % 8);
}

// Only the four diagonal compass directions correspond to a side of a level; the straight ones
// meet it at a corner. They get 5, the same answer getOppositeEdge gives for a number that is no
// side.
int World::getEdgeOfDirection(SimpleDirection direction)
{
    switch (direction) {
    case SimpleDirection::NorthEast:
        return levelSideTop;
    case SimpleDirection::NorthWest:
        return levelSideLeft;
    case SimpleDirection::SouthEast:
        return levelSideRight;
    case SimpleDirection::SouthWest:
        return levelSideBottom;
    default:
        return 5;
    }
}

int World::getOppositeEdge(int edge)
{
    // Relies on opposite sides having numbers that add up to 3, so side 1 gives 2 and side 0 gives
    // 3. Renumbering the sides would break this.
    return (edge >= 0 && edge < levelSideCount) ? 3 - edge : 5;
}

SimpleDirection World::getDirectionOfEdge(int edge)
{
    switch (edge) {
    case levelSideTop:
        return SimpleDirection::NorthEast;
    case levelSideLeft:
        return SimpleDirection::NorthWest;
    case levelSideRight:
        return SimpleDirection::SouthEast;
    case levelSideBottom:
        return SimpleDirection::SouthWest;
    default:
        return noDirection;
    }
}

namespace {

// The reverse of the two step tables. A step of (0, 0), or one longer than a single cell on either
// axis, matches no entry and gives noDirection.
SimpleDirection directionOfStep(int column, int row)
{
    for (int d = 0; d < 8; ++d)
        if (directionColumn[d] == column && directionRow[d] == row)
            return SimpleDirection(d);
    return noDirection;
}

}

SimpleDirection World::combineDirections(SimpleDirection a, SimpleDirection b)
{
    int da = int(a);
    int db = int(b);
    if (da < 0 || da > 7 || db < 0 || db > 7)
        return noDirection;
    // Adds the two steps and looks up the sum: direction 1 (0, 1) with direction 3 (1, 0) gives
    // (1, 1), direction 2. Opposites cancel to (0, 0), and a straight direction added to itself
    // gives a step of two, so both end as noDirection.
    return directionOfStep(directionColumn[da] + directionColumn[db], directionRow[da] + directionRow[db]);
}

SimpleDirection World::getDirectionBetween(const Level* a, const Level* b)
{
    if (!a || !b)
        return noDirection;
    // Works only for levels in touching grid cells, diagonals included. Depth is not compared, so
    // two levels recorded at the same column and row give noDirection.
    return directionOfStep(b->gridColumn - a->gridColumn, b->gridRow - a->gridRow);
}

// ---------------------------------------------------------------------------
// Level access

Level* World::getLevel(int id) const
{
    // The one bounds check the queries by id depend on. Passing -1, the usual answer for no level,
    // is therefore allowed and gives null.
    return (id >= 0 && id < levels.count()) ? levels[size_t(id)] : nullptr;
}

bool World::isLevelLoaded(int id) const
{
    Level* level = getLevel(id);
    return level && level->isLoaded();
}

bool World::isDungeonLevel(int id) const
{
    Level* level = getLevel(id);
    return level && level->isDungeon;
}

int World::getLevelBelow(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getLevelBelow() : -1;
}

Level* World::getSurfaceLevel(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getSurfaceLevel() : nullptr;
}

int World::getLevelDifficulty(int id) const
{
    Level* level = getLevel(id);
    return level ? level->difficulty : 1;
}

void World::getLevelGridPosition(int id, int& column, int& row, int& depth) const
{
    Level* level = getLevel(id);
    if (!level) {
        column = 0;
        row = 0;
        return;
    }
    column = level->gridColumn;
    row = level->gridRow;
    depth = level->depth;
}

int World::getNeighbourLevel(int id, LevelDirection direction) const
{
    // The level grid's directions and LevelDirection share numbers and steps.
    Level* level = getLevel(id);
    return level ? level->getConnectedLevel(SimpleDirection(int(direction))) : -1;
}

LevelDirection World::findNeighbourDirection(int id, int target) const
{
    // As the layout's own search, with the level looked up once.
    Level* level = getLevel(id);
    // With an unknown level every neighbour counts as -1, so a search for -1 succeeds at the first
    // direction tried and any other target fails.
    if (!level)
        return target == -1 ? neighbourOrder[0] : LevelDirection::None;
    // The order of neighbourOrder decides when the target is reached in more than one direction:
    // the first match is returned.
    for (LevelDirection direction : neighbourOrder)
        if (level->getConnectedLevel(SimpleDirection(int(direction))) == target)
            return direction;
    return LevelDirection::None;
}

int World::getNeighbourLevel(int id, SimpleDirection direction) const
{
    Level* level = getLevel(id);
    return level ? level->getConnectedLevel(direction) : -1;
}

Position World::getGatePosition(int id) const
{
    Level* level = getLevel(id);
    return level ? level->gatePosition : Position();
}

Position World::getRandomOpenPosition(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getRandomOpenPosition() : Position();
}

Position World::getRandomBlockPosition(int id, int blockColumn, int blockRow) const
{
    Level* level = getLevel(id);
    return level ? level->getRandomBlockPosition(blockColumn, blockRow) : Position();
}

Vector2 World::getAreaPosition(int id, const String& name) const
{
    Level* level = getLevel(id);
    return level ? level->getStartPosition(name) : Vector2();
}

// ---------------------------------------------------------------------------
// Per-level queries

DatabaseEntry* World::getRandomQuestItem(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getRandomQuestItem() : nullptr;
}

String World::getDefaultMapShader(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getDefaultMapShader() : String();
}

bool World::areTrapsAllowed(int id) const
{
    Level* level = getLevel(id);
    return level && level->areTrapsAllowed();
}

bool World::canBePurged(int id) const
{
    Level* level = getLevel(id);
    return level && level->canBePurged();
}

bool World::isSecretLevel(int id) const
{
    Level* level = getLevel(id);
    return level && level->isSecretLevel();
}

String World::getLevelTextFile(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getTextFile() : String();
}

String World::getLevelSoundFileName(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getSoundFileName() : String();
}

bool World::areUniqueMonstersAllowed(int id) const
{
    Level* level = getLevel(id);
    return level && level->areUniqueMonstersAllowed();
}

String World::getTreasureMapChestName(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getTreasureMapChestName() : String();
}

float World::getMonsterChance(int id, int rarity, bool night) const
{
    Level* level = getLevel(id);
    return level ? level->getMonsterChance(rarity, night) : 0.0f;
}

float World::getColorTransitionTime(int id) const
{
    Level* level = getLevel(id);
    // The area pointer can be null even for a valid level, so it is tested separately before a
    // field is read.
    return (level && level->area) ? level->area->ColorTransitionTime : 0.0f;
}

float World::getNpcSpawnChance(int id) const
{
    Level* level = getLevel(id);
    return (level && level->area) ? level->area->NpcSpawnChance : 0.0f;
}

Color World::getLevelLightColor(int id, float timeOfDay) const
{
    Level* level = getLevel(id);
    return level ? level->getLightColor(timeOfDay) : Color();
}

bool World::isBlockReachable(int id, int blockColumn, int blockRow) const
{
    Level* level = getLevel(id);
    return level && level->isBlockReachable(blockColumn, blockRow);
}

bool World::isBlockEmpty(int id, int blockColumn, int blockRow) const
{
    Level* level = getLevel(id);
    // An unknown level counts as empty, so the default is true here, while the neighbouring block
    // queries default to false.
    return level ? level->isBlockEmpty(blockColumn, blockRow) : true;
}

bool World::isBlockInUsedArea(int id, int blockColumn, int blockRow) const
{
    Level* level = getLevel(id);
    return level && level->isBlockInUse(blockColumn, blockRow);
}

bool World::isSpecialRoomBlock(int id, int block) const
{
    Level* level = getLevel(id);
    return level && level->isSpecialRoomBlock(block);
}

bool World::hasHouseAt(const Position& position) const
{
    int id = -1;
    int block = -1;
    // getBlockIndex clamps to the level, so a position beyond the border is answered for the
    // nearest block at the edge.
    getBlockIndex(position, id, block);
    Level* level = getLevel(id);
    return level && level->hasHouseAt(block);
}

int World::rollMonsterCount(int id, int block, bool forced, float multiplier) const
{
    Level* level = getLevel(id);
    return level ? level->rollMonsterCount(block, forced, multiplier) : 0;
}

int World::rollChestCount(int id, int block, float multiplier) const
{
    Level* level = getLevel(id);
    return level ? level->rollChestCount(block, multiplier) : 0;
}

int World::rollTrapCount(int id, float multiplier) const
{
    Level* level = getLevel(id);
    return level ? level->rollTrapCount(multiplier) : 0;
}

int World::rollObjectCount(int id, float multiplier) const
{
    Level* level = getLevel(id);
    return level ? level->rollObjectCount(multiplier) : 0;
}

bool World::canSpawnMonsterType(const MonsterType* type, int id) const
{
    Level* level = getLevel(id);
    return level && level->canSpawnMonsterType(type);
}

void World::addModifierMonsterChance(int id, MonsterType* type, float multiplier, const void* owner)
{
    if (Level* level = getLevel(id))
        level->addModifierSpawnIfAllowed(type, multiplier, owner);
}

void World::removeModifierMonsterChances(int id, const void* owner)
{
    if (Level* level = getLevel(id))
        level->removeModifierSpawns(owner);
}

MonsterType* World::getRandomMonsterType(int id, int& difficultyOut) const
{
    Level* level = getLevel(id);
    // For an unknown id difficultyOut keeps the caller's value, so the returned pointer has to be
    // tested before the number is used.
    return level ? level->pickMonsterTypeWithLevel(difficultyOut) : nullptr;
}

DatabaseEntry* World::getRandomChestSpawn(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getRandomChestSpawn() : nullptr;
}

DatabaseEntry* World::getRandomTrapSpawn(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getRandomTrapSpawn() : nullptr;
}

DatabaseEntry* World::getRandomObjectSpawn(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getRandomObjectSpawn() : nullptr;
}

const String& World::getMusicName(int id) const
{
    Level* level = getLevel(id);
    // An area's own music takes precedence over the adventure's. The result is a reference into
    // the area or into this world, so it must not be held once the area is deleted.
    if (level && level->area && !level->area->MusicName.empty())
        return level->area->MusicName;
    return musicName;
}

String World::getLevelName(int id) const
{
    Level* level = getLevel(id);
    return level ? level->getDisplayName() : String();
}

String World::getLevelNameOfPosition(const Position& position) const
{
    return getLevelName(position.level);
}

Level* World::findLevelOfAreaEntry(const DatabaseEntry* entry) const
{
    // Entries are compared by address, and when several levels share an area the one with the
    // lowest id is returned.
    for (Level* level : levels)
        if (level->area && level->area->entry == entry)
            return level;
    return nullptr;
}

String World::getGateName(int otherId, int id, bool down, int kind) const
{
    // Decided before the level is looked up, so this kind gets its name even with an unknown id.
    if (kind == 1)
        return "ObjectGate";
    Level* level = getLevel(id);
    return level ? level->getGateName(otherId, down) : String();
}

// ---------------------------------------------------------------------------
// Coordinates and blocking

void World::getTileCoords(const Position& position, int& tileX, int& tileY)
{
    float size = rules() ? rules()->TileSize : 0.0f;
    // Rounding down instead of truncating keeps positions left of the level apart from the first
    // tile: with a tile size of 2, x = -1 gives tile -1, where a plain cast would give 0. The
    // result is not clamped, so wrapTileCoords can carry it into the neighbour.
    tileX = size > 0.0f ? int(std::floor(position.x / size)) : 0;
    tileY = size > 0.0f ? int(std::floor(position.y / size)) : 0;
}

void World::getBlockIndex(const Position& position, int& levelOut, int& blockOut)
{
    levelOut = position.level;
    int perRow = Level::getBlocksPerRow();
    int perColumn = Level::getBlocksPerColumn();
    float width = rules() ? rules()->blockWidth : 0.0f;
    float height = rules() ? rules()->blockHeight : 0.0f;
    int column = width > 0.0f ? int(std::floor(position.x / width)) : 0;
    int row = height > 0.0f ? int(std::floor(position.y / height)) : 0;
    // Unlike tiles, blocks are clamped: with 8 blocks per row, column -1 becomes 0 and column 9
    // becomes 7.
    column = column < 0 ? 0 : (column > perRow - 1 ? perRow - 1 : column);
    row = row < 0 ? 0 : (row > perColumn - 1 ? perColumn - 1 : row);
    // Blocks are numbered row by row: with 8 per row, column 3 of row 2 is block 19.
    // splitBlockIndex undoes this, as 19 % 8 = 3 and 19 / 8 = 2.
    blockOut = column + row * perRow;
}

void World::splitBlockIndex(int block, int& column, int& row)
{
    int perRow = Level::getBlocksPerRow();
    column = perRow > 0 ? block % perRow : 0;
    row = perRow > 0 ? block / perRow : 0;
}

namespace {

// One step of a coordinate that may lie up to one size outside [0, size).
int wrapAxis(int& value, int size)
{
    // Shifts the value into range in place and returns the grid step taken: with size 100, -3
    // becomes 97 and returns -1, while 100 becomes 0 and returns 1.
    if (value < 0) {
        value += size;
        return -1;
    }
    if (value >= size) {
        value -= size;
        return 1;
    }
    return 0;
}

}

int World::wrapTileCoords(int id, int& tileX, int& tileY) const
{
    if (!getLevel(id) || !rules())
        return -1;
    // The caller's coordinates are rewritten here, before it is known whether a neighbour exists.
    // When the result is -1 they are already in the neighbour's terms, so a caller that still
    // needs the originals must keep a copy.
    int dx = wrapAxis(tileX, rules()->LevelTileWidth);
    int dy = wrapAxis(tileY, rules()->LevelTileHeight);
    if (dx == 0 && dy == 0)
        return id;
    // x is the column axis and y the row axis of the level grid.
    SimpleDirection direction = directionOfStep(dx, dy);
    if (direction == noDirection)
        return -1;
    return getNeighbourLevel(id, direction);
}

int World::wrapCellCoords(int id, int& cellX, int& cellY) const
{
    Level* level = getLevel(id);
    if (!level)
        return -1;
    // The range comes from the level's own cell counts. isCellBlockedAt tests against the grid
    // size in GameRules before calling this, so the two must agree, or a cell it finds outside
    // would not be moved.
    int dx = wrapAxis(cellX, level->getCellsPerRow());
    int dy = wrapAxis(cellY, level->getCellsPerColumn());
    if (dx == 0 && dy == 0)
        return id;
    SimpleDirection direction = directionOfStep(dx, dy);
    if (direction == noDirection)
        return -1;
    return getNeighbourLevel(id, direction);
}

bool World::isCellBlockedAt(const Position& position, bool sight) const
{
    const GameRules* gameRules = rules();
    Level* level = getLevel(position.level);
    // What cannot be looked up counts as blocked, for movement and sight alike.
    if (!level || !gameRules || gameRules->GridSize <= 0.0f)
        return true;
    float grid = gameRules->GridSize;
    float offset = gameRules->GridOffset;
    // Cell centres lie at offset + n * grid, and adding a half before rounding down picks the
    // nearest one. With grid 0.5 and offset 0.25, x = 1.6 gives 2.7 + 0.5 = 3.2, so cell 3, whose
    // centre is 1.75.
    int cellX = int(floorOnGrid((position.x - offset) / grid + 0.5f));
    int cellY = int(floorOnGrid((position.y - offset) / grid + 0.5f));
    // Paths and sight lines ask this for cell after cell, nearly always
    // inside the position's own level: only a cell outside it is wrapped
    // into the neighbour.
    if (cellX < 0 || cellY < 0 || cellX >= gameRules->levelGridWidth || cellY >= gameRules->levelGridHeight) {
        // From here the level and both cell numbers belong to the neighbour. Where there is none
        // the id is -1 and the lookup gives null, which makes the outer rim of the world a wall.
        level = getLevel(wrapCellCoords(position.level, cellX, cellY));
        if (!level)
            return true;
    }
    return sight ? level->isCellSightBlocked(cellX, cellY) : level->isCellBlocked(cellX, cellY);
}

bool World::isPositionBlocked(const Position& position) const
{
    return isCellBlockedAt(position, false);
}

bool World::getLevelCells(int id, LevelCells& out) const
{
    const GameRules* gameRules = rules();
    Level* level = getLevel(id);
    // Needs a loaded level, and on failure leaves out unchanged. The positive grid size checked
    // here lets the caller divide by cellSize.
    if (!level || !level->loadedData || !gameRules || gameRules->GridSize <= 0.0f)
        return false;
    // These are pointers into the level's loaded data, not copies, so they hold only as long as
    // that data stays loaded.
    out.grid = &level->loadedData->collision;
    out.layout = &level->loadedData->layout;
    out.cellSize = gameRules->GridSize;
    out.offset = gameRules->GridOffset;
    out.width = gameRules->levelGridWidth;
    out.height = gameRules->levelGridHeight;
    return true;
}

bool World::isPositionSightBlocked(const Position& position) const
{
    return isCellBlockedAt(position, true);
}

bool World::isAreaBlocked(const Position& position, float radius) const
{
    float grid = rules() ? rules()->GridSize : 0.0f;
    // Without a grid size no steps can be made; isPositionBlocked then answers blocked for the
    // same reason.
    if (grid <= 0.0f)
        return isPositionBlocked(position);
    // Whole cells that fit in the radius. Below one cell n is 0 and only the position itself is
    // tested.
    int n = int(std::floor(radius / grid));
    // The corners of the probed square lie n * grid * sqrt(2) from the centre and are left out
    // when that exceeds the radius. With grid 0.5 and radius 1.2, n is 2 and the corners are 1.41
    // away, so 21 of the 25 points are tested; with radius 0.75, n is 1 and the corners at 0.71
    // count.
    bool skipCorners = n > 0 && radius < float(n) * grid * std::sqrt(2.0f);
    for (int j = -n; j <= n; ++j) {
        for (int i = -n; i <= n; ++i) {
            if (skipCorners && (i == n || i == -n) && (j == n || j == -n))
                continue;
            Position probe(position);
            probe.crossLevels = false;
            // The probe may leave the level while keeping its level id; isCellBlockedAt wraps its
            // cell into the neighbour.
            probe.x += float(i) * grid;
            probe.y += float(j) * grid;
            if (isPositionBlocked(probe))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Difficulty, lives and time scores

Level* World::pickLevelForDifficulty(int wanted, float fraction, bool skipDungeons) const
{
    Array<Level*> exact;
    Array<Level*> inRange;
    for (Level* level : levels) {
        // Levels without an area or without any chance of monsters are never offered.
        if (!level->area || !(level->area->MonsterChancePerBlock > 0.0f))
            continue;
        if (skipDungeons && level->isDungeon)
            continue;
        if (level->difficulty == wanted)
            exact.push_back(level);
        if (level->getMinMonsterLevel() <= wanted && wanted <= level->getMaxMonsterLevel())
            inRange.push_back(level);
    }
    // Levels of exactly the wanted difficulty win; those whose monster range merely includes it
    // are used only when there is no exact match.
    const Array<Level*>& list = exact.empty() ? inRange : exact;
    if (list.empty())
        return nullptr;
    // The caller supplies the choice as a fraction, so the same fraction and layout give the same
    // level. With 5 candidates 0.5 picks index 2, and 1.0 would give 5, which the clamp brings
    // back to 4.
    int index = int(std::floor(float(list.count()) * fraction));
    index = index < 0 ? 0 : (index > list.count() - 1 ? list.count() - 1 : index);
    return list[size_t(index)];
}

int World::getPlayerLives() const
{
    int change = 0;
    // The difficulty is used as an array index, so it is checked first; outside the range the
    // adventure's lives stay unchanged.
    if (rules() && difficulty >= 0 && difficulty < worldDifficultyLevelCount)
        change = rules()->DifficultyLivesChange[difficulty];
    int lives = playerLives + change;
    // A penalty never takes the last life: 1 life with a change of -2 still gives 1.
    return lives < 1 ? 1 : lives;
}

int World::getPlaySeconds(const Time& time)
{
    // The fraction of a second is dropped: 1 day, 2 hours, 3 minutes and 4.9 seconds give 93784.
    return ((time.days * 24 + time.hours) * 60 + time.minutes) * 60 + int(time.seconds);
}

void World::getTimeScoreText(const Time& time, String& out) const
{
    int seconds = getPlaySeconds(time);
    bool great = seconds < greatTimeInSeconds;
    // A great time always counts as good too, even if an adventure sets the great limit above the
    // good one: with limits 100 and 60, a time of 80 passes both.
    bool good = seconds < goodTimeInSeconds || great;
    Time greatTime;
    greatTime.setSeconds(float(greatTimeInSeconds));
    Time goodTime;
    goodTime.setSeconds(float(goodTimeInSeconds));
    out = LocSystem::buildKey("CurrentTime", "%s", time.getText(false, 0.05f).c_str()) + "\n\n";
    // Each limit's line gets its colour from whether the time is still under that limit, and code
    // 145 follows the line so the colour does not run on into later text.
    out += ColorSystem::getColorCode(great ? 2 : 1);
    out += LocSystem::buildKey("GreatTime", "%s", greatTime.getText(false, 0.05f).c_str());
    out += ColorSystem::getColorCode(145) + "\n";
    out += ColorSystem::getColorCode(good ? 2 : 1);
    out += LocSystem::buildKey("GoodTime", "%s", goodTime.getText(false, 0.05f).c_str());
    out += ColorSystem::getColorCode(145);
}

float World::getTimeScoreMult(const Time& time) const
{
    int seconds = getPlaySeconds(time);
    // The stricter rating is tested first, since a great time usually passes the good limit as
    // well. A time equal to a limit misses it, so a limit of 0 is never met and the multiplier
    // stays 1.
    if (seconds < greatTimeInSeconds)
        return greatTimeScoreMult;
    if (seconds < goodTimeInSeconds)
        return goodTimeScoreMult;
    return 1.0f;
}
