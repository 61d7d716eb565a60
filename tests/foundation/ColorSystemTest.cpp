#include "foundation/ColorSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextCodeTest, CodesAreCaretLetterAndThreeDigits)
{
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
    const Case cases[] = {
        {"ab^c145", 2, true, 'c', 145},
        {"^l000", 0, true, 'l', 0},
        {"^f0123", 0, true, 'f', 12},
        {"^c14", 0, false, '?', -1},     // fewer than five characters
        {"x^c145", 0, false, '?', -1},   // no caret there
        {"^x145", 0, false, 'x', -1},    // the letter is kept, but no code
        {"^c145", -1, false, '?', -1},
        {"^c145", 9, false, '?', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char letter = '?';
        int number = -1;
        EXPECT_EQ(parseTextCode(c.text, c.position, letter, number), c.found);
        EXPECT_EQ(letter, c.letter);
        EXPECT_EQ(number, c.number);
    }
}

TEST(TextCodeTest, StrippingRemovesCodesAndStrayCarets)
{
    struct Case {
        const char* text;
        const char* stripped;
    };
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
