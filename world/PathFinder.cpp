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
