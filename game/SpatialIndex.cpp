#include "game/SpatialIndex.h"

#include <algorithm>
#include <cmath>

#include "covenants/FactionSystem.h"
#include "entities/Entity.h"
#include "entities/Gate.h"
#include "entities/Sentient.h"
#include "foundation/EventSystem.h"
#include "foundation/Geometry.h"
#include "game/EntityTable.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "world/CollisionGrid.h"
#include "world/GridRounding.h"

namespace {

// The room each search list takes when made: a crowded town's people and
// what lies about them, so that a search finding more than ever before does
// not grow its list in the middle of a tick. About 4 KB a list.
constexpr size_t searchListRoom = 512;

template <typename T>
std::unique_ptr<Array<T>> makeSearchList()
{
    auto list = std::make_unique<Array<T>>();
    list->reserve(searchListRoom);
    return list;
}

bool isKind(const Entity* entity, NetworkObjectType type)
{
    return entity->kind() == type;
}

bool blocksMask(const Entity* entity, int32_t mask)
{
    return entity->solid && entity->solidType >= 0 && entity->solidType < 32 && (mask >> entity->solidType) & 1;
}

// A point further than `reach` outside the box of a segment on its own
// level is further than that from the segment: the box test is a few
// comparisons where the distance is a level conversion and a projection.
bool farOutsideSegmentBox(const Position& from, const Position& to, const Position& point, float reach)
{
    if (point.level != from.level || to.level != from.level)
        return false;
    return point.x < std::min(from.x, to.x) - reach || point.x > std::max(from.x, to.x) + reach ||
           point.y < std::min(from.y, to.y) - reach || point.y > std::max(from.y, to.y) + reach;
}

}

// ---------------------------------------------------------------- grids

void SpatialIndex::gridAdd(Entity* entity)
{
    if (!entity || entity->entityNumber == -1)
        return;
    largestEntityRadius = std::max(largestEntityRadius, entity->radius);
    GameLevelData* record = levelRecord(entity->position.level);
    if (record && record->entityGrid)
        record->entityGrid->add(entity->entityNumber, Vector2(entity->position.x, entity->position.y));
}

void SpatialIndex::gridRemove(Entity* entity)
{
    if (!entity || entity->entityNumber == -1)
        return;
    GameLevelData* record = levelRecord(entity->position.level);
    if (record && record->entityGrid)
        record->entityGrid->remove(entity->entityNumber, Vector2(entity->position.x, entity->position.y), true);
}

// Every change of a placed entity's place comes here (Entity::setPosition):
// the searches measure an entity of the searched level at its leaf's place.
void SpatialIndex::gridMove(Entity* entity, const Position& oldPlace, const Position& newPlace)
{
    if (!entity || entity->entityNumber == -1)
        return;
    largestEntityRadius = std::max(largestEntityRadius, entity->radius);
    GameLevelData* from = levelRecord(oldPlace.level);
    GameLevelData* to = levelRecord(newPlace.level);
    Vector2 oldPoint(oldPlace.x, oldPlace.y);
    Vector2 newPoint(newPlace.x, newPlace.y);
    if (!from && to)
        to->entityGrid->add(entity->entityNumber, newPoint);
    else if (from && !to)
        from->entityGrid->remove(entity->entityNumber, oldPoint, true);
    else if (from && to)
        to->entityGrid->move(entity->entityNumber, *from->entityGrid, oldPoint, newPoint);
}

// ---------------------------------------------------------------- scratch storage

Array<int>& SpatialIndex::takeScratch()
{
    ensureScratch();
    Array<int>& numbers = *scratchNumbers[size_t(scratchDepth)];
    numbers.clear();
    ++scratchDepth;
    return numbers;
}

void SpatialIndex::ensureScratch()
{
    // Each depth's lists live on their own, so a deeper search growing the
    // table leaves the lists of the searches around it where they are.
    while (scratchNumbers.count() <= scratchDepth) {
        scratchNumbers.push_back(makeSearchList<int>());
        scratchEntities.push_back(makeSearchList<Entity*>());
        scratchFound.push_back(makeSearchList<Entity*>());
        scratchTargets.push_back(std::make_unique<Array<SafePtr<Entity>>>());
    }
}

