// The combat music from a blow on the server to the client's choice: the
// player's tracker rises with the fight, its entry and volume ride in the
// player's state, and the client takes the entry's music; when the fight is
// over the music falls away and the client forgets it.

#include <gtest/gtest.h>

#include "client/GameClient.h"
#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Hit.h"
#include "entities/Player.h"
#include "foundation/UserVarSystem.h"
#include "tests/client/LocalSession.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/render/GraphicsSystemFake.h"

namespace quellmoor_test {
namespace {

class CombatMusicTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 5u;
        ASSERT_EQ(startSession(setup, "Tester",
                               [] {
                                   GraphicsSystemFake* graphics = new GraphicsSystemFake();
                                   GraphicsSystem::setInstance(graphics);
                                   graphics->registerCommands();
                               }),
                  std::vector<std::string>());
        UserVarSystemBase::instance()->setString("pauseWhenInactive", "0");
    }
    void TearDown() override { stopSession(); }
};

TEST_F(CombatMusicTest, AKillRaisesTheCombatMusicAndItFadesWhenTheFightIsOver)
{
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame(40));
    Player* player = joinedPlayer();
    ASSERT_NE(player, nullptr);
    GameClient* game = GameClient::instance();
    EXPECT_TRUE(game->getLevelMusicName().empty());

    Actor* hound = placeMonsterBesidePlayer("MonsterFenHound", Vector2(1.0f, 0.0f));
    ASSERT_NE(hound, nullptr);
    Hit blow;
    blow.amount = hound->health + 1000;
    blow.source = player;
    CombatSystem::instance()->applyDamage(hound, blow, 0, true, nullptr);
    for (int i = 0; i < 4; ++i)
        frame();
    ASSERT_NE(player->music.getCurrentMusic(), nullptr);
    EXPECT_EQ(game->getLevelMusicName(), String("Sounds/Music/combat.ogg"));
    EXPECT_GT(game->getLevelMusicVolume(), 0.0f);
    // The state sent a tick or two ago: the server's record has decayed a little since.
    EXPECT_NEAR(game->getLevelMusicVolume(), player->music.getVolume(), 0.05f);

    // Fifteen quiet seconds bring every intensity down to nothing.
    for (int i = 0; i < 300; ++i)
        frame(0.05f, false);
    EXPECT_EQ(player->music.getCurrentMusic(), nullptr);
    EXPECT_TRUE(game->getLevelMusicName().empty());
    EXPECT_EQ(game->getLevelMusicVolume(), 0.0f);
}

}  // namespace
}  // namespace quellmoor_test
