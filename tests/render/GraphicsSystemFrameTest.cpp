// The frame's order in each of its modes, read from the recorded GL calls
// and the steps of the systems around the renderer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "foundation/ResourceManager.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "render/ScreenDrawing.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "render/TextureResource.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/render/GraphicsSystemFake.h"

namespace {

using quellmoor_test::GraphicsSystemFake;
using quellmoor_test::GraphicsSystemFixture;

// The steps that tell the modes apart; the camera's matrix calls and the
// fixed state are left out. DrawElements is the flush of queued surfaces.
const std::set<String> stageNames = {
    "makeContextCurrent", "clearContext",   "swapBuffers",     "Clear",       "Ortho",       "DrawElements",
    "updateWorldMap",     "drawWorldMap",   "drawEntities",    "drawEffects", "drawMiniMap", "drawEditors",
    "drawEntityOverlays", "drawHelpBottom", "updateAndDrawUi", "drawConsole", "drawHelpTop", "drawHeldWidget",
};

struct Mode {
    const char* name;
    bool gameStarted = false;
    bool worldMapOpen = false;
    bool fullScreenMenu = false;
    bool uiBusy = false;
    std::vector<String> stages;
};

class GraphicsSystemFrameTest : public GraphicsSystemFixture {
protected:
    void SetUp() override
    {
        GraphicsSystemFixture::SetUp();
        startDisplay();
        FrameSystems& f = graphics->frameSystems();
        auto noting = [](const char* step) { return [step] { GraphicsSystemFake::note(step); }; };
        auto notingTimed = [](const char* step) { return [step](float) { GraphicsSystemFake::note(step); }; };
        f.updateWorldMap = noting("updateWorldMap");
        f.drawWorldMap = noting("drawWorldMap");
        // The entities queue one surface; the frame flushes it after the effects.
        f.drawEntities = [this] {
            GraphicsSystemFake::note("drawEntities");
            queueTile(frameShader);
        };
        f.drawEffects = noting("drawEffects");
        f.drawMiniMap = noting("drawMiniMap");
        f.drawEditors = noting("drawEditors");
        f.drawEntityOverlays = noting("drawEntityOverlays");
        f.drawHelpBottom = notingTimed("drawHelpBottom");
        f.updateAndDrawUi = notingTimed("updateAndDrawUi");
        f.drawConsole = noting("drawConsole");
        f.drawHelpTop = notingTimed("drawHelpTop");
        f.drawHeldWidget = noting("drawHeldWidget");
        f.isGameStarted = [this] { return mode.gameStarted; };
        f.isWorldMapOpen = [this] { return mode.worldMapOpen; };
        f.hasFullScreenMenu = [this] { return mode.fullScreenMenu; };
        f.isUiBusy = [this] { return mode.uiBusy; };
        setVar("r_CullTiles", "0");
        frameShader.addStage(new ShaderStage());
        staleShader.addStage(new ShaderStage());
        staleShader.index = 1;
    }

    void queueTile(Shader& shader)
    {
        graphics->getRenderSurfaces()->addTileSurface(Vector3(0.0f, 0.0f, 0.0f), Vector3(32.0f, 32.0f, 0.0f), &shader,
                                                      true, false, Color(1.0f, 1.0f, 1.0f), 1.0f);
    }

    std::vector<String> drawStages()
    {
        // Left over from before the frame: its settings step clears it, so
        // it is never drawn.
        queueTile(staleShader);
        GLRecorder recorder;
        graphics->drawFrame(0.02f);
        std::vector<String> stages;
        for (const String& name : recorder.names())
            if (stageNames.count(name))
                stages.push_back(name);
        return stages;
    }

