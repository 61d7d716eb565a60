#include "world/PathFinder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "foundation/Geometry.h"
#include "tests/world/PathTestSupport.h"

using namespace quellmoor_test;

// The search as it stood with pointer-linked nodes taken from a free list
// and cleared after each search: slow, but plain to read. The finder must
// answer every search exactly as it does, ties and all.
namespace reference {

struct ListNode {
    float f = 0.0f;  // estimate: g + h
    float g = 0.0f;  // cost from the start
    float h = 0.0f;  // straight distance to the goal, in cells
    int32_t x = 0;
    int32_t y = 0;
    ListNode* parent = nullptr;
    ListNode* successors[8] = {};
    ListNode* next = nullptr;
    bool closed = false;
    // Place in the open heap, and when it joined the open set: among equal
    // estimates the node that joined last is taken first.
    int32_t heapIndex = -1;
    uint32_t order = 0;
};

class ListFinder {
public:
    static constexpr int maxPathSteps = PathFinder::maxPathSteps;
    static constexpr int maxExpansions = PathFinder::maxExpansions;
    static constexpr float diagonalCost = PathFinder::diagonalCost;
    static constexpr float turnCost = PathFinder::turnCost;
    static constexpr int cutOffCellLimit = PathFinder::cutOffCellLimit;
    static constexpr int cutOffReachCells = PathFinder::cutOffReachCells;
    using Path = PathFinder::Path;

    // How often a cheaper way to a closed node was carried on to its successors.
    int propagations = 0;

    ListFinder();
    ~ListFinder();
    ListFinder(const ListFinder&) = delete;
    ListFinder& operator=(const ListFinder&) = delete;

    // A living target only has to come within reach; without one (or a dead
    // one) the goal is the cell of to.
    bool findPathTo(const PathEntity* mover, const Position& from, const Position& to, const PathEntity* target,
                    int mask, Path* path, Position* best);
    bool canReach(const PathEntity* mover, const Position& from, const Position& to, const PathEntity* target,
                  int mask);
    bool findPath(int goalX, int goalY, bool exactGoal, float reach, int mask, Path* path, Position* best);

    CollisionMap& getCollisionMap() { return map_; }
    int getExpansionCount() const { return expansions_; }
    int getFreeNodeCount() const;

private:
    // Heap entries carry their keys, so sifting reads no node.
    struct OpenEntry {
        float f;
        uint32_t order;
        ListNode* node;
    };

    ListNode* takeNode();
    void freeNode(ListNode* node);
    bool isGoalEnclosed(int mask);
    bool isGoalCutOff(int mask);
    bool isGoalCell(int x, int y, int mask);
    bool isSurelyBlocked(int x, int y, int mask);
    int worldState(int x, int y);
    bool isGoalReached(ListNode* node, int mask);
    void expandNode(ListNode* node, int mask);
    void updateClosedNode(ListNode* node, ListNode* closedNode, float g);
    void propagateCost(ListNode* node);
    bool writePath(const ListNode* goal, Path& path) const;
    void releaseAll();

    // The open set is a binary heap on (estimate, newest first): it takes the
    // same node a scan of a list kept newest first would, without the scan.
    void openPush(ListNode* node);
    ListNode* openPop();
    void openDecreased(ListNode* node);
    void openSiftDown(int index);
    static bool openBefore(const OpenEntry& a, const OpenEntry& b);
    void openSwap(int a, int b);

    ListNode* nodes_ = nullptr;  // the one allocation
    ListNode* freeList_ = nullptr;
    OpenEntry openHeap_[CollisionMap::cellCount + 8] = {};
    int openCount_ = 0;
    uint32_t openOrder_ = 0;
    ListNode* closedList_ = nullptr;
    ListNode* cellNodes_[CollisionMap::cellCount] = {};  // the node of each cell in a list
    int expansions_ = 0;
    // The cut-off test's own marks: it must leave the map's cells untested,
    // since the order in which a search tests them decides some of them.
    uint8_t cutOffMarks_[CollisionMap::cellCount] = {};
    int16_t cutOffCells_[CollisionMap::cellCount] = {};
    int cutOffCount_ = 0;
    CollisionMap map_;
    Position goal_;
    Position bestPosition_;
    float bestDistance_ = -1.0f;
    bool trackBest_ = false;
    float reach_ = 0.0f;
    bool exactGoal_ = true;
    int goalX_ = 0;
    int goalY_ = 0;
};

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
    return (direction & 1) ? ListFinder::diagonalCost : 1.0f;
}

ListFinder::ListFinder()
{
    nodes_ = new (std::nothrow) ListNode[CollisionMap::cellCount];
    if (nodes_)
        for (int i = CollisionMap::cellCount - 1; i >= 0; --i)
            freeNode(&nodes_[i]);
}

ListFinder::~ListFinder()
{
    delete[] nodes_;
}

