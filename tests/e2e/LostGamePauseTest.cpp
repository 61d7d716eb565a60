// A game of one player on this machine stands still at its end: the server
// halts once an adventure that was under way is over, and the client holds
// the game while it shows the loss. Each hook is seen alone: a won game
// halts only the server, a game lost in town before the adventure began
// is held only by the client. From the loss the player can go on in a new
// world with the same character.

#include <gtest/gtest.h>

#include "net/GameServer.h"
#include "tests/e2e/GameInWindow.h"

namespace {

class LostGamePause : public quellmoor_test::GameInWindowTest {
protected:
    // The world's time after a few frames in which a tick already in the budget may still run.
    static Time settledTime()
    {
        frames(2);
        return Game::instance()->clock.time;
    }
};

TEST_F(LostGamePause, TheServerHaltsWhenALoneAdventureIsOver)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    GameServer* server = GameServer::instance();
    ASSERT_NE(server, nullptr);

    // Over before it began (no level beyond the town was entered): no halt.
    game->victory.adventureOver = true;
    EXPECT_FALSE(server->isPaused()) << "a game over before its adventure began halts the server";
    game->victory.adventureOver = false;

    game->adventureBegun = true;
    frames(5);
    ASSERT_FALSE(server->isPaused());
    game->victory.winGame(true);
    EXPECT_TRUE(server->isPaused()) << "the server goes on after the lone player's adventure ended";
    const Time halted = settledTime();
    EXPECT_FALSE(ClientFrontEnd::instance()->isPaused()) << "a won game should not hold the client";
    frames(30);
    EXPECT_TRUE(game->clock.time == halted) << "time passed in an ended game";
}

TEST_F(LostGamePause, TheClientHoldsTheGameWhileTheLossIsShown)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    GameServer* server = GameServer::instance();
    ClientFrontEnd* client = ClientFrontEnd::instance();
    ASSERT_FALSE(game->adventureHasBegun()) << "the new game should still stand in town";

    game->victory.loseGame();
    EXPECT_FALSE(server->isPaused()) << "the server's own end halt needs a begun adventure";
    ASSERT_TRUE(framesUntil([] { return GameClient::instance()->isLostMenuShown(); }, 60))
        << "the client never took the loss";
    EXPECT_TRUE(client->isPaused()) << "the loss on screen does not hold the game";
    const Time held = settledTime();
    frames(30);
    EXPECT_TRUE(game->clock.time == held) << "time passed behind the loss";
}

TEST_F(LostGamePause, ANewWorldFromTheLossStartsAndRuns)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    ClientFrontEnd* client = ClientFrontEnd::instance();
    const Player* character = serverPlayer();
    const uint32_t oldSeed = World::instance()->getSeed();

    game->victory.loseGame();
    ASSERT_TRUE(framesUntil([] { return GameClient::instance()->isLostMenuShown(); }, 60))
        << "the client never took the loss";
    clickWidget("LoseGame", "NewWorld");
    ASSERT_TRUE(framesUntil([game] { return !game->victory.adventureLost && !game->victory.adventureOver; }, 600))
        << "the server never built the new world asked for from the loss";
    ASSERT_TRUE(framesUntil(inGame, 900)) << "the player is not in the new world";
    frames(10);
    EXPECT_FALSE(menuShown("LoseGame"));
    EXPECT_FALSE(GameClient::instance()->isAdventureLost()) << "the client still holds the old world's loss";
    EXPECT_FALSE(client->isPaused()) << "the new world stands paused";
    EXPECT_NE(World::instance()->getSeed(), oldSeed) << "the same world again";
    EXPECT_EQ(serverPlayer(), character) << "the character did not come along";
    const Time before = game->clock.time;
    frames(30);
    EXPECT_FALSE(game->clock.time == before) << "time stands still in the new world";
}

}  // namespace
