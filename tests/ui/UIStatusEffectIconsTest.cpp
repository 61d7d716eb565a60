// The status effect row: which effects blink and when, the icon squares
// read from a menu file, and the hover test on their edges.

#include <gtest/gtest.h>

#include "client/EntityClient.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIStatusEffectIcons.h"

namespace quellmoor_test {
namespace {

class UIStatusEffectIconsTest : public UiFixture {};

TEST_F(UIStatusEffectIconsTest, OnlyLongEffectsBlinkInTheirLastFiveSecondsWithHalfSecondPhases)
{
    const struct {
        const char* name;
        float total;
        bool forever;
        float left;
        bool blinks;
    } cases[] = {
        {"five minutes, 4 s left", 300.0f, false, 4.0f, true},
        {"five minutes, exactly 5 s left", 300.0f, false, 5.0f, true},
        {"five minutes, 6 s left", 300.0f, false, 6.0f, false},
        {"thirty seconds, 2 s left", 30.0f, false, 2.0f, true},
        {"twenty seconds, 2 s left", 20.0f, false, 2.0f, false},
        {"forever, 2 s left", 300.0f, true, 2.0f, false},
    };
    for (const auto& c : cases) {
        StatusEffectClient effect;
        effect.TotalTime = c.total;
        effect.Forever = c.forever;
        effect.timeLeft = c.left;
        // The UI clock: on in [0, 0.5), off in [0.5, 1), on again from 1.
        const double times[] = {0.1, 0.6, 1.2, 1.7};
        const bool shown[] = {true, !c.blinks, true, !c.blinks};
        for (int i = 0; i < 4; ++i) {
            seconds = times[i];
            EXPECT_EQ(UIStatusEffectIcons::isIconShown(effect, ui->isBlinkOn(0.5f)), shown[i])
                << c.name << " at " << times[i] << " s";
        }
    }
}

TEST_F(UIStatusEffectIconsTest, AMenuFileMakesTheIconsSquaresAsTallAsTheWidget)
{
    UIMenu* menu = load("Effects.mnu", "name Effects\nStatusEffectIcons\n{\n  internalName Row\n  position 10 20\n"
                                       "  size 200 20\n  iconOffset 40 5\n  iconSize 8 8\n  enhancementsOnly 1\n}\n");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getWidgets().size(), 1u);
    auto* row = dynamic_cast<UIStatusEffectIcons*>(menu->getWidgets().front());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getIconOffset().x, 22.0f);
    EXPECT_EQ(row->getIconOffset().y, 0.0f);
    EXPECT_EQ(row->getIconSize().x, 20.0f);
    EXPECT_EQ(row->getIconSize().y, 20.0f);
    EXPECT_FALSE(logged("Unknown widget parm"));
    // Without an entity there is nothing to show and no tooltip.
    String tip, second;
    EXPECT_FALSE(row->getHighlightInfo(15, 25, tip, second));
    EXPECT_EQ(row->getEffectCount(), 0);
}

}
}

#include "client/LocalPlayer.h"
#include "foundation/Database.h"
#include "tests/client/LocalSessionTest.h"

namespace quellmoor_test {
namespace {

class StatusEffectRowInGameTest : public LocalSessionTest {};

// The replica's effects are put in by hand: what the server sends of them is
// not read yet.
TEST_F(StatusEffectRowInGameTest, TheRowShowsTheFirstTenEffectsAndTheirTooltipsUpToEachIconsRightEdge)
{
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame(200, 0.25f));
    EntityClient* replica = GameClient::instance()->getLocalPlayer();
    ASSERT_NE(replica, nullptr);
    DatabaseEntry* wellFed = Database::instance()->getEntry("StatusEffectWellFed");
    ASSERT_NE(wellFed, nullptr);
    for (int i = 0; i < 12; ++i) {
        auto* effect = new StatusEffectClient();
        effect->setup(wellFed, 1);
        effect->timeLeft = i == 0 ? 4.0f : 50.0f;
        replica->getStatusEffects().push_back(effect);
    }

    UIStatusEffectIcons row;
    row.setPosition(Vector2(100, 50));
    row.setSize(Vector2(200, 20));
    row.addedToMenu();
    row.collectEffects();
    ASSERT_EQ(row.getEffectCount(), 10);
    EXPECT_EQ(row.getRecord(9).getEntry(), wellFed);
    // The first, a minute long with 4 s left, blinks; the others show.
    EXPECT_FALSE(UIStatusEffectIcons::isIconShown(*row.getRecord(0).getEffect(), false));
    EXPECT_TRUE(UIStatusEffectIcons::isIconShown(*row.getRecord(1).getEffect(), false));

    // Icons are 20 wide every 22: the right edge of the third still answers, the gap does not.
    const int right = 100 + 2 * 22 + 20;
    EXPECT_EQ(row.findIconAt(right, 60), 2);
    EXPECT_EQ(row.findIconAt(right + 1, 60), -1);
    String tip, second;
    ASSERT_TRUE(row.getHighlightInfo(right, 60, tip, second));
    EXPECT_EQ(tip.find("$$EffectWellFed$$\n"), 0u) << tip;
    EXPECT_FALSE(row.getHighlightInfo(right + 1, 60, tip, second));
}

}
}
