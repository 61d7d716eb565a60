// A quest taken in the window with real input: a click on the warmaster
// opens his offer, "Accept" takes the quest, and the journal, opened with its
// key, shows its title and its description with the progress.

#include <gtest/gtest.h>

#include <string>

#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/QuestClient.h"
#include "entities/Actor.h"
#include "foundation/Database.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestRecord.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIWidget.h"

namespace {

class QuestOfferInWindow : public quellmoor_test::GameInWindowTest {
protected:
    static int heldQuests(const Player* player)
    {
        int n = 0;
        for (const QuestRecord& record : player->quests)
            n += record.isValid() ? 1 : 0;
        return n;
    }

    static int offerCount()
    {
        Array<Info> list;
        GameClient::getAvailableQuestsList(list);
        return list.count();
    }
};

TEST_F(QuestOfferInWindow, TheWarmastersQuestIsAcceptedFollowedInTheJournalAndHandedIn)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    Player* player = serverPlayer();
    ASSERT_EQ(heldQuests(player), 0);
    // The warmaster's quest, made now rather than waited for, and the only one.
    for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
        game->questBoard.removeQuest(slot);
    auto* quest = new Quest;
    quest->set(1, 4321u, Database::instance()->getEntry("QuestKillMonsters"), game->clock.time, 0);
    quest->initialise(false);
    quest->setMonsterType(GameRules::instance()->findMonsterType("MonsterMireShambler"));
    quest->computeGoals();
    game->questBoard.addQuest(quest, nullptr);

    Actor* warmaster = game->getContext().town.npcOfType(NpcType::Warmaster);
    ASSERT_NE(warmaster, nullptr);
    const int number = warmaster->entityNumber;
    Position near;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(2.5f, 0.0f), near));
    warmaster->warpTo(near);
    auto holdStill = [&] {
        warmaster->stopMoving(true);
        return replica(number) && replica(number)->getPosition().getDistanceTo(near) < 0.3f &&
               replica(number)->hasQuestForPlayer();
    };
    ASSERT_TRUE(framesUntil(holdStill, 200)) << "the warmaster never stood beside the player with his offer";

    bool offered = false;
    for (int attempt = 0; attempt < 3 && !offered; ++attempt) {
        click(onScreen(replica(number)->getPosition()));
        offered = framesUntil(
            [&] {
                warmaster->stopMoving(true);
                return menuShown("GetQuest");
            },
            200);
    }
    ASSERT_TRUE(offered) << "no offer after the click on the warmaster: interaction "
                         << replica(number)->getInteractionType(true, false, false) << ", action "
                         << localPlayer()->actionMode << ", NpcMenu " << menuShown("NpcMenu") << ", SolveQuest "
                         << menuShown("SolveQuest");
    ASSERT_TRUE(framesUntil(
        [&] {
            return widgetText("GetQuest", "Description").find("$$Reward$$") != -1 &&
                   widgetShowsText("GetQuest", "Description");
        },
        60))
        << "the offer shows no description: " << widgetText("GetQuest", "Description").c_str() << " selected quest '"
        << UserVarSystemBase::instance()->getString("SelectedQuest").c_str() << "' offers " << offerCount();

    // "Accept", at the middle of its button.
    click(Vector2(230.0f, 372.0f));
    ASSERT_TRUE(framesUntil([&] { return heldQuests(player) == 1; }, 100)) << "the quest was not taken";
    EXPECT_FALSE(menuShown("GetQuest")) << "the offer closes once taken";
    PlayerClient* local = localPlayer();
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(framesUntil([&] { return local->getNumQuests() == 1; }, 100)) << "the client never heard of it";

    // The journal on its key: the slot's title and the quest's description with its progress.
    tap(SDL_SCANCODE_J);
    ASSERT_TRUE(framesUntil([] { return menuShown("QuestJournal"); }, 30)) << "J opened no journal";
    frames(3);
    // The first offer was taken: the world may have made quests of its own.
    int slot = 0;
    while (slot < PlayerClient::questSlotCount && !local->isQuestSlotUsed(slot))
        ++slot;
    ASSERT_LT(slot, PlayerClient::questSlotCount);
    // Each update brings the quests' replicas anew: they are looked up where used.
    ASSERT_NE(GameClient::instance()->getQuest(local->getQuestSlotId(slot)), nullptr);
    const String title = widgetText("QuestJournal", ("Slot" + std::to_string(slot)).c_str());
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(title, local->getQuestSlotText(slot, false));
    click(Vector2(200.0f, 40.0f + 70.0f + 22.0f * float(slot) + 10.0f));
    frames(3);
    const String description = widgetText("QuestJournal", "NoQuests");
    EXPECT_EQ(description, local->getQuestSlotStatusText(slot));
    EXPECT_TRUE(widgetShowsText("QuestJournal", "NoQuests"));
    EXPECT_NE(description.find(title.c_str()), -1) << description.c_str();
    // One shambler down: the journal shows what is left.
    quest->count = 1;
    game->questBoard.refreshPlayerQuests(quest->id);
    frames(5);
    QuestClient* taken = GameClient::instance()->getQuest(local->getQuestSlotId(slot));
    ASSERT_NE(taken, nullptr);
    const String progress = taken->getProgressText(false);
    ASSERT_FALSE(progress.empty());
    const String withProgress = widgetText("QuestJournal", "NoQuests");
    EXPECT_NE(withProgress.find(progress.c_str()), -1) << "the progress line: " << withProgress.c_str();

    // Done in the wild (the world is told so here), handed in to the warmaster
    // with the "Hand in" button of what he says then.
    tap(SDL_SCANCODE_J);
    game->questBoard.completeQuest(quest->id);
    ASSERT_TRUE(framesUntil(
        [&] {
            warmaster->stopMoving(true);
            return replica(number) && replica(number)->findFinishedQuestForPlayer() != -1;
        },
        200))
        << "the warmaster's replica never waited for the finished quest";
    const int solvedBefore = player->funStats.getStat(int(CharacterFunStat::QuestsSolved));
    bool thanked = false;
    for (int attempt = 0; attempt < 3 && !thanked; ++attempt) {
        click(onScreen(replica(number)->getPosition()));
        thanked = framesUntil(
            [&] {
                warmaster->stopMoving(true);
                return menuShown("SolveQuest");
            },
            200);
    }
    ASSERT_TRUE(thanked) << "the warmaster took no finished quest: interaction "
                         << replica(number)->getInteractionType(true, false, false);
    click(Vector2(230.0f, 372.0f));
    EXPECT_TRUE(framesUntil([&] { return heldQuests(player) == 0; }, 100)) << "the quest was not handed in";
    EXPECT_EQ(player->funStats.getStat(int(CharacterFunStat::QuestsSolved)), solvedBefore + 1);
    EXPECT_FALSE(menuShown("SolveQuest")) << "the thanks close once the quest is handed in";
}

}  // namespace
