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
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

// Where the program's window lies on the display: what is not the white root.
struct Window {
    int left = 0, top = 0, width = 0, height = 0;
    int litInMenuBand = 0;
};

bool findWindow(const std::string& data, Window& out)
{
    quellmoor_test::Picture picture;
    if (!quellmoor_test::readXwd(data, picture))
        return false;
    quellmoor_test::WindowBox box;
    if (!quellmoor_test::findWindowBox(picture, box))
        return false;
    out = Window{box.left, box.top, box.width, box.height, 0};
    // The main menu's entries (interface rows 200 to 367) are drawn on.
    for (int uiY = 200; uiY <= 367; ++uiY) {
        const int y = box.top + uiY * out.height / 480;
        for (int x = box.left; x < box.left + box.width; ++x)
            out.litInMenuBand += picture.at(x, y) != 0 ? 1 : 0;
    }
    return true;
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

TEST(OptionsMenu, ASliderACheckBoxAndAKeyCaptureAreKeptInUserCfg)
{
    if (!quellmoor_test::onPath("Xvfb") || !quellmoor_test::onPath("xwd") || !quellmoor_test::onPath("xdotool"))
        GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
    const quellmoor_test::SavedVariable savedDisplay("DISPLAY");
    quellmoor_test::OwnDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);

    char pattern[] = "/tmp/quellmoor-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path home = pattern;
    const std::string picturePath = (home / "screen.xwd").string();
    const std::string logPath = (home / "Quellmoor/User/log.txt").string();

    std::atomic<bool> done {false};
    Window window;
    bool found = false;
    std::thread player([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        while (std::chrono::steady_clock::now() < deadline &&
               quellmoor_test::readProgramFile(logPath).find("Profiling Frame Data") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto lookDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (std::system(("xwd -root -silent -out '" + picturePath + "'").c_str()) == 0)
                found = findWindow(quellmoor_test::readProgramFile(picturePath), window);
        } while (!(found && window.width == 800 && window.litInMenuBand > 2000) &&
                 std::chrono::steady_clock::now() < lookDeadline);
        // A click at a point of the 640 by 480 interface space.
        auto click = [&](int uiX, int uiY) {
            const int x = window.left + uiX * window.width / 640;
            const int y = window.top + uiY * window.height / 480;
            std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                         " sleep 0.4 click 1 sleep 0.6").c_str());
        };
        click(320, 306);  // Main: Options
        click(455, 85);   // Options: the master volume's slider (290..510) at three quarters
        click(150, 212);  // Options: the health-bar check box's label
        click(210, 426);  // Options: Key bindings
        click(445, 132);  // Key bindings: Change, on the screenshot's row
        std::system("xdotool key F5 sleep 0.6");
        click(320, 384);  // Key bindings: Back
        click(430, 426);  // Options: Back
        click(320, 351);  // Main: Quit
        done = true;
    });
    // No termination: only the Quit click ends it before the run's time-out.
    const quellmoor_test::ProgramRun run = quellmoor_test::runProgram(
        {QUELLMOOR_SOURCE_DIR, home.string(), (home / "stderr.txt").string()},
        {"+setUserVar ui_hardwareCursor 0", "+setUserVar profile 2"}, true);
    player.join();

    EXPECT_TRUE(done.load());
    ASSERT_TRUE(found) << "no picture of the window";
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string config = quellmoor_test::readProgramFile((home / "Quellmoor/User/user.cfg").string());
    const std::string volume = savedValue(config, "s_volumeMaster");
    ASSERT_FALSE(volume.empty()) << config;
    EXPECT_NEAR(std::stof(volume), 0.75f, 0.02f) << config;
    // The health bars are on by default; one click turned them off.
    EXPECT_EQ(savedValue(config, "ui_inGameHealthBars"), "0") << config;
    // Untouched switches are saved with the value they had.
    EXPECT_EQ(savedValue(config, "ui_showDamageNumbers"), "1") << config;
    EXPECT_NE(config.find("VirtualKey VirtualTakeScreenshot \"F5\""), std::string::npos) << config;
    fs::remove_all(home);
}

}  // namespace
