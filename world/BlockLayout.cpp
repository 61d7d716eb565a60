/*
 * Lays out a level as a grid of area blocks whose touching edges fit together. Building prepares
 * the grid and seeds the random stream, then either fills the used cells row by row or, for caves
 * and dungeons, grows the level from a cell in the bottom row. Growth ends with a flood that marks
 * the reachable cells, and openings the flood did not reach are then joined by replacing blocks
 * along a path. Grid, reach bits, use counts and the candidate cache are shared by these steps, so
 * they must run in that order. Cells are numbered row by row, with row 0 at the bottom, and -1
 * means no block.
 */
#include "world/BlockLayout.h"

#include <algorithm>
#include <cmath>

#include "foundation/LogSystem.h"
#include "foundation/Random.h"

namespace {

// Every draw here uses this one stream, so the order of the draws decides the layout: an added or
// moved draw changes the levels that existing seeds produce.
constexpr int layoutStream = 2;

}

bool BlockLayout::inGrid(int column, int row) const
{
    return column >= 0 && row >= 0 && column < settings_.blocksPerRow && row < settings_.blocksPerColumn;
}

// Assigning a fresh object also drops the use counts and reach bits, which a plain rebuild keeps.
void BlockLayout::reset()
{
    *this = BlockLayout();
}

void BlockLayout::prepareGrid(const AreaResource* resource, const BlockLayoutSettings& settings)
{
    settings_ = settings;
    // Negative sizes become 0, so the cell count below cannot be negative and inGrid() refuses
    // every cell.
    settings_.blocksPerRow = std::max(0, settings.blocksPerRow);
    settings_.blocksPerColumn = std::max(0, settings.blocksPerColumn);
    resource_ = resource;
    built_ = true;
    int cells = settings_.blocksPerRow * settings_.blocksPerColumn;
    // A new build on the same data keeps reach bits and use counts that exist.
    grid_.resize(size_t(cells), 0);
    // Added bits start as reachable because the filling generators run no flood that would set
    // them.
    reach_.resize(cells, true);
    // The cached lists hold block indices and weights of the previous resource, so they must not
    // outlive a change of resource.
    candidates_.clear();
    clearBlockLayout();
    Random::seed(layoutStream, settings_.seed);
}

void BlockLayout::build(const AreaResource* resource, const BlockLayoutSettings& settings)
{
    override_ = false;
    overrideUsesGrid_ = false;
    overrideBlock_ = -1;
    prepareGrid(resource, settings);
    // With resource_ null the edge queries return -1. built_ stays true, so isBlockEmpty() reports
    // the grid's cells as empty rather than as not built.
    if (!resource || resource->isRefused()) {
        // The level's area file never loaded: no blocks, nothing reachable.
        resource_ = nullptr;
        reach_.setAll(false);
        return;
    }
    if (settings_.generator == RandomLevelGenerator::Cave || settings_.generator == RandomLevelGenerator::Dungeon) {
        // Must come before connectOpenings(), which relies on the reach bits and the start cell
        // left by the last flood.
        generateBlockLayout();
        connectOpenings();
    } else {
        fillBlockLayout();
    }
}

// Fills the grid whatever generator the settings name. With overrideUsesGrid_ set, getShownBlock()
// reads the grid and ignores overrideBlock_.
void BlockLayout::buildFromOverride(const AreaResource* resource, const BlockLayoutSettings& settings)
{
    override_ = true;
    overrideUsesGrid_ = true;
    overrideBlock_ = -1;
    prepareGrid(resource, settings);
    if (resource)
        fillBlockLayout();
}

// Leaves the grid, reach bits and random stream untouched: getShownBlock() now answers with this
// block for every index, while getBlock() still reads the old grid.
void BlockLayout::showSingleBlock(const AreaResource* resource, int block, const BlockLayoutSettings& settings)
{
    settings_ = settings;
    resource_ = resource;
    override_ = true;
    overrideUsesGrid_ = false;
    overrideBlock_ = block;
    built_ = true;
}

// ---------------------------------------------------------------------------
// Queries

int BlockLayout::getBlockAt(int index) const
{
    return index >= 0 && index < grid_.count() ? grid_[size_t(index)] : -1;
}

