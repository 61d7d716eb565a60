#pragma once

// Open ground near a place, shared by the tests that set a scene beside the
// player, so that none depends on where the world puts things.

#include "foundation/Geometry.h"
#include "foundation/Position.h"
#include "world/World.h"

namespace quellmoor_test {

// The first grid spot, trying the whole offset from the place, then shorter
// ones, then the other side, where a body of the radius stands clear with half
// a unit to spare.
inline bool findOpenGround(const Position& from, const Vector2& offset, float radius, Position& out)
{
    for (float scale : {1.0f, 0.75f, 0.5f, -0.5f, -1.0f}) {
        Position goal = from + offset * scale;
        goal.snapToGrid();
        if (!World::instance()->isAreaBlocked(goal, radius + 0.5f)) {
            out = goal;
            return true;
        }
    }
    return false;
}

}  // namespace quellmoor_test
