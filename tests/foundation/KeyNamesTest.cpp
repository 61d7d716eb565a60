/*
 * Tests how LocSystem turns the text files of a language folder into key names, keyboard layouts,
 * a code page map and translations. A LocHarness built on an asset folder normally loads them in
 * its constructor, and the tests then query the system or translate marked text. Where messages
 * matter, the log capture is created before the harness so that lines from the load are kept. Some
 * tests read fixtures or the real assets, others write damaged, cut, random or wide files into a
 * temporary folder. Damage is meant to cost a line or the rest of one file, not the load.
 */
#include "foundation/KeyNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "foundation/LocSystem.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LocTestSupport.h"

namespace {

using loctest::fixtures;
using loctest::LocHarness;

// Matches a part of a line, so callers can leave out the wording or limits that follow it. An
// empty list gives false.
bool hasLineContaining(const Array<String>& lines, const std::string& part)
{
    for (const String& line : lines)
        if (static_cast<const std::string&>(line).find(part) != std::string::npos)
            return true;
    return false;
}

// UTF-16 little-endian text with its byte-order mark.
std::string utf16(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    // The low byte goes first: 0x20AC becomes AC 20. Just 16 bits of a character are written, so
    // this helper cannot make text past 0xFFFF.
    for (wchar_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char((c >> 8) & 0xFF));
    }
    return bytes;
}

class KeyNamesTest : public testing::Test {
protected:
    // Members are built in the order they stand: the log first, to catch lines from the load, and
    // loc last, because it comes from the harness.
    quellmoor_test::CapturedLog log;
    LocHarness harness{fixtures + "/good"};
    LocSystem* loc = harness.loc();
};

TEST_F(KeyNamesTest, KeyNameLookups)
{
    // A key without a name and a code outside 0 to 255 look the same to the caller: both give an
    // empty string.
    EXPECT_EQ(loc->getKeyName(1), "Escape");
    EXPECT_EQ(loc->getKeyName(2), "");
    EXPECT_EQ(loc->getKeyName(-1), "");
    EXPECT_EQ(loc->getKeyName(256), "");

    struct FindCase {
        const char* name;
        bool fallback;
        int code;
    };
    // Letter case is ignored. A name that is not found gives -1, or 2 with the fallback flag, and
    // an empty name counts as not found even though nameless keys return one.
    const FindCase finds[] = {{"escape", false, 1},   {"SPACE", false, 57}, {"NoSuchKey", false, -1},
                              {"NoSuchKey", true, 2}, {"", false, -1},      {"", true, 2}};
    for (const FindCase& c : finds)
        EXPECT_EQ(loc->findKeyName(c.name, c.fallback), c.code) << c.name << " " << c.fallback;

    // The flag picks the key's second character, which is not always a capital letter: key 40
    // gives a double quote. Escape has no character and gives 0, as does a code out of range.
    EXPECT_EQ(loc->getKeyNameChar(16, false), 'q');
    EXPECT_EQ(loc->getKeyNameChar(16, true), 'Q');
    EXPECT_EQ(loc->getKeyNameChar(17, true), 'W');
    EXPECT_EQ(loc->getKeyNameChar(57, false), ' ');
    EXPECT_EQ(loc->getKeyNameChar(40, true), '"');
    EXPECT_EQ(loc->getKeyNameChar(1, false), 0);
    EXPECT_EQ(loc->getKeyNameChar(300, false), 0);
}

