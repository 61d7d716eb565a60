#include "world/PathFinder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "foundation/Geometry.h"

PathFinder* PathFinder::instance_ = nullptr;

namespace {

float cellDistance(int x0, int y0, int x1, int y1)
{
    float dx = float(x1 - x0);
    float dy = float(y1 - y0);
    return std::sqrt(dx * dx + dy * dy);
}

// The compass steps of the directions 0 to 7 (0 = +y, clockwise), as the
// shared grid step gives them.
constexpr int stepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int stepY[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// The same steps as moves of a cell's index in the window.
constexpr int stepCell[8] = {stepX[0] + CollisionMap::width * stepY[0], stepX[1] + CollisionMap::width* stepY[1],
                             stepX[2] + CollisionMap::width* stepY[2],  stepX[3] + CollisionMap::width* stepY[3],
                             stepX[4] + CollisionMap::width* stepY[4],  stepX[5] + CollisionMap::width* stepY[5],
                             stepX[6] + CollisionMap::width* stepY[6],  stepX[7] + CollisionMap::width* stepY[7]};
constexpr float stepCosts[8] = {1.0f, PathFinder::diagonalCost, 1.0f, PathFinder::diagonalCost,
                                1.0f, PathFinder::diagonalCost, 1.0f, PathFinder::diagonalCost};
// Both for one direction side by side: the search's inner loop reads them
// from one table.
struct Step {
    float cost;
    int cell;
};
constexpr Step steps[8] = {{stepCosts[0], stepCell[0]}, {stepCosts[1], stepCell[1]}, {stepCosts[2], stepCell[2]},
                           {stepCosts[3], stepCell[3]}, {stepCosts[4], stepCell[4]}, {stepCosts[5], stepCell[5]},
                           {stepCosts[6], stepCell[6]}, {stepCosts[7], stepCell[7]}};
// What a step adds after its own cost: the turn cost off the direction a
// node arrived by (row = that direction), nothing for the start (row 8).
// Adding zero leaves a cost as it was, so one sum serves every step.
constexpr auto turnCosts = [] {
    std::array<std::array<float, 8>, 9> rows{};
    for (int arrival = 0; arrival < 8; ++arrival)
        for (int direction = 0; direction < 8; ++direction)
            rows[size_t(arrival)][size_t(direction)] = arrival == direction ? 0.0f : PathFinder::turnCost;
    return rows;
}();

}

void PathFinder::create()
{
    if (!instance_)
        instance_ = new PathFinder();
}

void PathFinder::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

PathFinder::PathFinder()
{
    for (int n = 0; n <= maxSquaredCells; ++n)
        cellRoot_[n] = std::sqrt(float(n));
}

PathFinder::~PathFinder() = default;

int PathFinder::getFreeNodeCount() const
{
    int count = 0;
    for (const Node& node : nodes_)
        if (node.stamp != stamp_)
            ++count;
    return count;
}

bool PathFinder::canReach(const PathEntity* mover, const Position& from, const Position& to, const PathEntity* target,
                          int mask)
{
    return findPathTo(mover, from, to, target, mask, nullptr, nullptr);
}

bool PathFinder::findPathTo(const PathEntity* mover, const Position& from, const Position& to, const PathEntity* target,
                            int mask, Path* path, Position* best)
{
    if (!mover)
        return false;
    const float cell = worldGrid().cellWidth;
    Vector2 d = to - from;
    const float cx = std::floor(d.x / cell + 0.5f), cy = std::floor(d.y / cell + 0.5f);
    // A goal beyond the window (or not a number) fails before its cell is
    // taken as an int, which would be undefined for a far one, and before
    // the map gathers the obstacles around the mover, which it would not ask.
    const float window = float(CollisionMap::centre) + 1.0f;
    if (!(std::fabs(cx) <= window && std::fabs(cy) <= window))
        return false;
    int gx = int(cx) + CollisionMap::centre;
    int gy = int(cy) + CollisionMap::centre;
    if (!CollisionMap::inside(gx, gy))
        return false;
    map_.reset(mover, mask);
    float reach = 1.9f * cell;
    if (target)
        reach += mover->getRadius() + target->getRadius();
    bool exact = !target || target->isDead();
    expansions_ = 0;
    return findPath(gx, gy, exact, reach, mask, path, best);
}

bool PathFinder::isGoalEnclosed(int mask)
{
    int blocked = 0;
    for (int direction = 0; direction < 8; ++direction) {
        int x = goalX_ + stepX[direction];
        int y = goalY_ + stepY[direction];
        if (map_.isBlocked(x, y, mask, true))
            ++blocked;
    }
    return blocked == 8 || map_.isBlocked(goalX_, goalY_, mask, true);
}

// Marks of the cut-off test: what the world says of a cell (bits 0-1), and
// that the flood has taken the cell (bit 2).
namespace {
constexpr uint8_t worldUnknown = 0;
constexpr uint8_t worldOpen = 1;
constexpr uint8_t worldSolid = 2;
constexpr uint8_t worldUnloaded = 3;
constexpr uint8_t worldMask = 3;
constexpr uint8_t flooded = 4;
}

int PathFinder::worldState(int x, int y)
{
    const int index = x + CollisionMap::width * y;
    uint8_t& mark = cutOffMarks_[index];
    if ((mark & worldMask) == worldUnknown) {
        // Remembered for clearing: every cell marked is in the list once.
        if (mark == 0)
            cutOffCells_[cutOffCount_++] = int16_t(index);
        uint8_t state = worldUnloaded;
        switch (map_.groundAt(x, y)) {
        case CollisionMap::Ground::Unloaded:
            break;
        case CollisionMap::Ground::Solid:
            state = worldSolid;
            break;
        case CollisionMap::Ground::Open:
            state = worldOpen;
            break;
        }
        mark = uint8_t(mark | state);
    }
    return mark & worldMask;
}

// What the search's own test would find blocked whatever order it tests the
// cells in: a cell it has decided already, a cell off the loaded world or
// solid in it, one an obstacle covers, or one too narrow for the mover beside
// solid ground. Anything less certain counts as open.
bool PathFinder::isSurelyBlocked(int x, int y, int mask)
{
    if (!CollisionMap::inside(x, y))
        return true;
    const int state = map_.getState(x, y);
    if (state != CollisionMap::Untested)
        return state != CollisionMap::Free;
    const int world = worldState(x, y);
    if (world != worldOpen)
        return true;
    if (map_.isCoveredByObstacle(x, y))
        return true;
    const float cell = worldGrid().cellWidth;
    const float radius = map_.getMoverRadius();
    const int r = int(std::floor(radius / cell));
    const bool skipCorners = radius < std::sqrt(2.0f) * float(r) * cell;
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
            if ((i == 0 && j == 0) || (skipCorners && std::abs(i) == r && std::abs(j) == r))
                continue;
            const int nx = x + i;
            const int ny = y + j;
            if (!CollisionMap::inside(nx, ny))
                return true;
            if (map_.getState(nx, ny) == CollisionMap::Solid)
                return true;
            if (map_.getState(nx, ny) == CollisionMap::Untested && worldState(nx, ny) == worldSolid)
                return true;
        }
    (void)mask;
    return false;
}

