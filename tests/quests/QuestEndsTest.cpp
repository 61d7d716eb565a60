// How quests end in a starter world: a kill quest played from taking to its
// reward and follow-up, the kill rules by type with the covenant credit, group
// and town-attack counting, revenge, the rewards' edge cases, the timed events
// and a half-done quest kept by the world file.

#include <gtest/gtest.h>

#include <string>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// The hunt carries the full key set, with its two kills from huntKeys, and QuestEndFollowUp takes
// it as Base but overrides the reward item, the next quest and the solved bit. The later quests
// build on that follow-up, directly or through QuestEndEvents, so each names only the keys its
// test is about. Luck is kept out: minimum and maximum are equal for the XP per monster, the money
// multiplier and the event time, and the chances are 1. A change to the hunt or the follow-up
// therefore reaches nearly every test here.
const std::string endEntries = "\nQuestEndHunt\n{\n" + huntKeys(2) + R"(    XpMinRewardPerMonster 50
    XpMaxRewardPerMonster 50
    MoneyRewardMinMultiplier 1
    MoneyRewardMaxMultiplier 1
    ScoreBase 4
    ScorePerCount 1
    HasWorldLevel 1
    DuplicatesAllowed 1
    NpcReward None
    NeedNpcType None
    ReturnNpcType None
    QuestSolvedBit -1
    QuestSolvedBitExact 7
    ItemReward FoodBread
    NextQuest QuestEndFollowUp
}
QuestEndFollowUp
{
    Base QuestEndHunt
    ItemReward ""
    NextQuest ""
    QuestSolvedBitExact -1
}
QuestEndBoss
{
    Base QuestEndFollowUp
    QuestType UniqueMonsterSpotted
    Boss 1
}
QuestEndSpotted
{
    Base QuestEndFollowUp
    QuestType UniqueMonsterSpotted
}
QuestEndThief
{
    Base QuestEndFollowUp
    QuestType Thief
}
QuestEndScout
{
    Base QuestEndFollowUp
    QuestType MonsterScout
}
QuestEndHunter
{
    Base QuestEndFollowUp
    QuestType MonsterHunter
}
QuestEndGroup
{
    Base QuestEndFollowUp
    QuestType KillMonsterGroup
}
QuestEndTownAttack
{
    Base QuestEndFollowUp
    QuestType TownAttack
}
QuestEndRescue
{
    Base QuestEndFollowUp
    QuestType RescueNpc
    GhostRevengeChance 1
    RevengeChance 1
}
QuestEndGhost
{
    Base QuestEndFollowUp
    QuestType GhostRevenge
    NeedRandomNpcName 1
}
QuestEndRevenge
{
    Base QuestEndFollowUp
    QuestType Revenge
    NeedRandomNpcName 1
}
QuestEndStone
{
    Base QuestEndFollowUp
    TeleportStoneReward 1
}
QuestEndArmorOrChest
{
    Base QuestEndFollowUp
    ArmorReward 1
    ChestReward ChestPlain
    MaxItemGenerationTries 30
}
QuestEndEvents
{
    Base QuestEndFollowUp
    QuestType Shell
    MinEventTime 10
    MaxEventTime 10
}
QuestEndNpcDeath
{
    Base QuestEndEvents
    NpcDeathChance 1
}
QuestEndBossRise
{
    Base QuestEndEvents
    BossChance 1
}
QuestEndBossType
{
    Base QuestEndFollowUp
    QuestType Boss
}
QuestEndPausedAttack
{
    Base QuestEndEvents
    QuestType TownAttack
    NumWaves 2
    EndChance 1
    MinEventLevelDiff -100
    MaxEventLevelDiff 100
}
ArchetypeNpcGhostFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName GhostEnd
    Male 0
}
ArchetypeNpcGhostMale
{
    Base ArchetypeTownsfolk
    ArchetypeName GhostEndMale
}
ArchetypeNpcRevengeFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName RevengeEnd
    Male 0
}
ArchetypeNpcRevengeMale
{
    Base ArchetypeTownsfolk
    ArchetypeName RevengeEndMale
}
QuestEndGatherRescue
{
    Base QuestEndEvents
    NpcGatherRescueChance 1
}
ArchetypeNpcRescueFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName RescueEnd
    Male 0
}
ArchetypeNpcRescueMale
{
    Base ArchetypeTownsfolk
    ArchetypeName RescueEndMale
}
MonsterEndLostFemale
{
    Type MonsterType
    Archetype ArchetypeNpcRescueFemale
    Name "Lost one"
    MinLevel 1
    MaxLevel 40
}
MonsterEndLostMale
{
    Type MonsterType
    Archetype ArchetypeNpcRescueMale
    Name "Lost one"
    MinLevel 1
    MaxLevel 40
}
MonsterEndGhostFemale
{
    Type MonsterType
    Archetype ArchetypeNpcGhostFemale
    Name "Shade"
    MinLevel 1
    MaxLevel 40
}
MonsterEndGhostMale
{
    Type MonsterType
    Archetype ArchetypeNpcGhostMale
    Name "Shade"
    MinLevel 1
    MaxLevel 40
}
MonsterEndAvengerFemale
{
    Type MonsterType
    Archetype ArchetypeNpcRevengeFemale
    Name "Avenger"
    MinLevel 1
    MaxLevel 40
}
MonsterEndAvengerMale
{
    Type MonsterType
    Archetype ArchetypeNpcRevengeMale
    Name "Avenger"
    MinLevel 1
    MaxLevel 40
}
)";

