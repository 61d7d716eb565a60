// A player's actions on quests in a starter world: taking with its free slot
// and stake, declining, skipping, answering a quest's question and paying a
// ransom; and requests a client forged (another player's quest, a slot that
// does not exist, a stake past the purse) changing nothing.

#include <gtest/gtest.h>

#include <string>

#include "covenants/CovenantMind.h"
#include "covenants/PlayerCovenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "game/Game.h"
#include "game/GameCommands.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestPlayerActions.h"
#include "quests/QuestRecord.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Equal minimum and maximum values take the spread out of the rewards, and DuplicatesAllowed lets
// a test list the same definition many times. QuestSolvedBitExact 9 is the player flag the tests
// set with setPlayerFlag(9, true). The question lists two answers, so 0 and 1 are its valid
// indexes, and answer 1 leads to QuestActFollowUp with a chance of 1.
const std::string actionEntries = "\nQuestActHunt\n{\n" + huntKeys(2) + R"(    XpMinRewardPerMonster 10
    XpMaxRewardPerMonster 10
    MoneyRewardMinMultiplier 1
    MoneyRewardMaxMultiplier 1
    HasWorldLevel 1
    DuplicatesAllowed 1
)" + unclaimedKeys("Warmaster") + R"(}
QuestActBet
{
    Base QuestActHunt
    BetNoDeath 1
}
QuestActSolvedBefore
{
    Base QuestActHunt
    QuestSolvedBitExact 9
    NextQuest QuestActFollowUp
}
QuestActFollowUp
{
    Base QuestActHunt
}
QuestActMap
{
    Base QuestActHunt
    QuestType TreasureMap
}
QuestActClientSolved
{
    Base QuestActHunt
    CanSolveFromClient 1
    AutoSolveQuest 1
}
QuestActRecruit
{
    Base QuestActHunt
    QuestType Recruit
}
QuestActQuestion
{
    Base QuestActHunt
    QuestType MonsterQuest
    AnswerFormat "AnswerYes"
    AnswerFormat "AnswerNo"
    OnAnswer1QuestName QuestActFollowUp
    OnAnswer1QuestChance 1
}
QuestActKidnapping
{
    Base QuestActHunt
    QuestType Kidnapping
    AnswerFormat "AnswerPay"
    AnswerFormat "AnswerRefuse"
    HateMult 2
}
)";

class QuestPlayerActionsTest : public QuestWorldTest {
protected:
    void SetUp() override
    {
        startWorld(91u, actionEntries.c_str(), 43);
        hero = joinInWild();
        ASSERT_NE(hero, nullptr);
    }

    // A bare quest of the definition in the game's list.
    Quest* listed(const char* name)
    {
        Quest* quest = bare(name);
        // The monster type is set before the quest is listed, so it is already complete when the
        // board adds it. The ransom test replaces the type afterwards.
        quest->setMonsterType(type("MonsterMireShambler"));
        game->questBoard.addQuest(quest, nullptr);
        return quest;
    }

    // The Warmaster is the return NPC these definitions name, so selecting it is what makes a
    // hand-in or an answer reach the right person. It may be null, which some tests assert
    // against.
    Actor* warmaster() const { return game->getContext().town.npcOfType(NpcType::Warmaster); }

    void setGold(Player* player, int amount) { player->setStat(CharacterStat::Money, amount); }
    int gold(const Player* player) const { return player->getStat(CharacterStat::Money); }

    int questCount() const
    {
        // Quest slots may be empty, so the number of slots is not the number of quests. This count
        // shows whether a request has ended a quest or started one.
        int n = 0;
        for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
            n += game->questBoard.getQuest(slot) ? 1 : 0;
        return n;
    }

    int heldCount(const Player* player) const
    {
        int n = 0;
        for (const QuestRecord& record : player->quests)
            n += record.isValid() ? 1 : 0;
        return n;
    }

    // Fills every slot of the player with quests of its own.
    void fillSlots(Player* player)
    {
        // An assertion in a helper leaves the helper and not the test that called it. If a quest
        // is refused here, the caller goes on with a journal that is not full, and its own checks
        // run with the failure already recorded.
        while (heldCount(player) < Player::questSlotCount)
            ASSERT_NE(QuestPlayerActions::acceptQuest(player, listed("QuestActHunt")->id), nullptr);
    }

