// The program's window draws every frame: a picture of the display taken
// from outside the program (xwd) shows the window in the clear colour with
// the cursor on it (the menus are not drawn). The program gets a display of
// its own with a white root window, so that nothing else on a shared display
// can stand in its place.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

bool onPath(const char* program)
{
    const char* path = getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

// Puts an environment variable back as it was.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name)
    {
        const char* value = getenv(name);
        had_ = value != nullptr;
        value_ = value ? value : "";
    }
    ~SavedVariable()
    {
        if (had_)
            setenv(name_, value_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string value_;
};

// A display of the test's own, ended with it.
class OwnDisplay {
public:
    OwnDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-wr",
                                         "-nolisten", "tcp"};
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
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }

    ~OwnDisplay()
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

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB

    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t bigEndian(const std::string& data, size_t at)
{
    return uint32_t(uint8_t(data[at])) << 24 | uint32_t(uint8_t(data[at + 1])) << 16 |
           uint32_t(uint8_t(data[at + 2])) << 8 | uint32_t(uint8_t(data[at + 3]));
}

// A 24-bit true-colour xwd file of 3 or 4 bytes a pixel.
bool readXwd(const std::string& data, Picture& picture)
{
    if (data.size() < 100)
        return false;
    const uint32_t headerSize = bigEndian(data, 0);
    const uint32_t width = bigEndian(data, 16);
    const uint32_t height = bigEndian(data, 20);
    const uint32_t byteOrder = bigEndian(data, 28);
    const uint32_t bitsPerPixel = bigEndian(data, 44);
    const uint32_t bytesPerLine = bigEndian(data, 48);
    const uint32_t colours = bigEndian(data, 76);
    const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    const size_t bytesPerPixel = bitsPerPixel / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width == 0 || height == 0 || width > 8192 || height > 8192 ||
        size_t(bytesPerLine) < width * bytesPerPixel || pixels + size_t(bytesPerLine) * height > data.size())
        return false;
    picture.width = int(width);
    picture.height = int(height);
    picture.rgb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = pixels + size_t(y) * bytesPerLine + size_t(x) * bytesPerPixel;
            // Blue in the low byte; LSB first stores it first.
            uint32_t value = 0;
            for (size_t b = 0; b < bytesPerPixel; ++b) {
                const uint32_t byte = uint8_t(data[at + b]);
                value |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytesPerPixel - 1 - b));
            }
            picture.rgb[size_t(y) * width + x] = value & 0xffffffu;
        }
    }
    return true;
}

// What a picture of the display shows of the program's window.
struct WindowLook {
    bool read = false;
    int width = 0;
    int height = 0;
    int black = 0;
    int lit = 0;

    bool looksRight() const
    {
        return read && width == 800 && height == 600 && black > 800 * 600 - 1000 && lit > 30 && lit < 1000;
    }
};

std::ostream& operator<<(std::ostream& out, const WindowLook& look)
{
    return out << "picture read " << look.read << ", window " << look.width << "x" << look.height << ", black "
               << look.black << ", lit " << look.lit;
}

// The window is what is not the white root: its size, its black pixels (the
// clear colour) and the others (the cursor).
WindowLook lookAt(const std::string& xwdFile)
{
    WindowLook look;
    Picture picture;
    if (!readXwd(quellmoor_test::readProgramFile(xwdFile), picture))
        return look;
    look.read = true;
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y) != 0xffffffu) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return look;
    look.width = right - left + 1;
    look.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            look.black += picture.at(x, y) == 0 ? 1 : 0;
            look.lit += picture.at(x, y) != 0 ? 1 : 0;
        }
    return look;
}

TEST(GraphicsSystemWindow, FramesShowTheClearColourAndTheCursor)
{
    if (!onPath("Xvfb") || !onPath("xwd"))
        GTEST_SKIP() << "needs Xvfb and xwd";
    // Later tests of this process keep the display they were given.
    const SavedVariable savedDisplay("DISPLAY");
    const SavedVariable savedWayland("WAYLAND_DISPLAY");
    OwnDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    char pattern[] = "/tmp/quellmoor-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path home = pattern;
    const fs::path picturePath = home / "screen.xwd";
    const std::string logPath = (home / "Quellmoor/User/log.txt").string();

    // Once frames run (the profiler logs each one), pictures from outside
    // until one shows the window as it should be: a loaded machine may map
    // the window or draw its first frames late.
    std::atomic<bool> taken {false};
    WindowLook look;
    std::thread camera([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (std::chrono::steady_clock::now() < deadline &&
               quellmoor_test::readProgramFile(logPath).find("Profiling Frame Data") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string command = "xwd -root -silent -out '" + picturePath.string() + "'";
        const auto lookDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (std::system(command.c_str()) == 0)
                look = lookAt(picturePath.string());
        } while (!look.looksRight() && std::chrono::steady_clock::now() < lookDeadline);
        taken = true;
    });
    quellmoor_test::ProgramTermination termination;
    termination.afterMs = 0;
    termination.ready = [&] { return taken.load(); };
    const quellmoor_test::ProgramRun run =
        quellmoor_test::runProgram({QUELLMOOR_SOURCE_DIR, home.string(), (home / "stderr.txt").string()},
                                   {"+setUserVar ui_hardwareCursor 0", "+setUserVar profile 2", "+setUserVar drawUI 0"}, true, termination);
    camera.join();
    EXPECT_EQ(run.status, 0) << run.errors << "\nlog:\n" << run.log.substr(run.log.size() > 4000 ? run.log.size() - 4000 : 0);

    // 800 by 600 in the black clear colour, with the cursor image (at most
    // 32 by 32) somewhere on it.
    ASSERT_TRUE(look.read) << "no picture of the display";
    EXPECT_EQ(look.width, 800) << look;
    EXPECT_EQ(look.height, 600) << look;
    EXPECT_GT(look.black, 800 * 600 - 1000) << look;
    EXPECT_GT(look.lit, 30) << look;
    EXPECT_LT(look.lit, 1000) << look;
    fs::remove_all(home);
}

}  // namespace
