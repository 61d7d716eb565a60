// A player picks "Medium" in the options menu's texture drop-down with the
// real pointer, goes back and quits; started again, the program still holds
// the choice. In that second run the character preview is dragged across
// and the model shown turns. Each run gets the same display and data home.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace {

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

// The preview's rectangle in the interface space: (220, 130), 200 by 270.
constexpr int previewLeft = 220, previewTop = 130, previewWidth = 200, previewHeight = 270;

struct PreviewPixels {
    std::vector<uint32_t> rgb;
    int lit = 0;
};

PreviewPixels previewOf(const quellmoor_test::Picture& picture)
{
    PreviewPixels out;
    for (int uiY = previewTop; uiY < previewTop + previewHeight; uiY += 2)
        for (int uiX = previewLeft; uiX < previewLeft + previewWidth; uiX += 2) {
            const uint32_t c = picture.at(uiX * picture.width / 640, uiY * picture.height / 480);
            out.rgb.push_back(c);
            out.lit += c != 0 ? 1 : 0;
        }
    return out;
}

int differing(const PreviewPixels& a, const PreviewPixels& b)
{
    int count = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        count += a.rgb[i] != b.rgb[i] ? 1 : 0;
    return count;
}

class DropDownAndPreview : public quellmoor_test::ProgramWindowTest {
protected:
    // Waits for the window at 800 by 600; false when it never shows.
    bool findWindow(quellmoor_test::WindowBox& box, quellmoor_test::Picture& picture)
    {
        if (!waitForLog("Profiling Frame Data", 30.0))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (pictureOfWindow(picture, box) && picture.width == 800)
                return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    static std::string at(const quellmoor_test::WindowBox& box, const quellmoor_test::Picture& window, int uiX, int uiY)
    {
        return std::to_string(box.left + uiX * window.width / 640) + " " +
               std::to_string(box.top + uiY * window.height / 480);
    }

    static void click(const quellmoor_test::WindowBox& box, const quellmoor_test::Picture& window, int uiX, int uiY)
    {
        std::system(("xdotool mousemove " + at(box, window, uiX, uiY) + " sleep 0.3 click 1 sleep 0.4").c_str());
    }
};

TEST_F(DropDownAndPreview, TheTextureChoiceOutlivesARestartAndThePreviewTurnsWhenDragged)
{
    // First run: Options, the texture box, its second row, Back, Quit.
    std::atomic<bool> done{false};
    std::thread player([&] {
        quellmoor_test::WindowBox box;
        quellmoor_test::Picture window;
        if (!findWindow(box, window))
            return;
        click(box, window, 320, 306);  // Main: Options
        click(box, window, 380, 400);  // Options: the texture quality box (350..410, 391..409)
        click(box, window, 370, 436);  // its second row, "Medium" (427..445)
        click(box, window, 430, 426);  // Options: Back
        click(box, window, 320, 396);  // Main: Quit
        done = true;
    });
    const quellmoor_test::ProgramRun first = runInWindow({});
    player.join();
    ASSERT_TRUE(done.load()) << "no window in the first run";
    EXPECT_EQ(first.status, 0) << first.errors;
    const std::string config = quellmoor_test::readProgramFile((userFolder() / "user.cfg").string());
    ASSERT_EQ(savedValue(config, "r_textureQuality"), "1") << config;

    // Second run: the preview menu over the main menu, the variables printed.
    PreviewPixels before, after;
    done = false;
    std::thread dragger([&] {
        quellmoor_test::WindowBox box;
        quellmoor_test::Picture window;
        if (!findWindow(box, window))
            return;
        // The pointer drawn by the game stays out of the preview's pictures.
        std::system(("xdotool mousemove " + at(box, window, 600, 20) + " sleep 0.4").c_str());
        // The figure's model loads in the background: on a busy machine the first frames show none.
        quellmoor_test::Picture picture;
        const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        do {
            if (!pictureOfWindow(picture, box))
                return;
            before = previewOf(picture);
            if (before.lit > 200)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } while (std::chrono::steady_clock::now() < loaded);
        std::system(("xdotool mousemove " + at(box, window, 260, 240) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                     at(box, window, 300, 242) + " sleep 0.2 mousemove " + at(box, window, 340, 244) +
                     " sleep 0.2 mousemove " + at(box, window, 380, 240) + " sleep 0.3 mouseup 1 sleep 0.2 " +
                     "mousemove " + at(box, window, 600, 20) + " sleep 0.6")
                        .c_str());
        if (!pictureOfWindow(picture, box))
            return;
        after = previewOf(picture);
        click(box, window, 320, 424);  // CharacterCreation: Back
        click(box, window, 320, 396);  // Main: Quit
        done = true;
    });
    const quellmoor_test::ProgramRun second = runInWindow({"+pushMenu CharacterCreation", "+printvars"});
    dragger.join();
    ASSERT_TRUE(done.load()) << "no window in the second run";
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_NE(second.log.find("r_textureQuality - 1"), std::string::npos) << second.log;
    // The model shows, and a third of a turn later it shows otherwise.
    EXPECT_GT(before.lit, 200);
    EXPECT_GT(differing(before, after), 100) << "lit before " << before.lit << ", after " << after.lit;
}

}  // namespace
