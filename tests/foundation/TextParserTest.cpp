#include "foundation/TextParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One read: crossLines in, found and token out.
struct Read {
    bool crossLines;
    bool found;
    const char* token;
};

// Runs the reads in order over an 8-bit text and checks each one.
void expectReads(const std::string& text, std::initializer_list<Read> reads)
{
    TextParser parser;
    parser.setBuffer(text.data(), int(text.size()), false);
    int n = 0;
    for (const Read& read : reads) {
        SCOPED_TRACE(testing::Message() << "read " << n++ << " of \"" << text << "\"");
        String token = "stale";
        EXPECT_EQ(parser.readToken(token, read.crossLines), read.found);
        EXPECT_EQ(token, read.token);
    }
}

// Every token of a text, reading with crossLines true until none is left.
std::vector<String> allTokens(const std::string& text)
{
    TextParser parser;
    parser.setBuffer(text.data(), int(text.size()), false);
    std::vector<String> tokens;
    String token;
    while (parser.readToken(token, true) && tokens.size() < 100)
        tokens.push_back(token);
    return tokens;
}

std::string utf16(const std::u16string& units, bool mark = true)
{
    std::string bytes;
    if (mark)
        bytes += "\xFF\xFE";
    for (char16_t u : units) {
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
    return bytes;
}

using Tokens = std::vector<String>;

}

TEST(TextParserTest, NoTextGivesNoToken)
{
    TextParser parser;
    String token = "stale";
    EXPECT_FALSE(parser.readToken(token, true));
    EXPECT_EQ(token, "");
    EXPECT_EQ(parser.getInt(true), 0);

    parser.setBuffer(nullptr, 10, false);
    EXPECT_FALSE(parser.readToken(token, true));
    parser.setBuffer("abc", -4, false);
    EXPECT_FALSE(parser.readToken(token, true));
    parser.setBuffer("abc", 0, false);
    EXPECT_FALSE(parser.readToken(token, true));
}

TEST(TextParserTest, SplitsOnBlanksAndTabs)
{
    EXPECT_EQ(allTokens("hello world"), (Tokens{"hello", "world"}));
    EXPECT_EQ(allTokens("  \t a\t\tb  c  "), (Tokens{"a", "b", "c"}));
    EXPECT_EQ(allTokens("a/b"), (Tokens{"a/b"}));
    EXPECT_EQ(allTokens("a\\b"), (Tokens{"a\\b"}));
    EXPECT_EQ(allTokens(""), Tokens{});
    EXPECT_EQ(allTokens("   "), Tokens{});
    // Control characters other than tab and line ends belong to tokens.
    EXPECT_EQ(allTokens(std::string("a\0b c\fd", 7)), (Tokens{String("a\0b", 3), "c\fd"}));
    // The length, not a terminating zero, ends the text.
    TextParser parser;
    parser.setBuffer("one two", 5, false);
    EXPECT_EQ(parser.getToken(true), "one");
    EXPECT_EQ(parser.getToken(true), "t");
    EXPECT_EQ(parser.getToken(true), "");
}

TEST(TextParserTest, QuotedTokens)
{
    struct Case {
        std::string text;
        Tokens tokens;
    } cases[] = {
        {"say \"two words\" end", {"say", "two words", "end"}},
        {"\"\" x", {"", "x"}},
        {"\"a\\\"b\"", {"a\"b"}},              // backslash before a quote gives the quote
        {"\"a\\nb\"", {"a\\nb"}},              // before anything else it stays
        {"\"a // b /* c\"", {"a // b /* c"}},  // no comments inside quotes
        {"\"\t lead\"", {"\t lead"}},
        {"\x93smart quotes\x94 x", {"smart quotes", "x"}},
        {"\"mixed\x93 y", {"mixed", "y"}},  // any quote closes any other
        {"\\\"x\"", {"\\", "x"}},           // outside quotes a backslash escapes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(allTokens(c.text), c.tokens);
    }

    // An empty quoted token is a token.
    expectReads("\"\"", {{true, true, ""}, {true, false, ""}});
}

TEST(TextParserTest, QuoteGluedToAWordStartsTheNextToken)
{
    EXPECT_EQ(allTokens("ab\"c d\"e"), (Tokens{"ab", "c d", "e"}));
}

TEST(TextParserTest, UnclosedQuoteEndsAtTheLineEnd)
{
    // The parser stays in quoted mode: the next line's text up to the next
    // quote, blanks included, is one token.
    expectReads("\"ab cd\nef gh\" ij", {{true, true, "ab cd"}, {true, true, "ef gh"}, {false, true, "ij"}});
    // Without crossLines the read stops at the line end at once.
    expectReads("\"\nabc\"", {{false, true, ""}, {true, true, "abc"}});
    // With crossLines an opening quote at the end of a line continues below.
    expectReads("\"\nab c\" d", {{true, true, "ab c"}, {true, true, "d"}});
}