    bool fromClient(Player* player, const std::string& line)
    {
        return runClientCommand(String(line.c_str()), nullptr, player);
    }

    Player* hero = nullptr;
};

TEST_F(QuestPlayerActionsTest, TakingAQuestNeedsAFreeSlotThenItsStake)
{
    // The columns follow the order of the two checks. The last row has 10 gold, enough for the
    // stake, but a full journal, so the refusal must name the slots and leave the gold at 10. The
    // row with 2 gold has a free slot and fails on the stake.
    struct Case {
        const char* name;
        const char* definition;
        bool full;
        int goldBefore;
        bool taken;
        int goldAfter;
        const char* message;
    };
    // A reward of 7 makes a stake of 3.
    const Case cases[] = {
        {"a plain quest", "QuestActHunt", false, 10, true, 10, "QuestAccepted"},
        {"a bet paid", "QuestActBet", false, 10, true, 7, "QuestAccepted"},
        {"a bet paid to the last coin", "QuestActBet", false, 3, true, 0, "QuestAccepted"},
        {"a bet past the purse", "QuestActBet", false, 2, false, 2, "$$NotEnoughMoneyForBet$$"},
        {"a full journal keeps the stake", "QuestActBet", true, 10, false, 10, "$$FullQuestSlots$$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (QuestRecord& record : hero->quests)
            record.clear();
        // The journal is filled before the tested quest is listed, so the slots are taken by other
        // quests and the hero does not already hold the one he asks for.
        if (c.full)
            fillSlots(hero);
        Quest* quest = listed(c.definition);
        // The reward is overwritten before the request, because the stake is worked out from it.
        // With a stake of 3, a purse of 10 ends at 7, one of 3 ends at exactly 0, and one of 2 is
        // too small and stays untouched.
        quest->moneyReward = 7;
        setGold(hero, c.goldBefore);
        const int messages = countLines(c.message);
        const int held = heldCount(hero);

        ASSERT_TRUE(fromClient(hero, "acceptQuest " + std::to_string(quest->id)));

        EXPECT_EQ(QuestPlayerActions::findHeldSlot(hero, quest->id) != -1, c.taken);
        EXPECT_EQ(heldCount(hero), held + (c.taken ? 1 : 0));
        EXPECT_EQ(gold(hero), c.goldAfter);
        EXPECT_EQ(countLines(c.message), messages + 1);
    }
}

TEST_F(QuestPlayerActionsTest, AQuestAlreadyHeldIsNotTakenTwiceNorPaidTwice)
{
    Quest* quest = listed("QuestActBet");
    quest->moneyReward = 7;
    setGold(hero, 10);
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, quest->id), nullptr);
    const int accepted = countLines("QuestAccepted");
    // The second call goes straight to acceptQuest to see its null result. The purse must stay at
    // 7: a second stake would have brought it down to 4.
    EXPECT_EQ(QuestPlayerActions::acceptQuest(hero, quest->id), nullptr);
    EXPECT_EQ(heldCount(hero), 1);
    EXPECT_EQ(gold(hero), 7);
    EXPECT_EQ(countLines("QuestAccepted"), accepted) << "refused without a word";
}

