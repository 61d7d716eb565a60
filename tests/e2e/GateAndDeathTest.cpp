// A player in the window clicks on a gate into the wild and goes through,
// and the wild level is what the window shows then; a player who dies gets
// the dead player's menu and comes back in town with its button.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "entities/CombatSystem.h"
#include "entities/Gate.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameRules.h"
#include "tests/e2e/GameInWindow.h"
#include "world/Level.h"

namespace {

using quellmoor_test::Picture;

class GateAndDeath : public quellmoor_test::GameInWindowTest {
protected:
    // The client's replica of its own player is dead.
    static bool seenDead()
    {
        const EntityClient* self = clientPlayer()->getServerEntity();
        return self && self->isDead();
    }

    // A level of the wild beside the town: another area's, above ground.
    static int wildLevel()
    {
        World* world = World::instance();
        const Level* town = world->getLevel(0);
        for (int id = 1; id < world->getLevelCount(); ++id)
            if (const Level* level = world->getLevel(id); level && town && level->area != town->area && !level->isDungeon)
                return id;
        return -1;
    }

    // The mean colour of the view above the interface bar, per channel.
    static void meanViewColour(const Picture& window, double mean[3])
    {
        const int bottom = window.height * 410 / 480;
        double sums[3] = {0.0, 0.0, 0.0};
        for (int y = 0; y < bottom; ++y)
            for (int x = 0; x < window.width; ++x)
                for (int c = 0; c < 3; ++c)
                    sums[c] += double(window.at(x, y) >> (16 - 8 * c) & 0xffu);
        for (int c = 0; c < 3; ++c)
            mean[c] = sums[c] / (double(bottom) * double(window.width));
    }
};

TEST_F(GateAndDeath, AGateTakesThePlayerToAWildLevelAndTheWindowShowsIt)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    // A new world starts at a random hour: noon, so both levels are lit.
    Game::instance()->setTimeOfDay(12.0);
    Player* player = serverPlayer();
    const int town = player->position.level;
    const int wild = wildLevel();
    ASSERT_GE(wild, 0) << "the world has no wild level";
    // The starter town has no gate into the wild of its own (its gates are
    // the travel gate and the return gates): a connecting pair as the world
    // makes them between two levels stands a few steps from the player.
    Position here;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(5.0f, 0.0f), here));
    const Position there = Game::instance()->getLevelEntryPosition(wild);
    const int made = Gate::createPair(here, there, GateKind::ConnectingPair);
    ASSERT_GT(made, 0) << "no gate pair";
    Gate* farGate = Gate::cast(Game::instance()->getEntity(made - 1));
    ASSERT_NE(farGate, nullptr);
    Gate* nearGate = farGate->getLinkedGate();
    ASSERT_NE(nearGate, nullptr);
    const int number = nearGate->entityNumber;
    ASSERT_TRUE(framesUntil([&] { return replica(number) && replica(number)->getAlpha() > 0.99f; }, 200))
        << "the gate never showed";
    Picture before;
    ASSERT_TRUE(pictureOfWindow(before));

    // A click on the gate: the player walks up to it and goes through.
    click(onScreen(replica(number)->getPosition()));
    framesUntil([&] { return player->position.level != town; }, 300);
    ASSERT_EQ(player->position.level, wild) << "the gate did not take the player to the wild";
    EXPECT_LT(player->position.getDistanceTo(farGate->position), 3.0f) << "not at the linked gate";

    // The client follows the player there and draws the wild level.
    ASSERT_TRUE(framesUntil([&] { return clientPlayer()->getPosition().level == wild; }, 100));
    ResourceManager::instance()->waitForLoadQueue();
    frames(40);
    Picture after;
    ASSERT_TRUE(pictureOfWindow(after));
    EXPECT_FALSE(quellmoor_test::singleColour(after));
    double inTown[3], there3[3];
    meanViewColour(before, inTown);
    meanViewColour(after, there3);
    // The wild's ground in place of the town's cobbles: lit, and another colour.
    EXPECT_GT((there3[0] + there3[1] + there3[2]) / 3.0, 20.0) << "the wild level is dark";
    const double change =
        std::abs(there3[0] - inTown[0]) + std::abs(there3[1] - inTown[1]) + std::abs(there3[2] - inTown[2]);
    EXPECT_GT(change, 15.0) << "the view looks as it did in town";
}

TEST_F(GateAndDeath, ADeadPlayerComesBackInTownWithTheMenusButton)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Player* player = serverPlayer();
    // Away from the town's entry, so the way back is a move.
    Position away;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(6.0f, 0.0f), away));
    click(onScreen(away));
    framesUntil([&] { return player->position.getDistanceTo(away) < 1.0f; }, 150);
    const Position entry = Game::instance()->getLevelEntryPosition(0);
    ASSERT_GT(player->position.getDistanceTo(entry), 2.0f) << "the player did not walk away from the entry";
    EXPECT_FALSE(menuShown("PlayerDead"));

    // A deadly blow on the server.
    player->health = 0;
    CombatSystem::instance()->onKill(player, player, true, nullptr);
    ASSERT_TRUE(player->isDead());
    ASSERT_TRUE(framesUntil([] { return seenDead(); }, 100)) << "the client never saw the player die";
    frames(2);
    const Position fell = player->position;
    EXPECT_TRUE(menuShown("PlayerDead")) << "the client shows no dead player's menu";
    EXPECT_EQ(clientPlayer()->getActionMode(), 1);
    // Dead, a click on the ground walks nowhere.
    Position ground;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(0.0f, 4.0f), ground));
    click(onScreen(ground));
    frames(30);
    EXPECT_LT(player->position.getDistanceTo(fell), 0.5f) << "a dead player walked";

    // The menu's button brings the player back, in town, with part of its health.
    click(Vector2(320.0f, 208.0f));
    ASSERT_TRUE(framesUntil([&] { return player->isAlive(); }, 100)) << "the button did not bring the player back";
    const GameRules* rules = GameRules::instance();
    EXPECT_EQ(player->health, int(float(player->maxHealth) * rules->ResurrectHealthPercent));
    EXPECT_LT(player->position.getDistanceTo(entry), 3.0f) << "not back at the town's entry";
    ASSERT_TRUE(framesUntil([] { return !seenDead() && !menuShown("PlayerDead"); }, 100))
        << "the dead player's menu stayed";
    EXPECT_EQ(clientPlayer()->getActionMode(), 0);
    // Alive again, a click walks.
    Position goal;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(4.0f, 0.0f), goal));
    frames(20);
    click(onScreen(goal));
    framesUntil([&] { return player->position.getDistanceTo(goal) < 1.0f; }, 150);
    EXPECT_LT(player->position.getDistanceTo(goal), 1.5f) << "the player came back but cannot walk";
}

}  // namespace
