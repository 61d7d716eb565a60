// The main menu's choices when a saved game does or does not exist: New game
// asks before it replaces the saved character and then makes a new one;
// Resume without a saved game says so.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/GameInWindow.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

// Places on the menus, in the 640 by 480 interface space.
const Vector2 mainNewGame(320.0f, 216.0f);
const Vector2 mainResume(320.0f, 261.0f);
const Vector2 confirmReplace(245.0f, 273.0f);
const Vector2 confirmCancel(395.0f, 273.0f);
const Vector2 noGameOk(320.0f, 263.0f);

class MainMenuChoices : public quellmoor_test::GameInWindowTest {
protected:
    std::string characterBytes() const
    {
        const fs::path file =
            dataHome_ / "Quellmoor/User" / PlayerClient::getCharacterFileName(localPlayerName()).c_str();
        return fs::exists(file) ? quellmoor_test::readProgramFile(file.string()) : std::string();
    }
};

TEST_F(MainMenuChoices, NewGameAsksBeforeReplacingTheSavedCharacterAndMakesANewOne)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    // The first character earns something a new one would not have.
    Player* first = serverPlayer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getStat(CharacterStat::Xp), 0) << "a new character starts with experience";
    first->addXp(first->getStat(CharacterStat::Level), 0, 5.0f);
    ASSERT_GT(first->getStat(CharacterStat::Xp), 0);
    ASSERT_TRUE(framesUntil([] { return clientPlayer()->getStat(CharacterStat::Xp) > 0; }, 60));
    run("saveAndExit");
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    const std::string saved = characterBytes();
    ASSERT_FALSE(saved.empty()) << "Save and exit wrote no character";

    // New game over a saved character asks; Cancel leaves the save alone.
    click(mainNewGame);
    ASSERT_TRUE(framesUntil([] { return menuShown("ConfirmNewGame"); }, 20)) << "New game did not ask";
    frames(20);
    EXPECT_FALSE(inGame()) << "the game started before the player agreed";
    click(confirmCancel);
    frames(5);
    EXPECT_FALSE(menuShown("ConfirmNewGame"));
    EXPECT_TRUE(menuShown("Main"));
    EXPECT_EQ(characterBytes(), saved) << "the saved character changed without the player agreeing";

    // Agreed: a character of the class's start, not the saved one.
    click(mainNewGame);
    ASSERT_TRUE(framesUntil([] { return menuShown("ConfirmNewGame"); }, 20));
    click(confirmReplace);
    ASSERT_TRUE(framesUntil(inGame, 900)) << "no game after agreeing to replace the character";
    EXPECT_FALSE(menuShown("ConfirmNewGame"));
    EXPECT_FALSE(clientPlayer()->loadedFromFile) << "the new game read the saved character";
    ASSERT_NE(serverPlayer(), nullptr);
    EXPECT_EQ(serverPlayer()->getStat(CharacterStat::Xp), 0) << "the new character has the old one's experience";
}

TEST_F(MainMenuChoices, ResumeWithoutASavedGameSaysSo)
{
    start();
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    click(mainResume);
    ASSERT_TRUE(framesUntil([] { return menuShown("NoGameToResume"); }, 20)) << "Resume said nothing";
    frames(20);
    EXPECT_FALSE(inGame());
    click(noGameOk);
    frames(5);
    EXPECT_FALSE(menuShown("NoGameToResume"));
    EXPECT_TRUE(menuShown("Main"));
}

}  // namespace
