#include "world/PathFinder.h"

#include <cmath>
#include <new>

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

float stepCost(int direction)
{
    return (direction & 1) ? PathFinder::diagonalCost : 1.0f;
}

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
    nodes_ = new (std::nothrow) PathNode[CollisionMap::cellCount];
    if (nodes_)
        for (int i = CollisionMap::cellCount - 1; i >= 0; --i)
            freeNode(&nodes_[i]);
}

PathFinder::~PathFinder()
{
    delete[] nodes_;
}

int PathFinder::getFreeNodeCount() const
{
    int count = 0;
    for (const PathNode* node = freeList_; node; node = node->next)
        ++count;
    return count;
}

PathNode* PathFinder::takeNode()
{
    PathNode* node = freeList_;
    if (node)
        freeList_ = node->next;
    return node;
}

void PathFinder::freeNode(PathNode* node)
{
    node->next = freeList_;
    freeList_ = node;
}

bool PathFinder::canReach(const PathEntity* mover, const Position& from, const Position& to,
                          const PathEntity* target, int mask)
{
    return findPathTo(mover, from, to, target, mask, nullptr, nullptr);
}

bool PathFinder::findPathTo(const PathEntity* mover, const Position& from, const Position& to,
                            const PathEntity* target, int mask, Path* path, Position* best)
{
    if (!mover)
        return false;
    map_.reset(mover, mask);
    const float cell = worldGrid().cellWidth;
    Vector2 d = to - from;
    int gx = int(std::floor(d.x / cell + 0.5f)) + CollisionMap::centre;
    int gy = int(std::floor(d.y / cell + 0.5f)) + CollisionMap::centre;
    if (!CollisionMap::inside(gx, gy))
        return false;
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
        const Position position = map_.cellToPosition(x, y);
        const CollisionWorld* world = CollisionWorld::instance();
        uint8_t state = worldUnloaded;
        if (world && world->isLevelLoaded(position.level))
            state = world->isPositionBlocked(position) ? worldSolid : worldOpen;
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
    const float distance = cellDistance(x, y, goalX_, goalY_) * worldGrid().cellWidth;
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
    bool cutOff = true;
    int head = 0;
    int taken = 0;
    cutOffCount_ = 0;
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
    // The goal cells first, in a list of their own at the front.
    static_assert(cutOffCellLimit <= CollisionMap::cellCount, "flood list");
    int queue[cutOffCellLimit];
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
                queue[taken - 1] = x + CollisionMap::width * y;
        }
    while (cutOff && head < taken) {
        const int index = queue[head++];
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
                queue[taken - 1] = nx + CollisionMap::width * ny;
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
    reach_ = reach;
    exactGoal_ = exactGoal;
    if (exactGoal_ && isGoalEnclosed(mask))
        exactGoal_ = false;
    goal_ = map_.cellToPosition(goalX, goalY);
    bestPosition_ = Position();
    bestDistance_ = -1.0f;
    trackBest_ = best != nullptr;
    closedList_ = nullptr;

    // Only a bare yes-or-no search may stop early: one that wants a path or
    // the nearest place keeps every step it took before.
    if (!path && !best && isGoalCutOff(mask))
        return false;

    PathNode* start = takeNode();
    if (!start)
        return false;
    start->x = CollisionMap::centre;
    start->y = CollisionMap::centre;
    start->g = 0.0f;
    start->h = cellDistance(start->x, start->y, goalX, goalY);
    start->f = start->h;
    start->parent = nullptr;
    for (PathNode*& successor : start->successors)
        successor = nullptr;
    start->closed = false;
    start->next = nullptr;
    openCount_ = 0;
    openOrder_ = 0;
    openPush(start);
    cellNodes_[start->x + CollisionMap::width * start->y] = start;

    bool found = false;
    while (expansions_ < maxExpansions && openCount_ > 0) {
        ++expansions_;
        PathNode* bestNode = openPop();
        bestNode->next = closedList_;
        bestNode->closed = true;
        closedList_ = bestNode;

        if (isGoalReached(bestNode, mask)) {
            found = path ? writePath(bestNode, *path) : true;
            break;
        }
        expandNode(bestNode, mask);
    }
    if (best)
        *best = bestPosition_;
    releaseAll();
    return found;
}

void PathFinder::releaseAll()
{
    for (int i = 0; i < openCount_; ++i) {
        PathNode* node = openHeap_[i].node;
        node->heapIndex = -1;
        cellNodes_[node->x + CollisionMap::width * node->y] = nullptr;
        freeNode(node);
    }
    openCount_ = 0;
    while (PathNode* node = closedList_) {
        closedList_ = node->next;
        cellNodes_[node->x + CollisionMap::width * node->y] = nullptr;
        freeNode(node);
    }
}

bool PathFinder::openBefore(const OpenEntry& a, const OpenEntry& b)
{
    return a.f < b.f || (!(b.f < a.f) && a.order > b.order);
}

void PathFinder::openSwap(int a, int b)
{
    OpenEntry t = openHeap_[a];
    openHeap_[a] = openHeap_[b];
    openHeap_[b] = t;
    openHeap_[a].node->heapIndex = a;
    openHeap_[b].node->heapIndex = b;
}

void PathFinder::openPush(PathNode* node)
{
    node->order = openOrder_++;
    node->heapIndex = openCount_;
    openHeap_[openCount_++] = {node->f, node->order, node};
    openDecreased(node);
}

