// What the open console shows stays readable: the frame-rate text keeps
// clear of the console's panel.

#include <gtest/gtest.h>

#include "foundation/DebugSystem.h"
#include "foundation/UserVarSystem.h"
#include "tests/e2e/GameInWindow.h"

namespace {

using quellmoor_test::Picture;

class ConsoleOnScreen : public quellmoor_test::GameInWindowTest {};

// Pixels of two pictures whose largest channel differs by more than the threshold, in a band of rows.
int differingPixels(const Picture& a, const Picture& b, int top, int bottom, int right)
{
    int count = 0;
    for (int y = top; y < bottom && y < a.height; ++y)
        for (int x = 0; x < right && x < a.width; ++x) {
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            for (int shift : {16, 8, 0})
                if (std::abs(int(p >> shift & 0xffu) - int(q >> shift & 0xffu)) > quellmoor_test::pixelThreshold) {
                    ++count;
                    break;
                }
        }
    return count;
}

TEST_F(ConsoleOnScreen, TheFrameRateIsNotDrawnOverTheConsole)
{
    start();
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    tap(SDL_SCANCODE_GRAVE);
    ASSERT_TRUE(DebugSystem::instance()->isShown());
    // The first pictures of a new window may still be blank: wait for the console's lines.
    Picture without;
    for (int i = 0; i < 20; ++i) {
        frames(5);
        ASSERT_TRUE(pictureOfWindow(without));
        if (!quellmoor_test::singleColour(without))
            break;
    }
    ASSERT_FALSE(quellmoor_test::singleColour(without));
    // The console slides open: wait until its lines stand still.
    const int linesEnd = int(210.0f * float(without.height) / 480.0f);
    for (int i = 0; i < 40; ++i) {
        frames(5);
        Picture next;
        ASSERT_TRUE(pictureOfWindow(next));
        const bool still = differingPixels(without, next, 0, linesEnd, next.width) == 0;
        without = next;
        if (still)
            break;
    }
    // Set directly: a console line would add its own echo to the lines. The
    // frame rate is switched on and off again; a line the log added meanwhile (a
    // slow machine still loading) changes the lines too, and that try is taken again.
    const float scale = float(without.height) / 480.0f;
    const int linesBottom = int(210.0f * scale);
    const int panelBottom = int(240.0f * scale);
    Picture with;
    int drawnOver = -1;
    // Where the frame rate shows once it is on.
    auto shownBelow = [&] {
        return differingPixels(without, with, panelBottom, panelBottom + int(30.0f * scale), int(120.0f * scale));
    };
    for (int attempt = 0; attempt < 5 && drawnOver == -1; ++attempt) {
        ASSERT_TRUE(pictureOfWindow(without));
        UserVarSystem::instance()->setInt("fps", 1);
        // A busy display may show a picture of the window some frames late:
        // the frames go on until the rate shows, or for a while.
        for (int tries = 0; tries < 8; ++tries) {
            frames(5);
            ASSERT_TRUE(pictureOfWindow(with));
            if (shownBelow() > 0)
                break;
        }
        UserVarSystem::instance()->setInt("fps", 0);
        frames(5);
        Picture after;
        ASSERT_TRUE(pictureOfWindow(after));
        ASSERT_EQ(with.width, without.width);
        ASSERT_EQ(with.height, without.height);
        if (differingPixels(without, after, 0, linesBottom, after.width) == 0)
            drawnOver = differingPixels(without, with, 0, linesBottom, with.width);
    }
    ASSERT_NE(drawnOver, -1) << "the console's lines never stood still";

    // The panel covers the top half of the 640 by 480 interface; its input
    // line (with the blinking cursor) is left out.
    EXPECT_EQ(drawnOver, 0) << "the frame rate is drawn over the console's lines";
    EXPECT_GT(shownBelow(), 0) << "the frame rate is not shown below the open console";
}

}  // namespace