// The goal test of a popped node, without keeping the nearest place.
bool PathFinder::isGoalCell(int x, int y, int mask)
{
    if (exactGoal_)
        return x == goalX_ && y == goalY_;
    const float distance = distanceToGoal(x, y) * worldGrid().cellWidth;
    if (!(distance < reach_))
        return false;
    const int dx = std::abs(x - goalX_);
    const int dy = std::abs(y - goalY_);
    const int mx = (x + goalX_) / 2;
    const int my = (y + goalY_) / 2;
    // The cells between are the search's own question: count them open
    // unless they are surely blocked.
    if (dx == 2 && dy == 2)
        return !isSurelyBlocked(mx, my, mask);
    if (dx == 2 && dy == 1)
        return !isSurelyBlocked(mx, my, mask) && !isSurelyBlocked(mx, my + 1, mask);
    if (dx == 1 && dy == 2)
        return !isSurelyBlocked(mx, my, mask) && !isSurelyBlocked(mx + 1, my, mask);
    return true;
}

// True when no search from the mover can reach the goal: the open cells from
// which the goal counts as reached, with every open cell joined to them, are
// few, and none of them is the mover's cell or next to it. Monsters crowding
// round one player fill every cell near it, and without this each of their
// searches would run to the expansion limit before failing.
bool PathFinder::isGoalCutOff(int mask)
{
    if (map_.passesThrough() || mask == 0)
        return false;
    const int cx = CollisionMap::centre;
    const float cell = worldGrid().cellWidth;
    int r = 0;
    if (!exactGoal_) {
        const float cells = std::ceil(reach_ / cell);
        if (!(cells <= float(cutOffReachCells)))
            return false;
        r = int(cells);
    }
    cutOffCount_ = 0;
    // Most goals lie in open ground with the way to them clear: a straight
    // line of cells from the goal to the mover (each next to the one before)
    // that leaves the goal's side through an open goal cell and meets no
    // surely blocked cell after it puts that goal cell and every cell after
    // it in the flood below, the last of them next to the mover. The flood's
    // answer is the same whatever order it takes its cells in (more than its
    // limit, one next to the mover, or neither), so such a line settles it
    // with a few cells where the flood would take up to its limit of them.
    auto openLineToMover = [&] {
        int x = goalX_;
        int y = goalY_;
        const int dx = std::abs(cx - x);
        const int dy = -std::abs(cx - y);
        const int sx = x < cx ? 1 : -1;
        const int sy = y < cx ? 1 : -1;
        int error = dx + dy;
        bool fromGoalCell = false;
        while (x != cx || y != cx) {
            if (fromGoalCell) {
                if (isSurelyBlocked(x, y, mask))
                    return false;
            } else if (std::abs(x - goalX_) > r || std::abs(y - goalY_) > r) {
                // Past every goal cell without an open one: the flood must say.
                return false;
            } else if (isGoalCell(x, y, mask) && !isSurelyBlocked(x, y, mask)) {
                fromGoalCell = true;
            }
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x += sx;
            }
            if (twice <= dx) {
                error += dx;
                y += sy;
            }
        }
        return fromGoalCell;
    };
    bool cutOff = !openLineToMover();
    int taken = 0;
    auto take = [&](int x, int y) {
        const int index = x + CollisionMap::width * y;
        if (cutOffMarks_[index] & flooded)
            return true;
        if (isSurelyBlocked(x, y, mask))
            return true;
        if (taken >= cutOffCellLimit)
            return false;
        if (cutOffMarks_[index] == 0)
            cutOffCells_[cutOffCount_++] = int16_t(index);
        cutOffMarks_[index] |= flooded;
        ++taken;
        return true;
    };
    // The cells taken and not yet spread from, nearest the mover first (by
    // steps of the eight directions): through open ground the flood heads
    // straight for the mover and meets it after a few cells. Any order gives
    // the same answer; this one gets there soonest.
    static_assert(cutOffCellLimit <= CollisionMap::cellCount, "flood list");
    static_assert(CollisionMap::cellCount <= 1 << 12, "a cell fits below its distance");
    int frontier[cutOffCellLimit];
    int frontierCount = 0;
    auto spreadFrom = [&](int x, int y) {
        const int away = std::max(std::abs(x - cx), std::abs(y - cx));
        frontier[frontierCount++] = (away << 12) | (x + CollisionMap::width * y);
        std::push_heap(frontier, frontier + frontierCount, std::greater<int>());
    };
    // The goal cells first.
    for (int y = goalY_ - r; y <= goalY_ + r && cutOff; ++y)
        for (int x = goalX_ - r; x <= goalX_ + r && cutOff; ++x) {
            if (!CollisionMap::inside(x, y) || !isGoalCell(x, y, mask))
                continue;
            // The mover stands on a goal cell: the search succeeds at once.
            if (x == cx && y == cx) {
                cutOff = false;
                break;
            }
            const int before = taken;
            if (!take(x, y))
                cutOff = false;
            else if (taken > before)
                spreadFrom(x, y);
        }
    while (cutOff && frontierCount > 0) {
        std::pop_heap(frontier, frontier + frontierCount, std::greater<int>());
        const int index = frontier[--frontierCount] & ((1 << 12) - 1);
        const int x = index % CollisionMap::width;
        const int y = index / CollisionMap::width;
        for (int direction = 0; direction < 8 && cutOff; ++direction) {
            const int nx = x + stepX[direction];
            const int ny = y + stepY[direction];
            if (nx == cx && ny == cx) {
                cutOff = false;
                break;
            }
            if (!CollisionMap::inside(nx, ny))
                continue;
            const int before = taken;
            if (!take(nx, ny))
                cutOff = false;
            else if (taken > before)
                spreadFrom(nx, ny);
        }
    }
    for (int i = 0; i < cutOffCount_; ++i)
        cutOffMarks_[cutOffCells_[i]] = 0;
    cutOffCount_ = 0;
    return cutOff;
}

