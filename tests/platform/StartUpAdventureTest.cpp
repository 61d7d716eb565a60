// What the top-level start takes from the set-up menus for a new world (the
// chosen values, the defaults of what the menus left empty, a world that is no
// adventure refused) and the auto start of a multiplayer server's next world.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/GameClient.h"
#include "client/UserProfile.h"
#include "foundation/UserVarSystem.h"
#include "net/GameServer.h"
#include "platform/StartUp.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "tests/client/LocalSession.h"

namespace quellmoor_test {
namespace {

// Runs each test inside a live session, because the code under test reads the shared variables,
// rules and client. The seed is fixed so that each run asks for the same starter world.
class StartUpAdventureTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 5u;
        ASSERT_EQ(startSession(setup, "Hester"), std::vector<std::string>());
    }
    void TearDown() override { stopSession(); }

    // Looked up on each call and not kept, as a test may stop the session and start another.
    static UserVarSystemBase& vars() { return *UserVarSystemBase::instance(); }
    static std::string var(const char* name) { return vars().getString(name).c_str(); }
};

// Reads the settings four times from the same variables: all empty, all chosen, with the profile's
// difficulty in force, and with an unknown world name. The first three must succeed and the last
// must be refused.
TEST_F(StartUpAdventureTest, ANewWorldTakesTheMenusChoicesAndRefusesAWorldThatIsNoAdventure)
{
    for (const char* name : {"CovenantStartingLevel", "CovenantDifficultyLevel", "WorldDifficultyLevel", "NumCovenants",
                             "MonsterStartingLevel", "WorldName"})
        vars().setString(name, "");
    // Never passed to the reader, so it holds the defaults to compare with and the test need not
    // repeat their numbers.
    AdventureSettings untouched;
    AdventureSettings settings;
    ASSERT_TRUE(readNewWorldSettings(settings));
    EXPECT_EQ(std::string(settings.adventureName.c_str()), "World") << "an empty choice starts the starter world";
    EXPECT_EQ(settings.covenantStartingLevel, untouched.covenantStartingLevel);
    EXPECT_EQ(settings.covenantDifficulty, untouched.covenantDifficulty);
    EXPECT_EQ(settings.monsterStartingLevel, untouched.monsterStartingLevel);
    EXPECT_FALSE(settings.load);

    vars().setString("CovenantStartingLevel", "3");
    vars().setString("CovenantDifficultyLevel", "Hard");
    vars().setString("WorldDifficultyLevel", "Elite");
    vars().setString("NumCovenants", "2");
    vars().setString("MonsterStartingLevel", "7");
    vars().setString("WorldName", "world");
    GameRules* rules = GameRules::instance();
    // The rules object is shared, so its flag is remembered here and put back once the difficulty
    // checks are done.
    const bool userDifficulty = rules->UseUserDifficulty;
    rules->UseUserDifficulty = false;
    // Starts again from defaults, so a value left by the previous read cannot satisfy the checks
    // below.
    settings = AdventureSettings();
    ASSERT_TRUE(readNewWorldSettings(settings)) << "the adventure's name is compared without case";
    EXPECT_EQ(settings.covenantStartingLevel, 3);
    // The menus store level names while the settings hold numbers, so the expected value goes
    // through the same name lookup.
    EXPECT_EQ(settings.covenantDifficulty, int(covenantDifficultyLevelFromName("Hard")));
    EXPECT_EQ(settings.worldDifficulty, int(worldDifficultyLevelFromName("Elite")));
    // Without this, a name lookup that gave 0 for Elite could match a setting that was never
    // filled in.
    EXPECT_NE(settings.worldDifficulty, 0);
    EXPECT_EQ(settings.numCovenants, 2);
    EXPECT_EQ(settings.monsterStartingLevel, 7);
    // Where the rules use the user's difficulty, the current profile's counts and the menu's does not.
    rules->UseUserDifficulty = true;
    auto profile = std::make_unique<UserProfile>();
    profile->setDifficulty(1);
    // Ownership moves to the client, which leaves the local pointer empty. The menu variable still
    // says Elite, so the 1 expected below has to come from the profile.
    GameClient::instance()->setUserProfile(std::move(profile));
    settings = AdventureSettings();
    ASSERT_TRUE(readNewWorldSettings(settings));
    EXPECT_EQ(settings.worldDifficulty, 1);
    GameClient::instance()->setUserProfile(nullptr);
    rules->UseUserDifficulty = userDifficulty;

    vars().setString("WorldName", "Nowhere");
    settings = AdventureSettings();
    EXPECT_FALSE(readNewWorldSettings(settings));
}

// Tries the auto start three times: in a local game, on a server with the option off, and on a
// server with it on. The level starts at 9 each time, so an unchanged 9 shows that nothing was
// started.
TEST_F(StartUpAdventureTest, OnlyARunningMultiplayerServerAutoStartsAtThePlayersLevelPlusTheChange)
{
    vars().setString("autoStartServer", "1");
    vars().setString("autoStartServerLevelChange", "2");
    vars().setString("MonsterStartingLevel", "9");
    vars().setString("paused", "1");
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame());
    commandTryAutoStart({});
    EXPECT_EQ(var("MonsterStartingLevel"), "9") << "a game on one machine does not auto start";
    EXPECT_EQ(var("paused"), "1");
    // The second half needs a multiplayer server, so the local game is ended and a new session
    // started. TearDown then stops that second one.
    stopSession();

    StarterWorldSetup setup;
    setup.seed = 5u;
    ASSERT_EQ(startSession(setup, "Hester"), std::vector<std::string>());
    ASSERT_TRUE(startBoth(true));
    ASSERT_TRUE(frameUntilInGame());
    // Set again for the new session, so the checks do not depend on which values outlive the
    // restart.
    vars().setString("autoStartServerLevelChange", "2");
    vars().setString("MonsterStartingLevel", "9");
    vars().setString("autoStartServer", "0");
    commandTryAutoStart({});
    EXPECT_EQ(var("MonsterStartingLevel"), "9") << "autoStartServer is off";
    // Only the host, in the first slot, is here: the level is 0 plus the change.
    vars().setString("autoStartServer", "1");
    commandTryAutoStart({});
    // The change of 2 is added to the player's level 0 and not to the old 9, which would have
    // given 11.
    EXPECT_EQ(var("MonsterStartingLevel"), "2");
    EXPECT_EQ(var("paused"), "0");
    EXPECT_EQ(var("pausedAuto"), "0");
}

}  // namespace
}  // namespace quellmoor_test
