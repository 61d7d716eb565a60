/*
 * Builds small text databases, runs the rules' version check, their GameSystem step or the whole
 * create on them, and compares the lists, totals and generated entries that result. Text must be
 * in the database before the rules read it, because create fills its lists from the entries
 * present at that moment. The fixture supplies the loading and lookup helpers, while the death
 * test sets up its own platform and database. Two text blocks, definitions and items, feed several
 * cases, and the expected counts, indices and sums follow from them, so a new entry there shifts
 * the numbers in more than one test.
 */
#include "rules/GameRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ai/Activity.h"
#include "ai/Crime.h"
#include "ai/Personality.h"
#include "quests/QuestDefinition.h"
#include "rules/CharacterClass.h"
#include "rules/CovenantTrait.h"
#include "rules/MonsterType.h"
#include "skills/SkillDefinition.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/GameRulesFixture.h"

namespace {

using quellmoor_test::GameRulesFixture;

class GameRulesTest : public GameRulesFixture {};

TEST_F(GameRulesTest, VersionMustMatchAsTextAndExpansionMinimumsMustNotExceedIt)
{
    // Version is compared as text: a trailing space or an extra zero fails although the number is
    // equal. The expansion limit is inclusive, so a minimum of 1.025 passes against version 1.025
    // while 1.03 fails.
    const struct {
        const char* keys;
        bool passes;
    } cases[] = {
        {"Version \"1.025\"\n", true},
        {"Version \"1.025\"\nExpansionMinVersion1 1.02\n", true},
        {"Version \"1.025\"\nExpansionMinVersion1 1.025\n", true},
        {"Version \"1.025\"\nExpansionMinVersion1 1.03\n", false},
        {"Version \"1.025\"\nExpansionMinVersion1 1.0\nExpansionMinVersion2 2.0\n", false},
        // The keys are read in turn: without the first, the second is never read.
        {"Version \"1.025\"\nExpansionMinVersion2 2.0\n", true},
        {"Version \"1.025 \"\n", false},
        {"Version \"1.0250\"\n", false},
        {"Version 1.02\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // A fresh database for each round keeps the GameSystem entry of the round before from
        // being found.
        Database::destroy();
        Database::create();
        load(gameSystem(c.keys));
        GameRules rules;
        EXPECT_EQ(rules.checkVersion(), c.passes) << c.keys;
    }

    // Here the database holds an entry, but none called GameSystem. The empty string in the table
    // above differs: there the entry exists and merely lacks a Version key.
    Database::destroy();
    Database::create();
    load("Other\n{\n}\n");
    GameRules rules;
    EXPECT_FALSE(rules.checkVersion()) << "no GameSystem entry";
}

TEST_F(GameRulesTest, CheckVersionKeepsTheDatabaseVersion)
{
    load(gameSystem("Version \"1.025\"\n"));
    GameRules rules;
    // checkVersion itself stores the text in Version; loadGameSystem has not run at this point.
    ASSERT_TRUE(rules.checkVersion());
    EXPECT_EQ(rules.Version, "1.025");
}

TEST(GameRulesDeathTest, AnotherDatabaseVersionEndsTheProgram)
{
    // The threadsafe style starts the test binary again for the child process, so the statement
    // below has to build its own platform and database. It clears both display variables first, so
    // that no X11 or Wayland display is found through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            PlatformSystem::setInstance(new LinuxPlatformSystem());
            Database::create();
            const std::string text = "GameSystem\n{\n    Version \"1.024\"\n}\n";
            Database::instance()->loadSubDatabaseText("test.gdb", 0, -1, text.data(), int(text.size()));
            GameRules::create();
        },
        ::testing::ExitedWithCode(1),
        "Version mismatch! Please apply the latest patch \\(even if you have applied it before\\)\\. "
        "Note: some mods can also cause this issue\\.");
}

