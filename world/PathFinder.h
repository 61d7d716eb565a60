#pragma once
// Short paths for movers: a search over the collision cells of a 51 x 51
// window centred on the mover, around walls and the entities near it. One
// finder serves the whole program; its nodes are made once and recycled, so
// a search allocates nothing.

#include <array>
#include <cstdint>

#include "foundation/Position.h"
#include "world/CollisionMap.h"

struct PathNode {
    float f = 0.0f;  // estimate: g + h
    float g = 0.0f;  // cost from the start
    float h = 0.0f;  // straight distance to the goal, in cells
    int32_t x = 0;
    int32_t y = 0;
    PathNode* parent = nullptr;
    PathNode* successors[8] = {};
    PathNode* next = nullptr;
    bool closed = false;
    // Place in the open heap, and when it joined the open set: among equal
    // estimates the node that joined last is taken first.
    int32_t heapIndex = -1;
    uint32_t order = 0;
};

class PathFinder {
public:
    // The directions a mover can hold; a longer path is a failed search.
    static constexpr int maxPathSteps = 250;
    static constexpr int maxExpansions = 500;
    static constexpr float diagonalCost = 1.4142135f;
    static constexpr float turnCost = 0.1f;
    // A reach search first looks, from the goal's side, at the free cells
    // around the goal; when this few or fewer are all there is and none of
    // them touches the mover, the search fails at once.
    static constexpr int cutOffCellLimit = 96;
    // Goals whose reach spans more cells than this across are not checked.
    static constexpr int cutOffReachCells = 8;

    // The step count, then 0 (the caller's index of its next step), then the
    // compass directions (0 = +y, even = straight) from the mover outwards.
    using Path = std::array<int32_t, maxPathSteps + 2>;

    static void create();
    static void destroy();
    static PathFinder* instance() { return instance_; }

    PathFinder();
    ~PathFinder();
    PathFinder(const PathFinder&) = delete;
    PathFinder& operator=(const PathFinder&) = delete;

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
        PathNode* node;
    };

    PathNode* takeNode();
    void freeNode(PathNode* node);
    bool isGoalEnclosed(int mask);
    bool isGoalCutOff(int mask);
    bool isGoalCell(int x, int y, int mask);
    bool isSurelyBlocked(int x, int y, int mask);
    int worldState(int x, int y);
    bool isGoalReached(PathNode* node, int mask);
    void expandNode(PathNode* node, int mask);
    void updateClosedNode(PathNode* node, PathNode* closedNode, float g);
    void propagateCost(PathNode* node);
    bool writePath(const PathNode* goal, Path& path) const;
    void releaseAll();

    // The open set is a binary heap on (estimate, newest first): it takes the
    // same node a scan of a list kept newest first would, without the scan.
    void openPush(PathNode* node);
    PathNode* openPop();
    void openDecreased(PathNode* node);
    void openSiftDown(int index);
    static bool openBefore(const OpenEntry& a, const OpenEntry& b);
    void openSwap(int a, int b);

    PathNode* nodes_ = nullptr;  // the one allocation
    PathNode* freeList_ = nullptr;
    OpenEntry openHeap_[CollisionMap::cellCount + 8] = {};
    int openCount_ = 0;
    uint32_t openOrder_ = 0;
    PathNode* closedList_ = nullptr;
    PathNode* cellNodes_[CollisionMap::cellCount] = {};  // the node of each cell in a list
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

    static PathFinder* instance_;
};
