/*
 * Checks the Time value with its arithmetic, texts and stream form, and the running time that
 * TimerSystem adds up from a 32-bit millisecond counter. The Time tests work on plain values. The
 * timer tests use FakeTimer, whose clock moves only when a test sets it, which lets them place an
 * update on either side of the counter's wrap.
 */
#include <gtest/gtest.h>

#include "foundation/PackedData.h"
#include "platform/TimerSystem.h"

namespace {

struct NormalCase {
    Time input;
    int days, hours, minutes;
    float seconds;
};

TEST(Time, NormalisesEachFieldBorrowingAtMostOnce)
{
    // Carries run from the seconds upwards: 59 minutes and 61 seconds leave 1 second, make 60
    // minutes, and those become 1 hour. In the -130 case one borrow gives -130 + 60 = -70 seconds.
    const NormalCase cases[] = {
        {Time(0, 0, 0, 125.5f), 0, 0, 2, 5.5f},
        {Time(0, 0, 59, 61.0f), 0, 1, 0, 1.0f},
        {Time(0, 1, 0, -30.0f), 0, 0, 59, 30.0f},
        // Each field borrows once, so -130 seconds stays partly negative.
        {Time(0, 0, 0, -130.0f), -1, 23, 59, -70.0f},
        {Time(0, 47, 0, 0.0f), 1, 23, 0, 0.0f},
    };
    for (const NormalCase& c : cases) {
        EXPECT_EQ(c.input.days, c.days);
        EXPECT_EQ(c.input.hours, c.hours);
        EXPECT_EQ(c.input.minutes, c.minutes);
        EXPECT_FLOAT_EQ(c.input.seconds, c.seconds);
    }
}

TEST(Time, ArithmeticAndOrdering)
{
    Time a(0, 0, 59, 30.0f);
    Time b = a + 45.0f;
    EXPECT_EQ(b, Time(0, 1, 0, 15.0f));
    EXPECT_EQ(b - a, Time(0, 0, 0, 45.0f));
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= b);
    EXPECT_FALSE(a >= b);
    EXPECT_TRUE(Time(1, 0, 0, 0.0f) > Time(0, 23, 59, 59.9f));
}

TEST(Time, ClockAndWordTexts)
{
    // The clock form drops the fraction (7.9 shows as 07), leaves out leading days and hours that
    // are zero, and pads each field after the first to two digits. The word form picks a single
    // unit, so 90 seconds reads as 1.5 minutes, and takes the singular for exactly 1.
    const struct {
        Time time;
        bool clock;
        const char* text;
    } cases[] = {
        {Time(0, 0, 5, 7.9f), true, " 5:07"},
        {Time(0, 2, 5, 7.0f), true, " 2:05:07"},
        {Time(3, 2, 5, 7.0f), true, " 3:02:05:07"},
        {Time(0, 0, 0, 1.0f), false, "1 $$Second$$"},
        {Time(0, 0, 0, 5.0f), false, "5 $$Seconds$$"},
        {Time(0, 0, 0, 5.5f), false, "5.5 $$Seconds$$"},
        {Time(0, 0, 0, 90.0f), false, "1.5 $$Minutes$$"},
        {Time(0, 0, 0, 120.0f), false, "2 $$Minutes$$"},
        {Time(0, 0, 0, 60.0f), false, "1 $$Minute$$"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.time.getText(c.clock, 0.01f), c.text);
    // A negative time is shown as zero.
    EXPECT_EQ(formatSeconds(-5.0f, false, 0.01f), "0 $$Seconds$$");
}

TEST(Time, DurationTexts)
{
    const int oneHourTwoMinutesThreeSeconds = (3600 + 120 + 3) * 1000;
    EXPECT_EQ(formatDuration(0, oneHourTwoMinutesThreeSeconds, true), "1 $$Hour$$ 2 $$Minutes$$ 3 $$Seconds$$");
    // The first argument counts days, the second milliseconds. Parts that are zero are left out,
    // but the blank after the minutes stays, and less than a second gives no text at all.
    EXPECT_EQ(formatDuration(0, 60000, true), "1 $$Minute$$ ");
    EXPECT_EQ(formatDuration(0, 500, true), "");
    EXPECT_EQ(formatDuration(0, oneHourTwoMinutesThreeSeconds, false),
              "1$$HoursAbrev$$ 2$$MinutesAbrev$$ 3$$SecondsAbrev$$");
    EXPECT_EQ(formatDuration(2, 1000, true), "2 $$Days$$ 1 $$Second$$");
}

TEST(Time, StreamRoundTripKeepsFieldsAsWritten)
{
    for (bool bitPacked : {false, true}) {
        PackedData stream;
        stream.setBitPacked(bitPacked);
        Time written;
        // Set one by one, because the constructor with four values would carry the 30 hours into
        // the days.
        written.days = 3;
        written.hours = 30;  // not normalised: reading must keep it so
        written.minutes = -2;
        written.seconds = 12.25f;
        written.writePackedData(stream);
        stream.rewind();
        Time read;
        read.readPackedData(stream);
        EXPECT_FALSE(stream.hasReadError());
        EXPECT_EQ(read.days, 3);
        EXPECT_EQ(read.hours, 30);
        EXPECT_EQ(read.minutes, -2);
        EXPECT_FLOAT_EQ(read.seconds, 12.25f);
    }
}

class FakeTimer : public TimerSystem {
public:
    uint32_t now = 0;
    uint32_t getMilliseconds() override { return now; }
};

TEST(TimerSystem, DifferenceAcrossTheWrapIsOneShort)
{
    EXPECT_EQ(TimerSystem::getTimeDifference(100, 350), 250u);
    // The counter takes 16 steps to return to 0 and 16 more to reach 16, which makes 32, but the
    // result is 31.
    EXPECT_EQ(TimerSystem::getTimeDifference(0xFFFFFFFFu - 15, 16), 31u);
}

TEST(TimerSystem, RunningTimeStartsAtFirstUpdateAndSurvivesTheWrap)
{
    FakeTimer timer;
    // 500 milliseconds before the counter returns to 0.
    timer.now = 0xFFFFFFFFu - 499;
    timer.update();
    // The first update only sets the starting point, so no time has passed yet.
    EXPECT_EQ(timer.getRunningTime(), Time());
    timer.now = 1500;  // 2 seconds later across the wrap, less the one short millisecond
    timer.update();
    EXPECT_NEAR(timer.getRunningTime().seconds, 1.999f, 0.0005f);
    // Another 60 seconds: 1.999 + 60 = 61.999, which is carried into 1 minute.
    timer.now = 61500;
    timer.update();
    EXPECT_EQ(timer.getRunningTime().minutes, 1);
}

}
