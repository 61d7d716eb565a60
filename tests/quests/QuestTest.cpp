/*
 * Checks quest definitions and quest objects against a small set of rules written as text in the
 * fixture. Each test starts from freshly loaded rules, adds entries where it needs them, builds
 * TestQuest objects on a FakeQuestGame and compares counts, rewards, records and texts with
 * worked-out values. A quest must be created, or set and initialised, before its drawn values mean
 * anything, and goals need their monster types before their targets are computed. The quest's seed
 * ties the tests together: copies and records that share it must end up with the same draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "quests/QuestBase.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/rules/GameRulesFixture.h"

namespace {

using quellmoor_test::GameRulesFixture;

// Deleting a derived object through a base without a virtual destructor is undefined behaviour, so
// the mistake stops the build here instead of showing up at run time.
static_assert(std::has_virtual_destructor_v<QuestBase>, "quests are deleted through their base");

// Four levels; level 2 is a dungeon under level 1.
class FakeQuestGame : public QuestGame {
public:
    // Tests switch this off to create a quest while the world is not ready, and on again to see
    // the quest rebuilt.
    bool built = true;
    int difficulty = 0;
    bool isWorldBuilt() const override { return built; }
    int getLevelCount() const override { return 4; }
    // The difficulty is clamped to the ids 0 to 3 and used as the level id, so a test picks a
    // level through the quest's level: 3 gives id 3 and 7 also gives 3. With skipDungeons, 2
    // becomes 1, the surface level above the dungeon.
    int pickLevelForDifficulty(int d, float, bool skipDungeons) const override
    {
        const int id = d < 0 ? 0 : d > 3 ? 3 : d;
        return skipDungeons && id == 2 ? 1 : id;
    }
    bool isDungeonLevel(int id) const override { return id == 2; }
    // The entry is ignored, so an area lookup ends at level 3 whatever is asked for.
    int findLevelOfAreaEntry(const DatabaseEntry*) const override { return 3; }
    String getLevelName(int id) const override { return "Level" + std::to_string(id); }
    // Only the dungeon has a level above it; -1 stands for none and is not a valid id here.
    int getSurfaceLevelAbove(int id) const override { return id == 2 ? 1 : -1; }
    int getDifficultyLevel() const override { return difficulty; }
    String formatMoney(int amount) const override { return std::to_string(amount) + "c"; }
};

// A quest whose set-up gives it the monster type the test names.
class TestQuest : public QuestBase {
public:
    // Without a subject the quest keeps the monster type it already has, which lets tests show
    // what happens when there is none. With npcs left at 0 there is no NPC to choose, and the
    // subject index ends as -1.
    explicit TestQuest(QuestGame* game = nullptr, MonsterType* subject = nullptr, int npcs = 0)
        : game(game), subject(subject), npcs(npcs)
    {
    }
    // Stands in for the real set-up of a quest: the arguments are ignored and only the monster
    // type is filled in. A null subject must not overwrite a type that came from elsewhere.
    void start(bool, QuestBase*, Entity*, Entity*) override
    {
        if (subject)
            monsterType = subject;
    }
    QuestGame* getGame() const override { return game; }
    int getNpcCount() const override { return npcs; }
    // The index is part of the name, so an expected text can be built from the quest's
    // subjectIndex. The type is Warmaster for every index, which fixes the suffix that the name
    // tests look for.
    String getNpcName(int index) const override { return "Npc" + std::to_string(index); }
    NpcType getNpcType(int) const override { return NpcType::Warmaster; }

    // Borrowed pointers that nothing here deletes, so the game and the monster type must outlive
    // the quest. Tests pass the fixture's game and types looked up in the rules.
    QuestGame* game;
    MonsterType* subject;
    int npcs;
};

// Holds the rules text, the fake game and the helpers shared by the tests. The numbers in the text
// feed the expected values below, so changing one means working those out again.
class QuestTest : public GameRulesFixture {
protected:
    void SetUp() override
    {
        GameRulesFixture::SetUp();
        Random::create();
        // The game system block and the entries are joined into one text and loaded together.
        // Wolf's SpawnChance of 10 is what the count multipliers act on: 0.3 gives 3 and 0.5 gives
        // 5. Rock sets no SpawnChance of its own and hangs under an inanimate archetype, so it
        // serves as the kill that must not count.
        load(gameSystem(std::string(basicKeys) + "    MoneyChance 1\n    MinMoneyBase 10\n    MaxMoneyBase 30\n") +
             R"(
ClassWarrior
{
    Type Class
}
Beast
{
    Type MonsterArchetype
    Class ClassWarrior
    SpawnChance 1
    QuestItemName Fang
}
Golem
{
    Type MonsterArchetype
    Class ClassWarrior
    SpawnChance 1
    Inanimate 1
}
Wolf
{
    Type MonsterType
    Archetype Beast
    Name Wolf
    SpawnChance 10
    MinLevel 1
    MaxLevel 5
}
WolfKing
{
    Base Wolf
    Name Greyfang
    Rarity Unique
}
Rock
{
    Type MonsterType
    Archetype Golem
    Name Rock
    MinLevel 1
    MaxLevel 5
}
Trinket
{
    Type Item
    Name Trinket
}
QuestBaseHunt
{
    Type Quest
    QuestSolvedBit -1
    QuestSolvedBitExact -1
    TextList HuntTextA
    TextList HuntTextB
    MalePronoun He
}
QuestHunt
{
    Base QuestBaseHunt
    QuestType KillMonsters
    MinCountMult 0.1
    MaxCountMult 0.5
    XpMinRewardPerMonster 5
    XpMaxRewardPerMonster 9
    MoneyRewardMinMultiplier 1
    MoneyRewardMaxMultiplier 2
    MinTime 100
    MaxTime 200
    HasWorldLevel 1
    NeedsMonsterType 1
    TitleText QuestHuntTitle
    TextList HuntTextC
    RequiredDifficulty Elite
    ReturnNpcType Warmaster
    StatusEffect ""
    ItemReward NoSuchItem
    DefaultItem Trinket
    OnAnswer3QuestName QuestRescue
    OnAnswer4QuestName QuestRescue
}
QuestRescue
{
    Type Quest
    QuestType Kidnapping
    CostMinMultiplier 1
    CostMaxMultiplier 3
    QuestionFormat PayRansom
    TitleText QuestRescueTitle
    TextList RescueText
    RequiredDifficulty Mythic
}
QuestNoType
{
    Type Quest
}
)");
        // Comes after the load because the definitions and monster types the tests look up are
        // made from the entries read above.
        GameRules::create();
        // A multiplier of 1 leaves the XP rewards unscaled, so the XP checks do not depend on what
        // the loaded text says about it.
        for (float& mult : rules().XpMultMonster)
            mult = 1.0f;
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, before the base fixture.
        Random::destroy();
        GameRulesFixture::TearDown();
    }

    // A quest entry made for one test, appended to the rules' definitions.
    QuestDefinition* addDefinition(const std::string& name, const std::string& keys)
    {
        // The closing brace is appended straight after keys, so keys must end with a line break.
        // The name must be new to the test, because the entry is looked up by it on the next
        // lines. Each added text gets its own index and file name.
        load(name + "\n{\n    Type Quest\n" + keys + "}\n", nextIndex++, -1, ("extra" + name + ".gdb").c_str());
        auto* definition = new QuestDefinition();
        definition->setEntry(entry(name.c_str()));
        // The list holds a raw pointer from here on. A test that takes a definition out of the
        // list has to delete it itself.
        rules().questDefinitions.push_back(definition);
        return definition;
    }
    static const QuestDefinition& definitionOf(const char* name)
    {
        // The result is dereferenced at once, so the name must belong to an entry that the rules
        // hold a definition for.
        return *rules().getQuestDefinitionOfEntry(entry(name));
    }
    static MonsterType* monster(const char* name) { return rules().findMonsterType(name); }

    FakeQuestGame game;
    int nextIndex = 2;
};

TEST_F(QuestTest, DefinitionKeysFollowTheirReadingRules)
{
    const QuestDefinition& hunt = definitionOf("QuestHunt");
    EXPECT_EQ(hunt.getQuestType(), QuestType::KillMonsters);
    EXPECT_EQ(definitionOf("QuestNoType").getQuestType(), QuestType::None) << "absent type is reported and None";
    EXPECT_EQ(hunt.RequiredDifficulty, int(WorldDifficultyLevel::Elite));
    EXPECT_EQ(definitionOf("QuestRescue").RequiredDifficulty, 0) << "a name outside the four";
    EXPECT_EQ(definitionOf("QuestNoType").RequiredDifficulty, QuestDefinition::noRequiredDifficulty);
    EXPECT_EQ(hunt.ReturnNpcType, NpcType::Warmaster);
    EXPECT_EQ(hunt.StatusEffect, nullptr);
    EXPECT_EQ(hunt.ItemReward, nullptr) << "a name no entry has";
    EXPECT_EQ(hunt.DefaultItem, entry("Trinket"));
    EXPECT_EQ(hunt.DungeonCountMult, 0.0f) << "the default is 0, not 1";
    // The number in the key is the array index as it stands: OnAnswer3QuestName lands in slot 3,
    // not in slot 2.
    ASSERT_EQ(hunt.OnAnswerQuestName[3].count(), 1);
    EXPECT_EQ(hunt.OnAnswerQuestName[3][0], "QuestRescue");
    // Lists: the entry's own values only; the base's when the entry has none.
    ASSERT_EQ(hunt.TextList.count(), 1);
    EXPECT_EQ(hunt.TextList[0], "HuntTextC");
    ASSERT_EQ(hunt.MalePronoun.count(), 1);
    EXPECT_EQ(hunt.MalePronoun[0], "He");
    // Solved bits: absent gives 0 and 0 (bit 0); the base's -1 gives none.
    EXPECT_EQ(hunt.QuestSolvedBit, -1);
    EXPECT_EQ(definitionOf("QuestRescue").QuestSolvedBit, 0);
    EXPECT_EQ(definitionOf("QuestRescue").QuestSolvedBitExact, 0);
    // No quest entry in the fixture sets a chance of its own, so the total has nothing to add up.
    EXPECT_FLOAT_EQ(rules().totalRandomQuestChance, 0.0f);
}

TEST_F(QuestTest, TargetCountRules)
{
    // Count wins over MinCount and MaxCount, and a MinCount without a MaxCount does not switch off
    // the multipliers. With Wolf's SpawnChance of 10, MaxCountMult 0.5 gives the upper bound 5. In
    // the dungeon the count is scaled and rounded: 5 times 1.5 is 7.5, so 8. Without
    // DungeonCountMult the factor is 0 and so is the count, while on the surface level 1 the
    // factor is not applied.
    const struct {
        const char* name;
        const char* keys;
        int level;  // the quest's level picks the level id: 2 is the dungeon
        int low;
        int high;
    } cases[] = {
        {"QCount", "    QuestType KillMonsters\n    Count 4\n", 1, 4, 4},
        {"QCountWins", "    QuestType KillMonsters\n    Count 5\n    MinCount 2\n    MaxCount 9\n", 1, 5, 5},
        {"QSpawnRule", "    QuestType KillMonsters\n    MinCountMult 0.1\n    MaxCountMult 0.5\n", 1, 2, 5},
        {"QHalfRange", "    QuestType KillMonsters\n    MinCount 2\n    MinCountMult 0.1\n    MaxCountMult 0.5\n", 1, 2,
         5},
        {"QDungeon", "    QuestType KillMonsters\n    Count 5\n    DungeonCountMult 1.5\n    HasWorldLevel 1\n", 2, 8,
         8},
        {"QNoMult", "    QuestType KillMonsters\n    Count 5\n    HasWorldLevel 1\n", 2, 0, 0},
        {"QMultOne", "    QuestType KillMonsters\n    Count 5\n    DungeonCountMult 1\n    HasWorldLevel 1\n", 2, 5, 5},
        {"QSurface", "    QuestType KillMonsters\n    Count 5\n    DungeonCountMult 1.5\n    HasWorldLevel 1\n", 1, 5,
         5},
    };
    for (const auto& c : cases) {
        addDefinition(c.name, c.keys);
        // Random counts are drawn from the seed, so 39 seeds are tried for each row. Only the
        // bounds are checked, not that both ends are reached; rows with equal bounds demand an
        // exact value.
        for (uint32_t seed = 1; seed < 40; ++seed) {
            TestQuest quest(&game, monster("Wolf"));
            quest.create(c.level, seed, entry(c.name), Time(), 0, nullptr);
            EXPECT_GE(quest.targetCount, c.low) << c.name;
            EXPECT_LE(quest.targetCount, c.high) << c.name;
        }
    }
    // Before the world is built the dungeon rule waits, and the next set rebuilds.
    game.built = false;
    TestQuest early(&game, monster("Wolf"));
    // The level is the dungeon, yet the count stays at the plain 5 instead of 8, because the game
    // cannot yet say which level is meant.
    early.create(2, 7, entry("QDungeon"), Time(), 0, nullptr);
    EXPECT_EQ(early.targetCount, 5);
    EXPECT_TRUE(early.needsRefresh);
    game.built = true;
    // The identity is the same as in create, so true can only come from the pending refresh.
    EXPECT_TRUE(early.set(2, 7, entry("QDungeon"), Time(), 0));
    TestQuest same(&game);
    same.create(2, 7, entry("QDungeon"), Time(), 0, nullptr);
    // The last argument is 3 where create had 0, yet set reports no change and count stays at 0.
    EXPECT_FALSE(same.set(2, 7, entry("QDungeon"), Time(), 3)) << "same identity changes nothing";
    EXPECT_EQ(same.count, 0);

    addDefinition("QForced", "    QuestType KillMonsters\n    ForceLevel 7\n");
    TestQuest forced(&game);
    forced.create(3, 1, entry("QForced"), Time(), 0, nullptr);
    // ForceLevel replaces the level 3 that was handed to create.
    EXPECT_EQ(forced.level, 7);
}

TEST_F(QuestTest, CopiesAgreeWhateverWasDrawnBefore)
{
    // The two definitions cover different draws: QuestHunt has rewards, a text list and a time
    // limit, QuestRescue a cost and an NPC chosen from five.
    for (const char* name : {"QuestHunt", "QuestRescue"}) {
        for (uint32_t seed : {1u, 99u, 123456u}) {
            TestQuest first(&game, monster("Wolf"), 5);
            first.create(3, seed, entry(name), Time(1, 2, 3, 4.0f), 0, nullptr);
            // Other users of stream 3 and of stream 0 in between.
            Random::seed(3, 77);
            for (int i = 0; i < 13; ++i)
                Random::getFloat(1.0f, i % 2 == 0 ? 3 : 0);
            TestQuest second(&game, monster("Wolf"), 5);
            second.create(3, seed, entry(name), Time(1, 2, 3, 4.0f), 0, nullptr);
            EXPECT_EQ(first.textIndex, second.textIndex) << name;
            EXPECT_EQ(first.subjectIndex, second.subjectIndex) << name;
            EXPECT_EQ(first.targetCount, second.targetCount) << name;
            EXPECT_EQ(first.xpReward, second.xpReward) << name;
            EXPECT_EQ(first.moneyReward, second.moneyReward) << name;
            EXPECT_EQ(first.cost, second.cost) << name;
            EXPECT_TRUE(first.deadline == second.deadline) << name;
            EXPECT_EQ(first.getLevelId(), second.getLevelId()) << name;
            // A copy made from the quest agrees as well.
            TestQuest copy(&game, nullptr, 5);
            // The copy has no subject of its own, so its monster type can only have come from the
            // quest it was copied from.
            copy.copyFrom(&first);
            EXPECT_EQ(copy.monsterType, first.monsterType) << name;
            EXPECT_EQ(copy.xpReward, first.xpReward) << name;
            EXPECT_EQ(copy.cost, first.cost) << name;
        }
    }
    TestQuest hunt(&game, monster("Wolf"));
    hunt.create(3, 5, entry("QuestHunt"), Time(), 0, nullptr);
    EXPECT_GT(hunt.xpReward, 0);
    EXPECT_GT(hunt.moneyReward, 0);
    // MinTime is 100 and the quest starts at Time(), so at least 100 seconds remain; the bound of
    // 99 leaves room for float rounding. Past the deadline the result stops at 0 and does not go
    // negative.
    EXPECT_GT(hunt.getSecondsLeft(Time()), 99.0f);
    EXPECT_EQ(hunt.getSecondsLeft(Time(1, 0, 0, 0.0f)), 0.0f) << "past the deadline";
}

TEST_F(QuestTest, KillsCountByTheRulesOfTheType)
{
    // Equal bounds fix the target at 2, so exactly two accepted kills complete the quest. Any
    // monster type serves, but it must not be inanimate and must die on the quest's own level,
    // which is 3.
    addDefinition("QClear", "    QuestType ClearLevel\n    MinCount 2\n    MaxCount 2\n    HasWorldLevel 1\n");
    TestQuest clear(&game);
    clear.create(3, 1, entry("QClear"), Time(), 0, nullptr);
    EXPECT_FALSE(clear.addKill(monster("Rock"), 3)) << "an inanimate kill";
    EXPECT_FALSE(clear.addKill(monster("Wolf"), 1)) << "elsewhere";
    EXPECT_TRUE(clear.addKill(monster("Wolf"), 3));
    EXPECT_TRUE(clear.addKill(monster("Wolf"), 3));
    EXPECT_TRUE(clear.isComplete());
    clear.fail(false);
    EXPECT_FALSE(clear.isComplete()) << "a failed quest is never complete";

    addDefinition("QTwo", "    QuestType MonsterQuest\n    MinCountMult 0.3\n    MaxCountMult 0.3\n");
    TestQuest two(&game);
    // set and initialise are called separately instead of create, because the goals have to be
    // filled in by hand between the set-up and the drawing of the targets.
    two.set(3, 1, entry("QTwo"), Time(), 0);
    two.initialise(false);
    two.goals.assign(2, QuestGoal());
    two.goals[0].monsterType = monster("Wolf");
    two.goals[1].monsterType = monster("Rock");
    // Must follow the assignment of the monster types, since each target is drawn from the spawn
    // chance of its type: 10 times 0.3 gives 3 for Wolf, and Rock, without a spawn chance of its
    // own, gets 0.
    two.computeGoals();
    EXPECT_EQ(two.goals[0].targetCount, 3);
    EXPECT_EQ(two.goals[1].targetCount, 0);
    EXPECT_TRUE(two.addKill(monster("Wolf"), 0));
    // A quest with goals records the kill in the matching goal and leaves its own count alone.
    EXPECT_EQ(two.goals[0].count, 1);
    EXPECT_EQ(two.count, 0);

    TestQuest hunt(&game, monster("Wolf"));
    hunt.create(3, 1, entry("QuestHunt"), Time(), 0, nullptr);
    // The kill happens on level 0 while the quest was created for level 3: a hunt accepts its
    // monster anywhere, unlike the clearing of a level above.
    EXPECT_TRUE(hunt.addKill(monster("WolfKing"), 0)) << "a unique of the hunted type";
    EXPECT_FALSE(hunt.addKill(monster("Rock"), 0));
}

TEST_F(QuestTest, MissingSubjectsGiveSoundDefaults)
{
    // No goal monster type: spawn chance 0, so the lowest count.
    addDefinition("QItem", "    QuestType MonsterQuestItem\n    MinCountMult 1\n    MaxCountMult 4\n");
    TestQuest item(&game);
    item.create(3, 1, entry("QItem"), Time(), 0, nullptr);
    // MaxCountMult is 4, but with a spawn chance of 0 there is nothing to multiply and the count
    // ends at 1, not at 0.
    EXPECT_EQ(item.targetCount, 1);
    EXPECT_FALSE(item.isQuestItemEntry(entry("Wolf")));
    // A MonsterQuest copy without its goals draws nothing for them.
    addDefinition("QNoGoals", "    QuestType MonsterQuest\n");
    TestQuest bare(&game);
    bare.create(3, 1, entry("QNoGoals"), Time(), 0, nullptr);
    EXPECT_TRUE(bare.goals.empty());
    // No NPC records and no TextList: the index names nothing and the texts are empty.
    addDefinition("QSupply", "    QuestType PoisonedSupply\n    TitleText SupplyTitle\n");
    TestQuest supply(&game);
    supply.create(3, 1, entry("QSupply"), Time(), 0, nullptr);
    EXPECT_EQ(supply.subjectIndex, -1);
    int none = -1;
    // The missing name fills its place with an empty string, and the key is still built.
    EXPECT_EQ(supply.getTitle(true, none, true, false), LocSystem::buildKey("SupplyTitle", "%s", ""));
    TestQuest rescue(&game, nullptr, 0);
    rescue.create(3, 1, entry("QuestRescue"), Time(), 0, nullptr);
    // With no NPCs the index is -1, and the name functions must accept that index and return an
    // empty text instead of reading a name.
    EXPECT_EQ(rescue.subjectIndex, -1);
    EXPECT_EQ(rescue.getNpcNameAt(rescue.subjectIndex), "");
    EXPECT_EQ(rescue.getNpcNameText(0), "");
    EXPECT_EQ(rescue.getPronoun(5, true), "");
    addDefinition("QScout", "    QuestType MonsterScout\n    TitleText ScoutTitle\n");
    TestQuest scout(&game);
    scout.create(3, 1, entry("QScout"), Time(), 0, nullptr);
    EXPECT_EQ(scout.getTitle(true, none, true, false), "$$ScoutTitle$$") << "the bare template";
}

// A quest with every recorded field set, for the record tests.
void fillForRecord(TestQuest& quest)
{
    // The numbers used here differ from each other, such as 3, 42, 2, 9, 4, 77 and 88, so two
    // fields that swap places between writing and reading cannot go unnoticed.
    quest.set(3, 42, Database::instance()->getEntry("QTwo"), Time(2, 3, 4, 5.0f), 0);
    quest.initialise(false);
    quest.goals.assign(2, QuestGoal());
    // A unique monster is used for the first goal because its rarity has to survive the record as
    // well.
    quest.goals[0].monsterType = GameRules::instance()->findMonsterType("WolfKing");
    quest.goals[1].monsterType = GameRules::instance()->findMonsterType("Rock");
    quest.computeGoals();
    quest.goals[0].count = 1;
    quest.count = 2;
    quest.id = 9;
    quest.failed = true;
    quest.failReason = 4;
    quest.obsolete = true;
    quest.npcNameSeed = 77;
    quest.npcMale = true;
    quest.secondNpcNameSeed = 88;
    quest.secondNpcMale = true;
    quest.monsterType = GameRules::instance()->findMonsterType("Wolf");
    // The two entries differ on purpose, as equal ones would hide a mix-up of the fields.
    quest.itemEntry = Database::instance()->getEntry("Trinket");
    quest.secondEntry = Database::instance()->getEntry("Wolf");
    quest.idle = true;
}

TEST_F(QuestTest, RecordRoundTripsInBothForms)
{
    addDefinition("QTwo", "    QuestType MonsterQuest\n    MinCountMult 0.3\n    MaxCountMult 0.3\n"
                          "    XpMinRewardPerMonster 1\n    XpMaxRewardPerMonster 4\n");
    TestQuest original(&game);
    fillForRecord(original);
    for (bool toFile : {false, true}) {
        PackedData stream;
        original.write(stream, toFile);
        // A marker behind the record. Reading it back right afterwards shows that read consumed
        // exactly the bytes that write produced, neither more nor fewer.
        stream.writeInt(12345);
        stream.rewind();
        TestQuest copy(&game);
        EXPECT_TRUE(copy.read(stream, true, toFile, QuestBase::recordVersion)) << toFile;
        EXPECT_FALSE(stream.hasReadError());
        EXPECT_EQ(stream.readInt(), 12345) << "the record is read to its end";
        EXPECT_EQ(copy.definition, original.definition);
        EXPECT_EQ(copy.level, 3);
        EXPECT_EQ(copy.count, 2);
        EXPECT_EQ(copy.id, 9);
        EXPECT_TRUE(copy.startTime == original.startTime);
        EXPECT_EQ(copy.failReason, 4);
        EXPECT_TRUE(copy.obsolete && copy.failed && copy.npcMale && copy.secondNpcMale);
        EXPECT_EQ(copy.secondNpcNameSeed, 88u);
        EXPECT_EQ(copy.monsterType, original.monsterType);
        EXPECT_EQ(copy.itemEntry, original.itemEntry);
        EXPECT_EQ(copy.secondEntry, original.secondEntry);
        ASSERT_EQ(copy.goals.count(), 2);
        EXPECT_EQ(copy.goals[0].count, 1);
        EXPECT_EQ(copy.goals[0].rarity, int(MonsterRarity::Unique)) << "a unique goal's rarity";
        // Targets and rewards are worked out again by the reader, so equality here rests on the
        // seed and the definition having survived.
        EXPECT_EQ(copy.goals[0].targetCount, original.goals[0].targetCount) << "drawn again";
        EXPECT_EQ(copy.xpReward, original.xpReward);
        EXPECT_EQ(copy.idle, !toFile) << "idle travels only in network records";
    }
}

// A file record as a program of that version wrote it.
void writeOldFileRecord(PackedData& stream, int version)
{
    // The layout is spelled out by hand and does not go through write, so a change to the current
    // format cannot alter these old records. The order of the calls is the format.
    stream.writeInt(3);
    stream.writeUInt(42);
    stream.writeInt(1);
    // Up to version 57 the definition is stored as the numeric id of its entry, from 58 on by
    // name.
    if (version > 57)
        stream.writeString("QuestHunt");
    else
        stream.writeInt(Database::instance()->getEntry("QuestHunt")->getId());
    Time(0, 1, 2, 3.0f).writePackedData(stream);
    stream.writeInt(6);
    stream.writeBool(false);
    // Later fields are not simply added at the end: the reason (from 81) and the obsolete flag
    // (from 79) stand before the NPC seed, which is older.
    if (version > 80)
        stream.writeInt(2);
    if (version > 78)
        stream.writeBool(true);
    // The conditions are nested because each field came on top of the ones before it: the first
    // seed from 57, its male flag from 68, the second seed and flag from 71.
    if (version > 56) {
        stream.writeUInt(77);
        if (version > 67) {
            stream.writeBool(true);
            if (version > 70) {
                stream.writeUInt(88);
                stream.writeBool(true);
            }
        }
    }
    stream.writeBool(true);
    stream.writeString("Wolf");
    if (version > 66)
        stream.writeString("Trinket");
    if (version > 68)
        stream.writeString("Wolf");
    // The goal holds only its monster type and its count of 4; no target is written.
    stream.beginSubObject(1);
    stream.writeString("Rock");
    stream.writeInt(4);
    stream.endSubObjectWrite();
}

TEST_F(QuestTest, OldFileRecordsLackTheirLaterFields)
{
    // The versions sit around the steps in the writer. From 56 to 57 the seed appears; 57 and 58
    // expect the same although the definition changes from id to name; 67 adds the item, 68 the
    // male flag, 70 the second item and 71 the second NPC. 79 brings the obsolete flag and 81 the
    // reason.
    const struct {
        int version;
        bool npcSeed, npcMale, secondNpc, item, secondItem, obsolete, reason;
    } cases[] = {
        {56, false, false, false, false, false, false, false}, {57, true, false, false, false, false, false, false},
        {58, true, false, false, false, false, false, false},  {66, true, false, false, false, false, false, false},
        {67, true, false, false, true, false, false, false},   {68, true, true, false, true, false, false, false},
        {70, true, true, false, true, true, false, false},     {71, true, true, true, true, true, false, false},
        {79, true, true, true, true, true, true, false},       {81, true, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        PackedData stream;
        writeOldFileRecord(stream, c.version);
        stream.writeInt(12345);
        stream.rewind();
        TestQuest quest(&game);
        EXPECT_TRUE(quest.read(stream, true, true, c.version)) << c.version;
        // A field read for the wrong version would shift everything after it, and the marker would
        // no longer come out as 12345.
        EXPECT_EQ(stream.readInt(), 12345) << c.version;
        EXPECT_EQ(quest.getEntry(), entry("QuestHunt")) << c.version;
        EXPECT_EQ(quest.id, 6) << c.version;
        EXPECT_EQ(quest.npcNameSeed, c.npcSeed ? 77u : 0u) << c.version;
        EXPECT_EQ(quest.npcMale, c.npcMale) << c.version;
        EXPECT_EQ(quest.secondNpcNameSeed, c.secondNpc ? 88u : 0u) << c.version;
        EXPECT_EQ(quest.itemEntry, c.item ? entry("Trinket") : nullptr) << c.version;
        EXPECT_EQ(quest.secondEntry, c.secondItem ? entry("Wolf") : nullptr) << c.version;
        EXPECT_EQ(quest.obsolete, c.obsolete) << c.version;
        // A field the version lacks must hold its default: 0 for numbers, null for entries and
        // false for flags.
        EXPECT_EQ(quest.failReason, c.reason ? 2 : 0) << c.version;
        EXPECT_EQ(quest.monsterType, monster("Wolf")) << c.version;
        ASSERT_EQ(quest.goals.count(), 1) << c.version;
        EXPECT_EQ(quest.goals[0].count, 4) << c.version;
    }
}

TEST_F(QuestTest, BadRecordsAreRefusedOrReadSafely)
{
    // A definition the rules do not know: read to the end, then an empty slot.
    {
        PackedData stream;
        writeOldFileRecord(stream, QuestBase::recordVersion);
        stream.writeInt(12345);
        stream.rewind();
        TestQuest quest(&game);
        // The quest is filled first, so the checks below show that a refused read also clears what
        // was there before.
        quest.create(3, 1, entry("QuestHunt"), Time(), 0, nullptr);
        const QuestDefinition* gone = quest.definition;
        auto& list = rules().questDefinitions;
        // Only the definition leaves the rules; its entry stays in the database. QuestHunt cannot
        // be used for the rest of this test, which is why the next block takes QuestRescue.
        list.erase(std::find(list.begin(), list.end(), gone));
        EXPECT_FALSE(quest.read(stream, true, true, QuestBase::recordVersion));
        // An unknown definition is not a stream error: the record is well formed and has to be
        // skipped whole, so that whatever follows it can still be read.
        EXPECT_FALSE(stream.hasReadError());
        EXPECT_EQ(stream.readInt(), 12345);
        EXPECT_FALSE(quest.isValid());
        EXPECT_EQ(quest.definition, nullptr);
        // Outside the list the definition belongs to the test. It is deleted last, after read has
        // dropped the quest's pointer to it.
        delete gone;
    }
    // Goal counts: negative, above the cap, or longer than the bytes left.
    for (int goals : {-1, QuestBase::maxGoals + 1, QuestBase::maxGoals, 1000000}) {
        // maxGoals itself is an allowed count, but no goal data follows, so only a check against
        // the bytes left can refuse it. The other values are out of range as well.
        PackedData stream;
        TestQuest source(&game, monster("Wolf"));
        source.create(3, 1, entry("QuestRescue"), Time(), 0, nullptr);
        source.write(stream, false);
        PackedData forged;
        // The source quest has no goals, so its record ends with a goal count of 4 bytes and the
        // idle value of 4 bytes. Cutting off 8 bytes leaves the part before both, and the forged
        // count and a zero take their place.
        forged.writeBytes(stream.getData(), stream.size() - 8);  // up to the goal count and idle
        forged.writeInt(goals);
        forged.writeInt(0);
        forged.rewind();
        TestQuest quest(&game);
        EXPECT_FALSE(quest.read(forged, true, false, QuestBase::recordVersion)) << goals;
        EXPECT_TRUE(forged.hasReadError()) << goals;
        EXPECT_FALSE(quest.isValid()) << goals;
    }
    // Every cut of a sound record is refused.
    TestQuest source(&game);
    fillForRecord(source);
    PackedData whole;
    source.write(whole, false);
    // Runs from an empty stream up to one byte short of the full length, so a cut falls at every
    // byte, inside values as well as between them.
    for (int length = 0; length < whole.size(); ++length) {
        PackedData cut;
        cut.writeBytes(whole.getData(), length);
        cut.rewind();
        TestQuest quest(&game);
        EXPECT_FALSE(quest.read(cut, true, false, QuestBase::recordVersion)) << length;
        EXPECT_FALSE(quest.isValid()) << length;
    }
    // Noise, in both forms: refused or read as some quest, never past the data.
    Random::seed(0, 5);
    for (int round = 0; round < 300; ++round) {
        PackedData noise;
        const int length = Random::getInt(160);
        // Subtracting 128 maps 0 to 255 onto -128 to 127, the whole range of a signed byte.
        for (int i = 0; i < length; ++i)
            noise.writeByte(int8_t(Random::getInt(256) - 128));
        noise.rewind();
        TestQuest quest(&game);
        // Even rounds use the network form, odd rounds the file form.
        const bool fromFile = round % 2 == 1;
        // Noise may happen to form a readable record, so success is allowed but must leave a valid
        // quest. After a read error the quest must be empty.
        if (quest.read(noise, true, fromFile, QuestBase::recordVersion)) {
            EXPECT_TRUE(quest.isValid());
        } else if (noise.hasReadError()) {
            EXPECT_FALSE(quest.isValid());
        }
    }
}

TEST_F(QuestTest, TitlesAndLinesOfTheEdgeCases)
{
    TestQuest empty(&game);
    int here = 3;
    // The third argument decides whether an empty slot gets its placeholder or an empty text.
    EXPECT_EQ(empty.getTitle(false, here, true, false), "$$QuestSlotEmpty$$");
    EXPECT_EQ(empty.getTitle(false, here, false, false), "");

    TestQuest hunt(&game, monster("Wolf"));
    hunt.create(3, 1, entry("QuestHunt"), Time(), 0, nullptr);
    // The prefix checked below appears only when the player's level is the quest's level, so the
    // test stops here if the level is not 3.
    ASSERT_EQ(hunt.getLevelId(), 3);
    const String kill = LocSystem::buildKey("QuestHuntTitle", "%d %s", hunt.targetCount, "Wolf");
    EXPECT_EQ(hunt.getTitle(false, here, true, false), "$$QuestTitlePlayerInQuestLevel$$" + kill);
    EXPECT_EQ(hunt.getTitle(true, here, true, false), kill) << "the short title has no prefix";
    int elsewhere = 1;
    // On another level the prefix goes away, and the last argument adds the number of the quest's
    // level, 3, at the end.
    EXPECT_EQ(hunt.getTitle(false, elsewhere, true, true), kill + LocSystem::buildKey("QuestLevelInTitle", "%d", 3));
    // Failing with true also marks the quest obsolete, which the title shows; the clearing test
    // above fails its quest with false.
    hunt.fail(true);
    EXPECT_EQ(hunt.getTitle(false, here, true, false), kill + " $$QuestObsolete$$");
    TestQuest unnamed(&game);
    unnamed.create(3, 1, entry("QuestHunt"), Time(), 0, nullptr);
    EXPECT_EQ(unnamed.getTitle(false, here, true, false), "$$QuestSlotEmpty$$") << "needs a monster type";

    // Goal lines.
    QuestGoal goal;
    goal.monsterType = monster("Wolf");
    goal.targetCount = 1;
    EXPECT_EQ(hunt.getGoalLine(goal), "$$Kill$$ Wolf\n") << "no number for one";
    hunt.goals.assign(1, QuestGoal());
    // Three of five kills show the number still in progress. Once the count reaches the target,
    // the completed mark takes the place of that number.
    goal.targetCount = 5;
    goal.count = 3;
    EXPECT_EQ(hunt.getGoalLine(goal), "$$Kill$$ 5 Wolf(3 $$killed$$)\n");
    goal.count = 5;
    EXPECT_EQ(hunt.getGoalLine(goal), "$$Kill$$ 5 Wolf$$QuestTextPartCompleted$$\n");

    // Failure lines.
    const struct {
        int reason;
        const char* text;
    } failures[] = {
        {0, "$$QuestProgressFailed$$\n"},
        {2, "$$QuestProgressFailed$$ ^c001($$QuestFailNpcDied$$)^c145\n"},
        {8, "$$QuestProgressFailed$$ ^c001($$QuestFailNpcRenegade$$)^c145\n"},
        {42, "$$QuestProgressFailed$$ ^c001()^c145\n"},
    };
    for (const auto& f : failures) {
        hunt.failReason = f.reason;
        EXPECT_EQ(hunt.getFailureText(), f.text) << f.reason;
    }
    // The quest was failed further up and given a goal, so both are undone before asking for the
    // progress of a running hunt. Its target is between 2 and 5, so one kill leaves at least one
    // to go, and the text names what is left, not what is done.
    hunt.failed = false;
    hunt.goals.clear();
    hunt.count = 1;
    EXPECT_EQ(hunt.getProgressText(false),
              LocSystem::buildKey("QuestProgressKillMonsterPartial", "%d", hunt.targetCount - 1));
}

TEST_F(QuestTest, NpcNamesAreMadeOnceAndKeysRefined)
{
    addDefinition("QDeadly", "    QuestType DeadlyPoison\n    AnnounceText PoisonNews\n");
    TestQuest deadly(&game, nullptr, 3);
    deadly.create(3, 1, entry("QDeadly"), Time(), 0, nullptr);
    ASSERT_GE(deadly.subjectIndex, 0);
    const String first = deadly.getNpcNameText(0);
    // The name carries the NPC's type in brackets. It is asked for twice because a stored name
    // that got the suffix again on each call would grow.
    EXPECT_EQ(first, deadly.getNpcTitle(0) + " ($$NpcTypeWarmaster$$)");
    EXPECT_EQ(deadly.getNpcNameText(0), first) << "the suffix is added once";

    TestQuest rescue(&game, nullptr, 3);
    rescue.create(3, 1, entry("QuestRescue"), Time(), 0, nullptr);
    // The fake names contain the index, so this also shows that the name belongs to the NPC that
    // was drawn.
    EXPECT_EQ(rescue.getNpcNameText(0), "Npc" + std::to_string(rescue.subjectIndex) + " ($$NpcTypeWarmaster$$)");
    // The question takes the name first and the price second; the trailing c comes from the fake
    // game's money format.
    EXPECT_EQ(rescue.getQuestionText(), LocSystem::buildKey("PayRansom", "%s %s", rescue.getNpcNameText(0).c_str(),
                                                            (std::to_string(rescue.cost) + "c").c_str()));
    EXPECT_EQ(rescue.getAnswerText(0), "") << "no AnswerFormat";

    EXPECT_EQ(deadly.getAnnounceKey(nullptr), "PoisonNews");
    EXPECT_EQ(deadly.getAnnounceKey(&rescue), "PoisonNews") << "no refined key is known";
}

}  // namespace

namespace {

TEST_F(QuestTest, DescriptionsOfTheEdgeCases)
{
    TestQuest empty(&game);
    EXPECT_EQ(empty.getDescription(1, Time()), "") << "an empty slot";

    // Without a text template the title and two line breaks are all.
    addDefinition("QDescBare", "    QuestType KillMonsters\n    Count 2\n    TitleText BareTitle\n");
    TestQuest bare(&game, monster("Wolf"));
    bare.create(3, 1, entry("QDescBare"), Time(), 0, nullptr);
    int none = -1;
    // The title is asked for with -1, which is no level of the fake game, so it carries no place
    // prefix.
    EXPECT_EQ(bare.getDescription(1, Time()), bare.getTitle(false, none, true, false) + "\n\n");

    // A kill quest names the plural for 2 whatever its count, and its place as possible.
    TestQuest hunt(&game, monster("Wolf"));
    hunt.create(3, 1, entry("QuestHunt"), Time(), 0, nullptr);
    const String huntText = hunt.getDescription(1, Time());
    // The expected text is built from the quest's own target, since that is drawn and not fixed.
    // The 2 at the end asks for the plural name regardless of the target.
    const String body = LocSystem::buildKey("HuntTextC", "%s %d", hunt.getMonsterName(true, false, 0, true, 2).c_str(),
                                            hunt.targetCount);
    // This find returns -1 when the text is missing. Only parts of the description are searched
    // for, so other lines may change without breaking the test.
    EXPECT_NE(huntText.find((body + "\n\n").c_str()), -1) << huntText.c_str();
    EXPECT_NE(huntText.find("$$PossibleLocation$$: "), -1) << huntText.c_str();
    EXPECT_NE(huntText.find("$$Reward$$: "), -1) << huntText.c_str();

    // The reward line: absent with nothing to give; with only money, the money text.
    hunt.xpReward = 0;
    hunt.moneyReward = 0;
    EXPECT_EQ(hunt.getDescription(1, Time()).find("$$Reward$$"), -1);
    hunt.moneyReward = 50;
    // The amount has to follow the label directly and end the line, which leaves no room for an XP
    // part of 0.
    EXPECT_NE(hunt.getDescription(1, Time()).find("$$Reward$$: 50c\n"), -1);

    // A debtor without female pronouns shows an empty one.
    addDefinition("QDescDebt", "    QuestType Debt\n    Text DebtText\n    MalePronoun He\n    TitleText DebtTitle\n");
    TestQuest debt(&game, nullptr, 3);
    debt.create(3, 1, entry("QDescDebt"), Time(), 0, nullptr);
    // Set by hand after create to force the female side, for which this definition has no pronoun.
    // The second place in the text must then come out empty and not fall back to the male one.
    debt.npcMale = false;
    EXPECT_NE(debt.getDescription(1, Time()).find(
                  LocSystem::buildKey("DebtText", "%s %s", debt.getNpcNameText(0).c_str(), "").c_str()),
              -1);

    // A tutorial's goal is marked done as soon as its count is above 0.
    addDefinition("QDescTalk", "    QuestType TutorialTalkToQuestGivers\n    Text TalkText\n    TitleText TalkTitle\n");
    TestQuest talk(&game);
    talk.create(3, 1, entry("QDescTalk"), Time(), 0, nullptr);
    // Goals are given by hand, and only the one at index 1 gets a count. That index belongs to the
    // Apothecary, so its line alone may carry the completed mark.
    talk.goals.assign(3, QuestGoal());
    talk.goals[1].count = 1;
    const String lines = talk.getDescription(1, Time());
    const String apothecary = LocSystem::buildKey("QuestTextTutorialTalkTo", "$$NpcType%s$$", "Apothecary");
    EXPECT_NE(lines.find((apothecary + " $$QuestTextPartCompleted$$\n").c_str()), -1) << lines.c_str();
    const String warmaster = LocSystem::buildKey("QuestTextTutorialTalkTo", "$$NpcType%s$$", "Warmaster");
    EXPECT_NE(lines.find((warmaster + "\n").c_str()), -1) << lines.c_str();
    // The plain Warmaster line was found above; this rules out a marked one next to it.
    EXPECT_EQ(lines.find((warmaster + " $$QuestTextPartCompleted$$").c_str()), -1);
}

}  // namespace
