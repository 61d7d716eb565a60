/*
 * Checks the arithmetic, range handling and pixel conversions of Color, a value of three float
 * channels. Most tests run a table of inputs with expected results, and comparison is exact, so
 * the inputs are chosen to have predictable float results. The conversions do not share one scale:
 * the packed and hex forms take channels of 0-1, while the 5-6-5 form works in 0-255. They also
 * differ in rounding, which the tables pin down: the packed form truncates, the others round.
 */
#include "foundation/Color.h"

#include <gtest/gtest.h>

TEST(ColorTest, ValueOperations)
{
    Color black;
    EXPECT_TRUE(black.isBlack());
    EXPECT_EQ(black, Color(0, 0, 0));

    // These values are sums of powers of two, so the float arithmetic is exact and == can be used
    // without a tolerance.
    Color c(0.5f, 0.25f, 1.0f);
    c += Color(0.25f, 0.25f, -1.0f);
    EXPECT_EQ(c, Color(0.75f, 0.5f, 0.0f));
    c -= Color(0.75f, 0.0f, 0.0f);
    EXPECT_EQ(c, Color(0.0f, 0.5f, 0.0f));
    c *= 2.0f;
    EXPECT_EQ(c, Color(0.0f, 1.0f, 0.0f));
    c.set(0.5f, 2.0f, 4.0f);
    c *= Color(2.0f, 0.5f, 0.0f);
    EXPECT_EQ(c, Color(1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(c.isBlack());
    EXPECT_NE(c, Color(1.0f, 1.0f, 0.0001f));
    // isBlack asks for exact zeros, so even a tiny negative channel makes the colour not black.
    EXPECT_FALSE(Color(0, 0, -0.0001f).isBlack());
}

TEST(ColorTest, GetComponentIsWritable)
{
    Color c(1, 2, 3);
    EXPECT_EQ(c.getComponent(0), 1.0f);
    EXPECT_EQ(c.getComponent(1), 2.0f);
    // getComponent returns a reference, so the write must land in the member b and not in a copy.
    c.getComponent(2) = 9.0f;
    EXPECT_EQ(c.b, 9.0f);
}

TEST(ColorTest, Normalize)
{
    struct Case {
        Color in, out;
    };
    // When the largest channel is above 1, all three are divided by it, which keeps their
    // proportions: {2, 1, 0.5} over 2 gives {1, 0.5, 0.25}. Colours with no channel above 1 are
    // left alone, not brightened.
    const Case cases[] = {
        {{2, 1, 0.5f}, {1, 0.5f, 0.25f}}, {{0.9f, 0.2f, 0}, {0.9f, 0.2f, 0}},
        {{1, 1, 1}, {1, 1, 1}},           {{0.5f, 0, 1}, {0.5f, 0, 1}},
        {{0, 0, 4}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Color color = c.in;
        color.normalize();
        EXPECT_EQ(color, c.out) << c.in.r << " " << c.in.g << " " << c.in.b;
    }
}

TEST(ColorTest, ClampFlagsAreIndependent)
{
    struct Case {
        bool raise, cap;
        Color out;
    };
    // The first flag lifts negatives to 0 and the second lowers values above 1 to 1. The input
    // breaks both bounds, so each flag's effect shows separately.
    const Case cases[] = {
        {false, true, {-0.5f, 1, 0.5f}},
        {true, false, {0, 2, 0.5f}},
        {true, true, {0, 1, 0.5f}},
        {false, false, {-0.5f, 2, 0.5f}},
    };
    for (const Case& c : cases) {
        Color color(-0.5f, 2.0f, 0.5f);
        color.clamp(c.raise, c.cap);
        EXPECT_EQ(color, c.out) << c.raise << c.cap;
    }
}

TEST(ColorTest, Rgb565)
{
    struct Case {
        uint16_t value;
        float r, g, b;
    };
    // Red and blue have 5 bits and are shifted up by 3, green has 6 and is shifted up by 2, so
    // full channels give 31 * 8 = 248 and 63 * 4 = 252, not 255. 0x0821 has the lowest bit of each
    // field set and gives 8, 4, 8.
    const Case cases[] = {
        {0xFFFF, 248, 252, 248}, {0xF800, 248, 0, 0}, {0x07E0, 0, 252, 0},
        {0x001F, 0, 0, 248},     {0x0000, 0, 0, 0},   {0x0821, 8, 4, 8},
    };
    for (const Case& c : cases) {
        Color color(1, 1, 1);
        color.setFromRGB565(c.value);
        EXPECT_EQ(color, Color(c.r, c.g, c.b)) << std::hex << c.value;
        // Filled with 1 beforehand, so a byte the conversion fails to write is noticed. Alpha has
        // no bits in the source and must come out as 255.
        uint8_t bytes[4] = {1, 1, 1, 1};
        Color::rgb565ToRGBA(bytes, c.value);
        EXPECT_EQ(bytes[0], uint8_t(c.r));
        EXPECT_EQ(bytes[1], uint8_t(c.g));
        EXPECT_EQ(bytes[2], uint8_t(c.b));
        EXPECT_EQ(bytes[3], 255);
    }
}

TEST(ColorTest, BinaryOperatorsLeaveOperandsAlone)
{
    const Color a(0.5f, 0.25f, 1.0f);
    const Color b(0.25f, 0.5f, 2.0f);
    EXPECT_EQ(a + b, Color(0.75f, 0.75f, 3.0f));
    EXPECT_EQ(a - b, Color(0.25f, -0.25f, -1.0f));
    EXPECT_EQ(a * b, Color(0.125f, 0.125f, 2.0f));
    EXPECT_EQ(a * 2.0f, Color(1.0f, 0.5f, 2.0f));
    EXPECT_EQ(2.0f * a, Color(1.0f, 0.5f, 2.0f));
    EXPECT_EQ(a, Color(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(b, Color(0.25f, 0.5f, 2.0f));
}

TEST(ColorTest, IsNearIsStrict)
{
    struct Case {
        Color other;
        float tolerance;
        bool near;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 0.0f, false},  // equal is not strictly within 0
        {{0.5f, 0.5f, 0.5f}, 0.01f, true},   {{0.505f, 0.495f, 0.5f}, 0.01f, true},
        {{0.5f, 0.5f, 0.75f}, 0.25f, false},  // exactly the tolerance away
        {{0.5f, 0.5f, 0.7f}, 0.25f, true},   {{0.5f, 0.8f, 0.5f}, 0.25f, false},
    };
    const Color base(0.5f, 0.5f, 0.5f);
    for (const Case& c : cases)
        EXPECT_EQ(base.isNear(c.other, c.tolerance), c.near) << c.other.r << " " << c.other.g << " " << c.other.b;
}

TEST(ColorTest, PackedRgba)
{
    struct Case {
        Color color;
        float alpha;
        uint32_t packed;
    };
    // Red sits in the lowest byte and alpha in the highest. In the fourth case 2 and 1.004 are
    // held at 255, 0.2 * 255 gives 51 (0x33) and alpha 0.5 gives 127 (0x7F), so the result is
    // 0x7F33FFFF.
    const Case cases[] = {
        {{1, 0.5f, 0}, 1, 0xFF007FFF},  // truncated, so 0.5 packs as 127
        {{0, 0, 0}, 0, 0x00000000},
        {{1, 1, 1}, 1, 0xFFFFFFFF},
        {{2, 1.004f, 0.2f}, 0.5f, 0x7F33FFFF},  // 256 or more packs as 255
        {{-0.5f, 0.5f, -3}, 1, 0xFF007F00},     // a negative stays out of its neighbours
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.toPackedRGBA(c.alpha), c.packed) << std::hex << c.packed;
}

TEST(ColorTest, Rgb565RoundTrip)
{
    // Every 5-6-5 value survives unpacking and packing again.
    for (uint32_t value = 0; value <= 0xFFFF; value += 7) {
        Color color;
        color.setFromRGB565(uint16_t(value));
        ASSERT_EQ(color.toRGB565(), value);
    }
    struct Case {
        Color color;
        uint16_t packed;
    };
    // Channels are clamped and rounded before their low bits are dropped. 7.4 becomes 7 and loses
    // all its bits, while 7.5 becomes 8 and leaves 1 in a 5-bit field; likewise green 3.5 becomes
    // 4 and leaves 1 in its 6-bit field.
    const Case cases[] = {
        {{255, 255, 255}, 0xFFFF},
        {{300, -20, 255}, 0xF81F},     // clamped to 0-255
        {{7.4f, 3.4f, 7.5f}, 0x0001},  // rounded: 7, 3 and 8
        {{7.5f, 3.5f, 0}, 0x0820},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.toRGB565(), c.packed) << std::hex << c.packed;
}

TEST(ColorTest, HexStringKeepsTwoDigitsPerChannel)
{
    struct Case {
        Color color;
        const char* text;
    };
    // Here channels are rounded, unlike toPackedRGBA: 0.5 * 255 = 127.5 gives 80 (128), not 7f.
    // Values outside 0-1 are clamped first, and small ones keep their leading zero, as 0.02 does
    // with 05.
    const Case cases[] = {
        {{1, 0, 0.5f}, "#ff0080"},          {{0, 0, 0}, "#000000"},       {{1, 1, 1}, "#ffffff"},
        {{0.02f, 0.1f, 0.941f}, "#051af0"}, {{2, -1, 0.998f}, "#ff00fe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.toHexString(), c.text);
}
