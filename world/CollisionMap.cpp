#include "world/CollisionMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/Geometry.h"
#include "world/GridRounding.h"

CollisionWorld* CollisionWorld::instance_ = nullptr;

namespace {

// a - b: nearly every obstacle stands on the mover's own level, where no
// conversion between levels is needed and the call to make one is skipped.
Vector2 offsetBetween(const Position& a, const Position& b)
{
    if (a.level == b.level)
        return {a.x - b.x, a.y - b.y};
    return a - b;
}

// Rounding for a number from 0 to the window's width, where truncation is
// rounding down.
int floorInWindow(float value)
{
    return int(value);
}

int ceilInWindow(float value)
{
    const int whole = int(value);
    return float(whole) < value ? whole + 1 : whole;
}

// The marks of the window's row starting at the given cell, bit x for its
// column x.
uint64_t rowMarks(const uint64_t* words, int first)
{
    constexpr int wordCount = (CollisionMap::cellCount + 63) / 64;
    const int word = first / 64;
    const int shift = first % 64;
    uint64_t bits = words[word] >> shift;
    if (shift != 0 && word + 1 < wordCount)
        bits |= words[word + 1] << (64 - shift);
    return bits & ((uint64_t(1) << CollisionMap::width) - 1);
}

// The highest column at or below x whose bit is clear, or -1.
int lastUnmarkedAtOrBelow(uint64_t marked, int x)
{
    if (x < 0)
        return -1;
    const uint64_t clear = ~marked & (x >= 63 ? ~uint64_t(0) : (uint64_t(2) << x) - 1);
    return clear ? 63 - __builtin_clzll(clear) : -1;
}

// The lowest column at or above x whose bit is clear, or 64.
int firstUnmarkedAtOrAbove(uint64_t marked, int x)
{
    if (x >= 64)
        return 64;
    const uint64_t clear = ~marked & (~uint64_t(0) << x);
    return clear ? __builtin_ctzll(clear) : 64;
}

}

CollisionMap::CollisionMap()
{
    std::memset(cells_, Untested, sizeof cells_);
    // Searches reuse this room; only a crowd larger than it allocates.
    obstacles_.reserve(256);
}

void CollisionMap::reset(const PathEntity* mover, int mask)
{
    std::memset(cells_, Untested, sizeof cells_);
    obstacleCount_ = 0;
    for (uint64_t& word : covered_)
        word = 0;
    obstacles_.clear();
    bandsDone_ = 0;
    mover_ = mover;
    passThrough_ = mover && mover->passesThrough();
    moverRadius_ = mover ? mover->getRadius() : 0.0f;
    origin_ = mover ? mover->getGridPosition() : Position();
    origin_.snapToGrid();
    const WorldGrid& grid = worldGrid();
    cellWidth_ = grid.cellWidth;
    cellHeight_ = grid.cellHeight;
    levelWidth_ = grid.levelWidth;
    levelHeight_ = grid.levelHeight;
    gridOffset_ = grid.gridOffset;
    standRows_ = grid.cellWidth > 0.0f ? 2.0f + 0.5f * grid.cellHeight / grid.cellWidth : 0.0f;
    rowsRadius_ = std::numeric_limits<float>::quiet_NaN();
    rowsMeasured_ = cellWidth_ > 0.0f && cellHeight_ > 0.0f;
    originLevelLoaded_ = -1;
    levelCellsAsked_ = false;
    clearanceCells_ = -1;
    measureCentres();
    if (mover && !passThrough_)
        mover->addCollidingEntities(*this, obstacleAreaWidth, obstacleAreaHeight, mask);
}

