// The program opens on the main menu of the starter menu files: a picture of
// the display taken from outside shows the menu's entries, and a click on
// "Quit" with the real pointer ends the program. It gets a display of its
// own with a white root window.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

class Display {
public:
    Display()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                         "1024x768x24", "-wr", "-nolisten", "tcp"};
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
        std::string number;
        char c = 0;
        while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (rc != 0)
            pid_ = -1;
        else if (!number.empty())
            name_ = ":" + number;
    }
    ~Display()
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

uint32_t bigEndian(const std::string& d, size_t at)
{
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint32_t(uint8_t(d[at + 3]));
}

// The window (what is not the white root) and its non-black pixels by row.
struct WindowPicture {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> litInRow;
};

bool readWindow(const std::string& data, WindowPicture& out)
{
    if (data.size() < 100)
        return false;
    const uint32_t header = bigEndian(data, 0), width = bigEndian(data, 16), height = bigEndian(data, 20);
    const uint32_t bytesPerPixel = bigEndian(data, 44) / 8, bytesPerLine = bigEndian(data, 48);
    const size_t first = size_t(header) + size_t(bigEndian(data, 76)) * 12;
    if (bytesPerPixel < 3 || width > 8192 || height > 8192 || first + size_t(bytesPerLine) * height > data.size())
        return false;
    auto pixel = [&](uint32_t x, uint32_t y) {
        const size_t at = first + size_t(y) * bytesPerLine + size_t(x) * bytesPerPixel;
        return uint32_t(uint8_t(data[at])) | uint32_t(uint8_t(data[at + 1])) << 8 | uint32_t(uint8_t(data[at + 2])) << 16;
    };
    int left = int(width), top = int(height), right = -1, bottom = -1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (pixel(x, y) != 0xffffffu) {
                left = std::min(left, int(x));
                top = std::min(top, int(y));
                right = std::max(right, int(x));
                bottom = std::max(bottom, int(y));
            }
    if (right < 0)
        return false;
    out = WindowPicture{left, top, right - left + 1, bottom - top + 1, {}};
    for (int y = top; y <= bottom; ++y) {
        int lit = 0;
        for (int x = left; x <= right; ++x)
            lit += pixel(uint32_t(x), uint32_t(y)) != 0 ? 1 : 0;
        out.litInRow.push_back(lit);
    }
    return true;
}

TEST(MainMenu, ShowsTheMainMenuAndQuitEndsTheProgram)
{
    if (!onPath("Xvfb") || !onPath("xwd") || !onPath("xdotool"))
        GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
    const char* oldDisplay = getenv("DISPLAY");
    const std::string savedDisplay = oldDisplay ? oldDisplay : "";
    Display display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);

    char pattern[] = "/tmp/quellmoor-mainmenu-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path home = pattern;
    const std::string picturePath = (home / "screen.xwd").string();
    const std::string logPath = (home / "Quellmoor/User/log.txt").string();

    std::atomic<bool> clicked {false};
    WindowPicture picture;
    bool pictureRead = false;
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        while (std::chrono::steady_clock::now() < deadline &&
               quellmoor_test::readProgramFile(logPath).find("Profiling Frame Data") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A few frames more, so the fonts have loaded.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (std::system(("xwd -root -silent -out '" + picturePath + "'").c_str()) == 0)
            pictureRead = readWindow(quellmoor_test::readProgramFile(picturePath), picture);
        // The label "Quit" stands at (240..400, 335..367) of the 640 by 480 interface space.
        const int x = pictureRead ? picture.left + 320 * picture.width / 640 : 512;
        const int y = pictureRead ? picture.top + 351 * picture.height / 480 : 523;
        std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.5 click 1").c_str());
        clicked = true;
    });
    // No termination: only the click can end it before the run's time-out.
    const quellmoor_test::ProgramRun run = quellmoor_test::runProgram(
        {QUELLMOOR_SOURCE_DIR, home.string(), (home / "stderr.txt").string()},
        {"+setUserVar ui_hardwareCursor 0", "+setUserVar profile 2"}, true);
    user.join();
    if (savedDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", savedDisplay.c_str(), 1);

    EXPECT_TRUE(clicked.load());
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(pictureRead) << "no picture of the window";
    EXPECT_EQ(picture.width, 800);
    EXPECT_EQ(picture.height, 600);
    // The four entries' band of the menu (interface rows 200 to 367) is drawn on.
    int lit = 0;
    for (int uiY = 200; uiY <= 367; ++uiY)
        lit += picture.litInRow[size_t(uiY * picture.height / 480)];
    EXPECT_GT(lit, 2000);
    fs::remove_all(home);
}

}  // namespace
