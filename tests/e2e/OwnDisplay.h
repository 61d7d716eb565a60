#pragma once
// What the tests that look at the program's window share: a virtual X
// display of the test's own (ended with it), the environment put back as it
// was, pictures of the display taken from outside with xwd, and a fixture
// that runs the real program on such a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/e2e/ProgramRun.h"

namespace quellmoor_test {

inline bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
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
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string value_;
};

// An Xvfb display of 1024 by 768 of the test's own. With a white root
// window the program's window is whatever is not white.
class OwnDisplay {
public:
    explicit OwnDisplay(bool whiteRoot = true)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24"};
        if (whiteRoot)
            args.push_back("-wr");
        args.push_back("-nolisten");
        args.push_back("tcp");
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
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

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

inline uint32_t bigEndian(const std::string& data, size_t at)
{
    return uint32_t(uint8_t(data[at])) << 24 | uint32_t(uint8_t(data[at + 1])) << 16 |
           uint32_t(uint8_t(data[at + 2])) << 8 | uint32_t(uint8_t(data[at + 3]));
}

// A 24-bit true-colour xwd file of 3 or 4 bytes a pixel.
inline bool readXwd(const std::string& data, Picture& picture)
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

// Where the program's window lies on a display with a white root: the box
// around what is not white. False when the picture is all white.
struct WindowBox {
    int left = 0, top = 0, width = 0, height = 0;
};

inline bool findWindowBox(const Picture& screen, WindowBox& box)
{
    int left = screen.width, top = screen.height, right = -1, bottom = -1;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (screen.at(x, y) != 0xffffffu) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return false;
    box = WindowBox{left, top, right - left + 1, bottom - top + 1};
    return true;
}

// The program's window on a display with a white root, cut out of a
// picture of the whole display.
inline bool readWindow(const std::string& xwdData, Picture& window, WindowBox& box)
{
    Picture screen;
    if (!readXwd(xwdData, screen) || !findWindowBox(screen, box))
        return false;
    window.width = box.width;
    window.height = box.height;
    window.rgb.resize(size_t(box.width) * size_t(box.height));
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            window.rgb[size_t(y) * size_t(box.width) + size_t(x)] = screen.at(box.left + x, box.top + y);
    return true;
}

// A test that runs the real program in a window of its own: skipped when a
// tool it needs is missing; the display variables are put back after it;
// the program gets a display of its own and a data home of its own (removed
// after a passing test, kept after a failing one), and starts with the
// pointer drawn by the game, frames logged and no pause while its window
// is not the active one (a display without a window manager gives no focus).
class ProgramWindowTest : public ::testing::Test {
protected:
    explicit ProgramWindowTest(std::vector<std::string> tools = {"Xvfb", "xwd", "xdotool"}, bool whiteRoot = true)
        : tools_(std::move(tools)), whiteRoot_(whiteRoot)
    {
    }

    void SetUp() override
    {
        std::string missing;
        for (const std::string& tool : tools_)
            if (!onPath(tool))
                missing += (missing.empty() ? "" : ", ") + tool;
        if (!missing.empty())
            GTEST_SKIP() << "needs " << missing;
        display_ = std::make_unique<OwnDisplay>(whiteRoot_);
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_->name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        char pattern[] = "/tmp/quellmoor-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
    }

    void TearDown() override
    {
        if (!home_.empty() && !HasFailure())
            std::filesystem::remove_all(home_);
        else if (!home_.empty())
            std::cerr << "the program's files stay in " << home_.string() << "\n";
        display_.reset();
    }

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path userFolder() const { return home_ / "Quellmoor/User"; }
    std::string log() const { return readProgramFile((userFolder() / "log.txt").string()); }

    // True once the log holds text, false after seconds.
    bool waitForLog(const std::string& text, double seconds) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // A picture of the whole display taken from outside; the window's part of it.
    bool pictureOfWindow(Picture& window, WindowBox& box) const
    {
        const std::string path = (home_ / "screen.xwd").string();
        return std::system(("xwd -root -silent -out '" + path + "'").c_str()) == 0 &&
               readWindow(readProgramFile(path), window, box);
    }

    // The program from the source folder with the common lines and then lines.
    ProgramRun runInWindow(const std::vector<std::string>& lines, const ProgramTermination& termination = {}) const
    {
        std::vector<std::string> all = {"+setUserVar ui_hardwareCursor 0", "+setUserVar profile 2",
                                        "+setUserVar pauseWhenInactive 0"};
        all.insert(all.end(), lines.begin(), lines.end());
        return runProgram({quellmoor_test::sourceDir(), home_.string(), (home_ / "stderr.txt").string()}, all, true,
                          termination);
    }

private:
    std::vector<std::string> tools_;
    bool whiteRoot_;
    SavedVariable savedDisplay_{"DISPLAY"};
    SavedVariable savedWayland_{"WAYLAND_DISPLAY"};
    std::unique_ptr<OwnDisplay> display_;
    std::filesystem::path home_;
};

}  // namespace quellmoor_test
