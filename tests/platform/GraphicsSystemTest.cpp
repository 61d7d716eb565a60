/*
 * Checks the display layer at three depths: the shared GraphicsSystem logic against a display that
 * exists only in memory, the SdlGraphicsSystem calculations and state changes without a window,
 * and at the end real windows with a GL context. The first group runs in a fixture that installs
 * the platform, variable, command and graphics singletons for each test and removes them again;
 * many of its tests act through user variables and read the lists the commands provide. The SDL
 * tests without a window mostly use objects of their own, while the window tests take theirs from
 * SdlWindowFixture.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/StartUp.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/SdlGraphicsSystem.h"
#include "tests/platform/QuietGraphics.h"
#include "tests/platform/SdlWindowFixture.h"

namespace {

// The platform half of a display that exists only in memory.
class FakeGraphics : public quellmoor_test::QuietGraphics {
public:
    void createWindow() override { displayReady_ = true; }
    void shutDownDisplay() override { displayReady_ = false; }
    // Counting these two calls lets the context tests see which acquire or release really reached
    // the platform. The counters are atomic because a second thread makes such calls too.
    void makeContextCurrent() override { ++madeCurrent; }
    void clearContext() override { ++cleared; }
    void listDisplayModes() override
    {
        if (displayModes_.empty())
            displayModes_ = modes;
    }
    void listAntiAliasingFormats() override
    {
        antiAliasingFormats_.clear();
        for (int samples : sampleCounts) {
            AntiAliasingPixelFormat format;
            format.samples = samples;
            antiAliasingFormats_.push_back(format);
        }
        antiAliasingAvailable_ = !antiAliasingFormats_.empty();
    }
    // The count is kept outside the object so that a test can still read it after
    // destroyInstance(). The variable pointed to must live until then; null means nobody counts.
    void releasePlatform() override
    {
        if (releaseCounter)
            ++*releaseCounter;
    }
    void setSwap(bool intervalTaken, int refreshRate) { setSwapSync(intervalTaken, refreshRate); }

    Array<DisplayFormat> modes;
    Array<int> sampleCounts;
    std::atomic<int> madeCurrent{0};
    std::atomic<int> cleared{0};
    int* releaseCounter = nullptr;
};

class GraphicsSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable and command systems are in place before the graphics object registers its
        // commands. TearDown() takes the four down in the opposite order.
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        UserVarSystemBase::install(new UserVarSystemBase());
        CommandSystem::create();
        GraphicsSystem::setInstance(graphics = new FakeGraphics());
        graphics->registerCommands();
        // The frame clock is not part of the graphics object, so without this the timing of one
        // test could carry over into the next.
        frameClock() = FrameClock();
    }

    void TearDown() override
    {
        GraphicsSystem::destroyInstance();
        CommandSystem::destroy();
        UserVarSystemBase::destroy();
        PlatformSystem::destroyInstance();
    }

    static void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }
    static String getVar(const char* name) { return UserVarSystemBase::instance()->getString(name); }

    Array<Info> listOf(const char* provider)
    {
        Array<Info> list;
        CommandSystem::instance()->getInfo(provider, list);
        return list;
    }

    static DisplayFormat mode(int bits, int width, int height, int rate)
    {
        return DisplayFormat{bits, width, height, rate};
    }

    FakeGraphics* graphics = nullptr;
};

// The wait is the frame time less the work, and the work is the delta less the wait before it, as
// that wait is part of the measured frame. The result is held between 0 and one frame time. For
// the row at 10 fps with a delta of 20, the work comes to 20 - 70 = -50 and the wait to 150, which
// is cut to 100. A cap of 0 or below means no wait.
TEST_F(GraphicsSystemTest, FrameWaitKeepsToMaxFps)
{
    // Run in order: each wait is remembered for the next frame.
    const struct {
        const char* maxFps;
        uint32_t deltaMs;
        int wait;
    } frames[] = {
        {"0", 30, 0},    {"-3", 30, 0}, {"50", 10, 10},  // 20 ms a frame, 10 of work
        {"50", 25, 5},                                   // 25 ms with the 10 ms wait: 15 of work
        {"50", 40, 0},                                   // 35 ms of work: no time left
        {"60", 10, 6},                                   // 16.67 ms a frame, whole milliseconds
        {"10", 36, 70},                                  // 30 ms of work
        {"10", 20, 100},                                 // shorter than the last wait: no more than one frame's time
        {"0", 5, 0},
    };
    for (const auto& frame : frames) {
        setVar("maxFps", frame.maxFps);
        EXPECT_EQ(graphics->getFrameWaitTime(frame.deltaMs), frame.wait) << frame.maxFps << " " << frame.deltaMs;
    }
}

// Whether the display paces the frames is judged from how long they take, not from the driver
// having accepted the swap interval. The loops run long enough for that judgement to settle, and
// each feeds the last wait back into the next delta, as a real frame would.
TEST_F(GraphicsSystemTest, FrameCapHoldsUnlessTheDisplayPacesTheFrames)
{
    // Out of the box the frames are capped.
    EXPECT_EQ(getVar("maxFps"), "60");
    // A driver that takes the interval and never waits (frames of 4 ms):
    // the cap holds, so a menu does not spin.
    setVar("monitorSync", "1");
    graphics->setSwap(true, 60);
    int wait = 0;
    for (int frame = 0; frame < 30; ++frame)
        wait = graphics->getFrameWaitTime(uint32_t(4 + wait));
    // At 60 fps a frame has 16.67 ms; less 4 ms of work, that leaves 12 whole milliseconds.
    EXPECT_EQ(wait, 12);
    EXPECT_FALSE(graphics->isDisplaySynced());

    // A swap that waits for a 60 Hz display (frames of 16 ms of work, swap
    // included) paces the frames itself: no wait on top.
    for (int frame = 0; frame < 60; ++frame)
        wait = graphics->getFrameWaitTime(uint32_t(16 + wait));
    // This is the check that tells the two cases apart: at 16 ms of work even the plain cap leaves
    // only 0.67 ms, which is also a wait of 0.
    EXPECT_TRUE(graphics->isDisplaySynced());
    EXPECT_EQ(wait, 0);
    // A cap below the display's rate still holds; so does any cap with the sync turned off.
    setVar("maxFps", "30");
    EXPECT_EQ(graphics->getFrameWaitTime(16), 17);
    setVar("maxFps", "60");
    setVar("monitorSync", "0");
    EXPECT_FALSE(graphics->isDisplaySynced());
    // The 17 is the wait just returned: 27 ms less 17 is 10 of work, and 16.67 less 10 gives 6.
    EXPECT_EQ(graphics->getFrameWaitTime(uint32_t(10 + 17)), 6);
}

// A size is listed once however many rates it has. The 16-bit mode, 640x480 and 800x599 are left
// out, so 800x600 is the smallest that passes here. Formats of 24 and 32 bits both count.
TEST_F(GraphicsSystemTest, DisplayModeListShowsEachUsableSizeOnce)
{
    graphics->modes = {
        mode(32, 1024, 768, 60), mode(32, 1024, 768, 75), mode(16, 1280, 1024, 60), mode(32, 640, 480, 60),
        mode(32, 800, 600, 60),  mode(24, 1920, 1080, 0), mode(32, 800, 599, 60),   mode(32, 1280, 1024, 60),
    };
    graphics->listDisplayModes();
    graphics->listDisplayModes();  // a filled list is kept, not refilled
    EXPECT_EQ(graphics->getDisplayModes().size(), 8u);

    // The size from the settings heads the list with the value 0. The other values are places in
    // the full mode list counted from 1: 800x600 stands at index 4 and gets 5. That is also how
    // r_mode counts.
    setVar("r_width", "1280");
    setVar("r_height", "1024");
    Array<Info> list = listOf("getAvailableDisplayModes");
    const struct {
        const char* text;
        const char* value;
    } expected[] = {
        {"1280x1024", "0"}, {"1024x768", "1"}, {"800x600", "5"}, {"1920x1080", "6"}, {"1280x1024", "8"},
    };
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].text, expected[i].text) << i;
        EXPECT_EQ(list[i].value, expected[i].value) << i;
    }
}

// Only rates of the chosen size at 24 or 32 bits are listed: the second 60 is a duplicate, the
// mode with rate 0 adds nothing and the 85 belongs to a 16-bit mode. That leaves the default
// entry, 60 and 75.
TEST_F(GraphicsSystemTest, ScreenFrequenciesOfTheSelectedSize)
{
    graphics->modes = {
        mode(32, 1024, 768, 60), mode(24, 1024, 768, 60), mode(32, 1024, 768, 0),
        mode(16, 1024, 768, 85), mode(32, 1024, 768, 75), mode(32, 800, 600, 56),
    };
    graphics->listDisplayModes();

    setVar("r_width", "1024");
    setVar("r_height", "768");
    Array<Info> list = listOf("getAvailableScreenFrequencies");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, "$$FreqDefault$$");
    EXPECT_EQ(list[0].value, "0");
    EXPECT_EQ(list[1].text, "60 $$FreqHz$$");
    EXPECT_EQ(list[1].value, "60");
    EXPECT_EQ(list[2].value, "75");

    // A mode named by r_mode decides the size.
    setVar("r_mode", "6");
    list = listOf("getAvailableScreenFrequencies");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].value, "56");
    // One past the list does not.
    setVar("r_mode", "7");
    EXPECT_EQ(listOf("getAvailableScreenFrequencies").size(), 3u);
}

// Unlike the display modes, equal entries are all kept: counts of 2, 4 and 4 give three entries
// after the one for none. The value is the sample count itself, not a place in the list.
TEST_F(GraphicsSystemTest, AntiAliasingModesListEveryFormat)
{
    graphics->sampleCounts = {2, 4, 4};
    graphics->listAntiAliasingFormats();
    Array<Info> list = listOf("getAntiAliasingModes");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].text, "$$AntiAliasingNone$$");
    EXPECT_EQ(list[0].value, "0");
    EXPECT_EQ(list[1].text, "2 $$AntiAliasingSamples$$");
    EXPECT_EQ(list[2].value, "4");
    EXPECT_EQ(list[3].value, "4");
}

TEST_F(GraphicsSystemTest, DisplaySizeFromModeOrSettings)
{
    graphics->modes = {mode(32, 1920, 1080, 60), mode(32, 1600, 900, 60), mode(32, 1280, 720, 60),
                       mode(32, 1024, 768, 60), mode(32, 800, 600, 60)};
    graphics->listDisplayModes();

    // The third mode, 1280x720. Its listed rate is 60, but r_freq decides, so the refresh rate
    // becomes 75.
    setVar("r_mode", "3");
    setVar("r_freq", "75");
    graphics->chooseDisplaySize();
    EXPECT_EQ(graphics->getScreenWidth(), 1280);
    EXPECT_EQ(graphics->getScreenHeight(), 720);
    EXPECT_EQ(graphics->getRefreshRate(), 75);
    // The chosen size is moved into the size settings and r_mode is reset, so a later call no
    // longer depends on the mode list.
    EXPECT_EQ(getVar("r_mode"), "-1");
    EXPECT_EQ(getVar("r_width"), "1280");
    EXPECT_EQ(getVar("r_height"), "720");

    const struct {
        const char* mode;
        const char* width;
        const char* height;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {"6", "1100", "700", 1100, 700},                                // outside the list: the settings
        {"0", "1100", "700", 1100, 700}, {"-1", "0", "600", 800, 600},  // a damaged size gives the default
        {"-1", "-640", "480", 800, 600}, {"-1", "99999", "480", 800, 600},
    };
    // All three variables are set for each case because chooseDisplaySize() can write them back.
    // With five modes listed, 6 is past the end and 0 lies before the start.
    for (const auto& c : cases) {
        setVar("r_mode", c.mode);
        setVar("r_width", c.width);
        setVar("r_height", c.height);
        graphics->chooseDisplaySize();
        EXPECT_EQ(graphics->getScreenWidth(), c.expectedWidth) << c.mode << " " << c.width;
        EXPECT_EQ(graphics->getScreenHeight(), c.expectedHeight) << c.mode << " " << c.width;
    }
}

// The context is a counted lock: each acquire, forced or not, adds a hold. Here, where no frame
// has been drawn, only the release of the last hold clears the context and lets another thread in.
TEST_F(GraphicsSystemTest, ContextLockCountsHoldsAndExcludesOtherThreads)
{
    EXPECT_FALSE(graphics->ownsContext());
    graphics->acquireContext(false);
    graphics->acquireContext(false);  // nested: already current
    EXPECT_EQ(graphics->madeCurrent, 1);
    graphics->acquireContext(true);  // forced: made current again
    EXPECT_EQ(graphics->madeCurrent, 2);
    EXPECT_TRUE(graphics->ownsContext());
    EXPECT_EQ(graphics->getContextHolds(), 3);

    std::atomic<bool> otherHolds{false};
    std::atomic<bool> otherOwned{false};
    std::thread other([&] {
        EXPECT_FALSE(graphics->ownsContext());
        graphics->acquireContext(false);
        otherHolds = true;
        otherOwned = graphics->ownsContext();
        graphics->releaseContext();
    });
    // Gives the other thread time to reach acquireContext(). Were it slow to start, the check
    // below would still hold, so the pause cannot make the test fail.
    PlatformSystem::instance()->sleep(20);
    EXPECT_FALSE(otherHolds);  // waits while this thread holds the context

    graphics->releaseContext();
    graphics->releaseContext();
    EXPECT_EQ(graphics->cleared, 0);
    graphics->releaseContext();
    other.join();
    EXPECT_TRUE(otherHolds);
    EXPECT_TRUE(otherOwned);
    EXPECT_FALSE(graphics->ownsContext());
    EXPECT_EQ(graphics->madeCurrent, 3);  // the other thread found nobody holding it
    EXPECT_EQ(graphics->cleared, 2);

    // A release without a hold leaves the lock alone.
    graphics->releaseContext();
    // The count stays at 0 instead of going to -1, so the acquire that follows is a true first
    // hold.
    EXPECT_EQ(graphics->getContextHolds(), 0);
    graphics->acquireContext(false);
    EXPECT_TRUE(graphics->ownsContext());
    graphics->releaseContext();
}

// Drawing a frame marks the calling thread as the drawing one. Its releases then drop the hold but
// leave the context current, so it need not be made current for the next hold; another thread gets
// it at one of the hand-over points tried below.
TEST_F(GraphicsSystemTest, DrawingThreadKeepsTheContextCurrentUntilAnotherThreadWaits)
{
    graphics->drawFrame(0.02f);  // this thread draws the frames (nothing is drawn here)
    graphics->acquireContext(false);
    graphics->releaseContext();
    graphics->acquireContext(false);
    graphics->releaseContext();
    EXPECT_EQ(graphics->cleared, 0);  // kept current between holds
    EXPECT_FALSE(graphics->ownsContext());

    // Each way the drawing thread gives it to a waiting thread: a frame, the
    // end of a hold, and the hand-over of a wait for that thread's work.
    const std::function<void()> handOvers[] = {
        [&] { graphics->drawFrame(0.02f); },
        [&] {
            graphics->acquireContext(false);
            graphics->releaseContext();
        },
        [&] { graphics->handOverContext(false); },
    };
    for (size_t i = 0; i < std::size(handOvers); ++i) {
        graphics->acquireContext(false);
        graphics->releaseContext();
        const int clearedBefore = graphics->cleared;
        std::atomic<bool> otherHolds{false};
        std::thread other([&] {
            graphics->acquireContext(false);
            otherHolds = graphics->ownsContext();
            graphics->releaseContext();
        });
        // The pause matters here: a frame or a release gives the context up only when a thread is
        // already waiting.
        PlatformSystem::instance()->sleep(20);
        EXPECT_FALSE(otherHolds) << i;  // still current on the drawing thread
        handOvers[i]();
        other.join();
        EXPECT_TRUE(otherHolds) << i;
        // Cleared here before the other thread made it current, and there after.
        EXPECT_EQ(graphics->cleared, clearedBefore + 2) << i;
    }
    // With nobody waiting a frame keeps it; a wait for other threads does not.
    graphics->acquireContext(false);
    graphics->releaseContext();
    const int clearedBefore = graphics->cleared;
    graphics->drawFrame(0.02f);
    EXPECT_EQ(graphics->cleared, clearedBefore);
    graphics->handOverContext(false);
    EXPECT_EQ(graphics->cleared, clearedBefore + 1);
}

// The view size is rounded to the nearest whole pixel: 799.6 becomes 800 and 600.4 becomes 600.
// With false as the last argument the viewport is set but the remembered view size stays.
TEST_F(GraphicsSystemTest, ViewAndWindowPosition)
{
    graphics->setViewport(0.0f, 0.0f, 799.6f, 600.4f, true);
    graphics->setWindowPosition(40, 30);
    EXPECT_EQ(graphics->getViewWidth(), 800);
    EXPECT_EQ(graphics->getViewHeight(), 600);
    int x = -1;
    int y = -1;
    graphics->getWindowPosition(&x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    graphics->setViewport(0.0f, 0.0f, 10.0f, 10.0f, false);  // not remembered
    EXPECT_EQ(graphics->getViewWidth(), 800);
}

TEST_F(GraphicsSystemTest, DestroyReleasesThePlatformOnce)
{
    int released = 0;
    // released is a local of the test, so the object must be gone before the test returns.
    // TearDown() then calls destroyInstance() once more, which has to do nothing without an
    // instance.
    graphics->releaseCounter = &released;
    GraphicsSystem::destroyInstance();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(GraphicsSystem::instance(), nullptr);
    GraphicsSystem::destroyInstance();
    EXPECT_EQ(released, 1);
}

// ---- the SDL half ----

TEST(SdlGraphicsSystem, GammaExponentKeepsGammaWithinItsRange)
{
    // The exponent is 1 / gamma, with gamma first held between 0.5 and 3: 0.25 counts as 0.5 and
    // gives 2, while 4 counts as 3 and gives a third. NaN ends at the lower bound, so it too gives
    // 2.
    const struct {
        float gamma, exponent;
    } cases[] = {
        {1.0f, 1.0f},  {2.0f, 0.5f},        {0.5f, 2.0f},        {0.25f, 2.0f},           {0.0f, 2.0f},
        {-1.0f, 2.0f}, {3.0f, 1.0f / 3.0f}, {4.0f, 1.0f / 3.0f}, {INFINITY, 1.0f / 3.0f}, {NAN, 2.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SdlGraphicsSystem::gammaExponent(c.gamma), c.exponent) << c.gamma;
}

// An entry is low + (high - low) * (i / 255) ^ exponent, scaled to 65535. For 0.1, 0.9 and an
// exponent of 2, entry 128 is 0.1 + 0.8 * 0.252 = 0.3016, or about 19763.
TEST(SdlGraphicsSystem, GammaRampFollowsTheFormula)
{
    uint16_t ramp[256];
    SdlGraphicsSystem::buildGammaRamp(0.0f, 1.0f, 1.0f, ramp);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ramp[i], i * 257) << i;

    SdlGraphicsSystem::buildGammaRamp(0.1f, 0.9f, 2.0f, ramp);
    EXPECT_NEAR(ramp[0], 0.1 * 65535, 1.0);
    EXPECT_NEAR(ramp[255], 0.9 * 65535, 1.0);
    EXPECT_NEAR(ramp[128], (0.1 + 0.8 * std::pow(128 / 255.0, 2.0)) * 65535, 1.0);
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(ramp[i], ramp[i - 1]);

    // Ends outside 0..1 stay within the ramp's range.
    SdlGraphicsSystem::buildGammaRamp(-0.5f, 1.5f, 1.0f, ramp);
    // The first entry works out at -0.5 and the last at 1.5; both are cut to 0..1, as a 16-bit
    // entry cannot hold them once scaled.
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[255], 65535);
}

// A gamma of 1 does not count as a change while none was made before. After another value the
// object remembers the change, and only then does 1 have something to undo.
TEST(SdlGraphicsSystem, GammaOfOneChangesNothingUntilChanged)
{
    SdlGraphicsSystem graphics;
    graphics.setGamma(1.0f);
    EXPECT_FALSE(graphics.isGammaChanged());

    uint16_t expected[256];
    graphics.setGamma(0.25f);
    EXPECT_TRUE(graphics.isGammaChanged());
    SdlGraphicsSystem::buildGammaRamp(0.0f, 1.0f, 2.0f, expected);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::memcmp(graphics.getGammaRamp(c), expected, sizeof expected), 0) << c;

    // Once changed, 1 puts the straight ramp back.
    graphics.setGamma(1.0f);
    SdlGraphicsSystem::buildGammaRamp(0.0f, 1.0f, 1.0f, expected);
    EXPECT_EQ(std::memcmp(graphics.getGammaRamp(0), expected, sizeof expected), 0);
}

TEST(SdlGraphicsSystem, CursorKindsAndTheirSystemCursors)
{
    const struct {
        int kind;
        bool changes;
        SDL_SystemCursor cursor;
    } cases[] = {
        {0, false, SDL_SYSTEM_CURSOR_ARROW},  {8, false, SDL_SYSTEM_CURSOR_ARROW},
        {12, false, SDL_SYSTEM_CURSOR_ARROW}, {-1, false, SDL_SYSTEM_CURSOR_ARROW},
        {1, true, SDL_SYSTEM_CURSOR_ARROW},   {2, true, SDL_SYSTEM_CURSOR_ARROW},
        {4, true, SDL_SYSTEM_CURSOR_HAND},    {6, true, SDL_SYSTEM_CURSOR_CROSSHAIR},
        {7, true, SDL_SYSTEM_CURSOR_WAIT},    {11, true, SDL_SYSTEM_CURSOR_ARROW},
    };
    for (const auto& c : cases) {
        // Starts at a value that names no cursor, so the test can tell that a kind answered with
        // false left the output untouched.
        SDL_SystemCursor cursor = SDL_NUM_SYSTEM_CURSORS;
        EXPECT_EQ(SdlGraphicsSystem::systemCursorForKind(c.kind, cursor), c.changes) << c.kind;
        if (c.changes)
            EXPECT_EQ(cursor, c.cursor) << c.kind;
        else
            EXPECT_EQ(cursor, SDL_NUM_SYSTEM_CURSORS) << c.kind;
    }

    // Without images every kind keeps the system cursor.
    SdlGraphicsSystem graphics;
    graphics.loadCursors();
    for (int kind = 0; kind < GraphicsSystem::CursorKindCount; ++kind) {
        EXPECT_TRUE(graphics.hasHardwareCursor(kind));
        EXPECT_FALSE(graphics.getCursorTexture(kind).isValid());
    }
    EXPECT_FALSE(graphics.getCursorTexture(12).isValid());
}

// The arguments stand for DISPLAY and WAYLAND_DISPLAY, in that order. X11 comes first when both
// are set, and an empty value counts as unset, like null.
TEST(SdlGraphicsSystem, DisplayDriversFromTheEnvironment)
{
    EXPECT_EQ(SdlGraphicsSystem::displayDrivers(":0", nullptr), "x11");
    EXPECT_EQ(SdlGraphicsSystem::displayDrivers(nullptr, "wayland-0"), "wayland");
    EXPECT_EQ(SdlGraphicsSystem::displayDrivers(":1", "wayland-0"), "x11,wayland");
    EXPECT_EQ(SdlGraphicsSystem::displayDrivers("", ""), "");
    EXPECT_EQ(SdlGraphicsSystem::displayDrivers(nullptr, nullptr), "");
}

// Counts what a full-screen display would do.
class CountingSdlGraphics : public SdlGraphicsSystem {
public:
    void pretendDisplay(bool fullScreen)
    {
        displayReady_ = true;
        fullScreen_ = fullScreen;
    }
    int suspended = 0;
    int resumed = 0;

protected:
    void suspendFullScreen() override { ++suspended; }
    void resumeFullScreen() override { ++resumed; }
};

// applyActiveState() acts only on a change: a full-screen display is suspended once when the
// program becomes inactive, and further calls do not repeat it. A windowed display, or one that is
// not ready, is left alone.
TEST(SdlGraphicsSystem, FullScreenIsGivenUpOnceWhileInactive)
{
    SystemInfo::setInstance(new LinuxSystemInfo());
    SystemInfo* info = SystemInfo::instance();

    CountingSdlGraphics windowed;
    windowed.pretendDisplay(false);
    info->setActive(false);
    windowed.applyActiveState();
    info->setActive(true);
    windowed.applyActiveState();
    EXPECT_EQ(windowed.suspended + windowed.resumed, 0);

    CountingSdlGraphics full;
    full.pretendDisplay(true);
    full.applyActiveState();  // active and not suspended: nothing to do
    info->setActive(false);
    full.applyActiveState();
    full.applyActiveState();
    EXPECT_EQ(full.suspended, 1);
    EXPECT_TRUE(full.isFullScreenSuspended());
    info->setActive(true);
    full.applyActiveState();
    full.applyActiveState();
    EXPECT_EQ(full.resumed, 1);
    EXPECT_FALSE(full.isFullScreenSuspended());

    // No display yet: nothing moves.
    CountingSdlGraphics none;
    info->setActive(false);
    none.applyActiveState();
    EXPECT_EQ(none.suspended, 0);
    SystemInfo::destroyInstance();
}

TEST(SdlGraphicsSystemDeathTest, NoDisplayEndsTheProgramWithAMessage)
{
    // EXPECT_EXIT runs the block in a child process, so the changed environment and the singletons
    // it installs do not reach the other tests. It passes only with exit code 1 and the message on
    // stderr.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            PlatformSystem::setInstance(new LinuxPlatformSystem());
            UserVarSystemBase::install(new UserVarSystemBase());
            GraphicsSystem::setInstance(new SdlGraphicsSystem());
            GraphicsSystem::instance()->registerCommands();
            GraphicsSystem::instance()->initGL(nullptr);
        },
        ::testing::ExitedWithCode(1), "Couldn't open a window: no display");
}

// ---- a real window; needs a display ----

// Mesa's software renderer keeps some memory of a multisampled drawable until
// the process ends, and unloads itself before the leak check runs. Kept
// loaded, it is named in the report, and the suppressions of system
// libraries pass over it.
void keepGraphicsDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD keeps this from loading anything new, and RTLD_NODELETE pins the library
            // that is already there. The handle can be dropped, since closing it would no longer
            // unload the library.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

class SdlWindowTest : public quellmoor_test::SdlWindowFixture {
protected:
    static int attribute(SDL_GLattr which)
    {
        int value = -1;
        SDL_GL_GetAttribute(which, &value);
        return value;
    }
};

TEST_F(SdlWindowTest, OpensACompatibilityContextWithTheAskedBuffers)
{
    graphics->initGL(nullptr);
    ASSERT_TRUE(graphics->isDisplayReady());
    EXPECT_TRUE(graphics->isInitialised());
    ASSERT_NE(graphics->getWindow(), nullptr);
    ASSERT_NE(graphics->getContext(), nullptr);
    EXPECT_FALSE(graphics->getDisplayModes().empty());
    EXPECT_EQ(graphics->getViewWidth(), 800);
    EXPECT_EQ(graphics->getViewHeight(), 600);
    // Start-up gives back the hold the window took.
    EXPECT_EQ(graphics->getContextHolds(), 0);
    EXPECT_FALSE(graphics->ownsContext());

    graphics->acquireContext(false);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), graphics->getContext());
    EXPECT_EQ(attribute(SDL_GL_RED_SIZE), 8);
    EXPECT_EQ(attribute(SDL_GL_GREEN_SIZE), 8);
    EXPECT_EQ(attribute(SDL_GL_BLUE_SIZE), 8);
    EXPECT_EQ(attribute(SDL_GL_ALPHA_SIZE), 8);
    EXPECT_GE(attribute(SDL_GL_DEPTH_SIZE), 24);
    EXPECT_GE(attribute(SDL_GL_STENCIL_SIZE), 8);
    EXPECT_EQ(attribute(SDL_GL_DOUBLEBUFFER), 1);
    EXPECT_FALSE(graphics->isMultisampleActive());

    // The fixed-function pipeline is there.
    while (glGetError() != GL_NO_ERROR) {}
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // An empty glBegin/glEnd pair draws nothing, but in a core profile the calls would raise an
    // error, so the check below shows that the old pipeline is present.
    glBegin(GL_TRIANGLES);
    glEnd();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    graphics->releaseContext();

    EXPECT_FALSE(graphics->getExtensions().empty());
    EXPECT_EQ(graphics->lockArrays != nullptr, graphics->hasExtension("GL_EXT_compiled_vertex_array", false));
    EXPECT_EQ(graphics->unlockArrays != nullptr, graphics->hasExtension("GL_EXT_compiled_vertex_array", false));
    EXPECT_EQ(graphics->compressedTexImage2D != nullptr, graphics->hasExtension("GL_ARB_texture_compression", false));

    graphics->setGamma(1.5f);
    EXPECT_TRUE(graphics->isGammaChanged());
    graphics->shutDown();
    EXPECT_FALSE(graphics->isGammaChanged());
    EXPECT_FALSE(graphics->isDisplayReady());
    EXPECT_EQ(graphics->getWindow(), nullptr);
}

TEST_F(SdlWindowTest, MultisamplingAsAskedOrNotAtAll)
{
    graphics->listAntiAliasingFormats();
    if (!graphics->isAntiAliasingAvailable())
        GTEST_SKIP() << "the display offers no multisampled format";
    const Array<AntiAliasingPixelFormat>& formats = graphics->getAntiAliasingFormats();
    // Strictly rising, so no count appears twice and the last format has the most samples.
    for (size_t i = 1; i < formats.size(); ++i)
        EXPECT_GT(formats[i].samples, formats[i - 1].samples);

    const int samples = formats.back().samples;
    UserVarSystemBase::instance()->setInt("r_antiAliasingSamples", samples);
    graphics->initGL(nullptr);
    // Only libraries already loaded can be pinned, so this has to follow initGL().
    keepGraphicsDriverLoaded();
    ASSERT_TRUE(graphics->isDisplayReady());
    EXPECT_TRUE(graphics->isMultisampleActive());
    graphics->acquireContext(false);
    GLint found = 0;
    glGetIntegerv(GL_SAMPLES, &found);
    EXPECT_EQ(found, samples);
    graphics->releaseContext();
    graphics->shutDown();

    // A count no format has still opens the window, without multisampling.
    UserVarSystemBase::instance()->setInt("r_antiAliasingSamples", 1000);
    // The same object is opened a second time, so shutDown() must leave it fit for another
    // initGL().
    graphics->initGL(nullptr);
    ASSERT_TRUE(graphics->isDisplayReady());
    EXPECT_FALSE(graphics->isMultisampleActive());
    graphics->shutDown();
}

TEST_F(SdlWindowTest, FullScreenInTheFirstListedMode)
{
    UserVarSystemBase::instance()->setString("r_fullscreen", "1");
    // Modes count from 1 here, so this is the entry at index 0 that the checks below compare with.
    UserVarSystemBase::instance()->setString("r_mode", "1");
    graphics->initGL(nullptr);
    ASSERT_TRUE(graphics->isDisplayReady());
    if (graphics->getDisplayModes().empty()) {
        // Seen only on the display the suite shares, while another test's
        // window changes its mode; alone the display always lists its mode.
        graphics->shutDown();
        GTEST_SKIP() << "the shared display listed no modes";
    }
    const DisplayFormat& first = graphics->getDisplayModes()[0];
    EXPECT_TRUE(graphics->isFullScreen());
    EXPECT_EQ(graphics->getViewWidth(), first.width);
    EXPECT_EQ(graphics->getViewHeight(), first.height);
    int x = -1;
    int y = -1;
    graphics->getWindowPosition(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    SystemInfo::instance()->setActive(false);
    graphics->applyActiveState();
    EXPECT_TRUE(graphics->isFullScreenSuspended());
    SystemInfo::instance()->setActive(true);
    graphics->applyActiveState();
    EXPECT_FALSE(graphics->isFullScreenSuspended());
    graphics->shutDown();
}

}
