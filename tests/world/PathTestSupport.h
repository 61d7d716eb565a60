/*
 * A path search sees this world through two callbacks: the installed GridWorld answers whether a
 * position is blocked, and the moving PathTestEntity gives its radius, its state and the entities
 * near it. Tests change the public members between searches to set up each case.
 */
#pragma once
// A flat test world for path searches: level 0, one-unit collision cells
// with no offset, and a set of solid cells; and entities that stand on it.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"
#include "world/CollisionMap.h"

namespace quellmoor_test {

class GridWorld : public CollisionWorld {
public:
    GridWorld()
    {
        // The grid settings are shared by the whole program, so they are saved before being
        // overwritten and put back by the destructor. Two of these worlds must not overlap, since
        // destroying either one leaves no world installed.
        saved_ = worldGrid();
        worldGrid().setCell(1.0f, 1.0f, 0.0f);
        worldGrid().levelWidth = 1000.0f;
        worldGrid().levelHeight = 1000.0f;
        CollisionWorld::install(this);
    }
    ~GridWorld() override
    {
        CollisionWorld::install(nullptr);
        worldGrid() = saved_;
    }

    bool isLevelLoaded(int level) const override { return level == 0; }
    bool isPositionBlocked(const Position& position) const override
    {
        ++queries;
        // Cells are centred on whole numbers: x from 99.5 up to but not including 100.5 falls in
        // cell 100. Floor keeps this true below zero, where a plain cast would round towards zero.
        int x = int(std::floor(position.x + 0.5f));
        int y = int(std::floor(position.y + 0.5f));
        return solid.count({x, y}) != 0;
    }

    void wall(int x0, int y0, int x1, int y1)
    {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
                solid.insert({x, y});
    }

    // The square ring of walls ring cells out from (x, y).
    void wallRing(int x, int y, int ring)
    {
        // The sides share their corner cells, which the set stores once. A ring of 2 outlines a 5
        // by 5 square.
        wall(x - ring, y - ring, x + ring, y - ring);
        wall(x - ring, y + ring, x + ring, y + ring);
        wall(x - ring, y - ring, x - ring, y + ring);
        wall(x + ring, y - ring, x + ring, y + ring);
    }

    std::set<std::pair<int, int>> solid;
    mutable long queries = 0;

private:
    WorldGrid saved_;
};

class PathTestEntity : public PathEntity {
public:
    PathTestEntity(float x, float y, float radius = 0.0f) : position(0, Vector2(x, y)), radius(radius) {}

    float getRadius() const override { return radius; }
    Position getGridPosition() const override { return position; }
    bool passesThrough() const override { return passThrough; }
    bool isDead() const override { return dead; }
    // The search area is ignored and the whole near list is offered, so a test decides exactly
    // what is considered. The listed entities are not owned and must outlive the search.
    void addCollidingEntities(CollisionMap& map, float, float, int) const override
    {
        for (const PathEntity* other : near)
            map.addObstacle(other);
    }

    Position position;
    float radius;
    bool passThrough = false;
    bool dead = false;
    std::vector<const PathEntity*> near;
};

}
