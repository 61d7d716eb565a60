// The scroll bar's window over its items and the slider's value.

#include <gtest/gtest.h>

#include "tests/ui/UiFixture.h"
#include "ui/UIScrollBar.h"

namespace quellmoor_test {
namespace {

// Exercises the scroll bar and the slider with presses, wheel turns and timed updates, and checks
// the position or the user variable that results. Each fixture's helper places one control in a
// shown menu. A press carries its own point, but a drag in progress reads the fixture's mouseX and
// mouseY at each update, so tests move those and then call update. The bar keeps its position
// itself, while the slider's value lives in the variable it is bound to.
class UIScrollBarTest : public UiFixture {
protected:
    // A vertical bar of 16 x 200 at (100, 100) in a shown menu: arrows of 16, track of 168.
    UIScrollBar* bar(int items, int visible, bool hideIfNotNeeded = false)
    {
        UIMenu* menu = load("bar.mnu", "name Bars\n");
        menu->setVisible(true);
        auto* b = new UIScrollBar();
        // The bar is 16 thick and sits against the far side of its bounds: 84 + 32 - 16 = 100.
        b->setBounds(Vector2(84, 100), Vector2(32, 200));
        b->setHideIfNotNeeded(hideIfNotNeeded);
        menu->addWidget(b);
        b->setRange(items, visible);
        b->update(0.0f);
        return b;
    }
};

TEST_F(UIScrollBarTest, PositionStaysInsideTheItems)
{
    UIScrollBar* b = bar(25, 5);
    // The end is the last item, 25 - 1 = 24, not the last full window at 25 - 5 = 20.
    b->scrollToEnd();
    EXPECT_EQ(b->getPosition(), 24);
    b->scrollBy(-100);
    EXPECT_EQ(b->getPosition(), 0);
    b->setPosition(7);
    // A press on the track moves by the visible count, 7 + 5 = 12; an arrow moves by one.
    b->step(ScrollBarPart::TrackAfter);
    EXPECT_EQ(b->getPosition(), 12);
    b->step(ScrollBarPart::BackArrow);
    EXPECT_EQ(b->getPosition(), 11);

    // With no items the position reads -1, so owners compare before indexing.
    b->setRange(0, 5);
    b->setPosition(0);
    EXPECT_EQ(b->getPosition(), -1);
}

TEST_F(UIScrollBarTest, ARangeResetsThePositionOnlyWhenItChanges)
{
    UIScrollBar* b = bar(50, 10);
    b->setPosition(30);
    // Repeating the same range keeps the position, so an owner may set it over and over without
    // losing the player's place.
    b->setRange(50, 10);
    EXPECT_EQ(b->getPosition(), 30);
    b->setRange(60, 10);
    EXPECT_EQ(b->getPosition(), 0);

    // Without the reset the position is clamped to the new count.
    b->setPosition(55);
    b->setResetOnRangeChange(false);
    b->setRange(20, 10);
    EXPECT_EQ(b->getPosition(), 19);
}

TEST_F(UIScrollBarTest, ABarWhoseItemsAllFitHidesAndIgnoresClicks)
{
    UIScrollBar* b = bar(10, 10, true);
    EXPECT_TRUE(b->allFit());
    EXPECT_FALSE(b->isShown());
    EXPECT_FALSE(b->isVisible(false));
    // The point lies on the forward arrow, which would step and start repeating if the bar were
    // shown.
    b->clicked(0, true, 108, 290);
    EXPECT_FALSE(b->isRepeating());
    EXPECT_EQ(b->getPosition(), 0);

    // An owner moving the position away from 0 shows it again.
    b->setPosition(3);
    EXPECT_TRUE(b->isShown());
    EXPECT_TRUE(b->isVisible(false));
}

TEST_F(UIScrollBarTest, PartsUnderThePoint)
{
    UIScrollBar* b = bar(100, 10);
    // Thumb of 16.8 at the top of the track (116 .. 132.8).
    EXPECT_NEAR(b->getThumbLength(), 16.8f, 1e-4f);
    // The thumb is 168 * 10 / 100 = 16.8 long. The track ends at 300 - 16 = 284, and that
    // coordinate already belongs to the forward arrow. The last two points are just outside the
    // bar, one to the left and one below.
    const struct {
        int x, y;
        ScrollBarPart part;
    } cases[] = {
        {108, 100, ScrollBarPart::BackArrow},    {108, 115, ScrollBarPart::BackArrow},
        {108, 120, ScrollBarPart::Thumb},        {108, 200, ScrollBarPart::TrackAfter},
        {108, 284, ScrollBarPart::ForwardArrow}, {108, 299, ScrollBarPart::ForwardArrow},
        {99, 200, ScrollBarPart::None},          {108, 301, ScrollBarPart::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b->partAt(c.x, c.y), c.part) << c.x << "," << c.y;
    b->setPosition(50);
    b->update(0.0f);
    EXPECT_EQ(b->partAt(108, 120), ScrollBarPart::TrackBefore);
}

TEST_F(UIScrollBarTest, HoldingAnArrowStepsAtThePressAfterAQuarterSecondThenEveryTwentiethToTheEnd)
{
    UIScrollBar* b = bar(100, 10);
    EXPECT_TRUE(b->mouseButton(0, true, 108, 290));
    EXPECT_TRUE(b->isRepeating());
    EXPECT_EQ(b->getPosition(), 1);
    // The press has stepped once. At 0.24 s the first wait is not over; at 0.26 s it is. After
    // that step 0.04 s is too short for the next, and 0.055 s is enough.
    b->update(0.24f);
    EXPECT_EQ(b->getPosition(), 1);
    b->update(0.02f);
    EXPECT_EQ(b->getPosition(), 2);
    b->update(0.04f);
    EXPECT_EQ(b->getPosition(), 2);
    b->update(0.015f);
    EXPECT_EQ(b->getPosition(), 3);
    // Ten seconds is far more than the 96 remaining steps need, so this also shows that the repeat
    // stops at the last item.
    for (int i = 0; i < 200; ++i)
        b->update(0.05f);
    EXPECT_EQ(b->getPosition(), 99);

    // The release is the bar's wherever the pointer is.
    EXPECT_TRUE(b->mouseButton(0, false, 500, 20));
    EXPECT_FALSE(b->isRepeating());
}

TEST_F(UIScrollBarTest, DraggingTheThumbMovesWholeItemsAndCarriesTheRest)
{
    UIScrollBar* b = bar(100, 10);
    const float perItem = b->getPixelsPerItem();
    // The pixel offsets below need an item to be more than one pixel tall.
    ASSERT_GT(perItem, 1.0f);
    // The pointer must agree with the press point, because the next update measures the drag from
    // the pointer.
    mouseY = 120;
    b->mouseButton(0, true, 108, 120);
    ASSERT_EQ(b->getPressedPart(), ScrollBarPart::Thumb);
    // Just over half an item is less than a whole one, so the position holds.
    mouseY = 120 + int(perItem * 0.6f);
    b->update(0.0f);
    EXPECT_EQ(b->getPosition(), 0);
    mouseY = 120 + int(perItem * 2.5f) + 1;
    b->update(0.0f);
    EXPECT_EQ(b->getPosition(), 2);
    // The anchor moved by two whole items only; the rest counts towards the next.
    mouseY += 1;
    b->update(0.0f);
    EXPECT_EQ(b->getPosition(), 3);
}

TEST_F(UIScrollBarTest, WithNoItemsADragMovesNothing)
{
    UIScrollBar* b = bar(0, 10);
    // A range without items has no distance per item to divide the drag by; the thumb must stay at
    // the start of the track.
    b->dragThumb(500.0f, false);
    EXPECT_EQ(b->getPosition(), 0);
    EXPECT_FLOAT_EQ(b->getThumbPos(), b->getTrackStart());
}

TEST_F(UIScrollBarTest, TheWheelScrollsOnlyWithThePointerOverTheBar)
{
    UIScrollBar* b = bar(100, 10);
    mouseX = 400;
    mouseY = 400;
    EXPECT_FALSE(b->mouseWheel(false));
    mouseX = 108;
    mouseY = 200;
    // False scrolls forward and true back: 1 + 1 - 1 leaves 1.
    EXPECT_TRUE(b->mouseWheel(false));
    EXPECT_TRUE(b->mouseWheel(false));
    EXPECT_TRUE(b->mouseWheel(true));
    EXPECT_EQ(b->getPosition(), 1);
}

TEST_F(UIScrollBarTest, MenuKeysPlaceAHorizontalBar)
{
    load("h.mnu", "name H\nScrollBar { internalName Bar vertical 0 basicSetup 10 20 300 40 hideIfNotNeeded 1 }\n");
    auto* b = dynamic_cast<UIScrollBar*>(ui->findWidget("H::Bar"));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isVertical());
    // The bar's own getPosition gives the item index and hides the widget's, which gives the place
    // on the screen; the base pointer reaches the latter.
    const UIWidget* placed = b;
    EXPECT_EQ(placed->getPosition().x, 10.0f);
    // The horizontal bar lies along the lower edge of its bounds: 20 + 40 - 16 = 44.
    EXPECT_EQ(placed->getPosition().y, 44.0f);
    EXPECT_EQ(b->getSize().x, 300.0f);
    EXPECT_EQ(b->getSize().y, 16.0f);
}

// ---- slider ----

class UISliderTest : public UiFixture {
protected:
    UISlider* slider(const std::string& keys)
    {
        UIMenu* menu = load("s.mnu",
                            "name S\nSlider {\ninternalName S\nposition 100 100\nsize 200 20\n" + keys + "\n}\n");
        menu->setVisible(true);
        return dynamic_cast<UISlider*>(ui->findWidget("S::S"));
    }
};

TEST_F(UISliderTest, AClickJumpsToTheValueUnderIt)
{
    UISlider* s = slider("minValue 0\nmaxValue 2\nuserVar volume \"\"");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->mouseButton(0, true, 250, 110));
    // (250 - 100) / 200 of a range of 2 is 1.5, and the variable holds it as text with six
    // decimals.
    EXPECT_EQ(UserVarSystemBase::instance()->getString("volume"), "1.500000");
    // A press beside the notch sets the value once and does not begin a drag.
    EXPECT_FALSE(s->isRepeating());
    // Left of the bar reads the minimum.
    s->setValueFromX(20);
    EXPECT_EQ(UserVarSystemBase::instance()->getString("volume"), "0.000000");
}

TEST_F(UISliderTest, ThePressOnTheNotchDragsIt)
{
    UISlider* s = slider("userVar volume \"\"");
    UserVarSystemBase::instance()->setString("volume", "0.5");
    const Vector2 notch = s->getNotchPosition();
    // Half of the width of 200 is 100, less 4 so that the notch is centred on the value: 100 + 100
    // - 4 = 196.
    EXPECT_FLOAT_EQ(notch.x, 196.0f);
    EXPECT_FLOAT_EQ(notch.y, 100.0f);
    s->mouseButton(0, true, 198, 110);
    ASSERT_TRUE(s->isRepeating());
    mouseX = 150;
    s->update(0.016f);
    // (150 - 100) / 200 = 0.25: the value follows the pointer itself, not the 2 units by which the
    // press missed the notch's centre.
    EXPECT_EQ(UserVarSystemBase::instance()->getString("volume"), "0.250000");
    // The release lets go wherever it is.
    EXPECT_TRUE(s->mouseButton(0, false, 600, 400));
    EXPECT_FALSE(s->isRepeating());
    // The pointer moves on after the release, and the value must not follow.
    mouseX = 300;
    s->update(0.016f);
    EXPECT_EQ(UserVarSystemBase::instance()->getString("volume"), "0.250000");
}

TEST_F(UISliderTest, AValueOutsideTheRangePutsTheNotchOutsideTheBar)
{
    UISlider* s = slider("userVar volume \"\"");
    UserVarSystemBase::instance()->setString("volume", "2");
    // The value is not clamped for display: 100 + 2 * 200 - 4 = 496, while the bar ends at 300.
    EXPECT_FLOAT_EQ(s->getNotchPosition().x, 496.0f);
}

TEST_F(UISliderTest, WithoutAVariableTheNotchSitsInTheMiddleAndNothingIsWritten)
{
    UISlider* s = slider("");
    EXPECT_FLOAT_EQ(s->getNotchPosition().x, 196.0f);
    // With a variable bound, this press near the left end would have moved the notch.
    s->mouseButton(0, true, 120, 110);
    EXPECT_FLOAT_EQ(s->getNotchPosition().x, 196.0f);
}

}
}
