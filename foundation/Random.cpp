/*
 * Keeps one 32-bit generator state per stream and turns each step of it into a fraction from 0 up
 * to, but not including, 1. The public helpers scale or compare such draws, and the table is
 * created on first use. Each draw advances its stream, so repeating a sequence needs the same
 * starting state and the same order of calls.
 */
#include "foundation/Random.h"

#include <cmath>
#include <ctime>

Random* Random::instance_ = nullptr;

namespace {

int validStream(int stream)
{
    // A stream number out of range shares stream 0.
    return stream >= 0 && stream < Random::streamCount ? stream : 0;
}

// Float to int32 without the undefined behaviour of an out-of-range conversion.
int32_t toInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

}

void Random::create()
{
    if (instance_)
        return;
    instance_ = new Random();
    // All streams start from the same clock value, so two streams give equal sequences until their
    // states are set or drawn from differently.
    instance_->states_.assign(streamCount, uint32_t(std::time(nullptr)));
    for (int stream = 0; stream < streamCount; ++stream)
        for (int i = 0; i < 3; ++i)
            next(*instance_, stream);
}

void Random::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

Random& Random::table()
{
    if (!instance_)
        create();
    return *instance_;
}

uint32_t Random::next(Random& table, int stream)
{
    uint32_t& state = table.states_[size_t(validStream(stream))];
    state = state * multiplier + addend;
    return state;
}

float Random::draw(Random& table, int stream)
{
    uint32_t state = next(table, stream);
    // Bits 16 to 30 make the fraction: state 0x40000000 gives 16384 / 32768 = 0.5. The largest
    // result is 32767 / 32768.
    return float((state >> 16) & 0x7FFFu) / 32768.0f;
}

void Random::setState(Random& table, int stream, uint32_t value)
{
    table.states_[size_t(validStream(stream))] = value;
}

uint32_t Random::getState(const Random& table, int stream)
{
    return table.states_[size_t(validStream(stream))];
}

float Random::getFloat(float max, int stream)
{
    return max * draw(table(), stream);
}

float Random::getFloatRange(float min, float max, int stream)
{
    return min + (max - min) * draw(table(), stream);
}

int32_t Random::getInt(int32_t n, int stream)
{
    float r = draw(table(), stream);
    int32_t i = toInt32(float(n) * r);
    // With n of 0 the product equals n, so the result is -1.
    if (i == n)
        i = n - 1;
    return i;
}

int32_t Random::getIntRange(int32_t min, int32_t max, int stream)
{
    float r = draw(table(), stream);
    // Both ends can come up, and 64 bits hold the span of any two int32 values. For 3 to 6 and a
    // draw of 0.75, 4 * 0.75 = 3 gives 6.
    int64_t span = int64_t(max) - int64_t(min);
    int64_t d = int64_t(float(span + 1) * r);
    if (d == span + 1)
        d = span;
    return int32_t(int64_t(min) + d);
}

float Random::vary(float value, float fraction)
{
    float r = draw(table(), 0);
    return value + (value * fraction * 2.0f * r - value * fraction);
}

int32_t Random::varyInt(int32_t value, float fraction)
{
    float r = draw(table(), 0);
    float v = float(value);
    // Adding 0.5 before the floor rounds the change to the nearest whole number: 10 varied by 0.25
    // with a draw of 0.75 changes by 1.25, giving 11.
    float change = std::floor(v * fraction * 2.0f * r - v * fraction + 0.5f);
    return toInt32(double(v + change));
}

int32_t Random::roundRandomly(float x)
{
    float r = draw(table(), 0);
    if (x >= 0.0f) {
        float whole = std::floor(x);
        // The fraction is the chance of rounding away from zero: 2.3 becomes 3 in about 30% of
        // calls, and whole numbers stay.
        if (x - std::trunc(x) > r)
            whole += 1.0f;
        return toInt32(whole);
    }
    float whole = std::ceil(x);
    if (-x - std::trunc(-x) > r)
        whole -= 1.0f;
    return toInt32(whole);
}

int Random::pickWeighted(const Array<float>& weights, int stream)
{
    float sum = 0.0f;
    for (float w : weights)
        sum += w;
    float r = draw(table(), stream);
    float total = 0.0f;
    for (int i = 0; i < weights.count(); ++i) {
        total += weights[size_t(i)];
        // Weights need not add up to 1. The strict comparison keeps a leading weight of 0 from
        // being picked by a draw of 0; an empty list or all zeros ends in -1.
        if (r * sum < total)
            return i;
    }
    return -1;
}

int32_t Random::firstSuccess(int32_t start, int32_t end, float chance, int stream)
{
    // Draws once per try and stops at the first success, so the number of draws varies.
    for (int32_t i = start; i < end; ++i)
        if (chance > draw(table(), stream))
            return i;
    return end;
}

void Random::pickDistinct(int n, int k, Array<int>& out, int stream)
{
    if (k > n)
        k = n;
    // Here out keeps its old contents.
    if (k <= 0)
        return;
    Array<int> left(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        left[size_t(i)] = i;
    out.assign(size_t(k), 0);
    int m = n;
    for (int j = 0; j < k; ++j) {
        int i = int(float(m) * draw(table(), stream));
        if (i >= m)
            i = m - 1;
        out[size_t(j)] = left[size_t(i)];
        // The used number moves behind the first m entries, so it cannot come up again: from 0 1 2
        // 3, picking index 1 leaves 0 3 2 to draw from.
        std::swap(left[size_t(i)], left[size_t(m - 1)]);
        --m;
    }
}

bool Random::coinFlip(int stream)
{
    int p = int(draw(table(), stream) * 100.0f);
    if (p == 100)
        p = 99;
    return p < 50;
}

Vector2 randomUnitVector2(int stream)
{
    Vector2 v;
    v.x = Random::getFloatRange(-1.0f, 1.0f, stream);
    v.y = Random::getFloatRange(-1.0f, 1.0f, stream);
    v.normalize();
    return v;
}
