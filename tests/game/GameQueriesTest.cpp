// Small questions other systems ask the world.

#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

// Puts small questions to the player list, the victory unlocks, the covenants and the level flags,
// with weight on what they answer when there is nothing to find. Player slots fill in spawning
// order, and the tests for ties and for slot reuse depend on that order.
class GameQueriesTest : public GameFixture {};

TEST_F(GameQueriesTest, PlayerLevels)
{
    int low = -1, mean = -1, high = -1;
    SimEntity* only = spawnPlayer(1, 1, 1);
    only->levelStat = 7;
    // The last argument is a player to leave out. Leaving out the only one must write 0 over each
    // -1.
    game->getPlayers().levels(&low, &mean, &high, only);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(high, 0);
    spawnPlayer(1, 2, 2)->levelStat = 2;
    spawnPlayer(1, 3, 3)->levelStat = 3;
    game->getPlayers().levels(&low, &mean, &high, nullptr);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(mean, 4) << "12 / 3 = 4";
    EXPECT_EQ(high, 7);
    // Without the level 7 player the mean is (2 + 3) / 2. Null pointers mark results the caller
    // does not want.
    game->getPlayers().levels(nullptr, &mean, nullptr, only);
    EXPECT_EQ(mean, 3) << "2.5 rounds up";
}

TEST_F(GameQueriesTest, ClosestPlayerAndItsDistance)
{
    Position here(1, Vector2(10, 10));
    EXPECT_EQ(game->getPlayers().closest(here), nullptr);
    EXPECT_FLOAT_EQ(game->getPlayers().distanceToClosest(here), 10000.0f);
    // With no player the distance reads 10000, yet a radius of 10000 must still find nobody, so
    // that number is not a real distance.
    EXPECT_FALSE(game->getPlayers().isAnyWithin(here, 10000.0f));
    SimEntity* first = spawnPlayer(1, 13, 10);
    spawnPlayer(1, 7, 10);  // as near, in a later slot
    EXPECT_EQ(game->getPlayers().closest(here), first);
    EXPECT_FLOAT_EQ(game->getPlayers().distanceToClosest(here), 3.0f);
    EXPECT_TRUE(game->getPlayers().isAnyWithin(here, 3.0f)) << "the distance itself is within";
    EXPECT_FALSE(game->getPlayers().isAnyWithin(here, 2.5f));
    EXPECT_TRUE(game->getPlayers().isAnyWithin(Position(1, Vector2(6, 10)), 1.0f)) << "the later slot is the closer";
    EXPECT_TRUE(game->getPlayers().isOnScreen(here)) << "OnScreenDistance 40";
    // The nearer player stands at (13, 10), about 69 away and well past 40.
    EXPECT_FALSE(game->getPlayers().isOnScreen(Position(1, Vector2(60, 60))));
}

TEST_F(GameQueriesTest, PlayerSlotsAreReusedInOrder)
{
    SimEntity* a = spawnPlayer(1, 1, 1);
    SimEntity* b = spawnPlayer(1, 2, 1);
    EXPECT_EQ(game->getPlayers().count(), 2);
    game->removeEntity(a, true);
    EXPECT_EQ(game->getPlayers().get(0), nullptr);
    // Removal empties the slot but does not shorten the list, so b keeps index 1 and the next
    // player takes index 0.
    EXPECT_EQ(game->getPlayers().slotCount(), 2);
    SimEntity* c = spawnPlayer(1, 3, 1);
    EXPECT_EQ(game->getPlayers().get(0), c);
    EXPECT_EQ(game->getPlayers().get(1), b);
    EXPECT_EQ(game->getPlayers().get(2), nullptr);
    EXPECT_EQ(game->getPlayers().get(-1), nullptr);
}

TEST_F(GameQueriesTest, IndicesOutsideTheListsAnswerNone)
{
    EXPECT_EQ(game->victory.getUnlock(-1), "");
    EXPECT_EQ(game->victory.getUnlock(0), "");
    EXPECT_EQ(game->getCovenants().get(0), nullptr);
    EXPECT_EQ(game->getCovenants().get(-1), nullptr);
    EXPECT_FALSE(game->isLevelCleared(-1));
    EXPECT_FALSE(game->isLevelCleared(99));
    // Setting a level outside the list must do no harm; the valid call after it still has to take
    // effect.
    game->setLevelCleared(99);
    game->setLevelCleared(2);
    EXPECT_TRUE(game->isLevelCleared(2));
    EXPECT_EQ(game->getLevelData(3), nullptr);
}

}  // namespace
}  // namespace quellmoor_test
