// The screenshot key, pressed on the program's window as a player presses
// it, saves a picture of the window in the user folder: a PNG of the view
// that shows the frame (the clear colour and the cursor), not one colour.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render/ImageFiles.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

TEST(ScreenshotKey, F12SavesAPictureOfTheWindow)
{
    if (!quellmoor_test::onPath("Xvfb") || !quellmoor_test::onPath("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    quellmoor_test::OwnDisplay display(false);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // The program finds the display through these; they are put back after.
    const quellmoor_test::SavedVariable savedDisplay("DISPLAY");
    const quellmoor_test::SavedVariable savedWayland("WAYLAND_DISPLAY");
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