int BlockLayout::getBlock(int column, int row) const
{
    // The bounds test has to cover column and row separately: with 5 blocks per row, column 5 of
    // row 0 would otherwise read cell 5, which is column 0 of row 1.
    return inGrid(column, row) ? grid_[size_t(row * settings_.blocksPerRow + column)] : -1;
}

int BlockLayout::getShownBlock(int index) const
{
    if (override_ && !overrideUsesGrid_)
        return overrideBlock_;
    return getBlockAt(index);
}

// False also means "outside the grid" or "not built yet", so it does not prove that a block stands
// there.
bool BlockLayout::isBlockEmpty(int column, int row) const
{
    return built_ && inGrid(column, row) && getBlock(column, row) == -1;
}

bool BlockLayout::isBlockReachable(int column, int row) const
{
    return built_ && inGrid(column, row) && reach_.test(row * settings_.blocksPerRow + column);
}

// The -1 for an empty cell equals requireNothing, so a neighbour that has no block yet puts no
// demand on the cell beside it.
int BlockLayout::getPlacedEdge(int column, int row, BlockEdge side) const
{
    int block = getBlock(column, row);
    if (block == -1 || !resource_)
        return -1;
    return resource_->getBlockConnection(block, side);
}

// An Open side gets requireClosed here like the others; its opening in the middle is demanded
// later, through collectOpenings().
int BlockLayout::getBorderRequirement(BlockEdge side, int position) const
{
    int s = int(side);
    if (settings_.sideEdgeTypes[s] == LevelEdgeType::Bottleneck && position == settings_.bottleneckPositions[s])
        return requireBottleneck;
    return requireClosed;
}

// Takes each side's demand from the edge of the neighbour that touches it, so Top reads the Bottom
// edge of row + 1. The border is that of the used area, not of the grid: with 4 used columns in a
// grid of 6, column 3 already gets the border requirement on its right.
void BlockLayout::getRequiredEdges(int column, int row, int required[blockEdgeCount]) const
{
    int usedColumns = getUsedBlockColumns();
    int usedRows = getUsedBlockRows();
    required[int(BlockEdge::Top)] = row < usedRows - 1 ? getPlacedEdge(column, row + 1, BlockEdge::Bottom)
                                                       : getBorderRequirement(BlockEdge::Top, column);
    required[int(BlockEdge::Left)] = column > 0 ? getPlacedEdge(column - 1, row, BlockEdge::Right)
                                                : getBorderRequirement(BlockEdge::Left, row);
    required[int(BlockEdge::Right)] = column < usedColumns - 1 ? getPlacedEdge(column + 1, row, BlockEdge::Left)
                                                               : getBorderRequirement(BlockEdge::Right, row);
    required[int(BlockEdge::Bottom)] = row > 0 ? getPlacedEdge(column, row - 1, BlockEdge::Top)
                                               : getBorderRequirement(BlockEdge::Bottom, column);
}

// ---------------------------------------------------------------------------
// Choosing blocks

void BlockLayout::collectCandidates(const int required[blockEdgeCount], Candidates& candidates)
{
    // Stores the fitting blocks with running sums of their weights: weights 1, 2 and 1 give sums
    // 1, 3 and 4, so one random number up to 4 picks a block in proportion to its weight.
    candidates.blocks.clear();
    candidates.sums.clear();
    candidates.ordered = true;
    float sum = 0.0f;
    for (int i = 0; i < resource_->getBlockCount(); ++i) {
        const AreaBlock* block = resource_->getBlock(i);
        if (block->maxUse > 0 && useCounts_[size_t(i)] >= block->maxUse)
            continue;
        bool fits = true;
        for (int side = 0; side < blockEdgeCount && fits; ++side)
            fits = resource_->connectionMatches(required[side], block->edges[side]);
        if (!fits)
            continue;
        // A negative or non-finite weight can break the ascending order that the binary search in
        // chooseBlock() needs. The negated comparison also catches NaN, for which every comparison
        // is false.
        if (!(block->weight >= 0.0f) || !std::isfinite(block->weight))
            candidates.ordered = false;
        sum += block->weight;
        candidates.blocks.push_back(i);
        candidates.sums.push_back(sum);
    }
    // The list stays valid until some block reaches its use limit, which raises usedUpGeneration_
    // and makes this stamp stale.
    candidates.usedUpGeneration = usedUpGeneration_;
    candidates.built = true;
}

