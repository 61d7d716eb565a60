// What the client makes of the quests it mirrors, frame by frame: a held
// quest announced once when it ends and its progress when it changes, the
// question of a character a quest is about and the answer sent back, the
// quests that threaten the town and their warning, the most urgent quest,
// the quests the player may skip, a quest's town person drawn again, the
// quick-use tutorial, and the player's own quest item on the maps.

#include <gtest/gtest.h>

#include <string>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/QuestClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestPlayerActions.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "tests/client/LocalSession.h"
#include "tests/render/GraphicsSystemFake.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

constexpr int announcementKind = 1;

// Puts a question into a starter definition for one test and takes it out again.
struct QuestionGuard {
    explicit QuestionGuard(QuestDefinition* d) : definition(d)
    {
        definition->QuestGiverQuestion = true;
        definition->QuestionFormat = "TestQuestion";
        definition->AnswerFormat = {"TestAnswerYes", "TestAnswerNo"};
    }
    ~QuestionGuard()
    {
        definition->QuestGiverQuestion = false;
        definition->QuestionFormat.clear();
        definition->AnswerFormat.clear();
    }
    QuestDefinition* definition;
};

class QuestClientFrameTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 7u;
        ASSERT_EQ(startSession(setup, "Tester",
                               [this] { GraphicsSystem::setInstance(graphics = new GraphicsSystemFake()); }),
                  std::vector<std::string>());
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame());
        serverPlayer = joinedPlayer();
        ASSERT_NE(serverPlayer, nullptr);
        Game* game = Game::instance();
        game->questBoard.schedule.initialQuestsPending = false;
        GameRules::instance()->WinConditionAllPlayerQuestsSolved = true;
        for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
            game->questBoard.removeQuest(slot);
    }

    void TearDown() override { stopSession(); }

    // The starter kill quest about the shamblers, in the game's list.
    static Quest* makeQuest()
    {
        Game* game = Game::instance();
        auto* quest = new Quest;
        quest->set(1, 4321u, Database::instance()->getEntry("QuestKillMonsters"), game->clock.time, 0);
        quest->initialise(false);
        quest->setMonsterType(GameRules::instance()->findMonsterType("MonsterMireShambler"));
        quest->computeGoals();
        game->questBoard.addQuest(quest, nullptr);
        return quest;
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame(0.05f, false);
    }

    // The announcement showing now (each replaces the one before), cleared
    // for the next look; empty when none came.
    std::string takeAnnouncement()
    {
        const TextMessage* event = graphics->findTextEvent(announcementKind);
        const std::string text = event ? event->text.c_str() : "";
        graphics->clearTextEvents();
        return text;
    }

    EntityClient* warmasterBesidePlayer()
    {
        Actor* warmaster = ServerContext::running()->town.npcOfType(NpcType::Warmaster);
        if (!warmaster)
            return nullptr;
        warmaster->warpTo(serverPlayer->position + Vector2(2.0f, 0.0f));
        frames(4);
        return GameClient::instance()->getEntity(warmaster->entityNumber);
    }

    GraphicsSystemFake* graphics = nullptr;
    Player* serverPlayer = nullptr;
};

// A quest the player holds: completion is announced once, and a failure after
// it is not announced again.
TEST_F(QuestClientFrameTest, AHeldQuestIsAnnouncedCompleteOnceAndNotAgainWhenItFailsAfter)
{
    Quest* quest = makeQuest();
    const int id = quest->id;
    ASSERT_NE(QuestPlayerActions::acceptQuest(serverPlayer, id), nullptr);
    frames(4);
    // Each update brings the replicas anew: they are looked up after every frame.
    GameClient* game = GameClient::instance();
    ASSERT_NE(game->getQuest(id), nullptr);
    ASSERT_NE(localPlayer()->findQuestSlot(id), -1);
    EXPECT_FALSE(game->getQuest(id)->announced);
    takeAnnouncement();

    quest->complete();
    frames(4);
    ASSERT_TRUE(game->getQuest(id)->isComplete());
    EXPECT_TRUE(game->getQuest(id)->announced);
    EXPECT_EQ(takeAnnouncement(), "$$AnnounceQuestCompleted$$");
    frames(4);
    EXPECT_EQ(takeAnnouncement(), "") << "announced once, through the updates that follow";

    quest->failed = true;
    frames(4);
    ASSERT_TRUE(game->getQuest(id)->failed);
    EXPECT_EQ(takeAnnouncement(), "") << "a failure after the completion is not announced";
}