bool PathFinder::findPath(int goalX, int goalY, bool exactGoal, float reach, int mask, Path* path, Position* best)
{
    goalX_ = goalX;
    goalY_ = goalY;
    goalCell_ = CollisionMap::inside(goalX, goalY) ? goalX + CollisionMap::width * goalY : -1;
    cellWidth_ = worldGrid().cellWidth;
    reach_ = reach;
    exactGoal_ = exactGoal;
    if (exactGoal_ && isGoalEnclosed(mask))
        exactGoal_ = false;
    goal_ = map_.cellToPosition(goalX, goalY);
    bestPosition_ = Position();
    bestDistance_ = -1.0f;
    trackBest_ = best != nullptr;

    // Only a bare yes-or-no search may stop early: one that wants a path or
    // the nearest place keeps every step it took before.
    if (!path && !best && isGoalCutOff(mask))
        return false;

    const int start = CollisionMap::centre + CollisionMap::width * CollisionMap::centre;
    Node& first = nodes_[start];
    first.stamp = stamp_;
    first.g = 0.0f;
    first.h = distanceToGoal(CollisionMap::centre, CollisionMap::centre);
    first.f = first.h;
    first.parent = -1;
    first.arrival = 0;
    first.successors = 0;
    first.closed = false;
    openCount_ = 0;
    openOrder_ = 0;
    openPush(start);

    bool found = false;
    while (expansions_ < maxExpansions && openCount_ > 0) {
        ++expansions_;
        const int cell = openPop();
        nodes_[cell].closed = true;
        if (isGoalReached(cell, mask)) {
            found = path ? writePath(cell, *path) : true;
            break;
        }
        expandNode(cell, mask);
    }
    if (best)
        *best = bestPosition_;
    releaseAll();
    return found;
}

