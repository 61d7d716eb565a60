/*
 * Pins down the integer array Stats, the countdown Timer and the Timers list that advances many
 * timers at once. The Stats tests build arrays with statsOf, change them or send them through a
 * PackedData stream, and compare the result through valuesOf. A 42 written behind the values shows
 * whether a reader stopped at the right place. Timers move only by the seconds handed to update,
 * so no real clock is involved.
 */
#include "foundation/Stats.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// The count has to be set first, since setStat ignores an index outside it.
Stats statsOf(std::initializer_list<int> values)
{
    Stats stats;
    stats.setCount(int(values.size()));
    int i = 0;
    for (int value : values)
        stats.setStat(i++, value);
    return stats;
}

Array<int> valuesOf(const Stats& stats)
{
    Array<int> values;
    for (int i = 0; i < stats.getCount(); ++i)
        values.push_back(stats.getStat(i));
    return values;
}

}

TEST(StatsTest, BoundedArithmetic)
{
    // When adding, a positive limit is a ceiling and zero or less means none: 98 + 5 gives 100
    // under a limit of 100, but 103 under 0. When subtracting, the limit is a floor, even a
    // negative one: 3 - 10 stops at 0, or gives -7 with a floor of -100.
    struct Case {
        int value;
        int amount;
        int limit;
        bool add;
        int expected;
    };
    const Case cases[] = {
        {98, 5, 100, true, 100},
        {98, 5, 0, true, 103},
        {98, -200, 100, true, -102},
        // Overflow saturates at the 32-bit limits instead of wrapping.
        {INT_MAX, 1, 0, true, INT_MAX},
        {INT_MAX, INT_MAX, -5, true, INT_MAX},
        {INT_MAX - 1, 10, 50, true, 50},
        {INT_MIN, -1, 0, true, INT_MIN},
        {INT_MIN, -1, 100, true, INT_MIN},
        {3, 10, 0, false, 0},
        {3, 2, 0, false, 1},
        {3, 10, -100, false, -7},
        {INT_MIN, 1, INT_MIN, false, INT_MIN},
        {INT_MAX, -1, 0, false, INT_MAX},
    };
    for (const Case& c : cases) {
        // The value under test sits at index 1, so a write to the wrong slot shows up in the 0
        // before it.
        Stats stats = statsOf({0, c.value});
        if (c.add)
            stats.addStat(1, c.amount, c.limit);
        else
            stats.subtractStat(1, c.amount, c.limit);
        EXPECT_EQ(stats.getStat(1), c.expected)
            << c.value << (c.add ? " + " : " - ") << c.amount << " limit " << c.limit;
        EXPECT_EQ(stats.getStat(0), 0);
    }
}

TEST(StatsTest, PlainAccessStaysInsideTheArray)
{
    Stats stats;
    stats.setCount(3);
    EXPECT_EQ(valuesOf(stats), (Array<int>{0, 0, 0}));
    stats.setAll(4);
    stats.changeStat(0, -10);
    stats.changeStat(1, INT_MAX);
    EXPECT_EQ(stats.getStat(0), -6);
    // changeStat wraps where addStat saturates: 4 + INT_MAX passes the top by 4 and lands on
    // INT_MIN + 3.
    EXPECT_EQ(stats.getStat(1), INT_MIN + 3);

    // With a count of 3, indexes 3 and -1 lie just outside: writes there are dropped and reads
    // give 0.
    stats.setStat(3, 9);
    stats.setStat(-1, 9);
    stats.changeStat(3, 1);
    stats.addStat(-1, 1, 0);
    stats.subtractStat(3, 1, 0);
    EXPECT_EQ(stats.getStat(3), 0);
    EXPECT_EQ(stats.getStat(-1), 0);
    EXPECT_EQ(stats.getStat(2), 4);

    // Growing keeps the values and adds zeros.
    stats.setCount(4);
    EXPECT_EQ(stats.getStat(2), 4);
    // Also shows that the earlier setStat(3, 9) left nothing behind in the new slot.
    EXPECT_EQ(stats.getStat(3), 0);

    Stats longer = statsOf({1, 2, 3, 4, 5});
    // Copies only the length both have in common and keeps its own count: five values into four
    // drop the last, and one value into four changes just the first.
    stats.copyValues(longer);
    EXPECT_EQ(valuesOf(stats), (Array<int>{1, 2, 3, 4}));
    Stats shorter = statsOf({7});
    stats.copyValues(shorter);
    EXPECT_EQ(valuesOf(stats), (Array<int>{7, 2, 3, 4}));
}