TEST_F(QuestClientFrameTest, AFailedQuestIsAnnouncedWithItsTitleAndObsoleteOnesSaySo)
{
    Quest* quest = makeQuest();
    const int id = quest->id;
    ASSERT_NE(QuestPlayerActions::acceptQuest(serverPlayer, id), nullptr);
    frames(4);
    ASSERT_NE(GameClient::instance()->getQuest(id), nullptr);
    takeAnnouncement();

    quest->failed = true;
    quest->obsolete = true;
    int none = -1;
    const std::string title = quest->getTitle(false, none, false, false).c_str();
    frames(4);
    EXPECT_EQ(takeAnnouncement(), title + " $$AnnounceQuestObsolete$$");
    frames(4);
    EXPECT_EQ(takeAnnouncement(), "");
}

TEST_F(QuestClientFrameTest, ProgressOnAHeldQuestIsShownEachTimeItChanges)
{
    Quest* quest = makeQuest();
    const int id = quest->id;
    ASSERT_NE(QuestPlayerActions::acceptQuest(serverPlayer, id), nullptr);
    frames(4);
    takeAnnouncement();
    frames(4);
    EXPECT_EQ(takeAnnouncement(), "") << "nothing while nothing changes";

    quest->count = 1;
    Game::instance()->questBoard.refreshPlayerQuests(id);
    frames(4);
    QuestClient* replica = GameClient::instance()->getQuest(id);
    ASSERT_NE(replica, nullptr);
    ASSERT_FALSE(replica->isComplete());
    const std::string progress = replica->getProgressText(false).c_str();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(takeAnnouncement(), progress);
    frames(4);
    EXPECT_EQ(takeAnnouncement(), "") << "the same count is not shown twice";
}

// A quest made about its giver: the giver asks its question instead of
// offering the quest, each answer the quest has is listed, and the answer
// chosen reaches the server's quest.
TEST_F(QuestClientFrameTest, ACharacterAQuestIsAboutAsksItsQuestionAndTheAnswerReachesTheServer)
{
    Quest* quest = makeQuest();
    auto* definition = const_cast<QuestDefinition*>(quest->definition);
    ASSERT_NE(definition, nullptr);
    EntityClient* warmaster = warmasterBesidePlayer();
    ASSERT_NE(warmaster, nullptr);
    ASSERT_TRUE(warmaster->hasQuestId(quest->id));
    EXPECT_FALSE(warmaster->hasQuestStoodFor()) << "a quest without a question only offers";
    EXPECT_EQ(warmaster->getQuestName(), String());

    const QuestionGuard withQuestion(definition);
    EXPECT_EQ(warmaster->getQuestStoodFor(), GameClient::instance()->getQuest(quest->id));
    EXPECT_EQ(warmaster->getQuestName(), quest->getQuestionText());
    EXPECT_FALSE(warmaster->getQuestName().empty());
    EXPECT_EQ(warmaster->getQuestText(1), quest->getAnswerText(1));
    EXPECT_FALSE(warmaster->getQuestText(0).empty());
    EXPECT_EQ(warmaster->getQuestText(2), String()) << "past the answers";
    EXPECT_EQ(warmaster->getQuestText(-1), String());

    // The menu's answer button: the line goes to the server for the selected character.
    quest->questionAsked = true;
    PlayerClient* player = localPlayer();
    player->setSelectedTarget(warmaster, true);
    frames(4);
    CommandSystem::instance()->executeCommand("serverCommand questAnswer 1", CommandOrigin::Program);
    frames(6);
    EXPECT_FALSE(quest->questionAsked);
    EXPECT_EQ(quest->answerIndex, 1);
}

