// The set-up menus' adventure lines against the starter content plus two
// adventures of the test's own: the adventure lists with their official and
// unlock filters, the story voice (muted, forced, unknown), the check that
// loads every effect file once and keeps it, and the world's history text.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/GameClient.h"
#include "client/UserProfile.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/FileSystem.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "tests/client/UserFolderSession.h"
#include "ui/UISystem.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Adds two adventures to the database on top of the base session's set-up and swaps the client's
// sound hooks for ones that write their arguments into a string. The tests then act as the menus
// do: they set user variables, run command lines or info providers by name, and compare the
// resulting text. Sound checks read the recorded string, so what was played or stopped, and in
// which order, shows up in one comparison. The last test needs a running local game and makes its
// own user interface system.
class AdventureSetupTest : public UserFolderSession {
protected:
    void SetUp() override
    {
        UserFolderSession::SetUp();
        // The two differ in what the filters look at: one is marked official and has a voice file,
        // the other is unofficial and has to be unlocked.
        const std::string text =
            "TestOfficialRealm\n{\n    Type Adventure\n    Name \"Official Realm\"\n"
            "    OfficialAdventure 1\n    VoiceFile \"Sounds/test_story.wav\"\n}\n"
            "TestHiddenRealm\n{\n    Type Adventure\n    Name \"Hidden Realm\"\n    Unlocks 1\n}\n";
        Database::instance()->loadSubDatabaseText("adventures.gdb", 9000, -1, text.data(), int(text.size()));
        // Both hooks capture this fixture, so the client must not call them once the fixture is
        // gone.
        GameClient::instance()->hooks().playSound = [this](int sound, const String& file, int owner, int id) {
            sounds += "play " + std::to_string(sound) + " " + file.c_str() + " " + std::to_string(owner) + " " +
                      std::to_string(id) + "; ";
        };
        GameClient::instance()->hooks().stopSound = [this](int owner, int id) {
            sounds += "stop " + std::to_string(owner) + " " + std::to_string(id) + "; ";
        };
    }

    static void run(const String& line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    // Joins a provider's entries as "value=text; " in the order given, so a comparison also pins
    // the order of the list.
    static std::string values(const char* provider)
    {
        Array<Info> list;
        CommandSystem::instance()->getInfo(provider, list);
        std::string out;
        for (const Info& info : list)
            out += std::string(info.value.c_str()) + "=" + info.text.c_str() + "; ";
        return out;
    }

    std::string sounds;
};

TEST_F(AdventureSetupTest, TheListsKeepOfficialAndUnofficialAdventuresAndHideLockedOnes)
{
    // This provider filters nothing: the official and the locked adventure both appear.
    EXPECT_EQ(values("getWorldNames"),
              "World=The Vale of Quellmoor; TestOfficialRealm=Official Realm; TestHiddenRealm=Hidden Realm; ");
    // The user's list: unofficial only, and a locked one only once the current profile unlocked it.
    EXPECT_EQ(values("getUserWorldNames"), "World=The Vale of Quellmoor; ");
    auto profile = std::make_unique<UserProfile>();
    profile->addUnlock("TestHiddenRealm");
    // The move hands the profile to the client. The official adventure stays out even now, since
    // the unlock concerns the hidden one alone.
    GameClient::instance()->setUserProfile(std::move(profile));
    EXPECT_EQ(values("getUserWorldNames"), "World=The Vale of Quellmoor; TestHiddenRealm=Hidden Realm; ");
    GameClient::instance()->setUserProfile(nullptr);
}

TEST_F(AdventureSetupTest, TheStoryVoiceReplacesThePlayingOneUnlessMutedAndNotForced)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    vars->setString("ChosenWorld", "TestOfficialRealm");
    // The line names a user variable that holds the adventure, then a force flag. Muted with flag
    // 0 stops the old voice and plays nothing; flag 1 plays despite the mute. Without the flag
    // nothing happens, not even the stop, while an unknown variable still stops the old voice.
    struct Case {
        const char* line;
        const char* muted;
        const char* expected;
    };
    // Without a local player the voice has no owner: -1.
    const Case cases[] = {
        {"playStoryVoice ChosenWorld 0", "0", "stop -1 -3; play -1 Sounds/test_story.wav -1 -3; "},
        {"playStoryVoice ChosenWorld 0", "1", "stop -1 -3; "},
        {"playStoryVoice ChosenWorld 1", "1", "stop -1 -3; play -1 Sounds/test_story.wav -1 -3; "},
        {"playStoryVoice ChosenWorld", "0", ""},
        {"playStoryVoice NoSuchVariable 1", "0", "stop -1 -3; "},
    };
    for (const Case& c : cases) {
        sounds.clear();
        vars->setString("s_muteVoice", c.muted);
        run(c.line);
        EXPECT_EQ(sounds, c.expected) << c.line << " muted " << c.muted;
    }
    // The starter adventure has a story text and no voice.
    sounds.clear();
    // With the mute off and the force flag set, a missing "play" can come only from the adventure
    // having no voice.
    vars->setString("s_muteVoice", "0");
    vars->setString("ChosenWorld", "World");
    run("playStoryVoice ChosenWorld 1");
    EXPECT_EQ(sounds, "stop -1 -3; ");
    // The second argument names the variable that receives the path of the story text.
    run("updateStory ChosenWorld StoryFile");
    EXPECT_EQ(std::string(vars->getString("StoryFile").c_str()), "History/World.txt");
    EXPECT_TRUE(FileSystem::instance()->fileExists("History/World.txt", DirAssets));
}

TEST_F(AdventureSetupTest, CheckingTheEffectFilesLoadsEachOnceAndKeepsIt)
{
    Array<String> files;
    for (const char* extension : {"eff", "bem", "swp"})
        FileSystem::instance()->listFiles("Effects", extension, files, DirAssets, false, false, false, false);
    // An empty list would let the count check pass as 0 equals 0, and files[0] is read further
    // down.
    ASSERT_FALSE(files.empty()) << "the starter content has effect files";
    GameClient* game = GameClient::instance();
    ASSERT_EQ(game->getHeldResourceCount(), 0);
    run("test_checkFiles");
    // The count started at 0, so equality means one held resource for each listed file.
    EXPECT_EQ(game->getHeldResourceCount(), files.count());
    // Loads may still be queued when the command returns, so the queue is drained before isLoaded
    // is asked.
    ResourceManager::instance()->waitForLoadQueue();
    ResourceHandle first;
    ResourceManager::instance()->acquireResource("Effects/" + FileSystem::stripPath(files[0]), first);
    EXPECT_TRUE(first.isLoaded()) << files[0].c_str();
}

TEST_F(AdventureSetupTest, TheWorldHistoryShowsTheStoryOfTheAdventureTheWorldWasBuiltFrom)
{
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame());
    EXPECT_EQ(std::string(World::instance()->getTextFile().c_str()), "History/World.txt");
    // Created after the ASSERT, so a failed join returns with nothing left to destroy.
    UISystem::create();
    UISystem::instance()->registerCommands();
    run("toggleWorldHistory");
    EXPECT_EQ(std::string(UISystem::instance()->getCurrentTextFile().c_str()), "History/World.txt");
    UISystem::destroy();
}

}  // namespace
}  // namespace quellmoor_test
