/*
 * Checks monster types from loading through to choosing one for a level. The fixture loads a small
 * family of rats and mice, and createRules reads each type, ties it to its archetype and then
 * links the types to each other by name. The tests follow those steps: the values read, the links,
 * the fallbacks to the archetype, the shift by world difficulty and the choice by level. Two tests
 * stand apart from the fixture: one expects the program to end over a missing archetype, the other
 * loads the starter content.
 */
#include "rules/MonsterType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "foundation/Random.h"
#include "game/GameLinks.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterBaseInfo.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/RulesTestDatabase.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::RulesTestDatabase;

// The entries depend on each other. Rat names types that stand later in the text, RatKing,
// RatQueen and RatBoss inherit its Level of 5, and Pup inherits Mouse's Level of 0, which leaves
// its own 12 to 14 in force. OrphanBase is BaseOnly, so it can be inherited from but becomes no
// type. No start level is given here for Legendary.
const char* const typeText = R"(
GameSystemHarder overrides GameSystem
{
    DifficultyMonsterLevelStartNormal 1
    DifficultyMonsterLevelStartChampion 10
    DifficultyMonsterLevelStartElite 20
}
Beast
{
    Type MonsterArchetype
    InitChance 0.5
    SpawnChance 2
    XpMult 1.5
    FactionName Wilds
    QuestItemName Tooth
}
Rat
{
    Type MonsterType
    Archetype Beast
    Name Rat
    Rarity Common
    Level 5
    MinLevel 1
    MaxLevel 9
    UniqueVersion ratking
    UniqueVersion Nobody
    UniqueVersion RatQueen
    LegendVersion Nobody
    NonQuestVersion Mouse
    ParentMonsterType Mouse
    ChildMonsterType Pup
    RandomModelName rat1
    RandomModelName rat2
}
Mouse
{
    Type MonsterType
    Archetype Beast
    Name Mouse
    Rarity normal
    Level 0
    MinLevel 1
    MaxLevel 9
    SpawnChance 0.5
    FactionName Vermin
    MinPersonalities 2
    MaxPersonalities 4
}
Pup
{
    Base Mouse
    Name Pup
    Rarity Mythic
    MinLevel 12
    MaxLevel 14
}
RatKing
{
    Base Rat
    Name "Rat King"
    Rarity Unique
    MaxLevel 30
}
RatQueen
{
    Base Rat
    Name "Rat Queen"
    Rarity Legend
    RandomModelName queen
}
RatBoss
{
    Base Rat
    Name "Big Rat"
    Rarity Boss
}
OrphanBase
{
    Type MonsterType
    BaseOnly 1
    Archetype Beast
}
Orphan
{
    Base OrphanBase
    Name Orphan
    Rarity Unique
}
)";

class MonsterTypeTest : public ::testing::Test {
protected:
    void SetUp() override { RulesTestDatabase::createRules(); }

    static MonsterType* find(const char* name) { return GameRules::instance()->findMonsterType(name); }

    // The order of these two members matters: the log has to be capturing before the database
    // loads its text, and it has to outlive the database.
    CapturedLog log;
    RulesTestDatabase database{typeText};
};

TEST_F(MonsterTypeTest, LevelRangeAndReadValues)
{
    const MonsterType* rat = find("Rat");
    const MonsterType* mouse = find("Mouse");
    ASSERT_NE(rat, nullptr);
    ASSERT_NE(mouse, nullptr);
    // A positive Level fixes the range; otherwise MinLevel and MaxLevel.
    EXPECT_EQ(rat->MinLevel, 5);
    // Rat also gives MinLevel 1 and MaxLevel 9, and both are overruled by its Level of 5. Mouse
    // has Level 0, which counts as not given.
    EXPECT_EQ(rat->MaxLevel, 5);
    EXPECT_EQ(mouse->MinLevel, 1);
    EXPECT_EQ(mouse->MaxLevel, 9);
    EXPECT_EQ(mouse->MinPersonalities, 2);
    EXPECT_EQ(mouse->MaxPersonalities, 4);
    EXPECT_TRUE(mouse->hasPersonalities());
    EXPECT_FALSE(rat->hasPersonalities());
    EXPECT_EQ(rat->index, 0);
    EXPECT_EQ(mouse->index, 1);
    EXPECT_EQ(rat->getEntry(), RulesTestDatabase::entry("Rat"));
    EXPECT_EQ(rat->archetype, GameRules::instance()->findMonsterArchetype("Beast"));
    // RandomModelName takes the base entry's values only when the chain gives none.
    EXPECT_EQ(rat->RandomModelName, (Array<String>{"rat1", "rat2"}));
    EXPECT_EQ(find("RatKing")->RandomModelName, (Array<String>{"rat1", "rat2"}));
    // The queen's own value replaces Rat's two models instead of being put in front of them,
    // unlike an archetype's Skill list, where the base values are appended.
    EXPECT_EQ(find("RatQueen")->RandomModelName, (Array<String>{"queen"}));
}

