// Radius searches and their filter words, free places, sight lines and
// events sent in a radius.

#include <algorithm>
#include <cmath>

#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

class GameSpatialTest : public GameFixture {};

String namesOf(const Array<Entity*>& found)
{
    String names;
    for (Entity* entity : found)
        names += entity->name + " ";
    return names;
}

TEST_F(GameSpatialTest, FilterWords)
{
    using namespace EntitySearchFlags;
    SimEntity* asker = spawn(1, 30, 30);
    asker->name = "asker";
    asker->sentient = true;
    asker->maxHealth = asker->health = 10;
    SimEntity* ally = spawn(1, 32, 30);
    ally->name = "ally";
    ally->sentient = true;
    ally->maxHealth = ally->health = 10;
    SimEntity* foe = spawn(1, 34, 30);
    foe->name = "foe";
    foe->sentient = true;
    foe->maxHealth = foe->health = 10;
    SimEntity* corpse = spawn(1, 30, 33);
    corpse->name = "corpse";
    corpse->maxHealth = 10;
    corpse->health = 0;
    SimEntity* chest = spawn(1, 28, 30, int(NetworkObjectType::Chest));
    chest->name = "chest";
    SimEntity* torch = spawn(1, 30, 27, int(NetworkObjectType::Torch));
    torch->name = "torch";
    SimEntity* bolt = spawn(1, 31, 31, int(NetworkObjectType::Projectile));
    bolt->name = "bolt";
    SimEntity* pet = spawn(1, 29, 29);
    pet->name = "pet";
    pet->pet = true;
    pet->sentient = true;
    pet->maxHealth = pet->health = 5;
    asker->allies = {ally, pet};
    asker->enemies = {foe};
    asker->attackable = {foe, corpse};

    struct Case {
        uint32_t flags;
        const char* names;
    };
    // Gathering order is the grid's: entities added in this order sit in one leaf.
    const Case cases[] = {
        {SearchAll, "asker ally foe corpse chest torch bolt pet "},
        {SearchAll | SkipSelf, "ally foe corpse chest torch bolt pet "},
        {SearchEnemies, "foe "},
        {SearchEnemies | SkipDead, "foe "},
        {SearchAllies, "ally pet "},
        {SearchAll | SkipAllies | SkipSelf, "foe corpse chest torch bolt "},
        {SearchDead, "corpse "},
        {SearchAll | SkipDead, "asker ally foe pet "},
        {SearchChests, "chest "},
        {SearchEnemies | SearchTorches, "foe torch "},
        {SearchProjectiles, "bolt "},
        {SearchAll | SkipUnattackable, "foe corpse "},
        {SearchAll | SkipNonSentients | SkipSelf, "ally foe pet "},
        {SearchNonSentients, "corpse chest torch bolt "},
        {SearchAll | SkipNonPets, "pet "},
        {SearchAll | SkipSelf | SkipDead | SkipNonSentients | SkipAllies, "foe "},
        {SearchNotHostile | SkipSelf, "ally foe corpse chest torch bolt pet "},  // all neutral without factions
        {SearchFriendly, ""},
        {SearchAll | SkipFriendly, "asker ally foe corpse chest torch bolt pet "},
        {0, ""},
    };
    Array<Entity*> found;
    for (const Case& c : cases) {
        game->getSpatial().findEntities(asker, 20.0f, c.flags, asker->position, false, found);
        EXPECT_EQ(namesOf(found), String(c.names)) << std::hex << "flags 0x" << c.flags;
    }
    // Without an asker the asker tests drop or fail everything they need it for.
    game->getSpatial().findEntities(nullptr, 20.0f, SearchAll | SkipUnattackable, asker->position, false, found);
    EXPECT_TRUE(found.empty());
    game->getSpatial().findEntities(nullptr, 20.0f, SearchNotHostile, asker->position, false, found);
    EXPECT_EQ(found.count(), 8);
    game->getSpatial().findEntities(nullptr, 20.0f, SearchEnemies | SearchAllies, asker->position, false, found);
    EXPECT_TRUE(found.empty());
}

