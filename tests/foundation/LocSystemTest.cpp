#include "foundation/LocSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/CommandSystem.h"
#include "foundation/DebugSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LocTestSupport.h"

namespace {

using loctest::fixtures;
using loctest::LocHarness;

bool hasLine(const Array<String>& lines, const std::string& text)
{
    for (const String& line : lines)
        if (line == text)
            return true;
    return false;
}

bool hasLineContaining(const Array<String>& lines, const std::string& part)
{
    for (const String& line : lines)
        if (static_cast<const std::string&>(line).find(part) != std::string::npos)
            return true;
    return false;
}

class LocSystemTest : public testing::Test {
protected:
    quellmoor_test::CapturedLog log;
    LocHarness harness{fixtures + "/good"};
    LocSystem* loc = harness.loc();
};

TEST_F(LocSystemTest, TranslatesKeysAndArguments)
{
    struct Case {
        String text;
        const char* shown;
    };
    const Case cases[] = {
        {"$$Ok$$", "Okay"},
        {"say $$Ok$$, then $$Ok$$!", "say Okay, then Okay!"},
        {"$$Missing$$", "Missing"},
        {"no keys at all", "no keys at all"},
        {"an $$ unmatched marker", "an $$ unmatched marker"},
        {"$$Died~<Rat@@5@@>~$$", "Rat died after 5 hits"},
        {LocSystem::buildKey("Died", "%s %d", "Giant Rat", 5), "Giant Rat died after 5 hits"},
        // The inner key stays in the argument and is resolved by the next pass.
        {"$$Press~<$$Space$$@@>~$$", "Press the space bar to jump"},
        {"$$Nested~<$$Died~<Bat@@2@@>~$$@@>~$$", "<Bat died after 2 hits>"},
        {"$$Twice~<x@@>~$$", "x and x"},
        // A key with arguments and no text shows its name alone.
        {"$$Unknown~<a@@b@@>~$$", "Unknown"},
        // An argument's own text is not searched for placeholders.
        {"$$Died~<##2##@@7@@>~$$", "##2## died after 7 hits"},
        // The first text stored for a key wins, and unnamed files load first.
        {"$$Both$$", "extra both"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(harness.translate(c.text), c.shown) << c.text;
    EXPECT_TRUE(log.errors().empty());
}

// A megabyte of keys, the only argument group at the very end, translates
// in one go: each key's search ends at the key.
TEST_F(LocSystemTest, ManyKeysInOneTextAllTranslate)
{
    std::string text;
    std::string shown;
    while (text.size() < 1024 * 1024) {
        text += "$$Ok$$ ";
        shown += "Okay ";
    }
    text += "$$Died~<Rat@@5@@>~$$";
    shown += "Rat died after 5 hits";
    EXPECT_EQ(harness.translate(text), shown);
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(LocSystemTest, StopsAfterTenPasses)
{
    struct Case {
        const char* text;
        const char* shown;
        bool reported;
    };
    const Case cases[] = {
        {"$$Chain2$$", "done", false},  // nine passes replace keys
        {"$$Chain1$$", "done", true},   // the tenth pass still replaced one
        {"$$Loop$$", "$$Loop$$", true},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(harness.translate(c.text), c.shown) << c.text;
        EXPECT_EQ(hasLineContaining(log.errors(), "Too many translation passes on"), c.reported) << c.text;
    }
}

// The wide call writes its first pass straight into the caller's text: a text
// kept from a longer translation, and a text translated into itself, must come
// out as a fresh one does.
TEST_F(LocSystemTest, WideTranslationIntoAKeptTextOrInPlace)
{
    const char* const texts[] = {
        "say $$Ok$$, then $$Ok$$ and a long tail that leaves room behind it",
        "$$Ok$$",
        "no keys at all",
        "$$Died~<Rat@@5@@>~$$",
        "$$Nested~<$$Died~<Bat@@2@@>~$$@@>~$$",
        "$$Unknown~<a@@b@@>~$$",
        "$$Chain1$$",
        "$$Loop$$",
        "",
    };
    UCString kept;
    for (const char* text : texts) {
        UCString source;
        source.setFromString(text);
        const std::string shown = harness.translate(text);
        loc->translate(source, kept);
        String keptShown;
        keptShown.setFromUCString(kept);
        EXPECT_EQ(keptShown, shown) << text;
        loc->translate(source, source);
        String inPlaceShown;
        inPlaceShown.setFromUCString(source);
        EXPECT_EQ(inPlaceShown, shown) << text;
    }
    harness.set("loc_translate", "0");
    UCString off;
    off.setFromString("$$Ok$$");
    loc->translate(off, kept);
    EXPECT_EQ(kept, off);
}

TEST_F(LocSystemTest, TranslateVariableOffLeavesTextButNotPaths)
{
    harness.set("loc_translate", "0");
    EXPECT_EQ(harness.translate("$$Ok$$"), "$$Ok$$");
    String path = "$$lang$$/keyNames.loc";
    loc->translateString(path);
    EXPECT_EQ(path, "loc/English/keyNames.loc");
}

TEST_F(LocSystemTest, OtherLanguageFallsBackToEnglishTexts)
{
    harness.set("loc_language", "German");
    EXPECT_EQ(harness.translate("$$Ok$$"), "Gut");  // reloads on the way
    EXPECT_EQ(loc->getCurrentLanguage(), "German");
    EXPECT_EQ(harness.translate("$$Both$$"), "deutsch beide");
    EXPECT_EQ(harness.translate("$$EnglishOnly$$"), "only in English");
    EXPECT_EQ(harness.translate("$$Extra$$"), "from extra");
    // Unnamed files first, in reverse name order; the first text wins.
    EXPECT_EQ(loc->getTranslationFiles(), (Array<String>{"zz.trn", "aa.trn", "de.trn"}));
    EXPECT_EQ(harness.translate("$$First$$"), "zz");
    EXPECT_EQ(harness.translate("$$FromAa$$"), "aa");
}

TEST_F(LocSystemTest, MissingLanguageFallsBackToEnglishOnce)
{
    harness.set("loc_language", "Klingon");
    loc->reload();
    // The path as it was looked for: a marker left in it would reach the
    // console as the bare word "lang".
    EXPECT_TRUE(hasLine(log.errors(), "Couldn't find translation file loc/Klingon/layoutMac.loc!\n"));
    EXPECT_EQ(harness.get("loc_language"), "English");
    EXPECT_EQ(loc->getCurrentLanguage(), "English");
    EXPECT_EQ(harness.translate("$$Ok$$"), "Okay");
}

TEST_F(LocSystemTest, LanguageMarkerInPaths)
{
    harness.set("loc_language", "German");
    struct Case {
        const char* path;
        const char* translated;
    };
    const Case cases[] = {
        {"$$lang$$/Names/%s.txt", "loc/German/Names/%s.txt"},
        {"$$LANG$$/x", "loc/German/x"},
        {"$$other$$/x", "other/x"},
        {"Names/plain.txt", "Names/plain.txt"},
    };
    for (const Case& c : cases) {
        String path = c.path;
        loc->translateString(path);
        EXPECT_EQ(path, c.translated) << c.path;
    }

    // The file system resolves the marker, and the folder's case, on every open.
    char* buffer = nullptr;
    int length = 0;
    FileSystem::instance()->readWholeFile("$$lang$$/Names/seed.txt", buffer, length, DirAssets);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer, size_t(length)), "german seed\n");
    delete[] buffer;
}

TEST_F(LocSystemTest, LanguageThatIsNoFolderNameIsRefused)
{
    harness.set("loc_language", "../../etc");
    String path = "$$lang$$/x";
    loc->translateString(path);
    EXPECT_EQ(path, "loc/English/x");
    EXPECT_EQ(harness.get("loc_language"), "English");
    EXPECT_TRUE(hasLine(log.errors(), "Language ../../etc is not a folder name!\n"));
}

TEST_F(LocSystemTest, DefinitionSwitchesGrammar)
{
    EXPECT_EQ(loc->getRankEnding(1), "st");
    EXPECT_EQ(loc->getPluralEnding(2), "s");
    EXPECT_EQ(loc->getArticle("apple"), "an");

    harness.set("loc_language", "German");
    loc->reload();
    EXPECT_EQ(loc->getRankEnding(1), "");
    EXPECT_EQ(loc->getPluralEnding(2), "");
    EXPECT_EQ(loc->getArticle("apple"), "");
}

TEST_F(LocSystemTest, SupportedLanguagesAndTheirList)
{
    Array<String> languages;
    loc->getSupportedLanguages(languages);
    EXPECT_EQ(languages, (Array<String>{"English", "German"}));

    Array<Info> list;
    CommandSystem::instance()->getInfo("getSupportedLanguages", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].text, "$$German$$");
    EXPECT_EQ(list[1].value, "German");
}

TEST_F(LocSystemTest, ReloadCommandLoadsTheLanguage)
{
    const CommandInfo* command = CommandSystem::instance()->findCommand("reloadTranslations");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->description, "Reloads all of the translations");
    harness.set("loc_language", "German");
    EXPECT_TRUE(CommandSystem::instance()->executeCommand("reloadTranslations", CommandOrigin::Typed));
    EXPECT_EQ(loc->getCurrentLanguage(), "German");
    EXPECT_TRUE(loc->hasTranslation("First"));
}

