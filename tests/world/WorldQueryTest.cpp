/*
 * Asks a generated world questions and checks the answers, with most of the tests on one small
 * definition whose positions and grid are known beforehand. Each test loads definitions,
 * generates, and then works on the World reference, mainly through level ids. Ids outside the list
 * must give harmless defaults instead of failing, because callers pass them on without a check of
 * their own. The other tests cover direction arithmetic, the town's positions, crossing from one
 * level to the next, and values that depend on time or difficulty.
 */
#include "foundation/ColorSystem.h"
#include "tests/world/WorldFixture.h"

namespace quellmoor_test {
namespace {

class WorldQueryTest : public WorldFixture {};

// One Area of 3 x 3 levels on a 3 x 3 grid, the town keys on it.
const char* const threeByThree = R"(
Adv
{
    Type Adventure
    WorldSize SizeOne
    Section Sec
    NumSecretLevels 1
    Secret AreaSecret
}
SizeOne
{
    Name "Standard"
    Width 3
    Height 3
    SectionLevelDepth 3
    SectionMinLevelsMult 1
}
Sec
{
    StartArea AreaPlain
    MinLevels 1
}
AreaPlain
{
    Type Area
    Name "Plain"
    MinWidth 3
    MaxWidth 3
    MinHeight 3
    MaxHeight 3
    MusicName "plain.ogg"
    TownCenterPosition "40 40"
    TownGatePosition "10 12"
    NpcPosition "1 2"
    NpcPosition "3 4"
    NpcPosition "5 6"
    NpcDirection southwest
    NpcDirection Nowhere
    StartPositionWell "7 9"
}
AreaSecret
{
    Type Area
    Name "Secret"
    SpawnChance 1
}
)";

TEST_F(WorldQueryTest, InvalidIdsGiveTheDefaults)
{
    loadDefinitions(threeByThree);
    ASSERT_TRUE(generate("Adv", "Standard", 3));
    World& w = world();
    // One id below the list, the first one past its end, and one far beyond it.
    for (int id : {-1, w.getLevelCount(), 100000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(w.getLevel(id), nullptr);
        EXPECT_FALSE(w.isLevelLoaded(id));
        EXPECT_FALSE(w.isDungeonLevel(id));
        EXPECT_EQ(w.getLevelBelow(id), -1);
        EXPECT_EQ(w.getSurfaceLevel(id), nullptr);
        EXPECT_EQ(w.getLevelDifficulty(id), 1);
        // The sevens show what the call writes: column and row are set to 0, while depth is left
        // alone and stays 7.
        int column = 7, row = 7, depth = 7;
        w.getLevelGridPosition(id, column, row, depth);
        EXPECT_EQ(column, 0);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(depth, 7);
        for (int d = 0; d < 8; ++d)
            EXPECT_EQ(w.getNeighbourLevel(id, SimpleDirection(d)), -1);
        EXPECT_EQ(w.getGatePosition(id).level, -1);
        EXPECT_EQ(w.getRandomOpenPosition(id).level, -1);
        EXPECT_EQ(w.getRandomBlockPosition(id, 0, 0).level, -1);
        EXPECT_EQ(w.getAreaPosition(id, "").x, 0.0f);
        EXPECT_EQ(w.getRandomQuestItem(id), nullptr);
        EXPECT_FALSE(w.areTrapsAllowed(id));
        EXPECT_FALSE(w.canBePurged(id));
        EXPECT_FALSE(w.isSecretLevel(id));
        EXPECT_EQ(w.getLevelSoundFileName(id), "");
        EXPECT_EQ(w.getMonsterChance(id, 0, false), 0.0f);
        EXPECT_EQ(w.getColorTransitionTime(id), 0.0f);
        EXPECT_EQ(w.getNpcSpawnChance(id), 0.0f);
        EXPECT_FALSE(w.isBlockReachable(id, 0, 0));
        // An invalid level has no blocks, so a block there counts as empty and at the same time as
        // neither reachable nor used.
        EXPECT_TRUE(w.isBlockEmpty(id, 0, 0));
        EXPECT_FALSE(w.isBlockInUsedArea(id, 0, 0));
        EXPECT_FALSE(w.isSpecialRoomBlock(id, 0));
        EXPECT_EQ(w.rollMonsterCount(id, 0, true, 1.0f), 0);
        EXPECT_EQ(w.rollChestCount(id, 0, 1.0f), 0);
        EXPECT_EQ(w.rollTrapCount(id, 1.0f), 0);
        EXPECT_EQ(w.rollObjectCount(id, 1.0f), 0);
        EXPECT_FALSE(w.canSpawnMonsterType(nullptr, id));
        int difficulty = 0;
        EXPECT_EQ(w.getRandomMonsterType(id, difficulty), nullptr);
        EXPECT_EQ(w.getRandomChestSpawn(id), nullptr);
        EXPECT_EQ(w.getRandomTrapSpawn(id), nullptr);
        EXPECT_EQ(w.getRandomObjectSpawn(id), nullptr);
        EXPECT_EQ(w.getLevelName(id), "");
        // Outside the level list everything is solid, for movement as well as for sight, so
        // nothing can walk or look into it.
        EXPECT_TRUE(w.isPositionBlocked(Position(id, Vector2(5.0f, 5.0f))));
        EXPECT_TRUE(w.isPositionSightBlocked(Position(id, Vector2(5.0f, 5.0f))));
        // No result to check here: adding and removing a chance on an invalid id just has to
        // return. The test object serves as the source that ties the two calls together.
        w.addModifierMonsterChance(id, nullptr, 1.0f, this);
        w.removeModifierMonsterChances(id, this);
    }
    // The world's music stands in for a level without its own.
    EXPECT_EQ(w.getMusicName(-1), "");
    EXPECT_EQ(w.getMusicName(0), "plain.ogg");
    // Secret levels are off the grid.
    w.setSecretLevelSeed(5);
    int column = 0, row = 0, depth = 0;
    w.getLevelGridPosition(w.getFirstSecretLevel(), column, row, depth);
    // An existing secret level answers -1, which keeps it apart from an invalid id, whose column
    // and row read as 0.
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
}

TEST_F(WorldQueryTest, DirectionArithmetic)
{
    struct Case {
        SimpleDirection a;
        SimpleDirection b;
        SimpleDirection sum;
    };
    // Directions add up as grid steps. NorthEast and NorthWest make North; in the last case
    // SouthEast cancels the NorthWest part of North and leaves NorthEast. A sum that is no single
    // step, or no step, gives noDirection.
    const Case cases[] = {
        {SimpleDirection::NorthEast, SimpleDirection::NorthWest, SimpleDirection::North},
        {SimpleDirection::NorthEast, SimpleDirection::SouthEast, SimpleDirection::East},
        {SimpleDirection::SouthWest, SimpleDirection::SouthEast, SimpleDirection::South},
        {SimpleDirection::North, SimpleDirection::South, noDirection},  // zero step
        {SimpleDirection::North, SimpleDirection::North, noDirection},  // two columns
        {SimpleDirection::North, SimpleDirection::SouthEast, SimpleDirection::NorthEast},
    };
    for (const Case& c : cases)
        EXPECT_EQ(World::combineDirections(c.a, c.b), c.sum) << int(c.a) << " " << int(c.b);
    EXPECT_EQ(World::getOppositeDirection(SimpleDirection::NorthEast), SimpleDirection::SouthWest);
    // 5 stands for no shared side, and callers have to test for it before they use the result as
    // an edge.
    EXPECT_EQ(World::getEdgeOfDirection(SimpleDirection::North), 5);
    for (int edge = 0; edge < levelSideCount; ++edge) {
        // Going from edge to direction and back must return the same edge, so the two conversions
        // cannot drift apart.
        EXPECT_EQ(World::getEdgeOfDirection(World::getDirectionOfEdge(edge)), edge);
        EXPECT_EQ(World::getOppositeEdge(World::getOppositeEdge(edge)), edge);
    }
    EXPECT_EQ(World::getOppositeEdge(int(BlockEdge::Top)), int(BlockEdge::Bottom));
}

TEST_F(WorldQueryTest, TownLayoutFromLevelZeroArea)
{
    loadDefinitions(threeByThree);
    ASSERT_TRUE(generate("Adv", "Standard", 3));
    World& w = world();
    EXPECT_EQ(w.getNumTownGatePositions(), 1);
    EXPECT_EQ(w.getTownGatePosition(0).x, 10.0f);
    // The definition has one gate, index 0. An index on either side of it falls back to the town
    // centre at 40 40.
    for (int outside : {-1, 1}) {
        Position centre = w.getTownGatePosition(outside);
        EXPECT_EQ(centre.level, 0);
        EXPECT_EQ(centre.x, 40.0f);
    }
    EXPECT_EQ(w.getNumNpcPositions(), 3);
    // Nowhere is no known direction, but it still takes a place in the list. Dropping it would
    // shift later directions against the positions they belong to.
    EXPECT_EQ(w.getNumNpcDirections(), 2);
    EXPECT_EQ(w.getNpcPosition(2).y, 6.0f);
    EXPECT_TRUE(w.hasNpcPosition(2));
    EXPECT_FALSE(w.hasNpcPosition(3));
    // Past the list a position has level -1, unlike an absent single key, which reads as a point
    // on level 0.
    EXPECT_EQ(w.getNpcPosition(3).level, -1);
    EXPECT_EQ(w.getNpcDirection(0), SimpleDirection::SouthWest);
    EXPECT_EQ(w.getNpcDirection(1), SimpleDirection::North);  // unknown name
    EXPECT_EQ(w.getNpcDirection(2), SimpleDirection::North);  // past the list
    // The absent single keys read as (0, 0) on level 0.
    EXPECT_EQ(w.playerGatePosition.level, 0);
    EXPECT_EQ(w.playerGatePosition.x, 0.0f);
    // The name is the tail of the key: Well finds StartPositionWell. Level 4 uses the same area as
    // the town, so the position is found there too.
    EXPECT_EQ(w.getAreaPosition(4, "Well").y, 9.0f);
}

TEST_F(WorldQueryTest, PositionsAcrossBordersAndAreaTests)
{
    loadDefinitions(threeByThree);
    ASSERT_TRUE(generate("Adv", "Standard", 3));
    World& w = world();
    Level* centre = w.getGridLevel(1, 1);
    ASSERT_EQ(centre, nullptr);  // the scratch grid is gone after generation
    int middle = -1;
    // With the scratch grid gone, the level is found by the column and row that it stores itself.
    for (int id = 0; id < w.getLevelCount(); ++id)
        if (w.getLevel(id)->gridColumn == 1 && w.getLevel(id)->gridRow == 1)
            middle = id;
    ASSERT_NE(middle, -1);
    // A cell one below row 0 lies on the SouthWest neighbour's top row.
    int cellX = 3, cellY = -1;
    // Both coordinates are changed in place to fit the level whose id is returned. Here the row -1
    // becomes the top row of the neighbour, and the column stays 3.
    int south = w.wrapCellCoords(middle, cellX, cellY);
    EXPECT_EQ(south, w.getNeighbourLevel(middle, SimpleDirection::SouthWest));
    EXPECT_EQ(cellY, w.getLevel(middle)->getCellsPerColumn() - 1);
    EXPECT_EQ(cellX, 3);
    // A corner level has nothing past its edge: blocked.
    int corner = -1;
    for (int id = 0; id < w.getLevelCount(); ++id)
        if (w.getLevel(id)->gridColumn == 0 && w.getLevel(id)->gridRow == 0)
            corner = id;
    ASSERT_NE(corner, -1);
    EXPECT_TRUE(w.isPositionBlocked(Position(corner, Vector2(-3.0f, 10.0f))));
    // Unloaded levels are solid everywhere, so an area test is blocked too.
    EXPECT_TRUE(w.isAreaBlocked(Position(middle, Vector2(30.0f, 30.0f)), 0.5f));
}

// The world answers which way a level lies from another from its own links;
// the answer must be the layout's generic one (the first direction in the
// fixed order whose neighbour is the target) for every pair, the invalid
// ids and -1 too: conversions between levels rest on it.
TEST_F(WorldQueryTest, NeighbourDirectionAgreesWithTheLayoutWalk)
{
    loadDefinitions(threeByThree);
    ASSERT_TRUE(generate("Adv", "Standard", 3));
    World& w = world();
    // Calling through the base reference reaches the world's own override, while the qualified
    // call in the loop runs the base version on the same object. That makes the two answers
    // comparable.
    const LevelLayout& layout = w;
    int neighbourPairs = 0;
    // The range takes in -2, -1 and the first id past the list on both sides, so the invalid ids
    // are compared as well.
    for (int from = -2; from <= w.getLevelCount(); ++from)
        for (int to = -2; to <= w.getLevelCount(); ++to) {
            const LevelDirection expected = w.LevelLayout::findNeighbourDirection(from, to);
            EXPECT_EQ(layout.findNeighbourDirection(from, to), expected) << from << " -> " << to;
            // An empty neighbour slot holds -1, so a search for -1 can find a direction. Such
            // matches are not real pairs and are left out of the count.
            if (expected != LevelDirection::None && to >= 0)
                ++neighbourPairs;
        }
    // The grid's middle level alone has eight neighbours.
    EXPECT_GE(neighbourPairs, 8);
}

TEST_F(WorldQueryTest, TimeScoresLivesAndLevelsByDifficulty)
{
    loadStarterContent();
    ASSERT_TRUE(generate("World", "Standard", 17, 1));
    World& w = world();
    // Great below 14400 seconds (x1.5), good below 28800 (x1.2).
    EXPECT_FLOAT_EQ(w.getTimeScoreMult(Time(0, 3, 59, 59.0f)), 1.5f);
    EXPECT_FLOAT_EQ(w.getTimeScoreMult(Time(0, 4, 0, 0.0f)), 1.2f);
    EXPECT_FLOAT_EQ(w.getTimeScoreMult(Time(1, 0, 0, 0.0f)), 1.0f);
    String text;
    // Five hours are 18000 seconds, between the two bounds, so both colour codes must appear and
    // their order tells which time was missed.
    w.getTimeScoreText(Time(0, 5, 0, 0.0f), text);
    // Past the great time, within the good time: red then green.
    size_t great = text.find(ColorSystem::getColorCode(1));
    size_t good = text.find(ColorSystem::getColorCode(2));
    ASSERT_NE(great, std::string::npos);
    ASSERT_NE(good, std::string::npos);
    EXPECT_LT(great, good);
    // Champion takes one of the three lives.
    EXPECT_EQ(w.getPlayerLives(), 2);

    int wanted = w.getLevelDifficulty(w.getLevelCount() - 1);
    Level* last = nullptr;
    // Keeps overwriting the result, so it ends as the highest id that has the wanted difficulty
    // and monsters.
    for (int id = 0; id < w.getLevelCount(); ++id)
        if (w.getLevel(id)->difficulty == wanted && w.getLevel(id)->hasMonsters())
            last = w.getLevel(id);
    ASSERT_NE(last, nullptr);
    // The fraction runs along the matching levels: 1.0 must give the last one and 0.0 still one of
    // the same difficulty. The assertion above makes sure there is a match before the result is
    // used.
    EXPECT_EQ(w.pickLevelForDifficulty(wanted, 1.0f, false), last);
    EXPECT_EQ(w.pickLevelForDifficulty(wanted, 0.0f, false)->difficulty, wanted);
    // No level has difficulty 1000, and the answer is null, not the nearest level.
    EXPECT_EQ(w.pickLevelForDifficulty(1000, 0.5f, false), nullptr);
}

}  // namespace
}  // namespace quellmoor_test