// A covenant of no one, for the credit of kills.
struct LeaderlessCovenant : Covenant {
    // With no leader to return, the covenant tests rest on the covenants' indices alone.
    Sentient* getLeader() override { return nullptr; }
};

// GoogleTest builds a new fixture for each test, so boards, players and message counts start
// afresh with every TEST_F. Within one test they pile up: quests made by listed() stay on the
// board unless removed, and countLines() keeps counting earlier messages. Tests that loop over
// cases therefore compare with a count taken before, or clear the state themselves.
class QuestEndsTest : public QuestWorldTest {
protected:
    // Messages go to the players: one is always there to hear them.
    void SetUp() override
    {
        // The world has to run with these entries before anyone can join it. A fatal assertion in
        // SetUp makes GoogleTest skip the test body, so the tests may use hero without checking it
        // again.
        startWorld(73u, endEntries.c_str(), 42);
        hero = joinInWild();
        ASSERT_NE(hero, nullptr);
    }

    // A bare quest of the definition in the game's list, about the shamblers.
    Quest* listed(const char* name)
    {
        // The hunted type is set by hand before the quest goes on the board, and only a quest on
        // the board is handed to a player or asked for its id. Main actor, goals, waves and
        // spawned attackers are left for the test to set on the returned pointer.
        Quest* quest = bare(name);
        quest->setMonsterType(type("MonsterMireShambler"));
        game->questBoard.addQuest(quest, nullptr);
        return quest;
    }

    // Each call places another shambler, so two calls give two different actors of the same type.
    // That is what lets a test tell a rule about one actor from a rule about a type.
    Actor* shambler() { return placeMonster("MonsterMireShambler", 1, wildLevel()); }

    Covenant* newCovenant()
    {
        // The covenant is handed to the game's list, and the tests never delete it. Its index is
        // read only after add(), when a test writes it into an actor's covenantId.
        auto* covenant = new LeaderlessCovenant;
        game->getCovenants().add(covenant);
        return covenant;
    }

    // Empty slots give null and are skipped. Ended quests count as long as they keep their slot,
    // which the boss test relies on.
    int countOfType(QuestType kind) const
    {
        int n = 0;
        for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
            if (const Quest* quest = game->questBoard.getQuest(slot); quest && quest->getType() == kind)
                ++n;
        return n;
    }