void PathFinder::openDecreased(PathNode* node)
{
    int i = node->heapIndex;
    openHeap_[i].f = node->f;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!openBefore(openHeap_[i], openHeap_[parent]))
            break;
        openSwap(i, parent);
        i = parent;
    }
}

void PathFinder::openSiftDown(int i)
{
    for (;;) {
        int left = 2 * i + 1;
        int right = left + 1;
        int smallest = i;
        if (left < openCount_ && openBefore(openHeap_[left], openHeap_[smallest]))
            smallest = left;
        if (right < openCount_ && openBefore(openHeap_[right], openHeap_[smallest]))
            smallest = right;
        if (smallest == i)
            break;
        openSwap(i, smallest);
        i = smallest;
    }
}

PathNode* PathFinder::openPop()
{
    PathNode* top = openHeap_[0].node;
    --openCount_;
    if (openCount_ > 0) {
        openHeap_[0] = openHeap_[openCount_];
        openHeap_[0].node->heapIndex = 0;
        openSiftDown(0);
    }
    top->heapIndex = -1;
    return top;
}

bool PathFinder::isGoalReached(PathNode* node, int mask)
{
    auto trackDistance = [&](float distance) {
        if (trackBest_ && (bestDistance_ < 0.0f || distance < bestDistance_)) {
            bestDistance_ = distance;
            bestPosition_ = map_.cellToPosition(node->x, node->y);
        }
    };
    // Cells are squares on one grid, so the distance to the goal is the
    // node's straight distance in cells times the cell size.
    float distance = node->h * worldGrid().cellWidth;
    if (exactGoal_) {
        if (node->x == goalX_ && node->y == goalY_)
            return true;
        trackDistance(distance);
        return false;
    }
    trackDistance(distance);
    if (!(distance < reach_))
        return false;
    int dx = std::abs(node->x - goalX_);
    int dy = std::abs(node->y - goalY_);
    int mx = (node->x + goalX_) / 2;
    int my = (node->y + goalY_) / 2;
    // Reaching round a corner needs the cells between to be free.
    if (dx == 2 && dy == 2)
        return !map_.isBlocked(mx, my, mask, true);
    if (dx == 2 && dy == 1)
        return !map_.isBlocked(mx, my, mask, true) && !map_.isBlocked(mx, my + 1, mask, true);
    if (dx == 1 && dy == 2)
        return !map_.isBlocked(mx, my, mask, true) && !map_.isBlocked(mx + 1, my, mask, true);
    return true;
}

void PathFinder::expandNode(PathNode* node, int mask)
{
    // Every neighbour is tested before any is updated; a node is taken only
    // for a cell that has none yet.
    bool open[8];
    for (int direction = 0; direction < 8; ++direction) {
        int x = node->x + stepX[direction];
        int y = node->y + stepY[direction];
        open[direction] = CollisionMap::inside(x, y) && !map_.isBlocked(x, y, mask, true);
    }
    for (int direction = 0; direction < 8; ++direction) {
        if (!open[direction])
            continue;
        const int x = node->x + stepX[direction];
        const int y = node->y + stepY[direction];
        float g = node->g + stepCost(direction);
        if (node->parent && node->parent->successors[direction] != node)
            g += turnCost;
        PathNode* existing = cellNodes_[x + CollisionMap::width * y];
        if (existing) {
            if (!existing->closed) {
                if (existing->g > g) {
                    existing->g = g;
                    existing->parent = node;
                    existing->f = g + existing->h;
                    openDecreased(existing);
                }
            } else {
                updateClosedNode(node, existing, g);
            }
            node->successors[direction] = existing;
            continue;
        }
        PathNode* s = takeNode();
        if (!s)
            continue;
        s->x = x;
        s->y = y;
        s->parent = node;
        s->g = g;
        s->h = cellDistance(s->x, s->y, goalX_, goalY_);
        s->f = g + s->h;
        for (PathNode*& successor : s->successors)
            successor = nullptr;
        s->closed = false;
        s->next = nullptr;
        openPush(s);
        cellNodes_[s->x + CollisionMap::width * s->y] = s;
        node->successors[direction] = s;
    }
}

void PathFinder::updateClosedNode(PathNode* node, PathNode* closedNode, float g)
{
    if (closedNode->g <= g)
        return;
    closedNode->g = g;
    closedNode->parent = node;
    closedNode->f = g + closedNode->h;
    propagateCost(closedNode);
}

void PathFinder::propagateCost(PathNode* node)
{
    for (int i = 0; i < 8; ++i) {
        PathNode* q = node->successors[i];
        if (!q)
            continue;
        float cost = node->g + stepCost(i);
        if (q->parent != node) {
            if (!(q->g > cost))
                continue;
            q->parent = node;
        }
        q->f -= q->g - cost;
        q->g = cost;
        if (!q->closed) {
            openDecreased(q);
            openSiftDown(q->heapIndex);
        }
        propagateCost(q);
    }
}

bool PathFinder::writePath(const PathNode* goal, Path& path) const
{
    int steps = 0;
    for (const PathNode* node = goal; node->parent; node = node->parent)
        if (++steps > maxPathSteps)
            return false;
    path[0] = steps;
    path[1] = 0;
    int slot = 2 + steps - 1;
    for (const PathNode* node = goal; node->parent; node = node->parent, --slot) {
        int direction = 0;
        while (direction < 8 && node->parent->successors[direction] != node)
            ++direction;
        path[size_t(slot)] = direction;
    }
    return true;
}
