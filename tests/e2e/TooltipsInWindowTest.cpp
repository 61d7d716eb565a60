// In the window: the name of the monster under the pointer shows in a
// bordered box, and holding the show-items key labels the loot on the
// ground, a click on the label picking it up.

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/Database.h"
#include "foundation/ResourceManager.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIHelp.h"

namespace {

using quellmoor_test::Picture;

// The share of a box of the 640 by 480 interface space whose pixels are near black.
double darkShare(const Picture& picture, const Vector2& lo, const Vector2& hi)
{
    // Scales interface coordinates to the picture's own pixels and clamps them, so a box hanging
    // over the edge still reads valid pixels: in a picture 1280 wide, x 320 becomes 640 and x 640
    // becomes 1279, not 1280.
    const auto px = [&](float x) { return std::clamp(int(x * float(picture.width) / 640.0f), 0, picture.width - 1); };
    const auto py = [&](float y) { return std::clamp(int(y * float(picture.height) / 480.0f), 0, picture.height - 1); };
    int dark = 0, all = 0;
    for (int y = py(lo.y); y <= py(hi.y); ++y)
        for (int x = px(lo.x); x <= px(hi.x); ++x) {
            const uint32_t v = picture.at(x, y);
            // All three channels must be below 40, so 0x272727 counts as dark and 0x280000 does
            // not.
            dark += (v >> 16 & 0xffu) < 40 && (v >> 8 & 0xffu) < 40 && (v & 0xffu) < 40 ? 1 : 0;
            ++all;
        }
    // Both ends of the loops are inclusive, so the count is zero only when hi lies left of or
    // above lo.
    return all ? double(dark) / all : 0.0;
}

class TooltipsInWindow : public quellmoor_test::GameInWindowTest {
protected:
    // Returns void because the ASSERT macros return from the function they stand in. That ends
    // only this function, so each test wraps the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void startAtNoon()
    {
        start();
        ASSERT_TRUE(newGame()) << "no game after New game";
        setHour(12.0f);
        ResourceManager::instance()->waitForLoadQueue();
        frames(30);
        // Labels below the menus, tooltips above them.
        labelsHelp = dynamic_cast<UIHelp*>(UISystem::instance()->findWidget("HelpBottom::Help"));
        ASSERT_NE(labelsHelp, nullptr) << "HelpBottom has no help widget";
        help = dynamic_cast<UIHelp*>(UISystem::instance()->findWidget("HelpTop::Help"));
        ASSERT_NE(help, nullptr) << "HelpTop has no help widget";
    }