int BlockLayout::chooseBlock(const int required[blockEdgeCount])
{
    // collectCandidates() indexes the use counts by block, so they must match the block count
    // first. Counts that exist are kept.
    if (useCounts_.count() != resource_->getBlockCount())
        useCounts_.resize(size_t(resource_->getBlockCount()), 0);
    // The four requirements, in BlockEdge order, are the whole key, because apart from use limits
    // nothing else decides which blocks fit.
    std::array<int, blockEdgeCount> key;
    std::copy(required, required + blockEdgeCount, key.begin());
    Candidates& candidates = candidates_[key];
    if (!candidates.built || candidates.usedUpGeneration != usedUpGeneration_)
        collectCandidates(required, candidates);
    // Must come before sums.back(), which needs at least one entry. No random number is drawn in
    // this case.
    if (candidates.blocks.empty())
        return -1;
    const float r = Random::getFloat(candidates.sums.back(), layoutStream);
    int found = -1;
    if (candidates.ordered) {
        // Finds the first sum not below r. With sums 1, 3 and 4, r = 2.5 gives index 1, the block
        // of weight 2.
        auto at = std::lower_bound(candidates.sums.begin(), candidates.sums.end(), r);
        if (at != candidates.sums.end())
            found = int(at - candidates.sums.begin());
    } else {
        // Same rule as the binary search, but it holds for sums that are out of order.
        for (int i = 0; i < candidates.sums.count() && found == -1; ++i)
            if (candidates.sums[size_t(i)] >= r)
                found = i;
    }
    // Reached when no sum compares as at least r, as happens when the sums are NaN.
    if (found == -1)
        return -1;
    const int block = candidates.blocks[size_t(found)];
    const int maxUse = resource_->getBlock(block)->maxUse;
    // The count goes up for unlimited blocks too. With maxUse 2 the second use brings it to 2 and
    // raises the generation, so cached lists are rebuilt without this block before their next
    // draw.
    if (++useCounts_[size_t(block)] >= maxUse && maxUse > 0)
        ++usedUpGeneration_;
    return block;
}

// ---------------------------------------------------------------------------
// Generators

void BlockLayout::clearBlockLayout()
{
    // Use counts are not reset, so blocks of a discarded layout still count towards their maxUse.
    std::fill(grid_.begin(), grid_.end(), -1);
}

// Goes from the bottom row up and from left to right over a cleared grid, so a cell inside the
// level has to fit its left and lower neighbours while the right and upper ones are still empty. A
// cell that no block fits stays -1 and leaves its later neighbours free on that side.
void BlockLayout::fillBlockLayout()
{
    int required[blockEdgeCount];
    for (int row = 0; row < settings_.blocksPerColumn; ++row)
        for (int column = 0; column < settings_.blocksPerRow; ++column) {
            int& cell = grid_[size_t(row * settings_.blocksPerRow + column)];
            if (!isBlockInUse(column, row)) {
                cell = -1;
                continue;
            }
            getRequiredEdges(column, row, required);
            cell = chooseBlock(required);
        }
}

void BlockLayout::generateBlockLayout()
{
    // Each repeat carries the failures of the tries before it, so a layout
    // whose MinBlocks can never be met stops once the count passes
    // MaxLevelFailures, keeping the last grid.
    int attempt = 0;
    for (;;) {
        int levelFailures = 1;
        if (!generateOnce(attempt, levelFailures))
            return;
        if (floodCount_ >= settings_.minBlocks)
            return;
        // With maxLevelFailures 3 and one failure counted per try, attempt runs 0, 1, 2, 3, and
        // the call with 4 gives up: four layouts at most.
        attempt += levelFailures;
    }
}