TEST_F(LocSystemTest, NumberAndGrammarHelpers)
{
    struct NumberCase {
        int32_t value;
        const char* text;
    };
    // clang-format off
    const NumberCase numbers[] = {{0, "0"},         {999, "999"},           {1000, "1,000"},
                                  {-1000, "-1,000"}, {1234567, "1,234,567"}, {INT_MIN, "-2,147,483,648"},
                                  {INT_MAX, "2,147,483,647"}};
    // clang-format on
    for (const NumberCase& c : numbers)
        EXPECT_EQ(LocSystem::formatNumber(c.value), c.text) << c.value;

    struct RankCase {
        int number;
        const char* ending;
    };
    const RankCase ranks[] = {{1, "st"},  {2, "nd"},  {3, "rd"},   {4, "th"},   {11, "th"},  {12, "th"}, {13, "th"},
                              {21, "st"}, {22, "nd"}, {111, "th"}, {112, "th"}, {121, "st"}, {0, "th"},  {1013, "th"}};
    for (const RankCase& c : ranks)
        EXPECT_EQ(loc->getRankEnding(c.number), c.ending) << c.number;

    EXPECT_EQ(loc->getPluralEnding(0), "");
    EXPECT_EQ(loc->getPluralEnding(1), "");
    EXPECT_EQ(loc->getPluralEnding(2), "s");
    EXPECT_EQ(LocSystem::getPossessiveEnding("James"), "'");
    EXPECT_EQ(LocSystem::getPossessiveEnding("Bob"), "'s");
    EXPECT_EQ(LocSystem::getPossessiveEnding(""), "");
    EXPECT_EQ(loc->getArticle("pear"), "a");
    EXPECT_EQ(loc->getArticle("$$Ok$$"), "an");  // the translated word counts
    EXPECT_EQ(loc->getArticle(""), "a");
}