TEST_F(KeyNamesTest, CodePageMap)
{
    EXPECT_EQ(loc->unicodeToCodePage(L'\x20AC'), 128);
    EXPECT_EQ(loc->unicodeToCodePage(L'\x2122'), 153);
    EXPECT_EQ(loc->unicodeToCodePage(233), 233);       // below 256 without an entry
    EXPECT_EQ(loc->unicodeToCodePage(L'\x2100'), -1);  // inside the table without an entry
    EXPECT_EQ(loc->unicodeToCodePage(L'\x2260'), -1);  // past the table
    // A character without a code, here 0x2260, becomes the byte 0xFF. The literals are split
    // because an a right after \x2260 would be read as one more hex digit.
    EXPECT_EQ(loc->toCodePage(L"\x20AC\xE9\x2260"
                              L"a"),
              "\x80\xE9\xFF"
              "a");

    // German has no map: every character keeps its low 8 bits.
    harness.set("loc_language", "German");
    // The setting has to change before this call, and the map is then read for the new language.
    // With no map, 0x20AC loses its upper byte and becomes 0xAC.
    loc->reload();
    loc->loadCodePageMap();
    EXPECT_EQ(loc->toCodePage(L"\x20AC\xE9"), "\xAC\xE9");
}

TEST_F(KeyNamesTest, LayoutFollowsKeyboardType)
{
    // Stops the test on a wrong count, because the checks below rely on the types 0 to 2.
    ASSERT_EQ(loc->getKeyboardTypeCount(), 3);  // the layout without a file is left out
    EXPECT_EQ(loc->getKeyboardTypeName(0), "Alpha");
    EXPECT_EQ(loc->getKeyboardTypeName(2), "Missing");
    EXPECT_EQ(loc->getKeyboardTypeName(3), "");

    // A key the layout does not list maps to itself, and codes outside 0 to 255 come back
    // unchanged.
    EXPECT_EQ(loc->mapKeyboardKey(16), 30);
    EXPECT_EQ(loc->mapKeyboardKey(17), 17);
    EXPECT_EQ(loc->mapKeyboardKey(-1), -1);
    EXPECT_EQ(loc->mapKeyboardKey(256), 256);

    // Changing the setting is enough: the next lookup uses the new layout without a reload.
    // Nothing of the old one stays behind, as key 16 maps to itself again.
    harness.set("loc_keyboardType", "1");
    EXPECT_EQ(loc->mapKeyboardKey(17), 44);
    EXPECT_EQ(loc->mapKeyboardKey(16), 16);
    EXPECT_EQ(loc->getCurrentKeyboardType(), 1);

    // There are just three types, so key 16 gives type 0's 30 again and the setting itself is put
    // back to 0.
    harness.set("loc_keyboardType", "5");
    EXPECT_EQ(loc->mapKeyboardKey(16), 30);
    EXPECT_EQ(harness.get("loc_keyboardType"), "0");

    // This type is listed, but its file cannot be found. Keys then map to themselves instead of
    // keeping the last layout, and the failure goes to the error log.
    harness.set("loc_keyboardType", "2");
    EXPECT_EQ(loc->mapKeyboardKey(16), 16);
    EXPECT_TRUE(hasLineContaining(log.errors(), "Couldn't find keyboard mappings file nofile.map!\n"));
}

TEST(KeyNamesBeforeInitTest, EveryKeyMapsToItselfBeforeALayout)
{
    // The second argument keeps the harness from loading, so the system has no names, layout or
    // map and 0x20AC keeps its low byte.
    LocHarness harness(fixtures + "/good", false);
    EXPECT_EQ(harness.loc()->mapKeyboardKey(16), 16);
    EXPECT_EQ(harness.loc()->toCodePage(L"\x20AC"), "\xAC");
    EXPECT_EQ(harness.loc()->getKeyName(1), "");
}

// Each case: one language folder of a temporary asset folder holding the
// definition and one damaged file; the system loads what it can and warns.
struct DamagedCase {
    const char* label;
    const char* file;
    // A std::string, because one case holds a NUL byte. That case passes its length of 12, since a
    // plain literal would end at the NUL.
    std::string contents;
    const char* warning;  // part of a warning line, after the file's name
    // Runs after the load. It gets both objects because lookups go through the system and marked
    // text through the harness.
    std::function<void(LocSystem*, LocHarness&)> check;
};

std::string translated(LocHarness& harness, const char* text)
{
    return harness.translate(text);
}