    // The comparison adds 1 for a filled slot and 0 for an empty one. Callers use the difference
    // between two calls, because earlier quests of the same test are counted too.
    int countQuests() const
    {
        int n = 0;
        for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
            n += game->questBoard.getQuest(slot) != nullptr;
        return n;
    }

    // Set once in SetUp. The world file test resets the game, and from there on it joins a new
    // player instead of using this pointer.
    Player* hero = nullptr;
};

TEST_F(QuestEndsTest, AKillQuestIsTakenKilledForRewardedAndFollowedUp)
{
    Player* player = hero;
    // This quest comes from create() and not listed(), so the game's own setup fills in the
    // rewards that are asserted to be above zero below.
    Quest* quest = create("QuestEndHunt");
    ASSERT_NE(quest, nullptr);
    ASSERT_TRUE(game->questBoard.giveQuestToPlayer(player, quest));
    // Slot and rewards are copied out first, because the test does not touch the quest pointer
    // again once solveQuest has run.
    const int slot = quest->id;
    const int money = quest->moneyReward;
    const int xp = quest->xpReward;
    ASSERT_GT(money, 0);
    ASSERT_GT(xp, 0);
    for (int kill = 0; kill < 2; ++kill) {
        Actor* target = shambler();
        ASSERT_NE(target, nullptr);
        // The kill goes through the game's kill handling and not straight to the quest, so the way
        // from a dead actor to the player's quest is tested as well. The definition asks for 2
        // kills, so the second pass completes it.
        game->kills.onActorKilled(target, player);
    }
    // Complete is not yet solved: the player's copy stays valid and nothing is paid until
    // solveQuest is called.
    ASSERT_TRUE(quest->isComplete());
    EXPECT_TRUE(player->quests[0].isValid());

    const int moneyBefore = player->getStat(CharacterStat::Money);
    const int xpBefore = player->getStat(CharacterStat::Xp);
    const int levelBefore = player->getStat(CharacterStat::Level);
    const int scoreBefore = player->getStat(CharacterStat::Score);
    game->questBoard.solveQuest(player, slot);

    EXPECT_EQ(player->getStat(CharacterStat::Money), moneyBefore + money);
    // ScoreBase 4 plus ScorePerCount 1 times the count of 2 gives 6 points.
    EXPECT_EQ(player->getStat(CharacterStat::Score), scoreBefore + 4 + 2) << "the base and one per goal count";
    // Either sign of gain is accepted, since a reward that lifts the player a level need not leave
    // the XP stat higher than before.
    EXPECT_TRUE(player->getStat(CharacterStat::Xp) > xpBefore || player->getStat(CharacterStat::Level) > levelBefore);
    EXPECT_EQ(countLines("QuestItemReward$$"), 1) << "the bread lies at the player's feet";
    EXPECT_TRUE(player->getPlayerFlag(7)) << "the solved bit";
    EXPECT_FALSE(player->quests[0].isValid()) << "the copy is handed in";
    EXPECT_EQ(countLines("QuestSolved"), 1);
    EXPECT_NE(game->questBoard.findQuestOfDefinition(entry("QuestEndFollowUp")), nullptr) << "the next quest follows";

    // Solved once, the bit keeps the item from being given again.
    Quest* again = listed("QuestEndHunt");
    // Rewards are given directly, with no kills and no solving, so the player flag set by the
    // first solve is what holds the bread back. The message count staying at 1 shows it.
    again->giveRewards(player);
    EXPECT_EQ(countLines("QuestItemReward$$"), 1);
}

