// The built program played from outside, as a person plays it: on a display
// of its own, xdotool moves the pointer, clicks and presses keys, and the
// test sees only what a person sees (pictures of the display taken with
// xwd) and the files the program writes. It clicks "New game", waits for
// the town, clicks on the ground and sees the view move as the camera
// follows the walking player, presses the screenshot key, and compares the
// program's screenshot and a picture of its window with the committed
// references.
//
// A new world differs from run to run (no world seed can be set, and the
// clock starts at a random hour, so the light differs too), and llvmpipe
// moves single pixels. So the references are compared closely where the
// world does not reach and loosely where it does:
// - the interface bar along the bottom, apart from the health, power and
//   experience bars: blocks of 16 pixels, nearly all alike;
// - the whole picture in blocks of 40 pixels, each channel of the view
//   first scaled to the mean of the reference's view (the hour's light
//   tints it): a loose mean difference, which the town's ground, the
//   player in the middle and the bar keep wherever a walk on a busy
//   machine ends, and which a black window or the menu does not; and no
//   more than one block of 200 pixels far off, which a quarter of the
//   window gone is not.
// QUELLMOOR_UPDATE_REFERENCES=1 stores the pictures as the references.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include "tests/e2e/BlackBoxPlayer.h"
#include "tests/e2e/WholeWindowPicture.h"

namespace {

using quellmoor_test::BlackBox;
using quellmoor_test::menuBandLit;
using quellmoor_test::Picture;
using quellmoor_test::viewChange;
using quellmoor_test::viewLit;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- what is stable

// The interface bar along the bottom without the health, power and experience bars.
Picture interfaceBar(const Picture& window)
{
    return quellmoor_test::crop(window, 170 * window.width / 640, 421 * window.height / 480,
                                window.width - 170 * window.width / 640, 41 * window.height / 480);
}

const quellmoor_test::Tolerance barTolerance{4.0, 0.05, 2, 16, 12.0};

// Both checks of one picture of the window against the references of that name.
void expectMatches(const std::string& name, const Picture& window)
{
    EXPECT_FALSE(quellmoor_test::singleColour(window)) << name << " is one colour";
    quellmoor_test::expectMatchesReference(name + "_bar", interfaceBar(window), barTolerance);
    Picture reference;
    const std::string wholeName = name + "_whole";
    if (getenv("QUELLMOOR_UPDATE_REFERENCES") ||
        !quellmoor_test::readPngFile(quellmoor_test::referencePath(wholeName), reference))
        reference = quellmoor_test::scaleDown(window, 40);
    const Picture evened = quellmoor_test::evenedOut(window, reference);
    quellmoor_test::expectMatchesReference(wholeName, evened, quellmoor_test::wholeWindowTolerance);
    quellmoor_test::PictureDifference whole, view;
    EXPECT_TRUE(quellmoor_test::wholeWindowMatches(evened, reference, whole, view))
        << wholeName << ": the view's blocks: " << view;
}

TEST_F(BlackBox, NewGameWalkAndScreenshotFromOutside)
{
    bool menuShown = false, inWorld = false, walked = false, shotSaved = false, pictureTaken = false;
    double change = 0.0;
    int clicks = 0;
    Picture outside;
    // A busy machine starts a new world slowly.
    const quellmoor_test::ProgramRun run = playInWindow({"+setUserVar r_screenshotType 1"}, 110, [&] {
        const auto deadline = Clock::now() + std::chrono::seconds(100);
        waitForLog("Profiling Frame Data", 45.0);
        Picture window;
        while (Clock::now() < deadline && !menuShown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            menuShown = look(window) && window.width == 800 && menuBandLit(window) > 1000;
        }
        createCharacter("Player");

        // The town: the view lit from edge to edge, its models and textures
        // in, and its frames taking the player's input.
        while (Clock::now() < deadline && !inWorld) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            inWorld = look(window) && window.width == 800 && viewLit(window) > 0.6;
        }
        pointerAtRest(20.0);
        // A click on the ground up and to the right: the camera follows the
        // player and the ground moves. Held a moment, as a held button walks
        // toward the pointer, so that a slow frame cannot miss it; clicked
        // again, as a player would, when a busy machine's first frames of the
        // new world let nothing happen.
        for (int attempt = 0; attempt < 3 && !walked; ++attempt) {
            restPointer();
            Picture before, after;
            look(before);
            pointAt(420, 150);
            xdotool("mousedown 1 sleep 1.5 mouseup 1");
            restPointer();
            std::this_thread::sleep_for(std::chrono::seconds(3));
            if (look(after))
                change = viewChange(before, after);
            walked = change > 0.2;
            ++clicks;
        }

        // The screenshot key until the program tells of the file; then the picture from outside.
        while (Clock::now() < deadline && !shotSaved) {
            xdotool("key F12");
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            shotSaved = log().find("Screenshot saved at") != std::string::npos;
        }
        pictureTaken = look(outside);
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(menuShown) << "the main menu never showed";
    ASSERT_TRUE(inWorld) << "the world never showed after New game";
    EXPECT_TRUE(walked) << "the view did not move after " << clicks << " clicks on the ground (" << change * 100.0
                        << "% of it changed)";
    ASSERT_TRUE(shotSaved) << "the screenshot key saved nothing";

    Picture screenshot;
    const std::string shot = (userFolder() / "Screenshots/ss0000.png").string();
    ASSERT_TRUE(quellmoor_test::readPngFile(shot, screenshot)) << shot;
    EXPECT_EQ(screenshot.width, 798);
    EXPECT_EQ(screenshot.height, 598);
    expectMatches("blackbox_screenshot", screenshot);
    ASSERT_TRUE(pictureTaken) << "no picture of the window";
    EXPECT_EQ(outside.width, 800);
    EXPECT_EQ(outside.height, 600);
    expectMatches("blackbox_window", outside);
}

}  // namespace
