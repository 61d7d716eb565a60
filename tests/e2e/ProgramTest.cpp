// Starts the real program with a temporary user folder, runs console lines
// from its command line and checks what it wrote.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string log;
    std::string stderrText;
};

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

    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // terminateAfterMs >= 0 sends SIGTERM after that long, as a desktop
    // session does when it ends; the program must still shut down cleanly.
    static bool displayAvailable()
    {
        const char* display = getenv("DISPLAY");
        return display && *display;
    }

    RunResult run(const std::vector<std::string>& args, bool withDisplay = true, int terminateAfterMs = -1)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("XDG_DATA_HOME=", 0) == 0)
                continue;
            if (!withDisplay && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0))
                continue;
            env.push_back(entry);
        }
        env.push_back("XDG_DATA_HOME=" + dataHome_.string());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        std::vector<std::string> argStrings = {QUELLMOOR_PROGRAM};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        fs::path errPath = dataHome_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, QUELLMOOR_SOURCE_DIR);

        RunResult result;
        pid_t pid = 0;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
        if (rc != 0)
            return result;

        auto started = std::chrono::steady_clock::now();
        auto deadline = started + std::chrono::seconds(60);
        bool terminated = false;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (terminateAfterMs >= 0 && !terminated &&
                std::chrono::steady_clock::now() > started + std::chrono::milliseconds(terminateAfterMs)) {
                kill(pid, SIGTERM);
                terminated = true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "program did not end within 60 s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.log = readFile(userFolder() / "log.txt");
        result.stderrText = readFile(errPath);
        return result;
    }

    fs::path dataHome_;
    bool needsDisplay_ = true;
};

// Runs that end before a window is opened, or that show the program cannot open one.
class ProgramWithoutDisplayTest : public ProgramTest {
protected:
    ProgramWithoutDisplayTest() { needsDisplay_ = false; }
};

