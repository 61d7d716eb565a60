// Starts the real program over a copy of the starter assets with damaged or
// hostile files added, and checks what it reports and where.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

namespace fs = std::filesystem;

using quellmoor_test::ProgramRun;

// The program run from a folder holding a copy of Assets/ and User/, with
// its writable folders under dataHome.
ProgramRun runIn(const std::string& base, const std::string& dataHome, const std::vector<std::string>& lines)
{
    return quellmoor_test::runProgram({base, dataHome, base + "/stderr.txt"}, lines);
}

struct DamageCase {
    const char* label;
    std::function<void(const std::string& assets)> damage;
    std::vector<std::string> expected;  // in log.txt
};

TEST(DamagedAssetsTest, DamageIsReportedInTheLogAndStartUpGoesOn)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    const DamageCase cases[] = {
        // Archives are mounted before the log opens; their lines still reach it.
        {"garbage archive",
         [](const std::string& assets) { filetest::writeFile(assets + "/zz.zip", "not an archive at all"); },
         {"Could not open archive ", "/Assets/zz.zip"}},
        {"archive whose count lies",
         [](const std::string& assets) {
             filetest::makeZip(assets + "/mod.zip", {{"Names/a.txt", "aaa"}, {"Names/b.txt", "bbb"}});
             std::string bytes = filetest::readFile(assets + "/mod.zip");
             filetest::patchRecords(bytes, 0x06054b50, 8, 0x00090009);
             filetest::writeFile(assets + "/mod.zip", bytes);
         },
         {"is damaged after 2 members; those are kept"}},
        // A mod's translation file named like the shipped one in other case
        // is listed once, as the read order finds it, and said so.
        {"translation named in other case",
         [](const std::string& assets) {
             filetest::makeZip(assets + "/mod.zip", {{"Loc/English/EN.TRN", "Ok \"from the mod\"\n"}});
         },
         {"EN.TRN is not read: en.trn has the same name ignoring case"}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        filetest::TempFolder base;
        fs::copy(std::string(quellmoor_test::sourceDir()) + "/Assets", base / "Assets", fs::copy_options::recursive);
        fs::copy(std::string(quellmoor_test::sourceDir()) + "/User", base / "User", fs::copy_options::recursive);
        c.damage(base / "Assets");
        const ProgramRun outcome = runIn(base.path(), base / "data", {"+quit"});
        EXPECT_EQ(outcome.status, 0);
        for (const std::string& text : c.expected)
            EXPECT_NE(outcome.log.find(text), std::string::npos) << text << "\n" << outcome.log;
    }
}

// Damaged text assets the program reads at start-up: each is told once in
// the log with its path and what is wrong, and the program runs on as if
// the file were missing.
TEST(DamagedAssetsTest, DamagedTextAssetsAreToldOnceByPath)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    filetest::TempFolder base;
    fs::copy(std::string(quellmoor_test::sourceDir()) + "/Assets", base / "Assets", fs::copy_options::recursive);
    fs::copy(std::string(quellmoor_test::sourceDir()) + "/User", base / "User", fs::copy_options::recursive);
    const std::string assets = base / "Assets";
    const std::string font = filetest::readFile(assets + "/Fonts/default.fnt");
    filetest::writeFile(assets + "/Fonts/default.fnt", font.substr(0, 11));
    const std::string hud = filetest::readFile(assets + "/UI/GameHud.mnu");
    // Cut inside the first quoted value (the comments at the top hold quotes too).
    filetest::writeFile(assets + "/UI/GameHud.mnu", hud.substr(0, hud.find(" \"$$") + 4));
    filetest::writeFile(assets + "/Shaders/StarterArt.sdr", std::string(200000, '{'));
    const std::string town = filetest::readFile(assets + "/Shaders/GroundTown.sdr");
    filetest::writeFile(assets + "/Shaders/GroundTown.sdr", town.substr(0, town.size() / 3));
    const ProgramRun outcome = runIn(base.path(), base / "data", {"+quit"});
    EXPECT_EQ(outcome.status, 0);
    const char* expected[] = {
        "Font Fonts/default.fnt is damaged and was not loaded: ",
        "Menu UI/GameHud.mnu is damaged and was not loaded: ",
        "Shader file Shaders/StarterArt.sdr is damaged and was not read: a token longer than 4096",
        "Shader file Shaders/GroundTown.sdr is damaged and was not read: ",
    };
    for (const char* text : expected) {
        const size_t first = outcome.log.find(text);
        EXPECT_NE(first, std::string::npos) << text << "\n" << outcome.log;
        if (first != std::string::npos) {
            EXPECT_EQ(outcome.log.find(text, first + 1), std::string::npos) << "told twice: " << text;
        }
    }
}

// Where no user folder can be made, neither the log nor the settings can be
// written: the error output says so once, and the program runs on.
TEST(DamagedAssetsTest, UnwritableUserFolderIsSaidOnceOnTheErrorOutput)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    filetest::TempFolder base;
    fs::copy(std::string(quellmoor_test::sourceDir()) + "/Assets", base / "Assets", fs::copy_options::recursive);
    fs::copy(std::string(quellmoor_test::sourceDir()) + "/User", base / "User", fs::copy_options::recursive);
    filetest::writeFile(base / "data", "a file where the data folder should be");
    const ProgramRun outcome = runIn(base.path(), base / "data", {"+setUserVar scratch 1", "+quit"});
    EXPECT_EQ(outcome.status, 0);
    const std::string line = "Cannot write log.txt in " + (base / "data") + "/Quellmoor/User";
    const size_t first = outcome.errors.find(line);
    ASSERT_NE(first, std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.errors.find(line, first + 1), std::string::npos) << outcome.errors;
}

}
