// The program opens on the main menu of the starter menu files: a picture of
// the display taken from outside shows the menu's entries, and a click on
// "Quit" with the real pointer ends the program. It gets a display of its
// own with a white root window.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

// The window (what is not the white root) and its non-black pixels by row.
struct WindowPicture {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> litInRow;
};

bool readWindow(const std::string& data, WindowPicture& out)
{
    quellmoor_test::Picture picture;
    if (!quellmoor_test::readXwd(data, picture))
        return false;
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
        return false;
    out = WindowPicture{left, top, right - left + 1, bottom - top + 1, {}};
    for (int y = top; y <= bottom; ++y) {
        int lit = 0;
        for (int x = left; x <= right; ++x)
            lit += picture.at(x, y) != 0 ? 1 : 0;
        out.litInRow.push_back(lit);
    }
    return true;
}

// The four entries' band of the menu (interface rows 200 to 367) is drawn on.
int menuBandLit(const WindowPicture& picture)
{
    int lit = 0;
    for (int uiY = 200; uiY <= 367; ++uiY)
        lit += picture.litInRow[size_t(uiY * picture.height / 480)];
    return lit;
}

TEST(MainMenu, ShowsTheMainMenuAndQuitEndsTheProgram)
{
    if (!quellmoor_test::onPath("Xvfb") || !quellmoor_test::onPath("xwd") || !quellmoor_test::onPath("xdotool"))
        GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
    const quellmoor_test::SavedVariable savedDisplay("DISPLAY");
    quellmoor_test::OwnDisplay display;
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
        // Pictures until the menu shows: a loaded machine loads the fonts and textures late.
        const auto lookDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (std::system(("xwd -root -silent -out '" + picturePath + "'").c_str()) == 0)
                pictureRead = readWindow(quellmoor_test::readProgramFile(picturePath), picture);
        } while (!(pictureRead && picture.width == 800 && picture.height == 600 && menuBandLit(picture) > 2000) &&
                 std::chrono::steady_clock::now() < lookDeadline);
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

    EXPECT_TRUE(clicked.load());
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(pictureRead) << "no picture of the window";
    EXPECT_EQ(picture.width, 800);
    EXPECT_EQ(picture.height, 600);
    EXPECT_GT(menuBandLit(picture), 2000);
    fs::remove_all(home);
}

}  // namespace
