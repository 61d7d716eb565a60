// A click on the town's trader while it keeps walking: the player walks
// after the person, aiming anew as it goes, and once in reach the talk opens.

#include <gtest/gtest.h>

#include <algorithm>

#include "entities/Actor.h"
#include "rules/GameRules.h"
#include "tests/e2e/GameInWindow.h"
#include "world/spawn/SpawnSystem.h"

namespace {

class FollowTownsperson : public quellmoor_test::GameInWindowTest {};

TEST_F(FollowTownsperson, AClickOnTheWalkingTraderWalksAfterItAndOpensTheTalk)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Player* player = serverPlayer();

    MonsterType* type = GameRules::instance()->findMonsterType("MonsterPeatTrader");
    ASSERT_NE(type, nullptr);
    Actor* person = dynamic_cast<Actor*>(
        SpawnSystem::instance()->createMonster(type, MonsterRarity::Common, 1, false, false, false));
    ASSERT_NE(person, nullptr);
    // Far enough that the walk up to it takes a while, on a line of open ground
    // it paces along: the player walks about twice as fast as the person, so
    // the person walks most of the gap the player closes.
    Position a, b;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(8.0f, 0.0f), a));
    ASSERT_TRUE(findOpenGround(a, Vector2(5.0f, 0.0f), b));
    ASSERT_TRUE(person->placeInWorld(a, false));
    const int number = person->entityNumber;
    ASSERT_TRUE(framesUntil([&] { return replica(number) != nullptr; }, 40)) << "the townsperson never showed";

    // The person paces between the two places for as long as the test runs.
    bool towardB = true;
    auto pace = [&] {
        const Position& goal = towardB ? b : a;
        if ((person->position - goal).length() < 0.6f)
            towardB = !towardB;
        person->moveTo(towardB ? b : a);
    };
    pace();
    frames(10);
    pace();

    // How far the person walked from the first click on, back and forth
    // counted alike (its line of open ground may be short): on a loaded
    // machine the player may reach it in the frames the click took.
    float walked = 0.0f;
    Position last = person->position;
    const auto step = [&] {
        pace();
        walked += (person->position - last).length();
        last = person->position;
    };
    // On a loaded machine the figure's model may still be loading, and
    // nothing without one can be picked: click again a few frames later.
    for (int attempt = 0; attempt < 5 && clientPlayer()->getSelectedEntnum(false) != number; ++attempt) {
        if (attempt > 0)
            for (int i = 0; i < 5; ++i) {
                frame();
                step();
            }
        click(onScreen(replica(number)->getPosition()));
        step();
    }
    ASSERT_EQ(clientPlayer()->getSelectedEntnum(false), number) << "the click did not pick the townsperson";
    // On a loaded machine the frames before the click picked it are long, and
    // the person may have paced to its far end and be turning back toward the
    // player: from here it paces on away from the player, so the chase lasts.
    Vector2 away = person->position - player->position;
    away.normalize();
    Position farther;
    if (findOpenGround(person->position, away * 5.0f, farther)) {
        a = person->position;
        b = farther;
        towardB = true;
        pace();
    }
    const bool talking = framesUntil(
        [&] {
            step();
            return menuShown("NpcMenu") || menuShown("VendorMenu") || menuShown("VendorMenuWithQuests") ||
                   menuShown("Buy-sell");
        },
        400);
    EXPECT_GT(walked, 1.5f) << "the townsperson did not walk, so the test shows nothing of following";
    ASSERT_TRUE(talking) << "no talk after the click on the walking townsperson (player " << clientPlayer()->position.x
                         << "," << clientPlayer()->position.y << ", person " << person->position.x << ","
                         << person->position.y << ", mode " << clientPlayer()->getActionMode() << ")";
    EXPECT_LT((clientPlayer()->position - person->position).length(), 3.5f) << "the talk opened from afar";
}

}  // namespace
