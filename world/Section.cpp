/*
 * Turns a Section entry into Areas, and those into levels on the world grid. load fills the Area
 * lists and has to come before placeLevels, which draws Areas by weight, finds cells for them and
 * passes each block to placeArea. From there addAreaLinks and addDungeon hang further levels on
 * the block, leading into one another as links are followed. placeLevels also sets firstRow and
 * lastRow, which bound the searches for free cells and the rows assignDifficulty visits, so
 * difficulty comes after placement. The layout depends on the order of the random draws: one
 * added, dropped or moved changes those after it.
 */
#include "world/Section.h"

#include <algorithm>
#include <cmath>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "rules/DefinitionLimits.h"
#include "rules/KeyTable.h"
#include "world/Area.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

constexpr int layoutStream = 1;
using definition_limits::maxLinkDepth;
using definition_limits::maxWorldLevels;

// Needs a World to exist; size() below is the one that copes without.
World& world()
{
    return *World::instance();
}

// With no World, or a World without a size, a default WorldSize stands in, so callers can read
// fields without a test.
const WorldSize& size()
{
    static const WorldSize none;
    const WorldSize* chosen = World::instance() ? World::instance()->getWorldSize() : nullptr;
    return chosen ? *chosen : none;
}

}

// Each Area sits in exactly one of these places, which is what keeps it from being deleted twice.
// Levels are not deleted here, though Areas hold pointers to them.
Section::~Section()
{
    delete startArea;
    delete endArea;
    for (Area* area : areas)
        delete area;
    for (Area* area : dungeons)
        delete area;
    for (Area* area : linkAreas)
        delete area;
}

void Section::load(DatabaseEntry* entry, int mask)
{
    // Set before anything is loaded, since loadArea tests each Area's requirement against it.
    contentMask = mask;
    if (!entry)
        return;
    lockedSize = entry->getInt("LockedSize");
    baseSize = entry->getInt("BaseSize");
    // Steps of monster levels become whole difficulties: finite and held to a range first.
    const float step = definition_limits::maxMonsterLevelsPerStep;
    monsterLevelsFromDepth = key_table::readFloatInRange(*entry, "MonsterLevelsFromDepth", -step, step);
    monsterLevelsFromWidth = key_table::readFloatInRange(*entry, "MonsterLevelsFromWidth", -step, step);
    monsterLevelsFromLength = key_table::readFloatInRange(*entry, "MonsterLevelsFromLength", -step, step);
    startArea = loadArea(entry->getString("StartArea"));
    if (startArea) {
        // loadArea has put the Area in linkAreas; it must leave that list once another member owns
        // it, or the destructor would delete it twice.
        linkAreas.remove(startArea);
        startArea->isSectionEnd = true;
    }
    endArea = loadArea(entry->getString("EndArea"));
    if (endArea) {
        linkAreas.remove(endArea);
        endArea->isSectionEnd = true;
    }
    Array<String> names;
    entry->getValues("Area", names);
    for (const String& name : names)
        addArea(name, false);
    entry->getValues("Dungeon", names);
    for (const String& name : names)
        addArea(name, true);
    minLevels = key_table::readIntInRange(*entry, "MinLevels", 0, maxWorldLevels);
    needExtraStartArea = entry->getBool("NeedExtraStartArea");
}

// Makes a new Area on each call, even for a name loaded before, so two links to one name get
// separate Areas with their own levels and used flag. Returns null for an empty name, a missing
// entry or content the mask leaves out.
Area* Section::loadArea(const String& name)
{
    if (name.empty())
        return nullptr;
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry(name) : nullptr;
    if (!entry)
        return nullptr;
    int requirement = entry->getInt("MapRequirement");
    // A requirement of 0 always passes; otherwise number n needs bit n - 1, so 3 needs the bit of
    // value 4. The range test comes first and keeps the shift between 0 and 30.
    if (requirement != 0 && (requirement < 1 || requirement > 31 || !(contentMask & (1 << (requirement - 1)))))
        return nullptr;
    Area* area = new Area();
    area->load(entry);
    area->section = this;
    // Owned here until a list takes it.
    linkAreas.push_back(area);
    return area;
}