TEST_F(QuestPlayerActionsTest, ForgedRequestsChangeNothing)
{
    Player* other = joinInWild();
    ASSERT_NE(other, nullptr);
    Quest* theirs = listed("QuestActSolvedBefore");
    ASSERT_NE(QuestPlayerActions::acceptQuest(other, theirs->id), nullptr);
    Quest* clientSolved = listed("QuestActClientSolved");
    ASSERT_NE(QuestPlayerActions::acceptQuest(other, clientSolved->id), nullptr);
    Quest* mine = listed("QuestActHunt");
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, mine->id), nullptr);
    hero->setPlayerFlag(9, true);  // the hero could skip the other's quest if it held it
    setGold(hero, 50);
    const int quests = questCount();
    const int slots = game->questBoard.getQuestSlotCount();
    // Five past the present number of slots is an index the board's list does not reach, however
    // many quests the setup has listed.
    const int emptySlot = slots + 5;

    // The numbers do not mean the same thing in every command. acceptQuest, skipQuest and
    // completeQuest name a quest by its index on the board, whereas declineQuest names a slot in
    // the sender's own journal. Each gets a negative and a large number, and the two that act on a
    // held quest are also aimed at one of the other player's.
    const std::string lines[] = {
        "acceptQuest -1",
        "acceptQuest " + std::to_string(emptySlot),
        "acceptQuest 2147483647",
        "declineQuest -1",
        "declineQuest 6",
        "declineQuest 99999",
        "skipQuest " + std::to_string(theirs->id),
        "skipQuest -7",
        "completeQuest " + std::to_string(clientSolved->id),
        "completeQuest " + std::to_string(mine->id),  // held, but not solvable from a client
        "completeQuest 1000000",
        "questAnswer 0",  // nobody selected
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // The command is handled, hence true, even though nothing comes of it. The checks after it
        // cover both players, the purse and the board, so a side effect on any of them shows up.
        EXPECT_TRUE(fromClient(hero, line));
        EXPECT_EQ(game->questBoard.getQuest(theirs->id), theirs);
        EXPECT_EQ(game->questBoard.getQuest(clientSolved->id), clientSolved);
        EXPECT_FALSE(clientSolved->isComplete());
        EXPECT_FALSE(mine->isComplete());
        EXPECT_EQ(heldCount(hero), 1);
        EXPECT_EQ(heldCount(other), 2);
        EXPECT_EQ(gold(hero), 50);
        EXPECT_EQ(questCount(), quests);
    }
}

// A copy whose index now names another quest (a record of an older world, or
// a list slot the game has since given to a new quest) speaks for no quest:
// requests through it leave the game's quest at that index as it was. Only the
// copy itself may be dropped.
TEST_F(QuestPlayerActionsTest, ACopyThatNoLongerMatchesTheQuestAtItsIndexSpeaksForNone)
{
    struct Case {
        const char* name;
        const char* definition;
        bool failed;
        bool finished;
        const char* command;  // followed by the quest's index, or the copy's slot for "declineQuest"
        bool copyGone;
    };
    // Each row is set up so that its command would go through if the copy still matched: flag 9
    // allows the skip, the definition allows solving from the client, the finished quest has its
    // return NPC selected, and the failed quest could be dropped. The mismatch is thus the single
    // reason left for nothing to happen.
    const Case cases[] = {
        {"skipping a quest solved before", "QuestActSolvedBefore", false, false, "skipQuest", false},
        {"completing from the client", "QuestActClientSolved", false, false, "completeQuest", false},
        {"handing in to its return npc", "QuestActHunt", false, true, "solveQuest", false},
        {"declining a failed quest", "QuestActHunt", true, false, "declineQuest", true},
    };
    hero->setPlayerFlag(9, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (QuestRecord& record : hero->quests)
            record.clear();
        Quest* quest = listed(c.definition);
        const int id = quest->id;
        ASSERT_NE(QuestPlayerActions::acceptQuest(hero, id), nullptr);
        // The slot has to be found now. After the next step findHeldSlot no longer recognises the
        // copy and returns -1.
        const int slot = QuestPlayerActions::findHeldSlot(hero, id);
        // Changing the seed by one breaks the match while the index still points at the quest. The
        // copy is valid in itself but is no longer a copy of what stands there, as the assertion
        // after it confirms.
        hero->quests[slot].seed += 1;
        ASSERT_EQ(QuestPlayerActions::findHeldSlot(hero, id), -1);
        if (c.failed)
            quest->failed = true;
        if (c.finished) {
            quest->count = quest->targetCount;
            game->questBoard.completeQuest(id);
        }
        hero->selectedEntity = warmaster();
        const int money = gold(hero);
        const int solved = hero->funStats.getStat(int(CharacterFunStat::QuestsSolved));
        const int quests = questCount();
        // declineQuest gets the journal slot, and the other three commands get the quest's index
        // on the board.
        const std::string line = std::string(c.command) + " " +
                                 std::to_string(std::string(c.command) == "declineQuest" ? slot : id);

        ASSERT_TRUE(fromClient(hero, line));

        EXPECT_EQ(game->questBoard.getQuest(id), quest);
        EXPECT_EQ(questCount(), quests) << "no quest ended, none followed";
        EXPECT_EQ(quest->isComplete(), c.finished);
        EXPECT_EQ(gold(hero), money);
        EXPECT_EQ(hero->funStats.getStat(int(CharacterFunStat::QuestsSolved)), solved);
        EXPECT_EQ(countLines("QuestSkipped"), 0);
        // Declining still empties the slot, since the copy is the player's own. The other three
        // commands leave the copy where it is, and in all four cases the quest on the board
        // survives, even the failed one.
        EXPECT_EQ(!hero->quests[slot].isValid(), c.copyGone);
        game->questBoard.removeQuest(id);
    }
}

