#pragma once
// The process-wide set of independent pseudo-random streams. Each stream is a
// 32-bit state advanced by one linear congruential step; a user that needs
// reproducible results seeds its stream immediately before drawing.
//
// Streams: 0 general use; 1 world layout; 2 level and area blocks; 3 packet
// scrambling (re-seeded per message) and other seeded users that re-seed
// before drawing; 4 names; 5 actor enhancements and random attachments.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Vector.h"

class Random {
public:
    static constexpr int streamCount = 6;
    // Both ends of a network link must share the step: the scrambler's key comes from it.
    static constexpr uint32_t multiplier = 1664525u;
    static constexpr uint32_t addend = 1013904223u;

    // Makes the table when there is none: every stream set to the calendar
    // time in seconds, then three draws thrown away on each.
    static void create();
    static void destroy();
    static Random* instance() { return instance_; }
    // The process-wide table, made on first use when start-up has not made it yet.
    static Random& table();

    // On a given table. A stream index outside 0-5 means stream 0.
    static uint32_t next(Random& table, int stream);
    // r in [0, 1) in steps of 1/32768.
    static float draw(Random& table, int stream);
    static void setState(Random& table, int stream, uint32_t value);
    static uint32_t getState(const Random& table, int stream);

    // On the process-wide table.
    static uint32_t next(int stream = 0) { return next(table(), stream); }
    static uint32_t getUInt(int stream = 0) { return next(table(), stream); }
    static void seed(int stream, uint32_t value) { setState(table(), stream, value); }
    static float getFloat(float max, int stream = 0);
    static float getFloatRange(float min, float max, int stream = 0);
    // 0 to n - 1 for n above 0; -1 for n = 0.
    static int32_t getInt(int32_t n, int stream = 0);
    // min to max inclusive.
    static int32_t getIntRange(int32_t min, int32_t max, int stream = 0);
    // v changed by up to plus or minus v * fraction (stream 0).
    static float vary(float value, float fraction);
    static int32_t varyInt(int32_t value, float fraction);
    // x rounded away from zero with a probability equal to its fraction (stream 0).
    static int32_t roundRandomly(float x);
    // An index with probability proportional to its weight; -1 when all are 0 or there are none.
    static int pickWeighted(const Array<float>& weights, int stream = 0);
    // The first i in [start, end) whose draw is below chance; end when none.
    static int32_t firstSuccess(int32_t start, int32_t end, float chance, int stream = 0);
    // min(k, n) different indices of 0..n-1 in random order; out untouched when that is 0.
    static void pickDistinct(int n, int k, Array<int>& out, int stream = 0);
    static bool coinFlip(int stream = 0);

private:
    Random() = default;

    Array<uint32_t> states_;
    static Random* instance_;
};

// A direction of length 1 (or (0, 0) when both draws give 0): x drawn before y.
Vector2 randomUnitVector2(int stream = 0);
