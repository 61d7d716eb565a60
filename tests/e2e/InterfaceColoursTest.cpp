// The colours of the interface as the window shows them: a widget's colour
// tints its texture (the health bar is drawn in the red its menu names,
// whatever the colour of its picture), and a widget without a colour shows
// its texture as it was made.

#include <gtest/gtest.h>

#include "render/TextureBuild.h"
#include "tests/TestPaths.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace {

using quellmoor_test::Picture;

struct Mean {
    double r = 0.0, g = 0.0, b = 0.0;
};

class HudColours : public quellmoor_test::GameInWindowTest {
protected:
    static UIMenu* hud() { return UISystem::instance()->findMenu("GameHud"); }

    // The mean colour of a box of the 640 by 480 interface space, a few
    // pixels in from its edges so that filtered borders do not count.
    static Mean meanOf(const Picture& window, const Vector2& position, const Vector2& size, float share = 1.0f)
    {
        const float sx = float(window.width) / 640.0f;
        const float sy = float(window.height) / 480.0f;
        const int x0 = int(position.x * sx) + 2;
        const int x1 = int((position.x + size.x * share) * sx) - 2;
        const int y0 = int((position.y + size.y * 0.25f) * sy);
        const int y1 = int((position.y + size.y * 0.75f) * sy);
        Mean mean;
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = window.at(x, y);
                mean.r += double((p >> 16) & 255);
                mean.g += double((p >> 8) & 255);
                mean.b += double(p & 255);
                ++count;
            }
        if (count > 0) {
            mean.r /= count;
            mean.g /= count;
            mean.b /= count;
        }
        return mean;
    }

    // The mean colour of an image file of the assets, as it was made.
    static bool meanOfTexture(const char* name, Mean& mean)
    {
        TgaImage image;
        if (!image.load(String(quellmoor_test::sourceDir()) + "/Assets/" + name))
            return false;
        const int bytes = image.getBitsPerPixel() / 8;
        const int count = image.getWidth() * image.getHeight();
        const uint8_t* p = image.getPixels();
        for (int i = 0; i < count; ++i, p += bytes) {
            mean.b += p[0];
            mean.g += p[1];
            mean.r += p[2];
        }
        mean.r /= count;
        mean.g /= count;
        mean.b /= count;
        return true;
    }

    void settledPicture(Picture& picture)
    {
        frames(6);
        ASSERT_TRUE(pictureOfWindow(picture));
    }

    void startGame()
    {
        start();
        ASSERT_TRUE(newGame()) << "no game after New game";
        ASSERT_NE(hud(), nullptr);
    }
};

TEST_F(HudColours, TheHealthBarIsDrawnInTheColourItsMenuNames)
{
    ASSERT_NO_FATAL_FAILURE(startGame());
    UIWidget* bar = hud()->findWidget("HealthBar");
    ASSERT_NE(bar, nullptr);
    const Color red{int(ColorType::Red)};
    ASSERT_EQ(bar->getColor(), red) << "the menu names the health bar red";
    Player* player = serverPlayer();
    player->health = player->maxHealth;
    ASSERT_TRUE(framesUntil([&] { return clientPlayer()->getServerEntity()->health == player->maxHealth; }, 60));

    // The bar's left part, where its picture is nearly opaque, against the
    // bare panel under it.
    Picture panel, window;
    bar->setVisible(false);
    ASSERT_NO_FATAL_FAILURE(settledPicture(panel));
    bar->setVisible(true);
    ASSERT_NO_FATAL_FAILURE(settledPicture(window));
    const Vector2 p = bar->getScreenPosition(false);
    const Vector2 s = bar->getSize();
    const Mean drawn = meanOf(window, p, s, 0.3f);
    const Mean under = meanOf(panel, p, s, 0.3f);
    EXPECT_GT(drawn.r, under.r + 60.0) << "the bar is not drawn over the panel";
    EXPECT_GT(drawn.r, 3.0 * drawn.g) << "red " << drawn.r << " green " << drawn.g;
    EXPECT_GT(drawn.r, 3.0 * drawn.b) << "red " << drawn.r << " blue " << drawn.b;
}

TEST_F(HudColours, AWidgetWithoutAColourDrawsItsTextureUnchanged)
{
    ASSERT_NO_FATAL_FAILURE(startGame());
    // The bottom bar's panel alone: it is opaque, so the window shows the
    // texture there and nothing of the world behind it.
    const char* const texture = "Textures/UI/panel.tga";
    UIWidget* panel = nullptr;
    for (UIWidget* widget : hud()->getWidgets()) {
        if (widget->getTexture().getName() == texture && !panel)
            panel = widget;
        else
            widget->setVisible(false);
    }
    ASSERT_NE(panel, nullptr) << "the bottom bar has no panel";
    Picture window;
    ASSERT_NO_FATAL_FAILURE(settledPicture(window));
    Mean made;
    ASSERT_TRUE(meanOfTexture(texture, made));
    const Mean shown = meanOf(window, panel->getScreenPosition(false), panel->getSize());
    // The texture is stretched and filtered, which keeps its mean colour.
    EXPECT_NEAR(shown.r, made.r, 6.0);
    EXPECT_NEAR(shown.g, made.g, 6.0);
    EXPECT_NEAR(shown.b, made.b, 6.0);
}

}  // namespace
