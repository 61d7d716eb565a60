// A character new to the game meets the town's tutor: the tutor stands in
// town, offers the tutorial's first quest and takes it back, then the next;
// handing in the last one ends the tutorial and the tutor fades away.

#include <gtest/gtest.h>

#include <chrono>

#include "entities/Actor.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestRecord.h"
#include "tests/e2e/GameInWindow.h"

namespace {

class TutorInWindow : public quellmoor_test::GameInWindowTest {
protected:
    static int heldQuests(const Player* player)
    {
        int n = 0;
        for (const QuestRecord& record : player->quests)
            n += record.isValid() ? 1 : 0;
        return n;
    }

    static Quest* questOf(const char* entryName)
    {
        return Game::instance()->questBoard.findQuestOfDefinition(Database::instance()->getEntry(entryName));
    }

    // The tutor brought beside the player and held there until its replica
    // stands still and answers the test; then clicked until the menu opens.
    bool clickTutorFor(Actor* tutor, const char* menu, const std::function<bool(EntityClient*)>& ready)
    {
        const int number = tutor->entityNumber;
        Position near;
        if (!findOpenGround(serverPlayer()->position, Vector2(2.5f, 0.0f), near))
            return false;
        tutor->warpTo(near);
        auto holdStill = [&] {
            tutor->stopMoving(true);
            return replica(number) && replica(number)->getPosition().getDistanceTo(near) < 0.3f &&
                   ready(replica(number));
        };
        if (!framesUntil(holdStill, 200))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            click(onScreen(replica(number)->getPosition()));
            if (framesUntil(
                    [&] {
                        tutor->stopMoving(true);
                        return menuShown(menu);
                    },
                    200))
                return true;
        }
        return false;
    }

    // The quest offered by the tutor taken with "Accept".
    bool acceptFromTutor(Actor* tutor, int heldAfter)
    {
        if (!clickTutorFor(tutor, "GetQuest", [](EntityClient* r) { return r->hasQuestForPlayer(); }))
            return false;
        click(Vector2(230.0f, 372.0f));
        return framesUntil([&] { return heldQuests(serverPlayer()) == heldAfter; }, 100);
    }

    // A finished quest handed in to the tutor with "Hand in".
    bool handInToTutor(Actor* tutor, int heldAfter)
    {
        if (!clickTutorFor(tutor, "SolveQuest", [](EntityClient* r) { return r->findFinishedQuestForPlayer() != -1; }))
            return false;
        click(Vector2(230.0f, 372.0f));
        return framesUntil([&] { return heldQuests(serverPlayer()) == heldAfter; }, 100);
    }

    // Frames until the test holds or the seconds of real time have passed.
    static bool framesFor(double seconds, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            frame();
        }
        return done();
    }
};

TEST_F(TutorInWindow, ANewPlayerMeetsTheTutorAndHandingInTheLastTutorialQuestEndsIt)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    Player* player = serverPlayer();
    ASSERT_FALSE(player->isTutorialFinished()) << "a character of a fresh profile has done the tutorial";
    ASSERT_TRUE(framesUntil([&] { return game->tutor.get() != nullptr; }, 100)) << "no tutor for the new player";
    Actor* tutor = Actor::cast(game->tutor.get());
    ASSERT_NE(tutor, nullptr);
    EXPECT_EQ(tutor->getNpcType(), NpcType::Tutor);
    EXPECT_EQ(game->getContext().town.npcOfType(NpcType::Tutor), tutor) << "the tutor holds no roster slot";
    ASSERT_NE(questOf("QuestTutorialEquipWeapon"), nullptr) << "the world holds no first tutorial quest";
    ASSERT_EQ(heldQuests(player), 0);

    // The first quest: taken from the tutor, done at once by the starting
    // weapon in hand, handed back.
    ASSERT_TRUE(acceptFromTutor(tutor, 1)) << "the tutor offered no quest the player could take";
    Quest* first = questOf("QuestTutorialEquipWeapon");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(framesUntil([&] { return first->isComplete(); }, 100)) << "a weapon in hand does not finish it";
    ASSERT_TRUE(handInToTutor(tutor, 0)) << "the tutor took no finished quest back";
    EXPECT_FALSE(player->isTutorialFinished()) << "the first tutorial quest ended the tutorial";
    EXPECT_EQ(game->tutor.get(), tutor) << "the tutor left before the tutorial was done";

    // The next one follows; done in town (the world is told so here) and handed in, it ends the tutorial.
    ASSERT_TRUE(framesUntil([] { return questOf("QuestTutorialTalkToQuestGivers") != nullptr; }, 20))
        << "no next tutorial quest";
    ASSERT_TRUE(acceptFromTutor(tutor, 1));
    game->questBoard.completeQuest(questOf("QuestTutorialTalkToQuestGivers")->id);
    const int number = tutor->entityNumber;
    ASSERT_TRUE(handInToTutor(tutor, 0));
    EXPECT_TRUE(player->isTutorialFinished());
    EXPECT_EQ(game->tutor.get(), nullptr);
    EXPECT_TRUE(framesFor(15.0, [&] { return replica(number) == nullptr; })) << "the tutor never faded away";
    frames(20);
    EXPECT_EQ(game->tutor.get(), nullptr) << "a tutor came back for a player who finished the tutorial";
}

TEST_F(TutorInWindow, SkippingTheTutorialSendsTheTutorAndItsQuestsAway)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    ASSERT_TRUE(framesUntil([&] { return game->tutor.get() != nullptr; }, 100)) << "no tutor for the new player";
    ASSERT_NE(questOf("QuestTutorialEquipWeapon"), nullptr);

    run("serverCommand SkipTutorial");
    ASSERT_TRUE(framesUntil([] { return serverPlayer()->isTutorialFinished(); }, 60)) << "the skip was not heard";
    EXPECT_EQ(game->tutor.get(), nullptr);
    EXPECT_EQ(questOf("QuestTutorialEquipWeapon"), nullptr) << "a skipped tutorial left its quest in the world";

    // Restarted, the tutorial begins again with a tutor and its first quest.
    run("serverCommand RestartTutorial");
    ASSERT_TRUE(framesUntil([&] { return game->tutor.get() != nullptr; }, 100)) << "no tutor after the restart";
    EXPECT_FALSE(serverPlayer()->isTutorialFinished());
    EXPECT_NE(questOf("QuestTutorialEquipWeapon"), nullptr);
}

}  // namespace