void SpatialIndex::giveScratch()
{
    --scratchDepth;
}

Array<Entity*>& SpatialIndex::lendList()
{
    if (lentCount == lentLists.count())
        lentLists.push_back(makeSearchList<Entity*>());
    Array<Entity*>& list = *lentLists[size_t(lentCount++)];
    list.clear();
    return list;
}

SpatialIndex::LentList::LentList(SpatialIndex& lender) : list(lender.lendList()), index(lender)
{
}

SpatialIndex::LentList::~LentList()
{
    list.clear();
    --index.lentCount;
}

// ---------------------------------------------------------------- searches

namespace {

// A neighbour's grid is this level's rectangle moved by whole level sizes,
// so a square that keeps clear of every edge of its own level (by a unit,
// beyond any rounding of the move) meets no neighbour's.
bool searchStaysInLevel(const QuadTree<int>* grid, const Position& centre, float rangeX, float rangeY)
{
    const WorldGrid& size = worldGrid();
    constexpr float margin = 1.0f;
    return grid && grid->minX == 0.0f && grid->minY == 0.0f && grid->maxX == size.levelWidth &&
           grid->maxY == size.levelHeight && centre.x - rangeX >= margin && centre.y - rangeY >= margin &&
           centre.x + rangeX <= size.levelWidth - margin && centre.y + rangeY <= size.levelHeight - margin;
}

}

template <class Worth, class Take>
void SpatialIndex::visitInRadius(const Position& centre, float radius, bool edgeMode, Worth&& worth, Take&& take)
{
    if (centre.level < 0 || centre.level >= levels.count())
        return;
    // In edge mode a candidate counts by its disc: gathering reaches further
    // by the largest radius any entity has, and no further.
    float range = edgeMode ? radius + largestEntityRadius : radius;
    Array<int>& numbers = takeScratch();
    // Level by level (the centre's own, then its neighbours in direction
    // order), measuring in each level's own frame so that the centre is
    // converted once per level rather than once per candidate.
    LevelLayout* layout = LevelLayout::instance();
    const bool ownLevelOnly = searchStaysInLevel(levels[size_t(centre.level)].entityGrid.get(), centre, range, range);
    for (int d = -1; d < 8; ++d) {
        int levelIndex = centre.level;
        if (d >= 0) {
            if (!layout || ownLevelOnly)
                break;
            levelIndex = layout->getNeighbourLevel(centre.level, LevelDirection(d));
            if (levelIndex < 0 || levelIndex >= levels.count() || levelIndex == centre.level)
                continue;
        }
        const GameLevelData& record = levels[size_t(levelIndex)];
        if (!record.entityGrid)
            continue;
        Position local(centre);
        local.convertToLevel(levelIndex);
        if (levelIndex == centre.level && !edgeMode) {
            // Measured by centres, a candidate of the centre's own grid is
            // measured at its leaf's place (its place as of its last move),
            // and only those within the radius are read.
            const Vector2 middle(local.x, local.y);
            bool ended = false;
            record.entityGrid->visitLeavesInBox(middle, range, range, [&](int number, const Vector2& place) {
                if (ended || !(Vector2(place.x - middle.x, place.y - middle.y).length() <= radius))
                    return;
                Entity* entity = table.get(number);
                if (entity && worth(entity) && take(entity))
                    ended = true;
            });
            if (ended) {
                giveScratch();
                return;
            }
            continue;
        }
        numbers.clear();
        record.entityGrid->getLeaves(Vector2(local.x, local.y), range, numbers);
        for (int number : numbers) {
            // The table read inline: this loop sees every entity near every search.
            Entity* entity = table.get(number);
            if (!entity || !worth(entity))
                continue;
            float distance = entity->position.level == levelIndex
                                 ? Vector2(entity->position.x - local.x, entity->position.y - local.y).length()
                                 : (entity->position - centre).length();
            if (edgeMode)
                distance -= entity->radius;
            if (distance <= radius && take(entity)) {
                giveScratch();
                return;
            }
        }
    }
    giveScratch();
}

