/*
 * Loads an area definition from text and checks what Area makes of its keys: the random rolls per
 * block, monster levels and chances, gate names, start positions and sun colours. A test first
 * hands the text to loadDefinitions, which fills the Database, and then calls load to build an
 * Area from one entry. Rolls are repeated many times because a single draw could pass by luck, and
 * the sun colour tests seed random stream 2 first. The last test links bare Area objects by hand
 * to check which may connect.
 */
#include <memory>

#include "foundation/Random.h"
#include "tests/world/WorldFixture.h"

namespace quellmoor_test {
namespace {

class AreaDefinitionTest : public WorldFixture {
protected:
    // The entry must already be in the Database, so loadDefinitions has to run before this. The
    // caller owns the Area.
    std::unique_ptr<Area> load(const char* entry)
    {
        auto area = std::make_unique<Area>();
        area->load(Database::instance()->getEntry(entry));
        return area;
    }
};

// Many values sit on an edge on purpose: an additional chance over 1, a generator name that
// doesn't exist, a negative level offset. Keys such as the monster chance per block and those for
// traps are left out to test the defaults.
const char* const areaEntries = R"(
AreaRolls
{
    Type Area
    Name "Rolls"
    MinMonstersPerBlock 3
    MaxMonstersPerBlock 3
    ChestChancePerBlock 0.6
    MinChestsPerBlock 1
    MaxChestsPerBlock 1
    ObjectChancePerBlock 1
    MinObjectsPerBlock 2
    MaxObjectsPerBlock 2
    AdditionalObjectPerBlockChance 1.5
    MinMonsterLevelOffset 2
    MaxMonsterLevelOffset -5
    RandomLevelGenerator Maze
    DownGateName "ObjectStairsDown"
    EntranceGateName "ObjectCaveMouth"
    UpGateName "ObjectStairsUp"
    DaySunColor "0.9 0.8 0.7"
    DaySunIntensity 2
    ColorVariation "0.2 0.2 0.2"
    ColorIntensityVariation 0.3
    StartPosition "12 34"
    StartPositionGate "5 6"
    MonsterChanceRare 0.25
    MonsterNightChanceRare 0.5
}
)";

TEST_F(AreaDefinitionTest, PerBlockRollsFollowTheirRules)
{
    loadDefinitions(areaEntries);
    auto area = load("AreaRolls");
    // A chance of 1 or more would never stop adding objects: stored as 0.
    EXPECT_EQ(area->AdditionalObjectPerBlockChance, 0.0f);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(area->rollObjectsPerBlock(1.0f), 2);
        // The count is fixed at 3, so a factor of 0.5 gives 1.5, which is rolled to 1 or 2.
        // Passing true skips the chance per block, which this entry doesn't set; with false the
        // same entry gives 0.
        int monsters = area->rollMonstersPerBlock(true, 0.5f);
        EXPECT_TRUE(monsters == 1 || monsters == 2) << monsters;
        EXPECT_EQ(area->rollMonstersPerBlock(false, 1.0f), 0);  // no chance per block
        EXPECT_EQ(area->rollChestsPerBlock(false, 2.0f), 1);    // 1.2 beats every draw
        EXPECT_EQ(area->rollTrapsPerBlock(5.0f), 0);
    }
}

TEST_F(AreaDefinitionTest, MonsterLevelOffsetsAndKeys)
{
    loadDefinitions(areaEntries);
    auto area = load("AreaRolls");
    // Positive offsets wait for MinLevelForHigherLevelMonsters (3); low results become 1.
    EXPECT_EQ(area->getMinMonsterLevel(2), 2);
    EXPECT_EQ(area->getMinMonsterLevel(3), 5);
    // The offset -5 turns level 3 into -2, which is raised to 1, and level 10 into 5.
    EXPECT_EQ(area->getMaxMonsterLevel(3), 1);
    EXPECT_EQ(area->getMaxMonsterLevel(10), 5);
    EXPECT_EQ(area->randomLevelGenerator, RandomLevelGenerator::Normal);  // unknown name
    EXPECT_EQ(area->getMonsterChance(3, false), 0.25f);
    EXPECT_EQ(area->getMonsterChance(3, true), 0.5f);
    EXPECT_EQ(area->getMonsterChance(8, true), 0.0f);
    EXPECT_EQ(area->getStartPosition("").y, 34.0f);
    // The argument is added to the key, so "Gate" reads StartPositionGate, and an empty one reads
    // StartPosition.
    EXPECT_EQ(area->getStartPosition("Gate").x, 5.0f);
    EXPECT_EQ(area->getRandomLevelName(7), "Rolls");
    EXPECT_EQ(area->MinDepth, 0);  // absent key
    EXPECT_EQ(area->getGateName(-1, false), "ObjectStairsUp");
    EXPECT_EQ(area->getGateName(-1, true), "ObjectCaveMouth");
}

TEST_F(AreaDefinitionTest, SunColoursVaryWithTheLevelSeedOnly)
{
    loadDefinitions(areaEntries);
    auto area = load("AreaRolls");
    Random::seed(2, 1234);
    Color first = area->getDaySunColor();
    // A draw from stream 0 in between must not matter, as the colour draws from stream 2 alone.
    Random::getUInt(0);
    Random::seed(2, 1234);
    EXPECT_EQ(area->getDaySunColor(), first);
    // Variation on a base as high as 0.9 could carry a channel past 1 with some seeds, so many are
    // tried.
    for (uint32_t seed = 0; seed < 300; ++seed) {
        Random::seed(2, seed);
        Color c = area->getDaySunColor();
        EXPECT_LE(std::max(c.r, std::max(c.g, c.b)), 1.0f);
        EXPECT_GE(std::min(c.r, std::min(c.g, c.b)), 0.0f);
    }
}

TEST_F(AreaDefinitionTest, ConnectionsBetweenAreasAndSections)
{
    loadDefinitions(areaEntries);
    Section one;
    Section two;
    Area a, b, c, end;
    a.section = &one;
    b.section = &one;
    c.section = &two;
    end.section = &two;
    end.isSectionEnd = true;
    EXPECT_TRUE(a.canConnectTo(&b));
    EXPECT_FALSE(a.canConnectTo(&c));   // another Section
    EXPECT_TRUE(end.canConnectTo(&a));  // a Section's end reaches across
    a.addLinkedArea(&b);
    EXPECT_FALSE(a.canConnectTo(&b));  // linked already, even in one Section
}

}  // namespace
}  // namespace quellmoor_test
