/*
 * Does bounded arithmetic on an array of stats, runs countdown timers, and packs both into a
 * stream. addStat and subtractStat work in 64 bits and come back through saturate, while both ways
 * of reading stats end in readValues, which copes with a count that differs from the array's. A
 * Timer keeps limits from which restart draws a duration, and countDown runs it down, reached
 * through its own update or through Timers. The packed reads must take the fields in the order
 * they were written.
 */
#include "foundation/Stats.h"

#include <climits>
#include <cstdint>

#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"

namespace {

int saturate(int64_t value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

}

void Stats::setCount(int newCount)
{
    count = newCount > 0 ? newCount : 0;
    // Values below the new count survive a resize; only added places start at 0.
    values.resize(size_t(count), 0);
}

void Stats::setAll(int value)
{
    for (int& v : values)
        v = value;
}

void Stats::changeStat(int index, int amount)
{
    // Unsigned addition wraps by definition, where signed overflow would be undefined: 2147483647
    // plus 1 gives -2147483648.
    if (valid(index))
        values[index] = int(uint32_t(values[index]) + uint32_t(amount));
}

void Stats::addStat(int index, int amount, int max)
{
    if (!valid(index))
        return;
    // Summed wide, so an overflow saturates instead of wrapping round.
    int64_t sum = int64_t(values[index]) + amount;
    // A max below 1 means no cap. With max 100, 95 plus 10 gives 100, and a held 120 plus 0 also
    // comes down to 100.
    values[index] = max >= 1 && sum > max ? max : saturate(sum);
}

void Stats::subtractStat(int index, int amount, int min)
{
    if (!valid(index))
        return;
    int64_t difference = int64_t(values[index]) - amount;
    // With min 0, 5 minus 10 gives 0. A value already below min is raised to it even when amount
    // is 0.
    values[index] = difference < min ? min : saturate(difference);
}

void Stats::copyValues(const Stats& other)
{
    int n = count < other.count ? count : other.count;
    for (int i = 0; i < n; ++i)
        values[i] = other.values[i];
}

void Stats::writePackedData(PackedData& stream) const
{
    for (int value : values)
        stream.writeInt(value, 32);
}

void Stats::readPackedData(PackedData& stream, int n)
{
    if (n == 0)
        n = count;
    // This only warns: readValues still takes n values while the data lasts, and a negative n
    // reads nothing.
    if (n < 0 || n > count)
        logWarning("Reading %d stats into an array of %d\n", n, count);
    readValues(stream, n);
}

void Stats::save(PackedData& stream) const
{
    stream.writeInt(count, 32);
    writePackedData(stream);
}

void Stats::load(PackedData& stream)
{
    readValues(stream, stream.readInt(32));
}

void Stats::readValues(PackedData& stream, int n)
{
    // A count from a file is not trusted: every read must move the stream on,
    // so a huge count ends where the data ends.
    for (int i = 0; i < n; ++i) {
        int before = stream.getBitsLeft();
        if (before <= 0)
            return;
        int value = stream.readInt(32);
        if (stream.getBitsLeft() >= before)
            return;
        if (i < count)
            values[i] = value;
    }
}

void Timer::setDuration(float seconds)
{
    minTime = seconds;
    maxTime = seconds;
}

void Timer::setMinMax(float minSeconds, float maxSeconds)
{
    minTime = minSeconds;
    maxTime = maxSeconds;
}

void Timer::setRange(float seconds, float variance)
{
    // For example, 10 seconds with variance 0.2 gives limits of 8 and 12.
    minTime = seconds - seconds * variance;
    maxTime = seconds + seconds * variance;
}

void Timer::copyRange(const Timer& other)
{
    minTime = other.minTime;
    maxTime = other.maxTime;
}

void Timer::start(float seconds)
{
    active = true;
    duration = seconds;
    remaining = seconds;
}

void Timer::restart()
{
    start(Random::getFloatRange(minTime, maxTime, 0));
}

void Timer::stop()
{
    active = false;
}

void Timer::update(float seconds)
{
    if (active)
        countDown(seconds);
}

void Timer::countDown(float seconds)
{
    remaining -= seconds;
    if (remaining < 0.0f)
        remaining = 0.0f;
}

void Timer::writePackedData(PackedData& stream) const
{
    stream.writeBool(active);
    stream.writeFloat(minTime);
    stream.writeFloat(maxTime);
    stream.writeFloat(duration);
    stream.writeFloat(remaining);
}

void Timer::readPackedData(PackedData& stream)
{
    active = stream.readBool();
    minTime = stream.readFloat();
    maxTime = stream.readFloat();
    duration = stream.readFloat();
    remaining = stream.readFloat();
}

void Timers::add(Timer* timer)
{
    if (!timer)
        return;
    // count covers both stores: the fifth timer arrives with count 4 and is the first to go into
    // moreTimers.
    if (count < inlineCount)
        firstTimers[size_t(count)] = timer;
    else
        moreTimers.push_back(timer);
    ++count;
    timer->setRegistered();
}

void Timers::update(float seconds)
{
    const int first = count < inlineCount ? count : inlineCount;
    for (int i = 0; i < first; ++i)
        if (Timer* timer = firstTimers[size_t(i)]; timer->active)
            timer->countDown(seconds);
    // The spill list is read only when there is one.
    if (count > inlineCount)
        for (Timer* timer : moreTimers)
            if (timer->active)
                timer->countDown(seconds);
}
