/*
 * Pins the behaviour of the 8-bit String and wide UCString types and of the free text helpers:
 * searching, formatting, erasing, replacing, case folding, number reading and conversion between
 * the two widths. Many tests walk a local table of cases and build a new string for each row,
 * because the operations change the string in place; SCOPED_TRACE names the row that failed. Erase
 * and replace rows run once narrow and once wide, with the wide result narrowed again so that one
 * expected text serves both. Output variables are often filled beforehand, so a call that forgets
 * to write them is noticed.
 */
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>

namespace {

// The explicit count keeps zero bytes inside the text; building from the pointer alone would stop
// at the first zero.
String bytes(const char* text, size_t count)
{
    return String(text, count);
}

}

TEST(StringTest, FindAndFindLast)
{
    String text = "a/b/c";
    EXPECT_EQ(text.find("/"), 1);
    EXPECT_EQ(text.find("x"), -1);
    // The second argument is the lowest index a hit may have. The slashes sit at 1 and 3, so
    // starts 0 and 2 both give 3, while start 4 lies past the last slash and gives -1.
    EXPECT_EQ(text.findLast("/", 0), 3);
    EXPECT_EQ(text.findLast("/", 2), 3);
    EXPECT_EQ(text.findLast("/", 4), -1);
    EXPECT_EQ(text.findLast("x", 0), -1);
    // Overlapping hits: the search moves one past each hit.
    EXPECT_EQ(String("aaaa").findLast("aa", 0), 2);
    // Out-of-range starts are not an error.
    EXPECT_EQ(text.findLast("/", -5), 3);
    EXPECT_EQ(text.findLast("/", 100), -1);
}

TEST(StringTest, FormattingOperations)
{
    EXPECT_EQ(formatString("%s=%d", "hp", 42), "hp=42");

    String text = "middle";
    text.appendFormat("-%d", 7);
    text.insertFrontFormat("%c:", 'x');
    EXPECT_EQ(text, "x:middle-7");
    // assignFormat replaces the old content, where the two calls before it added to the ends of
    // "middle".
    text.assignFormat("%.2f", 1.5);
    EXPECT_EQ(text, "1.50");

    String front = "b";
    front.insertFront("a");
    EXPECT_EQ(front, "ab");
}

TEST(StringTest, FormattingTruncatesAtTheBuffer)
{
    String longText(3000, 'x');
    String formatted = formatString("%s", longText.c_str());
    // One formatting call yields at most 1023 characters, and the rest of the 3000 is dropped
    // without an error.
    EXPECT_EQ(formatted.length(), 1023);
    EXPECT_EQ(formatted, String(1023, 'x'));

    String appended = "ab";
    appended.appendFormat("%s", longText.c_str());
    // The limit applies to the formatted piece, not to the whole string: the 2 characters already
    // there stay and 1023 are added, giving 1025.
    EXPECT_EQ(appended.length(), 2 + 1023);
}

TEST(StringTest, FormatUCStringWidensBytesUnsigned)
{
    // Where char is signed, the byte 0xE9 is negative, and widening it directly would extend the
    // sign instead of giving 0xE9.
    UCString wide = formatUCString("%s%d", "\xE9", 5);
    ASSERT_EQ(wide.length(), 2);
    EXPECT_EQ(wide[0], wchar_t(0xE9));
    EXPECT_EQ(wide[1], L'5');
}