bool SpatialIndex::isSegmentBoxInLevel(const Position& from, const Position& to, const Position& centre) const
{
    if (from.level != to.level || centre.level != from.level || from.level < 0 || from.level >= levels.count())
        return false;
    // Anything that may stand on the line lies within the largest radius and
    // the unit worth() allows of the segment's box; with that box and a unit
    // more inside the level, nothing on a neighbour level comes near the line.
    const float reach = largestEntityRadius + 2.0f;
    const float midX = 0.5f * (from.x + to.x);
    const float midY = 0.5f * (from.y + to.y);
    const float rangeX = 0.5f * std::fabs(to.x - from.x) + reach;
    const float rangeY = 0.5f * std::fabs(to.y - from.y) + reach;
    return searchStaysInLevel(levels[size_t(from.level)].entityGrid.get(), Position(from.level, Vector2(midX, midY)),
                              rangeX, rangeY);
}

template <class Worth, class Take>
void SpatialIndex::visitNearSegment(const Position& from, const Position& to, const Position& centre, float radius,
                                    Worth&& worth, Take&& take)
{
    // The same candidates and tests as visitInRadius in edge mode, gathered
    // from the grid nodes the segment's box meets rather than the wider
    // square round the circle: only for callers asking whether any passes.
    const float reach = largestEntityRadius + 2.0f;
    const Vector2 middle(0.5f * (from.x + to.x), 0.5f * (from.y + to.y));
    const float rangeX = 0.5f * std::fabs(to.x - from.x) + reach;
    const float rangeY = 0.5f * std::fabs(to.y - from.y) + reach;
    Array<int>& numbers = takeScratch();
    numbers.clear();
    levels[size_t(centre.level)].entityGrid->getLeavesInBox(middle, rangeX, rangeY, numbers);
    for (int number : numbers) {
        Entity* entity = table.get(number);
        if (!entity || !worth(entity))
            continue;
        const float distance = entity->position.level == centre.level
                                   ? Vector2(entity->position.x - centre.x, entity->position.y - centre.y).length()
                                   : (entity->position - centre).length();
        if (distance - entity->radius <= radius && take(entity))
            break;
    }
    giveScratch();
}

void SpatialIndex::getEntitiesInRadius(const Position& centre, float radius, bool edgeMode, Array<Entity*>& out)
{
    out.clear();
    visitInRadius(
        centre, radius, edgeMode, [](const Entity*) { return true; },
        [&out](Entity* entity) {
            out.push_back(entity);
            return false;
        });
}

void SpatialIndex::getEntitiesInBox(const Position& centre, float halfWidth, float halfHeight, Array<Entity*>& out)
{
    out.clear();
    if (centre.level < 0 || centre.level >= levels.count())
        return;
    // Measured in the centre's own level, a box lies inside its circumscribed
    // circle to the last bit (each sum rounds the same way, and rounding keeps
    // order): only the box is tested there, and only the grid nodes it meets
    // are read. Across a level border the offset through the layout may round
    // otherwise than the neighbour's own frame, so a candidate there must also
    // lie within that circle as the radius search measures it.
    const float radius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    Array<int>& numbers = takeScratch();
    LevelLayout* layout = LevelLayout::instance();
    const bool ownLevelOnly = searchStaysInLevel(levels[size_t(centre.level)].entityGrid.get(), centre, halfWidth,
                                                 halfHeight);
    for (int d = -1; d < 8; ++d) {
        int levelIndex = centre.level;
        if (d >= 0) {
            if (!layout || ownLevelOnly)
                break;
            levelIndex = layout->getNeighbourLevel(centre.level, LevelDirection(d));
            if (levelIndex < 0 || levelIndex >= levels.count() || levelIndex == centre.level)
                continue;
        }
        const GameLevelData& record = levels[size_t(levelIndex)];
        if (!record.entityGrid)
            continue;
        if (levelIndex == centre.level) {
            // A leaf in the centre's own grid holds its entity's place as of
            // its last move (every move goes through gridMove): the box is
            // tested there, and only the entities inside it are read.
            const Vector2 middle(centre.x, centre.y);
            record.entityGrid->visitLeavesInBox(middle, halfWidth, halfHeight, [&](int number, const Vector2& place) {
                if (std::fabs(place.x - middle.x) <= halfWidth && std::fabs(place.y - middle.y) <= halfHeight)
                    if (Entity* entity = table.get(number))
                        out.push_back(entity);
            });
            continue;
        }
        Position local(centre);
        local.convertToLevel(levelIndex);
        numbers.clear();
        record.entityGrid->getLeavesInBox(Vector2(local.x, local.y), halfWidth, halfHeight, numbers);
        for (int number : numbers) {
            Entity* entity = table.get(number);
            if (!entity)
                continue;
            const Position& place = entity->position;
            const float distance = place.level == levelIndex ? Vector2(place.x - local.x, place.y - local.y).length()
                                                             : (place - centre).length();
            if (!(distance <= radius))
                continue;
            const Vector2 offset = place.level == centre.level ? Vector2(place.x - centre.x, place.y - centre.y)
                                                               : place - centre;
            if (std::fabs(offset.x) <= halfWidth && std::fabs(offset.y) <= halfHeight)
                out.push_back(entity);
        }
    }
    giveScratch();
}