void CollisionMap::addObstacle(const Position& place, float radius)
{
    ++obstacleCount_;
    // A crowd standing on one spot marks the same cells again: once is enough.
    if (!obstacles_.empty()) {
        const Obstacle& last = obstacles_.back();
        if (last.radius == radius && last.level == place.level && last.x == place.x && last.y == place.y)
            return;
    }
    // The rows it may touch: those its reach spans and the row of the cell it
    // stands on, each with a row to spare for rounding. One on another level
    // (measured through the level layout) or with sums that are not numbers
    // is given every band and placed by the exact sums when first asked.
    int firstRow = 0;
    int lastRow = width - 1;
    if (place.level == origin_.level && rowsMeasured_) {
        const float dy = place.y - origin_.y;
        const float row = float(centre) + dy / cellHeight_;
        // A crowd is mostly of a few sizes: the rows of the last radius are
        // kept.
        if (radius != rowsRadius_) {
            rowsRadius_ = radius;
            rows_ = (moverRadius_ + radius + 0.5f) / cellHeight_ + 2.0f;
        }
        const float rows = rows_;
        // The cell it stands on is counted in cell widths from a snapped
        // place: half a cell's height off at most, and half a row in rounding.
        const float standRow = float(centre) + dy / cellWidth_;
        const float standRows = standRows_;
        const float low = std::min(row - rows, standRow - standRows);
        const float high = std::max(row + rows, standRow + standRows);
        if (low <= high) {
            // Entirely above or below the window: it neither covers nor
            // stands on any of its cells.
            if (high < 0.0f || low > float(width - 1))
                return;
            firstRow = int(std::max(0.0f, low));
            lastRow = int(std::min(float(width - 1), high));
        }
    }
    // Rows are never negative here: the band is a shift.
    const unsigned firstBand = unsigned(firstRow) / coverBandRows;
    const unsigned lastBand = unsigned(lastRow) / coverBandRows;
    Obstacle& obstacle = obstacles_.emplace_back();
    obstacle.x = place.x;
    obstacle.y = place.y;
    obstacle.level = place.level;
    obstacle.radius = radius;
    obstacle.firstBand = int8_t(firstBand);
    obstacle.lastBand = int8_t(lastBand);
    // One joining after some of its bands were asked is placed now, and
    // those bands get its marks: rare, and kept out of the common path.
    const uint32_t itsBands = ((uint32_t(2) << lastBand) - 1) & ~((uint32_t(1) << firstBand) - 1);
    const uint32_t asked = bandsDone_ & itsBands;
    if (asked != 0)
        placeInAskedBands(obstacle, asked);
}

void CollisionMap::placeInAskedBands(Obstacle& joined, uint32_t asked)
{
    placeObstacle(joined);
    if (!joined.covers)
        return;
    for (int band = joined.firstBand; band <= joined.lastBand; ++band)
        if ((asked >> band) & 1u) {
            const int from = std::max(int(joined.y0), band * coverBandRows);
            const int to = std::min(int(joined.y1), band * coverBandRows + coverBandRows - 1);
            if (from <= to)
                coverRows(joined, from, to);
        }
}