TEST(StringTest, EraseFromAndUpTo)
{
    // Both operations act on the first hit, and eraseMarker decides whether the marker goes too.
    // For "/" in "a/b/c" the hit is at 1: eraseFrom leaves "a" or "a/", eraseUpTo leaves "b/c" or
    // "/b/c".
    struct Case {
        const char* marker;
        bool eraseMarker;
        const char* fromResult;
        const char* upToResult;
    } cases[] = {
        {"/", true, "a", "b/c"},
        {"/", false, "a/", "/b/c"},
        {"b/", true, "a/", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        String from = "a/b/c";
        EXPECT_TRUE(from.eraseFrom(c.marker, c.eraseMarker));
        EXPECT_EQ(from, c.fromResult);
        String upTo = "a/b/c";
        EXPECT_TRUE(upTo.eraseUpTo(c.marker, c.eraseMarker));
        EXPECT_EQ(upTo, c.upToResult);
    }

    String absent = "a/b/c";
    EXPECT_FALSE(absent.eraseFrom(":", true));
    EXPECT_FALSE(absent.eraseUpTo(":", false));
    EXPECT_EQ(absent, "a/b/c");
}

TEST(StringTest, EraseAfter)
{
    // The index names the last character kept, so eraseAfter(1) leaves "sw". The three refused
    // calls share this string, and the single comparison after them shows that none changed it.
    String text = "sword";
    EXPECT_FALSE(text.eraseAfter(4));  // last index: nothing after it
    EXPECT_FALSE(text.eraseAfter(-1));
    EXPECT_FALSE(text.eraseAfter(50));
    EXPECT_EQ(text, "sword");
    EXPECT_TRUE(text.eraseAfter(1));
    EXPECT_EQ(text, "sw");
}

TEST(StringTest, EraseClampsItsRange)
{
    // A count of -1 means up to the end, and a count that is too large is cut: {2, 100} removes
    // only "cd". A start outside the text removes nothing; {-1, 2} is not moved up to 0.
    struct Case {
        int start;
        int count;
        const char* result;
    } cases[] = {
        {1, 2, "ad"}, {1, -1, "a"}, {0, 0, "abcd"}, {-1, 2, "abcd"}, {2, 100, "ab"}, {4, 1, "abcd"}, {100, -1, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        String text = "abcd";
        text.erase(c.start, c.count);
        EXPECT_EQ(text, c.result);

        UCString wide = L"abcd";
        wide.erase(c.start, c.count);
        String narrow;
        narrow.setFromUCString(wide);
        EXPECT_EQ(narrow, c.result);
    }
}

TEST(StringTest, ReplaceAllRestartsFromTheBeginning)
{
    // The search starts again at the front after each replacement. "aabb" loses the ab at 1,
    // becomes "ab", and then loses that too. "aaa" becomes "ba", which holds no further "aa".
    struct Case {
        const char* text;
        const char* searched;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"aabb", "ab", "", ""},  // the second ab appears only after the first is gone
        {"a.b.c", ".", "::", "a::b::c"}, {"xyz", "q", "r", "xyz"}, {"aaa", "aa", "b", "ba"}, {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        String text = c.text;
        text.replaceAll(c.searched, c.replacement);
        EXPECT_EQ(text, c.result);

        UCString wide, searched, replacement;
        wide.setFromChars(c.text);
        searched.setFromChars(c.searched);
        replacement.setFromChars(c.replacement);
        wide.replaceAll(searched, replacement);
        String narrow;
        narrow.setFromUCString(wide);
        EXPECT_EQ(narrow, c.result);
    }
}

TEST(StringTest, ReplaceAllThatCouldNeverEndStops)
{
    // An empty searched text leaves the string unchanged.
    String emptySearch = "abc";
    emptySearch.replaceAll("", "x");
    EXPECT_EQ(emptySearch, "abc");

    // A replacement holding the searched text: one left-to-right pass.
    String growing = "aba";
    growing.replaceAll("a", "aa");
    EXPECT_EQ(growing, "aabaa");
    UCString wide = L"aba";
    wide.replaceAll(L"a", L"aa");
    EXPECT_EQ(wide, UCString(L"aabaa"));

    // ab -> bbaa never recreates ab inside the replacement, but each leading a
    // doubles the text; the runaway is cut off instead of running for ever.
    String cascade = String(40, 'a') + "b";
    cascade.replaceAll("ab", "bbaa");
    // Only an upper bound of 1048576 characters is checked, so the exact point of the cut-off may
    // move below it.
    EXPECT_LT(cascade.size(), size_t(1) << 20);
}

TEST(StringTest, CaseConversion)
{
    // Index -1 converts the whole text and a valid index converts that one character. Other values
    // change nothing, as with 2 (the length of "ab") and -7.
    struct Case {
        const char* text;
        int index;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"", -1, "", ""},
        {"sword", 0, "sword", "Sword"},
        {"SWORD", 4, "SWORd", "SWORD"},
        {"MiXeD 9!", -1, "mixed 9!", "MIXED 9!"},
        {"ab", 2, "ab", "ab"},
        {"ab", -7, "ab", "ab"},
        {"\xC9\xE9", -1, "\xC9\xE9", "\xC9\xE9"},  // bytes above 127 stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        String lower = c.text;
        lower.toLower(c.index);
        EXPECT_EQ(lower, c.lower);
        String upper = c.text;
        upper.toUpper(c.index);
        EXPECT_EQ(upper, c.upper);
    }
}

TEST(StringTest, NumberReadings)
{
    // Leading blanks are skipped and reading stops at the first character that does not fit. A
    // blank between sign and digits gives 0, and values outside the int range stop at its limits.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+8", 8},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(String(c.text).toInt(), c.value);
    }

    EXPECT_FLOAT_EQ(String("1.5e2").toFloat(), 150.0f);
    EXPECT_FLOAT_EQ(String(" -0.25abc").toFloat(), -0.25f);
    EXPECT_EQ(String("abc").toFloat(), 0.0f);
    // Unlike toInt, which stops at the limit, toFloat gives infinity for a value beyond the float
    // range.
    EXPECT_TRUE(std::isinf(String("1e300").toFloat()));
}

