// Building the world of an adventure from its entry and one seed. Every draw
// that shapes the layout is on the world layout stream in a fixed order, so
// the same inputs give the same level list on every machine; secret levels
// follow from their own seed on their own stream.

#include <algorithm>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "world/Area.h"
#include "world/Section.h"
#include "world/World.h"

namespace {

// Supplies a world seed when none is set. Because it is separate from the layout stream, picking a
// seed does not advance the layout's own sequence.
constexpr int contentStream = 0;
constexpr int layoutStream = 1;
constexpr int secretStream = 3;
constexpr int maxStartLevelOffset = 99;

}

// Builds in stages that depend on each other: choose a size, make the temporary grid, load and
// place sections, connect levels, draw level seeds, place gates, then assign difficulty. The
// former world is reset before the arguments are checked, so a call that returns false does not
// bring it back.
bool World::generate(const String& adventureName, int worldDifficulty, int levelOffset, const String& sizeName,
                     int mask)
{
    reset();
    // A fresh secret set follows every generation, even with an equal seed.
    secretSeedSet = false;
    Database* database = Database::instance();
    DatabaseEntry* adventure = database ? database->getEntry(adventureName) : nullptr;
    String name = adventureName;
    if (!adventure && database) {
        adventure = database->getEntry("World");
        name = "World";
    }
    if (!adventure) {
        logError("Invalid Adventure!\n");
        return false;
    }
    if (worldDifficulty < 0 || worldDifficulty >= worldDifficultyLevelCount) {
        logError("World difficulty %d is not one of the four difficulties\n", worldDifficulty);
        return false;
    }
    generated = true;
    contentMask = mask;
    // Seed 0 means that none was chosen. The drawn value is stored in the member, so the world can
    // be rebuilt from it.
    if (seed == 0)
        seed = Random::getUInt(contentStream);
    // This must come before anything draws from the layout stream. The connection choices, passage
    // positions and level seeds below all continue this one sequence, so an added, dropped or
    // moved draw changes every later one.
    Random::seed(layoutStream, seed);
    setWorldName(name);

    Array<DatabaseEntry*> sizeEntries;
    adventure->getEntryValues("WorldSize", sizeEntries);
    for (DatabaseEntry* entry : sizeEntries)
        if (entry)
            addWorldSize(entry);
    // A size id other than -1 takes precedence over the name. The name is looked at only when no
    // id is set.
    bool selected = false;
    if (sizeEntryId != -1)
        selected = selectWorldSizeById(sizeEntryId);
    else
        selected = selectWorldSizeByName(sizeName.empty() ? String("Standard") : sizeName);
    if (!selected && !worldSizes.empty()) {
        logWarning("World size %s is not offered by %s: the first size is used\n", sizeName.c_str(), name.c_str());
        sizeIndex = 0;
        sizeEntryId = worldSizes[0].entryId;
        selected = true;
    }
    if (!selected) {
        logError("Adventure %s offers no world size\n", name.c_str());
        reset();
        return false;
    }

    // The grid takes its dimensions from the selected size, so this cannot move above the
    // selection. The sections need the grid when they place their levels.
    createTempData();
    // Only the secret areas and their number are read here. The levels themselves are made when
    // setSecretLevelSeed() is called.
    numSecretLevels = adventure->getInt("NumSecretLevels");
    Array<DatabaseEntry*> secretEntries;
    adventure->getEntryValues("Secret", secretEntries);
    for (DatabaseEntry* entry : secretEntries)
        if (entry)
            addSecretArea(entry);
    Array<DatabaseEntry*> sectionEntries;
    adventure->getEntryValues("Section", sectionEntries);
    for (DatabaseEntry* entry : sectionEntries)
        if (entry)
            addSection(entry);
    for (Section* section : sections)
        section->placeLevels();
    if (levelCount == 0) {
        // Without level 0 there is no town to start in.
        logError("Adventure %s placed no level\n", name.c_str());
        deleteTempData();
        reset();
        return false;
    }
    // Joins neighbours with Pending edges and collects the pairs that chooseConnections() then
    // decides on, so the two calls cannot be swapped.
    connectGridNeighbours();
    chooseConnections();
    // One draw per level in list order, after the connection draws. A change in the number of
    // passages drawn therefore also changes these seeds.
    for (Level* level : levels)
        level->seed = Random::getUInt(layoutStream);
    placeGates();

    difficulty = worldDifficulty;
    const GameRules* gameRules = GameRules::instance();
    int start = gameRules ? gameRules->getDifficultyMonsterLevelStart(WorldDifficultyLevel(difficulty)) : 0;
    levelOffset = std::clamp(levelOffset, 0, maxStartLevelOffset);
    // For difficulties 0 to 2 the offset may not exceed the start of Champion. If that start were
    // 50, an offset of 70 would become 50, while a higher difficulty would keep 70.
    if (gameRules && difficulty <= 2) {
        int champion = gameRules->getDifficultyMonsterLevelStart(WorldDifficultyLevel::Champion);
        if (levelOffset > champion)
            levelOffset = champion;
    }
    startLevelOffset = levelOffset;
    int value = start + startLevelOffset;
    // Each section starts where the one before it ended. With a value of 10 and a first section
    // worth 4 monster levels, the second starts at 14, so the order of the list matters.
    for (Section* section : sections) {
        section->assignDifficulty(value);
        value += section->getMonsterLevelsFromLength();
    }
    maxLevelDifficulty = 0;
    // Starts high so that the first level with a lower difficulty replaces it. If no level is
    // below 100, the minimum stays at 100.
    minLevelDifficulty = 100;
    for (Level* level : levels) {
        maxLevelDifficulty = std::max(maxLevelDifficulty, level->difficulty);
        minLevelDifficulty = std::min(minLevelDifficulty, level->difficulty);
        // Runs after assignDifficulty() has been called for every section, so the level's
        // difficulty is settled by then.
        level->readSpawnInfo();
    }
    readAdventureKeys(*adventure);
    readTownLayout();
    // From here on the grid queries return their fallbacks: no level, no rows used, and the middle
    // column for bounds.
    deleteTempData();
    // Ordinary levels hold the indices below this one. removeSecretLevels() deletes everything
    // from here upwards, so it must equal the ordinary count.
    firstSecretLevel = levelCount;
    return true;
}