int SpatialIndex::getAttitude(const Entity* a, const Entity* b) const
{
    const FactionSystem* factions = FactionSystem::instance();
    return factions ? factions->getReputationLevel(a, b) : FactionSystem::Neutral;
}

bool SpatialIndex::acceptCandidate(Entity* asker, Entity* candidate, uint32_t flags)
{
    using namespace EntitySearchFlags;
    // Attitudes are between sentients; only the searches that weigh them ask.
    auto attitude = [this, asker, candidate] {
        return getAttitude(asker && asker->isSentient() ? asker : nullptr,
                           candidate->isSentient() ? candidate : nullptr);
    };
    if ((flags & SkipSelf) && candidate == asker)
        return false;
    if ((flags & SkipDead) && !candidate->isAlive())
        return false;
    if ((flags & SkipUnattackable) && (!asker || !asker->canAttack(candidate)))
        return false;
    if ((flags & SkipNonSentients) && !candidate->isSentient())
        return false;
    if ((flags & SkipAllies) && asker && asker->isAlly(candidate))
        return false;
    if ((flags & SkipCovenantMembers) && candidate->getCovenant())
        return false;
    if ((flags & SkipFriendly) && attitude() > 2)
        return false;
    if ((flags & SkipUnseen) && asker && !asker->hasLineOfSightTo(candidate))
        return false;
    if ((flags & SkipNonPets) && !candidate->isPet())
        return false;

    if (flags & SearchAll)
        return true;
    if ((flags & SearchAllies) && asker && asker->isAlly(candidate))
        return true;
    if ((flags & SearchEnemies) && asker &&
        (asker->isEnemy(candidate) || (asker->isSentient() && getAttitude(asker, candidate) <= 1)))
        return true;
    if ((flags & SearchFriendly) && attitude() >= 3)
        return true;
    if ((flags & SearchDead) && candidate->isDead())
        return true;
    if ((flags & SearchProjectiles) && isKind(candidate, NetworkObjectType::Projectile))
        return true;
    if ((flags & SearchNotHostile) && attitude() >= 2)
        return true;
    if ((flags & SearchChests) && isKind(candidate, NetworkObjectType::Chest))
        return true;
    if ((flags & SearchTorches) && isKind(candidate, NetworkObjectType::Torch))
        return true;
    if ((flags & SearchNonSentients) && !candidate->isSentient())
        return true;
    return false;
}

void SpatialIndex::findEntities(Entity* asker, float radius, uint32_t flags, const Position& centre, bool edgeMode,
                                Array<Entity*>& out)
{
    out.clear();
    if (edgeMode && asker)
        radius += asker->radius;
    // The candidates live in this depth's scratch list: a filter may search again.
    ensureScratch();
    Array<Entity*>& candidates = *scratchEntities[size_t(scratchDepth)];
    getEntitiesInRadius(centre, radius, edgeMode, candidates);
    ++scratchDepth;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (acceptCandidate(asker, candidates[i], flags))
            out.push_back(candidates[i]);
    --scratchDepth;
}

