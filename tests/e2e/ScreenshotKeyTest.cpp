// The screenshot key, pressed on the program's window as a player presses
// it, saves a picture of the window in the user folder: a PNG of the view
// that shows the frame (the clear colour and the cursor), not one colour.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render/ImageFiles.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// An Xvfb display of the test's own, ended with it.
class ScreenshotDisplay {
public:
    ScreenshotDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                         "1024x768x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        // Xvfb writes its display number once it takes clients.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~ScreenshotDisplay()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(ScreenshotKey, F12SavesAPictureOfTheWindow)
{
    if (!onPath("Xvfb") || !onPath("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ScreenshotDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // The program finds the display through these; they are put back after.
    const char* oldDisplay = getenv("DISPLAY");
    const std::string savedDisplay = oldDisplay ? oldDisplay : "";
    const char* oldWayland = getenv("WAYLAND_DISPLAY");
    const std::string savedWayland = oldWayland ? oldWayland : "";
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    char pattern[] = "/tmp/quellmoor-screenshot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path home = pattern;
    const std::string userFolder = (home / "Quellmoor/User").string();
    const std::string logPath = userFolder + "/log.txt";
    const std::string shot = userFolder + "/Screenshots/ss0000.png";

    // Once frames run, the pointer goes over the window (keys follow the
    // pointer on a display with no window manager) and F12 is pressed until
    // the program tells of the file: a loaded machine maps the window late.
    std::atomic<bool> done {false};
    std::thread player([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (std::chrono::steady_clock::now() < deadline &&
               quellmoor_test::readProgramFile(logPath).find("Profiling Frame Data") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (std::chrono::steady_clock::now() < deadline &&
               quellmoor_test::readProgramFile(logPath).find("Screenshot saved at") == std::string::npos) {
            std::system("xdotool mousemove 500 380 sleep 0.2 key F12 >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        done = true;
    });
    quellmoor_test::ProgramTermination termination;
    termination.afterMs = 0;
    termination.ready = [&] { return done.load(); };
    const quellmoor_test::ProgramRun run = quellmoor_test::runProgram(
        {QUELLMOOR_SOURCE_DIR, home.string(), (home / "stderr.txt").string()},
        {"+setUserVar ui_hardwareCursor 0", "+setUserVar profile 2", "+setUserVar r_screenshotType 1"}, true,
        termination);
    player.join();
    if (savedDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (!savedWayland.empty())
        setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
    EXPECT_EQ(run.status, 0) << run.errors;

    EXPECT_NE(run.log.find("Screenshot saved at " + shot), std::string::npos)
        << run.log.substr(run.log.size() > 3000 ? run.log.size() - 3000 : 0);
    const std::string bytes = quellmoor_test::readProgramFile(shot);
    RgbImage image;
    ASSERT_TRUE(decodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image)) << shot;
    // The 800 by 600 window less two pixels each way.
    EXPECT_EQ(image.width, 798);
    EXPECT_EQ(image.height, 598);
    std::set<uint32_t> colours;
    const size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = image.pixels.get() + i * 3;
        colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    // The black clear colour and something drawn on it (the menus, the cursor).
    EXPECT_GE(colours.size(), 2u);
    EXPECT_TRUE(colours.count(0));
    fs::remove_all(home);
}

}  // namespace