// Keeps the present world when size id, seed and name all match. The offset, difficulty and mask
// are not compared, so a call that differs only in those does not rebuild.
bool World::generateIfChanged(int newSizeEntryId, uint32_t newSeed, const String& adventureName, int levelOffset,
                              int worldDifficulty, int mask)
{
    if (generated && sizeEntryId == newSizeEntryId && seed == newSeed && worldName == adventureName)
        return true;
    // generate() reads both members after its own reset(), so this path relies on reset() leaving
    // them alone.
    sizeEntryId = newSizeEntryId;
    seed = newSeed;
    return generate(adventureName, worldDifficulty, levelOffset, String(), mask);
}

void World::addWorldSize(DatabaseEntry* entry)
{
    using namespace definition_limits;
    using key_table::readFloatInRange;
    using key_table::readIntInRange;
    const DatabaseEntry& e = *entry;
    WorldSize size;
    size.Name = e.getString("Name");
    // A size without cells lays out nothing; the grid and its row searches are held to a side.
    size.Width = readIntInRange(e, "Width", 0, maxWorldGridSide);
    size.Height = readIntInRange(e, "Height", 0, maxWorldGridSide);
    size.SectionLevelDepth = readIntInRange(e, "SectionLevelDepth", 0, maxWorldGridSide);
    size.SectionMinLevelsMult = readFloatInRange(e, "SectionMinLevelsMult", 0.0f, maxWorldSizeMult);
    size.DepthMult = readFloatInRange(e, "DepthMult", 0.0f, maxWorldSizeMult, 1.0f);
    // An entry that gives 0 is treated like a neutral factor, so the stored multiplier is never 0.
    if (size.DepthMult == 0.0f)
        size.DepthMult = 1.0f;
    size.entryId = e.getId();
    worldSizes.push_back(size);
}

// Goes through the entry's name, so an id is accepted only if the current adventure offers a size
// of that name. The stored id then becomes that of the offered size.
bool World::selectWorldSizeById(int id)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntryById(id) : nullptr;
    if (!entry)
        return false;
    return selectWorldSizeByName(entry->getString("Name"));
}