TEST_F(QuestPlayerActionsTest, DecliningDropsTheCopyAndTheGameQuestOnlyWhenItIsOver)
{
    struct Case {
        const char* name;
        const char* definition;
        bool failed;
        bool fixed;
        bool alsoHeldByOther;
        bool copyGone;
        bool questGone;
    };
    // Two questions are answered apart, whether the hero's copy goes and whether the game's quest
    // goes with it. A failed quest goes when its last holder drops it. A treasure map goes
    // although another player holds it, and a quest that may not be abandoned keeps both even
    // though it has failed.
    const Case cases[] = {
        {"an open quest stays", "QuestActHunt", false, false, false, true, false},
        {"a failed quest nobody else holds goes", "QuestActHunt", true, false, false, true, true},
        {"a failed quest another holds stays", "QuestActHunt", true, false, true, true, false},
        {"a treasure map goes at once", "QuestActMap", false, false, true, true, true},
        {"a quest that may not be dropped stays held", "QuestActHunt", true, true, false, false, false},
    };
    Player* other = joinInWild();
    ASSERT_NE(other, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Player* p : {hero, other})
            for (QuestRecord& record : p->quests)
                record.clear();
        Quest* quest = listed(c.definition);
        const int id = quest->id;
        ASSERT_NE(QuestPlayerActions::acceptQuest(hero, id), nullptr);
        if (c.alsoHeldByOther) {
            ASSERT_NE(QuestPlayerActions::acceptQuest(other, id), nullptr);
        }
        // The quest is failed after it has been taken, so taking it is not affected and the
        // decline is the first step to meet a failed quest.
        if (c.failed)
            quest->failed = true;
        quest->abandonable = !c.fixed;
        // declineQuest wants the journal slot. It is looked up before the request because the copy
        // may be gone afterwards, and the same slot is then checked for being empty.
        const int slot = QuestPlayerActions::findHeldSlot(hero, id);

        ASSERT_TRUE(fromClient(hero, "declineQuest " + std::to_string(slot)));

        EXPECT_EQ(!hero->quests[slot].isValid(), c.copyGone);
        // The quest may have been deleted by the request, so the board is asked by the saved index
        // and the old pointer is not followed.
        EXPECT_EQ(game->questBoard.getQuest(id) == nullptr, c.questGone);
        // The other player's copy is checked just where the quest stays on the board, since there
        // it must remain held. In the treasure map row there is no quest left for it to match.
        if (c.alsoHeldByOther && !c.questGone) {
            EXPECT_NE(QuestPlayerActions::findHeldSlot(other, id), -1);
        }
    }
}