TEST_F(MonsterTypeTest, RarityAndTheNamesOfNamedMonsters)
{
    EXPECT_EQ(find("Rat")->Rarity, MonsterRarity::Common);
    EXPECT_EQ(find("Mouse")->Rarity, MonsterRarity::Normal);
    // Mythic is no rarity: the type still loads, as Normal, and the log gets one error.
    EXPECT_EQ(find("Pup")->Rarity, MonsterRarity::Normal);
    EXPECT_NE(log.errors().find("Unknown MonsterRarity name Mythic\n"), -1);
    // Unique, Legend and Boss types keep their base entry's name.
    EXPECT_EQ(find("RatKing")->baseName, "Rat");
    EXPECT_EQ(find("RatQueen")->baseName, "Rat");
    EXPECT_EQ(find("RatBoss")->baseName, "Rat");
    // Pup has a base entry as well, but its rarity is Normal, and an ordinary type records no base
    // name.
    EXPECT_EQ(find("Pup")->baseName, "");
    EXPECT_TRUE(find("RatKing")->isUnique());
    EXPECT_TRUE(find("RatQueen")->isLegend());
}

TEST_F(MonsterTypeTest, TheLinkPassResolvesNamesIgnoringCase)
{
    MonsterType* rat = find("Rat");
    // The text writes "ratking" in lower case and lists Nobody between the two good names. The
    // unknown one leaves no null behind, so the list closes up and keeps the order of the text.
    EXPECT_EQ(rat->uniqueVersions, (Array<MonsterType*>{find("RatKing"), find("RatQueen")}));
    EXPECT_NE(log.errors().find("Unknown monster type Nobody!\n"), -1);
    EXPECT_EQ(rat->legendVersion, nullptr);  // unknown: silently none
    EXPECT_EQ(rat->nonQuestVersion, find("Mouse"));
    EXPECT_EQ(rat->parentType, find("Mouse"));
    EXPECT_EQ(rat->childType, find("Pup"));
    EXPECT_EQ(rat->baseType, nullptr);
    EXPECT_EQ(find("Mouse")->uniqueVersions, Array<MonsterType*>());
    // With no unique versions there is nothing to draw, and the result is null; callers have to
    // check for it.
    EXPECT_EQ(find("Mouse")->getRandomUniqueVersion(), nullptr);
    std::set<MonsterType*> drawn;
    for (int i = 0; i < 100; ++i)
        drawn.insert(rat->getRandomUniqueVersion());
    EXPECT_EQ(drawn, (std::set<MonsterType*>{find("RatKing"), find("RatQueen")}));
}

TEST_F(MonsterTypeTest, NormalVersionOfNamedMonsters)
{
    EXPECT_EQ(find("RatKing")->getNormalVersion(), find("Rat"));
    EXPECT_EQ(find("RatQueen")->getNormalVersion(), find("Rat"));
    EXPECT_EQ(find("Rat")->getNormalVersion(), find("Rat"));
    // A boss has a baseName like the unique and legend types, yet it counts as its own normal
    // version. Only those two rarities lead back to the base.
    EXPECT_EQ(find("RatBoss")->getNormalVersion(), find("RatBoss"));
    // A base entry that is no monster type of its own gives none.
    EXPECT_EQ(find("Orphan")->getNormalVersion(), nullptr);
}

TEST_F(MonsterTypeTest, ChancesAndFactionFallBackToTheArchetype)
{
    const MonsterType* rat = find("Rat");
    const MonsterType* mouse = find("Mouse");
    // Rat sets no chance itself and takes the 2 of Beast, while Mouse's own 0.5 wins over it. The
    // faction name below follows the same rule.
    EXPECT_FLOAT_EQ(rat->getSpawnChance(), 2.0f);
    EXPECT_FLOAT_EQ(mouse->getSpawnChance(), 0.5f);
    EXPECT_FLOAT_EQ(rat->getInitChance(), 0.5f);
    EXPECT_FLOAT_EQ(rat->getXpMult(), 1.5f);
    EXPECT_TRUE(rat->hasQuestItemName());
    EXPECT_EQ(rat->getFactionName(), "Wilds");
    EXPECT_EQ(mouse->getFactionName(), "Vermin");
    // A type that was never loaded has no archetype to fall back to, so the getters must do
    // without one and give 0 or an empty string. Its index of -1 marks no place in the rules'
    // list.
    MonsterType lone;
    EXPECT_EQ(lone.getSpawnChance(), 0.0f);
    EXPECT_EQ(lone.getInitChance(), 0.0f);
    EXPECT_EQ(lone.getFactionName(), "");
    EXPECT_EQ(lone.index, -1);
}