// The left counters follow the number of unused Areas in each list: raised here, lowered by
// pickArea. The start and end Areas are in neither list and so are never drawn.
void Section::addArea(const String& name, bool dungeon)
{
    Area* area = loadArea(name);
    if (!area)
        return;
    linkAreas.remove(area);
    if (dungeon) {
        dungeons.push_back(area);
        dungeonsLeft += 1;
    } else {
        areas.push_back(area);
        areasLeft += 1;
    }
}

Area* Section::getFirstArea() const
{
    if (startArea)
        return startArea;
    return areas.empty() ? nullptr : areas[0];
}

int Section::getMinLevels() const
{
    // Rounded up, so a fraction still asks for a whole level: 5 with a multiplier of 1.5 gives 7.5
    // and so 8.
    return int(std::ceil(float(minLevels) * size().SectionMinLevelsMult));
}

// Weighted draw among the unused Areas. With chances 1 and 3 the total is 4; a draw of 2.5 passes
// the first running sum, 1, and falls under the second, 4, so the second Area is taken. The Area
// counts as used from here on, even if the caller finds no room for it. Returns null when none is
// left.
Area* Section::pickArea(bool dungeon)
{
    Array<Area*>& list = dungeon ? dungeons : areas;
    float total = 0.0f;
    for (Area* area : list)
        if (!area->used)
            total += area->SpawnChance;
    float r = Random::getFloat(total, layoutStream);
    float running = 0.0f;
    for (Area* area : list) {
        if (area->used)
            continue;
        running += area->SpawnChance;
        if (r < running) {
            area->used = true;
            (dungeon ? dungeonsLeft : areasLeft) -= 1;
            return area;
        }
    }
    return nullptr;
}

// Chooses a column so that the new block shares at least one column with the primary span of the
// row before. If that span is 10 to 12 and the width 3, the draw runs from 8 to 12: a block at 8
// still covers 10, one at 12 still covers 12. The very first row of the world starts from the
// middle column.
void Section::pickNextRowColumn(int width, int& column, int& row) const
{
    int gridWidth = size().Width;
    int lo = lastRow == -1 ? gridWidth / 2 : world().getPrimaryMinCol(lastRow);
    int hi = lastRow == -1 ? gridWidth / 2 : world().getPrimaryMaxCol(lastRow);
    // Keeps the right edge inside the grid: with 20 columns and a width of 3, a high end of 18
    // becomes 17.
    if (hi + width - 1 >= gridWidth)
        hi = gridWidth - width;
    column = Random::getIntRange(std::max(0, lo - width + 1), hi, layoutStream);
    row = lastRow + 1;
}

Level* Section::makeLevel(Area* area, int column, int row, int depth)
{
    Level* level = new Level();
    // The number is read from the world's count, not reserved; the level gets its place only when
    // the caller adds it.
    level->index = world().getLevelCount();
    level->gridColumn = column;
    level->gridRow = row;
    level->area = area;
    level->section = this;
    level->depth = depth;
    return level;
}

// Fills the block cell by cell, row after row. lastRow grows with the cells really placed, so a
// block whose cells are all refused leaves it alone.
void Section::placeArea(Area* area, int width, int height, int column, int row, bool primary)
{
    Level* last = nullptr;
    for (int r = row; r < row + height; ++r) {
        for (int col = column; col < column + width; ++col) {
            Level* level = makeLevel(area, col, r, 0);
            if (!world().addLevelToGrid(col, r, level, primary, false)) {
                // Outside the grid or taken: the cell is skipped.
                delete level;
                continue;
            }
            area->levels.push_back(level);
            area->used = true;
            levelsPlaced += 1;
            lastRow = std::max(lastRow, r);
            last = level;
        }
    }
    // Only the last cell placed carries links and a dungeon, not each cell: for a block 2 wide and
    // 3 high at column 5, row 4, with no cell skipped, that is column 6, row 6.
    if (last) {
        addAreaLinks(last);
        addDungeon(last);
    }
}

