// The main menu's choices: New game makes a character on the creation screen
// and refuses a name that is taken; the saved characters are played in turn
// from their list and deleted once the player agrees; Resume without a saved
// game says so.

#include <gtest/gtest.h>

#include <filesystem>

#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "tests/e2e/GameInWindow.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

// Places on the menus, in the 640 by 480 interface space.
const Vector2 mainNewGame(320.0f, 216.0f);
const Vector2 mainResume(320.0f, 261.0f);
const Vector2 creationBack(320.0f, 424.0f);
const Vector2 creationSaved(110.0f, 264.0f);
const Vector2 listPlay(180.0f, 400.0f);
const Vector2 listDelete(320.0f, 400.0f);
const Vector2 confirmYes(245.0f, 273.0f);
const Vector2 confirmNo(395.0f, 273.0f);
const Vector2 noGameOk(320.0f, 263.0f);

class MainMenuChoices : public quellmoor_test::GameInWindowTest {
protected:
    std::string characterBytes(const char* name) const
    {
        const fs::path file = dataHome_ / "Quellmoor/User" / PlayerClient::getCharacterFileName(name).c_str();
        return fs::exists(file) ? quellmoor_test::readProgramFile(file.string()) : std::string();
    }
};

TEST_F(MainMenuChoices, ATakenNameInAnyCaseIsRefusedAndTheSavedCharacterKept)
{
    start();
    ASSERT_TRUE(newGame("Anna")) << "no game after creating a character";
    Player* first = serverPlayer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getStat(CharacterStat::Xp), 0) << "a new character starts with experience";
    first->addXp(first->getStat(CharacterStat::Level), 0, 5.0f);
    ASSERT_TRUE(framesUntil([] { return clientPlayer()->getStat(CharacterStat::Xp) > 0; }, 60));
    run("saveAndExit");
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    const std::string saved = characterBytes("Anna");
    ASSERT_FALSE(saved.empty()) << "Save and exit wrote no character";

    // The same name, and the same in other letters' case, is the saved character: refused.
    for (const char* name : {"Anna", "ANNA"}) {
        ASSERT_TRUE(createCharacter(name));
        frames(20);
        EXPECT_FALSE(inGame()) << name << " started a game over the saved character";
        EXPECT_TRUE(menuShown("CharacterCreation"));
        EXPECT_EQ(UserVarSystemBase::instance()->getString("LastError"), String("$$ErrorCharacterNameUsed$$"));
        // Under the class list the screen tells what the chosen class is.
        const CharacterClass* chosen = GameRules::instance()->findClass(
            UserVarSystemBase::instance()->getString("PlayerClassBase"));
        ASSERT_NE(chosen, nullptr);
        EXPECT_FALSE(chosen->Desc.empty());
        EXPECT_EQ(widgetText("CharacterCreation", "ClassDescription"), chosen->Desc);
        click(creationBack);
        frames(5);
        EXPECT_EQ(characterBytes("Anna"), saved) << "the saved character changed";
    }

    // Another name is a new character of the class's start.
    ASSERT_TRUE(createCharacter("Bram"));
    ASSERT_TRUE(framesUntil(inGame, 900)) << "no game for a new name";
    EXPECT_FALSE(clientPlayer()->loadedFromFile) << "the new game read a saved character";
    ASSERT_NE(serverPlayer(), nullptr);
    EXPECT_EQ(serverPlayer()->getStat(CharacterStat::Xp), 0) << "the new character has the old one's experience";
}