// A lent list is the caller's until it is handed back: one lent inside it is
// another list, and the next use after it gets the same storage back, empty.
TEST_F(GameSpatialTest, LentListsNestAndComeBackEmptyWithTheirRoom)
{
    SimEntity* near = spawn(1, 10, 10);
    SimEntity* far = spawn(1, 60, 60);
    SpatialIndex& spatial = game->getSpatial();
    const Array<Entity*>* outerStorage = nullptr;
    size_t outerRoom = 0;
    {
        SpatialIndex::LentList outer(spatial);
        spatial.getEntitiesInRadius(near->position, 2.0f, false, outer.list);
        {
            SpatialIndex::LentList inner(spatial);
            EXPECT_NE(&inner.list, &outer.list);
            spatial.getEntitiesInRadius(far->position, 2.0f, false, inner.list);
            ASSERT_EQ(inner.list.count(), 1);
            EXPECT_EQ(inner.list[0], far);
        }
        ASSERT_EQ(outer.list.count(), 1);
        EXPECT_EQ(outer.list[0], near) << "the inner search wrote into a list of its own";
        outerStorage = &outer.list;
        outerRoom = outer.list.capacity();
    }
    SpatialIndex::LentList again(spatial);
    EXPECT_EQ(&again.list, outerStorage);
    EXPECT_TRUE(again.list.empty());
    EXPECT_GE(again.list.capacity(), outerRoom);
}

TEST_F(GameSpatialTest, EdgeModeReachesEntitiesWhoseEdgeIsInside)
{
    SimEntity* big = spawn(1, 50, 10);
    big->radius = 45.0f;
    SimEntity* small = spawn(1, 10, 45);
    small->radius = 1.0f;
    Array<Entity*> found;
    Position centre(1, Vector2(10, 10));
    game->getSpatial().getEntitiesInRadius(centre, 10.0f, false, found);
    EXPECT_TRUE(found.empty());
    game->getSpatial().getEntitiesInRadius(centre, 10.0f, true, found);
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(found[0], big) << "40 away with radius 45; the small one is 34 away with radius 1";
}

TEST_F(GameSpatialTest, EdgeModeReachesAnEntityHoweverLargeItsRadius)
{
    // 100 units away, a level over, with a radius of 80: its edge is 20 away.
    auto* huge = new SimEntity;
    huge->radius = 80.0f;
    huge->setPosition(Position(2, Vector2(46, 10)));
    huge->setGridPosition(huge->position);
    ASSERT_NE(game->addEntity(huge, false, false), -1);
    // A crowd around it splits the level's tree finely, so that only the
    // reach of the search decides whether its square is looked at.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(spawn(2, 44.5f + float(i % 4), 9.0f + float(i / 4)));
    Array<Entity*> found;
    const Position centre(1, Vector2(10, 10));
    game->getSpatial().getEntitiesInRadius(centre, 25.0f, true, found);
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found[0], huge);
    game->getSpatial().getEntitiesInRadius(centre, 15.0f, true, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(GameSpatialTest, SearchesReachIntoNeighbourLevels)
{
    // Level 1's east neighbour is level 2; levels are 64 wide.
    SimEntity* across = spawn(2, 2, 30);
    Array<Entity*> found;
    game->getSpatial().getEntitiesInRadius(Position(1, Vector2(62, 30)), 5.0f, false, found);
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found[0], across);
    game->getSpatial().getEntitiesInRadius(Position(7, Vector2(1, 1)), 5.0f, false, found);
    EXPECT_TRUE(found.empty()) << "a level the world does not have";
}