// The quests that threaten the town, the player's most urgent quest and the
// skippable ones, read from the replicas as the server sent them and then set
// to each case.
TEST_F(QuestClientFrameTest, ThreatsDeadlinesAndSkipsAreReadFromTheReplicas)
{
    Quest* quest = makeQuest();
    const int id = quest->id;
    ASSERT_NE(QuestPlayerActions::acceptQuest(serverPlayer, id), nullptr);
    frames(4);
    GameClient* game = GameClient::instance();
    PlayerClient* player = localPlayer();
    QuestClient* replica = game->getQuest(id);
    ASSERT_NE(replica, nullptr);
    auto* definition = const_cast<QuestDefinition*>(replica->definition);
    ASSERT_NE(definition, nullptr);

    EXPECT_FALSE(game->hasQuestOfKinds(true, true, true, false)) << "a kill quest threatens nothing";
    struct Threat {
        QuestType type;
        bool idle;
        bool quiet;
        bool townAttacked;  // hasQuestOfKinds(true, false, true, false)
        bool sieged;        // hasQuestOfKinds(false, true, false, false)
        bool warned;        // hasQuestOfKinds(true, true, true, true)
    };
    const Threat threats[] = {
        {QuestType::TownAttack, false, false, true, false, true},
        {QuestType::Siege, false, false, false, true, true},
        {QuestType::Assassin, false, false, true, false, true},
        {QuestType::MonsterScout, false, true, true, false, false},
        {QuestType::RenegadeAttack, true, false, false, false, false},
    };
    for (const Threat& t : threats) {
        replica->type = int32_t(t.type);
        replica->idle = t.idle;
        definition->Quiet = t.quiet;
        EXPECT_EQ(game->hasQuestOfKinds(true, false, true, false), t.townAttacked) << int(t.type);
        EXPECT_EQ(game->hasQuestOfKinds(false, true, false, false), t.sieged) << int(t.type);
        EXPECT_EQ(game->hasQuestOfKinds(true, true, true, true), t.warned) << int(t.type);
    }
    replica->type = int32_t(QuestType::TownAttack);
    replica->idle = false;
    definition->Quiet = false;

    // While the town is attacked its warning sounds every 5 seconds, not every frame.
    constexpr int townAttackWarning = 15;
    int warnings = 0;
    game->hooks().playSound = [&](int sound, const String&, int, int) { warnings += sound == townAttackWarning; };
    game->update(0.05f);
    EXPECT_EQ(warnings, 1);
    game->update(2.0f);
    game->update(2.0f);
    EXPECT_EQ(warnings, 1) << "4 seconds after the warning";
    game->update(1.5f);
    game->update(0.05f);
    EXPECT_EQ(warnings, 2) << "5 seconds after it";
    game->hooks().playSound = nullptr;

    replica->complete();
    EXPECT_FALSE(game->hasQuestOfKinds(true, true, true, false)) << "a finished attack is over";
    replica->count = 0;
    for (QuestGoal& goal : replica->goals)
        goal.count = 0;
    replica->type = int32_t(QuestType::KillMonsters);

    // A deadline makes the held quest the most urgent one until it ends.
    EXPECT_EQ(player->getMostUrgentQuest(), nullptr) << "no time limit";
    const float maxTime = definition->MaxTime;
    definition->MaxTime = 600.0f;
    replica->deadline = game->getGameTime();
    replica->deadline.minutes += 1;
    EXPECT_EQ(player->getMostUrgentQuest(), replica);
    replica->failed = true;
    EXPECT_EQ(player->getMostUrgentQuest(), nullptr) << "a failed quest runs out no more";
    replica->failed = false;
    definition->MaxTime = maxTime;

    // Skipping needs the solved bit of this difficulty among the player's flags.
    EXPECT_FALSE(player->canSkipQuest(id)) << "a quest without a solved bit";
    const int solvedBit = definition->QuestSolvedBit;
    definition->QuestSolvedBit = 10;
    const int bit = replica->getSolvedBit(World::instance()->getDifficulty());
    EXPECT_FALSE(player->canSkipQuest(id));
    player->playerFlags.resize(std::max(player->playerFlags.size(), bit + 1));
    player->playerFlags.set(bit, true);
    EXPECT_TRUE(player->canSkipQuest(id));
    EXPECT_FALSE(player->canSkipQuest(game->getQuestSlotCount())) << "no quest in that slot";
    EXPECT_FALSE(player->canSkipQuest(-1));
    definition->QuestSolvedBit = solvedBit;
}