Array<Entity*>& SpatialIndex::findIntoScratch(Entity* asker, float radius, uint32_t flags, const Position& centre,
                                              bool edgeMode)
{
    ensureScratch();
    Array<Entity*>& found = *scratchFound[size_t(scratchDepth)];
    findEntities(asker, radius, flags, centre, edgeMode, found);
    return found;
}

void SpatialIndex::findEntitiesAround(Entity* asker, float radius, uint32_t flags, bool edgeMode, Array<Entity*>& out)
{
    out.clear();
    if (!asker)
        return;
    findEntities(asker, radius, flags, asker->position, edgeMode, out);
}

Entity* SpatialIndex::findNearestEntity(Entity* asker, const Position& centre, float radius, uint32_t flags)
{
    const Array<Entity*>& found = findIntoScratch(asker, radius, flags, centre, false);
    Entity* nearest = nullptr;
    float best = 0.0f;
    for (Entity* entity : found) {
        float distance = entity->position.getDistanceTo(centre);
        if (!nearest || distance < best) {
            nearest = entity;
            best = distance;
        }
    }
    return nearest;
}

Entity* SpatialIndex::findNearestEntityAround(Entity* asker, float radius, uint32_t flags)
{
    return asker ? findNearestEntity(asker, asker->position, radius, flags) : nullptr;
}

Entity* SpatialIndex::findNearestBreakableObject(const Position& centre, float radius, bool solidOnly)
{
    Array<Entity*> found;
    getEntitiesInRadius(centre, radius, false, found);
    Entity* nearest = nullptr;
    float best = 0.0f;
    for (Entity* entity : found) {
        if ((solidOnly && !entity->solid) || !entity->isBreakableObject())
            continue;
        float distance = entity->position.getDistanceTo(centre);
        if (!nearest || distance < best) {
            nearest = entity;
            best = distance;
        }
    }
    return nearest;
}

bool SpatialIndex::isGateNear(const Position& centre, float radius)
{
    Array<Entity*> found;
    getEntitiesInRadius(centre, radius, false, found);
    for (Entity* entity : found)
        if (isKind(entity, NetworkObjectType::Gate))
            return true;
    return false;
}

// ---------------------------------------------------------------- free places

bool SpatialIndex::isPositionFree(const Position& place, Entity* entity, int32_t mask, bool skipWorld)
{
    if (!entity)
        return false;
    if (entity->flags & 0x80u)
        return true;
    if (mask == 0)
        mask = entity->collisionMask;
    Position snapped(place);
    snapped.snapToGrid();
    if (!skipWorld && (mask & 1) && server.world().isAreaBlocked(snapped, entity->radius))
        return false;
    const Array<Entity*>& found =
        findIntoScratch(entity, 0.1f, EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf, snapped, true);
    for (Entity* other : found)
        if (blocksMask(other, mask))
            return false;
    return true;
}

bool SpatialIndex::isItemSpotFree(const Position& place)
{
    Position snapped(place);
    snapped.snapToGrid();
    if (server.world().isPositionBlocked(snapped))
        return false;
    const Array<Entity*>& found = findIntoScratch(nullptr, 0.05f, EntitySearchFlags::SearchAll, snapped, false);
    for (Entity* other : found)
        if (isKind(other, NetworkObjectType::ItemGround) || isKind(other, NetworkObjectType::Chest))
            return false;
    return true;
}

bool SpatialIndex::findFreePositionInRing(const Position& start, int ring, Position& out, Entity* entity, bool itemMode,
                                          bool anyLevel, int32_t mask)
{
    Vector2 across = Math::getDirectionGridOffset(GridDirection::East);
    Vector2 down = Math::getDirectionGridOffset(GridDirection::South);
    for (int i = -ring; i <= ring; ++i) {
        for (int j = -ring; j <= ring; ++j) {
            if (i != ring && i != -ring && j != ring && j != -ring)
                continue;
            Position candidate = start + (across * float(j) + down * float(i));
            if (candidate.level == -1 || (!anyLevel && candidate.level != start.level))
                continue;
            bool free = itemMode ? isItemSpotFree(candidate) : isPositionFree(candidate, entity, mask, false);
            if (free) {
                out = candidate;
                return true;
            }
        }
    }
    return false;
}

