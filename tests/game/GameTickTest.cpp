// The world tick: the clock and calendar, the adventure flag, respawns and
// every active entity thinking.

#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

class GameTickTest : public GameFixture {};

// RealToWorldTimeFactor is 3600: one real second is one world hour.
TEST_F(GameTickTest, CalendarEdges)
{
    struct Case {
        double start;
        int startDay;
        float seconds;
        double hour;
        int day;
    };
    const Case cases[] = {
        {23.9, 10, 0.2f, 0.1, 11},  // past midnight: the next day
        {23.9, 359, 0.2f, 0.1, 0},  // the last day of the year wraps
        {23.5, 4, 0.5f, 24.0, 4},   // exactly 24 stays until the next tick
        {5.0, 0, 1.0f, 6.0, 0},
    };
    for (const Case& c : cases) {
        game->clock.timeOfDay = c.start;
        game->day = c.startDay;
        game->update(c.seconds);
        EXPECT_NEAR(game->clock.timeOfDay, c.hour, 1e-5) << c.start << " + " << c.seconds;
        EXPECT_EQ(game->day, c.day) << c.start << " + " << c.seconds;
    }
    // The 24 left above wraps on the next tick that adds anything.
    game->clock.timeOfDay = 24.0;
    game->day = 4;
    game->update(0.05f);
    EXPECT_NEAR(game->clock.timeOfDay, 0.05, 1e-5);
    EXPECT_EQ(game->day, 5);
}

TEST_F(GameTickTest, GameTimeGrowsByTheRealSecondsOfEveryTick)
{
    tick(1200);  // a minute of 50 ms ticks
    const Time& now = game->clock.time;
    EXPECT_NEAR(float(now.minutes) * 60.0f + now.seconds, 60.0f, 0.01f);
    EXPECT_FLOAT_EQ(game->clock.frameTime, 0.05f);
}

TEST_F(GameTickTest, OnlyAStepOffTheTownBeginsTheAdventure)
{
    SimEntity* player = spawnPlayer(0, 4, 4);
    tick(3);
    EXPECT_FALSE(game->adventureHasBegun());
    EXPECT_TRUE(game->getLevelData(0)->lastVisited > game->getLevelData(1)->lastVisited);
    player->setPosition(Position(2, Vector2(4, 4)));
    tick(1);
    EXPECT_TRUE(game->adventureHasBegun());
    player->setPosition(Position(0, Vector2(4, 4)));
    tick(1);
    EXPECT_TRUE(game->adventureHasBegun()) << "for good";
}

TEST_F(GameTickTest, RespawnWithoutAQuestOnTheLevelIsQueuedAgain)
{
    spawnPlayer(1, 60, 60);
    GameLevelData& record = *game->getLevelData(1);
    game->queueRespawn(record, Position(1, Vector2(2, 2)), 0.1f, true);
    EXPECT_EQ(record.pendingRespawnBonus, 1);
    tick(10);
    ASSERT_EQ(record.pendingRespawns.count(), 1);
    EXPECT_EQ(record.pendingRespawnBonus, 0);
    // Queued again with the rules' 30 s, give or take 5%.
    EXPECT_GT(record.pendingRespawns[0].timer.getRemaining(), 27.0f);
    EXPECT_NEAR(record.pendingRespawns[0].position.x, 2.0f, 1e-6f);
}

// Counts its thinking; asleep when told.
class Thinker : public SimEntity {
public:
    bool isActive() const override { return awake; }
    void think(float seconds) override
    {
        Entity::think(seconds);
        ++thoughts;
    }
    bool awake = true;
    int thoughts = 0;
};

TEST_F(GameTickTest, EveryActiveEntityThinksOncePerTickAndLosesItsStateBits)
{
    auto* awake = new Thinker;
    auto* asleep = new Thinker;
    asleep->awake = false;
    ASSERT_NE(game->addEntity(awake, false, false), -1);
    ASSERT_NE(game->addEntity(asleep, false, false), -1);
    awake->setStateFlag(3, true);
    tick(4);
    EXPECT_EQ(awake->thoughts, 4);
    EXPECT_EQ(asleep->thoughts, 0);
    EXPECT_EQ(awake->getStateFlags(), 0u);
}

}  // namespace
}  // namespace quellmoor_test
