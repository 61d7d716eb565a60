#pragma once
// Where the world's entities stand: the per-level entity grids kept as
// entities join, move and leave, and the searches over them (entities in a
// radius, the nearest of a kind, free places, sight lines, events sent to
// everything near). Searches may nest (a filter's sight test searches
// again); each depth has its own scratch lists.

#include <cstdint>
#include <memory>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/SafePtr.h"
#include "game/LevelRecords.h"

class Entity;
class EntityTable;
class Event;
struct ServerContext;

// Filter bits of SpatialIndex::findEntities: skip bits drop a candidate, then one
// accept bit must take it.
namespace EntitySearchFlags {
constexpr uint32_t SearchAll = 0x1;
constexpr uint32_t SearchAllies = 0x2;
constexpr uint32_t SearchEnemies = 0x4;
constexpr uint32_t SearchFriendly = 0x8;
constexpr uint32_t SkipSelf = 0x10;
constexpr uint32_t SearchDead = 0x20;
constexpr uint32_t SkipDead = 0x40;
constexpr uint32_t SearchProjectiles = 0x80;
constexpr uint32_t SkipAllies = 0x100;
constexpr uint32_t SearchNotHostile = 0x200;
constexpr uint32_t SkipCovenantMembers = 0x400;
constexpr uint32_t SearchChests = 0x800;
constexpr uint32_t SkipUnattackable = 0x1000;
constexpr uint32_t SkipNonSentients = 0x2000;
constexpr uint32_t SkipFriendly = 0x4000;
constexpr uint32_t SearchTorches = 0x8000;
constexpr uint32_t SearchNonSentients = 0x10000;
constexpr uint32_t SkipUnseen = 0x20000;
constexpr uint32_t SkipNonPets = 0x40000;
}

class SpatialIndex {
public:
    // The levels' records are the game's, sized with the world.
    SpatialIndex(const EntityTable& entityTable, Array<GameLevelData>& levelData, const ServerContext& context)
        : table(entityTable), levels(levelData), server(context)
    {
    }
    SpatialIndex(const SpatialIndex&) = delete;
    SpatialIndex& operator=(const SpatialIndex&) = delete;

    // The grids.
    void gridAdd(Entity* entity);
    void gridRemove(Entity* entity);
    void gridMove(Entity* entity, const Position& oldPlace, const Position& newPlace);
    // The largest radius of any entity that has joined or moved in the
    // grids: how far beyond a box an entity can still reach into it.
    float getLargestEntityRadius() const { return largestEntityRadius; }
    void forgetLargestRadius() { largestEntityRadius = 0.0f; }

    // Searches.
    void getEntitiesInRadius(const Position& centre, float radius, bool edgeMode, Array<Entity*>& out);
    // Every entity whose offset from the centre lies within +-halfWidth
    // across and +-halfHeight down (measured through the level layout for
    // one on another level), in the order the radius search of the box's
    // circumscribed circle would give them.
    void getEntitiesInBox(const Position& centre, float halfWidth, float halfHeight, Array<Entity*>& out);
    void findEntities(Entity* asker, float radius, uint32_t flags, const Position& centre, bool edgeMode,
                      Array<Entity*>& out);
    void findEntitiesAround(Entity* asker, float radius, uint32_t flags, bool edgeMode, Array<Entity*>& out);
    Entity* findNearestEntity(Entity* asker, const Position& centre, float radius, uint32_t flags);
    Entity* findNearestEntityAround(Entity* asker, float radius, uint32_t flags);
    Entity* findNearestBreakableObject(const Position& centre, float radius, bool solidOnly);
    bool isGateNear(const Position& centre, float radius);
    // Attitude of a towards b, 0 hate .. 4 love.
    int getAttitude(const Entity* a, const Entity* b) const;