TEST_F(LocSystemTest, BuildingKeys)
{
    EXPECT_EQ(LocSystem::buildKey("K"), "$$K$$");
    EXPECT_EQ(LocSystem::buildKey("K", "%s %d", "Rat", 5), "$$K~<Rat@@5@@>~$$");
    EXPECT_EQ(LocSystem::buildArgument(nullptr), "");
    EXPECT_EQ(LocSystem::buildArgument("%d", 7), "~<7@@>~");
    EXPECT_EQ(LocSystem::joinKey("Treaty", "Peace"), "$$TreatyPeace$$");
    EXPECT_EQ(LocSystem::stripKeyMarkers("$$A$$ and $$B$$"), "A and B");

    String longValue(3000, 'x');
    String group = LocSystem::buildArgument("%s", longValue.c_str());
    EXPECT_EQ(group.length(), LocSystem::maxArgumentGroupLength);
    EXPECT_EQ(group.substr(group.size() - 2), ">~");
    // A key cuts its group the same way, and a format too long to wrap in
    // place is wrapped all the same.
    EXPECT_EQ(LocSystem::buildKey("K", "%s", longValue.c_str()), "$$K" + group + "$$");
    const String longFormat = String(300, 'y') + " %d";
    EXPECT_EQ(LocSystem::buildKey("K", longFormat.c_str(), 4), "$$K~<" + String(300, 'y') + "@@4@@>~$$");

    // Appended to a text, a key is the one buildKey gives, cut the same way.
    String text = "Odo ";
    LocSystem::appendKey(text, "K", "%s %d", "Rat", 5);
    EXPECT_EQ(text, "Odo $$K~<Rat@@5@@>~$$");
    LocSystem::appendKey(text, "L", nullptr);
    EXPECT_EQ(text, "Odo $$K~<Rat@@5@@>~$$$$L$$");
    text.clear();
    LocSystem::appendKey(text, "K", "%s", longValue.c_str());
    EXPECT_EQ(text, LocSystem::buildKey("K", "%s", longValue.c_str()));
}

