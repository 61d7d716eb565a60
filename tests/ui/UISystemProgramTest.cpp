// The interface inside the graphics frame: the busy cursor and the cursor
// step, through the graphics system's own cursor keeping.

#include <gtest/gtest.h>

#include "tests/render/GraphicsSystemFake.h"
#include "ui/UISystem.h"

namespace {

// Drives the interface's cursor step through the entries it registers with the graphics system.
// SetUp starts graphics, creates the UI system and connects it; TearDown undoes this in reverse.
// Each drawHeldWidget call stands for one frame.
class UISystemProgramTest : public quellmoor_test::GraphicsSystemFixture {
protected:
    void SetUp() override
    {
        GraphicsSystemFixture::SetUp();
        UISystem::create();
        UISystem::instance()->connectProgram();
    }

    void TearDown() override
    {
        // Goes through the instance, so it must run before destroy.
        UISystem::instance()->disconnectProgram();
        UISystem::destroy();
        GraphicsSystemFixture::TearDown();
    }
};

TEST_F(UISystemProgramTest, BusyCursorStaysMinBusyFramesCursorStepsThenChanges)
{
    UISystem* ui = UISystem::instance();
    ui->editSettings().minBusyFrames = 3;
    // Even with false, the call is expected to leave the interface busy.
    ui->setBusy(false);
    EXPECT_TRUE(ui->isBusy());
    for (int frame = 1; frame <= 3; ++frame) {
        ui->drawHeldWidget();
        EXPECT_TRUE(ui->isBusy()) << frame;
        EXPECT_TRUE(graphics->frameSystems().isUiBusy());
    }
    // With minBusyFrames at 3, three calls keep the cursor busy and the fourth changes it.
    ui->drawHeldWidget();
    EXPECT_FALSE(ui->isBusy());
    EXPECT_EQ(graphics->getCursorKind(), UISystem::CursorNormal);

    // A new busy period counts again from the start.
    ui->drawHeldWidget();
    ui->setBusy(false);
    ui->drawHeldWidget();
    EXPECT_TRUE(ui->isBusy());
}

TEST_F(UISystemProgramTest, TheFrameEntriesReachTheInterfaceAndLeaveWithIt)
{
    FrameSystems& frame = graphics->frameSystems();
    ASSERT_TRUE(frame.updateAndDrawUi);
    ASSERT_TRUE(frame.drawHeldWidget);
    EXPECT_FALSE(frame.hasFullScreenMenu());
    EXPECT_EQ(frame.minBusyFrames(), 0);
    // TearDown disconnects once more, so a second call has to be accepted.
    UISystem::instance()->disconnectProgram();
    EXPECT_FALSE(frame.updateAndDrawUi);
    EXPECT_FALSE(frame.drawHeldWidget);
}

}