// The first size with the name wins. On failure the index and id keep their former values, which
// lets generate() apply its own fallback.
bool World::selectWorldSizeByName(const String& name)
{
    for (int i = 0; i < worldSizes.count(); ++i) {
        if (worldSizes[size_t(i)].Name == name) {
            sizeIndex = i;
            sizeEntryId = worldSizes[size_t(i)].entryId;
            return true;
        }
    }
    return false;
}

void World::createTempData()
{
    deleteTempData();
    const WorldSize* size = getWorldSize();
    int width = size ? size->Width : 0;
    int height = size ? size->Height : 0;
    tempData = new TempWorldData();
    // Cells are stored row by row at column + row * width. With a width of 10, column 3 of row 2
    // is cell 23.
    tempData->grid.assign(size_t(width) * size_t(height), nullptr);
    // In all four lists -1 marks a row that has no entry yet. The two bounds can also become -2,
    // which addLevelToGrid() uses for a side that has reached the grid's edge.
    tempData->leftBound.assign(size_t(height), -1);
    tempData->rightBound.assign(size_t(height), -1);
    tempData->primaryMinCol.assign(size_t(height), -1);
    tempData->primaryMaxCol.assign(size_t(height), -1);
    tempData->rowsUsed = 0;
}

void World::deleteTempData()
{
    delete tempData;
    // The grid queries test this pointer, so it must not keep pointing at the deleted data.
    tempData = nullptr;
}

int World::getGridWidth() const
{
    const WorldSize* size = getWorldSize();
    return size ? size->Width : 0;
}

int World::getGridHeight() const
{
    const WorldSize* size = getWorldSize();
    return size ? size->Height : 0;
}

int World::getRowsUsed() const
{
    return tempData ? tempData->rowsUsed : 0;
}

// Gives the column just left of the row's leftmost level, or -2 if that level stands in column 0.
// An empty or invalid row gives the middle column, for example 4 for a width of 9.
int World::getLeftBound(int row) const
{
    if (!tempData || row < 0 || row >= tempData->leftBound.count())
        return getGridWidth() / 2;
    int value = tempData->leftBound[size_t(row)];
    return value == -1 ? getGridWidth() / 2 : value;
}

// Mirrors getLeftBound(): the column just right of the rightmost level, or -2 once the last column
// is taken.
int World::getRightBound(int row) const
{
    if (!tempData || row < 0 || row >= tempData->rightBound.count())
        return getGridWidth() / 2;
    int value = tempData->rightBound[size_t(row)];
    return value == -1 ? getGridWidth() / 2 : value;
}

// Unlike the bounds, this is the column of a level itself, and a valid row without a primary level
// returns -1 instead of the middle.
int World::getPrimaryMinCol(int row) const
{
    if (!tempData || row < 0 || row >= tempData->primaryMinCol.count())
        return getGridWidth() / 2;
    return tempData->primaryMinCol[size_t(row)];
}

int World::getPrimaryMaxCol(int row) const
{
    if (!tempData || row < 0 || row >= tempData->primaryMaxCol.count())
        return getGridWidth() / 2;
    return tempData->primaryMaxCol[size_t(row)];
}

// Returns null for coordinates outside the grid, so callers can probe neighbours at the edge
// without checking first.
Level* World::getGridLevel(int column, int row) const
{
    int width = getGridWidth();
    if (!tempData || column < 0 || row < 0 || column >= width || row >= getGridHeight())
        return nullptr;
    return tempData->grid[size_t(column + row * width)];
}

void World::addSection(DatabaseEntry* entry)
{
    Section* section = new Section();
    // The content mask must already be set, which generate() does before it reads any entry.
    section->load(entry, contentMask);
    sections.push_back(section);
}

void World::addSecretArea(DatabaseEntry* entry)
{
    Area* area = new Area();
    area->load(entry);
    secretAreas.push_back(area);
    // The running total is the upper limit of the draw in pickSecretArea(), so it has to match the
    // sum over the list.
    secretAreaWeight += area->SpawnChance;
}

