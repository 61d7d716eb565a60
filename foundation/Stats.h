#pragma once
// Stats: a fixed-length array of 32-bit values indexed by an enumeration, with
// bounded arithmetic and two saved forms. Timer: a countdown in seconds with
// an optional random duration. Timers: timers counted down together.

#include <array>

#include "foundation/Containers.h"

class PackedData;

class Stats {
public:
    // New values are 0.
    void setCount(int count);
    int getCount() const { return count; }

    // An index outside the array reads 0 and changes nothing.
    // Inline: stat recalculation reads and writes values thousands of times.
    void setStat(int index, int value)
    {
        if (valid(index))
            values[size_t(index)] = value;
    }
    int getStat(int index) const { return valid(index) ? values[size_t(index)] : 0; }
    void setAll(int value);
    // Adds without bounds (wrapping at the 32-bit limits).
    void changeStat(int index, int amount);
    // Adds, capped at max when max >= 1; the sum never passes the 32-bit limits.
    void addStat(int index, int amount, int max);
    // Subtracts, but not below min.
    void subtractStat(int index, int amount, int min);
    // Copies the first values of other, as many as both hold.
    void copyValues(const Stats& other);

    // Every value in index order, no count.
    void writePackedData(PackedData& stream) const;
    // Reads n values into the first places (n = 0: all of them). Values beyond
    // the array are read and dropped, so the stream stays in step.
    void readPackedData(PackedData& stream, int n = 0);
    // The count, then every value.
    void save(PackedData& stream) const;
    // Reads a saved array of any length: extra saved values are dropped,
    // missing ones keep what they held.
    void load(PackedData& stream);

private:
    bool valid(int index) const { return index >= 0 && index < count; }
    // Reads up to n values into the first places and drops the rest; stops
    // where the stream ends.
    void readValues(PackedData& stream, int n);

    int count = 0;
    Array<int> values;
};

class Timer {
public:
    void setDuration(float seconds);
    void setMinMax(float minSeconds, float maxSeconds);
    // Limits seconds minus and plus seconds x variance.
    void setRange(float seconds, float variance);
    void copyRange(const Timer& other);

    void start(float seconds);
    // Starts with a duration drawn between the limits from random stream 0.
    void restart();
    // The times stay.
    void stop();
    void update(float seconds);

    // An expired timer stays active until it is stopped or restarted.
    bool isExpired() const { return active && remaining <= 0.0f; }
    bool isActive() const { return active; }
    float getRemaining() const { return active ? remaining : 0.0f; }
    float getDuration() const { return active ? duration : 0.0f; }
    float getMinTime() const { return minTime; }
    float getMaxTime() const { return maxTime; }
    void setRegistered() { registered = true; }
    bool isRegistered() const { return registered; }

    // The registered flag is not saved.
    void writePackedData(PackedData& stream) const;
    void readPackedData(PackedData& stream);

private:
    friend class Timers;
    void countDown(float seconds);

    bool active = false;
    bool registered = false;
    float minTime = 0.0f;
    float maxTime = 0.0f;
    float duration = 0.0f;
    float remaining = 0.0f;
};

// The timers belong to their owner; the list owns none of them.
class Timers {
public:
    // Each timer is added once.
    void add(Timer* timer);
    void update(float seconds);
    int getCount() const { return count; }

private:
    // An owner has a few timers: those live here, so that making an owner
    // allocates nothing for them and counting down reads no other memory.
    // The count comes first: an owner with no timers is passed over on the
    // line its list starts on, often the one its virtual call has read.
    static constexpr int inlineCount = 4;
    int count = 0;
    std::array<Timer*, inlineCount> firstTimers{};
    Array<Timer*> moreTimers;  // the rest, in the order added
};
