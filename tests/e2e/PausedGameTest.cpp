// A paused single-player game stands still: the frames go on (the window
// draws, the menus answer) but the server's world gains no time, and it
// goes on from where it stood once the pause ends.

#include <gtest/gtest.h>

#include "tests/e2e/GameInWindow.h"

namespace {

class PausedGame : public quellmoor_test::GameInWindowTest {};

TEST_F(PausedGame, TheServerWorldGainsNoTimeWhilePaused)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();

    const Time running = game->clock.time;
    frames(20);
    EXPECT_TRUE(game->clock.time > running) << "the world's time does not run";

    run("setUserVar paused 1");
    ASSERT_TRUE(ClientFrontEnd::instance()->isPaused());
    frames(2);  // a tick already in the budget may still run
    const Time paused = game->clock.time;
    frames(30);
    EXPECT_TRUE(game->clock.time == paused) << "time passed in a paused game";

    run("setUserVar paused 0");
    frames(20);
    EXPECT_TRUE(game->clock.time > paused) << "the world did not go on after the pause";
}

// Escape's menu holds a game of one player, and closing it lets the game go on.
TEST_F(PausedGame, TheInGameMenuPausesAGameOfOnePlayer)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    ClientFrontEnd* client = ClientFrontEnd::instance();
    ASSERT_FALSE(client->isPaused());

    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(menuShown("InGameMenu"));
    EXPECT_TRUE(client->isPaused()) << "the open menu does not pause the game";
    frames(2);
    const Time paused = game->clock.time;
    frames(30);
    EXPECT_TRUE(game->clock.time == paused) << "time passed behind the menu";

    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_FALSE(menuShown("InGameMenu"));
    EXPECT_FALSE(client->isPaused()) << "the game stays paused after the menu closed";
    frames(20);
    EXPECT_TRUE(game->clock.time > paused) << "the world did not go on after the menu";
}

}  // namespace