// Grows one layout breadth first, placing a block and queueing the empty cells behind its edges
// that are not closed. Returns false only when the attempts are used up, leaving the grid and
// reach bits of the previous try in place. levelFailures returns 1 plus the restarts made inside
// this try.
bool BlockLayout::generateOnce(int attempt, int& levelFailures)
{
    const int maxBlockFailures = std::min(settings_.maxBlockFailures, maxFailureCount);
    const int maxLevelFailures = std::min(settings_.maxLevelFailures, maxFailureCount);
    if (attempt > 0) {
        if (attempt > maxLevelFailures)
            return false;
        clearBlockLayout();
    }
    const int perRow = settings_.blocksPerRow;
    // Leaves before the divisions by perRow below. Setting floodCount_ to 0 keeps a value from an
    // earlier build from being taken for this one.
    if (perRow <= 0 || settings_.blocksPerColumn <= 0) {
        floodCount_ = 0;
        return true;
    }

    bool started = false;
    int placed = 0;
    int blockFailures = 0;
    levelFailures = 1;
    int startColumn = 0;
    std::deque<int> queue;
    int required[blockEdgeCount];
    for (;;) {
        int cell;
        if (queue.empty()) {
            // An empty queue ends the layout once it has started. After a restart started is false
            // again, so a new start column is drawn.
            if (started)
                break;
            // A level one block wide has only column 0 to start from.
            startColumn = perRow > 1 ? Random::getIntRange(1, perRow - 1, layoutStream) : 0;
            cell = startColumn;
            started = true;
        } else {
            cell = queue.front();
            queue.pop_front();
        }
        // Several neighbours can queue the same cell before its turn comes; the first entry places
        // the block and the later ones stop here.
        if (grid_[size_t(cell)] != -1)
            continue;
        int column = cell % perRow;
        int row = cell / perRow;
        getRequiredEdges(column, row, required);
        if (!isBlockInUse(column, row))
            continue;
        int block = chooseBlock(required);
        if (block == -1) {
            logError("Added closed block: %d %d %d %d\n", required[0], required[1], required[2], required[3]);
            // The fallback drops the neighbours' demands and asks for four closed edges, so the
            // block may not match what stands beside it.
            for (int& edge : required)
                edge = resource_->getSpecialEdge(SpecialEdge::Closed);
            block = chooseBlock(required);
        }
        grid_[size_t(cell)] = block;
        if (block == -1)
            continue;
        int queued = 0;
        for (int side = 0; side < blockEdgeCount; ++side)
            if (addNeighbourCell(cell, BlockEdge(side), false, queue))
                ++queued;
        // A block that opens no new way is a dead end only if nothing else is queued and the level
        // is still too small. With minBlocks 5, placed 2 and an empty queue it is drawn again, up
        // to maxBlockFailures times, before the whole layout is restarted.
        if (queued > 0 || placed + 1 >= settings_.minBlocks || !queue.empty()) {
            ++placed;
            blockFailures = 0;
        } else if (blockFailures < maxBlockFailures) {
            // Undo the dead end and draw the cell again; its use stays counted.
            grid_[size_t(cell)] = -1;
            queue.push_front(cell);
            ++blockFailures;
        } else if (levelFailures < maxLevelFailures) {
            clearBlockLayout();
            ++levelFailures;
            started = false;
            placed = 0;
            blockFailures = 0;
        } else {
            // Both failure limits are spent: the dead end is accepted, the queue is empty, and the
            // loop ends with a small level.
            ++placed;
            blockFailures = 0;
        }
    }
    // The start lies in row 0, so its column is also its cell index.
    flood(startColumn);
    return true;
}

// Rebuilds the reach bits from nothing by walking through sides that are open on both blocks. The
// start cell is marked without checking that it holds a block. floodStart_ is kept so that
// connectOpenings() can repeat the walk from the same cell.
void BlockLayout::flood(int startColumn)
{
    floodStart_ = startColumn;
    reach_.setAll(false);
    std::deque<int> queue;
    int count = 0;
    int cell = startColumn;
    for (;;) {
        ++count;
        reach_.set(cell);
        for (int side = 0; side < blockEdgeCount; ++side)
            addNeighbourCell(cell, BlockEdge(side), true, queue);
        if (queue.empty())
            break;
        cell = queue.front();
        queue.pop_front();
    }
    floodCount_ = count;
}

