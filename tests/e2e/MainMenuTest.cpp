// The program opens on the main menu of the starter menu files: a picture of
// the display taken from outside shows the menu's entries and matches the
// committed picture of the menu, and a click on "Quit" with the real pointer
// ends the program. It gets a display of its own with a white root window.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/PictureCompare.h"
#include "tests/e2e/ProgramRun.h"

namespace {

using quellmoor_test::Picture;

// The four entries' band of the menu (interface rows 200 to 367): its lit pixels.
int menuBandLit(const Picture& window)
{
    int lit = 0;
    for (int uiY = 200; uiY <= 367; ++uiY) {
        const int y = uiY * window.height / 480;
        for (int x = 0; x < window.width; ++x)
            lit += window.at(x, y) != 0 ? 1 : 0;
    }
    return lit;
}

// A block of 16 by 16 pixels whose mean channel difference passes 8 differs:
// llvmpipe's small differences leave every block's mean low, a missing,
// moved or recoloured entry or label changes whole blocks.
const quellmoor_test::Tolerance menuTolerance{1.0, 1.0, 0, 16, 8.0};

class MainMenu : public quellmoor_test::ProgramWindowTest {};

TEST_F(MainMenu, ShowsTheMainMenuAndQuitEndsTheProgram)
{
    Picture reference;
    ASSERT_TRUE(quellmoor_test::readPngFile(quellmoor_test::referencePath("MainMenu"), reference))
        << "no reference picture";

    std::atomic<bool> clicked{false};
    Picture picture;
    quellmoor_test::WindowBox box;
    bool pictureRead = false;
    std::thread user([&] {
        waitForLog("Profiling Frame Data", 45.0);
        // Pictures until the menu matches: a loaded machine loads the fonts and textures late.
        const auto lookDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            pictureRead = pictureOfWindow(picture, box);
        } while (!(pictureRead && picture.width == 800 && picture.height == 600 && menuBandLit(picture) > 2000 &&
                   quellmoor_test::withinTolerance(quellmoor_test::comparePictures(picture, reference, menuTolerance),
                                                   menuTolerance)) &&
                 std::chrono::steady_clock::now() < lookDeadline);
        // The label "Quit" stands at (240..400, 380..412) of the 640 by 480 interface space.
        const int x = pictureRead ? box.left + 320 * picture.width / 640 : 512;
        const int y = pictureRead ? box.top + 396 * picture.height / 480 : 579;
        std::system(
            ("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.5 click 1").c_str());
        clicked = true;
    });
    // No termination: only the click can end it before the run's time-out.
    const quellmoor_test::ProgramRun run = runInWindow({});
    user.join();

    EXPECT_TRUE(clicked.load());
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(pictureRead) << "no picture of the window";
    EXPECT_EQ(picture.width, 800);
    EXPECT_EQ(picture.height, 600);
    EXPECT_GT(menuBandLit(picture), 2000);
    // The pointer stands where the display starts it, as in the reference.
    quellmoor_test::expectMatchesReference("MainMenu", picture, menuTolerance);
}

}  // namespace