TEST_F(MonsterTypeTest, WorldDifficultyShiftsTheLevelRange)
{
    const MonsterType* mouse = find("Mouse");
    struct Case {
        WorldDifficultyLevel difficulty;
        int minApplied, minPlain, max;
    };
    // The shift is the difficulty's start level minus 1, added to both ends of Mouse's range of 1
    // to 9. Champion starts at 10, so the range becomes 10 to 18; Elite starts at 20 and gives 20
    // to 28. Passing false to getMinLevel leaves the minimum at 1 whatever the difficulty.
    const Case cases[] = {
        {WorldDifficultyLevel::Normal, 1, 1, 9},
        {WorldDifficultyLevel::Champion, 10, 1, 18},
        {WorldDifficultyLevel::Elite, 20, 1, 28},
        {WorldDifficultyLevel::Legendary, 0, 1, 8},  // start 0: one below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.difficulty));
        EXPECT_EQ(mouse->getMinLevel(true, c.difficulty), c.minApplied);
        EXPECT_EQ(mouse->getMinLevel(false, c.difficulty), c.minPlain);
        EXPECT_EQ(mouse->getMaxLevel(c.difficulty), c.max);
    }
    // No world runs: Normal.
    EXPECT_EQ(mouse->getMinLevel(true), 1);
    EXPECT_EQ(mouse->getMaxLevel(), 9);

    // A running Elite world moves the range; a difficulty out of range reads as Normal.
    static int runningDifficulty = 0;
    // The difficulty and the world are static because a local class and a lambda without captures
    // cannot use the ordinary local variables around them.
    struct DifficultWorld : QuietWorld {
        int getWorldDifficulty() const override { return runningDifficulty; }
    };
    static DifficultWorld world;
    setRunningWorldLookup([]() -> WorldAccess* { return &world; });
    runningDifficulty = int(WorldDifficultyLevel::Elite);
    EXPECT_EQ(mouse->getMinLevel(true), 20);
    EXPECT_EQ(mouse->getMaxLevel(), 28);
    runningDifficulty = 7;
    EXPECT_EQ(mouse->getMinLevel(true), 1);
    // The lookup is shared by the whole program and would outlast this test, so it is taken away
    // again; otherwise later tests would go on seeing this world.
    setRunningWorldLookup(nullptr);
}

TEST_F(MonsterTypeTest, ArchetypesChooseOnlyOrdinaryTypesByLevel)
{
    const MonsterArchetype* beast = GameRules::instance()->findMonsterArchetype("Beast");
    ASSERT_NE(beast, nullptr);
    // Unique and Legend types never join; Boss and the rest do, in order.
    Array<MonsterType*> types;
    beast->getMonsterTypes(types);
    // The types come in the order of the text. Orphan is missing as well, because its rarity is
    // Unique.
    EXPECT_EQ(types, (Array<MonsterType*>{find("Rat"), find("Mouse"), find("Pup"), find("RatBoss")}));

    Array<MonsterType*> fitting;
    beast->getMonsterTypesForLevel(5, fitting);
    EXPECT_EQ(fitting, (Array<MonsterType*>{find("Rat"), find("Mouse"), find("RatBoss")}));
    // The same array is passed again and must be emptied by each call: at level 13 only Pup is
    // left, with nothing over from level 5.
    beast->getMonsterTypesForLevel(13, fitting);
    EXPECT_EQ(fitting, (Array<MonsterType*>{find("Pup")}));
    // Champion moves every range up by 9.
    beast->getMonsterTypesForLevel(14, WorldDifficultyLevel::Champion, fitting);
    // At level 14 under Champion, Rat and RatBoss stand at 5 + 9 = 14 and Mouse at 10 to 18, while
    // Pup has moved up to 21 to 23.
    EXPECT_EQ(fitting, (Array<MonsterType*>{find("Rat"), find("Mouse"), find("RatBoss")}));
    // Level 11 falls into the gap between Mouse, which ends at 9, and Pup, which starts at 12.
    beast->getMonsterTypesForLevel(11, fitting);
    EXPECT_TRUE(fitting.empty());

    EXPECT_EQ(beast->getRandomMonsterTypeForLevel(11), nullptr);
    // RatKing's MaxLevel of 30 does not help here, since unique types are not among the
    // archetype's choices.
    EXPECT_EQ(beast->getRandomMonsterTypeForLevel(30), nullptr);
    for (int i = 0; i < 50; ++i) {
        // Mouse is the one ordinary type whose range holds level 7, so every draw has to give it.
        const MonsterType* picked = beast->getRandomMonsterTypeForLevel(7);
        ASSERT_NE(picked, nullptr);
        EXPECT_FALSE(picked->isUnique() || picked->isLegend());
        EXPECT_EQ(picked, find("Mouse"));
    }
}