    // Free places and sight lines.
    bool isPositionFree(const Position& place, Entity* entity, int32_t mask, bool skipWorld);
    bool isItemSpotFree(const Position& place);
    bool findFreePosition(const Position& start, int largestRing, Position& out, Entity* entity, bool itemMode,
                          bool anyLevel, bool fallBack, int32_t mask);
    bool findFreePositionInRing(const Position& start, int ring, Position& out, Entity* entity, bool itemMode,
                                bool anyLevel, int32_t mask);
    bool traceGridLine(const Position& from, const Position& to, int32_t mask, const Entity* ignore1,
                       const Entity* ignore2, Entity** blocker);

    // Events and noise to everything near.
    void sendEventInRadius(Entity* centre, Event* event, float radius, uint32_t flags);
    void emitHeardSound(Entity* centre, Entity* source, float radius);
    // An object struck loudly: the actor is startled by it, and everything
    // within the loudness hears the noise.
    void makeNoise(Entity* object, Entity* actor, float loudness);

    // A list for a caller to search into and read while it lives, kept by the
    // index from one use to the next, so that the searches a steady tick makes
    // around actors and players allocate nothing. Lists are lent and handed
    // back in nesting order: a use inside another gets a list of its own.
    class LentList {
    public:
        explicit LentList(SpatialIndex& lender);
        ~LentList();
        LentList(const LentList&) = delete;
        LentList& operator=(const LentList&) = delete;
        Array<Entity*>& list;

    private:
        SpatialIndex& index;
    };

    // What stands on a level.
    void getLevelEntityNumbers(int levelIndex, Array<int>& out) const;
    Entity* getLevelGate(int levelIndex) const;
    Position getLevelEntryPosition(int levelIndex) const;
    void stopUsersOf(Entity* object);

private:
    GameLevelData* levelRecord(int levelIndex)
    {
        return levelIndex >= 0 && levelIndex < levels.count() ? &levels[size_t(levelIndex)] : nullptr;
    }
    bool acceptCandidate(Entity* asker, Entity* candidate, uint32_t flags);
    // findEntities into this depth's own result list, for a search that
    // reads its result without searching again: no list made per call.
    Array<Entity*>& findIntoScratch(Entity* asker, float radius, uint32_t flags, const Position& centre, bool edgeMode);
    // The walk of getEntitiesInRadius: each candidate goes to worth(), a plain
    // test (measuring by centres it may see only those within the radius),
    // and each one worth it and within the radius to take(), in the order the
    // search gives them; the walk ends once take() says true.
    template <class Worth, class Take>
    void visitInRadius(const Position& centre, float radius, bool edgeMode, Worth&& worth, Take&& take);
    // Whether the segment's box, widened by what may stand on the line, lies
    // inside the level all three places share, where visitNearSegment may
    // stand in for visitInRadius.
    bool isSegmentBoxInLevel(const Position& from, const Position& to, const Position& centre) const;
    // The walk of visitInRadius (edge mode) over the grid nodes round the
    // segment only, in another order: for a caller that asks only whether
    // some candidate is taken.
    template <class Worth, class Take>
    void visitNearSegment(const Position& from, const Position& to, const Position& centre, float radius, Worth&& worth,
                          Take&& take);
    Array<int>& takeScratch();
    void giveScratch();
    void ensureScratch();

    const EntityTable& table;
    Array<GameLevelData>& levels;
    const ServerContext& server;
    float largestEntityRadius = 0.0f;
    // Per nesting depth of searches: candidate numbers and entities, and
    // the results of findIntoScratch.
    Array<std::unique_ptr<Array<int>>> scratchNumbers;
    Array<std::unique_ptr<Array<Entity*>>> scratchEntities;
    Array<std::unique_ptr<Array<Entity*>>> scratchFound;
    // The weakly held receivers of sendEventInRadius.
    Array<std::unique_ptr<Array<SafePtr<Entity>>>> scratchTargets;
    int scratchDepth = 0;
    // The lists of LentList, the first lentCount of them in use.
    Array<std::unique_ptr<Array<Entity*>>> lentLists;
    int lentCount = 0;
    Array<Entity*>& lendList();
};