    Mode mode;
    Shader frameShader;
    Shader staleShader;
};

// The 2-D layer begins with its own projection. The context stays current
// after the swap: nobody else waits for it. The entities' names, bars and
// floating texts come first, only where the world is drawn under them.
const std::vector<String> twoDLayer = {"Ortho",       "drawEntityOverlays", "drawHelpBottom", "updateAndDrawUi",
                                       "drawConsole", "drawHelpTop",        "drawHeldWidget", "swapBuffers"};
const std::vector<String> twoDLayerWithoutWorld = {"Ortho",       "drawHelpBottom", "updateAndDrawUi", "drawConsole",
                                                   "drawHelpTop", "drawHeldWidget", "swapBuffers"};

std::vector<String> joined(std::vector<String> head, const std::vector<String>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(GraphicsSystemFrameTest, EachModeDrawsItsStagesInOrder)
{
    const Mode modes[] = {
        {"in game", true, false, false, false,
         joined({"makeContextCurrent", "updateWorldMap", "Ortho", "Clear", "drawEntities", "drawEffects",
                 "DrawElements", "drawMiniMap", "drawEditors"},
                twoDLayer)},
        // No world, entities, effects or mini map; the editors, the 2-D layer and the swap still come.
        {"world map open", true, true, false, false,
         joined({"makeContextCurrent", "updateWorldMap", "drawWorldMap", "drawEditors"}, twoDLayerWithoutWorld)},
        // The cleared background shows under the menu.
        {"full-screen menu", true, false, true, false,
         joined({"makeContextCurrent", "updateWorldMap", "Ortho", "Clear", "Clear", "drawEditors"},
                twoDLayerWithoutWorld)},
        {"main menu", false, false, false, false,
         joined({"makeContextCurrent", "updateWorldMap", "Ortho", "Clear", "drawEditors"}, twoDLayerWithoutWorld)},
        // Busy before the first game: the previous picture stays under the interface.
        {"loading", false, false, false, true,
         joined({"makeContextCurrent", "updateWorldMap", "Ortho", "drawEditors"}, twoDLayerWithoutWorld)},
    };
    for (const Mode& m : modes) {
        mode = m;
        EXPECT_EQ(drawStages(), m.stages) << m.name;
        EXPECT_EQ(graphics->getContextHolds(), 0) << m.name;
    }
}

// A game's first frame is drawn while the picture of the start still shows:
// drawn whole, then cleared and finished with no swap, so nothing of it is
// ever seen. The next frame is the first one shown, and each later frame
// shows itself: the unseen frame comes once per start, not once a frame.
TEST_F(GraphicsSystemFrameTest, AGamesFirstFrameIsDrawnOnceUnseen)
{
    const String fullClear = glLine("Clear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        // The menus, then the busy interface while the world is made.
        mode = Mode{"menu", false, false, false, false, {}};
        graphics->drawFrame(0.02f);
        mode.uiBusy = true;
        graphics->drawFrame(0.02f);
        mode.gameStarted = true;
        const int shown = graphics->getPresentedFrames();
        {
            GLRecorder recorder;
            graphics->drawFrame(0.02f);
            const Array<String> lines = recorder.lines();
            const Array<String> names = recorder.names();
            EXPECT_EQ(recorder.count("swapBuffers"), 0);
            EXPECT_EQ(graphics->getPresentedFrames(), shown);
            // The world and the interface were drawn ...
            const int entities = recorder.find("drawEntities");
            const int ui = recorder.find("updateAndDrawUi");
            EXPECT_GE(entities, 0);
            EXPECT_GT(recorder.find("DrawElements", entities), entities);
            ASSERT_GT(ui, entities);
            // ... then the whole back buffer cleared and the driver made to
            // finish it.
            int cleared = -1;
            for (int i = ui; i < int(lines.size()); ++i)
                if (lines[size_t(i)] == fullClear)
                    cleared = i;
            ASSERT_GT(cleared, ui);
            for (int i = cleared + 1; i < int(lines.size()); ++i)
                EXPECT_NE(names[size_t(i)], "DrawElements") << "drawn after the clear";
            EXPECT_GT(recorder.find("Finish", cleared), cleared);
            EXPECT_EQ(graphics->getContextHolds(), 0);
        }
        for (int frame = 1; frame <= 3; ++frame) {
            GLRecorder recorder;
            graphics->drawFrame(0.02f);
            EXPECT_EQ(recorder.count("swapBuffers"), 1) << "frame " << frame;
            EXPECT_GE(recorder.find("drawEntities"), 0) << "frame " << frame;
            EXPECT_EQ(graphics->getPresentedFrames(), shown + frame);
        }
    }
}

TEST_F(GraphicsSystemFrameTest, MinimisedMakesNoGlCallAndNoSwap)
{
    mode.gameStarted = true;
    SystemInfo::setInstance(new LinuxSystemInfo());
    SystemInfo::instance()->setMinimized(true);
    {
        GLRecorder recorder;
        graphics->drawFrame(0.02f);
        EXPECT_TRUE(recorder.calls().empty());
    }
    // A full-screen display given up while inactive is minimised as well.
    SystemInfo::instance()->setMinimized(false);
    graphics->setFullScreenSuspended(true);
    {
        GLRecorder recorder;
        graphics->drawFrame(0.02f);
        EXPECT_TRUE(recorder.calls().empty());
    }
    SystemInfo::destroyInstance();
    const int frame = graphics->getFrameNumber();
    graphics->setFullScreenSuspended(false);
    EXPECT_FALSE(drawStages().empty());
    EXPECT_EQ(graphics->getFrameNumber(), frame + 1);
}

TEST_F(GraphicsSystemFrameTest, SettingsStepAppliesOnlyWhatChanged)
{
    graphics->drawFrame(0.02f);  // the first frame takes the settings as they start
    {
        GLRecorder recorder;
        graphics->drawFrame(0.02f);
        EXPECT_EQ(recorder.count("setSwapInterval"), 0);
        EXPECT_EQ(recorder.count("setGamma"), 0);
    }
    setVar("monitorSync", "0");
    setVar("r_gamma", "1.5");
    setVar("r_shadows", "7");
    {
        GLRecorder recorder;
        graphics->drawFrame(0.02f);
        EXPECT_EQ(recorder.count("setSwapInterval"), 1);
        EXPECT_EQ(recorder.count("setGamma"), 1);
        EXPECT_LT(recorder.find("setSwapInterval"), recorder.find("setGamma"));
    }
    EXPECT_FLOAT_EQ(graphics->lastGamma, 1.5f);
    EXPECT_EQ(graphics->getShadowType(), 4);
    GLRecorder recorder;
    graphics->drawFrame(0.02f);
    EXPECT_EQ(recorder.count("setSwapInterval"), 0);
}

TEST_F(GraphicsSystemFrameTest, SettingsStepReachesTheUploaderAndTheBatch)
{
    // The display reopened with both texture extensions: the uploader takes them.
    graphics->setExtensions("GL_EXT_texture_compression_s3tc GL_EXT_texture_filter_anisotropic");
    GLRecorder recorder;
    recorder.answerFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f);
    graphics->vidRestart();
    TextureUploader* uploader = TextureUploader::instance();
    ASSERT_NE(uploader, nullptr);
    EXPECT_TRUE(uploader->hasCompressedTextures());
    EXPECT_TRUE(uploader->isAnisotropySupported());

    setVar("filteringQuality", "0");
    setVar("r_anisotropicValue", "0.5");
    setVar("showTris", "2");
    graphics->drawFrame(0.02f);
    EXPECT_EQ(uploader->getFilteringQuality(), 0);
    EXPECT_FLOAT_EQ(uploader->getCurrentAnisotropy(), 8.5f);
    const BatchSettings& settings = graphics->getSurfaceBatch()->settings;
    EXPECT_EQ(settings.filteringQuality, 0);
    EXPECT_EQ(settings.showTris, 2);
    EXPECT_EQ(settings.frameNumber, graphics->getFrameNumber());
}

#ifndef NDEBUG
TEST_F(GraphicsSystemFrameTest, LostContextGoesBackToTheMainMenuAndTheFrameEnds)
{
    int backToMenu = 0;
    graphics->frameSystems().returnToMainMenu = [&] { ++backToMenu; };
    quellmoor_test::CapturedLog log;
    GLRecorder recorder;
    recorder.queueError(GL_INVALID_ENUM);  // logged and passed over
    recorder.queueError(0x0507);           // context lost
    graphics->drawFrame(0.02f);
    EXPECT_EQ(backToMenu, 1);
    const int frame = graphics->getFrameNumber();
    ASSERT_EQ(log.errors().size(), 2u);
    EXPECT_EQ(log.errors()[0],
              formatString("OpenGL reported invalid enum (0x0500) in the settings of frame %d\n", frame));
    EXPECT_EQ(log.errors()[1],
              formatString("OpenGL reported context lost (0x0507) in the settings of frame %d\n", frame));
    EXPECT_EQ(recorder.count("swapBuffers"), 1);
    EXPECT_EQ(graphics->getContextHolds(), 0);
}

TEST_F(GraphicsSystemFrameTest, AnErrorThatRepeatsEveryFrameIsLoggedOnce)
{
    quellmoor_test::CapturedLog log;
    GLRecorder recorder;
    for (int frame = 0; frame < 3; ++frame) {
        recorder.queueError(GL_INVALID_OPERATION);
        graphics->drawFrame(0.02f);
    }
    EXPECT_EQ(log.errors().size(), 1u);
}
#endif

TEST_F(GraphicsSystemFrameTest, DebugGridsColourTheirPointsAfterTheScene)
{
    mode.gameStarted = true;
    setVar("showCollisionGrid", "1");
    setVar("showSightGrid", "1");
    // The client sees only east of the camera target.
    graphics->frameSystems().isPositionVisible = [](const Position& p) { return p.x > 0.5f; };
    GLRecorder recorder;
    graphics->drawFrame(0.02f);
    const int entities = recorder.find("drawEntities");
    const int firstGrid = recorder.find("Begin");
    const int secondGrid = recorder.find("Begin", firstGrid + 1);
    ASSERT_GE(secondGrid, 0);
    EXPECT_LT(entities, firstGrid);
    EXPECT_LT(secondGrid, recorder.find("drawMiniMap"));
    int white = 0;
    int red = 0;
    for (int i = firstGrid; i < int(recorder.calls().size()); ++i) {
        const GLCall& call = recorder.calls()[size_t(i)];
        if (call.name == "Color4f")
            (call.args[1] == 1.0 ? white : red) += 1;
    }
    // Without a world no collision cell is blocked: 31 by 31 white; then 49 by 49 of
    // which the 24 columns east of the target are seen.
    EXPECT_EQ(white, 31 * 31 + 24 * 49);
    EXPECT_EQ(red, 25 * 49);
    EXPECT_EQ(recorder.count("Vertex3f"), 4 * (31 * 31 + 49 * 49));
}

// The rows an opaque interface strip of the view's whole width hides along
// its bottom are kept out of the world's draws, and only out of those; the
// bloom reads rows under the strip's edge for the rows above it, so those
// stay drawn. A strip that leaves any of the view to show, or none at all,
// leaves the world whole; so does a frame that draws no world.
TEST_F(GraphicsSystemFrameTest, TheWorldLeavesOutOnlyTheRowsAnOpaqueInterfaceStripHides)
{
    graphics->setScreenSize(1024, 768);
    graphics->setViewport(0.0f, 0.0f, 1024.0f, 768.0f, true);
    std::vector<Bounds2> covers;
    graphics->frameSystems().getOpaqueInterfaceCovers = [&](Array<Bounds2>& out) {
        for (const Bounds2& cover : covers)
            out.push_back(cover);
    };
    const Bounds2 bar(0.0f, 420.0f, 640.0f, 480.0f);
    struct Case {
        const char* name;
        std::vector<Bounds2> covers;
        bool bloom = false;
        bool worldMap = false;
        int rowsLeftOut = 0;
    };
    const Case cases[] = {
        {"nothing reported", {}, false, false, 0},
        {"the bottom bar: 60 of 480 interface rows", {bar}, false, false, 96},
        {"a strip short of the right side", {Bounds2(0.0f, 420.0f, 639.0f, 480.0f)}, false, false, 0},
        {"a strip above the bottom", {Bounds2(0.0f, 420.0f, 640.0f, 479.0f)}, false, false, 0},
        // The deepest strip counts; a panel at the side hides no whole row.
        {"the bar among others",
         {Bounds2(500.0f, 100.0f, 640.0f, 480.0f), bar, Bounds2(0.0f, 450.0f, 640.0f, 480.0f)},
         false,
         false,
         96},
        // 95.2 rows: the row it covers in part is drawn.
        {"a strip ending inside a row", {Bounds2(0.0f, 420.5f, 640.0f, 480.0f)}, false, false, 95},
        // The bloom's 256-texel square over 768 rows and its blur of two
        // taps a row apart read 13 rows under a row.
        {"the bar with the bloom on", {bar}, true, false, 96 - 13},
        {"the world map open", {bar}, false, true, 0},
    };
    mode.gameStarted = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        covers = c.covers;
        mode.worldMapOpen = c.worldMap;
        setVar("r_bloom", c.bloom ? "1" : "0");
        GLRecorder recorder;
        graphics->drawFrame(0.02f);
        EXPECT_EQ(graphics->getWorldRowsLeftOut(), c.rowsLeftOut);
        const Array<String> lines = recorder.lines();
        const auto at = [&](const String& line) {
            const auto found = std::find(lines.begin(), lines.end(), line);
            return found == lines.end() ? -1 : int(found - lines.begin());
        };
        const int scissor = at(glLine("Scissor", 0, c.rowsLeftOut, 1024, 768 - c.rowsLeftOut));
        const int on = at(glLine("Enable", GL_SCISSOR_TEST));
        const int off = at(glLine("Disable", GL_SCISSOR_TEST));
        if (c.rowsLeftOut == 0) {
            EXPECT_EQ(recorder.count("Scissor"), 0);
            EXPECT_EQ(on, -1);
            continue;
        }
        // On before the world's first draw, off after its last and before
        // the bloom, the mini map and the interface.
        const int entities = recorder.find("drawEntities");
        const int draw = recorder.find("DrawElements", entities);
        ASSERT_GE(scissor, 0);
        ASSERT_GE(on, 0);
        ASSERT_GE(draw, 0);
        EXPECT_LT(on, entities);
        EXPECT_LT(scissor, entities);
        EXPECT_GT(off, draw);
        EXPECT_EQ(recorder.find("DrawElements", off), -1);
        EXPECT_LT(off, recorder.find("drawMiniMap"));
        if (c.bloom)
            EXPECT_LT(off, recorder.find("CopyTexSubImage2D"));
        EXPECT_EQ(recorder.count("Scissor"), 1);
    }
}