// Two characters of different classes and names, each played in turn from
// the list of saved characters: each keeps its own level, items and place.
TEST_F(MainMenuChoices, TwoCharactersEachKeepTheirOwnLevelItemsAndPlace)
{
    start();
    struct Kept {
        int classIndex = -1;
        int level = 0;
        int xp = 0;
        int items = 0;
        Position place;
    };
    auto keep = [](Kept& kept) {
        Player* player = serverPlayer();
        ASSERT_NE(player, nullptr);
        kept.classIndex = player->getStat(CharacterStat::Class);
        kept.level = player->getStat(CharacterStat::Level);
        kept.xp = player->getStat(CharacterStat::Xp);
        kept.items = clientPlayer()->getInventoryWorth();
        kept.place = clientPlayer()->position;
    };
    auto saveAndExit = []() {
        run("saveAndExit");
        return framesUntil([] { return menuShown("Main"); }, 200);
    };

    // Anna, a Warden who earns experience and walks somewhere.
    ASSERT_TRUE(createCharacter("Anna", 0));
    EXPECT_EQ(UserVarSystemBase::instance()->getString("ui_createModel"), String("Characters/warden.mdl"));
    ASSERT_TRUE(framesUntil(inGame, 900));
    frames(20);
    serverPlayer()->addXp(serverPlayer()->getStat(CharacterStat::Level), 0, 40.0f);
    ASSERT_TRUE(framesUntil([] { return clientPlayer()->getStat(CharacterStat::Xp) > 0; }, 60));
    Kept anna;
    keep(anna);
    ASSERT_TRUE(saveAndExit());

    // Bram, a Seer: the preview shows the Seer once the class is chosen.
    ASSERT_TRUE(createCharacter("Bram", 1));
    ASSERT_TRUE(framesUntil(inGame, 900));
    frames(20);
    Kept bram;
    keep(bram);
    EXPECT_NE(bram.classIndex, anna.classIndex) << "both characters have one class";
    EXPECT_EQ(bram.xp, 0);
    ASSERT_TRUE(saveAndExit());

    // From the list (sorted by name: Anna, then Bram), each in turn.
    auto play = [](int row) {
        click(mainNewGame);
        if (!framesUntil([] { return menuShown("CharacterCreation"); }, 60))
            return false;
        click(creationSaved);
        if (!framesUntil([] { return menuShown("CharacterList"); }, 60))
            return false;
        frames(2);
        click(Vector2(200.0f, 110.0f + 48.0f * float(row)));
        frames(2);
        click(listPlay);
        return framesUntil(inGame, 900);
    };
    auto expectKept = [&keep](const Kept& kept, const char* name) {
        Kept now;
        keep(now);
        EXPECT_EQ(clientPlayer()->characterName, String(name));
        EXPECT_TRUE(clientPlayer()->loadedFromFile) << name;
        EXPECT_EQ(now.classIndex, kept.classIndex) << name;
        EXPECT_EQ(now.level, kept.level) << name;
        EXPECT_EQ(now.xp, kept.xp) << name;
        EXPECT_EQ(now.items, kept.items) << name;
        EXPECT_EQ(now.place.level, kept.place.level) << name;
        EXPECT_NEAR(now.place.x, kept.place.x, 1.0f) << name;
        EXPECT_NEAR(now.place.y, kept.place.y, 1.0f) << name;
    };
    ASSERT_TRUE(play(1)) << "Bram did not start from the list";
    frames(20);
    expectKept(bram, "Bram");
    ASSERT_TRUE(saveAndExit());
    ASSERT_TRUE(play(0)) << "Anna did not start from the list";
    frames(20);
    expectKept(anna, "Anna");
}

// Delete asks first; agreed, the character's files are gone from the list.
TEST_F(MainMenuChoices, DeleteAsksFirstAndRemovesTheCharacter)
{
    start();
    ASSERT_TRUE(newGame("Anna"));
    run("saveAndExit");
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    ASSERT_FALSE(characterBytes("Anna").empty());
    click(mainNewGame);
    ASSERT_TRUE(framesUntil([] { return menuShown("CharacterCreation"); }, 60));
    click(creationSaved);
    ASSERT_TRUE(framesUntil([] { return menuShown("CharacterList"); }, 60));
    frames(2);
    click(listDelete);
    ASSERT_TRUE(framesUntil([] { return menuShown("ConfirmDeleteCharacter"); }, 20)) << "Delete did not ask";
    click(confirmNo);
    frames(5);
    EXPECT_FALSE(characterBytes("Anna").empty()) << "deleted without the player agreeing";
    click(listDelete);
    ASSERT_TRUE(framesUntil([] { return menuShown("ConfirmDeleteCharacter"); }, 20));
    click(confirmYes);
    frames(5);
    EXPECT_TRUE(characterBytes("Anna").empty()) << "the character file is still there";
    EXPECT_FALSE(fs::exists(dataHome_ / "Quellmoor/User/chars/Anna.wld")) << "its world is still there";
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