// The order and spelling matter. SkillSlash names its sub-skills before SkillParry is defined,
// once in lower case and once with a name that has no entry. ClassWarrior gets its Type from the
// BaseOnly ClassAbstract. The chances add up to 2 + 3 = 5 for quests, 1 + 0.5 = 1.5 for events and
// 1.5 + 2.5 = 4 for personalities.
const char* const definitions = R"(
SkillSlash
{
    Type Skill
    Skill skillparry
    Skill SkillNowhere
}
SkillParry
{
    Type Skill
}
TreeBlades
{
    Type SkillTree
    Name Blades
}
ClassAbstract
{
    Type Class
    BaseOnly 1
}
ClassWarrior
{
    Base ClassAbstract
    Name Warrior
}
ClassMonsterGeneric
{
    Type Class
    Name Creature
}
ClassScout
{
    Type Class
    Name Scout
}
TraitBrave
{
    Type CovenantTrait
}
TraitGreedy
{
    Type CovenantTrait
}
QuestHunt
{
    Type Quest
    RandomQuestChance 2
    RandomEventChance 1
}
QuestFetch
{
    Type Quest
    RandomQuestChance 3
    RandomEventChance 0.5
}
Calm
{
    Type Personality
    SpawnChance 1.5
}
Fiery
{
    Type Personality
    SpawnChance 2.5
}
Fishing
{
    Type Activity
}
Theft
{
    Type Crime
}
Beast
{
    Type MonsterArchetype
    Class ClassScout
    InitChance 1
    SpawnChance 1
}
Wolf
{
    Type MonsterType
    Archetype Beast
    Rarity Normal
    MinLevel 1
    MaxLevel 5
}
Bear
{
    Type MonsterType
    Archetype Beast
    Rarity Normal
    MinLevel 3
    MaxLevel 9
}
)";

TEST_F(GameRulesTest, CreateLoadsEveryListInDatabaseOrderWithIndices)
{
    // The GameSystem entry has to be there as well, because create ends the program when the
    // version does not match.
    load(gameSystem(basicKeys) + definitions);
    GameRules::create();
    GameRules* first = GameRules::instance();
    ASSERT_NE(first, nullptr);

    // The assertion stops the test on a wrong count, since the loop below indexes the list.
    ASSERT_EQ(rules().classes.count(), 3) << "BaseOnly entries are skipped";
    const char* classNames[] = {"ClassWarrior", "ClassMonsterGeneric", "ClassScout"};
    for (int i = 0; i < 3; ++i) {
        // The skipped ClassAbstract takes up no index, so ClassWarrior, second in the text, gets
        // 0.
        EXPECT_EQ(rules().classes[size_t(i)]->getEntryName(), classNames[i]);
        EXPECT_EQ(rules().classes[size_t(i)]->index, i);
    }
    EXPECT_EQ(rules().getGenericMonsterClassIndex(), 1);
    ASSERT_EQ(rules().covenantTraits.count(), 2);
    EXPECT_EQ(rules().covenantTraits[0]->index, 0);
    EXPECT_EQ(rules().covenantTraits[1]->index, 1);
    ASSERT_EQ(rules().monsterTypes.count(), 2);
    EXPECT_EQ(rules().monsterTypes[0]->getEntryName(), "Wolf");
    EXPECT_EQ(rules().monsterTypes[0]->index, 0);
    EXPECT_EQ(rules().monsterTypes[1]->index, 1);
    EXPECT_EQ(rules().monsterArchetypes.count(), 1);
    // Beast names just ClassScout, yet the infos follow the class list and not the archetypes,
    // hence 3 and not 1.
    EXPECT_EQ(rules().monsterBaseInfos.count(), 3) << "one per class";
    EXPECT_EQ(rules().skillTrees.count(), 1);

    EXPECT_FLOAT_EQ(rules().totalRandomQuestChance, 5.0f);
    EXPECT_FLOAT_EQ(rules().totalRandomEventChance, 1.5f);
    EXPECT_FLOAT_EQ(rules().totalPersonalitySpawnChance, 4.0f);
    EXPECT_EQ(rules().activities.count(), 1);
    EXPECT_EQ(rules().crimes.count(), 1);

    // Sub-skills resolve once every skill exists; unknown names are skipped.
    const SkillDefinition* slash = rules().findSkill("SkillSlash");
    ASSERT_NE(slash, nullptr);
    // The entry writes skillparry, so the lookup has to ignore case; of the two names listed, one
    // is left.
    ASSERT_EQ(slash->getEnhancedSkills().count(), 1);
    EXPECT_EQ(slash->getEnhancedSkills()[0], rules().findSkill("SkillParry"));

    // A second create changes nothing.
    GameRules::create();
    // The same pointer and an unchanged count show that the lists were neither rebuilt nor filled
    // twice.
    EXPECT_EQ(GameRules::instance(), first);
    EXPECT_EQ(rules().classes.count(), 3);
}