// Works on column and row rather than adding to the index, so rows do not run into each other:
// with 5 per row, Right of cell 7 is 8, but Left of cell 5 is -1, not 4.
int BlockLayout::neighbourOf(int cell, BlockEdge side) const
{
    const int perRow = settings_.blocksPerRow;
    if (perRow <= 0)
        return -1;
    int column = cell % perRow;
    int row = cell / perRow;
    switch (side) {
    case BlockEdge::Top:
        ++row;
        break;
    case BlockEdge::Left:
        --column;
        break;
    case BlockEdge::Right:
        ++column;
        break;
    case BlockEdge::Bottom:
        --row;
        break;
    }
    return inGrid(column, row) ? row * perRow + column : -1;
}

// Serves two walks. While growing, a neighbour is queued if it is still empty; while flooding, it
// must be unreached and both touching sides must be open. A closed edge stops either walk. Whether
// the neighbour is in use is left to generateOnce() to check.
bool BlockLayout::addNeighbourCell(int cell, BlockEdge side, bool flood, std::deque<int>& queue) const
{
    const int perRow = settings_.blocksPerRow;
    int block = grid_[size_t(cell)];
    int edge = resource_->getBlockConnection(block, side);
    if (resource_->isClosedEdge(edge))
        return false;
    int column = cell % perRow;
    int row = cell / perRow;
    switch (side) {
    case BlockEdge::Top:
        ++row;
        break;
    case BlockEdge::Left:
        --column;
        break;
    case BlockEdge::Right:
        ++column;
        break;
    case BlockEdge::Bottom:
        --row;
        break;
    }
    if (!inGrid(column, row))
        return false;
    int neighbour = row * perRow + column;
    if (!flood) {
        if (grid_[size_t(neighbour)] != -1)
            return false;
    } else {
        if (reach_.test(neighbour))
            return false;
        // An empty cell has no open side.
        if (!resource_->isSideOpen(block, side) ||
            !resource_->isSideOpen(grid_[size_t(neighbour)], oppositeBlockEdge(side)))
            return false;
    }
    queue.push_back(neighbour);
    return true;
}

// ---------------------------------------------------------------------------
// Openings

void BlockLayout::collectOpenings(Array<Opening>& openings) const
{
    openings.clear();
    // The used area may be larger than the grid, and the cell indices made here go straight into
    // grid_.
    const int usedColumns = std::min(getUsedBlockColumns(), settings_.blocksPerRow);
    const int usedRows = std::min(getUsedBlockRows(), settings_.blocksPerColumn);
    // An Open side meets a level laid out from another seed: both land in the
    // middle of the side, on the level's own edge rather than a wall.
    const int levelEdge = resource_->getSpecialEdge(SpecialEdge::LevelEdgeClosed);
    for (int s = 0; s < blockEdgeCount; ++s) {
        const BlockEdge side = BlockEdge(s);
        const bool across = side == BlockEdge::Top || side == BlockEdge::Bottom;
        int position = 0;
        int required = requireNothing;
        if (settings_.sideEdgeTypes[s] == LevelEdgeType::Bottleneck) {
            position = settings_.bottleneckPositions[s];
            required = requireBottleneck;
        } else if (settings_.sideEdgeTypes[s] == LevelEdgeType::Open) {
            position = (across ? settings_.blocksPerRow : settings_.blocksPerColumn) / 2;
            // -1 means the area file has no such edge type. As a requirement it would read as
            // requireNothing, so requireClosed takes its place.
            required = levelEdge != -1 ? levelEdge : requireClosed;
        } else {
            continue;
        }
        // The position counts columns on Top and Bottom and rows on Left and Right, so both start
        // with it and the switch fixes the other one. With 5 blocks per row and 4 used rows, an
        // Open top gives column 2, row 3, cell 17.
        int column = position;
        int row = position;
        switch (side) {
        case BlockEdge::Top:
            row = usedRows - 1;
            break;
        case BlockEdge::Bottom:
            row = 0;
            break;
        case BlockEdge::Left:
            column = 0;
            break;
        case BlockEdge::Right:
            column = usedColumns - 1;
            break;
        }
        if (column < 0 || row < 0 || column >= usedColumns || row >= usedRows || !isBlockInUse(column, row))
            continue;
        openings.push_back(Opening{row * settings_.blocksPerRow + column, side, required});
    }
}

