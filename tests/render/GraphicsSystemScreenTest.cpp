// The graphics system's screen steps outside the frame: the viewport centred
// on a UI point, and the loading screen, which needs its image.

#include <gtest/gtest.h>

#include "tests/render/GraphicsSystemFake.h"
#include "tests/render/model/ModelTestSupport.h"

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

// A model drawn into a UI rectangle: the viewport centred on the
// rectangle, a fresh depth buffer, then the view and the 2-D state back.
class ModelPreviewTest : public modeltest::ModelFixture {
protected:
    void SetUp() override
    {
        asset("Models/box.mdl", "type 3d\n");
        startSystems(root / "Assets");
        GraphicsSystem::setInstance(graphics = new quellmoor_test::GraphicsSystemFake());
        graphics->registerCommands();
        GLRecorder quiet;
        graphics->initGL(nullptr);
        graphics->setScreenSize(800, 600);
        graphics->setViewport(0.0f, 0.0f, 800.0f, 600.0f, true);
        model.loadResource("Models/box.mdl");
        missing.loadResource("Models/none.mdl");
        ResourceManager::instance()->waitForLoadQueue();
    }

    void TearDown() override
    {
        model.release();
        missing.release();
        GraphicsSystem::destroyInstance();
        ModelFixture::TearDown();
    }

    quellmoor_test::GraphicsSystemFake* graphics = nullptr;
    ResourceHandle model;
    ResourceHandle missing;
};

TEST_F(ModelPreviewTest, DrawsIntoItsRectangleAndRestoresTheView)
{
    GLRecorder recorder;
    // Centre (480, 180): a quarter of the width right of the middle, 75 pixels from the bottom.
    graphics->drawModelPreview(model, Vector2(400.0f, 120.0f), Vector2(160.0f, 120.0f), 2, 1.0f);
    const Array<String> lines = recorder.lines();
    const int centred = recorder.find("Viewport");
    ASSERT_GE(centred, 0);
    EXPECT_EQ(lines[size_t(centred)], glLine("Viewport", 200, 75, 800, 600));
    const int cleared = recorder.find("Clear", centred);
    ASSERT_GT(cleared, centred);
    EXPECT_EQ(lines[size_t(cleared)], glLine("Clear", GL_DEPTH_BUFFER_BIT));
    const int restored = recorder.find("Viewport", cleared);
    ASSERT_GT(restored, cleared);
    EXPECT_EQ(lines[size_t(restored)], glLine("Viewport", 0, 0, 800, 600));
    // The 2-D state comes back last.
    EXPECT_GT(recorder.find("Ortho", restored), restored);

    // A model file that never loaded draws nothing.
    recorder.clear();
    graphics->drawModelPreview(missing, Vector2(0.0f, 0.0f), Vector2(64.0f, 64.0f), 0, 1.0f);
    EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