TEST(LocDamagedFilesTest, LoadsWhatItCanAndNamesTheFile)
{
    // This key and the name below are longer than the loader accepts. A line holding one is
    // dropped, not cut short.
    const std::string longKey(300, 'k');
    const std::string longName(70, 'n');
    const DamagedCase cases[] = {
        {"unclosed quote", "en.trn", "A \"one\"\nB \"two\nC three\n", "en.trn line 2: a quote is not closed",
         [](LocSystem* loc, LocHarness& h) {
             EXPECT_EQ(translated(h, "$$A$$ $$C$$"), "one three");
             EXPECT_FALSE(loc->hasTranslation("B"));
         }},
        {"missing text", "en.trn", "A\nB two\n", "en.trn line 1: a key without a text",
         [](LocSystem*, LocHarness& h) { EXPECT_EQ(translated(h, "$$A$$ $$B$$"), "A two"); }},
        {"text with blanks unquoted", "en.trn", "A one two\n", "en.trn line 1: more than a key and a text",
         [](LocSystem*, LocHarness& h) { EXPECT_EQ(translated(h, "$$A$$"), "one"); }},
        {"key too long", "en.trn", longKey + " x\nB two\n", "en.trn line 1: a key longer than",
         [](LocSystem* loc, LocHarness& h) {
             EXPECT_EQ(loc->getTranslationCount(), 1);
             EXPECT_EQ(translated(h, "$$B$$"), "two");
         }},
        {"control characters", "en.trn", std::string("A one\nB \x01\x02 x\nC three\n"),
         "en.trn line 2: the line is not text",
         [](LocSystem* loc, LocHarness& h) {
             EXPECT_EQ(translated(h, "$$A$$ $$C$$"), "one three");
             EXPECT_FALSE(loc->hasTranslation("B"));
         }},
        {"NUL bytes", "en.trn", std::string("A one\nB \0 x\n", 12), "en.trn line 2: the line is not text",
         [](LocSystem* loc, LocHarness&) { EXPECT_EQ(loc->getTranslationCount(), 1); }},
        {"unclosed comment", "en.trn", "A one\n/* B two\nC three\n", "en.trn line 2: a comment is not closed",
         [](LocSystem* loc, LocHarness&) { EXPECT_EQ(loc->getTranslationCount(), 1); }},
        {"0xFF byte", "en.trn",
         "A one\n\xFF"
         "B two\n",
         "en.trn line 2: the text ends at a 0xFF byte",
         [](LocSystem* loc, LocHarness&) { EXPECT_EQ(loc->getTranslationCount(), 1); }},
        // Letters whose low byte is 0xFF are text; only the unit 0xFFFF ends it.
        {"wide end mark", "en.trn",
         utf16(L"A \x4EFF\x77FF\nB \x00FF\nC three\n\xFFFF"
               L"D four\n"),
         "en.trn line 4: the text ends at a 0xFFFF character",
         [](LocSystem* loc, LocHarness&) {
             // 0x4EFF is stored as the bytes FF 4E, so a check of single bytes would end the text
             // here.
             EXPECT_EQ(loc->lookup(L"A"), UCString(L"\x4EFF\x77FF"));
             EXPECT_EQ(loc->lookup(L"B"), UCString(L"\x00FF"));
             EXPECT_EQ(loc->lookup(L"C"), UCString(L"three"));
             EXPECT_FALSE(loc->hasTranslation("D"));
         }},
        {"key code out of range", "keyNames.loc", "300 Big\n5 Four\n", "keyNames.loc line 1: key code 300",
         [](LocSystem* loc, LocHarness&) {
             EXPECT_EQ(loc->getKeyName(5), "Four");
             EXPECT_EQ(loc->getKeyNameChar(5, false), 0);
             EXPECT_EQ(loc->findKeyName("Big", false), -1);
         }},
        {"key code not a number", "keyNames.loc", "x1 Name\n6 Five\n", "keyNames.loc line 1: a key code is not",
         [](LocSystem* loc, LocHarness&) { EXPECT_EQ(loc->getKeyName(6), "Five"); }},
        {"key without name", "keyNames.loc", "6\n7 Six\n", "keyNames.loc line 1: key code 6 has no name",
         [](LocSystem* loc, LocHarness&) { EXPECT_EQ(loc->getKeyName(7), "Six"); }},
        {"key name too long", "keyNames.loc", "8 " + longName + "\n9 Eight\n", "keyNames.loc line 1: a key name above",
         [](LocSystem* loc, LocHarness&) {
             EXPECT_EQ(loc->getKeyName(8), "");
             EXPECT_EQ(loc->getKeyName(9), "Eight");
         }},
        {"map value missing", "codePageToUnicode.map", "128 8364\n129\n",
         "codePageToUnicode.map line 2: a value is missing",
         [](LocSystem* loc, LocHarness&) { EXPECT_EQ(loc->unicodeToCodePage(L'\x20AC'), 128); }},
        {"map value not a number", "codePageToUnicode.map", "130 abc\n128 8364\n",
         "codePageToUnicode.map line 1: a value is not a whole number",
         [](LocSystem* loc, LocHarness&) { EXPECT_EQ(loc->unicodeToCodePage(L'\x20AC'), 128); }},
        {"map value out of range", "codePageToUnicode.map", "128 70000\n",
         "codePageToUnicode.map line 1: a value outside",
         [](LocSystem* loc, LocHarness&) { EXPECT_EQ(loc->toCodePage(L"\x20AC"), "\xAC"); }},
        {"layout code out of range", "kb.map", "16 30\n17 999\n18\n", "kb.map line 2: a key code outside",
         [](LocSystem* loc, LocHarness&) {
             // Key 17 is given a code out of range and key 18 none at all. Both keep mapping to
             // themselves, while key 16 from the same file takes effect.
             EXPECT_EQ(loc->mapKeyboardKey(16), 30);
             EXPECT_EQ(loc->mapKeyboardKey(17), 17);
             EXPECT_EQ(loc->mapKeyboardKey(18), 18);
         }},
        {"definition names a file outside the folder", "layoutMac.loc",
         "TranslationFile ../../secret.trn\nTranslationFile\nKeyboardMappingFile OnlyType\n",
         "layoutMac.loc line 1: a name that is too long or leaves the language folder",
         [](LocSystem* loc, LocHarness&) {
             // None of the three lines is usable: a path that climbs out of the folder, a missing
             // file name, and a layout type without its file.
             EXPECT_TRUE(loc->getTranslationFiles().empty());
             EXPECT_EQ(loc->getKeyboardTypeCount(), 0);
         }},
    };

    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder per case keeps files of one case from the next. Declared before the
        // harness, it is removed after the harness is gone.
        filetest::TempFolder assets;
        const std::string folder = assets / "Loc/English";
        // This definition names a layout file but no translation file; en.trn is loaded all the
        // same.
        filetest::writeFile(folder + "/layoutMac.loc", "KeyboardMappingFile T kb.map\n");
        filetest::writeFile(folder + "/layout.loc", "");
        // Has to follow the default files, because the last case writes its own layoutMac.loc over
        // the one above.
        filetest::writeFile(folder + "/" + c.file, c.contents);
        quellmoor_test::CapturedLog log;
        LocHarness harness(assets.path());
        EXPECT_TRUE(hasLineContaining(log.warnings(), std::string("loc/English/") + c.warning));
        c.check(harness.loc(), harness);
    }
}

