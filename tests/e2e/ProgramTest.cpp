// Starts the real program with a temporary user folder, runs console lines
// from its command line and checks what it wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

using RunResult = quellmoor_test::ProgramRun;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program opens a window; the test command runs it under a virtual display.
        if (needsDisplay_ && !displayAvailable())
            GTEST_SKIP() << "no X display";
        char pattern[] = "/tmp/quellmoor-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dataHome_ = pattern;
    }
    void TearDown() override { fs::remove_all(dataHome_); }

    fs::path userFolder() const { return dataHome_ / "Quellmoor" / "User"; }

    static std::string readFile(const fs::path& path) { return quellmoor_test::readProgramFile(path.string()); }

    static bool displayAvailable()
    {
        const char* display = getenv("DISPLAY");
        return display && *display;
    }

    // withDisplay false hides the display; termination says when SIGTERM is sent, if ever.
    RunResult run(const std::vector<std::string>& args, bool withDisplay = true,
                  const quellmoor_test::ProgramTermination& termination = {})
    {
        return quellmoor_test::runProgram({quellmoor_test::sourceDir(), dataHome_.string(),
                                           (dataHome_ / "stderr.txt").string()},
                                          args, withDisplay, termination);
    }

    fs::path dataHome_;
    bool needsDisplay_ = true;
};

// One run of the program: its arguments, what is set up before it, how it
// must end and what its log, stderr or user.cfg must and must not hold.
struct RunCase {
    const char* name;
    std::vector<std::string> args;
    // Files written under the user's data folder first (its assets are searched
    // before the game's): relative path and a change to the game's own file
    // of that name (or, when there is none, the whole text).
    std::vector<std::pair<std::string, std::function<std::string(std::string)>>> files = {};
    bool withDisplay = true;
    quellmoor_test::ProgramTermination terminate = {};
    int status = 0;
    std::vector<std::string> logHas = {};
    std::vector<std::string> logLacks = {};
    std::vector<std::string> stderrHas = {};
    std::vector<std::string> userConfigLacks = {};
    std::vector<std::string> outputHas = {};
};

// Names the case in the test's name and in messages.
void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

// The game's file of that name with text inserted after the first occurrence of after.
std::function<std::string(std::string)> inserting(std::string after, std::string text)
{
    return [after, text](std::string original) {
        const size_t at = original.find(after);
        return at == std::string::npos ? original : original.insert(at + after.size(), text);
    };
}

std::function<std::string(std::string)> replacing(std::string text)
{
    return [text](std::string) { return text; };
}

