/*
 * Checks a single level without generating a world: each test makes a Level on the stack, gives it
 * an index and an Area read from database entries, and drives it through its public members.
 * Starter content has to be loaded first, since the areas, monsters and spawn tables are all
 * looked up in the database. The spawn tests read the lists and weight totals that later random
 * draws rely on. The last two build the level's ground, once from a parsed block file and once
 * with no blocks at all.
 */
#include <limits>
#include <memory>

#include "tests/foundation/CapturedLog.h"

#include "rules/MonsterType.h"
#include "tests/world/AreaTestSupport.h"
#include "tests/world/WorldFixture.h"

namespace quellmoor_test {
namespace {

class LevelTest : public WorldFixture {
protected:
    // An Area read from its entry, owned by the test.
    Area& makeArea(const char* entry)
    {
        // Each Area is held by pointer, so the reference returned here, and the address a level
        // keeps in its area field, stay valid when the vector grows.
        areas.push_back(std::make_unique<Area>());
        areas.back()->load(Database::instance()->getEntry(entry));
        return *areas.back();
    }

    // Fixture members outlive the test body, so a Level local to a test is gone before the Area it
    // points to.
    std::vector<std::unique_ptr<Area>> areas;
};

// ChestSmall needs level 5 and ChestPlain has no minimum, so a level of difficulty 4 keeps just
// the second. AreaSpawnTest names no ObjectSpawn.
const char* const spawnEntries = R"(
ChestSmall
{
    Type Chest
    SpawnChance 2
    MinLevel 5
}
ChestPlain
{
    Type Chest
    SpawnChance 1
}
TrapSpike
{
    Type Trap
    SpawnChance 3
}
AreaSpawnTest
{
    Base AreaFenwood
    Type Area
    ChestSpawn ChestSmall
    ChestSpawn ChestPlain
    TrapSpawn TrapSpike
}
)";

TEST_F(LevelTest, MonsterTypesAreChosenOnceAndOnlyNormalOnes)
{
    loadStarterContent(spawnEntries);
    Level level;
    level.index = 0;
    level.area = &makeArea("AreaFenwood");
    // The fraction is dropped, not rounded: 5.7 gives difficulty 5.
    level.setDifficulty(5.7f);
    EXPECT_EQ(level.difficulty, 5);
    ASSERT_FALSE(level.monsterTypes.empty());
    Array<MonsterType*> chosen = level.monsterTypes;
    for (MonsterType* type : chosen) {
        EXPECT_EQ(type->Rarity, MonsterRarity::Normal);
        EXPECT_TRUE(level.canSpawnMonsterType(type));
    }
    // A second call moves the difficulty but must not choose again, so the list is compared with
    // the copy taken above.
    level.setDifficulty(9.0f);
    EXPECT_EQ(level.difficulty, 9);
    EXPECT_EQ(level.monsterTypes, chosen);
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(chosen.find(level.pickMonsterType()), -1);

    // No own types and no extra entries: nothing, without a draw.
    Level empty;
    empty.index = 1;
    EXPECT_EQ(empty.pickMonsterType(), nullptr);
}

TEST_F(LevelTest, ModifierSpawnsAreReusedAfterRemoval)
{
    loadStarterContent(spawnEntries);
    Level level;
    level.index = 0;
    level.area = &makeArea("AreaFenwood");
    level.setDifficulty(5.0f);
    ASSERT_FALSE(level.monsterTypes.empty());
    MonsterType* type = level.monsterTypes[0];
    // Only the addresses of these two matter: they stand for the owners of the spawns.
    int questA = 0, questB = 0;
    level.addModifierSpawnIfAllowed(type, 2.0f, &questA);
    level.addModifierSpawnIfAllowed(type, 2.0f, &questA);  // same owner and type: once
    int entries = level.modifierSpawns.count();
    EXPECT_GE(entries, 1);
    EXPECT_FLOAT_EQ(level.modifierSpawnsWeight, 2.0f * type->getSpawnChance() * float(entries));
    level.removeModifierSpawns(&questA);
    // Compared with a tolerance because adding and subtracting float weights can leave a small
    // remainder.
    EXPECT_NEAR(level.modifierSpawnsWeight, 0.0f, 1e-5f);
    level.addModifierSpawn(type, 1.0f, &questB);
    // The count is still what it was before the removal and slot 0 now belongs to questB, so the
    // new spawn took a freed slot instead of lengthening the list.
    EXPECT_EQ(level.modifierSpawns.count(), entries);
    EXPECT_EQ(level.modifierSpawns[0].owner, &questB);
}

TEST_F(LevelTest, SpawnListsFollowDifficultyAndScale)
{
    loadStarterContent(spawnEntries);
    Level level;
    level.index = 0;
    level.area = &makeArea("AreaSpawnTest");
    // Set directly, not through setDifficulty, so the lists are read by the explicit call that
    // follows.
    level.difficulty = 4;
    level.readSpawnInfo();
    ASSERT_EQ(level.chestSpawns.count(), 1);
    EXPECT_EQ(level.getRandomChestSpawn(), Database::instance()->getEntry("ChestPlain"));
    EXPECT_FLOAT_EQ(level.trapSpawnTotal, 3.0f);
    // Scaling changes the total along with the entry: 3 times 2 gives 6.
    level.scaleSpawnChance(Database::instance()->getEntry("TrapSpike"), 2.0f);
    EXPECT_FLOAT_EQ(level.trapSpawnTotal, 6.0f);
    EXPECT_EQ(level.getRandomObjectSpawn(), nullptr);
}

// A table naming entries of another kind, or a weight that is negative or not
// finite, loses that entry only, with a log line each; the rest still spawns.
TEST_F(LevelTest, SpawnListsLeaveOutEntriesOfTheWrongKindOrWeight)
{
    // 1e39 is beyond the largest float, about 3.4e38, so these weights stand for plus and minus
    // infinity.
    loadStarterContent(R"(
ChestGood { Type Chest  SpawnChance 2 }
ChestNegative { Type Chest  SpawnChance -1 }
ChestInfinite { Type Chest  SpawnChance 1e39 }
ChestNegativeInfinite { Type Chest  SpawnChance -1e39 }
TrapGood { Type Trap  SpawnChance 1 }
ObjectGood { Type Object  SpawnChance 1 }
LooseDagger { Type Item  SpawnChance 1 }
AreaHostileSpawns
{
    Base AreaFenwood
    Type Area
    ChestSpawn AreaFenwood
    ChestSpawn MonsterFenHoundWhelp
    ChestSpawn LooseDagger
    ChestSpawn ChestNegative
    ChestSpawn ChestInfinite
    ChestSpawn ChestNegativeInfinite
    ChestSpawn TrapGood
    ChestSpawn ChestGood
    TrapSpawn ChestGood
    TrapSpawn TrapGood
    ObjectSpawn LooseDagger
    ObjectSpawn ObjectGood
}
)");
    CapturedLog log;
    Level level;
    level.index = 0;
    level.area = &makeArea("AreaHostileSpawns");
    level.difficulty = 4;
    level.readSpawnInfo();
    DatabaseEntry* good = Database::instance()->getEntry("ChestGood");
    ASSERT_EQ(level.chestSpawns.count(), 1);
    EXPECT_FLOAT_EQ(level.chestSpawnTotal, 2.0f);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(level.getRandomChestSpawn(), good);
    ASSERT_EQ(level.trapSpawns.count(), 1);
    EXPECT_EQ(level.getRandomTrapSpawn(), Database::instance()->getEntry("TrapGood"));
    ASSERT_EQ(level.objectSpawns.count(), 1);
    EXPECT_EQ(level.getRandomObjectSpawn(), Database::instance()->getEntry("ObjectGood"));
    int leftOut = 0;
    for (const auto& line : log.lines)
        leftOut += line.text.find("left out") != -1;
    // Seven chest lines (three of other kinds, three bad weights, one trap), one trap line and one
    // object line: 7 + 1 + 1 = 9.
    EXPECT_EQ(leftOut, 9);

    // A multiplier that is not finite leaves the weights as they were.
    level.scaleSpawnChance(good, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(level.chestSpawnTotal, 2.0f);
}

TEST_F(LevelTest, AreaResourceGivesBlocksFlagsAndOpenPositions)
{
    loadStarterContent("AreaNarrow\n{\n    Base AreaFenwood\n    Type Area\n    MaxBlockWidth 3\n}\n");
    GameRules* rules = GameRules::instance();
    // Declared before the level, so it is destroyed after the level that uses it.
    AreaResource resource(rules->BlockTileWidth, rules->BlockTileHeight);
    ASSERT_TRUE(parseArea(resource, areaText({BlockText("closed", "closed", "closed", "closed", "s 1 15 0 1 1 1 1")},
                                             rules->BlockTileWidth, rules->BlockTileHeight)));
    Level level;
    level.index = 0;
    level.area = &makeArea("AreaNarrow");
    level.seed = 99;
    level.useAreaResource(&resource);
    ASSERT_TRUE(level.isGenerated());
    // The file holds one block, so index 0 is the only one a cell can be given.
    EXPECT_EQ(level.getBlockAt(0), 0);
    EXPECT_FALSE(level.isBlockEmpty(0, 0));
    EXPECT_TRUE(level.isBlockReachable(2, 2));
    EXPECT_TRUE(level.isSpecialRoomBlock(0));
    EXPECT_TRUE(level.hasHouseAt(5));
    EXPECT_FALSE(level.isSpecialRoomBlock(-1));
    // The block's flag forces monsters even where the chance would not.
    EXPECT_GT(level.rollMonsterCount(0, false, 1.0f), 0);
    // MaxBlockWidth 3 keeps open ground within the first three block columns; the bound allows one
    // grid cell more.
    for (int i = 0; i < 100; ++i) {
        Position p = level.getRandomOpenPosition();
        EXPECT_EQ(p.level, 0);
        EXPECT_LT(p.x, 3.0f * rules->blockWidth + rules->GridSize);
    }
}

TEST_F(LevelTest, LevelWithoutReachableBlocksStillAnswersAPosition)
{
    loadStarterContent();
    Level level;
    level.index = 0;
    level.area = &makeArea("AreaFenwood");
    // Acquired without a resource manager: built without blocks, nothing reachable.
    level.acquire(5);
    level.prepare();
    ASSERT_TRUE(level.isGenerated());
    EXPECT_FALSE(level.isBlockReachable(0, 0));
    EXPECT_TRUE(level.isCellBlocked(40, 40));
    EXPECT_TRUE(level.isCellSightBlocked(40, 40));
    // With no open cell to find, the answer must still be a point inside the level, x from 0 up to
    // but not including the level width.
    Position p = level.getRandomOpenPosition();
    EXPECT_EQ(p.level, 0);
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LT(p.x, worldGrid().levelWidth);
    Position inBlock = level.getRandomBlockPosition(1, 2);
    EXPECT_EQ(inBlock.level, 0);
    // Released under the same number it was acquired with; no other holder remains, so the level
    // unloads.
    level.release(5);
    EXPECT_FALSE(level.isLoaded());
}

}  // namespace
}  // namespace quellmoor_test
