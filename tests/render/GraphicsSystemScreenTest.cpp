// The graphics system's screen steps outside the frame: the viewport centred
// on a UI point, and the loading screen, which needs its image.

#include <gtest/gtest.h>

#include "tests/render/GraphicsSystemFake.h"

namespace {

using quellmoor_test::GraphicsSystemFixture;

class GraphicsSystemScreenTest : public GraphicsSystemFixture {};

TEST_F(GraphicsSystemScreenTest, ViewportCentresTheViewOnAUiPoint)
{
    struct Case {
        int width, height;
        float viewX, viewY, viewWidth, viewHeight;
        Vector2 point;
        int x, y, w, h;
    } cases[] = {
        // The UI centre of a full view is the view itself.
        {800, 600, 0, 0, 800, 600, Vector2(320, 240), 0, 0, 800, 600},
        // A quarter of the UI to the right and up: a quarter of the width and 200 of the height.
        {800, 600, 0, 0, 800, 600, Vector2(480, 120), 200, 150, 800, 600},
        // A smaller view rectangle scales the offset and is added to its corner.
        {800, 600, 100, 50, 400, 300, Vector2(160, 240), 0, 50, 400, 300},
        // Not 4:3: the vertical UI coordinate scales by width / 640 too.
        {1280, 720, 0, 0, 1280, 720, Vector2(320, 0), 0, 360, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.point.x << "," << c.point.y);
        graphics->setScreenSize(c.width, c.height);
        {
            GLRecorder quiet;
            graphics->setViewport(c.viewX, c.viewY, c.viewWidth, c.viewHeight, true);
        }
        GLRecorder recorder;
        graphics->setViewportAtUIPoint(c.point);
        ASSERT_EQ(recorder.lines().size(), 1u);
        EXPECT_EQ(recorder.lines()[0], glLine("Viewport", c.x, c.y, c.w, c.h));
        // The view rectangle it is measured from is not replaced.
        EXPECT_EQ(graphics->getViewWidth(), int(c.viewWidth));
        EXPECT_EQ(graphics->getViewHeight(), int(c.viewHeight));
    }
}

TEST_F(GraphicsSystemScreenTest, NoLoadingScreenWithoutItsImage)
{
    startDisplay();
    GLRecorder recorder;
    graphics->drawLoadingScreen();
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_FALSE(graphics->isLoadingScreenShown());
}

}  // namespace
