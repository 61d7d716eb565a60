#pragma once
// Short paths for movers: a search over the collision cells of a 51 x 51
// window centred on the mover, around walls and the entities near it. One
// finder serves the whole program; it holds one node per cell of the window,
// stamped with the search that last used it, so a search allocates nothing
// and clears nothing.

#include <array>
#include <cstdint>

#include "foundation/Position.h"
#include "world/CollisionMap.h"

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
    // One per cell of the window. A node belongs to the running search only
    // when its stamp is the search's own; any other is free.
    struct Node {
        float g;  // cost from the start
        float h;  // straight distance to the goal, in cells
        float f;  // estimate: g + h
        uint32_t stamp;
        int16_t parent;      // the cell it was reached from, -1 for the start
        int16_t heapIndex;   // place in the open heap while open
        uint8_t arrival;     // the direction of the step from the parent
        uint8_t successors;  // bit per direction: the neighbours its expansion found open
        bool closed;
    };

    bool isGoalEnclosed(int mask);
    bool isGoalCutOff(int mask);
    bool isGoalCell(int x, int y, int mask);
    bool isSurelyBlocked(int x, int y, int mask);
    int worldState(int x, int y);
    bool isGoalReached(int cell, int mask);
    void keepNearest(int cell, float distance);
    void expandNode(int cell, int mask);
    void openNode(int cell, int x, int y, int parent, int direction, float g);
    void updateClosedNode(int cell, int closedCell, int direction, float g);
    void propagateCost(int cell);
    bool writePath(int goal, Path& path) const;
    void releaseAll();
    float distanceToGoal(int x, int y) const;

    // The open set is a binary heap on one key per entry: the estimate's bits
    // above, then the complement of when it joined, then the cell. The
    // smallest key is the lowest estimate and, among equal ones, the node
    // that joined last; no two keys are equal, since each node joins once.
    static constexpr int openCellBits = 12;
    static constexpr uint64_t openCellMask = (uint64_t(1) << openCellBits) - 1;
    static constexpr uint32_t openOrderMask = (uint32_t(1) << (32 - openCellBits)) - 1;
    static_assert(CollisionMap::cellCount <= int(openCellMask) + 1, "a cell fits its key bits");
    static_assert(CollisionMap::cellCount <= int(openOrderMask) + 1, "a search's joins fit their key bits");
    static uint64_t openKey(float f, uint32_t order, int cell);
    void openPush(int cell);
    int openPop();
    void openDecreased(int cell);
    void openSiftUp(int index);
    void openSiftDown(int index);

    Node nodes_[CollisionMap::cellCount] = {};
    uint32_t stamp_ = 1;
    uint64_t openKeys_[CollisionMap::cellCount] = {};
    int openCount_ = 0;
    uint32_t openOrder_ = 0;
    int expansions_ = 0;
    // The square roots of the squared cell distances a window can hold:
    // the same sums the distance would make, read instead of taken.
    static constexpr int maxSquaredCells = 2 * (CollisionMap::width - 1) * (CollisionMap::width - 1);
    float cellRoot_[maxSquaredCells + 1] = {};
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
    int goalCell_ = -1;       // the goal's index, -1 for a goal outside the window
    float cellWidth_ = 1.0f;  // the grid's, read once per search

    static PathFinder* instance_;
};