TEST(TextParserTest, LineComments)
{
    // The word ends on the comment; the position stays on its first slash.
    expectReads(
        "word// note\nnext",
        {{true, true, "word"}, {false, false, ""}, {false, false, ""}, {true, true, "next"}, {true, false, ""}});
    EXPECT_EQ(allTokens("// only a comment\n// another\r\nx // y\n"), (Tokens{"x"}));
    EXPECT_EQ(allTokens("a //"), (Tokens{"a"}));
    EXPECT_EQ(allTokens("a /"), (Tokens{"a", "/"}));
}

TEST(TextParserTest, BlockComments)
{
    struct Case {
        std::string text;
        Tokens tokens;
    } cases[] = {
        {"/* note */ word", {"word"}},          {"/*/ word", {"word"}},  // slash, star, slash closes itself
        {"a /* spans\nlines */ b", {"a", "b"}}, {"a/*x*/b", {"a", "b"}},
        {"/* never closed\nword", {}},          {"a /**/ b", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(allTokens(c.text), c.tokens);
    }
    // A comment at the very start of a text: nothing before the text is read.
    std::vector<char> exact = {'/', '*', '/', 'x'};
    TextParser parser;
    parser.setBuffer(exact.data(), int(exact.size()), false);
    EXPECT_EQ(parser.getToken(true), "x");

    // A same-line read stops at the line end inside a block comment.
    expectReads("a /* x\ny */ b", {{false, true, "a"}, {false, false, ""}, {false, false, ""}});
}

TEST(TextParserTest, CrossLinesDecidesWhetherALineEndIsPassed)
{
    expectReads("key value\nkey2\n\n  value2", {{true, true, "key"},
                                                {false, true, "value"},
                                                {false, false, ""},
                                                {false, false, ""},
                                                {true, true, "key2"},
                                                {false, false, ""},
                                                {true, true, "value2"},
                                                {false, false, ""},
                                                {true, false, ""}});
    // CR LF is two line ends, both passed by one crossing read.
    expectReads("a\r\nb", {{true, true, "a"}, {false, false, ""}, {true, true, "b"}});
    // A token ends at the line end even while crossing lines.
    expectReads("a\nb", {{true, true, "a"}, {true, true, "b"}});
}

TEST(TextParserTest, TextEndsAtFF)
{
    expectReads("a \xFF b", {{true, true, "a"}, {true, false, ""}, {true, false, ""}});
    expectReads("ab\xFF", {{true, true, "ab"}, {true, false, ""}});
    expectReads("\"ab\xFF\"", {{true, true, "ab"}, {true, false, ""}});
    // 0xFF after a slash: no comment can begin, the slash is a token character.
    expectReads("/\xFF", {{true, true, "/"}});
    expectReads("a_longer_token/\xFFx", {{true, true, "a_longer_token/"}, {true, false, ""}});
    expectReads("\"a quoted run of some length\xFF\"",
                {{true, true, "a quoted run of some length"}, {true, false, ""}});
}

TEST(TextParserTest, Utf16Text)
{
    std::string text = utf16(u"ab \x0141\x0416 \"q \\\"x\"\n// c\n9");
    TextParser parser;
    parser.setBuffer(text.data(), int(text.size()), true);
    EXPECT_TRUE(parser.isWide());
    EXPECT_EQ(parser.getTokenWide(true), UCString(L"ab"));
    UCString wide;
    EXPECT_TRUE(parser.readTokenWide(wide, false));
    EXPECT_EQ(wide, UCString(L"\x0141\x0416"));
    EXPECT_EQ(parser.getTokenWide(false), UCString(L"q \"x"));
    EXPECT_FALSE(parser.readTokenWide(wide, false));
    EXPECT_EQ(parser.getInt(true), 9);
    EXPECT_FALSE(parser.readTokenWide(wide, true));

    // The narrow form keeps the low byte of each unit.
    std::string polish = utf16(u"\x0141x");
    parser.setBuffer(polish.data(), int(polish.size()), true);
    EXPECT_EQ(parser.getToken(true), "Ax");
}

// Texts that pass every way a token ends: blanks, line ends, comments, quotes, escapes.
const char* const mixedTexts[] = {
    "Key value\n    Other 12\n}\n",
    "a/b c//d\ne /*x*/ f",
    "  \t tok\r\n\r\nnext\t\"quoted \\\" in\" tail",
    "glued\"q\" x\"",
    "x   \n   \n",
    "a\n\n\nb / c /",
    "\x93smart\x94 w",
    "//only\n",
    "a*/b /* open",
    "one",
    "",
    // Runs longer than the eight bytes read at a time, ending at each kind of stop.
    "averylongtokenname12 another_long_token_value\n    Key \"a quoted value longer than eight\" end",
    "12345678 123456789\t1234567890123456\n12345678",
    // Slashes inside, before and after a word, and where they begin a comment.
    "icons/item12.png a/b/c /lead trail/ x",
    "longer_path_name//comment\nnext ab/*c*/d e/",
    // Quoted runs: a backslash that escapes nothing, an escaped quote late in
    // a long run, closing quotes of every kind, an empty token, no closing quote.
    "\"lone \\ backslash inside\" \"ends with \\\" then\" q \"tail\\\"",
    "\"closed by the other quote\x94 \x93opened by it\" \"\" x",
    "\"an unclosed quote runs to the line end\nnext line",
    "glued_to_a_long_word\"q\" r \"abc",
    // Bytes above 127 and control bytes are token characters.
    "caf\xE9 na\xEFve\x80\xFE long\x01"
    "control\x1F"
    "bytes x",
};

// Bare runs in 8-bit text take a short way; wide text never does. The same
// characters read in both forms, with line-bound and crossing reads mixed,
// must give the same tokens in the same places.
TEST(TextParserTest, NarrowAndWideTextReadAlike)
{
    for (const char* text : mixedTexts) {
        std::u16string units;
        for (const char* c = text; *c; ++c)
            units.push_back(char16_t(uint8_t(*c)));
        const std::string wideBytes = utf16(units);
        for (int pattern = 0; pattern < 4; ++pattern) {
            SCOPED_TRACE(testing::Message() << "\"" << text << "\" pattern " << pattern);
            TextParser narrow;
            TextParser wide;
            narrow.setBuffer(text, int(std::strlen(text)), false);
            wide.setBuffer(wideBytes.data(), int(wideBytes.size()), true);
            ASSERT_TRUE(wide.isWide());
            for (int i = 0; i < 24; ++i) {
                const bool crossLines = pattern == 0 || (pattern == 2 && i % 2 == 0) || (pattern == 3 && i % 3 != 0);
                String fromNarrow = "stale";
                String fromWide = "stale";
                const bool foundNarrow = narrow.readToken(fromNarrow, crossLines);
                const bool foundWide = wide.readToken(fromWide, crossLines);
                ASSERT_EQ(foundNarrow, foundWide) << "read " << i;
                ASSERT_EQ(fromNarrow, fromWide) << "read " << i;
            }
        }
    }
}

// Reading in place gives the tokens a copying read gives, in 8-bit and wide
// text; an 8-bit token without an escape is the text's own bytes.
TEST(TextParserTest, InPlaceReadsGiveTheTokensOfCopyingReads)
{
    for (const char* text : mixedTexts) {
        std::u16string units;
        for (const char* c = text; *c; ++c)
            units.push_back(char16_t(uint8_t(*c)));
        const std::string wideBytes = utf16(units);
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message() << "\"" << text << "\"" << (wide ? " wide" : ""));
            const char* bytes = wide ? wideBytes.data() : text;
            const int length = wide ? int(wideBytes.size()) : int(std::strlen(text));
            TextParser copying;
            TextParser inPlace;
            copying.setBuffer(bytes, length, true);
            inPlace.setBuffer(bytes, length, true);
            String scratch;
            for (int i = 0; i < 24; ++i) {
                const bool crossLines = i % 3 != 0;
                String copied = "stale";
                const char* token = nullptr;
                size_t size = 0;
                const bool found = copying.readToken(copied, crossLines);
                ASSERT_EQ(inPlace.readTokenView(token, size, scratch, crossLines), found) << "read " << i;
                ASSERT_EQ(String(token ? token : "", size), copied) << "read " << i;
                // Only an escaped quote (which leaves a quote in the token) needs a copy.
                if (found && !wide && size > 0 && copied.find("\"") == -1) {
                    EXPECT_TRUE(token >= text && token + size <= text + length) << "read " << i;
                }
            }
        }
    }
}

