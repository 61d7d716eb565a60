// A movie in the window: the starter intro played over the main menu fills
// the window with its picture (a coloured sweep with a bright bar crossing it
// from top to bottom), and a key press ends it and gives the menu back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "sound/MoviePlayer.h"
#include "tests/e2e/GameInWindow.h"

namespace {

using quellmoor_test::Picture;

class MovieInWindow : public quellmoor_test::GameInWindowTest {
protected:
    static int brightness(uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

    // Share of pixels that differ clearly between two pictures of one size.
    static double changedShare(const Picture& a, const Picture& b)
    {
        long changed = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                changed += std::abs(brightness(a.at(x, y)) - brightness(b.at(x, y))) > 60 ? 1 : 0;
        return double(changed) / double(long(a.width) * a.height);
    }

    // The widest run of columns bright from top to bottom (the bar), in pixels.
    static int widestBrightRun(const Picture& picture)
    {
        int widest = 0, run = 0;
        for (int x = 0; x < picture.width; ++x) {
            int bright = 0;
            for (int y = 0; y < picture.height; ++y)
                bright += brightness(picture.at(x, y)) > 540 ? 1 : 0;
            run = bright > picture.height * 9 / 10 ? run + 1 : 0;
            widest = std::max(widest, run);
        }
        return widest;
    }
};

TEST_F(MovieInWindow, TheIntroFillsTheWindowAndAKeyEndsIt)
{
    start();
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    frames(5);
    Picture menu;
    ASSERT_TRUE(pictureOfWindow(menu));
    EXPECT_LT(widestBrightRun(menu), menu.width / 50) << "the menu alone shows a bar";

    run("playMovie Movies/intro.ogg");
    MoviePlayer* movie = MoviePlayer::instance();
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->isPlaying()) << "the movie did not start";
    ASSERT_TRUE(framesUntil([&] { return movie->getFramesShown() >= 4 || !movie->isPlaying(); }, 300));
    ASSERT_GE(movie->getFramesShown(), 4) << "the movie ended after " << movie->getFramesShown() << " frames";
    ASSERT_TRUE(movie->hasVideo()) << "the movie ended before its picture was taken";
    Picture playing;
    ASSERT_TRUE(pictureOfWindow(playing));
    ASSERT_EQ(playing.width, menu.width);
    ASSERT_EQ(playing.height, menu.height);
    long dark = 0;
    for (int y = 0; y < playing.height; ++y)
        for (int x = 0; x < playing.width; ++x)
            dark += brightness(playing.at(x, y)) < 60 ? 1 : 0;
    EXPECT_LT(double(dark) / double(long(playing.width) * playing.height), 0.25) << "the movie's window is dark";
    EXPECT_GT(changedShare(menu, playing), 0.25) << "the menu still shows where the movie plays";
    const int bar = widestBrightRun(playing);
    EXPECT_GT(bar, playing.width / 50) << "the bright bar is missing";
    EXPECT_LT(bar, playing.width / 6) << "more than the bar is bright from top to bottom";

    // A key ends it; the menu comes back.
    tap(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(framesUntil([&] { return !movie->isPlaying(); }, 60)) << "the key did not skip the movie";
    frames(5);
    Picture after;
    ASSERT_TRUE(pictureOfWindow(after));
    EXPECT_LT(changedShare(menu, after), 0.25) << "the menu did not come back";
}

}  // namespace