TEST_F(QuestEndsTest, TheMainActorsKillReachesTheGoalWithItsMessageByType)
{
    struct Case {
        const char* definition;
        const char* message;
        bool keepsActor;
    };
    // keepsActor says whether the quest still points at its main actor after the kill. The first
    // two rows share the same message, so the loop checks for one more line than before and not
    // for a total.
    const Case cases[] = {
        {"QuestEndBoss", "QuestKilledMonster", true},          {"QuestEndSpotted", "QuestKilledMonster", false},
        {"QuestEndThief", "QuestKilledThief", true},           {"QuestEndScout", "QuestKilledMonsterScout", false},
        {"QuestEndHunter", "QuestKilledMonsterHunter", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        Quest* quest = listed(c.definition);
        Actor* main = shambler();
        Actor* other = shambler();
        ASSERT_NE(main, nullptr);
        ASSERT_NE(other, nullptr);
        quest->mainActor = main;
        const int before = countLines(c.message);
        // The other shambler has the same type as the main one, so a rule that looked only at the
        // type would wrongly complete the quest here. No killer is passed: these goals are reached
        // whoever made the kill.
        quest->onEntityKilled(other, nullptr);
        EXPECT_FALSE(quest->isComplete()) << "only the main actor counts";
        quest->onEntityKilled(main, nullptr);
        EXPECT_TRUE(quest->isComplete());
        EXPECT_EQ(countLines(c.message), before + 1);
        EXPECT_EQ(quest->mainActor.get() != nullptr, c.keepsActor);
    }
}

TEST_F(QuestEndsTest, AnotherCovenantsKillEndsTheQuestAndTheOwnOrNoneReachesTheGoal)
{
    Player* player = hero;
    Covenant* ours = newCovenant();
    Covenant* theirs = newCovenant();
    struct Case {
        Covenant* killerCovenant;
        Covenant* playerCovenant;
        bool credited;
    };
    // The quest fails only in the first row, where killer and holder both have a covenant and the
    // two differ. The same covenant, a killer without one or a holder without one all complete the
    // quest as an ordinary kill would.
    const Case cases[] = {
        {theirs, ours, true},
        {ours, ours, false},
        {nullptr, ours, false},
        {theirs, nullptr, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        Quest* quest = listed("QuestEndBoss");
        // The quest must be held before the kill, because the failure is also looked for in the
        // player's own record, in slot 0.
        ASSERT_TRUE(game->questBoard.giveQuestToPlayer(player, quest));
        Actor* boss = shambler();
        Actor* killer = shambler();
        ASSERT_NE(boss, nullptr);
        ASSERT_NE(killer, nullptr);
        quest->mainActor = boss;
        // An index of -1 stands for no covenant. Both ids are written in every round, so nothing
        // is left over from the case before.
        killer->covenantId = c.killerCovenant ? c.killerCovenant->index : -1;
        player->covenantId = c.playerCovenant ? c.playerCovenant->index : -1;
        const int credits = countLines("QuestCovKillMonster");
        quest->onEntityKilled(boss, killer);
        EXPECT_EQ(quest->failed, c.credited);
        EXPECT_EQ(quest->isComplete(), !c.credited);
        EXPECT_EQ(countLines("QuestCovKillMonster"), credits + (c.credited ? 1 : 0));
        if (c.credited) {
            EXPECT_EQ(quest->failReason, int(QuestFailReason::CovenantSolved));
            EXPECT_EQ(game->questBoard.getQuest(quest->id), quest) << "held, so it stays for its holder";
            EXPECT_EQ(player->quests[0].failReason, int(QuestFailReason::CovenantSolved));
        }
        // Emptying the records gives the next case slot 0 again, the one its check reads. Without
        // this the quests of earlier rounds would still fill it.
        for (QuestRecord& record : player->quests)
            record.clear();
    }
}

TEST_F(QuestEndsTest, AGroupGoalCountsOnlyItsFirstKill)
{
    Quest* quest = listed("QuestEndGroup");
    // The goals are replaced by two of one kill each. The first shambler takes goal 0 from 0 to 1,
    // the second finds it full and leaves it at 1, and the hound fills goal 1, which completes the
    // quest.
    quest->goals.clear();
    quest->goals.resize(2);
    quest->goals[0].monsterType = type("MonsterMireShambler");
    quest->goals[1].monsterType = type("MonsterFenHound");
    quest->goals[0].targetCount = quest->goals[1].targetCount = 1;
    quest->onEntityKilled(shambler(), nullptr);
    quest->onEntityKilled(shambler(), nullptr);
    EXPECT_EQ(quest->goals[0].count, 1);
    EXPECT_EQ(countLines("QuestKilledMonster"), 1) << "the second shambler changed nothing";
    EXPECT_FALSE(quest->isComplete());
    quest->onEntityKilled(placeMonster("MonsterFenHound", 1, wildLevel()), nullptr);
    EXPECT_TRUE(quest->isComplete());
}

TEST_F(QuestEndsTest, ATownAttackEndsOnlyWithItsLeaderItsAttackersAndItsWavesGone)
{
    // Both rounds make the same three kills and differ only in the waves left. With 0 the last
    // attacker's death completes the attack; with 1 the same death leaves it open.
    for (const int wavesLeft : {0, 1}) {
        SCOPED_TRACE(wavesLeft);
        Quest* quest = listed("QuestEndTownAttack");
        Actor* leader = shambler();
        Actor* first = shambler();
        Actor* second = shambler();
        quest->mainActor = leader;
        // Two added attackers mean numSpawnedAlive falls from 2 to 1 with the first death. The
        // leader is the main actor and is not added here, so his death is followed through
        // mainActor instead.
        quest->addSpawnedEntity(first);
        quest->addSpawnedEntity(second);
        quest->wavesLeft = wavesLeft;
        quest->onEntityKilled(first, nullptr);
        EXPECT_EQ(quest->numSpawnedAlive, 1);
        quest->onEntityKilled(leader, nullptr);
        EXPECT_FALSE(quest->isComplete()) << "an attacker still lives";
        EXPECT_EQ(quest->mainActor.get(), nullptr);
        quest->onEntityKilled(second, nullptr);
        EXPECT_EQ(quest->isComplete(), wavesLeft == 0);
    }
    // Counted over both rounds: the one with a wave left must not announce a success.
    EXPECT_EQ(countLines("QuestSuccessTownAttack"), 1);
}

TEST_F(QuestEndsTest, ARescuedPersonsDeathFailsTheRescueAndARevengeEndsByItsTarget)
{
    Player* player = hero;
    Quest* rescue = listed("QuestEndRescue");
    ASSERT_TRUE(game->questBoard.giveQuestToPlayer(player, rescue));
    // A hound plays the person, and another hound dies first. Being the quest's main actor is what
    // matters, not being of its type.
    Actor* person = placeMonster("MonsterFenHound", 1, wildLevel());
    rescue->mainActor = person;
    rescue->onEntityKilled(placeMonster("MonsterFenHound", 1, wildLevel()), nullptr);
    EXPECT_FALSE(rescue->failed) << "someone else's death";
    rescue->onEntityKilled(person, nullptr);
    EXPECT_TRUE(rescue->failed);
    EXPECT_EQ(rescue->failReason, int(QuestFailReason::NpcDied));
    EXPECT_EQ(countLines("QuestKilledRescueNpc"), 1);

    // A revenge is won by a kill of its target kind and lost with its protected one.
    Quest* won = listed("QuestEndRevenge");
    // This revenge has no main actor, so the shambler can count only by its type, the one listed()
    // set. In the lost one the protected actor is a hound, so its death cannot pass for a kill of
    // the target.
    won->onEntityKilled(shambler(), nullptr);
    EXPECT_TRUE(won->isComplete());
    Quest* lost = listed("QuestEndRevenge");
    ASSERT_TRUE(game->questBoard.giveQuestToPlayer(player, lost));
    Actor* friendly = placeMonster("MonsterFenHound", 1, wildLevel());
    lost->mainActor = friendly;
    lost->onEntityKilled(friendly, nullptr);
    EXPECT_TRUE(lost->failed);
    EXPECT_EQ(lost->failReason, int(QuestFailReason::NpcDied));
    EXPECT_EQ(countLines("QuestKilledRevenge"), 1);
}

// The revenge quests need a killer whose kind has a named version to hunt,
// and avengers to spawn. A revenge without text variants speaks of a woman
// (its variant index is -1, in the first half): a man's death brings only
// the ghost's.
TEST_F(QuestEndsTest, APersonKilledByAMonsterLeavesAGhostsRevengeAndForAWomanAnAvengersToo)
{
    struct Case {
        const char* person;
        bool avenger;
    };
    for (const Case& c : {Case{"MonsterTownswoman", true}, Case{"MonsterTownsman", false}}) {
        SCOPED_TRACE(c.person);
        // The board is emptied before each round. Otherwise findQuestOfType could return the
        // woman's avenger quest in the man's round, and the check that none exists would fail.
        for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
            if (const Quest* quest = game->questBoard.getQuest(slot))
                game->questBoard.removeQuest(quest->id);
        Quest* rescue = listed("QuestEndRescue");
        ASSERT_TRUE(game->questBoard.giveQuestToPlayer(hero, rescue));
        Actor* person = placeMonster(c.person, 1, wildLevel());
        Actor* killer = shambler();
        ASSERT_TRUE(person && killer);
        rescue->mainActor = person;
        // The killer is noted on the victim as well as passed to the call, so both sources name
        // the same shambler when the revenge quests look for whom to hunt.
        person->killer = killer;

        rescue->onEntityKilled(person, killer);

        EXPECT_TRUE(rescue->failed);
        EXPECT_EQ(rescue->failReason, int(QuestFailReason::NpcDied));
        const Quest* ghost = game->questBoard.findQuestOfType(QuestType::GhostRevenge);
        const Quest* revenge = game->questBoard.findQuestOfType(QuestType::Revenge);
        ASSERT_NE(ghost, nullptr);
        // The ghost hunts the named version of the killer's kind.
        EXPECT_EQ(ghost->monsterType, type("MonsterGorrowTheSunken"));
        // Both revenge chances are 1 in QuestEndRescue, so the outcome depends on the victim and
        // not on luck: a ghost in both rounds, an avenger only for the townswoman.
        ASSERT_EQ(revenge != nullptr, c.avenger);
        if (revenge) {
            EXPECT_EQ(revenge->monsterType, type("MonsterGorrowTheSunken"));
        }
    }
}

TEST_F(QuestEndsTest, RewardsSplitGoldGiveOneKindOfItemAndFollowUpsByTheirLists)
{
    Player* first = hero;
    Player* second = joinInWild();
    ASSERT_NE(second, nullptr);
    GameRules* rules = GameRules::instance();
    const bool split = rules->ShouldSplitGold;
    // The rules object is shared beyond this test, so the old value is put back once the gold is
    // checked. The EXPECT checks in between do not leave the test on failure, so the restoring
    // line is still reached.
    rules->ShouldSplitGold = true;
    const int firstBefore = first->getStat(CharacterStat::Money);
    const int secondBefore = second->getStat(CharacterStat::Money);
    game->kills.giveMoneyToPlayers(5);
    // 5 gold between two players is 2.5 each, and each receives 3. The share is rounded up, so
    // together they get 6, more than was given.
    EXPECT_EQ(first->getStat(CharacterStat::Money), firstBefore + 3);
    EXPECT_EQ(second->getStat(CharacterStat::Money), secondBefore + 3);
    rules->ShouldSplitGold = split;

    Quest* armor = listed("QuestEndArmorOrChest");
    armor->giveRewards(first);
    EXPECT_EQ(countLines("QuestChestReward"), 0) << "the generated item comes first and alone";
    // Generating an item may come to nothing within its tries, so either message will do, but
    // exactly one of the two must appear.
    EXPECT_EQ(countLines("QuestSpecificItemReward") + countLines("QuestItemRewardNone"), 1);

    const int quests = countQuests();
    const Array<String> names = {"QuestEndFollowUp", "QuestEndFollowUp", "QuestEndFollowUp"};
    // The lists must be equally long, or no quest starts at all. With the last argument true the
    // first success ends the search, which adds 1. The chances 1, 0, 1 without that limit add 2
    // more, so the final count is 3 above the start.
    armor->startFollowUpQuests(names, {1.0f, 1.0f}, false);
    EXPECT_EQ(countQuests(), quests) << "three names, two chances";
    armor->startFollowUpQuests(names, {1.0f, 1.0f, 1.0f}, true);
    EXPECT_EQ(countQuests(), quests + 1) << "only one";
    armor->startFollowUpQuests(names, {1.0f, 0.0f, 1.0f}, false);
    EXPECT_EQ(countQuests(), quests + 3);
}

// The stone a quest gives is marked in the world's record of the player too,
// so a player who used one before and joins again still holds the new one.
TEST_F(QuestEndsTest, ATeleportStoneRewardIsKeptByThePlayersWorldRecord)
{
    Game::UniquePlayer* record = game->getUniquePlayer(hero, true);
    ASSERT_NE(record, nullptr);
    // Both the record and the player's flag are cleared first, so the two checks at the end can
    // hold only through what giveRewards does.
    record->active = false;
    hero->setPlayerFlag(PlayerFlag::TeleportStone, false);
    listed("QuestEndStone")->giveRewards(hero);
    EXPECT_TRUE(hero->getPlayerFlag(PlayerFlag::TeleportStone));
    EXPECT_TRUE(game->getUniquePlayer(hero, false)->active);
}

TEST_F(QuestEndsTest, AHiddenQuestsTimerRunsTwiceAsFastAndItsFirstEventUncoversIt)
{
    Quest* hidden = listed("QuestEndEvents");
    Quest* open = listed("QuestEndEvents");
    hidden->hidden = true;
    // The first short call gets the timers going and brings no event. The duration is read only
    // afterwards, and being 10 at both ends of its range it is 10 times the quest's event
    // multiplier.
    EXPECT_FALSE(hidden->runTimedEvents(0.05f));
    EXPECT_FALSE(open->runTimedEvents(0.05f));
    const float duration = open->eventTimer.getDuration();
    EXPECT_FLOAT_EQ(duration, 10.0f * open->getEventTimeMult());
    // Both quests get half the duration. The hidden one counts it double, reaches its end, is
    // uncovered and starts over with the full time, while the open one still has about half to go.
    hidden->runTimedEvents(duration * 0.5f);
    open->runTimedEvents(duration * 0.5f);
    EXPECT_FALSE(hidden->hidden);
    EXPECT_EQ(countLines("DiscoveredQuestLate"), 1);
    EXPECT_FLOAT_EQ(hidden->eventTimer.getRemaining(), duration) << "started again";
    EXPECT_LT(open->eventTimer.getRemaining(), duration) << "still counting";
}

TEST_F(QuestEndsTest, TownspeopleGatheringForAQuestNeedRescuingAtMostOnce)
{
    Quest* gather = listed("QuestEndGatherRescue");
    gather->runTimedEvents(0.05f);
    const float duration = gather->eventTimer.getDuration();
    for (int event = 0; event < 3; ++event) {
        SCOPED_TRACE(event);
        // Each pass feeds one whole duration, enough for an event every time, and the rescue
        // chance is 1. The first event starts the rescue, and the next two must find it there and
        // add none. The gathering quest itself stays undecided at -1.
        gather->runTimedEvents(duration);
        int rescues = 0;
        for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
            if (const Quest* quest = game->questBoard.getQuest(slot); quest && quest->getType() == QuestType::RescueNpc)
                ++rescues;
        EXPECT_EQ(rescues, 1);
        EXPECT_EQ(gather->success, -1);
    }
}

TEST_F(QuestEndsTest, EventsThatNeedTheirActorOrAFreeBossSlotWaitForThem)
{
    Quest* death = listed("QuestEndNpcDeath");
    ASSERT_TRUE(game->questBoard.giveQuestToPlayer(hero, death));
    death->runTimedEvents(0.05f);
    // The death is certain by its chance, yet without a main actor the event passes without
    // effect. Once one is set, the next long step fails the quest.
    death->runTimedEvents(100.0f);
    EXPECT_FALSE(death->failed) << "no one to die";
    death->mainActor = shambler();
    death->runTimedEvents(100.0f);
    EXPECT_TRUE(death->failed);
    EXPECT_EQ(death->failReason, int(QuestFailReason::NpcDied));

    Quest* boss = listed("QuestEndBossType");
    // The boss quest is failed on purpose and still keeps its slot, so the rising boss finds the
    // place taken. One quest of that type before and after shows that no second one was started.
    boss->fail(true);
    Quest* rising = listed("QuestEndBossRise");
    rising->runTimedEvents(0.05f);
    EXPECT_FALSE(rising->runTimedEvents(100.0f));
    EXPECT_FALSE(rising->failed) << "a Boss quest is in the list, ended or not";
    EXPECT_EQ(countOfType(QuestType::Boss), 1);
}

TEST_F(QuestEndsTest, ATownAttackBetweenWavesPausesItsEvents)
{
    Quest* attack = listed("QuestEndPausedAttack");
    // While idle is set, even a long step returns false and ends nothing. Afterwards a step of
    // only 0.05 is enough, which shows that the pause holds the due event back and does not start
    // the wait again.
    attack->idle = true;
    attack->runTimedEvents(0.05f);
    EXPECT_FALSE(attack->runTimedEvents(100.0f));
    EXPECT_FALSE(attack->failed) << "its attackers are all dead: it waits";
    attack->idle = false;
    EXPECT_TRUE(attack->runTimedEvents(0.05f)) << "the wait was over: the end comes";
}

TEST_F(QuestEndsTest, TheWorldFileKeepsAQuestHalfDone)
{
    Player* player = hero;
    Quest* quest = create("QuestEndHunt");
    ASSERT_NE(quest, nullptr);
    // The slot number is what outlives the reset. The old quest and player pointers are not used
    // after it, and the quest is looked up again by this number.
    const int slot = quest->id;
    game->kills.onActorKilled(shambler(), player);
    ASSERT_EQ(quest->count, 1);
    PackedData file;
    file.setBitPacked(false);
    ASSERT_TRUE(game->worldFile.writeWorld(file));
    // Writing leaves the position at the end of the data, so it has to go back to the start before
    // the same buffer can be read.
    file.rewind();
    game->reset();
    ASSERT_TRUE(game->worldFile.readWorld(file, "half"));
    Quest* back = game->questBoard.getQuest(slot);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 1);
    EXPECT_FALSE(back->isComplete());
    EXPECT_EQ(back->getGoalMonsterType(0), type("MonsterMireShambler"));
    EXPECT_EQ(back->targetCount, 2);
    // The reset world has no open ground left: the last kill is of a shambler never placed.
    Player* again = joinInWild();
    ASSERT_NE(again, nullptr);
    // This actor never enters the world, so the test owns it and deletes it. The kill is reported
    // straight to the quest board, and the stored count of 1 becomes 2, the target count.
    Actor* last = Actor::create(type("MonsterMireShambler"), 1, false);
    ASSERT_NE(last, nullptr);
    game->questBoard.countKillForQuests(again, last);
    delete last;
    EXPECT_TRUE(back->isComplete()) << "one more kill finishes it";
}

}  // namespace
}  // namespace quellmoor_test
