// Starts the real program over a copy of the starter assets with damaged or
// hostile files added, and checks what it reports and where.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/FileTestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string log;
    std::string errors;  // the error output
};

// The program run from a folder holding a copy of Assets/ and User/, with
// its writable folders under dataHome.
Outcome runProgram(const std::string& base, const std::string& dataHome, const std::vector<std::string>& lines)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0)
            env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + dataHome);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {QUELLMOOR_PROGRAM};
    args.insert(args.end(), lines.begin(), lines.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string errPath = base + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, base.c_str());
    Outcome outcome;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    if (rc != 0)
        return outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "program did not end within 60 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.log = filetest::readFile(dataHome + "/Quellmoor/User/log.txt");
    outcome.errors = filetest::readFile(errPath);
    return outcome;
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
        fs::copy(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets", base / "Assets", fs::copy_options::recursive);
        fs::copy(std::string(QUELLMOOR_SOURCE_DIR) + "/User", base / "User", fs::copy_options::recursive);
        c.damage(base / "Assets");
        const Outcome outcome = runProgram(base.path(), base / "data", {"+quit"});
        EXPECT_EQ(outcome.status, 0);
        for (const std::string& text : c.expected)
            EXPECT_NE(outcome.log.find(text), std::string::npos) << text << "\n" << outcome.log;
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
    fs::copy(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets", base / "Assets", fs::copy_options::recursive);
    fs::copy(std::string(QUELLMOOR_SOURCE_DIR) + "/User", base / "User", fs::copy_options::recursive);
    filetest::writeFile(base / "data", "a file where the data folder should be");
    const Outcome outcome = runProgram(base.path(), base / "data", {"+setUserVar scratch 1", "+quit"});
    EXPECT_EQ(outcome.status, 0);
    const std::string line = "Cannot write log.txt in " + (base / "data") + "/Quellmoor/User";
    const size_t first = outcome.errors.find(line);
    ASSERT_NE(first, std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.errors.find(line, first + 1), std::string::npos) << outcome.errors;
}

}