// The ground the view sees, for the colour clear the ground makes needless:
// every point of the ground that shows on the screen lies in the box; a
// view that sees past the ground (level with it, from under it, or with
// the ground beyond the far plane) has no box.
TEST_F(GraphicsSystemFrameTest, TheViewsGroundBoxHoldsAllTheGroundOnTheScreen)
{
    const Position3 target(0, Vector3(100.0f, 200.0f, 0.0f));
    const Vector3 tilted = graphics->getCameraOffset(1.0f, true);
    ASSERT_GT(tilted.z, 0.0f);
    struct Case {
        const char* name;
        Vector3 offset;
        bool perspective;
        bool seesGround;
    };
    const Case cases[] = {
        {"the flat view from above", tilted, false, true},
        {"the perspective view from above", tilted, true, true},
        {"level with the ground", Vector3(tilted.x, tilted.y, 0.0f), true, false},
        {"from under the ground", Vector3(tilted.x, tilted.y, -tilted.z), false, false},
        {"the ground beyond the far plane", tilted * 40.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVar("r_perspectiveView", c.perspective ? "1" : "0");
        GLRecorder quiet;
        graphics->setCamera(target, target + c.offset, 1.0f, !c.perspective);
        Bounds2 box;
        ASSERT_EQ(graphics->getViewGroundBounds(box), c.seesGround);
        if (!c.seesGround)
            continue;
        int onScreen = 0;
        for (float x = -3000.0f; x <= 3000.0f; x += 15.0f) {
            for (float y = -3000.0f; y <= 3000.0f; y += 15.0f) {
                const Vector3 point(target.x + x, target.y + y, 0.0f);
                const Vector2 screen = graphics->worldToScreen(point);
                if (graphics->isBehindCamera(point) || screen.x < 0.0f || screen.x > 640.0f || screen.y < 0.0f ||
                    screen.y > 480.0f)
                    continue;
                ++onScreen;
                ASSERT_TRUE(point.x >= box.minX && point.x <= box.maxX && point.y >= box.minY && point.y <= box.maxY)
                    << point.x << " " << point.y;
            }
        }
        EXPECT_GT(onScreen, 100);
    }
}

TEST_F(GraphicsSystemFrameTest, NoDisplayNoFrame)
{
    GraphicsSystemFake closed;
    GLRecorder recorder;
    closed.drawFrame(0.02f);
    EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(GraphicsSystemFrameTest, ObjectFadesInAQuarterSecondEachWay)
{
    // InWayMinFade 0.3: in the way, down to 0.3; out of it, back to 1, at 60 frames a second.
    float alpha = 1.0f;
    int frames = 0;
    while (alpha > 0.3f && frames < 100) {
        alpha = GraphicsSystem::stepFadeAlpha(alpha, 0.3f, 0.3f, 1.0f / 60.0f);
        ++frames;
    }
    EXPECT_FLOAT_EQ(alpha, 0.3f);
    EXPECT_EQ(frames, 15);
    for (frames = 0; alpha < 1.0f && frames < 100; ++frames)
        alpha = GraphicsSystem::stepFadeAlpha(alpha, 1.0f, 0.3f, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(alpha, 1.0f);
    EXPECT_EQ(frames, 15);
    // A long frame stops at the target.
    EXPECT_FLOAT_EQ(GraphicsSystem::stepFadeAlpha(1.0f, 0.3f, 0.3f, 2.0f), 0.3f);
}

TEST_F(GraphicsSystemFrameTest, VisibleAreaGrowsWithThePerspectiveCameraDistance)
{
    const Vector2 distance(400.0f, 300.0f);
    const struct {
        float widescreen;
        bool perspective;
        float fraction;
        float factor;
    } cases[] = {
        {1.0f, false, 0.0f, 1.0f},
        {1.25f, false, 0.5f, 1.25f},
        {1.0f, true, 0.0f, 3.75f},  // zoomMin
        {1.0f, true, 1.0f, 1.5f},   // zoomMax
    };
    for (const auto& c : cases) {
        const Vector2 half = GraphicsSystem::visibleHalfExtents(distance, c.widescreen, c.perspective, c.fraction);
        EXPECT_FLOAT_EQ(half.x, 400.0f * c.factor) << c.perspective << " " << c.fraction;
        EXPECT_FLOAT_EQ(half.y, 300.0f * c.factor) << c.perspective << " " << c.fraction;
    }
}

TEST_F(GraphicsSystemFrameTest, GroundDecalIsATileSquareOneUnitAboveItsPoint)
{
    // A shader the resource manager hands out by name, as the entity
    // selection's shader will be.
    ResourceManager::create();
    ResourceManager::instance()->init();
    ResourceManager::instance()->addFileProcessor(
        "sdr",
        [](const String&, char*, int, int) -> Resource* {
            auto* shader = new Shader();
            shader->addStage(new ShaderStage());
            return shader;
        },
        nullptr, 0, false, "", false, nullptr);
    {
        ResourceHandle selection;
        selection.loadResource("Shaders/selection.sdr");
        ResourceManager::instance()->waitForLoadQueue();
        ASSERT_NE(selection.getResource(), nullptr);
        graphics->clearRenderSurfaces();
        const Position3 target(graphics->getCameraTarget().level, Vector3(100.0f, 200.0f, 5.0f));
        graphics->addGroundDecal(selection, target, 48.0f, Color(1.0f, 0.0f, 0.0f), 0.5f);
        graphics->addGroundDecal(ResourceHandle(), target, 48.0f, Color(1.0f, 0.0f, 0.0f), 1.0f);
        Array<RenderSurface*>& surfaces = graphics->getRenderSurfaces()->getSurfaces();
        ASSERT_EQ(surfaces.size(), 1u);
        auto* tile = dynamic_cast<TileRenderSurface*>(surfaces[0]);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(static_cast<Resource*>(tile->shader), selection.getResource());
        EXPECT_EQ(tile->lower, Vector3(76.0f, 176.0f, 6.0f));
        EXPECT_EQ(tile->upper, Vector3(124.0f, 224.0f, 6.0f));
        EXPECT_FLOAT_EQ(tile->tileAlpha, 0.5f);
        EXPECT_TRUE(tile->useColors);
        graphics->clearRenderSurfaces();
    }
    ResourceManager::destroy();
}

TEST_F(GraphicsSystemFrameTest, ScreenDrawingMapsTheFramesBatchThroughARestart)
{
    // A user-interface quad queued in the frame's batch lands where the
    // screen drawing puts that point, before and after the batch is made again.
    GLRecorder quiet;
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            graphics->vidRestart();
        SurfaceBatch* batch = graphics->getSurfaceBatch();
        ScreenDrawing* screen = graphics->getScreenDrawing();
        ASSERT_NE(batch, nullptr) << round;
        ASSERT_NE(screen, nullptr) << round;
        screen->settings.screenWidth = 1280;
        screen->settings.screenHeight = 720;
        screen->settings.widescreenCentered = true;
        batch->beginBatch(nullptr);
        batch->addScreenQuad(0.0f, 0.0f, 640.0f, 480.0f, Color(1.0f, 1.0f, 1.0f), 1.0f);
        ASSERT_FALSE(batch->getPositions().empty()) << round;
        bool sawTopLeft = false;
        for (const Vector3& p : batch->getPositions())
            sawTopLeft = sawTopLeft || (std::abs(p.x + 0.75f) < 1e-5f && std::abs(p.y - 1.0f) < 1e-5f);
        EXPECT_TRUE(sawTopLeft) << round;
        batch->flushBatch(nullptr, true);
    }
}

}  // namespace

// The opaque ground goes to the driver ahead of the rest of the frame (a
// software rasteriser shades it while the figures are still being built):
// its surfaces are drawn and flushed at once, and taken off the queue, so
// the frame's own flush does not draw them twice. What was queued before the
// ground, and ground that is not opaque, keep their place in the frame's sort.
TEST_F(GraphicsSystemFrameTest, OpaqueGroundIsDrawnAndFlushedAheadOfTheRest)
{
    Shader water;
    water.addStage(new ShaderStage());
    water.sort = SortType::Transparent;
    water.index = 2;
    GLRecorder quiet;
    graphics->clearRenderSurfaces();
    queueTile(staleShader);
    const size_t queuedBefore = graphics->getRenderSurfaces()->getSurfaces().size();
    queueTile(frameShader);
    queueTile(water);
    queueTile(frameShader);
    GLRecorder recorder;
    graphics->drawOpaqueGround(queuedBefore);
    // Both opaque tiles in one batch, then the flush.
    const int draw = recorder.find("DrawElements");
    ASSERT_GE(draw, 0);
    EXPECT_EQ(recorder.count("DrawElements"), 1);
    EXPECT_GT(recorder.find("Flush", draw), draw);
    const Array<RenderSurface*>& left = graphics->getRenderSurfaces()->getSurfaces();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->shader, &staleShader);
    EXPECT_EQ(left[1]->shader, &water);

    // Nothing opaque queued: no draw and no flush.
    GLRecorder none;
    graphics->drawOpaqueGround(left.size());
    EXPECT_EQ(none.count("DrawElements"), 0);
    EXPECT_EQ(none.count("Flush"), 0);
    graphics->clearRenderSurfaces();
}