float PathFinder::distanceToGoal(int x, int y) const
{
    const int dx = x - goalX_;
    const int dy = y - goalY_;
    const int squared = dx * dx + dy * dy;
    if (squared >= 0 && squared <= maxSquaredCells)
        return cellRoot_[squared];
    // A goal given from outside the window.
    return cellDistance(x, y, goalX_, goalY_);
}

void PathFinder::releaseAll()
{
    openCount_ = 0;
    // A new stamp frees every node at once; only when the stamps run out are
    // the nodes cleared.
    if (++stamp_ == 0) {
        for (Node& node : nodes_)
            node.stamp = 0;
        stamp_ = 1;
    }
}

uint64_t PathFinder::openKey(float f, uint32_t order, int cell)
{
    // The estimate's bits made to sort as unsigned numbers sort the floats.
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    const uint64_t late = openOrderMask - (order & openOrderMask);
    return (uint64_t(bits) << 32) | (late << openCellBits) | uint64_t(cell);
}

void PathFinder::openSiftUp(int i)
{
    const uint64_t key = openKeys_[i];
    while (i > 0) {
        const int parent = (i - 1) / 2;
        const uint64_t above = openKeys_[parent];
        if (!(key < above))
            break;
        openKeys_[i] = above;
        nodes_[above & openCellMask].heapIndex = int16_t(i);
        i = parent;
    }
    openKeys_[i] = key;
    nodes_[key & openCellMask].heapIndex = int16_t(i);
}

