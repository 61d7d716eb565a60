// The bottom bar's health, power and experience bars as the window shows
// them: each is filled by its share of the maximum and follows the game as
// the player is hurt, heals and gains experience. A bar's filled length is
// read from pictures of the window against one taken with the bars hidden.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "foundation/UserVarSystem.h"
#include "render/Shader.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace {

using quellmoor_test::Picture;

const char* const barNames[] = {"HealthBar", "PowerBar", "ExperienceBar"};

struct BarBox {
    float left, top, width, height;  // in the 640 by 480 interface space
};

class HudBars : public quellmoor_test::GameInWindowTest {
protected:
    static UIWidget* bar(const char* name)
    {
        UIMenu* hud = UISystem::instance()->findMenu("GameHud");
        return hud ? hud->findWidget(name) : nullptr;
    }

    static BarBox box(const char* name)
    {
        UIWidget* widget = bar(name);
        const Vector2 p = widget->getScreenPosition(false);
        const Vector2 s = widget->getSize();
        return BarBox{p.x, p.y, s.x, s.y};
    }

    void settledPicture(Picture& picture)
    {
        frames(6);
        ASSERT_TRUE(pictureOfWindow(picture));
    }

    // The window with the three bars hidden: the panel they are drawn on.
    void panelPicture(Picture& panel)
    {
        for (const char* name : barNames)
            bar(name)->setVisible(false);
        settledPicture(panel);
        for (const char* name : barNames)
            bar(name)->setVisible(true);
    }

    // How far along the bar, 0 to 1, its columns differ from the bare panel:
    // the end of the last run of drawn columns, checked over the bar's middle rows.
    static float filledShare(const Picture& window, const Picture& panel, const BarBox& b)
    {
        const float sx = float(window.width) / 640.0f;
        const float sy = float(window.height) / 480.0f;
        const int x0 = int(b.left * sx) + 1;
        const int x1 = int((b.left + b.width) * sx) - 1;
        const int y0 = int((b.top + b.height * 0.25f) * sy);
        const int y1 = std::max(y0 + 1, int((b.top + b.height * 0.75f) * sy));
        int lastDrawn = x0 - 1;
        for (int x = x0; x < x1; ++x) {
            int drawnRows = 0;
            for (int y = y0; y < y1; ++y)
                drawnRows += quellmoor_test::largestChannelDifference(window.at(x, y), panel.at(x, y)) > 3;
            if (drawnRows * 2 > y1 - y0)
                lastDrawn = x;
        }
        return float(lastDrawn + 1 - x0) / float(x1 - x0);
    }
};

TEST_F(HudBars, HealthAndExperienceBarsFollowThePlayer)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    for (const char* name : barNames)
        ASSERT_NE(bar(name), nullptr) << name << " is not on the bottom bar";
    Player* player = serverPlayer();
    ASSERT_GT(player->maxHealth, 0);
    Picture panel, window;
    ASSERT_NO_FATAL_FAILURE(panelPicture(panel));

    // Full health fills the health bar.
    player->health = player->maxHealth;
    ASSERT_TRUE(framesUntil([&] { return clientPlayer()->getServerEntity()->health == player->maxHealth; }, 60));
    ASSERT_NO_FATAL_FAILURE(settledPicture(window));
    EXPECT_GT(filledShare(window, panel, box("HealthBar")), 0.95f);

    // A quarter of it left: the filled part shrinks to a quarter. The player
    // heals as frames run, so the bar is held to what the client holds then.
    player->health = player->maxHealth / 4;
    EntityClient* replicaOfPlayer = clientPlayer()->getServerEntity();
    ASSERT_TRUE(framesUntil([&] { return replicaOfPlayer->health < replicaOfPlayer->maxHealth / 2; }, 60))
        << "the client never saw the player hurt";
    ASSERT_NO_FATAL_FAILURE(settledPicture(window));
    const float shown = float(replicaOfPlayer->health) / float(replicaOfPlayer->maxHealth);
    EXPECT_LT(shown, 0.4f);
    EXPECT_NEAR(filledShare(window, panel, box("HealthBar")), shown, 0.05f) << "the health bar did not shrink";

    // A new character has no experience: an empty bar; then some, short of a level.
    const int needed = clientPlayer()->getStat(CharacterStat::XpNeeded);
    ASSERT_GT(needed, 0);
    const int xpBefore = clientPlayer()->getStat(CharacterStat::Xp);
    EXPECT_NEAR(filledShare(window, panel, box("ExperienceBar")), float(xpBefore) / float(needed), 0.03f);
    // Experience from a foe of the player's own level counts a hundred times over.
    player->addXp(player->getStat(CharacterStat::Level), 0, float(needed - xpBefore) / 300.0f);
    ASSERT_TRUE(framesUntil([&] { return clientPlayer()->getStat(CharacterStat::Xp) > xpBefore; }, 60))
        << "no experience reached the client";
    const int xp = clientPlayer()->getStat(CharacterStat::Xp);
    ASSERT_EQ(clientPlayer()->getStat(CharacterStat::XpNeeded), needed) << "the player went up a level";
    ASSERT_NO_FATAL_FAILURE(settledPicture(window));
    EXPECT_NEAR(filledShare(window, panel, box("ExperienceBar")), float(xp) / float(needed), 0.03f)
        << "the experience bar does not show the experience";
}

