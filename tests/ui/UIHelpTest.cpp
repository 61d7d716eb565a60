// Tooltip and label placement, the stacking of labels, the hit test against
// the draw, and the tooltip delay.

#include <gtest/gtest.h>

#include <random>

#include "foundation/Geometry.h"
#include "foundation/UserVarSystem.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIHelp.h"
#include "ui/UIHelpPlacement.h"
#include "ui/UIItemLabels.h"

namespace quellmoor_test {
namespace {

// ---------------------------------------------------------------- tooltip placement

struct PopupCase {
    const char* name;
    Vector2 anchor;
    Vector2 anchorSize;
    Vector2 textSize;
    bool clamp;
    Vector2 expected;  // where the text starts
};

TEST(HelpPlacementTest, PopupsGoAboveBelowOrBesideTheirAnchor)
{
    // Boxes are the text plus 5 on every side; 24 above or below, 20 sideways.
    const PopupCase cases[] = {
        {"no anchor: the base position", {300, 300}, {0, 0}, {50, 10}, true, {100, 50}},
        {"above, centred on the anchor", {300, 200}, {32, 32}, {100, 20}, true, {266, 151}},
        {"near the top: below", {300, 10}, {32, 32}, {100, 20}, true, {266, 71}},
        {"near the top unclamped: stays above", {300, 10}, {32, 32}, {100, 20}, false, {266, -39}},
        {"neither above nor below: beside, left", {300, 10}, {32, 32}, {100, 420}, true, {175, 30}},
        {"no room left: beside, right", {50, 10}, {32, 32}, {100, 420}, true, {107, 30}},
        {"no room either side: centred, kept at 5", {50, 10}, {32, 32}, {600, 420}, true, {10, 30}},
        {"past the right edge: ends at 635", {620, 200}, {32, 32}, {100, 20}, true, {530, 151}},
        {"past the right edge unclamped", {620, 200}, {32, 32}, {100, 20}, false, {586, 151}},
    };
    for (const PopupCase& c : cases) {
        HelpPlacement placement;
        placement.basePosition = Vector2(100, 50);
        const HelpPlacement::Placed placed = placement.placePopup(c.anchor, c.anchorSize, c.textSize, false, c.clamp);
        EXPECT_FLOAT_EQ(placed.position.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(placed.position.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(placed.size.x, c.textSize.x) << c.name;
        EXPECT_EQ(placement.getPlacedCount(), 0) << c.name << ": only avoiding popups are recorded";
    }
}

TEST(HelpPlacementTest, AnAnchorlessTooltipMovesLeftOnlyToEndAt635)
{
    HelpPlacement placement;
    placement.basePosition = Vector2(600, 470);
    const HelpPlacement::Placed placed = placement.placePopup({0, 0}, {0, 0}, {50, 30}, false, true);
    EXPECT_FLOAT_EQ(placed.position.x, 575.0f);  // box 575..635
    EXPECT_FLOAT_EQ(placed.position.y, 470.0f);  // never moved up, even past the bottom
}

TEST(HelpPlacementTest, TheComparisonGoesRightOfTheTooltipOrLeftWhenPast635)
{
    const struct {
        const char* name;
        Vector2 popup;
        Vector2 expected;
    } cases[] = {
        {"right of the tooltip's box, 32 below its text's top", {266, 151}, {376, 188}},
        {"would pass 635: left of it", {500, 151}, {410, 188}},
        {"would pass the bottom: centred at 240", {266, 460}, {376, 230}},
        {"no room left either: kept at 5", {40, 100}, {10, 137}},
    };
    for (const auto& c : cases) {
        HelpPlacement placement;
        const Vector2 popupSize = c.popup.x == 40 ? Vector2(560, 20) : Vector2(100, 20);
        const HelpPlacement::Placed placed = placement.placeComparison(c.popup, popupSize, {80, 20});
        EXPECT_FLOAT_EQ(placed.position.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(placed.position.y, c.expected.y) << c.name;
    }
}

// ---------------------------------------------------------------- label stacking

// Labels placed as the item labels place them: 32 by 32 anchors, avoiding, not clamped.
float placeLabel(HelpPlacement& placement, Vector2 anchor, Vector2 textSize = {100, 20})
{
    return placement.placePopup(anchor, {32, 32}, textSize, true, false).position.y - 5.0f;
}

TEST(HelpPlacementTest, OverlappingLabelsStackAtTheNearerFreePlace)
{
    HelpPlacement placement;
    // Boxes 30 high: the first above its anchor at 146; the second ties
    // between 115 and 177 and goes up; the third is nearer below.
    EXPECT_FLOAT_EQ(placeLabel(placement, {300, 200}), 146.0f);
    EXPECT_FLOAT_EQ(placeLabel(placement, {300, 200}), 115.0f);
    EXPECT_FLOAT_EQ(placeLabel(placement, {300, 200}), 177.0f);
    EXPECT_FLOAT_EQ(placeLabel(placement, {300, 200}), 84.0f);
    // A label beside the stack, clear of it, stays where it belongs.
    EXPECT_FLOAT_EQ(placeLabel(placement, {500, 200}), 146.0f);
    EXPECT_EQ(placement.getPlacedCount(), 5);
}

TEST(HelpPlacementTest, ALabelAboveOneAtTheVeryTopGoesOffScreen)
{
    HelpPlacement placement;
    EXPECT_FLOAT_EQ(placeLabel(placement, {300, 30}), -24.0f);
    // Above the first means a bottom above 0: taken at once, not searched below.
    EXPECT_FLOAT_EQ(placeLabel(placement, {300, 30}), -55.0f);
}

TEST(HelpPlacementTest, AStackedLabelThatWouldRunOffTheBottomGoesUpInstead)
{
    HelpPlacement placement;
    // A tall label from 45 to 455; the next, 40 high, is much nearer below
    // (456) but would end past 480, so it goes above (4).
    EXPECT_FLOAT_EQ(placeLabel(placement, {300, 479}, {100, 400}), 45.0f);
    EXPECT_FLOAT_EQ(placeLabel(placement, {300, 479}, {100, 30}), 4.0f);
}

// The first recorded box a box meets, by a plain scan in record order.
int firstOverlapByScan(const HelpPlacement& placement, Vector2 lo, Vector2 hi)
{
    for (int i = 0; i < placement.getPlacedCount(); ++i)
        if (Math::rectsOverlap(lo, hi, placement.getPlacedMin()[size_t(i)], placement.getPlacedMax()[size_t(i)]))
            return i;
    return -1;
}

TEST(HelpPlacementTest, ManyLabelsOnScreenNeverOverlapAndTheGridFindsWhatAScanFinds)
{
    std::mt19937 random(7);
    HelpPlacement placement;
    ItemLabels labels;
    // Crowded: 400 labels over a quarter of the screen, boxes anywhere from far above to far below.
    for (int i = 0; i < 400; ++i) {
        ItemLabel& label = labels.add();
        label.anchor = Vector2(float(200 + random() % 200), float(random() % 480));
        label.textSize = Vector2(float(30 + random() % 120), float(10 + 10 * (random() % 3)));
    }
    labels.place(placement);
    ASSERT_EQ(placement.getPlacedCount(), 400);
    for (int i = 0; i < 400; ++i) {
        const Vector2 lo = placement.getPlacedMin()[size_t(i)];
        const Vector2 hi = placement.getPlacedMax()[size_t(i)];
        // A box on screen overlaps none placed before it.
        if (hi.y >= 0.0f && lo.y < 480.0f) {
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(Math::rectsOverlap(lo, hi, placement.getPlacedMin()[size_t(j)],
                                                placement.getPlacedMax()[size_t(j)]))
                    << "label " << i << " over label " << j;
        }
    }
    for (int i = 0; i < 500; ++i) {
        const Vector2 lo(float(int(random() % 800) - 80), float(int(random() % 1600) - 600));
        const Vector2 hi = lo + Vector2(float(random() % 200), float(random() % 60));
        EXPECT_EQ(placement.findFirstOverlap(lo, hi), firstOverlapByScan(placement, lo, hi));
    }
}

TEST(ItemLabelsTest, TheHitTestFindsTheLabelWhereTheDrawPutIt)
{
    HelpPlacement placement;
    ItemLabels labels;
    // Three objects close together; their labels stack.
    const Vector2 anchors[] = {{300, 200}, {305, 205}, {310, 195}};
    for (const Vector2& a : anchors) {
        ItemLabel& label = labels.add();
        label.anchor = a;
        label.textSize = Vector2(60, 12);
    }
    labels.place(placement);
    for (int i = 0; i < 3; ++i) {
        const ItemLabel& label = labels.getLabels()[size_t(i)];
        // Inside the text, on the box's corners (the border counts) and just outside.
        EXPECT_EQ(labels.findAt(placement, label.position.x + 30, label.position.y + 6), i);
        EXPECT_EQ(labels.findAt(placement, label.position.x - 5, label.position.y - 5), i);
        EXPECT_EQ(labels.findAt(placement, label.position.x + 65, label.position.y + 17), i);
    }
    const ItemLabel& first = labels.getLabels()[0];
    EXPECT_EQ(labels.findAt(placement, first.position.x - 6, first.position.y + 6), -1);
    // A second pass over the same objects places them identically.
    Array<Vector2> before;
    for (int i = 0; i < 3; ++i)
        before.push_back(labels.getLabels()[size_t(i)].position);
    labels.place(placement);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(labels.getLabels()[size_t(i)].position.x, before[size_t(i)].x);
        EXPECT_EQ(labels.getLabels()[size_t(i)].position.y, before[size_t(i)].y);
    }
}

// The hit test of a frame finds the draw's placement ready; whatever changed
// between two passes, a pass places exactly as a fresh placement would.
TEST(ItemLabelsTest, APassAfterAnyChangePlacesAsAFreshPlacementWould)
{
    std::mt19937 random(3);
    HelpPlacement placement;
    ItemLabels labels;
    for (int i = 0; i < 60; ++i) {
        ItemLabel& label = labels.add();
        label.anchor = Vector2(float(250 + random() % 60), float(100 + random() % 60));
        label.textSize = Vector2(float(40 + random() % 80), 12.0f);
    }
    auto placedFresh = [&labels] {
        HelpPlacement fresh;
        ItemLabels copy;
        for (int i = 0; i < labels.getCount(); ++i) {
            ItemLabel& label = copy.add();
            label.anchor = labels.getLabels()[size_t(i)].anchor;
            label.textSize = labels.getLabels()[size_t(i)].textSize;
        }
        copy.place(fresh);
        Array<Vector2> positions;
        for (int i = 0; i < copy.getCount(); ++i)
            positions.push_back(copy.getLabels()[size_t(i)].position);
        return positions;
    };
    auto expectFresh = [&](const char* what) {
        labels.place(placement);
        const Array<Vector2> expected = placedFresh();
        for (int i = 0; i < labels.getCount(); ++i)
            EXPECT_TRUE(labels.getLabels()[size_t(i)].position == expected[size_t(i)]) << what << ", label " << i;
        EXPECT_EQ(placement.getPlacedCount(), labels.getCount()) << what;
    };
    expectFresh("the first pass");
    expectFresh("the same labels again");
    labels.getLabels()[7].anchor.x += 40.0f;
    expectFresh("one object moved");
    labels.getLabels()[20].textSize.x += 30.0f;
    expectFresh("one text grew");
    labels.getLabels()[3].position = Vector2(-1, -1);
    expectFresh("a position written over");
    ItemLabel& extra = labels.add();
    extra.anchor = Vector2(280, 130);
    extra.textSize = Vector2(50, 12);
    expectFresh("one more object");
    // Other boxes recorded in the placement in between: placed again.
    placement.clearPlaced();
    placement.recordBox(Vector2(0, 0), Vector2(10, 10));
    expectFresh("the placement used by another pass");
    placement.borderMargin = Vector2(8, 8);
    labels.place(placement);
    HelpPlacement wide;
    wide.borderMargin = Vector2(8, 8);
    ItemLabels widened;
    for (int i = 0; i < labels.getCount(); ++i) {
        ItemLabel& label = widened.add();
        label.anchor = labels.getLabels()[size_t(i)].anchor;
        label.textSize = labels.getLabels()[size_t(i)].textSize;
    }
    widened.place(wide);
    for (int i = 0; i < labels.getCount(); ++i)
        EXPECT_TRUE(labels.getLabels()[size_t(i)].position == widened.getLabels()[size_t(i)].position)
            << "a wider border, label " << i;
}

// ---------------------------------------------------------------- the widget

class UIHelpTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ui->registerCommands();
        load("Tips.mnu", "name Tips\n"
                         "Widget\n{\n  internalName a\n  position 100 100\n  size 50 50\n  highlightText Sword\n}\n"
                         "Widget\n{\n  internalName b\n  position 200 100\n  size 50 50\n  highlightText Sword\n}\n"
                         "Widget\n{\n  internalName c\n  position 300 100\n  size 50 50\n  highlightText Shield\n}\n");
        ui->showMenuByName("Tips", true);
    }

    // One frame of the help widget with the pointer at (x, y).
    bool frame(int x, int y, float seconds)
    {
        mouseX = x;
        mouseY = y;
        help.update(seconds);
        help.draw();
        return help.isTooltipShown();
    }

    UIHelp help;
};

TEST_F(UIHelpTest, ANewTooltipWaitsTheDelayAndTheSameTextShowsAtOnce)
{
    UserVarSystemBase::instance()->setString("ui_toolTipDelay", "0.5");
    EXPECT_FALSE(frame(120, 120, 0.1f));
    EXPECT_FALSE(frame(120, 120, 0.3f));
    EXPECT_TRUE(frame(120, 120, 0.3f));
    // Another widget with the same text: no new wait.
    EXPECT_TRUE(frame(220, 120, 0.01f));
    // Another text waits again.
    EXPECT_FALSE(frame(320, 120, 0.01f));
    EXPECT_TRUE(frame(320, 120, 0.6f));
}

TEST_F(UIHelpTest, WithoutDelayTheTooltipShowsInTheFirstFrame)
{
    EXPECT_TRUE(frame(120, 120, 0.0f));
    EXPECT_FALSE(frame(500, 400, 0.0f));
}

TEST_F(UIHelpTest, TheShowItemsToggleStartsOnAndLabelsNeedTheirKey)
{
    UIHelp labelsOff;
    EXPECT_TRUE(labelsOff.getShowItemsToggled());
    // No key bound and no toggle: no labels, and so no label under the mouse.
    EXPECT_FALSE(labelsOff.isShowItemsKeyDown());
    EXPECT_EQ(labelsOff.getLabelEntityUnderMouse(), nullptr);
    UserVarSystemBase::instance()->setString("ui_useShowItemsToggle", "1");
    EXPECT_TRUE(labelsOff.isShowItemsKeyDown());
    // A left press with no label under it is not used.
    EXPECT_FALSE(labelsOff.mouseButton(0, true, 10, 10));
}

}
}
