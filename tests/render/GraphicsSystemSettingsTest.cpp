// The graphics system's settings: zoom, cursor, lists and the commands that
// pick the best display settings.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/GraphicsSystemFake.h"

namespace {

using quellmoor_test::GraphicsSystemFixture;

// Drives the fixture's graphics object through settings variables, named commands and direct
// calls, then reads the outcome back from variables, getters, the fake platform fields or the
// recorded GL calls. Several settings take two steps: a variable or request is stored first, and a
// later update call makes it effective, so the order of calls inside a test matters. Display modes
// and sample counts likewise have to be listed before a command can choose among them. Tests
// replace frame hooks such as minBusyFrames with lambdas to control what the graphics object is
// told about the rest of the program.
class GraphicsSystemSettingsTest : public GraphicsSystemFixture {
protected:
    // Asks the command system for a provider by name, so the lists are checked through its
    // registration and not by a direct call.
    Array<Info> listOf(const char* provider)
    {
        Array<Info> list;
        CommandSystem::instance()->getInfo(provider, list);
        return list;
    }
};

TEST_F(GraphicsSystemSettingsTest, ZoomStaysWithinBoundsThatStayWithinTheirRanges)
{
    // Bounds are limited before the value is. A minimum of 0.05 rises to 0.1 and one of 2 drops to
    // 1, while a maximum of 4 drops to 3 and one of 0.5 rises to 1. With "2" and "0.5" both bounds
    // meet at 1, so 1.7 becomes 1. NAN compares false with everything, so it needs its own row: it
    // must end at the minimum.
    const struct {
        const char* zoomMin;
        const char* zoomMax;
        float value;
        const char* keptMin;
        const char* keptMax;
        const char* zoom;
    } cases[] = {
        {"0.6", "4", 5.0f, "0.600000", "3.000000", "3.000000"},
        {"0.6", "1.4", 1.2f, "0.600000", "1.400000", "1.200000"},
        {"0.05", "1.4", 0.0f, "0.100000", "1.400000", "0.100000"},
        {"2", "0.5", 1.7f, "1.000000", "1.000000", "1.000000"},
        {"0.6", "1.4", NAN, "0.600000", "1.400000", "0.600000"},
    };
    for (const auto& c : cases) {
        setVar("zoomMin", c.zoomMin);
        setVar("zoomMax", c.zoomMax);
        graphics->setZoom(c.value);
        EXPECT_EQ(getVar("zoomMin"), c.keptMin) << c.zoomMin << " " << c.zoomMax << " " << c.value;
        EXPECT_EQ(getVar("zoomMax"), c.keptMax) << c.zoomMin << " " << c.zoomMax << " " << c.value;
        EXPECT_EQ(getVar("zoom"), c.zoom) << c.zoomMin << " " << c.zoomMax << " " << c.value;
    }

    // The zoom commands step by 0.08 and stop at the bounds.
    setVar("zoomMin", "0.6");
    setVar("zoomMax", "1.4");
    graphics->setZoom(1.0f);
    graphics->increaseZoom();
    EXPECT_EQ(getVar("zoom"), "1.080000");
    // From 1.08, ten full steps would reach 0.28, so the lower bound has to stop them.
    for (int i = 0; i < 10; ++i)
        graphics->decreaseZoom();
    EXPECT_EQ(getVar("zoom"), "0.600000");
}

TEST_F(GraphicsSystemSettingsTest, ZoomReachesTheCameraAtTheNextFrameAndOnlyOutsidePerspective)
{
    startDisplay();
    graphics->setZoom(1.3f);
    EXPECT_FLOAT_EQ(graphics->getZoom(true), 1.0f);  // not before the frame's settings step
    // The settings step that hands the requested 1.3 to the camera; until it runs, getZoom still
    // gives 1.
    graphics->updateFiltering();
    EXPECT_FLOAT_EQ(graphics->getZoom(false), 1.3f);
    // In perspective view getZoom(false) reports a neutral 1, while getZoom(true) still returns
    // the stored 1.3.
    setVar("r_perspectiveView", "1");
    EXPECT_FLOAT_EQ(graphics->getZoom(false), 1.0f);
    EXPECT_FLOAT_EQ(graphics->getZoom(true), 1.3f);
    // The fraction of the zoom range; 1 when the range is empty.
    EXPECT_NEAR(graphics->getZoomFraction(), 0.7f / 0.8f, 1e-5);
    // The maximum now equals the minimum of 0.6, so the fraction would divide by zero without its
    // special case.
    setVar("zoomMax", "0.6");
    EXPECT_FLOAT_EQ(graphics->getZoomFraction(), 1.0f);
}

TEST_F(GraphicsSystemSettingsTest, BusyCursorStaysForMoreThanMinBusyFrames)
{
    // With a minimum of 3, three counted requests for another cursor leave the busy one up and the
    // fourth replaces it. The second argument of setCursor says whether the call counts.
    graphics->frameSystems().minBusyFrames = [] { return 3; };
    graphics->setCursor(GraphicsSystem::BusyCursor, true);
    EXPECT_EQ(graphics->platformCursor, GraphicsSystem::BusyCursor);
    graphics->setCursor(0, true);
    graphics->setCursor(0, true);
    graphics->setCursor(0, false);  // an uncounted frame does not bring it closer
    graphics->setCursor(0, true);
    EXPECT_EQ(graphics->getCursorKind(), GraphicsSystem::BusyCursor);
    graphics->setCursor(0, true);  // the fourth counted frame
    EXPECT_EQ(graphics->getCursorKind(), 0);
    EXPECT_EQ(graphics->platformCursor, 0);
    // Away from busy, every kind takes at once.
    graphics->setCursor(4, false);
    EXPECT_EQ(graphics->platformCursor, 4);
}

TEST_F(GraphicsSystemSettingsTest, ShadowTypeIsClampedAndOffInTheModelEditor)
{
    // Numbers are clamped to 0 through 4, so 9 gives 4 and -2 gives 0; text that is not a number
    // also gives 0.
    const struct {
        const char* value;
        int type;
    } cases[] = {{"0", 0}, {"3", 3}, {"9", 4}, {"-2", 0}, {"x", 0}};
    for (const auto& c : cases) {
        setVar("r_shadows", c.value);
        graphics->updateShadowType();
        EXPECT_EQ(graphics->getShadowType(), c.type) << c.value;
    }
    setVar("r_shadows", "2");
    graphics->updateShadowType();
    // No updateShadowType call follows, so the editor check has to happen when the type is read,
    // overriding the stored 2.
    graphics->frameSystems().isModelEditorActive = [] { return true; };
    EXPECT_EQ(graphics->getShadowType(), 0);
}

TEST_F(GraphicsSystemSettingsTest, FixedListsKeepTheirOrder)
{
    const struct {
        const char* provider;
        std::vector<std::pair<const char*, const char*>> entries;
    } lists[] = {
        // Complex low-resolution shadows (3) come before complex (2).
        {"getShadowTypes",
         {{"$$ShadowsNone$$", "0"},
          {"$$ShadowsSimple$$", "1"},
          {"$$ShadowsComplexLowRes$$", "3"},
          {"$$ShadowsComplex$$", "2"},
          {"$$ShadowsAdvanced$$", "4"}}},
        {"getScreenshotTypes",
         {{"png", "1"}, {"tga", "2"}, {"$$JpgLow$$", "3"}, {"$$JpgMedium$$", "0"}, {"$$JpgHigh$$", "4"}}},
        {"getFilteringQualityTypes",
         {{"$$FilteringNone$$", "0"}, {"$$FilteringBilinear$$", "1"}, {"$$FilteringTrilinear$$", "2"}}},
        {"getTextureQualityTypes", {{"High", "0"}, {"Medium", "1"}, {"Low", "2"}}},
        {"getGroundDetailTypes",
         {{"$$GroundDetailLow$$", "0"}, {"$$GroundDetailNormal$$", "1"}, {"$$GroundDetailHigh$$", "2"}}},
    };
    for (const auto& l : lists) {
        Array<Info> list = listOf(l.provider);
        // Stops the test on a size mismatch, because the loop below indexes the expected entries
        // by the list's size.
        ASSERT_EQ(list.size(), l.entries.size()) << l.provider;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].text, l.entries[i].first) << l.provider << " " << i;
            EXPECT_EQ(list[i].value, l.entries[i].second) << l.provider << " " << i;
        }
    }
}