// The panel under the bars hides the world: while it is shown, opaque over
// the whole width, the world is left out of the rows it covers. Hidden,
// drawn see-through or with the interface off, it hides nothing, and the
// world reaches the window's bottom again.
TEST_F(HudBars, TheWorldIsLeftOutUnderThePanelOnlyWhileThePanelHidesIt)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    UIMenu* hud = UISystem::instance()->findMenu("GameHud");
    ASSERT_NE(hud, nullptr);
    UIWidget* panel = nullptr;
    for (UIWidget* widget : hud->getWidgets())
        if (widget->getTexture().getName().containsNoCase("Textures/UI/panel"))
            panel = widget;
    ASSERT_NE(panel, nullptr) << "no panel on the bottom bar";
    GraphicsSystem* graphics = GraphicsSystem::instance();
    // The window's rows under the panel's 60 of the interface's 480.
    const int panelRows = graphics->getViewHeight() * 60 / 480;
    const auto panelTextureLoaded = [&] {
        const Shader* shader = panel->getTexture().getShader();
        return shader && !shader->stages.empty() && shader->stages[0]->texture.isLoaded();
    };
    ASSERT_TRUE(framesUntil(panelTextureLoaded, 120));
    frames(2);
    EXPECT_EQ(graphics->getWorldRowsLeftOut(), panelRows);

    UserVarSystemBase* vars = UserVarSystemBase::instance();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
        // Nothing is drawn over the panel's rows then: the world alone shows there.
        bool bare;
    };
    const Case cases[] = {
        {"the bar hidden", [&] { hud->setVisible(false); }, [&] { hud->setVisible(true); }, true},
        {"a panel with an alpha channel", [&] { panel->setTexture("Textures/UI/gradiantWhite.tga"); },
         [&] { panel->setTexture("Textures/UI/panel.tga"); }, false},
        {"the interface off", [&] { vars->setString("drawUI", "0"); }, [&] { vars->setString("drawUI", "1"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ASSERT_TRUE(framesUntil(panelTextureLoaded, 120));
        frames(2);
        EXPECT_EQ(graphics->getWorldRowsLeftOut(), 0);
        // The world shows in the panel's rows: ground of many colours, not a cleared band.
        Picture window;
        if (c.bare) {
            ASSERT_TRUE(pictureOfWindow(window));
            std::set<uint32_t> colours;
            for (int y = window.height - panelRows; y < window.height; ++y)
                for (int x = 0; x < window.width; ++x)
                    colours.insert(window.at(x, y));
            EXPECT_GT(colours.size(), 64u);
        }
        c.undo();
        ASSERT_TRUE(framesUntil(panelTextureLoaded, 120));
        frames(2);
        EXPECT_EQ(graphics->getWorldRowsLeftOut(), panelRows);
    }
}

}  // namespace