// A search far enough from its level's edges looks at no neighbour level:
// near an edge and away from it, it finds exactly what measuring every
// entity finds.
TEST_F(GameSpatialTest, SearchesNearAndAwayFromLevelEdgesFindWhatMeasuringEveryEntityFinds)
{
    Array<Entity*> all;
    const float places[][3] = {{0, 62, 30}, {0, 63.5f, 2}, {2, 1.5f, 30}, {2, 0.5f, 62}, {1, 3, 30},
                               {1, 61, 30}, {1, 32, 2},    {1, 32, 62},   {1, 32, 32}};
    for (const auto& place : places)
        all.push_back(spawn(int(place[0]), place[1], place[2]));
    struct Case {
        float x, y, radius;
    };
    const Case cases[] = {{32, 32, 10},    {32, 32, 31},  {12, 30, 10}, {11.2f, 30, 10},
                          {10.5f, 30, 10}, {4, 30, 10},   {60, 30, 5},  {60, 30, 6},
                          {52, 30, 10.5f}, {62.9f, 2, 2}, {1, 61, 3},   {63, 63, 2.5f}};
    for (const Case& c : cases) {
        const Position centre(1, Vector2(c.x, c.y));
        for (bool edgeMode : {false, true}) {
            Array<Entity*> found;
            game->getSpatial().getEntitiesInRadius(centre, c.radius, edgeMode, found);
            Array<Entity*> measured;
            for (Entity* entity : all)
                if ((entity->position - centre).length() - (edgeMode ? entity->radius : 0.0f) <= c.radius)
                    measured.push_back(entity);
            std::sort(found.begin(), found.end());
            std::sort(measured.begin(), measured.end());
            EXPECT_EQ(found, measured) << "centre " << c.x << ", " << c.y << " radius " << c.radius
                                       << (edgeMode ? " by edge" : "");
        }
    }
}

// A box search finds what measuring every entity's offset finds, across
// level edges too, and in the order the search of the box's circle gives.
TEST_F(GameSpatialTest, BoxSearchesFindTheBoxInTheOrderOfTheirCircle)
{
    Array<Entity*> all;
    // Level 1's east neighbour is level 2 and its west neighbour level 0;
    // a crowd in the middle splits level 1's tree.
    const float places[][3] = {{0, 62, 30}, {2, 1.5f, 30}, {2, 3, 40},  {1, 40, 30}, {1, 40, 36},
                               {1, 44, 30}, {1, 36, 24},   {1, 60, 30}, {1, 58, 27}, {1, 32, 32}};
    for (const auto& place : places)
        all.push_back(spawn(int(place[0]), place[1], place[2]));
    for (int i = 0; i < 12; ++i)
        all.push_back(spawn(1, 38.0f + float(i % 4), 28.0f + float(i / 4)));
    struct Case {
        float x, y, halfWidth, halfHeight;
    };
    // Edges exactly on an entity; a corner of the circle beyond the box;
    // boxes over the east and west borders, and one kept inside.
    const Case cases[] = {{40, 30, 4, 6}, {40, 30, 3.9f, 5.9f}, {36, 30, 4, 1},  {60, 30, 5, 10},
                          {62, 30, 4, 2}, {2, 30, 4, 1},        {32, 32, 20, 3}, {50, 30, 8, 8}};
    for (const Case& c : cases) {
        const Position centre(1, Vector2(c.x, c.y));
        Array<Entity*> found;
        game->getSpatial().getEntitiesInBox(centre, c.halfWidth, c.halfHeight, found);
        auto inBox = [&](const Entity* entity) {
            const Vector2 offset = entity->position - centre;
            return std::fabs(offset.x) <= c.halfWidth && std::fabs(offset.y) <= c.halfHeight;
        };
        Array<Entity*> circled;
        game->getSpatial().getEntitiesInRadius(centre,
                                               std::sqrt(c.halfWidth * c.halfWidth + c.halfHeight * c.halfHeight),
                                               false, circled);
        Array<Entity*> inOrder;
        for (Entity* entity : circled)
            if (inBox(entity))
                inOrder.push_back(entity);
        EXPECT_EQ(found, inOrder) << "box " << c.x << ", " << c.y << " +- " << c.halfWidth << ", " << c.halfHeight;
        Array<Entity*> measured;
        for (Entity* entity : all)
            if (inBox(entity))
                measured.push_back(entity);
        std::sort(found.begin(), found.end());
        std::sort(measured.begin(), measured.end());
        EXPECT_EQ(found, measured) << "box " << c.x << ", " << c.y << " +- " << c.halfWidth << ", " << c.halfHeight;
    }
}

