/*
 * Generates whole worlds from content definitions and checks what comes out. A test loads its
 * definitions first and then calls generate, which fills the level list behind world(); a later
 * generate in the same test replaces that list, so whatever is to be compared across runs is
 * copied out beforehand. checkLevelList holds the rules that any world has to meet, while the
 * tests fix particular inputs such as seeds, sizes, difficulties and offsets. The last two tests
 * look at things that depend on the current world from outside: an item's level and a modifier's
 * effect on spawn chances.
 */
#include <memory>
#include <set>
#include <utility>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "items/Item.h"
#include "rules/GameRules.h"
#include "tests/world/WorldFixture.h"
#include "world/Level.h"
#include "world/spawn/WorldModifier.h"

namespace quellmoor_test {
namespace {

class WorldGenerationTest : public WorldFixture {};

// The structural promises of a generated level list, checked on any world.
void checkLevelList(World& w)
{
    // Cells taken so far by surface levels. insert reports false for a pair that is already
    // present, which is how two levels sharing a cell are found. Dungeon levels and levels with
    // column -1 stay out of this check.
    std::set<std::pair<int, int>> cells;
    ASSERT_GT(w.getLevelCount(), 0);
    Level* town = w.getLevel(0);
    // A fatal assertion inside a helper returns from the helper alone, so the caller has to ask
    // for failures itself before it goes on.
    ASSERT_NE(town->area, nullptr);
    EXPECT_EQ(town->area->entry, Database::instance()->getEntry("AreaQuellmoorTown"));
    for (int side = 0; side < levelSideCount; ++side) {
        if (town->sideEdgeTypes[side] == LevelEdgeType::Bottleneck) {
            EXPECT_EQ(town->bottleneckPositions[side], 3);
        }
    }
    for (int id = 0; id < w.getLevelCount(); ++id) {
        Level* level = w.getLevel(id);
        SCOPED_TRACE(id);
        EXPECT_EQ(level->index, id);
        if (!level->isDungeon && level->depth == 0 && level->gridColumn >= 0) {
            EXPECT_LT(level->gridColumn, w.getGridWidth());
            EXPECT_GE(level->gridRow, 0);
            EXPECT_LT(level->gridRow, w.getGridHeight());
            EXPECT_TRUE(cells.insert({level->gridColumn, level->gridRow}).second) << "two levels in one cell";
        }
        for (int d = 0; d < 8; ++d) {
            Level* other = w.getLevel(level->neighbours[d]);
            // An empty neighbour slot gives a null level, which is legal at the border of the
            // world.
            if (!other)
                continue;
            SimpleDirection back = World::getOppositeDirection(SimpleDirection(d));
            // Links must run both ways: if level 2 has level 5 to its NorthEast, level 5 must have
            // level 2 to its SouthWest.
            EXPECT_EQ(other->neighbours[int(back)], id);
            int edge = World::getEdgeOfDirection(SimpleDirection(d));
            // Edge 5 is the answer for a direction such as North, where the two levels touch at a
            // corner and share no side to compare.
            if (edge == 5)
                continue;
            int otherEdge = World::getOppositeEdge(edge);
            // Both levels keep their own record of the shared border. The two must agree in type
            // and in position, or a passage would open on one side and meet a wall on the other.
            EXPECT_EQ(level->sideEdgeTypes[edge], other->sideEdgeTypes[otherEdge]);
            EXPECT_EQ(level->bottleneckPositions[edge], other->bottleneckPositions[otherEdge]);
            if (level->sideEdgeTypes[edge] == LevelEdgeType::Bottleneck) {
                EXPECT_GE(level->bottleneckPositions[edge], 1);
                // The limit is two below the row length but never under 3: with 8 blocks per row
                // it is 6, with 4 it is still 3.
                EXPECT_LE(level->bottleneckPositions[edge], std::max(3, Level::getBlocksPerRow() - 2));
            }
        }
        for (const LevelPointConnector& c : level->pointConnectors) {
            Level* target = w.getLevel(c.targetLevel);
            ASSERT_NE(target, nullptr);
            // The connector is looked up in the target level by the key stored here. It must lead
            // back to this level with leadsDown reversed, so that a way down is paired with a way
            // up.
            const LevelPointConnector* back = target->getPointConnector(c.targetConnector);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->targetLevel, id);
            EXPECT_NE(back->leadsDown, c.leadsDown);
        }
    }
}

TEST_F(WorldGenerationTest, SameInputsGiveIdenticalLevelLists)
{
    loadStarterContent();
    for (const char* size : {"Standard", "Small", "Large"}) {
        for (uint32_t seed : {1u, 77u, 0x9e3779b9u}) {
            SCOPED_TRACE(std::string(size) + " " + std::to_string(seed));
            ASSERT_TRUE(generate("World", size, seed, 1, 5));
            // The dumps are strings of their own, so they outlive the levels that the second
            // generate replaces.
            std::string first = dumpLevels();
            std::string firstGrids = dumpBlockGrids();
            // Stream 0 is used between runs as the game would; it must not matter.
            Random::getUInt(0);
            ASSERT_TRUE(generate("World", size, seed, 1, 5));
            EXPECT_EQ(dumpLevels(), first);
            EXPECT_EQ(dumpBlockGrids(), firstGrids);
            // Every level of the starter content has ground to stand on.
            EXPECT_EQ(firstGrids.find(" |0000000000000000000000000000000000000000000000000000000000000000"),
                      std::string::npos);
            EXPECT_EQ(world().getWorldSizeName(), size);
        }
    }
}

// Runs 3000 worlds, 1000 seeds for each of three sizes, through checkLevelList and gathers totals
// on the way, to show at the end that the seeds had an effect.
TEST_F(WorldGenerationTest, ManySeedsAndEverySizeKeepTheLevelListSound)
{
    loadStarterContent();
    std::set<int> counts;
    bool sawDungeon = false;
    for (const char* size : {"Standard", "Small", "Large"}) {
        for (uint32_t seed = 1; seed <= 1000; ++seed) {
            SCOPED_TRACE(std::string(size) + " " + std::to_string(seed));
            ASSERT_TRUE(generate("World", size, seed));
            checkLevelList(world());
            // Stops at the first bad world, whose size and seed are in the trace. Going on could
            // repeat the same failure for thousands of seeds.
            if (HasFatalFailure() || HasFailure())
                return;
            counts.insert(world().getLevelCount());
            // Laying out every level's blocks ends too (a sample of the seeds, for time).
            if (seed % 8 == 0) {
                // Seeds 8, 16 and so on up to 1000 get here, 125 for each size. One BlockLayout
                // serves every level of a world, so build must also work on an object that already
                // holds a layout.
                BlockLayout layout;
                for (int id = 0; id < world().getLevelCount(); ++id) {
                    const Level& level = *world().getLevel(id);
                    layout.build(starterAreaFile(level.area->AreaFileName), level.getLayoutSettings());
                    ASSERT_TRUE(layout.getReachBits().any()) << id;
                }
            }
            for (int id = 0; id < world().getLevelCount(); ++id)
                sawDungeon = sawDungeon || world().isDungeonLevel(id);
        }
    }
    // The seeds make different worlds, and the content's crypts appear.
    EXPECT_GT(counts.size(), 3u);
    EXPECT_TRUE(sawDungeon);
}

TEST_F(WorldGenerationTest, AdventureAndSizeFallBacksAndRefusals)
{
    loadStarterContent();
    // An unknown adventure falls back to "World".
    ASSERT_TRUE(generate("NoSuchAdventure", "Standard", 5));
    EXPECT_EQ(world().getWorldName(), "World");
    // Baseline for the size fallback below, which uses the same seed and so has to give the same
    // levels.
    std::string standard = dumpLevels();
    // A size no entry offers takes the first size offered.
    ASSERT_TRUE(generate("World", "Gigantic", 5));
    EXPECT_EQ(world().getWorldSizeName(), "Standard");
    EXPECT_EQ(dumpLevels(), standard);
    // A difficulty outside the four is refused and leaves the world empty.
    EXPECT_FALSE(generate("World", "Standard", 5, 4));
    // The world generated just before must be gone as well, not left standing after the refusal.
    EXPECT_FALSE(world().isGenerated());
    EXPECT_EQ(world().getLevelCount(), 0);
}

TEST_F(WorldGenerationTest, NoAdventureOrNoSizeIsRefusedWithoutEndingTheProgram)
{
    // Lonely lists no WorldSize, and Empty has a size but no Section. No entry is called World
    // either, so the fallback for an unknown adventure finds nothing.
    loadDefinitions("Lonely\n{\n    Type Adventure\n}\nEmpty\n{\n    Type Adventure\n    WorldSize SizeNone\n}\n"
                    "SizeNone\n{\n    Name \"Standard\"\n    Width 4\n    Height 4\n}\n");
    EXPECT_FALSE(generate("Missing", "Standard", 3));
    EXPECT_FALSE(world().isGenerated());
    // The adventure exists but offers no size.
    EXPECT_FALSE(generate("Lonely", "Standard", 3));
    EXPECT_EQ(world().getLevelCount(), 0);
    // A size but no Section: no town to start in.
    EXPECT_FALSE(generate("Empty", "Standard", 3));
    EXPECT_EQ(world().getLevelCount(), 0);
    // There is no level 0 to view, so the call has to return without recording a viewer.
    world().addPermanentViewer(0);
    EXPECT_EQ(world().getNumViewers(), 0);
}

TEST_F(WorldGenerationTest, StartOffsetIsCutForNormalToEliteOnly)
{
    loadStarterContent();
    // The offset asked for and the one that must remain. Difficulty 2 cuts 30 to 14 while
    // difficulty 3 keeps 30; -4 is raised to 0 and 500 is lowered to 99.
    struct Case {
        int difficulty;
        int offset;
        int kept;
    };
    // Champion's start level is 14 in the starter content.
    const Case cases[] = {{0, 5, 5}, {2, 30, 14}, {1, 14, 14}, {3, 30, 30}, {0, -4, 0}, {3, 500, 99}};
    for (const Case& c : cases) {
        // Packs both inputs into one trace number: difficulty 2 with offset 30 shows as 2030.
        SCOPED_TRACE(c.difficulty * 1000 + c.offset);
        ASSERT_TRUE(generate("World", "Standard", 9, c.difficulty, c.offset));
        EXPECT_EQ(world().getStartLevelOffset(), c.kept);
    }
}

TEST_F(WorldGenerationTest, SecretLevelsAreReplacedNotAppended)
{
    loadDefinitions(R"(
Adv
{
    Type Adventure
    WorldSize SizeOne
    Section Sec
    NumSecretLevels 2
    Secret AreaSecretA
    Secret AreaTreasure
}
SizeOne
{
    Name "Standard"
    Width 3
    Height 3
    SectionLevelDepth 1
    SectionMinLevelsMult 1
}
Sec
{
    StartArea AreaHome
    MinLevels 1
}
AreaHome
{
    Type Area
    Name "Home"
    MinWidth 1
    MaxWidth 1
    MinHeight 1
    MaxHeight 1
}
AreaSecretA
{
    Type Area
    Name "Hidden"
    SpawnChance 1
    SecretLevel 1
}
AreaTreasure
{
    Type Area
    Name "$$DezazaviTreasure$$"
    SpawnChance 0
}
)");
    ASSERT_TRUE(generate("Adv", "Standard", 4));
    // A 1 x 1 start area and MinLevels 1 give the home level alone, id 0, so the secret levels
    // begin at id 1.
    ASSERT_EQ(world().getLevelCount(), 1);
    world().setSecretLevelSeed(11);
    // Two drawn secret levels and the treasure-map level.
    EXPECT_EQ(world().getLevelCount(), 4);
    EXPECT_EQ(world().getFirstSecretLevel(), 1);
    EXPECT_EQ(world().getTreasureLevel(), 3);
    int column = 0, row = 0, depth = 0;
    world().getLevelGridPosition(1, column, row, depth);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
    EXPECT_TRUE(world().isSecretLevel(1));
    // Copies the number instead of keeping the Level pointer, because another secret seed replaces
    // these levels.
    uint32_t firstSeed = world().getLevel(1)->seed;
    world().setSecretLevelSeed(11);
    // Four again and not seven: a repeated seed must not append a second set of three.
    EXPECT_EQ(world().getLevelCount(), 4);
    world().setSecretLevelSeed(12);
    EXPECT_EQ(world().getLevelCount(), 4);
    EXPECT_NE(world().getLevel(1)->seed, firstSeed);
    // A new generation forgets the secret seed: the same seed adds a set again.
    ASSERT_TRUE(generate("Adv", "Standard", 4));
    EXPECT_EQ(world().getLevelCount(), 1);
    world().setSecretLevelSeed(12);
    EXPECT_EQ(world().getLevelCount(), 4);
}

TEST_F(WorldGenerationTest, GenerateIfChangedLeavesAnEqualWorldAlone)
{
    loadStarterContent();
    ASSERT_TRUE(generate("World", "Standard", 21));
    world().addPermanentViewer(0);
    Level* town = world().getLevel(0);
    ASSERT_TRUE(town->isLoaded());
    int sizeId = world().getSizeEntryId();
    // The arguments match the world that stands, so nothing may be rebuilt. The return value
    // cannot show this, since it is true for a rebuild too; the unchanged pointer and the still
    // loaded level do.
    EXPECT_TRUE(world().generateIfChanged(sizeId, 21, "World", 0, 0, 1));
    EXPECT_EQ(world().getLevel(0), town);
    EXPECT_TRUE(town->isLoaded());
    // A client told of another seed builds that world.
    EXPECT_TRUE(world().generateIfChanged(sizeId, 22, "World", 0, 0, 1));
    EXPECT_EQ(world().getSeed(), 22u);
    // The viewer added to the old world does not carry over, so the new level 0 starts unloaded.
    EXPECT_FALSE(world().isLevelLoaded(0));
}

// An item linked to a monster type (a guard's token) takes the type's level
// at the world's difficulty, whichever the world was made with.
TEST_F(WorldGenerationTest, LinkedItemLevelsFollowTheWorldsDifficulty)
{
    loadStarterContent();
    DatabaseEntry* type = Database::instance()->getEntry("MonsterFenHoundWhelp");
    ASSERT_NE(type, nullptr);
    const int own = type->getInt("Level");
    // Linked once and never again. The expected level changes with each generate, so the item has
    // to work it out from the current world when asked.
    Item item;
    item.setLinkedEntry(type);
    for (int difficulty = 0; difficulty < worldDifficultyLevelCount; ++difficulty) {
        SCOPED_TRACE(difficulty);
        ASSERT_TRUE(generate("World", "Small", 7, difficulty));
        EXPECT_EQ(item.getLinkedLevel(),
                  own + GameRules::instance()->getDifficultyMonsterLevelStart(WorldDifficultyLevel(difficulty)));
    }
}

// A world modifier naming an object multiplies that entry's spawn chances on
// every level while it is active.
TEST_F(WorldGenerationTest, AWorldModifierScalesTheObjectChancesOfEveryLevel)
{
    // The starter wild area gets a chest spawn through an override, which gives the modifier an
    // entry to act on.
    loadStarterContent("ChestPlain { Type Chest  SpawnChance 1 }\n"
                       "AreaWildBaseChests overrides AreaWildBase { ChestSpawn ChestPlain }\n"
                       "ModifierMoreChests { Type WorldModifier  ObjectType ChestPlain  ObjectChanceMult 4 }\n");
    ASSERT_TRUE(generate("World", "Small", 7));
    const DatabaseEntry* plain = Database::instance()->getEntry("ChestPlain");
    // Adds up the chances of ChestPlain over the levels as they are at the time of the call, so
    // one lambda serves before, during and after the modifier.
    auto chance = [&]() {
        float sum = 0.0f;
        for (int id = 0; id < world().getLevelCount(); ++id)
            if (const Level* level = world().getLevel(id))
                for (const SimpleSpawnInfo* info : level->chestSpawns)
                    if (info->entry == plain)
                        sum += info->chance;
        return sum;
    };
    const float before = chance();
    // With a sum of 0 the comparison below would hold for any factor, as 4 times 0 is still 0.
    ASSERT_GT(before, 0.0f);
    std::unique_ptr<WorldModifier> modifier(
        WorldModifier::createFromEntry(Database::instance()->getEntry("ModifierMoreChests")));
    ASSERT_NE(modifier, nullptr);
    modifier->apply();
    EXPECT_FLOAT_EQ(chance(), 4.0f * before);
    modifier->remove();
    // Removing must undo the factor exactly as far as a float comparison can tell, leaving no
    // trace in the spawn lists.
    EXPECT_FLOAT_EQ(chance(), before);
}

}  // namespace
}  // namespace quellmoor_test