int ListFinder::getFreeNodeCount() const
{
    int count = 0;
    for (const ListNode* node = freeList_; node; node = node->next)
        ++count;
    return count;
}

ListNode* ListFinder::takeNode()
{
    ListNode* node = freeList_;
    if (node)
        freeList_ = node->next;
    return node;
}

void ListFinder::freeNode(ListNode* node)
{
    node->next = freeList_;
    freeList_ = node;
}

bool ListFinder::canReach(const PathEntity* mover, const Position& from, const Position& to, const PathEntity* target,
                          int mask)
{
    return findPathTo(mover, from, to, target, mask, nullptr, nullptr);
}

bool ListFinder::findPathTo(const PathEntity* mover, const Position& from, const Position& to, const PathEntity* target,
                            int mask, Path* path, Position* best)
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

bool ListFinder::isGoalEnclosed(int mask)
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

int ListFinder::worldState(int x, int y)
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
bool ListFinder::isSurelyBlocked(int x, int y, int mask)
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
bool ListFinder::isGoalCell(int x, int y, int mask)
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
bool ListFinder::isGoalCutOff(int mask)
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

bool ListFinder::findPath(int goalX, int goalY, bool exactGoal, float reach, int mask, Path* path, Position* best)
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

    ListNode* start = takeNode();
    if (!start)
        return false;
    start->x = CollisionMap::centre;
    start->y = CollisionMap::centre;
    start->g = 0.0f;
    start->h = cellDistance(start->x, start->y, goalX, goalY);
    start->f = start->h;
    start->parent = nullptr;
    for (ListNode*& successor : start->successors)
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
        ListNode* bestNode = openPop();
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

void ListFinder::releaseAll()
{
    for (int i = 0; i < openCount_; ++i) {
        ListNode* node = openHeap_[i].node;
        node->heapIndex = -1;
        cellNodes_[node->x + CollisionMap::width * node->y] = nullptr;
        freeNode(node);
    }
    openCount_ = 0;
    while (ListNode* node = closedList_) {
        closedList_ = node->next;
        cellNodes_[node->x + CollisionMap::width * node->y] = nullptr;
        freeNode(node);
    }
}

bool ListFinder::openBefore(const OpenEntry& a, const OpenEntry& b)
{
    return a.f < b.f || (!(b.f < a.f) && a.order > b.order);
}

void ListFinder::openSwap(int a, int b)
{
    OpenEntry t = openHeap_[a];
    openHeap_[a] = openHeap_[b];
    openHeap_[b] = t;
    openHeap_[a].node->heapIndex = a;
    openHeap_[b].node->heapIndex = b;
}

void ListFinder::openPush(ListNode* node)
{
    node->order = openOrder_++;
    node->heapIndex = openCount_;
    openHeap_[openCount_++] = {node->f, node->order, node};
    openDecreased(node);
}

void ListFinder::openDecreased(ListNode* node)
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

void ListFinder::openSiftDown(int i)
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

ListNode* ListFinder::openPop()
{
    ListNode* top = openHeap_[0].node;
    --openCount_;
    if (openCount_ > 0) {
        openHeap_[0] = openHeap_[openCount_];
        openHeap_[0].node->heapIndex = 0;
        openSiftDown(0);
    }
    top->heapIndex = -1;
    return top;
}

bool ListFinder::isGoalReached(ListNode* node, int mask)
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

void ListFinder::expandNode(ListNode* node, int mask)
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
        ListNode* existing = cellNodes_[x + CollisionMap::width * y];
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
        ListNode* s = takeNode();
        if (!s)
            continue;
        s->x = x;
        s->y = y;
        s->parent = node;
        s->g = g;
        s->h = cellDistance(s->x, s->y, goalX_, goalY_);
        s->f = g + s->h;
        for (ListNode*& successor : s->successors)
            successor = nullptr;
        s->closed = false;
        s->next = nullptr;
        openPush(s);
        cellNodes_[s->x + CollisionMap::width * s->y] = s;
        node->successors[direction] = s;
    }
}

void ListFinder::updateClosedNode(ListNode* node, ListNode* closedNode, float g)
{
    if (closedNode->g <= g)
        return;
    ++propagations;
    closedNode->g = g;
    closedNode->parent = node;
    closedNode->f = g + closedNode->h;
    propagateCost(closedNode);
}