TEST(StatsTest, SaveAndLoadAcrossLengths)
{
    PackedData stream;
    statsOf({1, 2, 3}).save(stream);
    stream.writeInt(42);

    Stats shorter;
    shorter.setCount(2);
    shorter.load(stream);
    EXPECT_EQ(valuesOf(shorter), (Array<int>{1, 2}));
    // The third saved value had no slot, yet load still had to read past it to leave the stream at
    // the marker.
    EXPECT_EQ(stream.readInt(), 42);

    stream.rewind();
    Stats longer;
    longer.setCount(4);
    longer.setAll(9);
    longer.load(stream);
    // Only three values were saved, so the fourth slot keeps its 9 instead of being zeroed.
    EXPECT_EQ(valuesOf(longer), (Array<int>{1, 2, 3, 9}));
    EXPECT_EQ(stream.readInt(), 42);
}

TEST(StatsTest, LoadStopsWhereTheDataEnds)
{
    struct Case {
        int savedCount;
        int valuesPresent;
        Array<int> expected;
    };
    const Case cases[] = {
        {2000000000, 2, {5, 6, 9}},  // a count far beyond the data
        {3, 1, {5, 9, 9}},           // the data ends early
        {-4, 3, {9, 9, 9}},          // a negative count reads nothing
    };
    for (const Case& c : cases) {
        PackedData stream;
        // Builds by hand what save writes, the count and then the values, so that the two can
        // disagree.
        stream.writeInt(c.savedCount);
        for (int i = 0; i < c.valuesPresent; ++i)
            stream.writeInt(5 + i);
        Stats stats;
        stats.setCount(3);
        stats.setAll(9);
        stats.load(stream);
        EXPECT_EQ(valuesOf(stats), c.expected) << c.savedCount;
    }
}

TEST(StatsTest, ReadPackedDataChecksItsCount)
{
    // Declared ahead of the reads so that it catches what each of them logs.
    quellmoor_test::CapturedLog log;
    PackedData stream;
    statsOf({1, 2, 3}).writePackedData(stream);
    stream.writeInt(42);
    // Three values and the marker at 4 bytes each: unlike save, writePackedData stores no count,
    // so the reader must know it.
    EXPECT_EQ(stream.size(), 16);

    Stats all;
    all.setCount(3);
    all.readPackedData(stream);
    EXPECT_EQ(valuesOf(all), (Array<int>{1, 2, 3}));
    EXPECT_TRUE(log.lines.empty());

    stream.rewind();
    Stats part;
    part.setCount(3);
    part.readPackedData(stream, 2);
    EXPECT_EQ(valuesOf(part), (Array<int>{1, 2, 0}));
    // Only two values were asked for, so the third is still waiting in the stream.
    EXPECT_EQ(stream.readInt(), 3);

    // More than the array holds: the extra values are read and dropped, not written past the end.
    stream.rewind();
    Stats small;
    small.setCount(2);
    small.readPackedData(stream, 3);
    EXPECT_EQ(valuesOf(small), (Array<int>{1, 2}));
    EXPECT_EQ(stream.readInt(), 42);
    // The only warning from all three reads.
    EXPECT_EQ(log.warnings().count(), 1);
}

TEST(TimerTest, CountsDownToZeroAndStaysExpired)
{
    Timer timer;
    // A timer that was never started is not expired either, although nothing remains on it.
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(timer.isExpired());
    timer.update(1.0f);
    EXPECT_EQ(timer.getRemaining(), 0.0f);

    timer.start(3.0f);
    timer.update(1.0f);
    EXPECT_EQ(timer.getRemaining(), 2.0f);
    EXPECT_FALSE(timer.isExpired());
    // 2 seconds remain and 5 pass: the rest is cut off at 0 rather than going negative.
    timer.update(5.0f);
    EXPECT_EQ(timer.getRemaining(), 0.0f);
    EXPECT_TRUE(timer.isExpired());
    // Running out does not deactivate a timer; only stop does that here, and a stopped timer no
    // longer reads as expired.
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.getDuration(), 3.0f);

    // Stopped: nothing moves and the readings are 0, whatever is kept.
    timer.start(4.0f);
    timer.stop();
    timer.update(1.0f);
    EXPECT_EQ(timer.getRemaining(), 0.0f);
    EXPECT_EQ(timer.getDuration(), 0.0f);
    EXPECT_FALSE(timer.isExpired());
    timer.start(4.0f);
    EXPECT_EQ(timer.getRemaining(), 4.0f);
}

