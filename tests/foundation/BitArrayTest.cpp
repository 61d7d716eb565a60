#include "foundation/BitArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// 130 bits (two whole words and two bits of a third) with a pattern that
// differs on each side of both word edges, and the same as plain bools.
struct Pattern {
    BitArray bits;
    std::vector<bool> plain;

    Pattern() : bits(130)
    {
        for (int i = 0; i < 130; ++i) {
            const bool on = i % 3 == 0 || i == 62 || i == 64 || i == 129;
            bits.set(i, on);
            plain.push_back(on);
        }
    }
    uint64_t expectedBits(int offset, int count) const
    {
        uint64_t v = 0;
        for (int k = 0; k < count && k < 64; ++k) {
            const int i = offset + k;
            if (i >= 0 && i < int(plain.size()) && plain[size_t(i)])
                v |= uint64_t(1) << k;
        }
        return v;
    }
    int expectedCount(int lo, int hi) const
    {
        int n = 0;
        for (int i = lo; i <= hi; ++i)
            n += i >= 0 && i < int(plain.size()) && plain[size_t(i)] ? 1 : 0;
        return n;
    }
    int expectedNext(int from) const
    {
        for (int i = from < 0 ? 0 : from; i < int(plain.size()); ++i)
            if (plain[size_t(i)])
                return i;
        return int(plain.size());
    }
};

}  // namespace

TEST(BitArrayTest, WordReadsAgreeWithTheBitsAtAnyOffset)
{
    const Pattern p;
    ASSERT_EQ(p.bits.wordCount(), 3);
    struct Case {
        int offset;
        int count;
    };
    const Case cases[] = {
        {0, 64},    // the first word whole
        {64, 64},   // the second
        {1, 64},    // across the first edge
        {63, 2},    // the two bits about the first edge
        {60, 10},   // inside a word and across an edge
        {100, 64},  // into the last, partial word: its places past the end read 0
        {128, 5},   // the last two bits and past the end
        {129, 1},   // the last bit
        {130, 8},   // wholly past the end
        {-3, 8},    // starting before 0
        {-70, 64},  // wholly before 0
        {5, 0},     // nothing
        {2, 100},   // more than a word asked: a word given
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.bits.getBits(c.offset, c.count), p.expectedBits(c.offset, c.count))
            << "offset " << c.offset << ", count " << c.count;
    for (int w = 0; w < 3; ++w)
        EXPECT_EQ(p.bits.word(w), p.expectedBits(w * 64, 64)) << "word " << w;
    EXPECT_EQ(p.bits.word(3), 0u);
    EXPECT_EQ(p.bits.word(-1), 0u);
}

TEST(BitArrayTest, RangeCountsAndNextSetAgreeWithTheBits)
{
    const Pattern p;
    const int ranges[][2] = {{0, 129},   {0, 63},    {63, 64}, {64, 64}, {5, 70},   {61, 127},
                             {120, 129}, {128, 200}, {-10, 3}, {10, 5},  {130, 140}};
    for (const auto& r : ranges)
        EXPECT_EQ(p.bits.countSetIn(r[0], r[1]), p.expectedCount(r[0], r[1])) << r[0] << ".." << r[1];
    EXPECT_EQ(p.bits.countSet(), p.expectedCount(0, 129));
    for (int from : {-5, 0, 1, 61, 63, 65, 66, 127, 128, 129, 130, 500})
        EXPECT_EQ(p.bits.findNextSet(from), p.expectedNext(from)) << "from " << from;

    // A run of clear words is passed over to the one set bit after it.
    BitArray sparse(300);
    sparse.set(257);
    EXPECT_EQ(sparse.findNextSet(1), 257);
    EXPECT_EQ(sparse.findNextSet(258), 300);
    EXPECT_EQ(sparse.countSetIn(0, 256), 0);
    EXPECT_TRUE(sparse.any());
}

// The places of the last word past the end stay clear whatever was there:
// bits dropped by shrinking do not come back by growing, and a grown part
// takes the value asked for from the old end on, in the same word or not.
TEST(BitArrayTest, GrowingAndShrinkingKeepTheTailOfTheLastWordClear)
{
    BitArray bits(70, true);
    EXPECT_EQ(bits.countSet(), 70);
    EXPECT_EQ(bits.word(1), (uint64_t(1) << 6) - 1);

    bits.resize(10);
    bits.resize(100, false);
    EXPECT_EQ(bits.countSet(), 10);
    EXPECT_FALSE(bits.test(10));
    EXPECT_EQ(bits.findNextSet(10), 100);

    bits.resize(140, true);
    EXPECT_EQ(bits.countSetIn(0, 99), 10);
    EXPECT_EQ(bits.countSetIn(100, 139), 40);
    EXPECT_EQ(bits.word(2), (uint64_t(1) << 12) - 1);

    bits.setAll(true);
    EXPECT_EQ(bits.countSet(), 140);
    bits.setAll(false);
    EXPECT_FALSE(bits.any());

    // Arrays equal bit for bit compare equal however they were reached.
    BitArray a(65);
    a.set(64);
    BitArray b(66, true);
    b.resize(64);
    b.setAll(false);
    b.pushBack(true);
    EXPECT_EQ(a, b);
    b.pushBack(false);
    EXPECT_NE(a, b);

    // Out-of-range sets are ignored and out-of-range tests answer false.
    a.set(65);
    a.set(-1);
    EXPECT_EQ(a.countSet(), 1);
    EXPECT_FALSE(a.test(65));
}