void PathFinder::openSiftDown(int i)
{
    const uint64_t key = openKeys_[i];
    for (;;) {
        const int left = 2 * i + 1;
        if (left >= openCount_)
            break;
        int child = left;
        uint64_t below = openKeys_[left];
        if (left + 1 < openCount_ && openKeys_[left + 1] < below) {
            child = left + 1;
            below = openKeys_[child];
        }
        if (!(below < key))
            break;
        openKeys_[i] = below;
        nodes_[below & openCellMask].heapIndex = int16_t(i);
        i = child;
    }
    openKeys_[i] = key;
    nodes_[key & openCellMask].heapIndex = int16_t(i);
}

void PathFinder::openPush(int cell)
{
    const int i = openCount_++;
    openKeys_[i] = openKey(nodes_[cell].f, openOrder_++, cell);
    openSiftUp(i);
}

void PathFinder::openDecreased(int cell)
{
    const int i = nodes_[cell].heapIndex;
    const uint64_t joined = openKeys_[i] & 0xffffffffu;
    openKeys_[i] = (openKey(nodes_[cell].f, 0, 0) & ~uint64_t(0xffffffffu)) | joined;
    openSiftUp(i);
}

int PathFinder::openPop()
{
    const int top = int(openKeys_[0] & openCellMask);
    --openCount_;
    if (openCount_ > 0) {
        openKeys_[0] = openKeys_[openCount_];
        openSiftDown(0);
    }
    nodes_[top].heapIndex = -1;
    return top;
}

void PathFinder::keepNearest(int cell, float distance)
{
    if (bestDistance_ < 0.0f || distance < bestDistance_) {
        bestDistance_ = distance;
        bestPosition_ = map_.cellToPosition(cell % CollisionMap::width, cell / CollisionMap::width);
    }
}

bool PathFinder::isGoalReached(int cell, int mask)
{
    const Node& node = nodes_[cell];
    // Cells are squares on one grid, so the distance to the goal is the
    // node's straight distance in cells times the cell size.
    const float distance = node.h * cellWidth_;
    if (exactGoal_) {
        if (cell == goalCell_)
            return true;
        if (trackBest_)
            keepNearest(cell, distance);
        return false;
    }
    if (trackBest_)
        keepNearest(cell, distance);
    if (!(distance < reach_))
        return false;
    const int x = cell % CollisionMap::width;
    const int y = cell / CollisionMap::width;
    int dx = std::abs(x - goalX_);
    int dy = std::abs(y - goalY_);
    int mx = (x + goalX_) / 2;
    int my = (y + goalY_) / 2;
    // Reaching round a corner needs the cells between to be free.
    if (dx == 2 && dy == 2)
        return !map_.isBlocked(mx, my, mask, true);
    if (dx == 2 && dy == 1)
        return !map_.isBlocked(mx, my, mask, true) && !map_.isBlocked(mx, my + 1, mask, true);
    if (dx == 1 && dy == 2)
        return !map_.isBlocked(mx, my, mask, true) && !map_.isBlocked(mx + 1, my, mask, true);
    return true;
}