TEST_F(ProgramTest, QuitEndsCleanlyAndLeavesTheLog)
{
    RunResult r = run({"+quit"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    ASSERT_TRUE(fs::exists(userFolder() / "log.txt"));
    EXPECT_NE(r.log.find("Writable user dir - " + userFolder().string()), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("File System Stats"), std::string::npos);
    // The log itself stays open until the debug console goes, after the statistics.
    EXPECT_NE(r.log.find("File log.txt still open"), std::string::npos) << r.log;
}

TEST_F(ProgramTest, StarterContentLoadsWithoutComplaint)
{
    RunResult r = run({"+quit"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(r.log.find("Version 1.025\n"), std::string::npos) << r.log;
    for (const char* word : {"rror", "arning", "nknown", "issing", "ouldn't", "not found"})
        EXPECT_EQ(r.log.find(word), std::string::npos) << word << " in:\n" << r.log;
}

TEST_F(ProgramWithoutDisplayTest, WithoutADisplayItFailsWithAMessage)
{
    RunResult r = run({"+quit"}, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.stderrText.find("Couldn't open a window"), std::string::npos) << r.stderrText;
    EXPECT_NE(r.log.find("Couldn't open a window"), std::string::npos) << r.log;
}

TEST_F(ProgramWithoutDisplayTest, DatabaseOfAnotherVersionEndsTheProgram)
{
    // The user's own asset folder is searched before the game's.
    fs::path database = dataHome_ / "Quellmoor" / "Assets" / "Database";
    fs::create_directories(database);
    std::ofstream(database / "core.gdb") << "GameSystem\n{\n    Version \"0.900\"\n}\n";
    RunResult r = run({"+quit"}, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.stderrText.find("Version mismatch!"), std::string::npos) << r.stderrText;
    EXPECT_NE(r.log.find("Version mismatch!"), std::string::npos) << r.log;
}

TEST_F(ProgramTest, HelpPrintsTheUsageLine)
{
    RunResult r = run({"+help help", "+quit"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(r.log.find("help string commandName (opt) - Gives general help or help on commands"), std::string::npos)
        << r.log;
}

TEST_F(ProgramTest, ListsCommandsAndVariables)
{
    RunResult r = run({"+printcommands", "+printvars", "+quit"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(r.log.find(" Commands\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("quit - Quits the game"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("tryAutoStart - Tries to auto start the world"), std::string::npos);
    EXPECT_NE(r.log.find(" Vars\n"), std::string::npos);
    EXPECT_NE(r.log.find("developer - 1\n"), std::string::npos) << r.log;
}

TEST_F(ProgramTest, SavedVariableComesBackOnTheNextStart)
{
    RunResult first = run({"+setUserVar PlayerName \"Brisk Tamsin\"", "+setUserVar scratch 7", "+quit"});
    EXPECT_EQ(first.status, 0) << first.stderrText;
    std::string userCfg = readFile(userFolder() / "user.cfg");
    EXPECT_NE(userCfg.find("PlayerName \"Brisk Tamsin\"\n"), std::string::npos) << userCfg;
    EXPECT_EQ(userCfg.find("scratch"), std::string::npos) << "only Save variables belong in user.cfg";

    RunResult second = run({"+printvars", "+quit"});
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.log.find("PlayerName - Brisk Tamsin\n"), std::string::npos) << second.log;
    EXPECT_EQ(second.log.find("scratch - 7"), std::string::npos);
}

TEST_F(ProgramTest, ArgumentsWithoutPlusJoinTheLineBefore)
{
    RunResult r = run({"+setUserVar", "WorldName", "Low Fens", "+printvars", "+quit"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("WorldName - Low Fens\n"), std::string::npos) << r.log;
}

TEST_F(ProgramTest, ResumeAndStartKeepTheCharacterName)
{
    // A start that is neither "client" nor "both" only remembers the character.
    RunResult r = run({"+setUserVar PlayerName Orla", "+start server 0 0", "+printvars", "+quit"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("resumeGameChar - Orla\n"), std::string::npos) << r.log;
}

TEST_F(ProgramTest, GeneratesNamesFromASeedFile)
{
    RunResult r = run({"+generateNames male 5", "+quit"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    // Generated names are plain lower-case words, one a line; nothing else
    // the program logs looks like that.
    int count = 0;
    std::stringstream lines(r.log);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            ++count;
    EXPECT_EQ(count, 5) << r.log;
}

TEST_F(ProgramTest, LoggedKeysAreTranslated)
{
    RunResult r = run({"+setUserVar shownTime \"5 $$Seconds$$\"", "+reloadTranslations", "+printvars", "+quit"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(r.log.find("shownTime - 5 seconds\n"), std::string::npos) << r.log;
}

TEST_F(ProgramTest, PrintsTheMemoryTable)
{
    RunResult r = run({"+printmem", "+quit"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    for (const char* line : {"Memory System Stats\n", "Type - General\n", "Type - Music\n", "total memory - "})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << " in:\n" << r.log;
}

TEST_F(ProgramTest, ProfilesFramesAndStopsCleanlyOnTerminate)
{
    RunResult r = run({"+setUserVar profile 2"}, true, 1500);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(r.log.find("Profiling Frame Data\n  Total - "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("UserVar System Stats"), std::string::npos) << "shut-down did not run:\n" << r.log;
}

TEST_F(ProgramTest, UnknownScriptedCommandIsReported)
{
    RunResult r = run({"+noSuchCommand 1 2", "+quit"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("Unknown command - noSuchCommand 1 2"), std::string::npos) << r.log;
}

}

TEST_F(ProgramTest, RandomModifiersAndEnchantmentsAreLogged)
{
    RunResult r = run({"+randomModifier 10 3", "+randomEnchantment 20 2", "+quit"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    auto count = [&r](const std::string& text) {
        int n = 0;
        for (size_t at = r.log.find(text); at != std::string::npos; at = r.log.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\tMagicModifier\t") + count("Couldn't find a modifier!"), 3) << r.log;
    EXPECT_EQ(count("\tEnhancement\t") + count("Couldn't find an enchantment!"), 2) << r.log;
    // The starter enhancements cover level 20.
    EXPECT_EQ(count("\tEnhancement\t"), 2) << r.log;
}