bool SpatialIndex::findFreePosition(const Position& start, int largestRing, Position& out, Entity* entity,
                                    bool itemMode, bool anyLevel, bool fallBack, int32_t mask)
{
    bool loaded = server.world().isLevelLoaded(start.level);
    if (loaded || anyLevel) {
        Position snapped(start);
        snapped.snapToGrid();
        for (int ring = 0; ring <= largestRing; ++ring)
            if (findFreePositionInRing(snapped, ring, out, entity, itemMode, anyLevel, mask))
                return true;
        if (fallBack) {
            out = snapped;
            return true;
        }
        return false;
    }
    if (fallBack) {
        out = start;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- sight lines

namespace {
// The longest line traced, in cells, where the level's size is not known.
constexpr int maxTracedCells = 1 << 16;
}

bool SpatialIndex::traceGridLine(const Position& from, const Position& to, int32_t mask, const Entity* ignore1,
                                 const Entity* ignore2, Entity** blocker)
{
    if (blocker)
        *blocker = nullptr;
    Vector2 delta = to - from;
    const WorldGrid& grid = worldGrid();
    float d = std::fabs(delta.x) >= std::fabs(delta.y) ? std::fabs(delta.x) / grid.cellWidth
                                                       : std::fabs(delta.y) / grid.cellHeight;
    // Nothing sees further than across its own level into the next one: a
    // longer line (or one between places that are not numbers) is blocked
    // without walking it, however far apart its ends are.
    const float levelCells = std::max(grid.levelWidth / grid.cellWidth, grid.levelHeight / grid.cellHeight);
    const float longest = levelCells > 0.0f ? 2.0f * levelCells : float(maxTracedCells);
    if (!(d <= longest) || !(d <= float(maxTracedCells)))
        return true;
    if (d != 0.0f) {
        Vector2 step = delta * (1.0f / d);
        int count = int(std::ceil(d));
        Position point(from);
        const WorldAccess* world = &server.world();
        // A line nearly always stays on the level it starts from: its sight
        // cells there are read straight from that level's grid.
        LevelCells cells;
        CollisionCellReader reader;
        if (mask == 1 && world->getLevelCells(from.level, cells) && cells.cellSize > 0.0f)
            reader.attach(cells.grid, cells.layout);
        for (int i = 0; i < count; ++i) {
            if (i == count - 1)
                point = to;
            else
                point += step;
            if (reader.isAttached() && point.level == from.level) {
                // The snap of Position::snapToGrid: a snapped place inside
                // its level stays on it.
                float x = point.x;
                float y = point.y;
                if (grid.cellWidth != 0.0f && grid.cellHeight != 0.0f) {
                    const float offset = grid.gridOffset;
                    x = offset + floorOnGrid((x - offset) / grid.cellWidth + 0.5f) * grid.cellWidth;
                    y = offset + floorOnGrid((y - offset) / grid.cellHeight + 0.5f) * grid.cellHeight;
                }
                if (x >= 0.0f && y >= 0.0f && x < grid.levelWidth && y < grid.levelHeight) {
                    // The world's own rounding of a place to its cell.
                    const int cellX = int(floorOnGrid((x - cells.offset) / cells.cellSize + 0.5f));
                    const int cellY = int(floorOnGrid((y - cells.offset) / cells.cellSize + 0.5f));
                    if (cellX >= 0 && cellY >= 0 && cellX < cells.width && cellY < cells.height) {
                        if (reader.isCellSightBlocked(cellX, cellY))
                            return true;
                        continue;
                    }
                }
            }
            Position cell(point);
            cell.snapToGrid();
            bool blocked = mask == 1 ? world->isPositionSightBlocked(cell) : world->isAreaBlocked(cell, 0.0f);
            if (blocked)
                return true;
        }
    }
    if (ignore1) {
        // Every entity in reach, as a search around the looker that takes
        // all would give them, in the same order; the first that stands on
        // the line blocks it. What rules a candidate out cheaply is asked
        // before it is measured, and the walk stops at the first blocker.
        // A unit beyond the radius leaves room for rounding in the box test:
        // only the exact distance decides near the line.
        const bool lineInOneLevel = from.level == to.level;
        const Math::SegmentMeasure line(Vector2(from.x, from.y), Vector2(to.x, to.y));
        const Position& centre = ignore1->position;
        const float radius = delta.length() + ignore1->radius;
        Entity* hit = nullptr;
        auto worth = [&](const Entity* other) {
            return blocksMask(other, mask) && other != ignore1 && other != ignore2 &&
                   !farOutsideSegmentBox(from, to, other->position, other->radius + 1.0f);
        };
        auto take = [&](Entity* other) {
            // Within the line's own level the segment is measured once
            // for every candidate.
            const Position& place = other->position;
            const float distance = lineInOneLevel && place.level == from.level
                                       ? line.distanceTo(Vector2(place.x, place.y))
                                       : from.distanceToSegment(to, place);
            if (!(distance < other->radius))
                return false;
            // The model's sight flag is a question to the resource store: last.
            if (mask == 1 && !other->blocksSight(false))
                return false;
            hit = other;
            return true;
        };
        if (!blocker && isSegmentBoxInLevel(from, to, centre))
            visitNearSegment(from, to, centre, radius, worth, take);
        else
            visitInRadius(centre, radius, true, worth, take);
        if (hit) {
            if (blocker)
                *blocker = hit;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- events in a radius

void SpatialIndex::sendEventInRadius(Entity* centre, Event* event, float radius, uint32_t flags)
{
    if (!event)
        return;
    if (centre) {
        const Array<Entity*>& found = findIntoScratch(centre, radius, flags, centre->position, false);
        // A handler may delete entities: hold them weakly while delivering,
        // in this depth's list, which a handler searching again leaves alone.
        Array<SafePtr<Entity>>& targets = *scratchTargets[size_t(scratchDepth)];
        targets.clear();
        targets.reserve(found.size());
        for (Entity* entity : found)
            targets.emplace_back(entity);
        ++scratchDepth;
        for (SafePtr<Entity>& target : targets) {
            if (!target.get())
                continue;
            event->rewind();
            target->handleEvent(event, false);
        }
        --scratchDepth;
        targets.clear();
    }
    if (EventSystem::instance())
        EventSystem::instance()->releaseEvent(event);
}

void SpatialIndex::emitHeardSound(Entity* centre, Entity* source, float radius)
{
    EventSystem* system = EventSystem::instance();
    if (!system)
        return;
    Event* kind = system->findEvent("HeardSound");
    if (!kind)
        return;
    Event* event = system->createEvent(kind);
    event->writeSafeClass(source);
    sendEventInRadius(centre, event, radius,
                      EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf | EntitySearchFlags::SkipDead);
}

void SpatialIndex::makeNoise(Entity* object, Entity* actor, float loudness)
{
    if (Sentient* startled = Sentient::cast(actor))
        startled->addStatusEffectByName("StatusEffectSurprisePenalty", object, 1);
    if (loudness > 0.0f)
        emitHeardSound(object, actor, loudness);
}

// ---------------------------------------------------------------- levels

void SpatialIndex::getLevelEntityNumbers(int levelIndex, Array<int>& out) const
{
    out.clear();
    if (levelIndex < 0 || levelIndex >= levels.count() || !levels[size_t(levelIndex)].entityGrid)
        return;
    levels[size_t(levelIndex)].entityGrid->getAllLeaves(out);
}

Entity* SpatialIndex::getLevelGate(int levelIndex) const
{
    // The level's own gate (kind 0); other gates on the level are passages.
    Array<int> numbers;
    getLevelEntityNumbers(levelIndex, numbers);
    for (int number : numbers) {
        Gate* gate = Gate::cast(table.get(number));
        if (gate && gate->gateKind == GateKind::LevelGate)
            return gate;
    }
    return nullptr;
}

Position SpatialIndex::getLevelEntryPosition(int levelIndex) const
{
    if (Entity* gate = getLevelGate(levelIndex))
        return gate->position;
    return server.world().getRandomOpenPosition(levelIndex);
}

void SpatialIndex::stopUsersOf(Entity* object)
{
    if (!object)
        return;
    Array<int> numbers;
    getLevelEntityNumbers(object->position.level, numbers);
    for (int number : numbers) {
        Entity* entity = table.get(number);
        if (entity && entity->isSelectedEntity(object))
            object->stopUsing(entity);
    }
}