    // Both are null until startAtNoon has found the widgets, and they point at widgets the
    // interface owns.
    UIHelp* labelsHelp = nullptr;
    UIHelp* help = nullptr;
};

TEST_F(TooltipsInWindow, HoveringAMonsterShowsItsNameInABorderedBox)
{
    ASSERT_NO_FATAL_FAILURE(startAtNoon());
    Player* player = serverPlayer();
    Actor* monster = monsterNear("MonsterFenHoundWhelp", player->position, Vector2(3.0f, 0.0f));
    ASSERT_NE(monster, nullptr);
    const int number = monster->entityNumber;
    ResourceManager::instance()->waitForLoadQueue();
    frames(4);
    run("setUserVar paused 1");
    frames(4);

    Position open;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(-4.0f, 0.0f), open));
    // The pointer first rests on the other side of the player from the monster, so the tooltip
    // seen later comes from the hover and was not already there.
    moveTo(onScreen(open));
    frames(3);
    EXPECT_FALSE(help->isTooltipShown());

    restPointerOn(number);
    // Checked before the tooltip, so that a pointer that missed the monster is told apart from a
    // tooltip that did not show.
    ASSERT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number));
    frames(2);
    ASSERT_TRUE(help->isTooltipShown()) << "no tooltip over the monster";
    // The box the help widget drew last: the monster's name with its margin.
    const Vector2 lo = help->getPosition() + Vector2(-5.0f, -5.0f);
    const Vector2 hi = help->getPosition() + help->getSize() + Vector2(5.0f, 5.0f);
    EXPECT_GT(help->getSize().x, 10.0f) << "the name has no width";
    EXPECT_EQ(help->getText(), replica(number)->getHoverText(false, true, true, true));
    Picture hovered;
    ASSERT_TRUE(pictureOfWindow(hovered));

    // Back to the same open ground, so that the second picture shows the same part of the screen
    // without the box. The corners were stored while the tooltip was up and serve both pictures.
    moveTo(onScreen(open));
    frames(3);
    EXPECT_FALSE(help->isTooltipShown());
    Picture plain;
    ASSERT_TRUE(pictureOfWindow(plain));
    // Inside its border the box is dark behind the name's letters, unlike the ground it covers.
    const Vector2 inLo = lo + Vector2(8.0f, 8.0f);
    // With a name 60 by 12, the box with its margin of 5 is 70 by 22, and the part measured here
    // is 54 by 6.
    const Vector2 inHi = hi - Vector2(8.0f, 8.0f);
    const double withBox = darkShare(hovered, inLo, inHi);
    const double without = darkShare(plain, inLo, inHi);
    EXPECT_GT(withBox, 0.4) << "no dark box behind the name";
    // Guards against ground that is dark by itself: a share of 0.45 passes the check above, but
    // fails here if the bare ground already has 0.3.
    EXPECT_GT(withBox, without * 2.0) << withBox << " of the box dark against " << without << " without it";
}

TEST_F(TooltipsInWindow, TheShowItemsKeyLabelsLootAndAClickOnTheLabelPicksItUp)
{
    ASSERT_NO_FATAL_FAILURE(startAtNoon());
    Player* player = serverPlayer();
    Position spot;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(2.0f, 1.0f), spot));
    Item* item = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
    ASSERT_NE(item, nullptr);
    ItemGround* ground = ItemGround::create(spot, item, true, false, false, false);
    ASSERT_NE(ground, nullptr);
    // Kept as a number because the pickup may end the entity; after the click the ground pointer
    // is only compared, not followed.
    const int number = ground->entityNumber;
    frames(10);
    ASSERT_NE(replica(number), nullptr);
    moveTo(Vector2(600.0f, 60.0f));
    frames(2);
    EXPECT_EQ(labelsHelp->getLabels().getCount(), 0);

    key(SDL_SCANCODE_LALT, true);
    // A reference, so each look in the loop below sees the labels as they are after the latest
    // frame.
    const ItemLabels& labels = labelsHelp->getLabels();
    int found = -1;
    // The label shows once the lying item is in sight.
    framesUntil(
        [&] {
            for (int i = 0; i < labels.getCount(); ++i)
                if (labels.getLabels()[size_t(i)].entity == replica(number))
                    found = i;
            return found >= 0;
        },
        60);
    ASSERT_GE(found, 0) << "the loot has no label";
    const ItemLabel& label = labels.getLabels()[size_t(found)];
    // The label's position is its corner, so half the text size leads to the middle: a label at
    // (100, 50) of size 80 by 12 is clicked at (140, 56). The point is a copy and stays valid when
    // later frames change the labels.
    const Vector2 middle = label.position + Vector2(label.textSize.x / 2.0f, label.textSize.y / 2.0f);
    moveTo(middle);
    frames(2);
    EXPECT_EQ(labelsHelp->getLabelEntityUnderMouse(), replica(number));
    // Press and release fall in different frames, and the show-items key is let go only after
    // both, so the label is still up for the click.
    button(middle, true);
    frame();
    button(middle, false);
    key(SDL_SCANCODE_LALT, false);
    // An emptied place in the table and one taken by another entity both count as picked up. The
    // long wait leaves the player time to walk there.
    EXPECT_TRUE(framesUntil([&] { return Game::instance()->getEntityTable().get(number) != ground; }, 200))
        << "the labelled loot was not picked up";
}

}  // namespace
