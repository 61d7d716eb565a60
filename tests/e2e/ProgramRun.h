#pragma once
// The real program started as a desktop would start it, with its writable
// folders under a data home of the test's own, its error output in a file
// and nothing on its input; the test waits for it to end (60 s at most,
// or what the test allows).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestPaths.h"

extern char** environ;

namespace quellmoor_test {

struct ProgramRun {
    int status = -1;     // the exit code; -1 when it did not exit normally
    std::string log;     // log.txt of its user folder
    std::string errors;  // its error output
    std::string output;  // its standard output
};

struct ProgramRunPlaces {
    std::string workingFolder;  // where Assets/ and User/ are found
    std::string dataHome;       // XDG_DATA_HOME: the user folder lies below it
    std::string errorFile;      // takes the error output
};

inline std::string readProgramFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// When the program is sent SIGTERM, as a desktop session does when it ends:
// after afterMs (>= 0), and once its log holds logHas when that is given, so
// a loaded machine that starts it slowly still sees it reach that point.
struct ProgramTermination {
    int afterMs = -1;
    std::string logHas;
    // When set, SIGTERM also waits until it answers true.
    std::function<bool()> ready = nullptr;
    // How long the run may take before it is killed and fails: a start, a
    // few clicks and an end took over 60 s on a loaded machine. Two runs in
    // one test still end within the test's own limit.
    int maxSeconds = 100;
};

// withDisplay false hides the display from it.
inline ProgramRun runProgram(const ProgramRunPlaces& places, const std::vector<std::string>& lines,
                             bool withDisplay = true, const ProgramTermination& termination = {})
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
    env.push_back("XDG_DATA_HOME=" + places.dataHome);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = {quellmoor_test::programPath()};
    args.insert(args.end(), lines.begin(), lines.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, places.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string outputFile = places.errorFile + ".out";
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, places.workingFolder.c_str());

    ProgramRun result;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
    if (rc != 0)
        return result;

    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(termination.maxSeconds);
    bool terminated = false;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const bool wantsTermination = termination.afterMs >= 0 || !termination.logHas.empty();
        if (wantsTermination && !terminated &&
            std::chrono::steady_clock::now() > started + std::chrono::milliseconds(termination.afterMs) &&
            (termination.logHas.empty() ||
             readProgramFile(places.dataHome + "/Quellmoor/User/log.txt").find(termination.logHas) !=
                 std::string::npos) &&
            (!termination.ready || termination.ready())) {
            kill(pid, SIGTERM);
            terminated = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "program did not end within " << termination.maxSeconds << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.log = readProgramFile(places.dataHome + "/Quellmoor/User/log.txt");
    result.errors = readProgramFile(places.errorFile);
    result.output = readProgramFile(outputFile);
    return result;
}

}  // namespace quellmoor_test