// A quest about a town person whose person is unknown (read before the client
// had the town's people) draws it again from its seed and names one of them.
TEST_F(QuestClientFrameTest, AQuestAboutATownPersonWithoutOneDrawsItAgain)
{
    Quest* quest = makeQuest();
    frames(4);
    QuestClient* replica = GameClient::instance()->getQuest(quest->id);
    ASSERT_NE(replica, nullptr);
    ASSERT_GT(replica->getNpcCount(), 0);
    replica->type = int32_t(QuestType::Kidnapping);
    replica->subjectIndex = replica->getNpcCount();
    ASSERT_EQ(replica->getNpcName(replica->subjectIndex), String());
    replica->update();
    EXPECT_GE(replica->subjectIndex, 0);
    EXPECT_LT(replica->subjectIndex, replica->getNpcCount());
    EXPECT_NE(replica->getNpcName(replica->subjectIndex), String());
    const int drawn = replica->subjectIndex;
    replica->subjectIndex = replica->getNpcCount();
    replica->update();
    EXPECT_EQ(replica->subjectIndex, drawn) << "the same seed draws the same person";
}

// The quick-use tutorial ends by itself on the client once a skill of the
// player's own and something of kind 0 sit in the slots together, and the
// server is told.
TEST_F(QuestClientFrameTest, TheQuickUseTutorialEndsOnlyWithAnOwnSkillAndAnotherSlotTogether)
{
    Quest* quest = makeQuest();
    frames(4);
    QuestClient* replica = GameClient::instance()->getQuest(quest->id);
    ASSERT_NE(replica, nullptr);
    PlayerClient* player = localPlayer();
    replica->type = int32_t(QuestType::TutorialUseSlot);
    auto completions = [&] {
        int n = 0;
        for (const ClientSavedCommand& saved : client->getCommandQueue())
            n += saved.command == formatString("completeQuest %d", quest->id);
        return n;
    };
    for (int slot = 0; slot < player->getNumUseSlots(); ++slot)
        player->setUseSlotInfo(slot, 2, -1, -1, -1);

    struct Step {
        int slot, kind, a, b;
        bool complete;
    };
    const Step steps[] = {
        {0, 1, 0, 0, false},  // the default skill in slot 0 does not count
        {1, 0, 5, 0, false},  // something of kind 0 alone
        {2, 1, 0, 3, true},   // and a skill of the player's own beside it
    };
    for (const Step& step : steps) {
        player->setUseSlotInfo(step.slot, step.kind, step.a, step.b, -1);
        replica->update();
        EXPECT_EQ(replica->isComplete(), step.complete) << "slot " << step.slot;
        EXPECT_EQ(completions(), step.complete ? 1 : 0) << "slot " << step.slot;
    }
}

// A quest item of the player's own shows on both maps in its own colour; one
// of another owner is an ordinary thing on the ground.
TEST_F(QuestClientFrameTest, ThePlayersOwnQuestItemIsMarkedOnTheMaps)
{
    PlayerClient* player = localPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->getEntry(), nullptr);
    EntityClient item;
    item.questItemOwner = player->getEntry();
    EXPECT_TRUE(item.isPlayersQuestItem());
    EXPECT_EQ(item.getMapColorType(), ColorType::LightGreen);
    EXPECT_TRUE(item.isShownOnMap(false));
    EXPECT_TRUE(item.isShownOnMap(true));
    item.hideFromMiniMap = true;
    EXPECT_FALSE(item.isShownOnMap(false)) << "hidden from the maps stays hidden";
    item.hideFromMiniMap = false;

    item.questItemOwner = Database::instance()->getEntry("QuestKillMonsters");
    ASSERT_NE(item.questItemOwner, nullptr);
    EXPECT_FALSE(item.isPlayersQuestItem());
    EXPECT_NE(item.getMapColorType(), ColorType::LightGreen);
    EXPECT_FALSE(item.isShownOnMap(true));
}

}  // namespace
}  // namespace quellmoor_test
