// A player opens the options from the main menu with the real pointer,
// clicks the master volume's slider at three quarters and the health-bar
// check box, binds the screenshot to F5 on the key-binding menu, goes back
// and quits: user.cfg keeps all three choices. It gets a display of its own
// with a white root window.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

// The window and the lit pixels of the main menu's entries (interface rows 200 to 367).
struct Window {
    quellmoor_test::WindowBox box;
    int width = 0, height = 0;
    int litInMenuBand = 0;
};

Window measure(const quellmoor_test::Picture& picture, const quellmoor_test::WindowBox& box)
{
    Window out{box, picture.width, picture.height, 0};
    for (int uiY = 200; uiY <= 367; ++uiY) {
        const int y = uiY * picture.height / 480;
        for (int x = 0; x < picture.width; ++x)
            out.litInMenuBand += picture.at(x, y) != 0 ? 1 : 0;
    }
    return out;
}

// The value a variable has in a user.cfg text, "" when it is not there.
std::string savedValue(const std::string& config, const std::string& name)
{
    std::istringstream lines(config);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, value;
        if (words >> first >> value && first == name)
            return value;
    }
    return std::string();
}

class OptionsMenu : public quellmoor_test::ProgramWindowTest {};

TEST_F(OptionsMenu, ASliderACheckBoxAndAKeyCaptureAreKeptInUserCfg)
{
    std::atomic<bool> done{false};
    Window window;
    bool found = false;
    std::thread player([&] {
        waitForLog("Profiling Frame Data", 45.0);
        const auto lookDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            quellmoor_test::Picture picture;
            quellmoor_test::WindowBox box;
            found = pictureOfWindow(picture, box);
            if (found)
                window = measure(picture, box);
        } while (!(found && window.width == 800 && window.litInMenuBand > 2000) &&
                 std::chrono::steady_clock::now() < lookDeadline);
        // A click at a point of the 640 by 480 interface space.
        auto click = [&](int uiX, int uiY) {
            const int x = window.box.left + uiX * window.width / 640;
            const int y = window.box.top + uiY * window.height / 480;
            std::system(
                ("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.4 click 1 sleep 0.6")
                    .c_str());
        };
        click(320, 306);  // Main: Options
        click(455, 85);   // Options: the master volume's slider (290..510) at three quarters
        click(150, 212);  // Options: the health-bar check box's label
        click(210, 426);  // Options: Key bindings
        click(445, 96);   // Key bindings: Change, on the screenshot's row
        std::system("xdotool key F5 sleep 0.6");
        click(320, 428);  // Key bindings: Back
        click(430, 426);  // Options: Back
        click(320, 396);  // Main: Quit
        done = true;
    });
    // No termination: only the Quit click ends it before the run's time-out.
    const quellmoor_test::ProgramRun run = runInWindow({});
    player.join();

    EXPECT_TRUE(done.load());
    ASSERT_TRUE(found) << "no picture of the window";
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string config = quellmoor_test::readProgramFile((userFolder() / "user.cfg").string());
    const std::string volume = savedValue(config, "s_volumeMaster");
    ASSERT_FALSE(volume.empty()) << config;
    EXPECT_NEAR(std::stof(volume), 0.75f, 0.02f) << config;
    // The health bars are on by default; one click turned them off.
    EXPECT_EQ(savedValue(config, "ui_inGameHealthBars"), "0") << config;
    // Untouched switches are saved with the value they had.
    EXPECT_EQ(savedValue(config, "ui_showDamageNumbers"), "1") << config;
    EXPECT_NE(config.find("VirtualKey VirtualTakeScreenshot \"F5\""), std::string::npos) << config;
}

}  // namespace
