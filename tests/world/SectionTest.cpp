/*
 * Checks how a world is laid out from Section and Area definitions. Each generating test composes
 * definition text with adventure() and area(), loads it through the fixture, generates with fixed
 * seeds and then reads the resulting levels by id. The text must be loaded before generate() is
 * called, and the names Adv and Standard in those calls match the ones adventure() writes. One
 * test skips generation and asks a Section for its Areas directly.
 */
#include <set>
#include <string>
#include <utility>

#include "foundation/LocSystem.h"
#include "tests/world/WorldFixture.h"

namespace quellmoor_test {
namespace {

class SectionTest : public WorldFixture {};

// An Area entry of fixed level size.
std::string area(const char* name, int width, int height, const std::string& extra = "")
{
    // Minimum and maximum are written equal so that the size is not left to chance. The extra text
    // lands just before the closing brace, so its last line has to end with a newline.
    return std::string(name) + "\n{\n    Type Area\n    Name \"" + name + "\"\n    SpawnChance 1\n    MinWidth " +
           std::to_string(width) + "\n    MaxWidth " + std::to_string(width) + "\n    MinHeight " +
           std::to_string(height) + "\n    MaxHeight " + std::to_string(height) + "\n" + extra + "}\n";
}

std::string adventure(int width, int height, int depth, const std::string& section, float depthMult = 1.0f)
{
    // The section text becomes the body of Sec, which Adv refers to by name, and it too must end
    // with a newline. The Areas it mentions are not defined here; callers append them.
    return "Adv\n{\n    Type Adventure\n    WorldSize SizeOne\n    Section Sec\n}\nSizeOne\n{\n    Name "
           "\"Standard\"\n    Width " +
           std::to_string(width) + "\n    Height " + std::to_string(height) + "\n    SectionLevelDepth " +
           std::to_string(depth) + "\n    SectionMinLevelsMult 1\n    DepthMult " + std::to_string(depthMult) +
           "\n}\nSec\n{\n" + section + "}\n";
}

TEST_F(SectionTest, LengthAreaIsCutToTheRowsLeft)
{
    // The grid has 4 rows. The start and end Areas take one each, which leaves 2 for an Area that
    // is 3 long, so it should fill rows 1 and 2 and leave row 3 to the end.
    loadDefinitions(adventure(3, 4, 4, "    StartArea AreaStart\n    EndArea AreaEnd\n    Area AreaLong\n") +
                    area("AreaStart", 1, 1) + area("AreaEnd", 1, 1) + area("AreaLong", 1, 3));
    ASSERT_TRUE(generate("Adv", "Standard", 12));
    std::set<int> longRows;
    // Stays -1 if no end Area was placed, which fails the check below.
    int endRow = -1;
    for (int id = 0; id < world().getLevelCount(); ++id) {
        Level* level = world().getLevel(id);
        if (level->area->Name == "AreaLong")
            longRows.insert(level->gridRow);
        if (level->area->Name == "AreaEnd")
            endRow = level->gridRow;
    }
    EXPECT_EQ(world().getLevel(0)->gridRow, 0);
    EXPECT_EQ(longRows, (std::set<int>{1, 2}));
    EXPECT_EQ(endRow, 3);
}

TEST_F(SectionTest, PlacementNeverLeavesTheGridOrCoversALevel)
{
    struct Case {
        const char* name;
        // The depth goes into SectionLevelDepth and may exceed the height: the first case asks for
        // 5 in a grid of 2 rows, with an Area of 4 by 3 on 2 columns.
        int width, height, depth;
        std::string section;
        std::string areas;
    };
    const Case cases[] = {
        // Rows and columns of the data beyond the grid.
        {"taller than the grid", 2, 2, 5, "    StartArea AreaWide\n    Area AreaWide\n    MinLevels 20\n",
         area("AreaWide", 4, 3)},
        // The extra start Area when the first row already reaches both borders.
        {"extra start at a full row", 1, 3, 3,
         "    StartArea AreaOne\n    Area AreaTwo\n    Area AreaTwo\n    MinLevels 6\n    NeedExtraStartArea 1\n",
         area("AreaOne", 1, 1) + area("AreaTwo", 2, 1)},
        {"wide extra start", 5, 2, 2,
         "    StartArea AreaOne\n    Area AreaTwo\n    Area AreaTwo\n    MinLevels 6\n    NeedExtraStartArea 1\n",
         area("AreaOne", 1, 1) + area("AreaTwo", 3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets the fixture up once for the whole test, so each case renews it by
        // hand to start without the definitions of the case before. The last SetUp is paired with
        // the framework's own TearDown.
        TearDown();
        SetUp();
        loadDefinitions(adventure(c.width, c.height, c.depth, c.section) + c.areas);
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            ASSERT_TRUE(generate("Adv", "Standard", seed));
            // Made anew for each seed, because every generated world fills the grid from the
            // start.
            std::set<std::pair<int, int>> cells;
            for (int id = 0; id < world().getLevelCount(); ++id) {
                Level* level = world().getLevel(id);
                ASSERT_GE(level->gridColumn, 0);
                ASSERT_LT(level->gridColumn, c.width);
                ASSERT_GE(level->gridRow, 0);
                ASSERT_LT(level->gridRow, c.height);
                // The insert fails when the cell is already taken, which is how two levels on one
                // spot are caught.
                ASSERT_TRUE(cells.insert({level->gridColumn, level->gridRow}).second) << "seed " << seed;
            }
        }
    }
}

TEST_F(SectionTest, DungeonChainGetsDepthAndDifficulty)
{
    // A depth of 2 times the multiplier 1.5 gives 3 dungeon levels, which with the single surface
    // level makes the 4 expected below.
    loadDefinitions(adventure(3, 3, 1,
                              "    StartArea AreaHome\n    Dungeon AreaCrypt\n    MinLevels 1\n"
                              "    MonsterLevelsFromDepth 2\n",
                              1.5f) +
                    area("AreaHome", 1, 1, "    DungeonChance 1\n") +
                    area("AreaCrypt", 1, 1, "    MinDepth 2\n    MaxDepth 2\n"));
    // Start level 1 (Normal) plus an offset of 9.
    ASSERT_TRUE(generate("Adv", "Standard", 31, 0, 9));
    World& w = world();
    ASSERT_EQ(w.getLevelCount(), 4);
    Level* surface = w.getLevel(0);
    EXPECT_EQ(surface->difficulty, 10);
    // Walks down the chain: id is the level above and below the one under it, so each pass can
    // check the link in both directions.
    int id = 0;
    for (int depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE(depth);
        int below = w.getLevelBelow(id);
        ASSERT_NE(below, -1);
        Level* level = w.getLevel(below);
        EXPECT_TRUE(w.isDungeonLevel(below));
        EXPECT_EQ(level->depth, depth);
        // Dungeon levels have no place on the surface grid, which a column of -1 marks.
        EXPECT_EQ(level->gridColumn, -1);
        EXPECT_EQ(w.getSurfaceLevel(below), surface);
        // The first dungeon level keeps the surface difficulty and each further one adds 2, giving
        // 10, 12 and 14. The last is also the maximum checked at the end.
        EXPECT_EQ(level->difficulty, 10 + 2 * (depth - 1));
        // The stairs back up lead to the level above and its stairs down.
        const LevelPointConnector* up = level->getPointConnector(0);
        ASSERT_NE(up, nullptr);
        EXPECT_EQ(up->targetLevel, id);
        EXPECT_FALSE(up->leadsDown);
        id = below;
    }
    // After the loop id is the deepest level, and -1 says nothing lies beneath it.
    EXPECT_EQ(w.getLevelBelow(id), -1);
    // A dungeon level is named from its Area and its depth through a localisation key, while the
    // surface level shows the plain Area name.
    EXPECT_EQ(w.getLevel(id)->getDisplayName(), LocSystem::buildKey("DungeonLevelName", "%s %d", "AreaCrypt", 3));
    EXPECT_EQ(w.getLevel(0)->getDisplayName(), "AreaHome");
    EXPECT_EQ(w.getMaxLevelDifficulty(), 14);
}

TEST_F(SectionTest, AreasNamingEachOtherBelowAndBesideStop)
{
    // A chain below that names itself again, and two Areas beside each other
    // that name each other back: both would add levels for ever.
    loadDefinitions(adventure(3, 3, 1, "    StartArea AreaHome\n    MinLevels 1\n") +
                    area("AreaHome", 1, 1, "    AreaDown AreaPit\n    AreaEast AreaLeft\n") +
                    area("AreaPit", 1, 1, "    AreaDown AreaPit\n    MinDepth 2\n    MaxDepth 2\n") +
                    area("AreaLeft", 1, 1, "    AreaWest AreaHome\n"));
    ASSERT_TRUE(generate("Adv", "Standard", 6));
    // Three Areas are defined, so more than three levels means that at least one was repeated
    // before generation stopped.
    EXPECT_GT(world().getLevelCount(), 3);
    EXPECT_LE(world().getLevelCount(), 4096);
    int deepest = 0;
    for (int id = 0; id < world().getLevelCount(); ++id)
        deepest = std::max(deepest, world().getLevel(id)->depth);
    EXPECT_LE(deepest, 64);
}

TEST_F(SectionTest, AreasNeedTheirContentPack)
{
    loadDefinitions(area("AreaPlain", 1, 1) + area("AreaPackOne", 1, 1, "    MapRequirement 1\n") +
                    area("AreaPackTwo", 1, 1, "    MapRequirement 2\n"));
    struct Case {
        const char* name;
        int mask;
        bool found;
    };
    const Case cases[] = {
        {"AreaPlain", 0, true},    {"AreaPackOne", 0, false}, {"AreaPackOne", 1, true},
        {"AreaPackTwo", 1, false}, {"AreaPackTwo", 2, true},  {"NoSuchArea", 1, false},
    };
    for (const Case& c : cases) {
        Section section;
        // The mask is set before loading because it decides whether an Area with a requirement is
        // returned. An unknown name gives the same null as an Area whose pack is absent.
        section.contentMask = c.mask;
        EXPECT_EQ(section.loadArea(c.name) != nullptr, c.found) << c.name << " " << c.mask;
    }
}

TEST_F(SectionTest, WidthTermIsSymmetricAroundTheMiddle)
{
    // The start Area is as wide as the grid, so it alone yields the five levels.
    loadDefinitions(adventure(5, 1, 1, "    StartArea AreaRow\n    MinLevels 1\n    MonsterLevelsFromWidth 2\n") +
                    area("AreaRow", 5, 1));
    ASSERT_TRUE(generate("Adv", "Standard", 2));
    ASSERT_EQ(world().getLevelCount(), 5);
    // Indexed by column because level ids need not follow the columns. A column without a level
    // would stay 0 and fail its check.
    int byColumn[5] = {};
    for (int id = 0; id < 5; ++id)
        byColumn[world().getLevel(id)->gridColumn] = world().getLevel(id)->difficulty;
    // Difficulty is 1 plus 2 for each column away from the middle one: column 0 is two away, so 1
    // + 2 * 2 = 5.
    EXPECT_EQ(byColumn[2], 1);
    EXPECT_EQ(byColumn[1], 3);
    EXPECT_EQ(byColumn[3], 3);
    EXPECT_EQ(byColumn[0], 5);
    EXPECT_EQ(byColumn[4], 5);
}

}  // namespace
}  // namespace quellmoor_test