TEST(MonsterTypeDeathTest, AMissingArchetypeEndsTheProgram)
{
    // In this style the child process starts the test program afresh instead of continuing from a
    // fork, which is more dependable when threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The three cases are a name in the wrong case, an unknown name and no Archetype key at all.
    // The first shows that archetypes are matched exactly here, although the links between types
    // ignore case.
    for (const char* archetypeLine : {"    Archetype beast\n", "    Archetype Nowhere\n", ""}) {
        const std::string text = std::string("Beast\n{\n    Type MonsterArchetype\n}\n"
                                             "Lost\n{\n    Type MonsterType\n    Rarity Normal\n") +
                                 archetypeLine + "}\n";
        // The indent, the key and the space after it make 4 + 9 + 1 = 14 characters, so substr(14)
        // leaves the name with its line break, which is cut off below. For the missing key a lone
        // line break stands in, and the expected name becomes empty.
        const std::string archetypeName = *archetypeLine ? std::string(archetypeLine).substr(14) : "\n";
        const std::string expected = "Missing monster archetype " + archetypeName.substr(0, archetypeName.size() - 1) +
                                     "!";
        // The block runs in the child process, so the variables it unsets and the database it
        // creates do not touch this one. The child has to exit with code 1 and write the expected
        // text to its error output.
        EXPECT_EXIT(
            {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                RulesTestDatabase database(text);
                RulesTestDatabase::createRules();
            },
            ::testing::ExitedWithCode(1), expected)
            << archetypeLine;
    }
}

// The starter content loads the way start-up loads it, without a complaint.
TEST(MonsterStarterContentTest, LoadsCleanly)
{
    // Capturing starts before anything is created, so a complaint from any stage of loading
    // reaches the check at the end.
    CapturedLog log;
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    PlatformSystem::instance()->setExpansionPresent(1);
    ColorSystem::create();
    Database::create();
    int index = 0;
    // Each file is loaded as a database of its own with the next index, and GameRules is created
    // only when all four are in, because it builds its records from the loaded entries.
    for (const char* file : {"core.gdb", "classes.gdb", "chats.gdb", "monsters.gdb"}) {
        std::ifstream in(std::string(quellmoor_test::sourceDir()) + "/Assets/Database/" + file);
        ASSERT_TRUE(in) << file;
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        Database::instance()->loadSubDatabaseText(file, index++, -1, content.data(), int(content.size()));
    }
    GameRules::create();
    GameRules* rules = GameRules::instance();

    ASSERT_GE(rules->getNumMonsterArchetypes(), 3);
    const int generic = rules->getGenericMonsterClassIndex();
    bool anyVendor = false;
    for (int i = 0; i < rules->getNumMonsterArchetypes(); ++i) {
        const MonsterArchetype* archetype = rules->getMonsterArchetype(i);
        SCOPED_TRACE(archetype->name);
        EXPECT_EQ(archetype->classIndex, generic);
        EXPECT_FALSE(archetype->ModelName.empty());
        EXPECT_GT(archetype->BaseSpeed, 0);
        EXPECT_GT(archetype->InitChance, 0.0f);
        EXPECT_GT(archetype->SpawnChance, 0.0f);
        EXPECT_GT(archetype->Scale, 0.0f);
        EXPECT_GT(archetype->Radius, 0.0f);
        // NPCs must have something to say, and at least one of them has to be a basic vendor; the
        // flag gathers that over the whole loop.
        if (archetype->Npc) {
            anyVendor = anyVendor || archetype->npcType == NpcType::VendorBasic;
            EXPECT_FALSE(archetype->npcChats.empty());
        }
    }
    EXPECT_TRUE(anyVendor);
    ASSERT_NE(rules->getMonsterBaseInfo(generic), nullptr);
    EXPECT_GT(rules->getMonsterBaseInfo(generic)->getAttribute(0, 1), 0);
    // Some type fits every level from 1 to 12.
    for (int level = 1; level <= 12; ++level)
        EXPECT_GT(rules->countMonsterTypesAtLevel(level, 0), 0) << level;
    EXPECT_NE(rules->findMonsterType("MonsterGorrowTheSunken"), nullptr);
    // The named monster's Base has to lead to a type that was itself loaded, or this would be
    // null, as it is for Orphan above.
    EXPECT_EQ(rules->findMonsterType("MonsterGorrowTheSunken")->getNormalVersion(),
              rules->findMonsterType("MonsterMireShambler"));
    for (const auto& line : log.lines)
        EXPECT_TRUE(line.kind != 'e' && line.kind != 'w') << line.text;

    // There is no fixture to clean up here. The systems go in the reverse order of their creation,
    // so none is destroyed while a later one may still refer to it.
    GameRules::destroy();
    Database::destroy();
    ColorSystem::destroy();
    PlatformSystem::destroyInstance();
}

}  // namespace