TEST_F(GraphicsSystemSettingsTest, HighestResolutionAndAntiAliasingFromTheLists)
{
    // 1920 by 1200 occurs only in the entry starting with 16; the entries starting with 32 offer
    // at most 1920 by 1080 or 1600 by 1200. The best sample count, 8, sits in the middle, so
    // taking the first or last one would fail.
    graphics->modes = {
        {32, 1280, 720, 60}, {32, 1920, 1080, 60}, {16, 1920, 1200, 60}, {32, 1600, 1200, 60}, {32, 1920, 1080, 75}};
    graphics->sampleCounts = {2, 8, 4};
    graphics->listDisplayModes();
    graphics->listAntiAliasingFormats();
    CommandSystem::instance()->executeCommand("setHighestResolution", CommandOrigin::Program);
    CommandSystem::instance()->executeCommand("setHighestAntiAliasingMode", CommandOrigin::Program);
    EXPECT_EQ(getVar("r_width"), "1920");
    EXPECT_EQ(getVar("r_height"), "1200");
    EXPECT_EQ(getVar("r_antiAliasingSamples"), "8");

    // Nothing listed: no samples, and the size stays.
    graphics->sampleCounts.clear();
    // Listing again replaces the earlier counts; otherwise 8 would still be available to choose.
    graphics->listAntiAliasingFormats();
    graphics->setHighestAntiAliasingMode();
    EXPECT_EQ(getVar("r_antiAliasingSamples"), "0");
}