// A reachable block is not enough: its edge on the level's border must also match, which the
// closed fallback block of generateOnce() may not do.
bool BlockLayout::isOpeningSound(const Opening& opening) const
{
    const int block = grid_[size_t(opening.cell)];
    return block != -1 && reach_.test(opening.cell) &&
           resource_->connectionMatches(opening.required, resource_->getBlockConnection(block, opening.side));
}

void BlockLayout::connectOpenings()
{
    Array<Opening> openings;
    collectOpenings(openings);
    Array<int> path;
    for (const Opening& opening : openings) {
        if (isOpeningSound(opening))
            continue;
        // All openings go to carvePath(), not just this one, because the path may cross cells that
        // hold others. When carving fails the grid is as it was before, and the next opening is
        // still tried.
        if (!findPathToReached(opening.cell, path) || !carvePath(path, openings)) {
            logError("No way from the level's edge %d into the level\n", int(opening.side));
            continue;
        }
        // Later openings find their way through what this one carved.
        flood(floodStart_);
    }
}

bool BlockLayout::findPathToReached(int from, Array<int>& path) const
{
    // Breadth first over the used cells, so the path is a shortest one and
    // the same on every machine.
    path.clear();
    // Holds for each cell the next cell on the way back to the opening: -2 is not visited, -1 is
    // the opening itself.
    Array<int> towardsFrom(grid_.size(), -2);
    std::deque<int> queue;
    towardsFrom[size_t(from)] = -1;
    queue.push_back(from);
    int joint = -1;
    while (!queue.empty() && joint == -1) {
        const int cell = queue.front();
        queue.pop_front();
        // The block test is needed because flood() marks its start cell even when that is empty.
        // If the opening's own cell is reached and just has the wrong edge, the path is that
        // single cell.
        if (reach_.test(cell) && grid_[size_t(cell)] != -1) {
            joint = cell;
            break;
        }
        for (int side = 0; side < blockEdgeCount; ++side) {
            const int next = neighbourOf(cell, BlockEdge(side));
            // Walls and blocks in the way are ignored, since carvePath() replaces what stands on
            // the path.
            if (next == -1 || towardsFrom[size_t(next)] != -2 ||
                !isBlockInUse(next % settings_.blocksPerRow, next / settings_.blocksPerRow))
                continue;
            towardsFrom[size_t(next)] = cell;
            queue.push_back(next);
        }
    }
    if (joint == -1)
        return false;
    // From the joint, which stays joined to the level, out to the opening.
    for (int cell = joint; cell != -1; cell = towardsFrom[size_t(cell)])
        path.push_back(cell);
    return true;
}

// Redraws the blocks on the path, from the joint at index 0 to the opening, so that each step can
// be walked. It either replaces them all or puts the grid back. Uses of the replaced blocks stay
// counted.
bool BlockLayout::carvePath(const Array<int>& path, const Array<Opening>& openings)
{
    const Array<int> keptGrid = grid_;
    const Array<int> keptUses = useCounts_;
    // Restored together with the counts: lists stamped with this generation are then right again.
    // No list is collected while carving, so none can carry a number that was undone.
    const uint32_t keptGeneration = usedUpGeneration_;
    // Starts at 1 because the joint's open ways are read from its old block below. The other cells
    // are emptied first so that their old edges put no demand on the new blocks.
    for (int i = 1; i < path.count(); ++i)
        grid_[size_t(path[size_t(i)])] = -1;
    auto sideTowards = [this](int cell, int other) {
        for (int side = 0; side < blockEdgeCount; ++side)
            if (neighbourOf(cell, BlockEdge(side)) == other)
                return side;
        return 0;
    };
    int required[blockEdgeCount];
    for (int i = 0; i < path.count(); ++i) {
        const int cell = path[size_t(i)];
        // Bit s stands for BlockEdge s. On the path 2, 7, 12 with 5 per row, cell 7 must be
        // passable at Bottom towards 2 (8) and at Top towards 12 (1), which gives 9.
        int passable = 0;
        if (i > 0)
            passable |= 1 << sideTowards(cell, path[size_t(i - 1)]);
        if (i + 1 < path.count())
            passable |= 1 << sideTowards(cell, path[size_t(i + 1)]);
        // The joint keeps every way it had into the level.
        const int old = grid_[size_t(cell)];
        if (old != -1)
            for (int side = 0; side < blockEdgeCount; ++side)
                if (resource_->isSideOpen(old, BlockEdge(side)) &&
                    !resource_->isClosedEdge(resource_->getBlockConnection(old, BlockEdge(side))))
                    passable |= 1 << side;
        getRequiredEdges(cell % settings_.blocksPerRow, cell / settings_.blocksPerRow, required);
        // A carved way may pass through another opening: it keeps its edge.
        for (const Opening& opening : openings)
            if (opening.cell == cell)
                required[int(opening.side)] = opening.required;
        // The neighbours beside the path keep their blocks, so their edges still bind the choice,
        // and a path cell can fail where no block joins both ways and fits them.
        const int block = choosePassableBlock(required, passable);
        if (block == -1) {
            grid_ = keptGrid;
            useCounts_ = keptUses;
            usedUpGeneration_ = keptGeneration;
            return false;
        }
        grid_[size_t(cell)] = block;
    }
    return true;
}