// Shut-down destroys the database before the rules: no record may read its
// entry while it is deleted.
TEST_F(GameRulesTest, RulesOutliveTheirDatabaseAtShutDown)
{
    load(gameSystem(basicKeys) + definitions);
    GameRules::create();
    Database::destroy();
    GameRules::destroy();
    EXPECT_EQ(GameRules::instance(), nullptr);
    // Destroying again with no instance left must be harmless.
    GameRules::destroy();
}

TEST_F(GameRulesTest, ADatabaseWithoutDefinitionsGivesEmptyListsAndZeroTotals)
{
    load(gameSystem(basicKeys));
    GameRules::create();
    EXPECT_TRUE(rules().skills.empty());
    EXPECT_TRUE(rules().classes.empty());
    EXPECT_TRUE(rules().monsterBaseInfos.empty());
    EXPECT_TRUE(rules().questDefinitions.empty());
    EXPECT_TRUE(rules().personalities.empty());
    EXPECT_EQ(rules().totalRandomQuestChance, 0.0f);
    EXPECT_EQ(rules().totalRandomEventChance, 0.0f);
    EXPECT_EQ(rules().totalPersonalitySpawnChance, 0.0f);
}

TEST_F(GameRulesTest, WithoutAGameSystemEntryNothingOfItsStepIsLoaded)
{
    // The quests, personalities and crimes are in the database, yet their lists must stay empty.
    // The step is called directly because checkVersion fails without a GameSystem entry.
    load(definitions);
    GameRules rules;
    rules.loadGameSystem();
    EXPECT_EQ(rules.gameSystemEntry, nullptr);
    EXPECT_TRUE(rules.questDefinitions.empty());
    EXPECT_TRUE(rules.personalities.empty());
    EXPECT_TRUE(rules.crimes.empty());
    // With a null gameSystemEntry, getString has to return empty text and not follow the pointer.
    EXPECT_EQ(rules.getString("Version"), "");
}

TEST_F(GameRulesTest, ClassKeyIsTheEntryNameWithoutClass)
{
    load(gameSystem(basicKeys) + definitions);
    GameRules::create();
    // The leading Class is cut off, so ClassWarrior gives Warrior. With three classes, 3 is the
    // first index past the end; it and -1 give empty text.
    EXPECT_EQ(rules().getClassKey(0), "Warrior");
    EXPECT_EQ(rules().getClassKey(1), "MonsterGeneric");
    EXPECT_EQ(rules().getClassKey(3), "");
    EXPECT_EQ(rules().getClassKey(-1), "");
}

// Sword is the plain item. The other four have quality names too, but each carries a mark
// (Artifact, Unique, Legendary or Set) that keeps it from getting quality variants.
const char* const items = R"(
Sword
{
    Type Item
    ItemLevel 1
    Weight 7
    QualityPoor Dull
    QualityExcellent Keen
}
Relic
{
    Type Item
    Artifact 1
    QualityPoor Dull
}
Crown
{
    Type Item
    Unique 1
    QualityPoor Dull
}
Circlet
{
    Type Item
    Legendary 1
    QualityGood Fine
}
Helm
{
    Type Item
    Set Ironclad
    QualityGood Fine
}
)";

