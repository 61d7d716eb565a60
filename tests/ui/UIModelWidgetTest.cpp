// Model previews without a renderer: what their keys and variables set up,
// the turn by the angle variable and by a drag, and the action pause.

#include <gtest/gtest.h>

#include "client/EntityClient.h"
#include "foundation/Random.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIModelWidget.h"

namespace quellmoor_test {
namespace {

// Each test builds its preview from a few lines of keys, moves the pointer through mouseX and
// mouseY, and calls update by hand, so a change to a variable or the pointer shows only after the
// next update.
class UIModelWidgetTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        Random::create();
    }
    void TearDown() override
    {
        // The UI is taken down first, so no widget outlives the random numbers created after it in
        // SetUp.
        UiFixture::TearDown();
        Random::destroy();
    }

    // A preview at (100, 100), 200 by 200.
    UIModelWidget* preview(const std::string& keys)
    {
        // Every preview gets a menu name of its own, W1, W2 and so on, so the lookup by name below
        // cannot find one made earlier in the same test.
        const std::string name = "W" + std::to_string(++made);
        // The earlier menu is only hidden, not deleted, so a pointer to its widget can still be
        // held by the test.
        if (menu)
            menu->setVisible(false);
        menu = load(name + ".mnu", "name " + name +
                                       "\nModelWidget {\ninternalName Preview\nposition 100 100\n"
                                       "size 200 200\n" +
                                       keys + "\n}\n");
        menu->setVisible(true);
        // Gives null both when the widget was not found and when it is of another class.
        return dynamic_cast<UIModelWidget*>(ui->findWidget(name + "::Preview"));
    }

    static void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }

    // The menu of the latest preview, null until the first is made.
    UIMenu* menu = nullptr;
    int made = 0;
};

TEST_F(UIModelWidgetTest, WithoutAnAngleVariableTheModelFacesFortyFiveDegreesAndNeverTurns)
{
    UIModelWidget* w = preview("modelUserVar previewModel Characters/warden.mdl");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->getModelEntity(), nullptr);
    EXPECT_FLOAT_EQ(w->getYaw(), 45.0f);
    mouseX = 150;
    mouseY = 150;
    // The press is inside the preview, and the pointer then moves 100 units to the right. With an
    // angle variable this would turn the model; without one no drag may begin.
    ui->handleMouseButton(0, true, mouseX, mouseY);
    mouseX = 250;
    w->update(0.05f);
    EXPECT_FALSE(w->isDragging());
    EXPECT_FLOAT_EQ(w->getYaw(), 45.0f);
    // The entities stand outside every level.
    EXPECT_EQ(w->getModelEntity()->getPosition().level, -1);
    EXPECT_TRUE(w->getModelEntity()->inUiView);
}

TEST_F(UIModelWidgetTest, TheAngleVariableTurnsTheModelAndADragWritesIt)
{
    UIModelWidget* w = preview("angleUserVar previewAngle 10");
    // The 10 is the variable's starting value and is in place once the menu has been shown, so the
    // first update turns the model to it.
    w->update(0.05f);
    EXPECT_FLOAT_EQ(w->getYaw(), 10.0f);
    setVar("previewAngle", "90");
    w->update(0.05f);
    EXPECT_FLOAT_EQ(w->getYaw(), 90.0f);
    // A press outside starts nothing; inside, the pointer's x turns the model until the release.
    EXPECT_FALSE(w->mouseButton(0, true, 50, 50));
    mouseX = 200;
    mouseY = 150;
    ui->handleMouseButton(0, true, mouseX, mouseY);
    ASSERT_TRUE(w->isDragging());
    EXPECT_EQ(ui->getMouseWidget(), w);
    // 20 units to the left of the press at 200 take 20 times degreesPerUnit off the 90 degrees the
    // drag began with.
    mouseX = 180;
    w->update(0.05f);
    EXPECT_FLOAT_EQ(w->getYaw(), 90.0f - 20.0f * UIModelWidget::degreesPerUnit);
    // Wrapped into 0 to 360.
    mouseX = 100;
    // The pointer is now 100 units left of the press. 90 minus that turn is below zero, so 360 is
    // added.
    w->update(0.05f);
    EXPECT_FLOAT_EQ(w->getYaw(), 360.0f + 90.0f - 100.0f * UIModelWidget::degreesPerUnit);
    EXPECT_FLOAT_EQ(UserVarSystemBase::instance()->getFloat("previewAngle"), w->getYaw());
    ui->giveCapturedClick(0, false, 100, 150);
    EXPECT_FALSE(w->isDragging());
    // Moving on to 300 after the release must leave the angle where the drag ended.
    mouseX = 300;
    w->update(0.05f);
    EXPECT_FLOAT_EQ(w->getYaw(), 360.0f + 90.0f - 100.0f * UIModelWidget::degreesPerUnit);
    // Hiding the menu mid-drag lets the mouse go.
    ui->handleMouseButton(0, true, 150, 150);
    // The widget still holds the mouse at this point. If hiding did not release it, a widget no
    // longer on screen would stay the mouse widget.
    menu->setVisible(false);
    EXPECT_FALSE(w->isDragging());
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
}