void CollisionMap::placeObstacle(Obstacle& obstacle)
{
    obstacle.placed = true;
    const Position place = obstacle.place();
    const float radius = obstacle.radius;
    const float cell = cellWidth_;
    const float cellHeight = cellHeight_;
    // The squares of the window whose cells the obstacle can block, with a
    // cell to spare; one that reaches no cell of the window is asked by none.
    if (cell > 0.0f && cellHeight > 0.0f) {
        const Vector2 offset = offsetBetween(place, origin_);
        const float reach = moverRadius_ + radius + 0.5f;
        const float fx = float(centre) + offset.x / cell;
        const float fy = float(centre) + offset.y / cellHeight;
        const float rx = reach / cell + 1.0f;
        const float ry = reach / cellHeight + 1.0f;
        if (fx + rx >= 0.0f && fy + ry >= 0.0f && fx - rx <= float(width - 1) && fy - ry <= float(width - 1)) {
            // Held to the window before the conversion: a huge radius from a
            // definition must not overflow the cast.
            // Held first, rounded after: the same whole numbers, and the
            // rounding of a number in the window's range is a plain cast.
            const float last = float(width - 1);
            obstacle.x0 = int8_t(floorInWindow(std::max(0.0f, fx - rx)));
            obstacle.x1 = int8_t(ceilInWindow(std::min(last, fx + rx)));
            obstacle.y0 = int8_t(floorInWindow(std::max(0.0f, fy - ry)));
            obstacle.y1 = int8_t(ceilInWindow(std::min(last, fy + ry)));
            obstacle.reachSquared = reach * reach;
            obstacle.nearest = int8_t(floorInWindow(std::clamp(fx + 0.5f, float(obstacle.x0), float(obstacle.x1))));
            obstacle.sameLevel = place.level == origin_.level;
            obstacle.covers = true;
        }
        // Most obstacles gathered stand well outside the window. Snapping
        // moves one by half a cell at most, so one on the mover's level more
        // than a cell and a half beyond the window's edge rounds to no cell of
        // it: skip the snap and the second offset.
        const float limitX = float(centre + 2) * cell;
        const float limitY = float(centre + 2) * cell + cellHeight;
        if (place.level == origin_.level && (std::fabs(offset.x) > limitX || std::fabs(offset.y) > limitY))
            return;
        // The snap below, inline for one on the mover's level whose cell
        // lies inside that level: the same sums, and no move between levels.
        if (place.level == origin_.level) {
            const float gridOffset = gridOffset_;
            const float sx = gridOffset + floorOnGrid((place.x - gridOffset) / cell + 0.5f) * cell;
            const float sy = gridOffset + floorOnGrid((place.y - gridOffset) / cellHeight + 0.5f) * cellHeight;
            if (sx >= 0.0f && sy >= 0.0f && sx < levelWidth_ && sy < levelHeight_) {
                const int x = centre - int(floorOnGrid((origin_.x - sx) / cell + 0.5f));
                const int y = centre - int(floorOnGrid((origin_.y - sy) / cell + 0.5f));
                if (inside(x, y))
                    cells_[x + width * y] = Solid;
                return;
            }
        }
    }
    Position position = place;
    position.snapToGrid();
    Vector2 d = offsetBetween(origin_, position);
    int x = centre - int(std::floor(d.x / cell + 0.5f));
    int y = centre - int(std::floor(d.y / cell + 0.5f));
    if (inside(x, y))
        cells_[x + width * y] = Solid;
}

void CollisionMap::prepareBand(int band)
{
    bandsDone_ |= 1u << band;
    const int first = band * coverBandRows;
    const int last = std::min(first + coverBandRows, width) - 1;
    for (Obstacle& obstacle : obstacles_) {
        if (band < obstacle.firstBand || band > obstacle.lastBand)
            continue;
        if (!obstacle.placed)
            placeObstacle(obstacle);
        if (!obstacle.covers)
            continue;
        const int from = std::max(int(obstacle.y0), first);
        const int to = std::min(int(obstacle.y1), last);
        if (from <= to)
            coverRows(obstacle, from, to);
    }
}

void CollisionMap::coverRows(const Obstacle& area, int firstRow, int lastRow)
{
    const Position place = area.place();
    const float reachSquared = area.reachSquared;
    const int x0 = area.x0;
    const int x1 = area.x1;
    const int nearest = area.nearest;
    // Whether every column the obstacle may reach lies inside the mover's
    // level, where a column's centre is read from the table and the test of
    // a cell grows with its distance from the obstacle on either side.
    const uint64_t spanBits = (uint64_t(2) << (x1 - x0)) - 1;
    const bool spanInLevel = x0 <= x1 && ((columnsInLevel_ >> x0) & spanBits) == spanBits;
    // Row by row: the cells an obstacle reaches in a row are a run next to
    // the column nearest it. Cells another obstacle has marked already are
    // passed over without a test.
    for (int y = firstRow; y <= lastRow; ++y) {
        // The sums of reaches(), with the centres of the window's rows and
        // columns taken from the search's tables: a centre inside the
        // mover's own level needs no move into a neighbour level.
        const float dy = place.y - rowCentre_[y];
        const float dySquared = dy * dy;
        const bool rowInLevel = area.sameLevel && ((rowsInLevel_ >> y) & 1u);
        // A row further off than the reach has no cell in it.
        if (rowInLevel && dySquared > reachSquared)
            continue;
        if (rowInLevel && spanInLevel && coverRunInLevel(area, y, dySquared))
            continue;
        auto reachesCell = [&](int x) {
            if (rowInLevel && ((columnsInLevel_ >> x) & 1u)) {
                const float dx = place.x - columnCentre_[x];
                return dx * dx + dySquared <= reachSquared;
            }
            return reaches(place, reachSquared, x, y);
        };
        const int row = width * y;
        // The row's marks as one word, bit x for column x: runs another
        // obstacle has marked are stepped over whole.
        uint64_t marked = rowMarks(covered_, row);
        auto isMarked = [&](int x) { return (marked >> x) & 1u; };
        int seed = -1;
        for (int x : {nearest, nearest - 1, nearest + 1}) {
            if (x < x0 || x > x1)
                continue;
            if (isMarked(x) || reachesCell(x)) {
                seed = x;
                break;
            }
        }
        if (seed < 0)
            continue;
        auto mark = [&](int x) {
            if (!isMarked(x)) {
                marked |= uint64_t(1) << x;
                cover(x + row);
            }
        };
        mark(seed);
        for (int x = lastUnmarkedAtOrBelow(marked, seed - 1); x >= x0; x = lastUnmarkedAtOrBelow(marked, x - 1)) {
            if (!reachesCell(x))
                break;
            mark(x);
        }
        for (int x = firstUnmarkedAtOrAbove(marked, seed + 1); x <= x1; x = firstUnmarkedAtOrAbove(marked, x + 1)) {
            if (!reachesCell(x))
                break;
            mark(x);
        }
    }
}