void Section::placeLevels()
{
    firstRow = world().getRowsUsed();
    // One row before the section's own, so the first block lines up with the primary span of the
    // section before it, or gives -1 in an empty world.
    lastRow = firstRow - 1;
    int depthLeft = size().SectionLevelDepth;
    int h = 0;
    int w = 0;
    int column = 0;
    int row = 0;
    if (startArea) {
        startArea->getRandomLevelSize(w, h);
        pickNextRowColumn(w, column, row);
        placeArea(startArea, w, h, column, row, true);
    }
    int we = 0;
    int he = 0;
    if (endArea)
        endArea->getRandomLevelSize(we, he);
    int remaining = depthLeft - h - he;
    while (remaining > 0) {
        Area* area = pickArea(false);
        if (!area)
            break;
        area->getRandomLevelSize(w, h);
        h = std::min(h, remaining);
        pickNextRowColumn(w, column, row);
        placeArea(area, w, h, column, row, true);
        // An Area of no height would loop here for ever.
        remaining -= std::max(h, 1);
    }
    if (endArea) {
        pickNextRowColumn(we, column, row);
        placeArea(endArea, we, he, column, row, true);
    }
    bool firstTime = true;
    // Each round uses up an Area whether or not it finds a place, so the loop ends when the Areas
    // run out even if the minimum is not reached. Levels below the surface do not count towards
    // it; neighbours from links do.
    while (levelsPlaced < getMinLevels()) {
        Area* area = pickArea(false);
        if (!area)
            break;
        area->getRandomLevelSize(w, h);
        bool found = false;
        if (firstTime && needExtraStartArea) {
            // Drawn as always, so the stream stays in step; the placement
            // itself keeps to free cells inside the grid.
            float r = Random::getFloat(1.0f, layoutStream);
            int left = world().getLeftBound(firstRow);
            int right = world().getRightBound(firstRow);
            column = r < 0.5f ? left : right;
            row = firstRow;
            found = isBlockFree(column, row, w, h);
            if (!found)
                found = findSidePlacement(w, h, column, row);
        } else {
            found = findSidePlacement(w, h, column, row);
        }
        firstTime = false;
        if (found)
            placeArea(area, w, h, column, row, false);
    }
    // Here the Area takes the size of the hole, not a size drawn from its own range.
    int holes = countHoleCells();
    while (holes > 0 && areasLeft > 0) {
        Area* area = pickArea(false);
        if (!area)
            break;
        int hw = 0;
        int hh = 0;
        if (!findHole(column, row, hw, hh))
            break;
        placeArea(area, hw, hh, column, row, false);
        holes -= hw * hh;
    }
}

bool Section::isCellFree(int column, int row) const
{
    if (column < 0 || column >= size().Width || row < 0 || row >= size().Height)
        return false;
    // Rows outside the section count as not free, so side blocks and holes cannot make it longer
    // or reach into another section.
    if (row < firstRow || row > lastRow)
        return false;
    return world().getGridLevel(column, row) == nullptr;
}

bool Section::isBlockFree(int column, int row, int width, int height) const
{
    for (int y = row; y < row + height; ++y)
        for (int x = column; x < column + width; ++x)
            if (!isCellFree(x, y))
                return false;
    return true;
}

bool Section::isHoleCell(int column, int row) const
{
    if (!isCellFree(column, row))
        return false;
    int left = world().getLeftBound(row);
    int right = world().getRightBound(row);
    int minCol = world().getPrimaryMinCol(row);
    int maxCol = world().getPrimaryMaxCol(row);
    // A hole lies strictly between a row's outer bound and its primary span. With bounds 3 and 9
    // and a span of 5 to 6, the columns 4, 7 and 8 qualify if they are empty.
    return (left < column && column < minCol) || (maxCol < column && column < right);
}

int Section::countHoleCells() const
{
    int count = 0;
    for (int r = firstRow; r <= lastRow; ++r)
        for (int col = world().getLeftBound(r) + 1; col < world().getRightBound(r); ++col)
            if (isHoleCell(col, r))
                ++count;
    return count;
}