// Comments and line ends are blanked before the lines are read; each case
// has a mark the cleaning must still see after it blanked the one before it
// (a comment's closing star, a carriage return's line feed, an escaped quote).
TEST(LocCleanedFilesTest, ClosedCommentsCrLfAndEscapedQuotesKeepTheirTexts)
{
    struct Case {
        const char* label;
        std::string contents;
        const char* text;  // "$$A$$ $$B$$" translated
    };
    const Case cases[] = {
        {"comment closed on its line", "A /* note */ one\nB two\n", "one two"},
        {"empty comment", "A /**/ one\nB two\n", "one two"},
        {"stars before the close", "A one /* ** */\nB two\n", "one two"},
        {"comment over two lines", "A one /* a\nb */\nB two\n", "one two"},
        {"carriage returns", "A one\r\nB \"two\"\r\n", "one two"},
        {"escaped quote then a comment", "A \"say \\\"hi\\\"\" // note\nB two\n", "say \"hi\" two"},
        {"wide text", utf16(L"A /* x */ one\r\nB two\r\n"), "one two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        filetest::TempFolder assets;
        const std::string folder = assets / "Loc/English";
        filetest::writeFile(folder + "/layoutMac.loc", "");
        filetest::writeFile(folder + "/layout.loc", "");
        filetest::writeFile(folder + "/en.trn", c.contents);
        quellmoor_test::CapturedLog log;
        LocHarness harness(assets.path());
        EXPECT_EQ(translated(harness, "$$A$$ $$B$$"), c.text);
        // A mark left over from the cleaning would bring a warning about this file. Warnings about
        // other files do not count here.
        EXPECT_FALSE(hasLineContaining(log.warnings(), "en.trn"));
    }
}

TEST(LocDamagedFilesTest, RandomBytesNeverStopTheLoad)
{
    // The 5 in the warning limit below is the number of these files, so a file added here has to
    // raise it.
    const char* files[] = {"en.trn", "keyNames.loc", "codePageToUnicode.map", "kb.map", "layoutMac.loc"};
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round) {
        filetest::TempFolder assets;
        const std::string folder = assets / "Loc/English";
        filetest::writeFile(folder + "/layoutMac.loc", "KeyboardMappingFile T kb.map\n");
        for (const char* file : files) {
            std::string bytes(size_t(random() % 3000), '\0');
            for (char& b : bytes)
                b = char(random() % 256);
            // Odd rounds start with the byte-order mark and are read as wide text, where an odd
            // byte count leaves half a character at the end.
            if (round % 2)
                bytes.insert(0, "\xFF\xFE");
            filetest::writeFile(folder + "/" + file, bytes);
        }
        quellmoor_test::CapturedLog log;
        LocHarness harness(assets.path());
        // The results are not compared, because a random layout may send a key to another code.
        // The calls need only return.
        for (int code = 0; code < 256; ++code)
            harness.loc()->mapKeyboardKey(code);
        // Warnings are capped per file.
        EXPECT_LE(log.warnings().size(), 5u * (LocTextFile::maxReportedProblems + 1));
        harness.translate("$$A$$ $$B~<x@@>~$$");
    }
}