TEST_F(UIModelWidgetTest, ALightKeepsItsPlaceWhenTheModelIsOffsetLater)
{
    // The scene is centred on (1000, 1000), so the light stands at 1000 + 5 and 1000 - 3. The
    // offset read after it moves the model to (1010, 1020); a light that followed would be at
    // (1015, 1017).
    UIModelWidget* w = preview("addLight 5 -3 White 2\noffset 10 20");
    ASSERT_EQ(w->getLights().size(), 1u);
    EXPECT_FLOAT_EQ(w->getLights()[0].x, 1005.0f);
    EXPECT_FLOAT_EQ(w->getLights()[0].y, 997.0f);
    EXPECT_FLOAT_EQ(w->getModelPosition().x, 1010.0f);
    EXPECT_FLOAT_EQ(w->getModelPosition().y, 1020.0f);
    EXPECT_FLOAT_EQ(w->getModelEntity()->getPosition().x, 1010.0f);
    // A widget with lights of its own is lit by them, not drawn fully lit.
    EXPECT_FALSE(w->getModelEntity()->inUiView);
}

TEST_F(UIModelWidgetTest, AnEmptyModelNameClearsAndTheSameNameLoadsAgain)
{
    UIModelWidget* w = preview("modelUserVar previewModel Characters/warden.mdl\nattachmentTag 0 hand\n"
                               "attachmentTag 12 ignored");
    w->update(0.05f);
    EXPECT_EQ(std::string(w->getCurrentModel()), "Characters/warden.mdl");
    // Clearing must also forget the current name. If it stayed, setting the same name again below
    // would look like no change and the model would not come back.
    setVar("previewModel", "");
    w->update(0.05f);
    EXPECT_EQ(std::string(w->getCurrentModel()), "");
    EXPECT_EQ(w->getModelEntity()->getModel(), -1);
    // Every attachment has to lose its tag, since an index found in the old model means nothing
    // once that model is gone.
    for (int i = 0; i < UIModelWidget::attachmentCount; ++i)
        EXPECT_EQ(w->getAttachmentTagIndex(i), -1) << i;
    setVar("previewModel", "Characters/warden.mdl");
    w->update(0.05f);
    EXPECT_EQ(std::string(w->getCurrentModel()), "Characters/warden.mdl");
}

TEST_F(UIModelWidgetTest, TheActionPauseRunsOnlyWithALongestPause)
{
    UIModelWidget* acting = preview(
        "modelUserVar previewModel Characters/warden.mdl\nactionAnim 5 10 previewAction wave");
    acting->update(0.05f);
    ASSERT_TRUE(acting->getActionTimer().isActive());
    // The pause is drawn at random between the two numbers of actionAnim, so only its limits, 5
    // and 10, can be checked.
    EXPECT_GE(acting->getActionTimer().getDuration(), 5.0f);
    EXPECT_LE(acting->getActionTimer().getDuration(), 10.0f);
    // Here the longest pause is 0, which switches the timer off even though the shortest is 5.
    UIModelWidget* still = preview(
        "modelUserVar previewModel2 Characters/warden.mdl\nactionAnim 5 0 previewAction wave");
    still->update(0.05f);
    EXPECT_FALSE(still->getActionTimer().isActive());
}

}
}