bool CollisionMap::coverRunInLevel(const Obstacle& area, int y, float dySquared)
{
    const float px = area.x;
    const float reachSquared = area.reachSquared;
    const int x0 = area.x0;
    const int x1 = area.x1;
    auto reachesColumn = [&](int x) {
        const float dx = px - columnCentre_[x];
        return dx * dx + dySquared <= reachSquared;
    };
    // The run holds a reached cell among the nearest column and its two
    // neighbours, as the cell-by-cell walk seeds it.
    int seed = -1;
    bool seedMarked = false;
    const int row = width * y;
    for (int x : {int(area.nearest), area.nearest - 1, area.nearest + 1}) {
        if (x < x0 || x > x1)
            continue;
        if (reachesColumn(x)) {
            seed = x;
            break;
        }
        seedMarked = seedMarked || isCoveredAt(row + x);
    }
    // A seed marked by another obstacle and no reached one: the walk decides.
    if (seed < 0)
        return !seedMarked;
    // The run's ends by the square root, then made exact by the test itself:
    // on each side of the seed the test fails from some column outwards.
    const float half = std::sqrt(std::max(0.0f, reachSquared - dySquared));
    const float firstColumn = columnCentre_[0];
    const float fromLeft = (px - half - firstColumn) / cellWidth_;
    const float fromRight = (px + half - firstColumn) / cellWidth_;
    int left = fromLeft >= float(x0) ? (fromLeft <= float(seed) ? ceilInWindow(fromLeft) : seed) : x0;
    left = std::min(left, seed);
    if (reachesColumn(left)) {
        while (left > x0 && reachesColumn(left - 1))
            --left;
    } else {
        while (!reachesColumn(left))
            ++left;
    }
    int right = fromRight <= float(x1) ? (fromRight >= float(seed) ? floorInWindow(fromRight) : seed) : x1;
    right = std::max(right, seed);
    if (reachesColumn(right)) {
        while (right < x1 && reachesColumn(right + 1))
            ++right;
    } else {
        while (!reachesColumn(right))
            --right;
    }
    coverSpan(row + left, row + right);
    return true;
}

void CollisionMap::coverSpan(int first, int last)
{
    // At most two words: a row is narrower than one.
    const int firstWord = first / 64;
    const int lastWord = last / 64;
    const uint64_t fromFirst = ~uint64_t(0) << (first % 64);
    const uint64_t toLast = ~uint64_t(0) >> (63 - last % 64);
    if (firstWord == lastWord) {
        covered_[firstWord] |= fromFirst & toLast;
        return;
    }
    covered_[firstWord] |= fromFirst;
    for (int word = firstWord + 1; word < lastWord; ++word)
        covered_[word] = ~uint64_t(0);
    covered_[lastWord] |= toLast;
}

namespace {

// An obstacle blocks a cell whose centre lies within the two radii and half a
// unit of it, and marks the cell it rounds to, up to half a cell beyond the
// window's last centre. One more cell covers the mover's unsnapped position,
// around which it gathers.
float reachAlong(float cell, float moverRadius, float obstacleRadius)
{
    const float touch = float(CollisionMap::centre) * cell + moverRadius + obstacleRadius + 0.5f;
    const float standOn = float(CollisionMap::centre + 1) * cell;
    return std::max(touch, standOn) + cell;
}

}  // namespace