void PathFinder::expandNode(int cell, int mask)
{
    // Every neighbour is tested before any is updated, in the order of the
    // directions: the order decides how some cells are told apart.
    const int x = cell % CollisionMap::width;
    const int y = cell / CollisionMap::width;
    unsigned open = 0;
    if (map_.passesThrough() || mask == 0) {
        for (int direction = 0; direction < 8; ++direction)
            if (CollisionMap::inside(x + stepX[direction], y + stepY[direction]))
                open |= 1u << direction;
    } else if (x > 0 && y > 0 && x < CollisionMap::width - 1 && y < CollisionMap::width - 1) {
        for (int direction = 0; direction < 8; ++direction)
            if (!map_.isBlockedInside(cell + stepCell[direction], mask))
                open |= 1u << direction;
    } else {
        for (int direction = 0; direction < 8; ++direction) {
            const int nx = x + stepX[direction];
            const int ny = y + stepY[direction];
            if (CollisionMap::inside(nx, ny) && !map_.isBlocked(nx, ny, mask, true))
                open |= 1u << direction;
        }
    }
    // The node's own cost and arrival are held while its neighbours are
    // updated, and read again only after a cheaper way through a closed
    // neighbour, which may have moved them, was passed on. Its successor
    // bits are written once at the end, and before such a pass, which may
    // come back through the node and read them.
    Node* const nodes = nodes_;
    Node* const here = nodes + cell;
    float baseG = here->g;
    const float* turn = turnCosts[here->parent >= 0 ? here->arrival : 8].data();
    const uint32_t stamp = stamp_;
    for (unsigned rest = open; rest != 0; rest &= rest - 1) {
        const unsigned direction = unsigned(__builtin_ctz(rest));
        const Step step = steps[direction];
        float g = baseG + step.cost;
        g += turn[direction];
        const int next = cell + step.cell;
        Node& other = nodes[next];
        if (other.stamp != stamp) {
            openNode(next, x + stepX[direction], y + stepY[direction], cell, int(direction), g);
        } else if (!other.closed) {
            if (other.g > g) {
                other.g = g;
                other.parent = int16_t(cell);
                other.arrival = uint8_t(direction);
                other.f = g + other.h;
                openDecreased(next);
            }
        } else if (other.g > g) {
            here->successors = uint8_t(here->successors | (open & ((1u << direction) - 1)));
            updateClosedNode(cell, next, int(direction), g);
            baseG = here->g;
            turn = turnCosts[here->parent >= 0 ? here->arrival : 8].data();
        }
    }
    here->successors = uint8_t(here->successors | open);
}

void PathFinder::openNode(int cell, int x, int y, int parent, int direction, float g)
{
    Node& node = nodes_[cell];
    node.stamp = stamp_;
    node.parent = int16_t(parent);
    node.arrival = uint8_t(direction);
    node.successors = 0;
    node.closed = false;
    node.g = g;
    node.h = distanceToGoal(x, y);
    node.f = g + node.h;
    openPush(cell);
}

void PathFinder::updateClosedNode(int cell, int closedCell, int direction, float g)
{
    Node& closed = nodes_[closedCell];
    if (closed.g <= g)
        return;
    closed.g = g;
    closed.parent = int16_t(cell);
    closed.arrival = uint8_t(direction);
    closed.f = g + closed.h;
    propagateCost(closedCell);
}

void PathFinder::propagateCost(int cell)
{
    for (int i = 0; i < 8; ++i) {
        if (!(nodes_[cell].successors & (1u << i)))
            continue;
        const int next = cell + stepCell[i];
        Node& q = nodes_[next];
        float cost = nodes_[cell].g + stepCosts[i];
        if (q.parent != cell) {
            if (!(q.g > cost))
                continue;
            q.parent = int16_t(cell);
            q.arrival = uint8_t(i);
        }
        q.f -= q.g - cost;
        q.g = cost;
        if (!q.closed) {
            openDecreased(next);
            openSiftDown(q.heapIndex);
        }
        propagateCost(next);
    }
}

bool PathFinder::writePath(int goal, Path& path) const
{
    int length = 0;
    for (int cell = goal; nodes_[cell].parent >= 0; cell = nodes_[cell].parent)
        if (++length > maxPathSteps)
            return false;
    path[0] = length;
    path[1] = 0;
    int slot = 2 + length - 1;
    for (int cell = goal; nodes_[cell].parent >= 0; cell = nodes_[cell].parent, --slot)
        path[size_t(slot)] = nodes_[cell].arrival;
    return true;
}
