// The program's window draws every frame: a picture of the display taken
// from outside the program (xwd) shows the window in the clear colour with
// the cursor on it (the menus are not drawn). The program gets a display of
// its own with a white root window, so that nothing else on a shared display
// can stand in its place.

#include <gtest/gtest.h>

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

#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using quellmoor_test::OwnDisplay;
using quellmoor_test::Picture;
using quellmoor_test::SavedVariable;
using quellmoor_test::onPath;
using quellmoor_test::readXwd;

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
    quellmoor_test::WindowBox box;
    if (!quellmoor_test::findWindowBox(picture, box))
        return look;
    look.width = box.width;
    look.height = box.height;
    for (int y = box.top; y < box.top + box.height; ++y)
        for (int x = box.left; x < box.left + box.width; ++x) {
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