// Searches measure an entity where the grid last saw it move: after a crowd
// walks about (splitting the tree, leaving some nodes empty, one entity
// crossing to another level), each still finds what measuring every
// entity's place finds.
TEST_F(GameSpatialTest, SearchesAfterMovesFindWhatMeasuringEveryEntityFinds)
{
    Array<Entity*> all;
    for (int i = 0; i < 24; ++i)
        all.push_back(spawn(1, 10.0f + float(i % 6) * 2.0f, 10.0f + float(i / 6) * 2.0f));
    for (int i = 0; i < 24; ++i) {
        const int level = i == 5 ? 2 : 1;
        all[size_t(i)]->setPosition(Position(level, Vector2(30.0f + float((i * 7) % 24), 20.0f + float((i * 5) % 17))));
    }
    struct Case {
        float x, y, halfWidth, halfHeight;
    };
    const Case cases[] = {{12, 12, 6, 6}, {40, 28, 5, 4}, {36, 24, 12, 3}, {50, 35, 2, 8}, {33, 20, 30, 20}};
    for (const Case& c : cases) {
        const Position centre(1, Vector2(c.x, c.y));
        Array<Entity*> boxed;
        game->getSpatial().getEntitiesInBox(centre, c.halfWidth, c.halfHeight, boxed);
        Array<Entity*> circled;
        game->getSpatial().getEntitiesInRadius(centre, c.halfWidth, false, circled);
        Array<Entity*> inBox;
        Array<Entity*> inCircle;
        for (Entity* entity : all) {
            const Vector2 offset = entity->position - centre;
            if (std::fabs(offset.x) <= c.halfWidth && std::fabs(offset.y) <= c.halfHeight)
                inBox.push_back(entity);
            if (offset.length() <= c.halfWidth)
                inCircle.push_back(entity);
        }
        for (Array<Entity*>* list : {&boxed, &circled, &inBox, &inCircle})
            std::sort(list->begin(), list->end());
        EXPECT_EQ(boxed, inBox) << "box " << c.x << ", " << c.y << " +- " << c.halfWidth << ", " << c.halfHeight;
        EXPECT_EQ(circled, inCircle) << "circle " << c.x << ", " << c.y << " radius " << c.halfWidth;
    }
}

TEST_F(GameSpatialTest, RingSearchOrderAndRingZero)
{
    SimEntity* mover = spawn(1, 20, 20);
    mover->collisionMask = Entity::maskNormal;
    Position start(1, Vector2(40, 40));
    Position out;
    // Ring 0 is the start cell itself, snapped.
    ASSERT_TRUE(
        game->getSpatial().findFreePosition(Position(1, Vector2(40.3f, 39.8f)), 0, out, mover, false, false, false, 0));
    EXPECT_FLOAT_EQ(out.x, 40.0f);
    EXPECT_FLOAT_EQ(out.y, 40.0f);

    // Block the start and walk ring 1: corner (-x, +y) first, rows from +y
    // to -y, each row from -x to +x.
    world.block(1, 40, 40);
    const float expected[][2] = {{39, 41}, {40, 41}, {41, 41}, {39, 40}, {41, 40}, {39, 39}, {40, 39}, {41, 39}};
    for (const auto& place : expected) {
        ASSERT_TRUE(game->getSpatial().findFreePosition(start, 1, out, mover, false, false, false, 0));
        EXPECT_FLOAT_EQ(out.x, place[0]);
        EXPECT_FLOAT_EQ(out.y, place[1]);
        world.block(1, int(place[0]), int(place[1]));
    }
    EXPECT_FALSE(game->getSpatial().findFreePosition(start, 1, out, mover, false, false, false, 0));
    ASSERT_TRUE(game->getSpatial().findFreePosition(start, 1, out, mover, false, false, true, 0));
    EXPECT_FLOAT_EQ(out.x, 40.0f) << "fall back to the snapped start";
}