TEST_F(GameRulesTest, ItemQualitiesAndArtifactsGetVariantEntries)
{
    load(gameSystem(basicKeys));
    // The items go into a sub-database of their own, loaded with 1 and 2. The next case puts the
    // same text beside the GameSystem entry and gets no variants.
    load(items, 1, 2, "items.gdb");
    // Counted after both loads and before create, so the difference is what create adds.
    const int entriesBefore = Database::instance()->getEntryCount();
    GameRules::create();

    const DatabaseEntry* dull = entry("Sword-Dull");
    ASSERT_NE(dull, nullptr);
    EXPECT_TRUE(dull->isMadeAtRunTime());
    // The item is the variant's base, which is how Weight 7 is found without being copied by hand
    // into the expected keys.
    EXPECT_EQ(dull->getBase(), entry("Sword"));
    EXPECT_EQ(dull->getString("QualityName"), "Dull");
    EXPECT_EQ(dull->getInt("ItemLevel"), 1) << "1 - 1 is raised to 1";
    EXPECT_EQ(dull->getInt("Weight"), 7) << "the rest comes from the item";
    EXPECT_EQ(dull->getType(), DatabaseEntryType::Item);
    const DatabaseEntry* keen = entry("Sword-Keen");
    ASSERT_NE(keen, nullptr);
    EXPECT_EQ(keen->getInt("ItemLevel"), 3);

    const DatabaseEntry* legendary = entry("Relic-Legendary");
    ASSERT_NE(legendary, nullptr);
    // The variant needs its own false here, or it would inherit Artifact 1 from Relic.
    EXPECT_FALSE(legendary->getBool("Artifact"));
    EXPECT_TRUE(legendary->getBool("Legendary"));
    EXPECT_EQ(entry("Relic-Dull"), nullptr) << "an artifact gets only its legendary variant";
    EXPECT_EQ(entry("Crown-Dull"), nullptr);
    EXPECT_EQ(entry("Circlet-Fine"), nullptr);
    EXPECT_EQ(entry("Helm-Fine"), nullptr);

    // Exactly three made, and variants get no variants of their own.
    EXPECT_EQ(Database::instance()->getEntryCount(), entriesBefore + 3);
    // Sword-Dull inherits the quality keys of Sword through its base, so a second pass could
    // mistake it for an item to vary.
    rules().generateItemVariants();
    EXPECT_EQ(Database::instance()->getEntryCount(), entriesBefore + 3);
}

TEST_F(GameRulesTest, ItemsWithoutACompanionFileGetNoVariants)
{
    load(gameSystem(basicKeys) + items);
    const int entriesBefore = Database::instance()->getEntryCount();
    GameRules::create();
    EXPECT_EQ(Database::instance()->getEntryCount(), entriesBefore);
    // The flag is set even when the pass finds nothing to make.
    EXPECT_TRUE(rules().itemVariantsGenerated);
}

TEST_F(GameRulesTest, NameTablesCarryTheirLabelsAndDefaults)
{
    quellmoor_test::CapturedLog log;
    EXPECT_EQ(questTypeNames().numToName(QuestType::Infestation), "Infestation");
    EXPECT_EQ(questTypeNames().getCount(), questTypeCount);
    EXPECT_EQ(simpleDirectionNames().nameToNum("northwest"), SimpleDirection::NorthWest);
    EXPECT_EQ(compareFunctionNames().nameToNum(">="), CompareFunction::GreaterOrEqual);
    // Each table has its own fallback for unknown names: Count for compare functions, None for
    // covenant multipliers.
    EXPECT_EQ(compareFunctionNames().nameToNum("~"), CompareFunction::Count);
    EXPECT_EQ(covenantMultiplierTypeNames().nameToNum("Bribes"), CovenantMultiplierType::None);
    // Guards the call to back below, which is undefined on an empty list.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().text.find("Unknown CovenantMultiplier name Bribes"), std::string::npos);
    EXPECT_EQ(itemValueTypeName(ItemValueType::MaxStamina), "MaxStamina");
    EXPECT_EQ(itemValueTypeName(ItemValueType(46)), "");
}

}  // namespace
