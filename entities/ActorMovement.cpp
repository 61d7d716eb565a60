// The actor's walk: a goal (a place or an entity to follow), a path from the
// path finder, and cell-by-cell steps that spend the tick's movement budget.

#include <algorithm>
#include <cmath>

#include "entities/Actor.h"
#include "foundation/Geometry.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"

// Walks an actor over the grid. moveTo and moveToEntity record a goal and mark that a path is
// wanted; walk has requestPath search for it once the current step has ended, then takes the
// directions one by one. The path array is the state they share: slot 0 holds the number of
// directions, 0 for none, slot 1 the index of the next one, and the directions start at slot 2. A
// step under way is finished before a new search, unless stopMoving drops it.
int64_t Actor::pathSearchCount = 0;

float Actor::PathView::getRadius() const
{
    return entity->radius;
}
Position Actor::PathView::getGridPosition() const
{
    return entity->getGridPosition();
}
bool Actor::PathView::isDead() const
{
    return entity->isDead();
}

void Actor::PathView::addCollidingEntities(CollisionMap& map, float width, float height, int mask) const
{
    ServerContext* server = ServerContext::running();
    // The view of a goal is built without an owner and adds no obstacles; the searching actor's
    // own view adds them.
    if (!owner)
        return;
    // Only what can reach into the search window changes the search: the
    // box asked for is cut down to that, which spares gathering (and
    // weighing) most of the level around the mover.
    const float largestRadius = server->spatial.getLargestEntityRadius();
    const float halfWidth = std::min(width * 0.5f, map.getObstacleReachX(largestRadius));
    const float halfHeight = std::min(height * 0.5f, map.getObstacleReachY(largestRadius));
    // A list made per search would cost an allocation each time an actor looks for a path.
    SpatialIndex::LentList found(server->spatial);
    server->spatial.getEntitiesInBox(entity->position, halfWidth, halfHeight, found.list);
    for (Entity* other : found.list) {
        // The mover is left out, or it would block its own start. A solidType of 3 counts only if
        // bit 3 of the mask, value 8, is set.
        if (other == entity || !other->solid || !(mask & (1 << other->solidType)))
            continue;
        // The same place and radius a view of it would give, handed over
        // without a call through the view for each.
        map.addObstacle(other->getGridPosition(), other->radius);
    }
}

bool Actor::setPath(const int32_t* directions, int count)
{
    if (count < 0 || count > PathFinder::maxPathSteps) {
        // A path longer than the buffer is a failed search, never an overrun.
        path[0] = 0;
        path[1] = 0;
        return false;
    }
    // Three directions are stored as 3, 0 and then the three. A count of 0 is accepted too: walk
    // takes an empty path as having arrived.
    path[0] = count;
    path[1] = 0;
    for (int i = 0; i < count; ++i)
        path[size_t(2 + i)] = directions[i];
    return true;
}

// Asks only whether there is a way: no path is stored and a walk under way goes on undisturbed.
// The search still adds to pathSearchCount.
bool Actor::canReachWithPath(Entity* target)
{
    PathFinder* finder = PathFinder::instance();
    if (!finder || !target)
        return false;
    PathView self(this, this);
    PathView goal(target, nullptr);
    ++pathSearchCount;
    return finder->canReach(&self, gridPosition, target->getGridPosition(), &goal, getCollisionMask());
}

void Actor::moveTo(const Position& place)
{
    // Asking again for the cell already being walked to keeps the present path, so a repeated goal
    // costs no new search. The place is snapped first because moveGoal is stored snapped.
    if (moving && moveGoal.level == place.level) {
        Position snapped = place;
        snapped.snapToGrid();
        if (snapped.x == moveGoal.x && snapped.y == moveGoal.y)
            return;
    }
    moveGoal = place;
    moveGoal.snapToGrid();
    moving = true;
    pathWanted = true;
    moveGoalEntity = nullptr;
}

void Actor::moveToEntity(Entity* entity)
{
    if (!entity)
        return;
    moveTo(entity->getGridPosition());
    // Must follow moveTo, which clears the entity.
    moveGoalEntity = entity;
}

void Actor::stopMoving(bool resetStep)
{
    moving = false;
    pathWanted = false;
    path[0] = 0;
    moveGoalEntity = nullptr;
    // Without resetStep, a step in progress still runs on to its cell; with it, the body stays
    // where it is, even between two cells.
    if (resetStep) {
        stepping = false;
        stepDone = true;
    }
}

