/*
 * Checks the numbered random streams: the step formula, the ranges and choices built on it, and
 * that draws on one stream leave another alone. Exact cases use stateBefore() to find the state
 * whose next step is a chosen value; the others check bounds or frequencies over many draws. The
 * tests share one global table, so those that need a known sequence seed their stream first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "foundation/Random.h"

namespace {

// The state whose next step gives the wanted state.
uint32_t stateBefore(uint32_t wanted)
{
    // Inverse of the odd multiplier modulo 2^32 by Newton's iteration.
    uint32_t inverse = Random::multiplier;
    // An odd number is its own inverse modulo 8, so the start has 3 correct low bits. Each round
    // doubles them (6, 12, 24, 48), which passes 32 before the loop ends.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - Random::multiplier * inverse;
    // Undoes the step in reverse order, addend first; unsigned wrapping keeps this exact modulo
    // 2^32.
    return (wanted - Random::addend) * inverse;
}

}  // namespace

TEST(RandomTest, StepIsTheLinearCongruentialStep)
{
    Random& table = Random::table();
    Random::setState(table, 2, 10);
    EXPECT_EQ(Random::next(table, 2), 10u * Random::multiplier + Random::addend);
    EXPECT_EQ(Random::getState(table, 2), 10u * Random::multiplier + Random::addend);
    // seed() must store the value unchanged, or the step would not land on the wanted state.
    Random::seed(2, stateBefore(0xDEADBEEFu));
    EXPECT_EQ(Random::next(2), 0xDEADBEEFu);
}

TEST(RandomTest, CreateStartsEveryStreamInTheSameState)
{
    Random::destroy();
    EXPECT_EQ(Random::instance(), nullptr);
    Random::create();
    Random* table = Random::instance();
    ASSERT_NE(table, nullptr);
    Random::create();
    EXPECT_EQ(Random::instance(), table) << "a second create keeps the table";
    for (int stream = 1; stream < Random::streamCount; ++stream)
        EXPECT_EQ(Random::getState(*table, stream), Random::getState(*table, 0));
}

TEST(RandomTest, DrawStaysBelowOne)
{
    Random& table = Random::table();
    // Bits 16 to 30 are all ones here, giving 32767, the largest draw there is.
    Random::setState(table, 0, stateBefore(0xFFFF0000u));
    EXPECT_EQ(Random::draw(table, 0), 32767.0f / 32768.0f);
    Random::setState(table, 0, stateBefore(0x8000FFFFu));
    EXPECT_EQ(Random::draw(table, 0), 0.0f) << "only bits 16 to 30 count";
    Random::setState(table, 0, stateBefore(0xFFFF0000u));
    // The largest draw times 10 is about 9.9997, which must be cut to 9 and not rounded to 10.
    EXPECT_LT(Random::getInt(10), 10);
}

TEST(RandomTest, IntegerRanges)
{
    Random::seed(0, 42);
    std::set<int> seen;
    for (int i = 0; i < 500; ++i) {
        // The second argument is the stream, so this asks stream 1 for a number below 1.
        EXPECT_EQ(Random::getInt(1, 1), 0);
        EXPECT_EQ(Random::getIntRange(5, 5, 2), 5);
        int v = Random::getIntRange(3, 7);
        EXPECT_GE(v, 3);
        EXPECT_LE(v, 7);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(Random::getInt(0), -1);
    // This range holds 2^32 values, one more than a 32-bit count can express.
    int wide = Random::getIntRange(INT32_MIN, INT32_MAX);
    (void)wide;  // must not overflow
}

TEST(RandomTest, RoundRandomly)
{
    Random::seed(0, 7);
    int down = 0;
    const int draws = 8000;
    for (int i = 0; i < draws; ++i) {
        EXPECT_EQ(Random::roundRandomly(2.0f), 2);
        int v = Random::roundRandomly(-2.25f);
        ASSERT_TRUE(v == -2 || v == -3) << v;
        down += v == -3 ? 1 : 0;
    }
    // The standard error for 8000 draws is about 0.005, so 0.03 leaves ample room for chance.
    EXPECT_NEAR(double(down) / draws, 0.25, 0.03);
}

TEST(RandomTest, SeededStreamIsReproducibleAcrossOtherStreamsDraws)
{
    auto drawNames = [](bool interleave) {
        std::vector<uint32_t> out;
        // Only stream 4 is seeded again for each run; streams 0 and 3 go on from wherever they
        // were, which must not matter.
        Random::seed(4, 20240601u);
        for (int i = 0; i < 20; ++i) {
            if (interleave) {
                Random::getUInt(0);
                Random::getFloat(1.0f, 3);
                Random::vary(10.0f, 0.5f);
            }
            out.push_back(uint32_t(Random::getInt(1000, 4)));
            out.push_back(Random::next(4));
        }
        return out;
    };
    EXPECT_EQ(drawNames(false), drawNames(true));
}

TEST(RandomTest, Choices)
{
    Random::seed(0, 3);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Random::pickWeighted({0.0f, 0.0f, 1.0f}), 2);
        EXPECT_EQ(Random::pickWeighted({}), -1);
        EXPECT_EQ(Random::pickWeighted({0.0f, 0.0f}), -1);
        EXPECT_EQ(Random::firstSuccess(2, 9, 1.0f), 2);
        EXPECT_EQ(Random::firstSuccess(2, 9, 0.0f), 9);
        // With the bounds given in reverse, certain success still yields the lower one.
        EXPECT_EQ(Random::firstSuccess(9, 2, 1.0f), 2);
    }

    Array<int> picked;
    // Eight are asked for out of five, so all five come back; the size and the set together rule
    // out duplicates.
    Random::pickDistinct(5, 8, picked);
    std::set<int> all(picked.begin(), picked.end());
    EXPECT_EQ(picked.size(), 5u);
    EXPECT_EQ(all, (std::set<int>{0, 1, 2, 3, 4}));
    Array<int> kept = {9};
    Random::pickDistinct(0, 3, kept);
    EXPECT_EQ(kept, Array<int>{9}) << "nothing to pick leaves the output alone";

    int heads = 0;
    for (int i = 0; i < 2000; ++i)
        heads += Random::coinFlip() ? 1 : 0;
    EXPECT_NEAR(heads / 2000.0, 0.5, 0.05);
}

TEST(RandomTest, VaryStaysWithinTheFraction)
{
    Random::seed(0, 11);
    for (int i = 0; i < 500; ++i) {
        float v = Random::vary(10.0f, 0.2f);
        EXPECT_GE(v, 8.0f);
        EXPECT_LT(v, 12.0f);
        int n = Random::varyInt(100, 0.1f);
        EXPECT_GE(n, 90);
        EXPECT_LE(n, 110);
        float f = Random::getFloatRange(-3.0f, 5.0f, 1);
        EXPECT_GE(f, -3.0f);
        EXPECT_LT(f, 5.0f);
    }
}

TEST(RandomTest, UnitVectorIsReproducibleAndOfLengthOne)
{
    Random::seed(5, 99);
    Vector2 a = randomUnitVector2(5);
    // The first vector moved the stream on, so it has to be seeded again to repeat.
    Random::seed(5, 99);
    Vector2 b = randomUnitVector2(5);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a.length(), 1.0f, 1e-5f);
}
