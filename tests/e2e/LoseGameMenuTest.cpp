// A lost game shows its menu with what is said of the loss, and each of its
// buttons leads on: to a new world, or back to the main menu.

#include <gtest/gtest.h>

#include "game/Game.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIWidget.h"

namespace {

class LoseGameMenu : public quellmoor_test::GameInWindowTest {
protected:
    // "Try a new world" and "Main menu", at the middle of their buttons.
    static constexpr float buttonX = 320.0f, newWorldY = 256.0f, mainMenuY = 300.0f;

    void loseAndSeeTheMenu()
    {
        start();
        ASSERT_TRUE(newGame()) << "no game after New game";
        Game::instance()->loseGame();
        ASSERT_TRUE(framesUntil([] { return menuShown("LoseGame"); }, 60)) << "no LoseGame menu over the lost game";
        UIWidget* epitaph = UISystem::instance()->findWidgetInMenu("LoseGame", "Epitaph");
        ASSERT_NE(epitaph, nullptr);
        EXPECT_EQ(epitaph->getTextSourceListText(), GameClient::instance()->getLostGameText());
        EXPECT_FALSE(GameClient::instance()->getLostGameText().empty()) << "the loss is told nothing";
    }
};

TEST_F(LoseGameMenu, MainMenuLeavesTheLostGame)
{
    loseAndSeeTheMenu();
    click(Vector2(buttonX, mainMenuY));
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200)) << "Main menu did not lead there";
    EXPECT_FALSE(menuShown("LoseGame"));
    EXPECT_FALSE(ClientFrontEnd::instance()->isInGame());
}

TEST_F(LoseGameMenu, ANewWorldStartsOverTheLostOne)
{
    loseAndSeeTheMenu();
    click(Vector2(buttonX, newWorldY));
    ASSERT_TRUE(framesUntil([] { return !menuShown("LoseGame") && !Game::instance()->adventureLost && inGame(); }, 900))
        << "no new world after the loss";
    frames(20);
    EXPECT_FALSE(ClientFrontEnd::instance()->isPaused()) << "the new world is held as the lost one was";
    EXPECT_FALSE(GameClient::instance()->isLostMenuShown());
}

}  // namespace