TEST_F(QuestPlayerActionsTest, SkippingEmptiesTheSlotAndDeletesOnlyAQuestSolvedBefore)
{
    Quest* unsolved = listed("QuestActSolvedBefore");
    const int unsolvedId = unsolved->id;
    // Flag 9 is not set yet, so this first skip is refused. The hero still loses his copy, while
    // the quest stays on the board and no news goes out.
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, unsolvedId), nullptr);
    ASSERT_TRUE(fromClient(hero, "skipQuest " + std::to_string(unsolvedId)));
    EXPECT_EQ(heldCount(hero), 0) << "the copy goes even when the skip is refused";
    EXPECT_EQ(game->questBoard.getQuest(unsolvedId), unsolved);
    EXPECT_EQ(countLines("QuestSkipped"), 0);

    // The quest has to be taken again because the refused skip emptied the slot, and a skip from a
    // player who does not hold the quest would do nothing.
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, unsolvedId), nullptr);
    hero->setPlayerFlag(9, true);
    ASSERT_TRUE(fromClient(hero, "skipQuest " + std::to_string(unsolvedId)));
    EXPECT_EQ(heldCount(hero), 0);
    // The test asks whether the old quest is still at its index and not whether the index is
    // empty, because the follow-up may have been given the slot that came free.
    EXPECT_EQ(game->questBoard.getQuest(unsolvedId) == unsolved, false) << "deleted";
    EXPECT_EQ(countLines("QuestSkipped"), 1);
    EXPECT_NE(game->questBoard.findQuestOfDefinition(entry("QuestActFollowUp")), nullptr) << "the next quest follows";
}

TEST_F(QuestPlayerActionsTest, AClientSolvableQuestIsCompletedAndSolvedFromTheClient)
{
    Quest* quest = listed("QuestActClientSolved");
    const int id = quest->id;
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, id), nullptr);
    const int money = gold(hero);
    // The reward is read while the quest exists. Once the request is through, the quest has left
    // the board and its pointer must not be used.
    const int reward = quest->moneyReward;
    // One request does two steps here: CanSolveFromClient lets the client complete the quest, and
    // AutoSolveQuest solves it straight away, so no visit to the Warmaster is needed before the
    // reward is paid.
    ASSERT_TRUE(fromClient(hero, "completeQuest " + std::to_string(id)));
    EXPECT_EQ(game->questBoard.getQuest(id), nullptr) << "solved at once";
    EXPECT_EQ(heldCount(hero), 0);
    EXPECT_EQ(gold(hero), money + reward);
}

TEST_F(QuestPlayerActionsTest, AFinishedQuestIsHandedInToItsReturnNpc)
{
    Actor* npc = warmaster();
    ASSERT_NE(npc, nullptr);
    Quest* quest = listed("QuestActHunt");
    const int id = quest->id;
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, id), nullptr);

    hero->selectedEntity = npc;
    // The same command is sent three times. It first fails because the quest is unfinished, then
    // because no one is selected, and the third time both conditions hold. Each refusal leaves the
    // quest on the board for the next attempt.
    ASSERT_TRUE(fromClient(hero, "solveQuest"));
    EXPECT_EQ(game->questBoard.getQuest(id), quest) << "not finished yet";

    // The count is brought up to the target before completeQuest is called, which puts the quest
    // in the state it would have after its last kill. Completing it does not pay anything yet;
    // that waits for the hand-in.
    quest->count = quest->targetCount;
    game->questBoard.completeQuest(id);
    ASSERT_TRUE(quest->isComplete());
    hero->selectedEntity = nullptr;
    ASSERT_TRUE(fromClient(hero, "solveQuest"));
    EXPECT_EQ(game->questBoard.getQuest(id), quest) << "nobody to hand it to";

    // Gold, reward and the solved count are read just before the successful attempt, so the
    // differences belong to that hand-in alone. The reward could not be read later, when the quest
    // is gone.
    const int money = gold(hero);
    const int reward = quest->moneyReward;
    const int solved = hero->funStats.getStat(int(CharacterFunStat::QuestsSolved));
    hero->selectedEntity = npc;
    ASSERT_TRUE(fromClient(hero, "solveQuest"));
    EXPECT_EQ(game->questBoard.getQuest(id), nullptr);
    EXPECT_EQ(heldCount(hero), 0);
    EXPECT_EQ(gold(hero), money + reward);
    EXPECT_EQ(hero->funStats.getStat(int(CharacterFunStat::QuestsSolved)), solved + 1);
}

