/*
 * Lets tests drive the renderer with no window, and sets up and takes down the global services
 * around it. The platform overrides do nothing, keep a value for the test to read, or note a step
 * with the current GLRecorder, so a recorder has to be alive while a step runs for it to be seen.
 * A test's SetUp runs the fixture's first and then opens the display with startDisplay, after
 * which frames and cameras can be recorded.
 */
#pragma once
// A graphics system whose platform half exists only in memory, with the GL
// calls recorded: its context, swaps and swap-interval changes are noted in
// the same list as the GL calls, so a test sees the whole frame in order.

#include <gtest/gtest.h>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"

namespace quellmoor_test {

class GraphicsSystemFake : public GraphicsSystem {
public:
    void createWindow() override
    {
        displayReady_ = true;
        acquireContext(true);
    }
    void shutDownDisplay() override { displayReady_ = false; }
    void* getWindowHandle() override { return nullptr; }
    void makeContextCurrent() override { note("makeContextCurrent"); }
    void clearContext() override { note("clearContext"); }
    void applyActiveState() override {}
    void setPlatformCursor(int kind) override { platformCursor = kind; }
    bool hasHardwareCursor(int) override { return true; }
    ResourceHandle getCursorTexture(int) override { return ResourceHandle(); }
    void swapBuffers() override { note("swapBuffers"); }
    void setSwapInterval() override { note("setSwapInterval"); }
    void listDisplayModes() override
    {
        // Filled only while empty, so a later change to modes does not show; the anti-aliasing
        // list below is rebuilt on each call.
        if (displayModes_.empty())
            displayModes_ = modes;
    }
    void listAntiAliasingFormats() override
    {
        antiAliasingFormats_.clear();
        for (int samples : sampleCounts)
            antiAliasingFormats_.push_back(AntiAliasingPixelFormat{0, samples});
        antiAliasingAvailable_ = !antiAliasingFormats_.empty();
    }
    void getGamma() override {}
    void setGamma(float gamma) override
    {
        lastGamma = gamma;
        note("setGamma");
    }
    void restoreGamma() override {}
    void loadCursors() override {}
    void releasePlatform() override {}

    // Only stores the size. A camera set earlier keeps its projection until it is set again.
    void setScreenSize(int width, int height)
    {
        screenWidth_ = width;
        screenHeight_ = height;
    }
    void setFullScreenSuspended(bool suspended) { fullScreenSuspended_ = suspended; }
    void setExtensions(const String& text) { extensions_ = text; }

    // Static, so that frame callbacks can note steps without holding the fake. With no recorder
    // alive the step is dropped.
    static void note(const char* step)
    {
        if (GLRecorder* recorder = GLRecorder::current())
            recorder->note(step);
    }

    Array<DisplayFormat> modes;
    Array<int> sampleCounts;
    int platformCursor = -1;
    float lastGamma = 0.0f;
};

// The services a graphics system needs: platform, variables and commands.
class GraphicsSystemFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        UserVarSystemBase::install(new UserVarSystemBase());
        CommandSystem::create();
        // The fixture keeps a plain pointer beside the global instance and does not delete it
        // itself; TearDown ends it through destroyInstance.
        GraphicsSystem::setInstance(graphics = new GraphicsSystemFake());
        graphics->registerCommands();
    }

    // Exactly the reverse of SetUp, so the graphics system goes while the services it uses still
    // stand.
    void TearDown() override
    {
        GraphicsSystem::destroyInstance();
        CommandSystem::destroy();
        UserVarSystemBase::destroy();
        PlatformSystem::destroyInstance();
    }

    // Opens the pretend display, so that frames draw.
    void startDisplay()
    {
        // Takes the GL calls of the opening, so that they stay out of a test's own list.
        GLRecorder quiet;
        graphics->initGL(nullptr);
    }

    static void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }
    static String getVar(const char* name) { return UserVarSystemBase::instance()->getString(name); }

    GraphicsSystemFake* graphics = nullptr;
};

}  // namespace quellmoor_test
