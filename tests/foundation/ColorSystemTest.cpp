/*
 * Checks the shared colour table, the ways a Color is filled from it by number, name or text, and
 * the caret codes that stand for colours inside strings. The table is one global instance: the
 * fixture creates it before each of its tests and destroys it afterwards, and Color looks values
 * up through that instance rather than being handed a table. The life test works without the
 * fixture, because it needs to begin with no table at all. The text code tests need no table
 * either: they turn names and numbers into codes, parse codes back in narrow and wide text, and
 * strip them out.
 */
#include "foundation/ColorSystem.h"

#include "tests/foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ColorSystemTest : public ::testing::Test {
protected:
    // Color(n), setNamedColor and setFromString find the table through the global instance, so it
    // has to exist before a test body runs and be gone before the next test starts.
    void SetUp() override { ColorSystem::create(); }
    void TearDown() override { ColorSystem::destroy(); }
    const ColorSystem& table() const { return *ColorSystem::instance(); }
};

TEST_F(ColorSystemTest, TableHoldsTheNamedValues)
{
    struct Case {
        ColorType type;
        Color color;
    };
    // These are samples from across the table, compared exactly, so a shifted or missing entry
    // shows up as a neighbour's value.
    const Case cases[] = {
        {ColorType::White, {1, 1, 1}},
        {ColorType::Grey, {0.502f, 0.502f, 0.502f}},
        {ColorType::AliceBlue, {0.941f, 0.973f, 1}},
        {ColorType::DarkOrange, {1, 0.549f, 0}},
        {ColorType::BlancheDalmond, {1, 0.922f, 0.804f}},
        {ColorType::LightGoldenrod, {0.98f, 0.98f, 0.824f}},
        {ColorType::Whitesmoke, {0.961f, 0.961f, 0.961f}},
        {ColorType::Green, {0, 1, 0}},
        {ColorType::Pink, {1, 0.784f, 0.796f}},
        {ColorType::Copper, {0.72f, 0.53f, 0.04f}},
        {ColorType::DarkTurquoise, {0, 0.871f, 0.82f}},
        {ColorType::YellowGreen, {0.604f, 0.804f, 0.196f}},
        {ColorType::OrangeRelationDislike, {0.75f, 0.25f, 0}},
        {ColorType::Pop, {0, 0, 0}},
        {ColorType::None, {1, 1, 1}},
        {ColorType::LightRed, {0.75f, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table().getColor(c.type), c.color) << int(c.type);
    // Clamping to 0-1 must change nothing, which proves that each channel of each entry already
    // lies in that range, without listing all the entries.
    for (int n = 0; n < ColorSystem::colorCount; ++n) {
        Color clamped = table().getColor(n);
        clamped.clamp(true, true);
        EXPECT_EQ(clamped, table().getColor(n)) << n;
    }
}

TEST_F(ColorSystemTest, IndexOutsideTheTableGivesWhite)
{
    // LightRed has the code ^c148 further down, so 149 is the first index past it; -1 tries the
    // other end. The table and the Color constructor must agree on white.
    for (int n : {149, 1000, -1}) {
        EXPECT_EQ(table().getColor(n), Color(1, 1, 1)) << n;
        EXPECT_EQ(Color(n), Color(1, 1, 1)) << n;
    }
    EXPECT_EQ(Color(200), table().getColor(ColorType::White));
    Color named;
    named.setNamedColor(int(ColorType::DarkYellow));
    EXPECT_EQ(named, Color(0.5f, 0.5f, 0));
}

TEST_F(ColorSystemTest, ParseColorReadsNamesThenNumbers)
{
    struct Case {
        const char* text;
        Color color;
    };
    // A name is tried first, in any case, and text that is no name is read as up to three numbers.
    // "Mauve" is neither, so all three channels stay 0. Numbers are not clamped: 2 and -1 come
    // through as they are.
    const Case cases[] = {
        {"", {0, 0, 0}},
        {"darkorange", {1, 0.549f, 0}},
        {"DARKORANGE", {1, 0.549f, 0}},
        {"lawngreen", {0.486f, 0.988f, 0}},
        {"0.5 0.25 1", {0.5f, 0.25f, 1}},
        {"0.5", {0.5f, 0, 0}},  // missing numbers read as 0
        {"  2 -1\t3", {2, -1, 3}},
        {"None", {0, 0, 0}},  // None is no table lookup
        {"Mauve", {0, 0, 0}},
        {"Pop", {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table().parseColor(c.text), c.color) << c.text;
}

TEST_F(ColorSystemTest, SetFromStringUsesTheTable)
{
    Color color(0.1f, 0.2f, 0.3f);
    color.setFromString("Teal");
    EXPECT_EQ(color, Color(0, 0.502f, 0.502f));
    color.setFromString("1 0.5");
    EXPECT_EQ(color, Color(1, 0.5f, 0));
}

// This uses no fixture, since it has to see colours being set while the table is absent. It
// destroys the table first, so it does not depend on what ran before.
TEST(ColorSystemLifeTest, ColoursBeforeTheTableStayUnchanged)
{
    ColorSystem::destroy();
    ASSERT_EQ(ColorSystem::instance(), nullptr);
    quellmoor_test::CapturedLog log;
    // With no table a constructed colour is black, while the two setters below leave the colour
    // they are called on as it was.
    EXPECT_EQ(Color(1), Color(0, 0, 0));
    Color color(0.1f, 0.2f, 0.3f);
    color.setNamedColor(1);
    color.setFromString("Red");
    EXPECT_EQ(color, Color(0.1f, 0.2f, 0.3f));
    // Three lookups were made without a table, yet exactly one error line is expected from them
    // together.
    EXPECT_EQ(log.errors(), Array<String>{"Color system not available yet!\n"});

    ColorSystem::create();
    ColorSystem* first = ColorSystem::instance();
    // A second create must keep the existing table; replacing it would leave pointers such as
    // first dangling.
    ColorSystem::create();
    EXPECT_EQ(ColorSystem::instance(), first);
    ColorSystem::registerCommands();
    ColorSystem::destroy();
    EXPECT_EQ(ColorSystem::instance(), nullptr);
    // Destroying again with no instance must do nothing.
    ColorSystem::destroy();
}

TEST(TextCodeTest, ColorCodeByName)
{
    struct Case {
        const char* name;
        const char* code;
    };
    // A code carries the colour's index, so LightRed gives 148. Names that are not found, the
    // empty name and "None" all end at 146.
    const Case cases[] = {
        {"Red", "^c001"},   {"red", "^c001"}, {"LightRed", "^c148"}, {"Pop", "^c145"},
        {"Mauve", "^c146"}, {"", "^c146"},    {"None", "^c146"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorSystem::getColorCodeByName(c.name), c.code) << c.name;
    EXPECT_EQ(colorTypeFromName("burlywood"), ColorType::Burlywood);
}

TEST(TextCodeTest, CodesAreCaretLetterAndThreeDigits)
{
    // The number is padded with zeros to three digits, because the parser reads a fixed width.
    EXPECT_EQ(makeTextCode('f', 7), "^f007");
    EXPECT_EQ(ColorSystem::getColorCode(1), "^c001");
    EXPECT_EQ(ColorSystem::getColorCode(ColorType::Yellow), "^c005");
    EXPECT_EQ(ColorSystem::getColorCode(146), "^c146");
}

TEST(TextCodeTest, ParsingReadsLetterAndNumber)
{
    struct Case {
        const char* text;
        int position;
        bool found;
        char letter;
        int number;
    };
    // Exactly three digits are read, so "^f0123" gives 12 and leaves the 3 as text. Positions
    // before the start or past the end must be refused without reading there.
    const Case cases[] = {
        {"ab^c145", 2, true, 'c', 145}, {"^l000", 0, true, 'l', 0},
        {"^f0123", 0, true, 'f', 12},   {"^c14", 0, false, '?', -1},  // fewer than five characters
        {"x^c145", 0, false, '?', -1},                                // no caret there
        {"^x145", 0, false, 'x', -1},                                 // the letter is kept, but no code
        {"^c145", -1, false, '?', -1},  {"^c145", 9, false, '?', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // These starting values are ones no successful parse gives, so the checks below can tell
        // an output left alone from one written.
        char letter = '?';
        int number = -1;
        EXPECT_EQ(parseTextCode(c.text, c.position, letter, number), c.found);
        EXPECT_EQ(letter, c.letter);
        EXPECT_EQ(number, c.number);
    }
}

TEST(TextCodeTest, WideParsingMatchesNarrow)
{
    char letter = '?';
    int number = -1;
    EXPECT_TRUE(parseTextCodeWide(L"x^f042", 1, letter, number));
    EXPECT_EQ(letter, 'f');
    EXPECT_EQ(number, 42);
    EXPECT_FALSE(parseTextCodeWide(L"^c04", 0, letter, number));
    // Position 1 is the 'c', not the caret, so nothing is found there.
    EXPECT_FALSE(parseTextCodeWide(L"^c042", 1, letter, number));
    // U+0163 narrows to 'c' but is no code letter.
    EXPECT_FALSE(parseTextCodeWide(L"^\u0163042", 0, letter, number));
    // Far-off "digits" give some number, not undefined arithmetic.
    EXPECT_TRUE(parseTextCodeWide(L"^c\U0010FFFF\U0010FFFF\U0010FFFF", 0, letter, number));
}

TEST(TextCodeTest, StrippingRemovesCodesAndStrayCarets)
{
    struct Case {
        const char* text;
        const char* stripped;
    };
    // A whole code disappears, but a caret that starts no code is removed alone and the text after
    // it stays. In "^^c001red" the first caret is a stray, then ^c001 goes as a code, leaving
    // "red". "a^c12" has too few digits, so only its caret goes.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"^c005Hot^c145^", "Hot"},
        {"^x1", "x1"},
        {"a^c12", "ac12"},
        {"^c1x5 y", "c1x5 y"},
        {"^^c001red", "red"},
        {"^f003^l000^c999", ""},
        {"5^3=125", "53=125"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        String text = c.text;
        stripTextCodes(text);
        EXPECT_EQ(text, c.stripped);
    }
}

}