std::vector<std::string> manyLines(int count, const std::string& line)
{
    return std::vector<std::string>(size_t(count), line);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> errorWords = {"rror", "arning", "nknown", "issing", "ouldn't", "not found"};

const RunCase runCases[] = {
    {.name = "QuitEndsCleanlyAndLeavesTheLog",
     .args = {"+quit"},
     // The log itself stays open until the debug console goes, after the statistics.
     .logHas = {"Writable user dir - {userFolder}", "File System Stats", "File log.txt still open"}},
    {.name = "StarterContentLoadsWithoutComplaint",
     .args = {"+quit"},
     .logHas = {"Version 1.025\n"},
     .logLacks = errorWords},
    {.name = "WithoutADisplayItFailsWithAMessage",
     .args = {"+quit"},
     .withDisplay = false,
     .status = 1,
     .logHas = {"Couldn't open a window"},
     .stderrHas = {"Couldn't open a window"}},
    {.name = "DatabaseOfAnotherVersionEndsTheProgram",
     .args = {"+quit"},
     .files = {{"Quellmoor/Assets/Database/core.gdb", replacing("GameSystem\n{\n    Version \"0.900\"\n}\n")}},
     .withDisplay = false,
     .status = 1,
     .logHas = {"Version mismatch!"},
     .stderrHas = {"Version mismatch!"}},
    // Each usage line ends its own line in log.txt.
    {.name = "HelpPrintsTheUsageLine",
     .args = {"+help help", "+quit"},
     .logHas = {"help string commandName (opt) - Gives general help or help on commands\n"}},
    {.name = "ListsCommandsAndVariables",
     .args = {"+printcommands", "+printvars", "+quit"},
     .logHas = {" Commands\n", "\nquit - Quits the game\n", "\ntryAutoStart - Tries to auto start the world\n",
                " Vars\n", "developer - 1\n"}},
    // The answers of the command line's own lines reach the terminal too.
    {.name = "CommandLineAnswersReachTheTerminal",
     .args = {"+help help", "+printvars", "+quit"},
     .outputHas = {"help string commandName (opt) - Gives general help or help on commands\n", " Vars\n",
                   "developer - 1\n"}},
    // A line naming a variable works as it does typed in the console.
    {.name = "LinesNamingAVariableSetAndShowIt",
     .args = {"+fps 1", "+PlayerName Orla", "+fps", "+quit"},
     .logHas = {"fps - 1\n"},
     .logLacks = {"Unknown command"},
     .outputHas = {"fps - 1\n"}},
    {.name = "ArgumentsWithoutPlusJoinTheLineBefore",
     .args = {"+setUserVar", "WorldName", "Low Fens", "+printvars", "+quit"},
     .logHas = {"WorldName - Low Fens\n"}},
    // A start that is neither "client" nor "both" only remembers the character.
    {.name = "ResumeAndStartKeepTheCharacterName",
     .args = {"+setUserVar PlayerName Orla", "+start server 0 0", "+printvars", "+quit"},
     .logHas = {"resumeGameChar - Orla\n"}},
    {.name = "LoggedKeysAreTranslated",
     .args = {"+setUserVar shownTime \"5 $$Seconds$$\"", "+reloadTranslations", "+printvars", "+quit"},
     .logHas = {"shownTime - 5 seconds\n"}},
    {.name = "PrintsTheMemoryTable",
     .args = {"+printmem", "+quit"},
     .logHas = {"Memory System Stats\n", "Type - General\n", "Type - Music\n", "total memory - "},
     // The definition files were read into blocks counted as General.
     .logLacks = {"Type - General\nBytes allocated : 0\nMax bytes allocated : 0\n"}},
    {.name = "ProfilesFramesAndStopsCleanlyOnTerminate",
     .args = {"+setUserVar profile 2"},
     .terminate = {.logHas = "Profiling Frame Data\n  Total - "},
     .logHas = {"Profiling Frame Data\n  Total - ", "UserVar System Stats"}},
    {.name = "UnknownScriptedCommandIsReported",
     .args = {"+noSuchCommand 1 2", "+quit"},
     .logHas = {"Unknown command - noSuchCommand 1 2\n"},
     .outputHas = {"Unknown command - noSuchCommand 1 2\n"}},

    // Damaged and extreme input.
    {.name = "StrayControlByteInADefinitionFileCostsNothingButAWarning",
     .args = {"+quit"},
     .files = {{"Quellmoor/Assets/Database/core.gdb", inserting("GameSystem\n{\n", "    \f\n")}},
     .logHas = {"Version 1.025\n", "Database file Database/core.gdb: control byte 0x0C on line "}},
    {.name = "HugeLevelCapIsClamped",
     .args = {"+quit"},
     .files = {{"Quellmoor/Assets/Database/core.gdb", inserting("GameSystem\n{\n", "    MaxLevel 2000000000\n")}},
     .logHas = {"Database entry GameSystem: MaxLevel 2000000000 is above its maximum 1000; 1000 is used\n"}},
    {.name = "FloatArithmeticOnVariablesStaysFinite",
     .args = {"+setUserVar volume 1", "+addFloatUserVar volume 1e39", "+addFloatUserVar volume -1e39",
              "+addFloatUserVar volume -1e39", "+printvars", "+quit"},
     .logHas = {"volume - -340282346638528859811704183484516925440.000000\n"},
     .logLacks = {"volume - nan", "volume - -nan", "volume - inf", "volume - -inf"}},
    {.name = "ValueThatCannotBeWrittenExactlyIsNotSaved",
     // An unclosed quote reads to the end of the line, backslash included.
     .args = {"+setUserVar PlayerName \"Brisk Tamsin\\", "+quit"},
     .logHas = {"PlayerName is not saved in user.cfg: its value can't be written so that it reads back the same\n"},
     .userConfigLacks = {"Brisk"}},
    // The lines would run for half a minute; the system's quit stops them, and the last never runs.
    {.name = "TerminateIsHonouredBetweenScriptedLines",
     .args = manyLines(6000, "+reloadTranslations") + std::vector<std::string>{"+printvars"},
     .terminate = {.afterMs = 2000, .logHas = ""},
     .logHas = {"UserVar System Stats"},
     .logLacks = {" Vars\n"}},
};

class ProgramRunTest : public ProgramTest, public ::testing::WithParamInterface<RunCase> {
protected:
    ProgramRunTest() { needsDisplay_ = GetParam().withDisplay; }
};

TEST_P(ProgramRunTest, EndsAsExpectedAndLogsWhatItShould)
{
    const RunCase& c = GetParam();
    for (const auto& [path, make] : c.files) {
        const fs::path target = dataHome_ / path;
        fs::create_directories(target.parent_path());
        const std::string game = path.substr(path.find("/Assets/") + 1);
        std::ofstream(target, std::ios::binary) << make(readFile(fs::path(quellmoor_test::sourceDir()) / game));
    }
    RunResult r = run(c.args, c.withDisplay, c.terminate);
    EXPECT_EQ(r.status, c.status) << r.errors;
    for (std::string text : c.logHas) {
        if (const size_t at = text.find("{userFolder}"); at != std::string::npos)
            text.replace(at, 12, userFolder().string());
        EXPECT_NE(r.log.find(text), std::string::npos) << text << " not in:\n" << r.log.substr(0, 20000);
    }
    for (const std::string& text : c.logLacks)
        EXPECT_EQ(r.log.find(text), std::string::npos) << text << " in:\n" << r.log.substr(0, 20000);
    for (const std::string& text : c.stderrHas)
        EXPECT_NE(r.errors.find(text), std::string::npos) << text << " not in:\n" << r.errors;
    for (const std::string& text : c.outputHas)
        EXPECT_NE(r.output.find(text), std::string::npos) << text << " not in:\n" << r.output.substr(0, 20000);
    const std::string userConfig = readFile(userFolder() / "user.cfg");
    for (const std::string& text : c.userConfigLacks)
        EXPECT_EQ(userConfig.find(text), std::string::npos) << text << " in:\n" << userConfig;
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramRunTest, ::testing::ValuesIn(runCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, SavedVariableComesBackOnTheNextStart)
{
    RunResult first = run({"+setUserVar PlayerName \"Brisk Tamsin\"", "+setUserVar scratch 7", "+quit"});
    EXPECT_EQ(first.status, 0) << first.errors;
    std::string userCfg = readFile(userFolder() / "user.cfg");
    EXPECT_NE(userCfg.find("PlayerName \"Brisk Tamsin\"\n"), std::string::npos) << userCfg;
    EXPECT_EQ(userCfg.find("scratch"), std::string::npos) << "only Save variables belong in user.cfg";

    RunResult second = run({"+printvars", "+quit"});
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.log.find("PlayerName - Brisk Tamsin\n"), std::string::npos) << second.log;
    EXPECT_EQ(second.log.find("scratch - 7"), std::string::npos);
}

TEST_F(ProgramTest, VideoSettingsComeBackOnTheNextStart)
{
    RunResult first = run({"+r_width 640", "+setUserVar r_height 480", "+quit"});
    EXPECT_EQ(first.status, 0) << first.errors;
    const std::string userCfg = readFile(userFolder() / "user.cfg");
    EXPECT_NE(userCfg.find("r_width 640\n"), std::string::npos) << userCfg;
    EXPECT_NE(userCfg.find("r_height 480\n"), std::string::npos) << userCfg;

    RunResult second = run({"+printvars", "+quit"});
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.log.find("r_width - 640\n"), std::string::npos) << second.log;
    EXPECT_NE(second.log.find("r_height - 480\n"), std::string::npos) << second.log;
}