// A recruit quest is handed in by taking its recruit into the player's
// covenant: without a covenant it stays open; with one the recruit joins, the
// player alone is told, and the computer-run covenants forget the quest.
TEST_F(QuestPlayerActionsTest, ARecruitQuestIsHandedInByTakingItsRecruitIntoTheCovenant)
{
    Actor* npc = warmaster();
    ASSERT_NE(npc, nullptr);
    Quest* quest = listed("QuestActRecruit");
    const int id = quest->id;
    Actor* recruit = placeMonster("MonsterTownsfolk", 1, game->getTownLevel());
    ASSERT_NE(recruit, nullptr);
    quest->mainActor = recruit;
    // The flag starts out set so that joining has something to clear. shouldSave() is checked at
    // the end and must then be true.
    recruit->dontSave = true;  // as the quest places its recruit
    auto* town = new ActorCovenant;
    game->getCovenants().add(town);
    // This gives the computer-run covenant its own record of the quest, with the same index.
    // Without it, the check that the record is gone after the hand-in would pass for a covenant
    // that never knew of the quest.
    game->getContext().questHost.copyQuestToActorCovenants(quest);
    EXPECT_TRUE(town->recruitQuest.isValid());
    EXPECT_EQ(town->recruitQuest.id, id);
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, id), nullptr);
    quest->count = quest->targetCount;
    game->questBoard.completeQuest(id);
    ASSERT_TRUE(quest->isComplete());
    hero->selectedEntity = npc;

    // The quest is finished and the right NPC is selected, so the missing covenant is what stops
    // this first hand-in. The hero keeps his copy and can try again.
    ASSERT_TRUE(fromClient(hero, "solveQuest"));
    EXPECT_EQ(game->questBoard.getQuest(id), quest) << "no covenant to take the recruit";
    EXPECT_EQ(heldCount(hero), 1);

    auto* own = new PlayerCovenant;
    game->getCovenants().add(own);
    // The covenant was added at the end of the list, so its index is the count less one. It is set
    // before the hero is given the covenant.
    own->index = game->getCovenants().count() - 1;
    hero->setCovenant(own);
    ASSERT_EQ(hero->getPlayerCovenant(), own);
    ASSERT_TRUE(fromClient(hero, "solveQuest"));
    EXPECT_EQ(game->questBoard.getQuest(id), nullptr);
    EXPECT_NE(own->findRecruitRecord(recruit), nullptr) << "the recruit joined";
    EXPECT_TRUE(recruit->shouldSave()) << "saved as the covenant's other members are";
    EXPECT_EQ(countLines("QuestSolvedRecruit"), 1);
    // The shorter key also matches the QuestSolvedRecruit line counted above, so a total of 1
    // means that line and no other. A general announcement would make it 2.
    EXPECT_EQ(countLines("QuestSolved"), 1) << "no news for everyone";
    EXPECT_FALSE(town->recruitQuest.isValid());
}