// For each row where the height fits, takes the nearest free spot on either side of the primary
// span, then draws evenly among those candidates. Without a candidate it draws nothing and leaves
// column and row as they were.
bool Section::findSidePlacement(int width, int height, int& column, int& row) const
{
    Array<int> columns;
    Array<int> rows;
    for (int r = firstRow; r <= lastRow - height + 1; ++r) {
        // m is the block's right edge: for a span that starts at 10 and a width of 3, the first
        // try covers columns 7 to 9.
        for (int m = world().getPrimaryMinCol(r) - 1; m >= world().getLeftBound(r); --m) {
            if (isBlockFree(m - width + 1, r, width, height)) {
                columns.push_back(m - width + 1);
                rows.push_back(r);
                break;
            }
        }
        for (int s = world().getPrimaryMaxCol(r) + 1; s <= world().getRightBound(r); ++s) {
            if (isBlockFree(s, r, width, height)) {
                columns.push_back(s);
                rows.push_back(r);
                break;
            }
        }
    }
    if (columns.empty())
        return false;
    int pick = Random::getInt(columns.count(), layoutStream);
    column = columns[size_t(pick)];
    row = rows[size_t(pick)];
    return true;
}

// Takes the first hole cell in row order and grows a rectangle from it, by a column and then a row
// in each round, until neither fits. Each new strip must consist of hole cells only, so the result
// may be smaller than the largest rectangle available.
bool Section::findHole(int& column, int& row, int& width, int& height) const
{
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int col = world().getLeftBound(r) + 1; col < world().getRightBound(r); ++col) {
            if (!isHoleCell(col, r))
                continue;
            column = col;
            row = r;
            width = 1;
            height = 1;
            for (;;) {
                bool grewWidth = true;
                for (int y = r; y < r + height && grewWidth; ++y)
                    grewWidth = isHoleCell(col + width, y);
                if (grewWidth)
                    width += 1;
                bool grewHeight = true;
                for (int x = col; x < col + width && grewHeight; ++x)
                    grewHeight = isHoleCell(x, r + height);
                if (grewHeight)
                    height += 1;
                if (!grewHeight && !grewWidth)
                    break;
            }
            return true;
        }
    }
    return false;
}

// Hangs the AreaDown chain under the level, then tries the four sides. The chain's own levels are
// not followed for further links here. The Areas loaded stay in linkAreas, which owns them.
void Section::addAreaLinks(Level* level)
{
    if (!level || !level->area)
        return;
    // Areas that name each other below or beside would add levels for ever.
    if (level->depth >= maxLinkDepth || world().getLevelCount() >= maxWorldLevels) {
        if (!linkLimitLogged)
            logWarning("Area %s: the chain of AreaDown, AreaNorth, AreaSouth, AreaWest and AreaEast stops at %d "
                       "levels (at most %d deep, %d in the world)\n",
                       level->area->Name.c_str(), world().getLevelCount(), maxLinkDepth, maxWorldLevels);
        linkLimitLogged = true;
        return;
    }
    Area* down = loadArea(level->area->AreaDown);
    if (down) {
        int n = Random::getIntRange(down->MinDepth, down->MaxDepth, layoutStream);
        Level* q = level;
        for (int i = 0; i < n && world().getLevelCount() < maxWorldLevels && q->depth < maxLinkDepth; ++i) {
            // The chain keeps the grid position of the level above it, unlike a dungeon's levels,
            // which get -1.
            Level* below = makeLevel(down, level->gridColumn, level->gridRow, q->depth + 1);
            world().addLevelBelow(q, below, this);
            down->levels.push_back(below);
            down->used = true;
            q = below;
        }
    }
    // Copies, since the links below may load more Areas.
    String north = level->area->AreaNorth;
    String south = level->area->AreaSouth;
    String west = level->area->AreaWest;
    String east = level->area->AreaEast;
    addNeighbourArea(north, level, 0, 1);
    addNeighbourArea(south, level, 0, -1);
    addNeighbourArea(west, level, -1, 0);
    addNeighbourArea(east, level, 1, 0);
}

