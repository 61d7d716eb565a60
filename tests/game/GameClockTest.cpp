// The world's clock: the hour moves at the world's pace and wraps past
// midnight by one step; the day wraps at the year's end.

#include <gtest/gtest.h>

#include "game/GameClock.h"

namespace quellmoor_test {
namespace {

TEST(GameClockTest, HourWrapsOnlyPastMidnight)
{
    struct Case {
        double hour;
        float dt;
        float factor;
        bool wraps;
        double after;
    };
    const Case cases[] = {
        {10.0, 0.05f, 3600.0f, false, 10.05},
        {23.5, 1.0f, 3600.0f, true, 0.5},
        {23.0, 1.0f, 3600.0f, false, 24.0},  // midnight itself is still today
        {12.0, 0.0f, 3600.0f, false, 12.0},
    };
    for (const Case& c : cases) {
        GameClock clock;
        clock.timeOfDay = c.hour;
        EXPECT_EQ(clock.advanceHour(c.dt, c.factor), c.wraps) << c.hour;
        EXPECT_NEAR(clock.timeOfDay, c.after, 1e-6) << c.hour;
    }
}

TEST(GameClockTest, DayWrapsAtTheYearsEnd)
{
    EXPECT_EQ(GameClock::nextDay(0), 1);
    EXPECT_EQ(GameClock::nextDay(358), 359);
    EXPECT_EQ(GameClock::nextDay(359), 0);
}

}  // namespace
}  // namespace quellmoor_test
