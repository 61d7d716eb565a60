// The client game's news of the covenants: with the player's covenant in the
// game, a change of the covenant leading in influence or in strength is
// announced in the journal at most every 30 seconds; a first look, with no
// leader known, only learns the leaders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/CovenantClient.h"
#include "foundation/FileSystem.h"
#include "tests/client/LocalSession.h"

namespace quellmoor_test {
namespace {

class CovenantNewsTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 17u;
        ASSERT_EQ(startSession(setup, "Tamsin"), std::vector<std::string>());
        GameRules::instance()->UsingCovenants = true;
        char pattern[] = "/tmp/quellmoor-user-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
        std::filesystem::create_directories(folder / "chars");
        UserVarSystemBase::instance()->setString("CovenantName", "Oakhold");
        ASSERT_TRUE(client->loadGame(false));
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame(60, 0.05f, false));
        GameClient::instance()->hooks().addJournalEntry = [this](const String& text) {
            journal.push_back(text.c_str());
        };
    }

    void TearDown() override
    {
        stopSession();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::vector<std::string> journal;
};

TEST_F(CovenantNewsTest, ANewLeaderIsAnnouncedOnceAndTheNextLookWaitsThirtySeconds)
{
    PlayerCovenantClient* own = client->getPlayerCovenant();
    ASSERT_NE(own, nullptr);
    GameClient* game = GameClient::instance();
    ASSERT_GT(game->getCovenantCount(), 1);
    // As after joining: no leader known yet. The first look only learns them.
    own->leadingInfluenceCovenant = -1;
    own->leadingPowerCovenant = -1;
    game->update(31.0f);
    EXPECT_TRUE(journal.empty());
    const int leader = own->leadingInfluenceCovenant;
    ASSERT_GE(leader, 0);
    ASSERT_GE(own->leadingPowerCovenant, 0);
    const CovenantClient* leading = game->getCovenant(leader, false);
    ASSERT_NE(leading, nullptr);

    // As if another covenant had led in influence.
    const int formerLeader = (leader + 1) % game->getCovenantCount();
    own->leadingInfluenceCovenant = formerLeader;
    game->update(1.0f);
    EXPECT_TRUE(journal.empty()) << "within 30 seconds of the last look";
    EXPECT_EQ(own->leadingInfluenceCovenant, formerLeader);

    game->update(30.0f);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("$$LeadingCovenantInInfluenceIsNow$$ "), std::string::npos) << journal[0];
    EXPECT_NE(journal[0].find(leading->name.c_str()), std::string::npos) << journal[0];
    EXPECT_EQ(own->leadingInfluenceCovenant, leader);

    game->update(31.0f);
    EXPECT_EQ(journal.size(), 1u) << "an unchanged leader is not announced again";
}

}  // namespace
}  // namespace quellmoor_test