// A definition file cut anywhere (a truncated download, a half-written
// save): each prefix sits in a buffer of exactly its size, so a read past
// the end shows under the sanitizer, and both ways of reading agree.
TEST(TextParserTest, EveryCutOfATextReadsWithinItsBytes)
{
    for (const char* text : mixedTexts) {
        const size_t whole = std::strlen(text);
        for (size_t cut = 0; cut <= whole; ++cut) {
            SCOPED_TRACE(testing::Message() << "\"" << std::string(text, cut) << "\"");
            const std::vector<char> bytes(text, text + cut);
            TextParser copying;
            TextParser inPlace;
            copying.setBuffer(bytes.data(), int(cut), true);
            inPlace.setBuffer(bytes.data(), int(cut), true);
            String scratch;
            for (int i = 0; i < 64; ++i) {
                String copied;
                const char* token = nullptr;
                size_t size = 0;
                const bool found = copying.readToken(copied, i % 2 == 0);
                ASSERT_EQ(inPlace.readTokenView(token, size, scratch, i % 2 == 0), found) << "read " << i;
                ASSERT_EQ(String(token ? token : "", size), copied) << "read " << i;
            }
        }
    }
}

// Runs of blanks and of token bytes are passed a block of bytes at a time. A
// token whose bytes a block test only suspects (a control byte, a letter
// above 127, the slashes of a path), starting and ending at every place of a
// block and at the very end of the text, reads whole, copied and in place.
TEST(TextParserTest, LongRunsReadWholeWhereverABlockEnds)
{
    const std::string bare = "Icon\x01path/to\xE9/item-of-a-long-name.png";
    const std::string quoted = "a quoted \xE9 text / with blanks\tand \x01 tabs";
    auto expectTokens = [](const std::string& text, const std::vector<String>& expected) {
        SCOPED_TRACE(testing::Message() << "\"" << text << "\"");
        // A buffer of exactly the text's size, so that a read past it shows under the sanitizer.
        const std::vector<char> bytes(text.begin(), text.end());
        TextParser copying;
        TextParser inPlace;
        copying.setBuffer(bytes.data(), int(bytes.size()), false);
        inPlace.setBuffer(bytes.data(), int(bytes.size()), false);
        String scratch;
        for (size_t i = 0; i <= expected.size(); ++i) {
            String copied;
            const char* token = nullptr;
            size_t size = 0;
            ASSERT_EQ(copying.readToken(copied, true), i < expected.size()) << "read " << i;
            ASSERT_EQ(inPlace.readTokenView(token, size, scratch, true), i < expected.size()) << "read " << i;
            if (i < expected.size()) {
                EXPECT_EQ(copied, expected[i]) << "read " << i;
                EXPECT_EQ(String(token, size), expected[i]) << "read " << i;
            }
        }
    };
    for (size_t lead = 0; lead <= 18; ++lead) {
        std::string blanks = "\n";
        for (size_t i = 0; i < lead; ++i)
            blanks += i % 5 == 4 ? '\t' : ' ';
        for (const char* after : {"", " next", "\t//note\nnext", "\r\nnext"}) {
            const std::vector<String> next = *after ? std::vector<String>{"next"} : std::vector<String>{};
            auto with = [&next](const String& token) {
                std::vector<String> tokens{token};
                tokens.insert(tokens.end(), next.begin(), next.end());
                return tokens;
            };
            for (size_t size = 1; size <= bare.size(); ++size)
                expectTokens(blanks + bare.substr(0, size) + after, with(bare.substr(0, size)));
            for (size_t size = 0; size <= quoted.size(); ++size) {
                expectTokens(blanks + "\"" + quoted.substr(0, size) + "\"" + after, with(quoted.substr(0, size)));
                // The typographic quotes, bytes above 127, close a quote too.
                expectTokens(blanks + "\x93" + quoted.substr(0, size) + "\x94" + after, with(quoted.substr(0, size)));
            }
        }
    }
}