TEST(LocHashTest, NameHashFoldsCaseSimpleHashDoesNot)
{
    struct Case {
        const char* name;
        uint32_t nameHashValue;
        uint32_t simpleHashValue;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 294, 294},
        {"ABC", 294, 198},
        {"a/Z", 97 + 47 + 122, 97 + 47 + 90},
        {"\xff", uint32_t(-1), uint32_t(-1)},  // bytes count as signed
        {"a\x80", uint32_t(97 - 128), uint32_t(97 - 128)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameHash(c.name), c.nameHashValue) << c.name;
        EXPECT_EQ(simpleHash(c.name), c.simpleHashValue) << c.name;
    }
}

TEST(LocConsoleTest, ConsoleShowsTranslatedLines)
{
    filetest::TempFolder user;
    LocHarness harness(fixtures + "/good", false);
    FileSystem::instance()->setDirectory(DirWritableUser, user.path());
    DebugSystem::create();
    LogSystemBase::install(new LogSystem());
    DebugSystem::instance()->init();
    harness.loc()->registerCommands();

    DebugSystem::instance()->print("$$Died~<Rat@@3@@>~$$\n");
    const LinkedList<String>& lines = DebugSystem::instance()->getConsoleLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(static_cast<const std::string&>(lines.front()).find("Rat died after 3 hits"), std::string::npos)
        << lines.front();

    LogSystemBase::destroy();
    DebugSystem::destroy();
}

}

namespace {

// Files the language definition does not name load in reverse order of their
// names ignoring case, whether they lie on disk or in an archive; the first
// text of a key wins. A sort by bytes would put every capital first.
TEST(LocSystemFileOrderTest, UnnamedFilesLoadInReverseOrderIgnoringCaseFromDiskAndArchive)
{
    filetest::TempFolder root;
    const std::string assets = root / "Assets";
    filetest::writeFile(assets + "/Loc/English/layoutMac.loc", "AddRankEndings 1\n");
    filetest::writeFile(assets + "/Loc/English/beta.trn", "Same \"beta\"\nFromBeta b\n");
    filetest::writeFile(assets + "/Loc/English/Zeta.trn", "Same \"Zeta\"\n");
    ASSERT_TRUE(filetest::makeZip(assets + "/mod.zip", {{"Loc/English/Alpha.trn", "Same \"Alpha\"\nFromAlpha a\n"},
                                                        {"Loc/English/delta.trn", "Same \"delta\"\n"},
                                                        {"Loc/English/notes.txt", "Same \"notes\"\n"}}));
    LocHarness harness(assets, false);
    FileSystem::instance()->mountArchives();
    LocSystem* loc = harness.loc();
    loc->registerCommands();

    EXPECT_EQ(loc->getTranslationFiles(), (Array<String>{"Zeta.trn", "delta.trn", "beta.trn", "Alpha.trn"}));
    EXPECT_EQ(harness.translate("$$Same$$"), "Zeta");
    EXPECT_EQ(harness.translate("$$FromAlpha$$ $$FromBeta$$"), "a b");
}

// A person's title is appended straight after the name (the key builder puts
// no blank between them), so the shipped English texts bring their own.
TEST(LocShippedTextsTest, ATitleReadsApartFromTheNameBeforeIt)
{
    LocHarness harness{std::string(quellmoor_test::sourceDir()) + "/Assets"};
    String steward = "Odo";
    LocSystem::appendKey(steward, "NpcTitle", "%s", "$$NpcTypeSteward$$");
    EXPECT_EQ(harness.translate(steward), "Odo the Steward");
    String recruit = "Iverin";
    LocSystem::appendKey(recruit, "RecruitTitle", "%d%s %s", 3, "rd", "Warden");
    EXPECT_EQ(harness.translate(recruit), "Iverin, 3rd level Warden");
}

}  // namespace