TEST(LocUtf16Test, WideFilesReadThroughTheCodePage)
{
    filetest::TempFolder assets;
    const std::string folder = assets / "Loc/English";
    // The definition and the map are narrow while the other two files are wide, so the encoding is
    // settled per file and not per folder.
    filetest::writeFile(folder + "/layoutMac.loc", "TranslationFile en.trn\n");
    filetest::writeFile(folder + "/en.trn", utf16(L"// wide\r\nPrice \"5 \x20AC\"\r\n"));
    filetest::writeFile(folder + "/codePageToUnicode.map", "128 8364\n");
    // The line holds the code, the name and the two characters of getKeyNameChar. They are stored
    // in the code page, so 0x20AC turns into the byte 0x80.
    filetest::writeFile(folder + "/keyNames.loc", utf16(L"5 \x20AC"
                                                        L"Key \x20AC \x2122\r\n"));
    quellmoor_test::CapturedLog log;
    LocHarness harness(assets.path());
    LocSystem* loc = harness.loc();

    UCString shown;
    // Translations stay wide: the sign arrives as 0x20AC, not as the byte 0x80 that key names get.
    loc->translate(String("$$Price$$"), shown);
    EXPECT_EQ(shown, UCString(L"5 \x20AC"));
    EXPECT_EQ(loc->getKeyName(5), "\x80Key");
    EXPECT_EQ(loc->findKeyName("\x80"
                               "key",
                               false),
              5);
    EXPECT_EQ(loc->getKeyNameChar(5, false), '\x80');
    EXPECT_EQ(loc->getKeyNameChar(5, true), '\xFF');  // past the map's end
    // 0x2122 has no code in this map and became 0xFF without a warning.
    EXPECT_TRUE(log.warnings().empty());
}

