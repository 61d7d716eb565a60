// The program opens on the main menu of the starter menu files: a picture of
// the display taken from outside shows the menu's entries and matches the
// committed picture of the menu, and a click on "Quit" with the real pointer
// ends the program. It gets a display of its own with a white root window.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "render/ImageFiles.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

// The window (what is not the white root) and its non-black pixels by row.
struct WindowPicture {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> litInRow;
    quellmoor_test::Picture root;

    uint32_t at(int x, int y) const { return root.at(left + x, top + y); }
};

bool readWindow(const std::string& data, WindowPicture& out)
{
    quellmoor_test::Picture picture;
    if (!quellmoor_test::readXwd(data, picture))
        return false;
    quellmoor_test::WindowBox box;
    if (!quellmoor_test::findWindowBox(picture, box))
        return false;
    out = WindowPicture{box.left, box.top, box.width, box.height, {}, picture};
    for (int y = box.top; y < box.top + box.height; ++y) {
        int lit = 0;
        for (int x = box.left; x < box.left + box.width; ++x)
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

// How far a picture is from the reference: the picture is cut into blocks
// of 16 by 16 pixels, and a block whose mean channel difference passes a
// threshold differs. A software rasteriser of another version or processor
// moves single edge pixels of glyphs and textures a little, which leaves
// every block's mean low; a missing, moved or recoloured entry or label
// changes whole blocks.
struct PictureDifference {
    int differingBlocks = -1;
    double meanDifference = 255.0;
};

constexpr int blockSize = 16;
constexpr double blockThreshold = 8.0;
constexpr int pixelThreshold = 48;

int channelDifference(uint32_t a, uint32_t b, int shift)
{
    return std::abs(int((a >> shift) & 0xffu) - int((b >> shift) & 0xffu));
}

// The reference's rows run bottom-up, as the image reader gives them.
uint32_t referenceAt(const RgbImage& reference, int x, int y)
{
    const uint8_t* p = reference.pixels.get() + (size_t(reference.height - 1 - y) * size_t(reference.width) + size_t(x)) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

int pixelDifference(const WindowPicture& picture, const RgbImage& reference, int x, int y)
{
    const uint32_t a = picture.at(x, y);
    const uint32_t b = referenceAt(reference, x, y);
    return channelDifference(a, b, 16) + channelDifference(a, b, 8) + channelDifference(a, b, 0);
}

PictureDifference compare(const WindowPicture& picture, const RgbImage& reference)
{
    PictureDifference result;
    if (picture.width != reference.width || picture.height != reference.height)
        return result;
    result.differingBlocks = 0;
    double total = 0.0;
    for (int top = 0; top < picture.height; top += blockSize)
        for (int left = 0; left < picture.width; left += blockSize) {
            const int bottom = std::min(top + blockSize, picture.height);
            const int right = std::min(left + blockSize, picture.width);
            double block = 0.0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    block += pixelDifference(picture, reference, x, y);
            total += block;
            const double channels = double(bottom - top) * double(right - left) * 3.0;
            result.differingBlocks += block / channels > blockThreshold ? 1 : 0;
        }
    result.meanDifference = total / (double(picture.width) * double(picture.height) * 3.0);
    return result;
}

// Within what a software rasteriser of another version or processor changes.
bool matchesReference(const PictureDifference& difference)
{
    return difference.differingBlocks == 0 && difference.meanDifference <= 1.0;
}

// The actual picture and its difference from the reference (white where a
// pixel's largest channel difference passes a threshold, else grey by how
// far it is) as binary PPM files, for a failing comparison.
void writeFailure(const WindowPicture& picture, const RgbImage& reference, const fs::path& folder)
{
    std::string actual = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    std::string difference = actual;
    const bool sameSize = picture.width == reference.width && picture.height == reference.height;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t a = picture.at(x, y);
            for (int shift : {16, 8, 0})
                actual.push_back(char((a >> shift) & 0xffu));
            int largest = 255;
            if (sameSize) {
                largest = 0;
                for (int shift : {16, 8, 0})
                    largest = std::max(largest, channelDifference(a, referenceAt(reference, x, y), shift));
            }
            difference.append(3, char(largest > pixelThreshold ? 255 : largest));
        }
    fs::create_directories(folder);
    std::ofstream(folder / "MainMenu.actual.ppm", std::ios::binary) << actual;
    std::ofstream(folder / "MainMenu.difference.ppm", std::ios::binary) << difference;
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

    // The committed picture of the menu; the pointer stands where the display starts it.
    const std::string referenceBytes =
        quellmoor_test::readProgramFile(std::string(QUELLMOOR_SOURCE_DIR) + "/tests/e2e/reference/MainMenu.png");
    RgbImage reference;
    ASSERT_TRUE(decodePng(reinterpret_cast<const uint8_t*>(referenceBytes.data()), referenceBytes.size(), reference))
        << "no reference picture";

    std::atomic<bool> clicked {false};
    WindowPicture picture;
    bool pictureRead = false;
    PictureDifference difference;
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        while (std::chrono::steady_clock::now() < deadline &&
               quellmoor_test::readProgramFile(logPath).find("Profiling Frame Data") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Pictures until the menu matches: a loaded machine loads the fonts and textures late.
        const auto lookDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (std::system(("xwd -root -silent -out '" + picturePath + "'").c_str()) == 0)
                pictureRead = readWindow(quellmoor_test::readProgramFile(picturePath), picture);
            if (pictureRead)
                difference = compare(picture, reference);
        } while (!(pictureRead && picture.width == 800 && picture.height == 600 && menuBandLit(picture) > 2000 &&
                   matchesReference(difference)) &&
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

    // The picture against the committed one; a failing comparison leaves
    // the actual picture and the difference beside the test's output.
    const bool matches = matchesReference(difference);
    EXPECT_TRUE(matches) << difference.differingBlocks << " blocks differ, mean difference "
                         << difference.meanDifference;
    if (!matches)
        writeFailure(picture, reference, fs::current_path() / "e2e-failures");
    fs::remove_all(home);
}

}  // namespace