void ListFinder::propagateCost(ListNode* node)
{
    for (int i = 0; i < 8; ++i) {
        ListNode* q = node->successors[i];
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

bool ListFinder::writePath(const ListNode* goal, Path& path) const
{
    int steps = 0;
    for (const ListNode* node = goal; node->parent; node = node->parent)
        if (++steps > maxPathSteps)
            return false;
    path[0] = steps;
    path[1] = 0;
    int slot = 2 + steps - 1;
    for (const ListNode* node = goal; node->parent; node = node->parent, --slot) {
        int direction = 0;
        while (direction < 8 && node->parent->successors[direction] != node)
            ++direction;
        path[size_t(slot)] = direction;
    }
    return true;
}

}  // namespace reference

namespace {

struct Outcome {
    bool found = false;
    PathFinder::Path path{};
    Position best;
    int expansions = 0;
    int obstacles = 0;
    std::vector<int> cells;
};

template <class Finder>
Outcome run(Finder& finder, const PathTestEntity& mover, const Position& to, const PathTestEntity* target, int mode)
{
    Outcome out;
    out.path.fill(-7);
    // 0: a path and the nearest place; 1: the nearest place only; 2: a bare reach search.
    PathFinder::Path* path = mode == 0 ? &out.path : nullptr;
    Position* best = mode <= 1 ? &out.best : nullptr;
    out.found = finder.findPathTo(&mover, mover.position, to, target, 1, path, best);
    out.expansions = finder.getExpansionCount();
    CollisionMap& map = finder.getCollisionMap();
    out.obstacles = map.getObstacleCount();
    for (int y = 0; y < CollisionMap::width; ++y)
        for (int x = 0; x < CollisionMap::width; ++x)
            out.cells.push_back(map.getState(x, y));
    return out;
}

// Random walls, crowds and goals, searched by both: the same answer, the
// same path where several are equally short, the same nearest place, the
// same number of steps, and the same cells tested and found the same way.
TEST(PathFinderReferenceTest, EverySearchMatchesThePlainSearch)
{
    GridWorld world;
    auto finder = std::make_unique<PathFinder>();
    auto plain = std::make_unique<reference::ListFinder>();
    PathTestEntity mover(100.0f, 100.0f);
    PathTestEntity target(0.0f, 0.0f, 0.5f);
    std::vector<PathTestEntity> crowd;
    crowd.reserve(60);
    std::mt19937 random(29);
    int found = 0;
    int limited = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        world.solid.clear();
        crowd.clear();
        mover.near.clear();
        // Open ground, scattered walls, or a dense field near the window's size.
        const int density = round % 3 == 0 ? 0 : int(random() % 40);
        for (int y = 74; y <= 126; ++y)
            for (int x = 74; x <= 126; ++x)
                if (int(random() % 100) < density && !(x == 100 && y == 100))
                    world.solid.insert({x, y});
        if (round % 5 == 1) {
            // A long wall with one gap: ties between the ways round it.
            const int wx = 100 + 2 + int(random() % 10);
            world.wall(wx, 80, wx, 120);
            world.solid.erase({wx, 100 + int(random() % 21) - 10});
        }
        const int dx = int(random() % 51) - 25;
        const int dy = int(random() % 51) - 25;
        if (round % 4 == 3) {
            // The goal walled in a few cells out: the search runs to its
            // step limit, or finds the one gap.
            const int ring = 2 + int(random() % 4);
            const int gx = 100 + dx;
            const int gy = 100 + dy;
            world.wallRing(gx, gy, ring);
            if (random() % 3 == 0)
                world.solid.erase({gx - ring, gy + int(random() % 3) - 1});
        }
        const int obstacles = int(random() % 40);
        for (int i = 0; i < obstacles; ++i)
            crowd.emplace_back(80.0f + 0.25f * float(random() % 160), 80.0f + 0.25f * float(random() % 160),
                               0.25f * float(random() % 6));
        for (const PathTestEntity& other : crowd)
            mover.near.push_back(&other);
        mover.radius = float(round % 4) * 0.35f;
        target.position = mover.position + Vector2(float(dx), float(dy));
        target.dead = round % 7 == 0;
        const PathTestEntity* goal = round % 3 == 2 ? nullptr : &target;
        const int mode = int(random() % 3);

        const Outcome want = run(*plain, mover, target.position, goal, mode);
        const Outcome got = run(*finder, mover, target.position, goal, mode);
        ASSERT_EQ(got.found, want.found);
        ASSERT_EQ(got.path, want.path);
        ASSERT_EQ(got.best.level, want.best.level);
        ASSERT_EQ(got.best.x, want.best.x);
        ASSERT_EQ(got.best.y, want.best.y);
        ASSERT_EQ(got.expansions, want.expansions);
        ASSERT_EQ(got.obstacles, want.obstacles);
        ASSERT_EQ(got.cells, want.cells);
        ASSERT_EQ(finder->getFreeNodeCount(), CollisionMap::cellCount);
        found += want.found ? 1 : 0;
        limited += want.expansions == PathFinder::maxExpansions ? 1 : 0;
    }
    // The worlds take in every kind of search: found, given up at the step
    // limit, and ones where a cheaper way to a closed node is passed on.
    EXPECT_GT(found, 100);
    EXPECT_GT(limited, 20);
    EXPECT_GT(plain->propagations, 0);
}

}  // namespace