void Section::addNeighbourArea(const String& name, Level* level, int dx, int dy)
{
    if (name.empty() || !level || (dx == 0 && dy == 0) || world().getLevelCount() >= maxWorldLevels)
        return;
    int col = level->gridColumn + dx;
    int r = level->gridRow + dy;
    // Also turns away the levels of a dungeon: from column and row -1, a step in one direction
    // leaves the other at -1.
    if (col < 0 || col >= size().Width || r < 0 || r >= size().Height)
        return;
    Area* area = loadArea(name);
    if (!area)
        return;
    // Depth starts again at 0, so the depth limit does not end a chain of neighbours; the level
    // cap, the grid's edge and taken cells do.
    Level* beside = makeLevel(area, col, r, 0);
    if (!world().addLevelToGrid(col, r, beside, false, true)) {
        delete beside;
        return;
    }
    world().connectLevels(level, beside, int(LevelEdgeType::Open));
    area->levels.push_back(beside);
    area->used = true;
    levelsPlaced += 1;
    addAreaLinks(beside);
    addDungeon(beside);
}

void Section::addDungeon(Level* level)
{
    if (!level || !level->area)
        return;
    // Drawn even where the chance is 0, so the number of draws up to here does not depend on it.
    float r = Random::getFloat(1.0f, layoutStream);
    if (!(r < level->area->DungeonChance))
        return;
    Area* dungeon = pickArea(true);
    if (!dungeon)
        return;
    int n = Random::getIntRange(dungeon->MinDepth, dungeon->MaxDepth, layoutStream);
    // Rounded up after scaling: 3 levels at a multiplier of 1.5 make 5.
    int m = int(std::ceil(float(n) * size().DepthMult));
    Level* q = level;
    Level* deepest = nullptr;
    for (int i = 0; i < m && world().getLevelCount() < maxWorldLevels && q->depth < maxLinkDepth; ++i) {
        Level* below = makeLevel(dungeon, -1, -1, q->depth + 1);
        world().addLevelBelow(q, below, this);
        dungeon->levels.push_back(below);
        dungeon->used = true;
        q = below;
        deepest = below;
    }
    // Links continue from the bottom level, so a dungeon's AreaDown chain starts below its deepest
    // level.
    if (deepest)
        addAreaLinks(deepest);
}

// Difficulty is the start value plus a share for the distance from the middle column and one for
// the row. With a length value of 5 over 10 rows, a start of 10 and a width value of 1, a level 3
// columns out and 4 rows in gets 3 + 10 + 2 = 15. maxDifficulty follows the grid levels only, cut
// to a whole number.
void Section::assignDifficulty(int start)
{
    startDifficulty = start;
    maxDifficulty = start;
    int depthRows = size().SectionLevelDepth;
    float perRow = depthRows != 0 ? monsterLevelsFromLength / float(depthRows) : 0.0f;
    int width = size().Width;
    for (int r = firstRow; r <= lastRow; ++r) {
        int left = world().getLeftBound(r);
        int right = world().getRightBound(r);
        // The bounds lie just outside the columns to visit; -2 marks a side without one, and the
        // scan then runs to the grid's edge.
        int first = left == -2 ? 0 : left + 1;
        int end = right == -2 ? width : right;
        for (int col = first; col < end; ++col) {
            Level* level = world().getGridLevel(col, r);
            if (!level)
                continue;
            float f = float(std::abs(col - width / 2)) * monsterLevelsFromWidth + float(start) +
                      float(r - firstRow) * perRow;
            level->setDifficulty(f);
            propagateDifficulty(level, f, nullptr);
            if (f > float(maxDifficulty))
                maxDifficulty = int(f);
        }
    }
}

void Section::propagateDifficulty(Level* level, float value, Level* from)
{
    // Connectors form chains down and back up; the level we came from is skipped.
    for (int i = 0; i < level->getNumPointConnectors(); ++i) {
        const LevelPointConnector* connector = level->getPointConnector(i);
        Level* target = world().getLevel(connector->targetLevel);
        if (!target || target == from)
            continue;
        // The first level past the surface keeps the surface value and each further one adds the
        // depth step: from 10 with a step of 2, the chain reads 10, 12, 14.
        float next = from ? value + monsterLevelsFromDepth : value;
        target->setDifficulty(next);
        propagateDifficulty(target, next, level);
    }
}

// The Areas in dungeons and linkAreas are not asked for a gate.
void Section::spawnGates()
{
    for (Area* area : areas)
        area->placeGate();
    if (startArea)
        startArea->placeGate();
    if (endArea)
        endArea->placeGate();
}