TEST_F(ProgramTest, GeneratesNamesFromASeedFile)
{
    RunResult r = run({"+generateNames male 5", "+quit"});
    EXPECT_EQ(r.status, 0) << r.errors;
    // Generated names are plain lower-case words, one a line; nothing else
    // the program logs looks like that.
    int count = 0;
    std::stringstream lines(r.log);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            ++count;
    EXPECT_EQ(count, 5) << r.log;
}

TEST_F(ProgramTest, RandomModifiersAndEnchantmentsAreLogged)
{
    RunResult r = run({"+randomModifier 10 3", "+randomEnchantment 20 2", "+quit"});
    EXPECT_EQ(r.status, 0) << r.errors;
    auto count = [&r](const std::string& text) {
        int n = 0;
        for (size_t at = r.log.find(text); at != std::string::npos; at = r.log.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\tMagicModifier\t") + count("Couldn't find a modifier!"), 3) << r.log;
    EXPECT_EQ(count("\tEnhancement\t") + count("Couldn't find an enchantment!"), 2) << r.log;
    // The starter modifiers cover level 10 and the starter enhancements level 20.
    EXPECT_EQ(count("\tMagicModifier\t"), 3) << r.log;
    EXPECT_EQ(count("\tEnhancement\t"), 2) << r.log;
}

}  // namespace