// Puts a level in a cell, widens the row's bounds and appends it to the level list. With offGrid
// set, the level only joins the list: its cell may be taken, but its coordinates must still lie
// inside the grid. Returns false if nothing was changed.
bool World::addLevelToGrid(int column, int row, Level* level, bool primary, bool offGrid)
{
    if (!tempData)
        return false;
    int width = getGridWidth();
    // Cells outside the grid or already taken would be written past the grid
    // or lose a level; the placement skips them on every machine alike.
    if (column < 0 || row < 0 || column >= width || row >= getGridHeight())
        return false;
    if (!offGrid && tempData->grid[size_t(column + row * width)])
        return false;
    if (!offGrid) {
        tempData->rowsUsed = std::max(tempData->rowsUsed, row + 1);
        int& left = tempData->leftBound[size_t(row)];
        // In an empty row a level at column 4 sets left to 3, and one at column 3 then moves it to
        // 2. A level at column 0 would give -1, which means an empty row, so -2 is stored instead
        // and stays from then on.
        if (left != -2) {
            if (column <= left || left == -1)
                left = column - 1;
            if (left < 0)
                left = -2;
        }
        int& right = tempData->rightBound[size_t(row)];
        // The same on the right: with a width of 10, column 4 gives 5, and column 9 gives 10,
        // which is outside and becomes -2.
        if (right != -2) {
            if (column >= right || right == -1)
                right = column + 1;
            if (right >= width)
                right = -2;
        }
        // These limits are inclusive and count only primary levels, whereas the bounds above lie
        // one column outside all levels of the row.
        if (primary) {
            int& minCol = tempData->primaryMinCol[size_t(row)];
            int& maxCol = tempData->primaryMaxCol[size_t(row)];
            if (column < minCol || minCol == -1)
                minCol = column;
            if (column > maxCol || maxCol == -1)
                maxCol = column;
        }
        tempData->grid[size_t(column + row * width)] = level;
    }
    if (level) {
        levelCount += 1;
        levels.push_back(level);
    }
    return true;
}

// Adds a level that has no grid cell and ties it to the one above by a pair of point connectors.
// Its index must be set before the call, because the connector in the level above stores it.
void World::addLevelBelow(Level* above, Level* below, Section* section)
{
    if (!above || !below)
        return;
    levelCount += 1;
    levels.push_back(below);
    // Both counts are taken before either connector is added, as each side is told the other's.
    // With 2 connectors above and none below, the upper one receives 0 and the lower one 2.
    int na = above->getNumPointConnectors();
    int nb = below->getNumPointConnectors();
    above->addPointConnector(above->getDownPosition(), below->index, nb, true);
    below->addPointConnector(below->getUpPosition(), above->index, na, false);
    below->isDungeon = true;
    below->levelAbove = above;
    if (section)
        section->addAreaLinks(below);
}

// A pair counts as the same in either order. connectGridNeighbours() meets levels side by side in
// a row from both ends, and a duplicate would give that pair twice the chance in
// chooseConnections().
void World::addPotentialConnection(Level* a, Level* b)
{
    for (const PotentialConnection& p : potentialConnections)
        if ((p.first == a && p.second == b) || (p.first == b && p.second == a))
            return;
    potentialConnections.push_back(PotentialConnection{a, b});
}

// Records two levels as neighbours and sets the facing edges on both, so the two sides always
// agree. It is called first with Pending and later with Closed or Bottleneck, which replace the
// earlier edge.
void World::connectLevels(Level* a, Level* b, int kind)
{
    if (!a || !b)
        return;
    SimpleDirection d = getDirectionBetween(a, b);
    if (d == noDirection)
        return;
    a->setConnectedLevel(d, b->index);
    b->setConnectedLevel(getOppositeDirection(d), a->index);
    int ea = getEdgeOfDirection(d);
    // For this edge value the levels know each other as neighbours, but neither gets a side edge.
    if (ea == 5)
        return;
    int eb = getOppositeEdge(ea);
    // Inside one area the requested kind is ignored and the edge is Open, so such a pair never
    // becomes a potential connection.
    if (a->area == b->area || kind == int(LevelEdgeType::Open)) {
        a->setSideEdge(ea, LevelEdgeType::Open, -1);
        b->setSideEdge(eb, LevelEdgeType::Open, -1);
        return;
    }
    switch (kind) {
    case int(LevelEdgeType::Pending):
        a->setSideEdge(ea, LevelEdgeType::Pending, -1);
        b->setSideEdge(eb, LevelEdgeType::Pending, -1);
        addPotentialConnection(a, b);
        break;
    case int(LevelEdgeType::Closed):
        a->setSideEdge(ea, LevelEdgeType::Closed, -1);
        b->setSideEdge(eb, LevelEdgeType::Closed, -1);
        break;
    case int(LevelEdgeType::Bottleneck): {
        // The town's passages always sit at block 3, whichever side asks.
        bool town = a->index == 0 || b->index == 0;
        // Other passages avoid the first and last block: with 8 blocks in a row the draw gives 1
        // to 6. Both sides get the same position so that the openings meet. A town passage uses no
        // draw from the stream.
        int position = town ? 3 : 1 + Random::getInt(Level::getBlocksPerRow() - 2, layoutStream);
        a->setSideEdge(ea, LevelEdgeType::Bottleneck, position);
        b->setSideEdge(eb, LevelEdgeType::Bottleneck, position);
        if (a->area && b->area) {
            a->area->addLinkedArea(b->area);
            b->area->addLinkedArea(a->area);
        }
        break;
    }
    default:
        break;
    }
}

