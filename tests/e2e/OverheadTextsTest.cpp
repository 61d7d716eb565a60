// What the window shows over the people of the game: health bars over the
// head as the options say, the floating texts of a fight over whom they
// happened to (red over the player, white over a creature), and the message
// log, where a level-up is told, above the bottom bar.

#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/GameInWindow.h"

namespace {

using quellmoor_test::Picture;

// A box in the 640 by 480 interface space.
struct UiBox {
    float left, top, right, bottom;
};

class OverheadTexts : public quellmoor_test::GameInWindowTest {
protected:
    void SetUp() override
    {
        GameInWindowTest::SetUp();
        if (IsSkipped())
            return;
        start();
        ASSERT_TRUE(newGame()) << "no game after New game";
        // A new world starts at a random hour. By night the ground is as dark
        // as a bar's black plate, and only the bar's coloured part would show.
        setHour(12.0f);
        // The world stands still, so that two pictures differ only by what a test changes.
        run("setUserVar paused 1");
        frames(4);
    }

    Picture picture()
    {
        frames(4);
        Picture window;
        EXPECT_TRUE(pictureOfWindow(window));
        return window;
    }

    // Pixels of the box that pass the test, in window pixels.
    static int count(const Picture& window, const UiBox& box, const std::function<bool(uint32_t, int, int)>& test)
    {
        const float sx = float(window.width) / 640.0f, sy = float(window.height) / 480.0f;
        int n = 0;
        for (int y = std::max(0, int(box.top * sy)); y < std::min(window.height, int(box.bottom * sy)); ++y)
            for (int x = std::max(0, int(box.left * sx)); x < std::min(window.width, int(box.right * sx)); ++x)
                n += test(window.at(x, y), x, y) ? 1 : 0;
        return n;
    }

    static int differing(const Picture& a, const Picture& b, const UiBox& box)
    {
        if (a.width != b.width || a.height != b.height)
            return -1;
        return count(a, box, [&b](uint32_t p, int x, int y) {
            return quellmoor_test::largestChannelDifference(p, b.at(x, y)) > quellmoor_test::pixelThreshold;
        });
    }

    // From the feet up to twice a figure's height, and as wide.
    static UiBox overHead(const Position& feet)
    {
        const Vector2 at = onScreen(feet);
        return UiBox{at.x - 40.0f, at.y - 110.0f, at.x + 40.0f, at.y + 4.0f};
    }

    static bool reddish(uint32_t v)
    {
        const int r = int(v >> 16 & 0xffu), g = int(v >> 8 & 0xffu), b = int(v & 0xffu);
        return r > 150 && g < 90 && b < 90;
    }
};

TEST_F(OverheadTexts, TheOwnHealthBarShowsOverTheHeadWhenTicked)
{
    const UiBox box = overHead(clientPlayer()->getPosition());
    run("setUserVar ui_playerHealthBar 0");
    const Picture off = picture();
    const Picture offAgain = picture();
    run("setUserVar ui_playerHealthBar 1");
    const Picture on = picture();
    const int noise = differing(off, offAgain, box);
    // The bar is 30 by 4 interface units: well over a hundred window pixels.
    EXPECT_GT(differing(off, on, box), noise + 80) << "no health bar over the player";
}

TEST_F(OverheadTexts, AHurtCreatureShowsItsHealthBarWhenTicked)
{
    Player* player = serverPlayer();
    ASSERT_NE(player, nullptr);
    Actor* whelp = monsterNear("MonsterFenHoundWhelp", player->position, Vector2(2.5f, 0.0f));
    ASSERT_NE(whelp, nullptr);
    whelp->health = std::max(1, whelp->maxHealth / 2);
    run("setUserVar paused 0");
    frames(10);
    // A new creature fades in over a second or so of frame time (a quick
    // machine draws many frames in it); its bar shows once it stands there whole.
    const int number = whelp->entityNumber;
    ASSERT_TRUE(framesUntil(
        [&] {
            const EntityClient* r = replica(number);
            return r && r->getAlpha() >= 0.99f;
        },
        600))
        << "the whelp never faded in";
    run("setUserVar paused 1");
    // The last update may still be on its way when the world stops: the figure
    // settles before the pictures, or the bar's box would miss it.
    Position last = replica(number)->getPosition();
    int still = 0;
    ASSERT_TRUE(framesUntil(
        [&] {
            const Position now = replica(number)->getPosition();
            still = now.getDistanceTo(last) < 0.001f ? still + 1 : 0;
            last = now;
            return still >= 5;
        },
        300))
        << "the whelp never stood still";
    EntityClient* shown = replica(whelp->entityNumber);
    ASSERT_NE(shown, nullptr);
    ASSERT_LT(shown->health, shown->maxHealth);
    const UiBox box = overHead(shown->getPosition());
    run("setUserVar ui_inGameHealthBars 0");
    const Picture off = picture();
    const Picture offAgain = picture();
    run("setUserVar ui_inGameHealthBars 1");
    const Picture on = picture();
    EXPECT_GT(differing(off, on, box), differing(off, offAgain, box) + 80) << "no health bar over the hurt creature";
}

TEST_F(OverheadTexts, DamageTakenFloatsRedOverThePlayersHead)
{
    const int number = serverPlayer()->entityNumber;
    const UiBox box = overHead(clientPlayer()->getPosition());
    const Picture before = picture();
    const int redBefore = count(before, box, [](uint32_t v, int, int) { return reddish(v); });
    // As the server tells a blow the player took.
    GameClient::instance()->hooks().addDamageText(number, "88");
    const Picture after = picture();
    const int redAfter = count(after, box, [](uint32_t v, int, int) { return reddish(v); });
    EXPECT_GT(redAfter, redBefore + 20) << "the blow taken is not shown in red over the player";
}

TEST_F(OverheadTexts, ALevelUpIsToldAboveTheBottomBar)
{
    // The log's lines stand on the view, over the bottom bar's top edge (420).
    const UiBox log{0.0f, 330.0f, 640.0f, 420.0f};
    // Only the level-up's line in the log, so that no older line moving up is taken for it.
    GraphicsSystem::instance()->clearTextEvents();
    const Picture before = picture();
    Player* player = serverPlayer();
    ASSERT_TRUE(player->levelUp());
    ASSERT_EQ(player->getStat(CharacterStat::Level), 2);
    // The world stays still; the news still reaches the client.
    ASSERT_TRUE(framesUntil([] { return GraphicsSystem::instance()->findTextEvent(int(TextEventKind::Log)); }, 40));
    const Picture after = picture();
    EXPECT_GT(differing(before, after, log), 150) << "no message on screen for the level-up";
}

}  // namespace