TEST_F(GameSpatialTest, SolidEntitiesInTheMaskTakeAPlace)
{
    SimEntity* mover = spawn(1, 20, 20);
    mover->radius = 0.4f;
    SimEntity* rock = spawn(1, 30, 30);
    rock->radius = 0.4f;
    rock->solid = true;
    Position place(1, Vector2(30, 30));
    EXPECT_FALSE(game->getSpatial().isPositionFree(place, mover, Entity::maskNormal, false));
    rock->solidType = int32_t(SolidType::Liquid);  // bit 3 is not in mask 53
    EXPECT_TRUE(game->getSpatial().isPositionFree(place, mover, Entity::maskNormal, false));
    EXPECT_FALSE(game->getSpatial().isPositionFree(place, mover, Entity::maskLiquid, false));
    rock->solid = false;
    EXPECT_TRUE(game->getSpatial().isPositionFree(place, mover, Entity::maskLiquid, false));
    EXPECT_FALSE(game->getSpatial().isPositionFree(place, nullptr, Entity::maskNormal, false));
}

TEST_F(GameSpatialTest, SightTraces)
{
    Position from(1, Vector2(10, 10));
    Position to(1, Vector2(20, 10));
    EXPECT_FALSE(game->getSpatial().traceGridLine(from, to, Entity::maskSight, nullptr, nullptr, nullptr));
    world.block(1, 15, 10);
    EXPECT_TRUE(game->getSpatial().traceGridLine(from, to, Entity::maskSight, nullptr, nullptr, nullptr));
    // The from cell is never tested; a line to itself tests no cell.
    world.block(1, 10, 10);
    EXPECT_FALSE(game->getSpatial().traceGridLine(from, from, Entity::maskSight, nullptr, nullptr, nullptr));
    EXPECT_FALSE(game->getSpatial().traceGridLine(from, Position(1, Vector2(11, 10)), 1, nullptr, nullptr, nullptr));
    // Shorter than a cell: only the cell of the end point.
    world.block(1, 41, 40);
    EXPECT_TRUE(game->getSpatial().traceGridLine(Position(1, Vector2(40.1f, 40)), Position(1, Vector2(40.6f, 40)), 1,
                                                 nullptr, nullptr, nullptr));
    EXPECT_FALSE(game->getSpatial().traceGridLine(Position(1, Vector2(40.6f, 40)), Position(1, Vector2(40.2f, 40)), 1,
                                                  nullptr, nullptr, nullptr));
}