TEST_F(GraphicsSystemSettingsTest, WidescreenScaleOnlyPastTheRatioLimit)
{
    // Past the limit the scale is the aspect ratio divided by 4:3: 1280 by 720 gives 1.7778 /
    // 1.3333 = 1.3333, and 1920 by 1200 gives 1.6 / 1.3333 = 1.2. The 1400 by 1000 row, at 1.4, is
    // wider than 4:3 yet still gets 1.
    const struct {
        int width, height;
        float scale;
    } cases[] = {{800, 600, 1.0f}, {1280, 1024, 1.0f}, {1400, 1000, 1.0f}, {1280, 720, 1.3333333f}, {1920, 1200, 1.2f}};
    for (const auto& c : cases) {
        graphics->setScreenSize(c.width, c.height);
        EXPECT_NEAR(graphics->getWidescreenScale(), c.scale, 1e-5) << c.width << "x" << c.height;
    }
}

TEST_F(GraphicsSystemSettingsTest, RestartReopensTheDisplayWithTheContextGivenBack)
{
    startDisplay();
    EXPECT_EQ(graphics->getContextHolds(), 0);
    // Created after startDisplay, so the counts below cover the restart alone.
    GLRecorder recorder;
    CommandSystem::instance()->executeCommand("vidRestart", CommandOrigin::Program);
    EXPECT_TRUE(graphics->isInitialised());
    EXPECT_TRUE(graphics->isDisplayReady());
    EXPECT_EQ(graphics->getContextHolds(), 0);
    EXPECT_FALSE(graphics->ownsContext());
    // The new context starts black in both buffers, with the fixed state set.
    EXPECT_EQ(recorder.count("swapBuffers"), 2);
    EXPECT_GE(recorder.find("DepthFunc"), 0);
    // Releasing the context must be the last recorded call, matching the zero holds checked above.
    EXPECT_EQ(recorder.names().back(), "clearContext");
}

}  // namespace