void World::connectGridNeighbours()
{
    int width = getGridWidth();
    for (int r = 0; r < getRowsUsed(); ++r) {
        int left = getLeftBound(r);
        int right = getRightBound(r);
        // The bounds lie one column outside the levels, so levels in columns 3 to 5 have bounds 2
        // and 6 and the loop runs from 3 to 5. A side marked -2 runs to the grid's edge. An empty
        // row has both bounds in the middle and is skipped.
        int first = left == -2 ? 0 : left + 1;
        int end = right == -2 ? width : right;
        for (int col = first; col < end; ++col) {
            Level* level = getGridLevel(col, r);
            if (!level)
                continue;
            // Only the same row and the next one are probed, since the row before has already
            // probed this one. Cells that are empty or not adjacent are dropped by
            // connectLevels().
            const int steps[5][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
            for (const auto& step : steps)
                connectLevels(level, getGridLevel(col + step[0], r + step[1]), int(LevelEdgeType::Pending));
        }
    }
    // Each pass can only fill empty neighbour slots, so passes end; the bound guards bad data.
    for (int pass = 0; pass < 64; ++pass) {
        bool linked = false;
        // The call stands before the || so that it runs for every level. The other way round, the
        // first success would skip the rest of the pass.
        for (int i = 0; i < levels.count(); ++i)
            linked = levels[size_t(i)]->linkNeighboursOfNeighbours() || linked;
        if (!linked)
            break;
    }
}

void World::collectConnectionsBetweenAreas(const Area* a, const Area* b, Array<PotentialConnection>& out) const
{
    out.clear();
    for (const PotentialConnection& p : potentialConnections) {
        const Area* first = p.first->area;
        const Area* second = p.second->area;
        if ((first == a && second == b) || (first == b && second == a))
            out.push_back(p);
    }
}

// Gives two areas a single passage: one of the pairs between them is drawn as the bottleneck and
// the others are closed. Pairs whose areas may not connect are left as they are.
void World::chooseConnections()
{
    int count = potentialConnections.count();
    Array<PotentialConnection> between;
    for (int i = 0; i < count; ++i) {
        PotentialConnection p = potentialConnections[size_t(i)];
        Area* a = p.first->area;
        Area* b = p.second->area;
        if (!a || !b || !a->canConnectTo(b) || !b->canConnectTo(a))
            continue;
        collectConnectionsBetweenAreas(a, b, between);
        // The list holds at least the pair p itself, so there is always something to draw from.
        // With 3 pairs and k = 1, all three are closed and the second is then opened, so closing
        // has to come first.
        int k = Random::getInt(between.count(), layoutStream);
        for (const PotentialConnection& c : between)
            connectLevels(c.first, c.second, int(LevelEdgeType::Closed));
        if (k >= 0)
            connectLevels(between[size_t(k)].first, between[size_t(k)].second, int(LevelEdgeType::Bottleneck));
    }
}

void World::placeGates()
{
    // Sections place their gates first. The loop after it serves only dungeon levels whose area
    // asks for a gate.
    for (Section* section : sections)
        section->spawnGates();
    for (Level* level : levels)
        if (level->isDungeon && level->area && level->area->SpawnGate)
            level->placeGate();
}

void World::readAdventureKeys(const DatabaseEntry& entry)
{
    textFile = entry.getString("TextFile");
    entry.getValues("BeginningQuest", beginningQuests);
    entry.getValues("PlayerStatusEffect", playerStatusEffects);
    entry.getValues("UnlockOnWin", unlockOnWin);
    playerLives = entry.getInt("PlayerLives");
    numSecrets = entry.getInt("NumSecrets");
    greatTimeInSeconds = entry.getInt("GreatTimeInSeconds");
    greatTimeScoreMult = entry.getFloat("GreatTimeScoreMult");
    goodTimeInSeconds = entry.getInt("GoodTimeInSeconds");
    goodTimeScoreMult = entry.getFloat("GoodTimeScoreMult");
    epilogText = entry.getString("EpilogText");
    musicName = entry.getString("MusicName");
}

// ---------------------------------------------------------------------------
// Secret levels

void World::setSecretLevelSeed(int value)
{
    // Without a generated world there is no ordinary level list to append to, so the seed is not
    // even stored.
    if (!generated)
        return;
    // The flag tells a seed that was really applied from a value left over from an earlier world.
    // A repeated seed keeps the existing levels instead of deleting and rebuilding them.
    if (secretSeedSet && value == secretSeed)
        return;
    secretSeed = value;
    secretSeedSet = true;
    addSecretLevels();
}

void World::removeSecretLevels()
{
    // Secret levels stand at the end of the list; viewers holding them let go first.
    for (auto& entry : viewers) {
        PlayerLevelInfo* viewer = entry.second;
        if (viewer->loadedCentre >= firstSecretLevel) {
            // Must happen before the deletion below, while the level the viewer is centred on
            // still exists.
            moveViewer(*viewer, -1, viewer->id >= -1);
            viewer->requestedLevel = -1;
        }
    }
    // Removing from the back leaves the indices of all ordinary levels unchanged.
    while (levelCount > firstSecretLevel) {
        Level* level = levels.back();
        levels.pop_back();
        levelCount -= 1;
        // The area outlives its levels, so the pointer has to leave its list before the level is
        // deleted.
        if (level->area)
            level->area->levels.remove(level);
        delete level;
    }
    treasureLevel = -1;
}

void World::addSecretLevels()
{
    removeSecretLevels();
    // Seeding anew makes the set depend on the secret seed alone, whatever was drawn on this
    // stream before.
    Random::seed(secretStream, uint32_t(secretSeed));
    firstSecretLevel = levelCount;
    // With 40 ordinary levels and 3 secret ones, the new indices are 40 to 42. A pick that finds
    // no area adds nothing, so there can be fewer.
    for (int i = 0; i < numSecretLevels; ++i)
        if (Area* area = pickSecretArea())
            createSecretLevel(area);
    // Taken before the level is made, because createSecretLevel() uses the current count as the
    // new index. It goes back to -1 if there is no such area.
    treasureLevel = levelCount;
    if (Area* treasure = findSecretAreaByName("$$DezazaviTreasure$$"))
        createSecretLevel(treasure);
    else
        treasureLevel = -1;
}

// Picks by weight: with chances 1 and 3 the total is 4, and a draw of 2.5 passes the first area
// (1) and stops at the second (4). Returns null if there are no areas.
Area* World::pickSecretArea()
{
    float r = Random::getFloat(secretAreaWeight, secretStream);
    float running = 0.0f;
    for (Area* area : secretAreas) {
        running += area->SpawnChance;
        if (running > r)
            return area;
    }
    return nullptr;
}

Level* World::createSecretLevel(Area* area)
{
    if (!area)
        return nullptr;
    Level* level = new Level();
    // The count before the append is the level's place in the list, so the index must be set
    // before levelCount grows.
    level->index = levelCount;
    level->area = area;
    level->setDifficulty(1.0f);
    // Comes from the same stream as the area picks, so picks and seeds alternate and their order
    // shapes every later secret level.
    level->seed = Random::getUInt(secretStream);
    area->levels.push_back(level);
    levels.push_back(level);
    levelCount += 1;
    return level;
}

// Compares the name that getRandomLevelName(0) returns, ignoring case. The first match in the list
// wins.
Area* World::findSecretAreaByName(const String& name) const
{
    for (Area* area : secretAreas)
        if (area->getRandomLevelName(0).compareNoCase(name) == 0)
            return area;
    return nullptr;
}