float CollisionMap::getObstacleReachX(float obstacleRadius) const
{
    return reachAlong(worldGrid().cellWidth, moverRadius_, obstacleRadius);
}

float CollisionMap::getObstacleReachY(float obstacleRadius) const
{
    return reachAlong(worldGrid().cellHeight, moverRadius_, obstacleRadius);
}

bool CollisionMap::reaches(const Position& place, float reachSquared, int x, int y) const
{
    // A cell inside the mover's own level, asked of an obstacle on that
    // level, needs no move into a neighbour level: the same sums, inline.
    const WorldGrid& grid = worldGrid();
    const Vector2 step(float(x - centre) * grid.cellWidth, float(y - centre) * grid.cellHeight);
    float cx = origin_.x;
    float cy = origin_.y;
    cx += step.x;
    cy += step.y;
    if (place.level == origin_.level && cx >= 0.0f && cy >= 0.0f && cx < grid.levelWidth && cy < grid.levelHeight) {
        const float dx = place.x - cx;
        const float dy = place.y - cy;
        return dx * dx + dy * dy <= reachSquared;
    }
    const Vector2 offset = offsetBetween(place, cellToPosition(x, y));
    return offset.x * offset.x + offset.y * offset.y <= reachSquared;
}

Position CollisionMap::cellToPosition(int x, int y) const
{
    const WorldGrid& grid = worldGrid();
    const Vector2 step(float(x - centre) * grid.cellWidth, float(y - centre) * grid.cellHeight);
    // A centre inside the mover's own level is the plain sum; only one
    // beyond its edges needs the move into a neighbour level.
    Position position(origin_);
    position.crossLevels = origin_.crossLevels;
    position.x += step.x;
    position.y += step.y;
    if (position.x >= 0.0f && position.y >= 0.0f && position.x < grid.levelWidth && position.y < grid.levelHeight)
        return position;
    return origin_ + step;
}

bool CollisionMap::isLevelLoaded(const CollisionWorld& world, int level)
{
    if (level != origin_.level)
        return world.isLevelLoaded(level);
    if (originLevelLoaded_ < 0)
        originLevelLoaded_ = world.isLevelLoaded(level) ? 1 : 0;
    return originLevelLoaded_ != 0;
}

void CollisionMap::measureCentres()
{
    // The same sums as cellToPosition's, each made once per search.
    rowsInLevel_ = 0;
    columnsInLevel_ = 0;
    for (int i = 0; i < width; ++i) {
        float cx = origin_.x;
        cx += float(i - centre) * cellWidth_;
        float cy = origin_.y;
        cy += float(i - centre) * cellHeight_;
        columnCentre_[i] = cx;
        rowCentre_[i] = cy;
        if (cx >= 0.0f && cx < levelWidth_)
            columnsInLevel_ |= uint64_t(1) << i;
        if (cy >= 0.0f && cy < levelHeight_)
            rowsInLevel_ |= uint64_t(1) << i;
    }
}

void CollisionMap::measureClearance()
{
    const float cell = cellWidth_;
    const int r = int(std::floor(moverRadius_ / cell));
    const float cornerLength = std::sqrt(2.0f) * float(r) * cell;
    clearanceCells_ = r;
    clearanceSkipsCorners_ = moverRadius_ < cornerLength;
}

bool CollisionMap::testCell(int x, int y, int mask, bool checkClearance)
{
    uint8_t& state = cells_[x + width * y];
    // Every cell of a band is untested until its obstacles are placed, and
    // placing them may find the cell stood on.
    const int band = y / coverBandRows;
    if (!((bandsDone_ >> band) & 1u)) {
        prepareBand(band);
        if (state == Solid)
            return true;
    }
    switch (groundAt(x, y)) {
    case Ground::Unloaded:
        state = Narrow;
        return true;
    case Ground::Solid:
        state = Solid;
        return true;
    case Ground::Open:
        break;
    }
    if (!checkClearance)
        return false;

    if (isCoveredByObstacle(x, y)) {
        state = Solid;
        return true;
    }

    if (clearanceCells_ < 0)
        measureClearance();
    // A mover narrower than a cell needs only the cell itself, which has
    // passed the world test above: most movers, and the commonest test.
    if (clearanceCells_ > 0 && isTooNarrow(x, y, mask)) {
        state = Narrow;
        return true;
    }
    state = Free;
    return false;
}

