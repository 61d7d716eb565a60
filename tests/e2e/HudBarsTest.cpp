// The bottom bar's health, power and experience bars as the window shows
// them: each is filled by its share of the maximum and follows the game as
// the player is hurt, heals and gains experience. A bar's filled length is
// read from pictures of the window against one taken with the bars hidden.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

}  // namespace