TEST(TimerTest, RandomDurationBetweenTheLimits)
{
    // restart draws a random duration, so the generator has to exist first.
    Random::create();
    Timer timer;
    // A middle value and a fraction of it: 10 * 0.2 = 2 either way, hence 8 to 12.
    timer.setRange(10.0f, 0.2f);
    EXPECT_FLOAT_EQ(timer.getMinTime(), 8.0f);
    EXPECT_FLOAT_EQ(timer.getMaxTime(), 12.0f);
    // Each starts at the opposite end of the range, so the draws pull them apart.
    float lowest = 12.0f;
    float highest = 8.0f;
    for (int i = 0; i < 500; ++i) {
        timer.restart();
        float duration = timer.getDuration();
        ASSERT_GE(duration, 8.0f);
        ASSERT_LT(duration, 12.0f);
        EXPECT_EQ(timer.getRemaining(), duration);
        lowest = std::min(lowest, duration);
        highest = std::max(highest, duration);
    }
    // An even spread would put about 125 of the 500 draws below 9 and as many above 11, so draws
    // stuck in one part of the range fail here.
    EXPECT_LT(lowest, 9.0f);
    EXPECT_GT(highest, 11.0f);

    Timer fixed;
    // Without a spread, restart gives exactly this duration.
    fixed.setDuration(2.0f);
    fixed.restart();
    EXPECT_EQ(fixed.getDuration(), 2.0f);
    Timer copy;
    copy.copyRange(timer);
    EXPECT_EQ(copy.getMaxTime(), 12.0f);
    copy.setMinMax(1.0f, 3.0f);
    EXPECT_EQ(copy.getMinTime(), 1.0f);
}

TEST(TimerTest, SavedFieldsReadBack)
{
    Timer timer;
    timer.setMinMax(1.5f, 4.0f);
    timer.start(3.0f);
    timer.update(0.5f);
    // Set on the writer only to show below that being registered is not carried over by the
    // stream.
    timer.setRegistered();
    PackedData stream;
    timer.writePackedData(stream);
    EXPECT_EQ(stream.size(), 20);

    Timer read;
    read.readPackedData(stream);
    EXPECT_TRUE(read.isActive());
    EXPECT_FALSE(read.isRegistered());
    EXPECT_EQ(read.getMinTime(), 1.5f);
    EXPECT_EQ(read.getMaxTime(), 4.0f);
    EXPECT_EQ(read.getDuration(), 3.0f);
    // 3 seconds less the 0.5 that passed before writing: a timer read back continues where it was.
    EXPECT_EQ(read.getRemaining(), 2.5f);
}

TEST(TimerTest, TimersCountDownTheActiveOnes)
{
    // The list works on these very objects through pointers, so they are declared before it and
    // outlive it.
    Timer running;
    Timer stopped;
    Timers timers;
    timers.add(&running);
    timers.add(&stopped);
    timers.add(nullptr);
    // The null was ignored, not counted.
    EXPECT_EQ(timers.getCount(), 2);
    EXPECT_TRUE(running.isRegistered());

    running.start(2.0f);
    stopped.start(2.0f);
    stopped.stop();
    timers.update(0.5f);
    EXPECT_EQ(running.getRemaining(), 1.5f);
    timers.update(3.0f);
    EXPECT_TRUE(running.isExpired());
    stopped.start(2.0f);
    // The list passed over this timer while it was stopped, and it can be started again without
    // being added anew.
    EXPECT_EQ(stopped.getRemaining(), 2.0f);
}

// Lists of every length around the few an owner holds in itself: each timer,
// the first and the last added alike, counts down once per update.
TEST(TimerTest, TimersCountDownEveryTimerOfAnyList)
{
    for (int n = 0; n <= 7; ++n) {
        SCOPED_TRACE(n);
        // There are always seven timers, but only the first n are started and added; the others
        // must still read 0.
        std::array<Timer, 7> timer;
        Timers timers;
        for (int i = 0; i < n; ++i) {
            timer[size_t(i)].start(4.0f);
            timers.add(&timer[size_t(i)]);
        }
        // Each listed timer goes 4 - 1 - 0.5 = 2.5. One that was skipped would still read 4, and
        // one counted twice would read 1.
        timers.update(1.0f);
        timers.update(0.5f);
        EXPECT_EQ(timers.getCount(), n);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(timer[size_t(i)].getRemaining(), i < n ? 2.5f : 0.0f) << "timer " << i;
    }
}
