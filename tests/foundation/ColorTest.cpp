#include "foundation/Color.h"

#include <gtest/gtest.h>

TEST(ColorTest, ValueOperations)
{
    Color black;
    EXPECT_TRUE(black.isBlack());
    EXPECT_EQ(black, Color(0, 0, 0));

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
    EXPECT_FALSE(Color(0, 0, -0.0001f).isBlack());
}

TEST(ColorTest, GetComponentIsWritable)
{
    Color c(1, 2, 3);
    EXPECT_EQ(c.getComponent(0), 1.0f);
    EXPECT_EQ(c.getComponent(1), 2.0f);
    c.getComponent(2) = 9.0f;
    EXPECT_EQ(c.b, 9.0f);
}

TEST(ColorTest, Normalize)
{
    struct Case { Color in, out; };
    const Case cases[] = {
        {{2, 1, 0.5f}, {1, 0.5f, 0.25f}},
        {{0.9f, 0.2f, 0}, {0.9f, 0.2f, 0}},
        {{1, 1, 1}, {1, 1, 1}},
        {{0.5f, 0, 1}, {0.5f, 0, 1}},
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
    struct Case { bool raise, cap; Color out; };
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
    struct Case { uint16_t value; float r, g, b; };
    const Case cases[] = {
        {0xFFFF, 248, 252, 248}, {0xF800, 248, 0, 0}, {0x07E0, 0, 252, 0}, {0x001F, 0, 0, 248}, {0x0000, 0, 0, 0},
        {0x0821, 8, 4, 8},
    };
    for (const Case& c : cases) {
        Color color(1, 1, 1);
        color.setFromRGB565(c.value);
        EXPECT_EQ(color, Color(c.r, c.g, c.b)) << std::hex << c.value;
        uint8_t bytes[4] = {1, 1, 1, 1};
        Color::rgb565ToRGBA(bytes, c.value);
        EXPECT_EQ(bytes[0], uint8_t(c.r));
        EXPECT_EQ(bytes[1], uint8_t(c.g));
        EXPECT_EQ(bytes[2], uint8_t(c.b));
        EXPECT_EQ(bytes[3], 255);
    }
}