TEST(StringTest, IsNumberTestsOnlyTheStart)
{
    // One optional sign and then a digit are required, and blanks are not skipped. So " 5" is no
    // number here, although toInt skips leading blanks.
    struct Case {
        const char* text;
        bool number;
    } cases[] = {
        {"-5", true},  {"7up", true}, {"+3", true},  {"0", true},   {"-", false},
        {"+a", false}, {"", false},   {" 5", false}, {"x1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(String(c.text).isNumber(), c.number);
    }
}

TEST(StringTest, CompareNoCase)
{
    EXPECT_EQ(String("Hello").compareNoCase("hELLO"), 0);
    EXPECT_EQ(String("Hello").compareNoCase(String("HELLO")), 0);
    // Unfolded, 'a' (97) would come after 'B' (66); folding makes it 97 against 98.
    EXPECT_LT(String("apple").compareNoCase("Banana"), 0);
    EXPECT_GT(String("b").compareNoCase("A"), 0);
    EXPECT_LT(String("ab").compareNoCase("abc"), 0);
    EXPECT_GT(String("x").compareNoCase(nullptr), 0);
    // Only ASCII letters fold: 0xC9 and 0xE9 stay different.
    EXPECT_NE(String("\xC9").compareNoCase("\xE9"), 0);
    // The order is that of the lower-cased text: '_' (95) before 'a' (97), though after 'A' (65).
    EXPECT_LT(String("_").compareNoCase("A"), 0);
}

TEST(StringTest, Substrings)
{
    EXPECT_EQ(String("key=value").getBefore("="), "key");
    // A missing marker gives an empty text, whereas splitAt puts the whole text in its first half.
    EXPECT_EQ(String("key").getBefore("="), "");
    EXPECT_EQ(String("abcd").substringFrom(2), "cd");
    EXPECT_EQ(String("abcd").substringFrom(0), "abcd");
    EXPECT_EQ(String("abcd").substringFrom(-1), "");
    EXPECT_EQ(String("abcd").substringFrom(4), "");
    EXPECT_EQ(String("abcd").substringFrom(99), "");
}

TEST(StringTest, SplitAt)
{
    String before, after;
    String("Name: Iron Sword").splitAt(": ", before, after);
    EXPECT_EQ(before, "Name");
    EXPECT_EQ(after, "Iron Sword");

    // The stale values show that both outputs are written even when the marker is missing.
    before = "stale";
    after = "stale";
    String("no marker").splitAt(": ", before, after);
    EXPECT_EQ(before, "no marker");
    EXPECT_EQ(after, "");

    // Splitting a String into itself keeps both halves.
    String line = "left|right";
    String rest;
    // The first output is the string being split, so "right" must not be lost when line is
    // overwritten with "left".
    line.splitAt("|", line, rest);
    EXPECT_EQ(line, "left");
    EXPECT_EQ(rest, "right");
}

TEST(StringTest, UnescapeNewlines)
{
    // The text holds a backslash and an n as two characters, so its 10 characters become 8.
    String text = "one\\ntwo\\n";
    text.unescapeNewlines();
    EXPECT_EQ(text, "one\ntwo\n");
    String lone = "a\\b\\";
    lone.unescapeNewlines();
    EXPECT_EQ(lone, "a\\b\\");

    UCString wide = L"x\\ny";
    wide.unescapeNewlines();
    EXPECT_EQ(wide, UCString(L"x\ny"));
}

// Only ASCII letters fold; bytes above 127 and wide letters beyond ASCII
// stay as they are, so names in a code page never meet by accident.
TEST(StringTest, FoldingIgnoresOnlyAsciiCase)
{
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const Case cases[] = {
        {"Database/CORE.gdb", "database/core.GDB", true},
        {"", "", true},
        {"Item12", "Item12", true},
        {"Item12", "Item13", false},
        {"[", "{", false},        // 0x5B and 0x7B differ by 32 but are no letters
        {"\xC4", "\xE4", false},  // a code-page letter is not folded
        {"ab", "abc", false},
        {"@", "`", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(equalsNoCase(c.a.data(), c.a.size(), c.b.data(), c.b.size()), c.equal);
        // Equal names must hash alike. The reverse holds only for these pairs, since any hash can
        // collide; a changed foldedHash could fail here on an unequal pair and still be usable.
        EXPECT_EQ(foldedHash(c.a.data(), c.a.size()) == foldedHash(c.b.data(), c.b.size()), c.equal);
    }
    EXPECT_EQ(foldCase(L'Q'), L'q');
    EXPECT_EQ(foldCase(L'\x00C4'), L'\x00C4');
}

TEST(StringTest, ContainsNoCase)
{
    EXPECT_TRUE(String("The Iron Sword").containsNoCase("iron"));
    EXPECT_TRUE(String("abc").containsNoCase(""));
    EXPECT_FALSE(String("abc").containsNoCase("abcd"));
    EXPECT_FALSE(String("sword").containsNoCase("axe"));
}

TEST(StringTest, ReplaceChar)
{
    String path = "a\\b\\c";
    path.replaceChar('\\', '/');
    EXPECT_EQ(path, "a/b/c");
}

TEST(StringTest, WideConversions)
{
    const char raw[] = {'A', 0, char(0xE9), char(0xFF)};
    UCString wide;
    wide.setFromBytes(raw, 4);
    ASSERT_EQ(wide.length(), 4);
    EXPECT_EQ(wide[1], wchar_t(0));
    EXPECT_EQ(wide[2], wchar_t(0xE9));
    EXPECT_EQ(wide[3], wchar_t(0xFF));

    // A negative count counts as no bytes, and the four characters from the call before are
    // cleared.
    wide.setFromBytes(raw, -3);
    EXPECT_TRUE(wide.empty());

    wide.setFromString(bytes("x\0y", 3));
    EXPECT_EQ(wide.length(), 3);

    // Without a count the text ends at the first zero, so only "x" arrives, against 3 characters
    // through bytes() above.
    wide.setFromChars("x\0y");
    EXPECT_EQ(wide, UCString(L"x"));
    wide.setFromChars(nullptr);
    EXPECT_TRUE(wide.empty());

    // Back to 8 bits keeps the low byte of each character.
    UCString high;
    // The low byte of 0x141 is 0x41, which is 'A'; the high byte is lost.
    high.push_back(wchar_t(0x141));
    high.push_back(wchar_t(0xE9));
    String narrow;
    narrow.setFromUCString(high);
    EXPECT_EQ(narrow, "A\xE9");

    EXPECT_EQ(UCString(L"hello").find(L"ll"), 2);
    EXPECT_EQ(UCString(L"hello").find(L"z"), -1);
}

TEST(StringTest, SetFromText)
{
    // FF FE is the little-endian UTF-16 mark, so 'A', 0 reads as one unit. The last argument
    // permits that reading; with false all six bytes, mark included, become characters.
    const char utf16[] = {char(0xFF), char(0xFE), 'A', 0, 'B', 0};
    UCString text;
    text.setFromText(utf16, 6, true);
    EXPECT_EQ(text, UCString(L"AB"));

    text.setFromText(utf16, 6, false);
    ASSERT_EQ(text.length(), 6);
    EXPECT_EQ(text[0], wchar_t(0xFF));
    EXPECT_EQ(text[1], wchar_t(0xFE));
    EXPECT_EQ(text[2], L'A');
    EXPECT_EQ(text[3], wchar_t(0));
    EXPECT_EQ(text[4], L'B');

    // Units are taken whole (no surrogate pairing); a trailing odd byte is dropped.
    const char units[] = {char(0xFF), char(0xFE), char(0x3D), char(0xD8), 'C', 0, 'x'};
    // Of the 7 bytes 2 are the mark, 4 make the units 0xD83D and 'C', and the last is dropped.
    text.setFromText(units, 7, true);
    ASSERT_EQ(text.length(), 2);
    EXPECT_EQ(text[0], wchar_t(0xD83D));
    EXPECT_EQ(text[1], L'C');

    // The mark alone, or a single byte, is no UTF-16 text.
    text.setFromText(utf16, 2, true);
    EXPECT_TRUE(text.empty());
    // One byte cannot hold the mark, so it is taken as a plain 8-bit character.
    text.setFromText(utf16, 1, true);
    EXPECT_EQ(text.length(), 1);
}

TEST(StringTest, SmallHelpers)
{
    for (char c : String("aeiouAEIOU"))
        EXPECT_TRUE(isVowel(c)) << c;
    for (char c : String("bcyBZ1 "))
        EXPECT_FALSE(isVowel(c)) << c;
    EXPECT_EQ(swapBytes16(0x1234), 0x3412);
    // The result has to be unsigned: as a signed 16-bit value 0xFF00 would be -256 and the
    // comparison would fail.
    EXPECT_EQ(swapBytes16(0x00FF), 0xFF00);
}

TEST(StringTest, NonCaseStringCompareMakesOneKeyPerName)
{
    std::map<String, int, NonCaseStringCompare> names;
    // The map keeps the key from the first insertion; the later spellings find that entry and only
    // replace its value, so the key stays "Fireball" with value 3.
    names["Fireball"] = 1;
    names["FIREBALL"] = 2;
    names["fireball"] = 3;
    names["Frost"] = 4;
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names["fIrEbAlL"], 3);
    EXPECT_EQ(names.begin()->first, "Fireball");

    NonCaseStringCompare less;
    // False in both directions is how the map recognises two keys as the same.
    EXPECT_FALSE(less("abc", "ABC"));
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_TRUE(less("abc", "ABD"));
}