// Draws in two steps, first with the free sides walled off, then with the requirements as given.
// Only sides without a demand that the way does not use are walled; edges set by neighbours or the
// border are left alone.
int BlockLayout::choosePassableBlock(const int required[blockEdgeCount], int passableSides)
{
    if (useCounts_.count() != resource_->getBlockCount())
        useCounts_.resize(size_t(resource_->getBlockCount()), 0);
    // Sides facing rock stay closed where a block allows it, so the carved
    // way does not end in passages that lead nowhere.
    const int closed = resource_->getSpecialEdge(SpecialEdge::Closed);
    if (closed != -1) {
        int walled[blockEdgeCount];
        bool anyWalled = false;
        for (int side = 0; side < blockEdgeCount; ++side) {
            walled[side] = required[side];
            if (required[side] == requireNothing && !(passableSides & (1 << side))) {
                walled[side] = closed;
                anyWalled = true;
            }
        }
        if (anyWalled) {
            const int block = drawFittingBlock(walled, passableSides);
            if (block != -1)
                return block;
        }
    }
    return drawFittingBlock(required, passableSides);
}

// A weighted draw like chooseBlock(), but without the cache, whose key knows nothing of passable
// sides. Both passes use the same test, and the use counts do not change between them, so they add
// up the same blocks in the same order.
int BlockLayout::drawFittingBlock(const int required[blockEdgeCount], int passableSides)
{
    auto fits = [&](int index) {
        const AreaBlock* block = resource_->getBlock(index);
        if (block->maxUse > 0 && useCounts_[size_t(index)] >= block->maxUse)
            return false;
        for (int side = 0; side < blockEdgeCount; ++side) {
            if (!resource_->connectionMatches(required[side], block->edges[side]))
                return false;
            // A passable side needs both an edge type that is not closed and its open-sides bit,
            // the two things the flood also asks for.
            if ((passableSides & (1 << side)) &&
                (resource_->isClosedEdge(block->edges[side]) || !resource_->isSideOpen(index, BlockEdge(side))))
                return false;
        }
        return true;
    };
    float total = 0.0f;
    bool any = false;
    for (int i = 0; i < resource_->getBlockCount(); ++i)
        if (fits(i)) {
            total += resource_->getBlock(i)->weight;
            any = true;
        }
    if (!any)
        return -1;
    const float r = Random::getFloat(total, layoutStream);
    float sum = 0.0f;
    for (int i = 0; i < resource_->getBlockCount(); ++i) {
        if (!fits(i))
            continue;
        sum += resource_->getBlock(i)->weight;
        // With weights 1 and 3 the total is 4, and r = 1.5 passes over the first block (sum 1) and
        // takes the second (sum 4).
        if (sum >= r) {
            const int maxUse = resource_->getBlock(i)->maxUse;
            // Blocks used while carving count towards the same limits, so cached lists have to be
            // made stale here as well.
            if (++useCounts_[size_t(i)] >= maxUse && maxUse > 0)
                ++usedUpGeneration_;
            return i;
        }
    }
    return -1;
}
