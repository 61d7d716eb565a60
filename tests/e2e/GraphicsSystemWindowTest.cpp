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
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

using quellmoor_test::Picture;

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

// The window's size, its black pixels (the clear colour) and the others (the cursor).
WindowLook lookAt(const Picture& window)
{
    WindowLook look;
    look.read = true;
    look.width = window.width;
    look.height = window.height;
    for (uint32_t value : window.rgb) {
        look.black += value == 0 ? 1 : 0;
        look.lit += value != 0 ? 1 : 0;
    }
    return look;
}

class GraphicsSystemWindow : public quellmoor_test::ProgramWindowTest {
protected:
    GraphicsSystemWindow() : ProgramWindowTest({"Xvfb", "xwd"}) {}
};

TEST_F(GraphicsSystemWindow, FramesShowTheClearColourAndTheCursor)
{
    // Once frames run (the profiler logs each one), pictures from outside
    // until one shows the window as it should be: a loaded machine may map
    // the window or draw its first frames late.
    std::atomic<bool> taken{false};
    WindowLook look;
    std::thread camera([&] {
        waitForLog("Profiling Frame Data", 50.0);
        const auto lookDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Picture window;
            quellmoor_test::WindowBox box;
            if (pictureOfWindow(window, box))
                look = lookAt(window);
        } while (!look.looksRight() && std::chrono::steady_clock::now() < lookDeadline);
        taken = true;
    });
    quellmoor_test::ProgramTermination termination;
    termination.afterMs = 0;
    termination.ready = [&] { return taken.load(); };
    const quellmoor_test::ProgramRun run = runInWindow({"+setUserVar drawUI 0"}, termination);
    camera.join();
    EXPECT_EQ(run.status, 0) << run.errors << "\nlog:\n"
                             << run.log.substr(run.log.size() > 4000 ? run.log.size() - 4000 : 0);

    // 800 by 600 in the black clear colour, with the cursor image (at most
    // 32 by 32) somewhere on it.
    ASSERT_TRUE(look.read) << "no picture of the display";
    EXPECT_EQ(look.width, 800) << look;
    EXPECT_EQ(look.height, 600) << look;
    EXPECT_GT(look.black, 800 * 600 - 1000) << look;
    EXPECT_GT(look.lit, 30) << look;
    EXPECT_LT(look.lit, 1000) << look;
}

}  // namespace
