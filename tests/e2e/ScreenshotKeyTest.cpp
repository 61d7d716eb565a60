// The screenshot key, pressed on the program's window as a player presses
// it, saves a picture of the window in the user folder: a PNG of the view
// that shows the frame (the clear colour and the cursor), not one colour.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render/ImageFiles.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

// A display with a black root: the window's edges need not be found.
class ScreenshotKey : public quellmoor_test::ProgramWindowTest {
protected:
    ScreenshotKey() : ProgramWindowTest({"Xvfb", "xdotool"}, false) {}
};

TEST_F(ScreenshotKey, F12SavesAPictureOfTheWindow)
{
    const std::string shot = (userFolder() / "Screenshots/ss0000.png").string();

    // Once frames run, the pointer goes over the window (keys follow the
    // pointer on a display with no window manager) and F12 is pressed until
    // the program tells of the file: a loaded machine maps the window late.
    std::atomic<bool> done{false};
    std::thread player([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        waitForLog("Profiling Frame Data", 50.0);
        while (std::chrono::steady_clock::now() < deadline && log().find("Screenshot saved at") == std::string::npos) {
            std::system("xdotool mousemove 500 380 sleep 0.2 key F12 >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        done = true;
    });
    quellmoor_test::ProgramTermination termination;
    termination.afterMs = 0;
    termination.ready = [&] { return done.load(); };
    const quellmoor_test::ProgramRun run = runInWindow({"+setUserVar r_screenshotType 1"}, termination);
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
}

}  // namespace
