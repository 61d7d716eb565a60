// Hostile numbers in world, Section and Area definitions: each is held to its
// limit with one warning naming the entry, the key and the file, and
// generation ends in bounded time and memory.

#include <climits>
#include <string>

#include "rules/DefinitionLimits.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/world/WorldFixture.h"

namespace quellmoor_test {
namespace {

using namespace definition_limits;

class WorldDefinitionLimitsTest : public WorldFixture {};

// Definition text built from four blocks with small defaults: a 3 by 4 grid and two areas of one
// level each. A test replaces the blocks it is about and keeps the rest, so a warning can be
// traced to what it changed. A block has to be whole lines ending in a newline, because the
// closing brace is added right behind it.
struct Adventure {
    std::string size = "    Width 3\n    Height 4\n    SectionLevelDepth 3\n    SectionMinLevelsMult 1\n";
    std::string section = "    StartArea Town\n    Area Wild\n";
    std::string town = "    MinWidth 1\n    MaxWidth 1\n    MinHeight 1\n    MaxHeight 1\n";
    std::string wild = "    MinWidth 1\n    MaxWidth 1\n    MinHeight 1\n    MaxHeight 1\n";

    // Adv names SizeOne and Sec, and Sec by default names Town and Wild, so all four blocks are
    // reached from one entry. SizeOne carries the name Standard, which the tests pass to generate
    // as the size. The first test searches for the SpawnChance lines by their exact text, indent
    // included.
    std::string text() const
    {
        return "Adv\n{\n    Type Adventure\n    WorldSize SizeOne\n    Section Sec\n}\n"
               "SizeOne\n{\n    Name \"Standard\"\n" +
               size +
               "}\n"
               "Sec\n{\n" +
               section +
               "}\n"
               "Town\n{\n    Type Area\n    Name \"Town\"\n    SpawnChance 1\n" +
               town +
               "}\n"
               "Wild\n{\n    Type Area\n    Name \"Wild\"\n    SpawnChance 1\n" +
               wild + "}\n";
    }
};

TEST_F(WorldDefinitionLimitsTest, SizesCountsAndStepsAreHeldWithOneWarning)
{
    struct Case {
        const char* name;
        const char* key;  // named by the warning
        // The member of Adventure that the text replaces, so one table can aim at any of the four
        // blocks.
        std::string Adventure::*part;
        std::string text;
        // Only the monster level offset case sets it, to 10; the fixture's small game system puts
        // that threshold at 3.
        int offset = 0;  // start level offset, so that monster levels pass the higher-level threshold
    };
    // Wild leads down to itself, so MaxDepth has a chain of levels to bound.
    const std::string wildChain =
        "    MinWidth 1\n    MaxWidth 1\n    MinHeight 1\n    MaxHeight 1\n    AreaDown Wild\n";
    // The numbers are extreme in different ways. 2147483647 is the largest 32-bit int, so adding 1
    // overflows. 1e39 is above the largest float, about 3.4e38, and becomes infinity, while -1e30
    // is a finite float far below the smallest int. A case may push two keys too far, such as
    // Width and Height together, but only the key it names is counted.
    const Case cases[] = {
        // Out of memory before: the grid was Width x Height slots.
        {"world width 100000", "Width", &Adventure::size,
         "    Width 100000\n    Height 4\n    SectionLevelDepth 3\n    SectionMinLevelsMult 1\n"},
        {"world size at the integer limit", "Height", &Adventure::size,
         "    Width 2147483647\n    Height 2147483647\n    SectionLevelDepth 3\n    SectionMinLevelsMult 1\n"},
        {"section depth at the integer limit", "SectionLevelDepth", &Adventure::size,
         "    Width 3\n    Height 4\n    SectionLevelDepth 2147483647\n    SectionMinLevelsMult 1\n"},
        {"infinite level multiplier", "SectionMinLevelsMult", &Adventure::size,
         "    Width 3\n    Height 4\n    SectionLevelDepth 3\n    SectionMinLevelsMult 1e39\n"},
        {"infinite depth multiplier", "DepthMult", &Adventure::size,
         "    Width 3\n    Height 4\n    SectionLevelDepth 3\n    SectionMinLevelsMult 1\n    DepthMult 1e39\n"},
        {"minimum levels at the integer limit", "MinLevels", &Adventure::section,
         "    StartArea Town\n    Area Wild\n    MinLevels 2147483647\n"},
        // Generation hung before: every cell of the town was tried.
        {"town of 50000 levels across", "MaxWidth", &Adventure::town,
         "    MinWidth 50000\n    MaxWidth 50000\n    MinHeight 1\n    MaxHeight 1\n"},
        {"area height at the integer limit", "MaxHeight", &Adventure::wild,
         "    MinWidth 1\n    MaxWidth 1\n    MinHeight 2147483647\n    MaxHeight 2147483647\n"},
        {"area depth at the integer limit", "MaxDepth", &Adventure::wild, wildChain + "    MaxDepth 2147483647\n"},
        {"monster types at the integer limit", "NumMonsterTypesToUse", &Adventure::wild,
         "    MinWidth 1\n    MaxWidth 1\n    MinHeight 1\n    MaxHeight 1\n    NumMonsterTypesToUse 2147483647\n"},
        // Overflowed before: difficulty plus offset, then a loop over every level between.
        {"monster level offset at the integer limit", "MaxMonsterLevelOffset", &Adventure::wild,
         "    MinWidth 1\n    MaxWidth 1\n    MinHeight 1\n    MaxHeight 1\n    MaxMonsterLevelOffset 2147483647\n",
         10},
        {"monsters per block at the integer limit", "MaxMonstersPerBlock", &Adventure::wild,
         "    MinWidth 1\n    MaxWidth 1\n    MinHeight 1\n    MaxHeight 1\n    MaxMonstersPerBlock 2147483647\n"},
        // A difficulty of the integer minimum before, and an overflow with the offset.
        {"huge negative width step", "MonsterLevelsFromWidth", &Adventure::section,
         "    StartArea Town\n    Area Wild\n    MonsterLevelsFromWidth -1e30\n"},
        {"infinite length step", "MonsterLevelsFromLength", &Adventure::section,
         "    StartArea Town\n    Area Wild\n    MonsterLevelsFromLength 1e39\n"},
        {"infinite spawn weight", "SpawnChance", &Adventure::section, "    StartArea Town\n    Area Weighty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once, so each case first undoes that state and builds it
        // anew; the last SetUp is paired with gtest's own TearDown. Without the restart, the
        // definitions of one case would still be loaded in the next.
        TearDown();
        SetUp();
        // One log for each case, so warnings from earlier cases do not enter the count.
        CapturedLog log;
        Adventure adventure;
        adventure.*(c.part) = c.text;
        // Every Area carries a level offset below zero, so any difficulty near the limit overflows with it.
        std::string extra =
            "Weighty\n{\n    Type Area\n    Name \"Weighty\"\n    SpawnChance 1e39\n    MinWidth 1\n    MaxWidth 1\n"
            "    MinHeight 1\n    MaxHeight 1\n}\n";
        // Weighty is defined in each case, but only the last case's section names it.
        std::string text = adventure.text() + extra;
        const std::string offsetLine = "    MinMonsterLevelOffset -1\n";
        // Puts the offset line in front of the SpawnChance lines of Town and Wild; Weighty's 1e39
        // does not match the search. The inserted line is 29 characters long, so a match at 100
        // moves to 129 and the next search starts at 130. Starting at 129 would find the same line
        // again and never end.
        for (size_t at = text.find("    SpawnChance 1\n"); at != std::string::npos;
             at = text.find("    SpawnChance 1\n", at + offsetLine.size() + 1))
            text.insert(at, offsetLine);
        loadDefinitions(text);
        ASSERT_TRUE(generate("Adv", "Standard", 7, 0, c.offset));
        // Exactly one: none would mean the value was changed in silence, more that the same
        // definition was reported again and again.
        EXPECT_EQ(log.warningsNaming(c.key), 1) << "one warning naming " << c.key << " and the file";
        EXPECT_LE(world().getLevelCount(), maxWorldLevels);
        for (int id = 0; id < world().getLevelCount(); ++id) {
            const Level* level = world().getLevel(id);
            // A million is far inside the int limits of about 2147 million, so a difficulty that
            // wrapped round or stuck at a limit falls outside these bounds.
            EXPECT_GT(level->difficulty, -1000000) << "level " << id;
            EXPECT_LT(level->difficulty, 1000000) << "level " << id;
            EXPECT_LE(level->depth, maxLinkDepth) << "level " << id;
        }
    }
}

// Mixes extreme and ordinary values within one entry to show that each key is held by itself:
// Height 4 and the multiplier 2.5 come through unchanged, while Width drops to its limit and the
// depth of -7 rises to 0.
TEST_F(WorldDefinitionLimitsTest, HeldValuesAreTheLimitsAndInRangeValuesStay)
{
    CapturedLog log;
    Adventure adventure;
    adventure.size = "    Width 100000\n    Height 4\n    SectionLevelDepth -7\n    SectionMinLevelsMult 2.5\n"
                     "    DepthMult 1e39\n";
    adventure.wild = "    MinWidth -3\n    MaxWidth 40\n    MinHeight 2\n    MaxHeight 3\n    MaxDepth 900\n"
                     "    MinMonsterLevelOffset -5000\n    MaxMonsterLevelOffset 4\n";
    // The section does not name Heavy; it is there to be loaded by hand below.
    loadDefinitions(adventure.text() + "Heavy\n{\n    Type Area\n    SpawnChance 1e39\n    DesiredChanceMult -4\n}\n");
    ASSERT_TRUE(generate("Adv", "Standard", 7));
    const WorldSize* size = world().getWorldSize();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->Width, maxWorldGridSide);
    EXPECT_EQ(size->Height, 4);
    EXPECT_EQ(size->SectionLevelDepth, 0);
    EXPECT_FLOAT_EQ(size->SectionMinLevelsMult, 2.5f);
    EXPECT_FLOAT_EQ(size->DepthMult, 1.0f) << "not finite: the default";

    // Loading the entry directly shows that the limits are applied by load itself, without
    // generation taking part.
    Area wild;
    wild.load(Database::instance()->getEntry("Wild"));
    EXPECT_EQ(wild.MinWidth, 0);
    EXPECT_EQ(wild.MaxWidth, maxAreaLevelsAlong);
    EXPECT_EQ(wild.MinHeight, 2);
    EXPECT_EQ(wild.MaxHeight, 3);
    EXPECT_EQ(wild.MaxDepth, maxLinkDepth);
    EXPECT_EQ(wild.MinMonsterLevelOffset, -maxMonsterLevelOffset);
    EXPECT_EQ(wild.MaxMonsterLevelOffset, 4);
    Area heavy;
    heavy.load(Database::instance()->getEntry("Heavy"));
    // Infinity is not treated alike for all keys: DepthMult went back to its default of 1, but a
    // weight becomes 0 and so cannot outweigh the other areas.
    EXPECT_FLOAT_EQ(heavy.SpawnChance, 0.0f) << "an infinite weight counts as 0";
    EXPECT_FLOAT_EQ(heavy.DesiredChanceMult, 0.0f);
    // The line names the entry, the file, the key, the value and what was used.
    bool named = false;
    // The whole line is compared, final newline included, so a change in the wording or in the
    // limit of 256 shows here. Other warnings are passed over.
    for (const String& line : log.warnings())
        named = named || line == "Definition SizeOne in test.gdb: Width 100000 is outside 0 to 256; 256 is used\n";
    EXPECT_TRUE(named);
}

// Wild names itself below and on all four sides, so nothing in its definition says where the
// growth ends. The level count and the link depth have to stay within their limits all the same.
TEST_F(WorldDefinitionLimitsTest, SelfNamingAreaChainsStopAtTheLevelLimits)
{
    CapturedLog log;
    Adventure adventure;
    // A grid of 81 cells, against 12 by default, leaves the area room to spread sideways as well
    // as down.
    adventure.size = "    Width 9\n    Height 9\n    SectionLevelDepth 3\n    SectionMinLevelsMult 1\n";
    adventure.wild =
        "    MinWidth 1\n    MaxWidth 1\n    MinHeight 1\n    MaxHeight 1\n    MinDepth 3\n    MaxDepth 3\n"
        "    AreaDown Wild\n    AreaEast Wild\n    AreaWest Wild\n    AreaNorth Wild\n    AreaSouth Wild\n";
    loadDefinitions(adventure.text());
    ASSERT_TRUE(generate("Adv", "Standard", 3));
    EXPECT_LE(world().getLevelCount(), maxWorldLevels);
    for (int id = 0; id < world().getLevelCount(); ++id)
        EXPECT_LE(world().getLevel(id)->depth, maxLinkDepth);
    // Counts the warnings that mention AreaDown: one is expected for the whole generation, however
    // many levels the chain made. The test relies on find giving a negative number when there is
    // no match.
    int chainLines = 0;
    for (const String& line : log.warnings())
        chainLines += line.find("AreaDown") >= 0 ? 1 : 0;
    EXPECT_EQ(chainLines, 1);
}

}  // namespace
}  // namespace quellmoor_test