TEST_F(QuestPlayerActionsTest, AnAnswerCountsOnlyWithinTheQuestsAnswersAndToItsNpc)
{
    Actor* npc = warmaster();
    ASSERT_NE(npc, nullptr);
    struct Case {
        const char* name;
        int answer;
        bool toTheNpc;
        bool taken;
    };
    // The quest has two answers, so 2 is the first index past the end and -1 lies before the
    // start. The third row sends a valid answer but to the wrong person, and the last differs from
    // it in nothing but the person.
    const Case cases[] = {
        {"an answer past the list", 2, true, false},
        {"a negative answer", -1, true, false},
        {"an answer to someone else", 1, false, false},
        {"the second answer", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quest* quest = listed("QuestActQuestion");
        const int id = quest->id;
        quest->questionAsked = true;
        // The stored answer starts at 0, so a refused answer that was written anyway, such as -1
        // or 2, would show in the check below.
        quest->answerIndex = 0;
        const int followUps = game->questBoard.findQuestOfDefinition(entry("QuestActFollowUp")) ? 1 : 0;
        // The hero selects himself to stand for someone other than the return NPC. The casts give
        // both branches the same pointer type.
        hero->selectedEntity = c.toTheNpc ? static_cast<Entity*>(npc) : static_cast<Entity*>(hero);

        ASSERT_TRUE(fromClient(hero, "questAnswer " + std::to_string(c.answer)));

        if (!c.taken) {
            ASSERT_EQ(game->questBoard.getQuest(id), quest);
            EXPECT_TRUE(quest->questionAsked) << "still pending";
            EXPECT_EQ(quest->answerIndex, 0);
            // An unanswered quest is taken off the board so that the next case has a single open
            // question waiting at the Warmaster.
            game->questBoard.removeQuest(id);
            continue;
        }
        EXPECT_EQ(game->questBoard.getQuest(id), nullptr) << "a monster quest nobody holds ends with its answer";
        // No follow-up existed before the accepted answer, which also shows that none of the
        // refused answers before it started one.
        EXPECT_EQ(followUps, 0);
        EXPECT_NE(game->questBoard.findQuestOfDefinition(entry("QuestActFollowUp")), nullptr)
            << "the answer's follow-up";
    }
}

TEST_F(QuestPlayerActionsTest, ARansomIsPaidFromThePurseOrTheKidnapperTurnsOnTheHostage)
{
    struct Case {
        const char* name;
        int answer;
        int goldBefore;
        bool paid;
    };
    // The ransom is 40. A purse of 100 pays it and keeps 60, and one of 39 is a single coin short.
    // The third row has gold enough but sends the second answer, so the refusal is the player's
    // choice.
    const Case cases[] = {
        {"paid", 0, 100, true},
        {"too little gold", 0, 39, false},
        {"refused", 1, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* hostage = placeMonster("MonsterTownsfolk", 1, game->getTownLevel());
        ASSERT_NE(hostage, nullptr);
        ASSERT_NE(placeMonster("MonsterFenHound", 1, wildLevel()), nullptr);
        // The quest finds its kidnapper as the first of the type in the world.
        Actor* kidnapper = Actor::cast(game->getEntityTable().findOfEntry(type("MonsterFenHound")->getEntry()));
        ASSERT_NE(kidnapper, nullptr);
        // Both marks are set beforehand because the outcome is read from them: a paid ransom
        // leaves them as they are, and a refused one takes them away and turns the kidnapper's
        // hate on the hostage.
        kidnapper->setQuestMonster(true);
        kidnapper->setPeaceful(true);
        Quest* quest = listed("QuestActKidnapping");
        quest->setMonsterType(type("MonsterFenHound"));
        quest->mainActor = hostage;
        quest->cost = 40;
        quest->questionAsked = true;
        setGold(hero, c.goldBefore);
        const int warnings = countLines("$$NotEnoughMoney$$");
        hero->selectedEntity = warmaster();

        ASSERT_TRUE(fromClient(hero, "questAnswer " + std::to_string(c.answer)));

        EXPECT_FALSE(quest->questionAsked);
        // Too little gold ends as a refusal: the client sent answer 0, but the quest records 1. In
        // either case the question is no longer pending, so the player gets no second try.
        EXPECT_EQ(quest->answerIndex, c.paid ? 0 : 1);
        EXPECT_EQ(gold(hero), c.paid ? c.goldBefore - 40 : c.goldBefore);
        // The warning belongs to the row with 39 gold. A plain refusal with 100 gold must not
        // bring it up, although the quest ends with the same answer index.
        EXPECT_EQ(countLines("$$NotEnoughMoney$$") - warnings, c.goldBefore < 40 ? 1 : 0);
        EXPECT_EQ(kidnapper->isQuestMonster(), c.paid);
        EXPECT_EQ(kidnapper->peaceful, c.paid);
        EXPECT_EQ(kidnapper->getHate(hostage) > 0.0f, !c.paid) << "it turns on the hostage";
        // The actors are removed along with the quest, because the kidnapper is looked up as the
        // first of its type. One left over from an earlier case, perhaps already hostile, would be
        // found in place of the new one.
        game->questBoard.removeQuest(quest->id);
        game->removeEntity(kidnapper, true);
        game->removeEntity(hostage, true);
    }
}

}  // namespace
}  // namespace quellmoor_test