TEST(TextParserTest, Utf16EndsAtFFFFOrAnOddByte)
{
    // The end mark is the whole unit 0xFFFF; a character whose low byte is
    // 0xFF is text. A lone last byte ends the text too.
    std::string ff = utf16(u"a \x00FF \x4EFF\x77FF b \xFFFF c");
    TextParser parser;
    parser.setBuffer(ff.data(), int(ff.size()), true);
    EXPECT_EQ(parser.getToken(true), "a");
    EXPECT_EQ(parser.getTokenWide(true), UCString(L"\x00FF"));
    EXPECT_EQ(parser.getTokenWide(true), UCString(L"\x4EFF\x77FF"));
    EXPECT_EQ(parser.getToken(true), "b");
    EXPECT_EQ(parser.getToken(true), "");

    std::string odd = utf16(u"a b") + "c";
    parser.setBuffer(odd.data(), int(odd.size()), true);
    EXPECT_EQ(parser.getToken(true), "a");
    EXPECT_EQ(parser.getToken(true), "b");
    EXPECT_EQ(parser.getToken(true), "");

    std::string markOnly = utf16(u"");
    parser.setBuffer(markOnly.data(), int(markOnly.size()), true);
    EXPECT_TRUE(parser.isWide());
    EXPECT_EQ(parser.getToken(true), "");
}