// Sight lines between hostile places: each tests at most the cells across
// two levels (64 cells each here), and a longer one is blocked.
TEST_F(GameSpatialTest, SightLinesStayBoundedWhateverTheirEnds)
{
    // Counts the cells a line tests; past a limit it stops any line.
    class CountingWorld : public SimWorld {
    public:
        CountingWorld() : SimWorld(3) {}
        bool isPositionSightBlocked(const Position& p) const override
        {
            return ++queries > 100000 || SimWorld::isPositionSightBlocked(p);
        }
        mutable long queries = 0;
    } counting;
    game->setWorld(&counting);
    struct Case {
        const char* name;
        Position from;
        Position to;
        bool blocked;
    } cases[] = {
        {"next door", Position(0, Vector2(60, 10)), Position(1, Vector2(4, 10)), false},
        {"across a level", Position(0, Vector2(2, 10)), Position(0, Vector2(62, 50)), false},
        {"far apart", Position(1, Vector2(10, 10)), Position(1, Vector2(1.0e6f, 10)), true},
        {"huge", Position(1, Vector2(-3.0e38f, 3.0e38f)), Position(1, Vector2(3.0e38f, -3.0e38f)), true},
        {"huge end", Position(1, Vector2(10, 10)), Position(1, Vector2(10, 1.0e30f)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counting.queries = 0;
        EXPECT_EQ(game->getSpatial().traceGridLine(c.from, c.to, Entity::maskSight, nullptr, nullptr, nullptr),
                  c.blocked);
        EXPECT_LE(counting.queries, 128);
    }
    game->setWorld(&world);
}

TEST_F(GameSpatialTest, EntitiesBlockSightWhenSolidNormalAndSightBlocking)
{
    SimEntity* looker = spawn(1, 10, 30);
    looker->setGridPosition(looker->position);
    SimEntity* target = spawn(1, 20, 30);
    target->setGridPosition(target->position);
    SimEntity* wall = spawn(1, 15, 30);
    wall->radius = 1.0f;
    wall->solid = true;
    EXPECT_TRUE(looker->hasLineOfSightTo(target)) << "a wall without a sight-blocking model";
    wall->alwaysBlocksSight = true;
    EXPECT_FALSE(looker->hasLineOfSightTo(target));
    Entity* blocker = nullptr;
    EXPECT_TRUE(
        game->getSpatial().traceGridLine(looker->gridPosition, target->gridPosition, 1, looker, target, &blocker));
    EXPECT_EQ(blocker, wall);
    wall->solidType = int32_t(SolidType::Transparent);
    EXPECT_TRUE(looker->hasLineOfSightTo(target));
    EXPECT_TRUE(looker->hasLineOfSightTo(looker));
    world.block(1, 10, 30);
    EXPECT_TRUE(looker->hasLineOfSightTo(looker)) << "even inside a wall";
}

// Asked only whether something stands on a sight line, the trace gathers
// from round the line instead of round the looker: it must answer as the
// trace that names the blocker, for walls of every size, lines in the middle
// of a level and lines beside its edges (with walls on the next level).
TEST_F(GameSpatialTest, ASightLineIsBlockedAlikeWhetherOrNotTheBlockerIsAsked)
{
    uint32_t seed = 12345u;
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    const float radii[] = {0.3f, 1.0f, 2.5f};
    for (int i = 0; i < 90; ++i) {
        // Most walls on level 1, some on its neighbours close to the shared edges.
        const int level = i % 6 == 0 ? 0 : (i % 6 == 1 ? 2 : 1);
        const float x = level == 0 ? next(58.0f, 63.5f) : (level == 2 ? next(0.5f, 6.0f) : next(0.5f, 63.5f));
        SimEntity* wall = spawn(level, x, next(0.5f, 63.5f));
        wall->radius = radii[i % 3];
        wall->solid = true;
        wall->alwaysBlocksSight = true;
        // Moved in place so that the index knows its radius.
        wall->setPosition(wall->position);
    }
    int blockedByWall = 0, clear = 0;
    for (int i = 0; i < 400; ++i) {
        const bool nearEdge = i % 4 == 0;
        const float fromX = nearEdge ? next(0.5f, 4.0f) : next(8.0f, 56.0f);
        SimEntity* looker = spawn(1, fromX, next(0.5f, 63.5f));
        looker->radius = 0.5f;
        looker->setGridPosition(looker->position);
        const Position to(1, Vector2(std::clamp(fromX + next(-20.0f, 20.0f), 0.5f, 63.5f), next(0.5f, 63.5f)));
        Entity* blocker = nullptr;
        const bool named = game->getSpatial().traceGridLine(looker->gridPosition, to, Entity::maskSight, looker,
                                                            nullptr, &blocker);
        const bool asked = game->getSpatial().traceGridLine(looker->gridPosition, to, Entity::maskSight, looker,
                                                            nullptr, nullptr);
        EXPECT_EQ(asked, named) << "line " << i << " from " << looker->gridPosition.x << "," << looker->gridPosition.y
                                << " to " << to.x << "," << to.y;
        blockedByWall += blocker ? 1 : 0;
        clear += named ? 0 : 1;
        game->removeEntity(looker, true);
    }
    // Both answers were given often, so the comparison saw both.
    EXPECT_GT(blockedByWall, 50);
    EXPECT_GT(clear, 50);
}

TEST_F(GameSpatialTest, NearestSearchesAndItemSpots)
{
    SimEntity* asker = spawn(1, 20, 20);
    SimEntity* first = spawn(1, 23, 20);
    spawn(1, 17, 20);  // as near, found later
    SimEntity* far = spawn(1, 30, 20);
    using namespace EntitySearchFlags;
    EXPECT_EQ(game->getSpatial().findNearestEntityAround(asker, 15.0f, SearchAll | SkipSelf), first);
    EXPECT_EQ(game->getSpatial().findNearestEntityAround(nullptr, 15.0f, SearchAll), nullptr);
    EXPECT_EQ(game->getSpatial().findNearestEntity(asker, Position(1, Vector2(29, 20)), 15.0f, SearchAll), far);

    Position spot(1, Vector2(40.2f, 40.1f));
    EXPECT_TRUE(game->getSpatial().isItemSpotFree(spot));
    spawn(1, 40, 40, int(NetworkObjectType::ItemGround));
    EXPECT_FALSE(game->getSpatial().isItemSpotFree(spot));
    spawn(1, 44, 40, int(NetworkObjectType::Chest));
    EXPECT_FALSE(game->getSpatial().isItemSpotFree(Position(1, Vector2(44, 40))));
    world.block(1, 48, 40);
    EXPECT_FALSE(game->getSpatial().isItemSpotFree(Position(1, Vector2(48, 40))));
    spawn(1, 52, 40);
    EXPECT_TRUE(game->getSpatial().isItemSpotFree(Position(1, Vector2(52, 40))))
        << "a plain entity leaves room for an item";
}

TEST_F(GameSpatialTest, EnteringALevelMovesPlayersOutOfWalls)
{
    SimEntity* player = spawnPlayer(1, 20, 20);
    SimEntity* stuck = spawn(1, 30, 30);
    SimEntity* held = spawn(1, 40, 40);
    held->relocatable = false;
    world.block(1, 20, 20);
    world.block(1, 30, 30);
    world.block(1, 40, 40);
    game->placeEntitiesOnLevel(1);
    EXPECT_FALSE(world.isBlocked(player->position));
    EXPECT_LE(player->position.getDistanceTo(Position(1, Vector2(20, 20))), 1.5f);
    EXPECT_FALSE(world.isBlocked(stuck->position));
    EXPECT_TRUE(world.isBlocked(held->position)) << "HoldPosition keeps its place";
    // The grid follows the moves.
    Array<Entity*> found;
    game->getSpatial().getEntitiesInRadius(player->position, 0.1f, false, found);
    EXPECT_EQ(found, Array<Entity*>{player});
}

TEST_F(GameSpatialTest, EventInRadiusIsReleasedAlsoWhenNobodyIsFound)
{
    SimEntity* centre = spawn(1, 10, 10);
    int pooled = EventSystem::instance()->getPoolCount();
    Event* event = Entity::makeEvent(Entity::fadeRemoveEvent);
    EXPECT_EQ(EventSystem::instance()->getPoolCount(), pooled - 1);
    game->getSpatial().sendEventInRadius(centre, event, 5.0f,
                                         EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf);
    EXPECT_EQ(EventSystem::instance()->getPoolCount(), pooled);
}

TEST_F(GameSpatialTest, EventInRadiusReachesEachFoundEntity)
{
    SimEntity* centre = spawn(1, 10, 10);
    SimEntity* near = spawn(1, 12, 10);
    SimEntity* far = spawn(1, 40, 10);
    // "fadeRemove" starts a one-second fade-out on whoever gets it.
    game->getSpatial().sendEventInRadius(centre, Entity::makeEvent(Entity::fadeRemoveEvent), 5.0f,
                                         EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf);
    EXPECT_TRUE(near->isBeingRemoved());
    EXPECT_FALSE(far->isBeingRemoved());
    EXPECT_FALSE(centre->isBeingRemoved());
}

}  // namespace
}  // namespace quellmoor_test