void Actor::requestPath(const Position& from)
{
    // Cleared before the search, so that a failed one is not tried again on the next tick.
    pathWanted = false;
    PathFinder* finder = PathFinder::instance();
    Entity* goalEntity = moveGoalEntity.get();
    bool found = false;
    if (finder) {
        PathView self(this, this);
        PathView goal(goalEntity ? goalEntity : this, nullptr);
        PathFinder::Path result{};
        ++pathSearchCount;
        found = finder->findPathTo(&self, from, moveGoal, goalEntity ? &goal : nullptr, getCollisionMask(), &result,
                                   nullptr);
        // The finder's result has the layout of path: the count in slot 0 and the directions from
        // slot 2.
        found = found && setPath(result.data() + 2, result[0]);
    }
    if (!found) {
        path[0] = 0;
        moving = false;
        walkResult = WalkResult::Failed;
        processSimpleEvent(SimpleEvent::PathFindingFailed, nullptr);
    }
}

void Actor::walk()
{
    if (flags & EntityFlags::Hidden)
        return;
    Position pos = position;
    if (stepDone && pathWanted)
        requestPath(pos);
    ServerContext* server = ServerContext::running();
    // The distance this tick may cover. With a budget of 1.5 and 1 left of the step, the step
    // completes and 0.5 goes into the next one.
    float budget = getMoveSpeed() * server->clock.frameTime;
    bool moved = false;
    while (budget > 0.0f) {
        if (stepping) {
            Vector2 v(stepPosition.x - pos.x, stepPosition.y - pos.y);
            const float d = std::sqrt(v.x * v.x + v.y * v.y);
            if (d > 0.0f) {
                v.x /= d;
                v.y /= d;
            }
            if (d > budget) {
                pos.x += v.x * budget;
                pos.y += v.y * budget;
                stepDone = false;
                budget = 0.0f;
            } else {
                pos.x = stepPosition.x;
                pos.y = stepPosition.y;
                stepping = false;
                stepDone = true;
                budget -= d;
                // The next step's offset is added to this position, so snapping keeps small errors
                // from adding up along the path.
                pos.snapToGrid();
                if (pathWanted)
                    requestPath(pos);
            }
            facing = stepFacing;
            moved = true;
        } else if (path[0] <= 0) {
            budget = 0.0f;
            // Running out of directions while still moving means arrival. A failed search has
            // already cleared moving, so it does not report success here.
            if (moving) {
                walkResult = WalkResult::Success;
                processSimpleEvent(SimpleEvent::PathFindingSuccess, nullptr);
                moving = false;
                pathWanted = false;
                path[0] = 0;
                moveGoalEntity = nullptr;
            }
        } else if (stepDone) {
            const int index = path[1];
            stepFacing = path[size_t(2 + index)] & 7;
            const Vector2 offset = Math::getDirectionGridOffset(GridDirection(stepFacing));
            stepPosition = Position(pos.level, Vector2(pos.x + offset.x, pos.y + offset.y));
            path[1] = index + 1;
            if (path[1] >= path[0])
                path[0] = 0;
            // Others may have moved since the search, so the cell is tested again. The grid
            // position then jumps ahead of the body, and searches by others see the new cell as
            // taken.
            if (canStandAt(stepPosition)) {
                setGridPosition(stepPosition);
                stepping = true;
            } else {
                // The rest of the old path starts from the wrong cell now: drop it.
                moving = false;
                path[0] = 0;
                budget = 0.0f;
                walkResult = WalkResult::Failed;
                processSimpleEvent(SimpleEvent::PathFindingFailed, nullptr);
            }
        } else {
            budget = 0.0f;
        }
    }
    if (moved) {
        setPosition(pos);
        playAnimation(isWalkingSlowly() ? "walkSlow" : "walk", AnimationPriority::Movement, AnimationPlayMode::Loop,
                      false, false);
    } else if (isAnimationPlaying("walk") || isAnimationPlaying("walkSlow")) {
        stopAnimation("walk");
        stopAnimation("walkSlow");
    }
}

void Actor::setPosition(const Position& value)
{
    // The event goes out while position still holds the old place; shifts within 0.01 send none.
    if (!position.isWithinSquare(value, 0.01f))
        processSimpleEvent(SimpleEvent::Move, nullptr);
    Sentient::setPosition(value);
    if (!hasHome) {
        homePosition = value;
        hasHome = true;
    }
}

void Actor::warpTo(const Position& place)
{
    Sentient::warpTo(place);
    // The pending step must go as well, or the next walk would head back to a cell near the old
    // place.
    stopMoving(true);
}

bool Actor::canStandAt(const Position& place)
{
    ServerContext* server = ServerContext::running();
    return server->spatial.isPositionFree(place, this, getCollisionMask(), false);
}
