// A lost game shows its menu with what is said of the loss, and its "Main
// menu" button leads back to the main menu.

#include <gtest/gtest.h>

#include "game/Game.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIWidget.h"

namespace {

class LoseGameMenu : public quellmoor_test::GameInWindowTest {
protected:
    void loseAndSeeTheMenu()
    {
        start();
        ASSERT_TRUE(newGame()) << "no game after New game";
        Game::instance()->victory.loseGame();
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
    clickWidget("LoseGame", "MainMenu");
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200)) << "Main menu did not lead there";
    EXPECT_FALSE(menuShown("LoseGame"));
    EXPECT_FALSE(ClientFrontEnd::instance()->isInGame());
}

}  // namespace