TEST(TextParserTest, Utf16NeedsTheMarkAndPermission)
{
    std::string marked = utf16(u"a b");
    TextParser parser;
    // Read as 8-bit text, the leading 0xFF ends it at once.
    parser.setBuffer(marked.data(), int(marked.size()), false);
    EXPECT_FALSE(parser.isWide());
    String token;
    EXPECT_FALSE(parser.readToken(token, true));

    // Without the mark each byte is one character, the zero bytes included.
    std::string unmarked = utf16(u"a b", false);
    parser.setBuffer(unmarked.data(), int(unmarked.size()), true);
    EXPECT_FALSE(parser.isWide());
    EXPECT_EQ(parser.getToken(true), String("a\0", 2));
    EXPECT_EQ(parser.getToken(true), String("\0b\0", 3));
}

TEST(TextParserTest, NumberReads)
{
    struct Case {
        const char* token;
        int intValue;
        float floatValue;
        bool boolValue;
    } cases[] = {
        {"12", 12, 12.0f, true},      {"-3", -3, -3.0f, true},  {"+7", 7, 7.0f, true},       {"0", 0, 0.0f, false},
        {"2.75", 2, 2.75f, true},     {"-.5", 0, -0.5f, false}, {"1.5e3", 1, 1500.0f, true}, {"2e", 2, 2.0f, true},
        {"3.5x", 3, 3.5f, true},      {"abc", 0, 0.0f, false},  {"true", 0, 0.0f, false},    {"\"\"", 0, 0.0f, false},
        {"\" 42\"", 42, 42.0f, true}, {"nan", 0, 0.0f, false},  {"inf", 0, 0.0f, false},     {"0x10", 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::string text = c.token;
        TextParser parser;
        int i = -99;
        parser.setBuffer(text.data(), int(text.size()), false);
        EXPECT_TRUE(parser.readInt(i, true));
        EXPECT_EQ(i, c.intValue);
        float f = -99.0f;
        parser.setBuffer(text.data(), int(text.size()), false);
        EXPECT_TRUE(parser.readFloat(f, true));
        EXPECT_FLOAT_EQ(f, c.floatValue);
        bool b = !c.boolValue;
        parser.setBuffer(text.data(), int(text.size()), false);
        EXPECT_TRUE(parser.readBool(b, true));
        EXPECT_EQ(b, c.boolValue);
    }
}

TEST(TextParserTest, NumberReadsWithoutATokenLeaveTheValue)
{
    std::string text = "5\n6";
    TextParser parser;
    parser.setBuffer(text.data(), int(text.size()), false);
    EXPECT_EQ(parser.getInt(false), 5);
    int i = -1;
    float f = -1.0f;
    bool b = true;
    EXPECT_FALSE(parser.readInt(i, false));
    EXPECT_FALSE(parser.readFloat(f, false));
    EXPECT_FALSE(parser.readBool(b, false));
    EXPECT_EQ(i, -1);
    EXPECT_EQ(f, -1.0f);
    EXPECT_TRUE(b);
    EXPECT_EQ(parser.getInt(false), 0);
    EXPECT_EQ(parser.getFloat(false), 0.0f);
    EXPECT_FALSE(parser.getBool(false));
    EXPECT_FLOAT_EQ(parser.getFloat(true), 6.0f);

    std::string huge = "1e300 -1e300";
    parser.setBuffer(huge.data(), int(huge.size()), false);
    EXPECT_TRUE(std::isinf(parser.getFloat(true)));
    EXPECT_TRUE(std::isinf(parser.getFloat(true)));
}

TEST(TextParserTest, ExpectTokenConsumesWhatItReads)
{
    std::string text = "Begin begin other {";
    TextParser parser;
    parser.setBuffer(text.data(), int(text.size()), false);
    EXPECT_TRUE(parser.expectToken("Begin", true, true));
    EXPECT_FALSE(parser.expectToken("Begin", true, true));
    EXPECT_FALSE(parser.expectToken("{", true, false));  // consumes "other"
    EXPECT_TRUE(parser.expectToken("{", true, false));
    EXPECT_FALSE(parser.expectToken("{", true, false));

    std::string cased = "NAME";
    parser.setBuffer(cased.data(), int(cased.size()), false);
    EXPECT_TRUE(parser.expectToken("name", true, false));
}