CollisionMap::Ground CollisionMap::groundAt(int x, int y)
{
    const CollisionWorld* world = CollisionWorld::instance();
    if (!world)
        return Ground::Unloaded;
    // A cell whose centre lies inside the mover's own level (its column's and
    // row's centres, by the sums of cellToPosition, are in the search's
    // tables) is read from that level's cells; only one beyond its edges is
    // moved into a neighbour level.
    const bool inLevel = inside(x, y) && ((columnsInLevel_ >> x) & 1u) != 0 && ((rowsInLevel_ >> y) & 1u) != 0;
    if (!inLevel) {
        const Position position = cellToPosition(x, y);
        if (!isLevelLoaded(*world, position.level))
            return Ground::Unloaded;
        return world->isPositionBlocked(position) ? Ground::Solid : Ground::Open;
    }
    if (!isLevelLoaded(*world, origin_.level))
        return Ground::Unloaded;
    if (!levelCellsAsked_)
        attachLevelCells(*world);
    if (cellReader_.isAttached()) {
        const int cellX = levelCellOfColumn(x);
        const int cellY = levelCellOfRow(y);
        if (cellX >= 0 && cellY >= 0 && cellX < levelCells_.width && cellY < levelCells_.height)
            return cellReader_.isCellBlockedInBlock(cellX, cellY, columnBlock_[x] + rowBlock_[y]) ? Ground::Solid
                                                                                                  : Ground::Open;
    }
    Position position;
    position.level = origin_.level;
    position.x = columnCentre_[x];
    position.y = rowCentre_[y];
    position.crossLevels = origin_.crossLevels;
    return world->isPositionBlocked(position) ? Ground::Solid : Ground::Open;
}

void CollisionMap::attachLevelCells(const CollisionWorld& world)
{
    levelCellsAsked_ = true;
    levelCells_ = LevelCells();
    if (!world.getLevelCells(origin_.level, levelCells_) || !(levelCells_.cellSize > 0.0f))
        levelCells_.grid = nullptr;
    cellReader_.attach(levelCells_.grid, levelCells_.layout);
    columnsCelled_ = 0;
    rowsCelled_ = 0;
}

int CollisionMap::levelCellOfColumn(int x)
{
    const uint64_t bit = uint64_t(1) << x;
    if (!(columnsCelled_ & bit)) {
        columnsCelled_ |= bit;
        // The world's own rounding of a place to its cell.
        const int cell = int(floorOnGrid((columnCentre_[x] - levelCells_.offset) / levelCells_.cellSize + 0.5f));
        columnCell_[x] = cell;
        columnBlock_[x] = cellReader_.blockOfColumn(cell);
    }
    return columnCell_[x];
}

int CollisionMap::levelCellOfRow(int y)
{
    const uint64_t bit = uint64_t(1) << y;
    if (!(rowsCelled_ & bit)) {
        rowsCelled_ |= bit;
        const int cell = int(floorOnGrid((rowCentre_[y] - levelCells_.offset) / levelCells_.cellSize + 0.5f));
        rowCell_[y] = cell;
        rowBlock_[y] = cellReader_.blockOfRow(cell);
    }
    return rowCell_[y];
}

bool CollisionMap::isTooNarrow(int x, int y, int mask)
{
    const int r = clearanceCells_;
    const bool skipCorners = clearanceSkipsCorners_;
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
            // The cell itself has passed the world test.
            if ((i == 0 && j == 0) || (skipCorners && std::abs(i) == r && std::abs(j) == r))
                continue;
            if (isBlockedByWorld(x + i, y + j, mask))
                return true;
        }
    return false;
}

bool CollisionMap::isBlockedByWorld(int x, int y, int mask)
{
    if (!inside(x, y))
        return true;
    const int state = cells_[x + width * y];
    if (state == Solid)
        return true;
    if (state == Untested)
        return isBlocked(x, y, mask, false);
    return false;
}
