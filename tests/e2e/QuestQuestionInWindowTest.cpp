// A quest about the warmaster himself, met in the window with real input: a
// click on him opens his question instead of an offer, it shows the
// question and one button per answer, and the answer clicked reaches the
// server's quest and closes the question.

#include <gtest/gtest.h>

#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIWidget.h"

namespace {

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

class QuestQuestionInWindow : public quellmoor_test::GameInWindowTest {
protected:
    static bool widgetVisible(const char* menu, const char* widget)
    {
        const UIWidget* w = UISystem::instance()->findWidgetInMenu(menu, widget);
        return w && w->isVisible(false);
    }
};

TEST_F(QuestQuestionInWindow, TheWarmasterAsksTheQuestionOfAQuestAboutHimAndTheClickedAnswerIsTaken)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    Player* player = serverPlayer();
    for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
        game->questBoard.removeQuest(slot);
    // The starter kill quest, asked of its giver with two answers.
    auto* quest = new Quest;
    quest->set(1, 4321u, Database::instance()->getEntry("QuestKillMonsters"), game->clock.time, 0);
    auto* definition = const_cast<QuestDefinition*>(quest->definition);
    ASSERT_NE(definition, nullptr);
    const QuestionGuard withQuestion(definition);
    quest->initialise(false);
    quest->setMonsterType(GameRules::instance()->findMonsterType("MonsterMireShambler"));
    quest->computeGoals();
    game->questBoard.addQuest(quest, nullptr);
    quest->questionAsked = true;

    Actor* warmaster = game->getContext().town.npcOfType(NpcType::Warmaster);
    ASSERT_NE(warmaster, nullptr);
    const int number = warmaster->entityNumber;
    Position near;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(2.5f, 0.0f), near));
    warmaster->warpTo(near);
    auto holdStill = [&] {
        warmaster->stopMoving(true);
        return replica(number) && replica(number)->getPosition().getDistanceTo(near) < 0.3f &&
               replica(number)->hasQuestStoodFor();
    };
    ASSERT_TRUE(framesUntil(holdStill, 200)) << "the warmaster never stood beside the player with his question";

    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        click(onScreen(replica(number)->getPosition()));
        asked = framesUntil(
            [&] {
                warmaster->stopMoving(true);
                return menuShown("QuestQuestion");
            },
            200);
    }
    ASSERT_TRUE(asked) << "no question after the click on the warmaster: interaction "
                       << replica(number)->getInteractionType(true, false, false) << ", GetQuest "
                       << menuShown("GetQuest");
    EXPECT_FALSE(menuShown("GetQuest")) << "the quest is asked about, not offered";
    frames(3);
    EXPECT_EQ(widgetText("QuestQuestion", "Question"), quest->getQuestionText());
    EXPECT_EQ(widgetText("QuestQuestion", "Answer0"), quest->getAnswerText(0));
    EXPECT_EQ(widgetText("QuestQuestion", "Answer1"), quest->getAnswerText(1));
    EXPECT_TRUE(widgetVisible("QuestQuestion", "Answer1"));
    EXPECT_FALSE(widgetVisible("QuestQuestion", "Answer2")) << "the quest has two answers";

    // The second answer, at the middle of its button.
    click(Vector2(320.0f, 264.0f));
    EXPECT_TRUE(framesUntil([&] { return !quest->questionAsked; }, 100)) << "the answer never reached the server";
    EXPECT_EQ(quest->answerIndex, 1);
    EXPECT_FALSE(menuShown("QuestQuestion")) << "the question closes once answered";
}

}  // namespace