TEST(LocStarterContentTest, EnglishLoadsCleanlyAndNamesEveryKey)
{
    quellmoor_test::CapturedLog log;
    // Reads the assets of the source tree, so an edit to the English files alone can fail this
    // test.
    LocHarness harness(std::string(quellmoor_test::sourceDir()) + "/Assets");
    LocSystem* loc = harness.loc();
    EXPECT_TRUE(log.warnings().empty());
    EXPECT_TRUE(log.errors().empty());

    int codes[] = {1, 14, 15, 28, 29, 41, 42, 57, 87, 88, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211};
    for (int code : codes)
        EXPECT_NE(loc->getKeyName(code), "") << code;
    // A start needs its own end in the chain below: 2 runs to 11, 16 to 25, 30 to 38 and 44 to 50.
    // A start not named there ends at 68, which fits 59.
    for (int first : {2, 16, 30, 44, 59}) {
        int last = first == 2 ? 11 : first == 16 ? 25 : first == 30 ? 38 : first == 44 ? 50 : 68;
        for (int code = first; code <= last; ++code)
            EXPECT_NE(loc->getKeyName(code), "") << code;
    }
    EXPECT_EQ(loc->findKeyName("Escape", false), 1);
    EXPECT_EQ(loc->getKeyNameChar(40, true), '"');
    EXPECT_EQ(loc->getKeyNameChar(43, false), '\\');
    EXPECT_EQ(loc->getKeyNameChar(57, false), ' ');

    EXPECT_EQ(loc->getKeyboardTypeCount(), 1);
    EXPECT_EQ(loc->mapKeyboardKey(16), 16);
    EXPECT_EQ(loc->unicodeToCodePage(L'\x20AC'), 128);

    for (const char* key : {"Second", "Seconds", "Minute", "Minutes", "Hour", "Hours", "Day", "Days", "DaysAbrev",
                            "HoursAbrev", "MinutesAbrev", "SecondsAbrev", "Ok", "English"})
        EXPECT_TRUE(loc->hasTranslation(key)) << key;
    // Marked words are replaced, and the text around them, here the 2 and the blanks, is kept.
    EXPECT_EQ(harness.translate("2 $$Minutes$$ $$TreatyNonAggressionPact$$"), "2 minutes Non-Aggression Pact");
}

}

// A file cut anywhere (inside a comment, a quote, an escape, a line end, a
// wide text's character) is read without reading past its end, and the
// lines before the cut keep their texts.
TEST(LocCleanedFilesTest, AFileCutInsideAMarkKeepsTheLinesBeforeIt)
{
    // The last entry is a byte-order mark, a whole A and a lone 0x20, half a character. Its length
    // is given because of the NUL, and its literal is split because an A after \xFE would count as
    // a hex digit.
    const std::string contents[] = {
        "A one\nB two /* never closed",
        "A one\nB \"two",
        "A one\nB \"two\\",
        "A one\nB two /",
        "A one\nB two\r",
        "A one\nB \"two\" /",
        std::string("\xFF\xFE", 2),
        std::string("\xFF\xFE"
                    "A\0",
                    4) +
            "\x20",
    };
    for (const std::string& text : contents) {
        SCOPED_TRACE(text);
        filetest::TempFolder assets;
        const std::string folder = assets / "Loc/English";
        filetest::writeFile(folder + "/layoutMac.loc", "");
        filetest::writeFile(folder + "/layout.loc", "");
        filetest::writeFile(folder + "/en.trn", text);
        quellmoor_test::CapturedLog log;
        LocHarness harness(assets.path());
        // The two wide entries begin with 0xFF and hold no finished line, so for them it is enough
        // that the load returns. The others have a whole first line before the cut and must keep
        // it.
        if (text[0] == 'A') {
            EXPECT_EQ(translated(harness, "$$A$$"), "one");
        }
    }
}
