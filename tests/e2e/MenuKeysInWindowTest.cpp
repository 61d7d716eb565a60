// Menu-file keys seen in the running program: a menu marked
// StopsLoadingScreen takes the loading screen down when it shows, and a
// widget with a glowCondition glows over its picture while that holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "render/GraphicsSystem.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UISystem.h"

namespace {

using quellmoor_test::Picture;

class MenuKeysInWindow : public quellmoor_test::GameInWindowTest {
protected:
    void startAtMainMenu()
    {
        start();
        ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200)) << "no main menu";
        ResourceManager::instance()->waitForLoadQueue();
        frames(2);
    }

    static void loadMenu(const char* file, const std::string& text)
    {
        UISystem::instance()->loadMenuText(file, text.data(), int(text.size()), false);
    }
};

// The mean grey of a box of the 640 by 480 interface space in a picture of the window.
double meanGrey(const Picture& picture, float x0, float y0, float x1, float y1)
{
    const int left = std::clamp(int(x0 * float(picture.width) / 640.0f), 0, picture.width);
    const int right = std::clamp(int(x1 * float(picture.width) / 640.0f), 0, picture.width);
    const int top = std::clamp(int(y0 * float(picture.height) / 480.0f), 0, picture.height);
    const int bottom = std::clamp(int(y1 * float(picture.height) / 480.0f), 0, picture.height);
    double sum = 0.0;
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t v = picture.at(x, y);
            sum += double((v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu)) / 3.0;
            ++count;
        }
    return count ? sum / count : 0.0;
}

TEST_F(MenuKeysInWindow, AWidgetGlowsWhileItsConditionHolds)
{
    ASSERT_NO_FATAL_FAILURE(startAtMainMenu());
    // A black square whose glow waits on a user variable.
    loadMenu("UI/GlowTest.mnu", "name GlowTest\n"
                                "Widget\n{\n"
                                "    internalName Square\n"
                                "    texture Textures/UI/black.tga\n"
                                "    position 20 380\n"
                                "    size 80 80\n"
                                "    userVar glowTest 0 0\n"
                                "    glowCondition UserVarSet\n"
                                "    drawOrder 100\n"
                                "}\n");
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    UISystem::instance()->pushMenuByName("GlowTest");
    ASSERT_TRUE(menuShown("GlowTest"));
    ResourceManager::instance()->waitForLoadQueue();

    // The glow pulses and rests about half of the time: the brightest of pictures
    // taken across whole pulses. A loaded machine draws few frames, and
    // pictures a steady interval apart can keep landing near the pulse's
    // edges, so the gaps vary and the glowing square is watched until it
    // shows bright or several pulses have passed.
    auto brightest = [&](bool glowing, double enough) {
        vars->setString("glowTest", glowing ? "1" : "0");
        double most = 0.0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (int shot = 0; shot < 8 || (most <= enough && std::chrono::steady_clock::now() < deadline); ++shot) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300 + 90 * (shot % 5));
            while (std::chrono::steady_clock::now() < until)
                frame();
            Picture window;
            EXPECT_TRUE(pictureOfWindow(window));
            // Inside the square, clear of its edges.
            most = std::max(most, meanGrey(window, 30.0f, 390.0f, 90.0f, 450.0f));
        }
        return most;
    };
    const double resting = brightest(false, -1.0);
    const double glowing = brightest(true, resting + 20.0);
    EXPECT_GT(glowing, resting + 20.0) << "no glow: " << glowing << " against " << resting << " without";
}

TEST_F(MenuKeysInWindow, AMenuThatStopsTheLoadingScreenTakesItDownWhenShown)
{
    // The starter content names no loading-screen picture: a copy of the tree that does.
    namespace fs = std::filesystem;
    const fs::path tree = dataHome_ / "tree";
    fs::create_directories(tree);
    fs::copy(fs::path(quellmoor_test::sourceDir()) / "Assets", tree / "Assets", fs::copy_options::recursive);
    fs::copy(fs::path(quellmoor_test::sourceDir()) / "User", tree / "User", fs::copy_options::recursive);
    const fs::path core = tree / "Assets/Database/core.gdb";
    std::stringstream text;
    text << std::ifstream(core).rdbuf();
    std::string rules = text.str();
    const std::string unnamed = "TextureNameLoadingScreen \"\"";
    const size_t at = rules.find(unnamed);
    ASSERT_NE(at, std::string::npos);
    rules.replace(at, unnamed.size(), "TextureNameLoadingScreen \"Textures/UI/black.tga\"");
    std::ofstream(core, std::ios::trunc) << rules;

    start(tree);
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200)) << "no main menu";
    ResourceManager::instance()->waitForLoadQueue();
    frames(2);
    GraphicsSystem* graphics = GraphicsSystem::instance();
    loadMenu("UI/PlainTest.mnu", "name PlainTest\n");
    UIMenu* plain = UISystem::instance()->findMenu("PlainTest");
    UIMenu* main = UISystem::instance()->findMenu("Main");
    ASSERT_TRUE(plain && main);

    // A menu without the key leaves the loading screen standing.
    graphics->drawLoadingScreen();
    ASSERT_TRUE(graphics->isLoadingScreenShown()) << "the loading screen did not draw";
    plain->setVisible(true);
    EXPECT_TRUE(graphics->isLoadingScreenShown());
    plain->setVisible(false);

    // The main menu, shown again over the loading screen, ends it.
    main->setVisible(false);
    graphics->drawLoadingScreen();
    ASSERT_TRUE(graphics->isLoadingScreenShown());
    main->setVisible(true);
    EXPECT_FALSE(graphics->isLoadingScreenShown());
}

}  // namespace
