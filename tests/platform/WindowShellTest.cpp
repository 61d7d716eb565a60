/*
 * Checks how WindowShell turns SDL events into changes in the game's systems. Window events set
 * the activity flags, move the window's origin or run the quit command, while keyboard and mouse
 * events go to the input system. The main fixture installs recording graphics and input systems
 * and passes hand-made events to routeEvent, whose result tells whether the event was taken. One
 * test goes through SDL's own queue, and the last uses a real window to check that events are
 * matched by window id.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/InputSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/SdlGraphicsSystem.h"
#include "platform/linux/WindowShell.h"
#include "tests/platform/QuietGraphics.h"
#include "tests/platform/SdlWindowFixture.h"

namespace {

// Shared by the tests of this file, so SetUp sets it back to zero.
int quitLines = 0;

void recordQuit(const Array<String>&)
{
    ++quitLines;
}

// Hands out whatever window the test chose and counts how often the activity state is applied.
class RecordingGraphics : public quellmoor_test::QuietGraphics {
public:
    void* getWindowHandle() override { return window; }
    void applyActiveState() override { ++activeStateCalls; }

    void setFullScreen(bool fullScreen) { fullScreen_ = fullScreen; }

    // Null unless a test sets it; the hand-made events with window id 0 are then accepted as the
    // game's own.
    void* window = nullptr;
    int activeStateCalls = 0;
};

// Keeps the type of each event in order of arrival. It claims every event as handled, so a false
// from routeEvent cannot have come from here.
class RecordingInput : public InputSystem {
public:
    bool getPlatformMousePosition(int*, int*) override { return false; }
    void setPlatformMousePosition(int, int) override {}
    bool handlePlatformEvent(const void* event) override
    {
        // The event arrives as an untyped pointer, and the cast relies on the shell passing an
        // SDL_Event.
        events.push_back(static_cast<const SDL_Event*>(event)->type);
        return true;
    }
    bool initPlatform(void*) override { return true; }
    void shutdownPlatform() override {}
    void applyActiveState() override { ++activeStateCalls; }
    void pollPlatform() override {}

    Array<uint32_t> events;
    int activeStateCalls = 0;
};

// The event starts zeroed, so fields that a test does not name have a known value. SDL gives no
// real window the id 0, which makes the default mean no particular window.
SDL_Event windowEvent(SDL_WindowEventID id, uint32_t windowId = 0, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = uint8_t(id);
    event.window.windowID = windowId;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

class WindowShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown removes the systems in the reverse of this order, so each one goes before those
        // that were installed ahead of it.
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        UserVarSystemBase::install(new UserVarSystemBase());
        CommandSystem::create();
        CommandSystem::instance()->addCommand("quit", recordQuit, "", "", "Quits the game");
        quitLines = 0;
        // The raw pointers kept here and below are for looking at the objects only; the fixture
        // never deletes them itself but leaves that to destroyInstance.
        SystemInfo::setInstance(info = new LinuxSystemInfo());
        GraphicsSystem::setInstance(graphics = new RecordingGraphics());
        InputSystem::setInstance(input = new RecordingInput());
    }

    void TearDown() override
    {
        InputSystem::destroyInstance();
        GraphicsSystem::destroyInstance();
        SystemInfo::destroyInstance();
        CommandSystem::destroy();
        UserVarSystemBase::destroy();
        PlatformSystem::destroyInstance();
    }

    bool route(SDL_WindowEventID id) { return WindowShell::routeEvent(windowEvent(id)); }

    LinuxSystemInfo* info = nullptr;
    RecordingGraphics* graphics = nullptr;
    RecordingInput* input = nullptr;
};

// Losing the focus clears the active flag and leaves the minimised one as it was. Restoring or
// showing the window clears the minimised flag but does not make the game active again; only
// gaining the focus does, and that clears the minimised flag as well.
TEST_F(WindowShellTest, FocusAndMinimisingSetTheActivityFlags)
{
    // Each step starts from the flags the previous one left.
    const struct {
        SDL_WindowEventID event;
        bool active, minimized;
    } steps[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, false, false},  // deactivated: not minimised
        {SDL_WINDOWEVENT_FOCUS_GAINED, true, false}, {SDL_WINDOWEVENT_MINIMIZED, false, true},
        {SDL_WINDOWEVENT_FOCUS_LOST, false, true},   {SDL_WINDOWEVENT_RESTORED, false, false},
        {SDL_WINDOWEVENT_HIDDEN, false, true},  // hidden counts as minimised
        {SDL_WINDOWEVENT_SHOWN, false, false},       {SDL_WINDOWEVENT_HIDDEN, false, true},
        {SDL_WINDOWEVENT_FOCUS_GAINED, true, false},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(route(step.event)) << int(step.event);
        EXPECT_EQ(info->isActive(), step.active) << int(step.event);
        EXPECT_EQ(info->isMinimized(), step.minimized) << int(step.event);
    }
}

TEST_F(WindowShellTest, MinimisingTwiceActsOnce)
{
    route(SDL_WINDOWEVENT_MINIMIZED);
    route(SDL_WINDOWEVENT_MINIMIZED);
    PlatformSystem::instance()->minimize();
    // Three requests were made, two by event and one through the platform system, but only the
    // first changes the state, so it is applied once.
    EXPECT_EQ(graphics->activeStateCalls, 1);
    EXPECT_EQ(input->activeStateCalls, 1);

    // Activation is followed by the graphics system, then the input.
    route(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(graphics->activeStateCalls, 2);
    EXPECT_EQ(input->activeStateCalls, 2);
}

TEST_F(WindowShellTest, ClosingAndQuittingRunTheQuitLine)
{
    EXPECT_TRUE(route(SDL_WINDOWEVENT_CLOSE));
    EXPECT_EQ(quitLines, 1);
    // Not a window event, yet it must run the same command as closing the window.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(WindowShell::routeEvent(quit));
    EXPECT_EQ(quitLines, 2);
}

TEST_F(WindowShellTest, InputEventsGoToTheInputSystem)
{
    const uint32_t inputTypes[] = {SDL_KEYDOWN,       SDL_KEYUP,       SDL_MOUSEBUTTONDOWN,
                                   SDL_MOUSEBUTTONUP, SDL_MOUSEMOTION, SDL_MOUSEWHEEL};
    for (uint32_t type : inputTypes) {
        SDL_Event event{};
        event.type = type;
        EXPECT_TRUE(WindowShell::routeEvent(event)) << type;
    }
    // Neither this window event nor the joystick event below may appear in the input system's
    // list, which must hold the types above and nothing else.
    route(SDL_WINDOWEVENT_FOCUS_LOST);
    SDL_Event other{};
    other.type = SDL_JOYAXISMOTION;
    EXPECT_FALSE(WindowShell::routeEvent(other));
    // Asserted and not merely expected, because the loop below uses the number of recorded events
    // to index inputTypes.
    ASSERT_EQ(input->events.size(), std::size(inputTypes));
    for (size_t i = 0; i < input->events.size(); ++i)
        EXPECT_EQ(input->events[i], inputTypes[i]);

    // Without an input system they are left alone.
    InputSystem::destroyInstance();
    // The fixture's input pointer must not be used from here on, and TearDown will call
    // destroyInstance a second time.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(WindowShell::routeEvent(key));
}

TEST_F(WindowShellTest, MovingTheWindowMovesItsOrigin)
{
    // For a move, SDL puts the new position in data1 and data2.
    WindowShell::routeEvent(windowEvent(SDL_WINDOWEVENT_MOVED, 0, 120, 45));
    int x = 0;
    int y = 0;
    graphics->getWindowPosition(&x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 45);
}

TEST_F(WindowShellTest, EventsOfAnotherWindowAreIgnored)
{
    // Only its address is used, as a window handle that is not null.
    int stand = 0;
    graphics->window = &stand;  // a game window that SDL knows under no id
    EXPECT_FALSE(WindowShell::routeEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST, 7)));
    EXPECT_FALSE(WindowShell::routeEvent(windowEvent(SDL_WINDOWEVENT_CLOSE, 7)));
    // Both events carried the id 7, so neither the focus flag nor the quit counter may have
    // changed.
    EXPECT_TRUE(info->isActive());
    EXPECT_EQ(quitLines, 0);
}

TEST_F(WindowShellTest, PumpRoutesQueuedEvents)
{
    // The queue works only while SDL's event subsystem is running. It is emptied next, so that
    // events SDL may have queued itself are not counted below.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event lost = windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // SDL copies the event into its queue and returns 1; a 0 would mean that an event filter
    // dropped it.
    ASSERT_EQ(SDL_PushEvent(&lost), 1);
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    // A single call must work through the whole queue, since the effects of both events are
    // checked after it.
    WindowShell::pumpEvents();
    EXPECT_FALSE(info->isActive());
    ASSERT_EQ(input->events.size(), 1u);
    EXPECT_EQ(input->events[0], uint32_t(SDL_KEYDOWN));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Works with a graphics system that opens a real window, because SDL has an id only for windows it
// made itself.
class WindowShellWindow : public quellmoor_test::SdlWindowFixture {};

TEST_F(WindowShellWindow, RoutesOnlyTheGameWindowsEvents)
{
    graphics->initGL(nullptr);
    ASSERT_TRUE(graphics->isDisplayReady());

    const uint32_t id = SDL_GetWindowID(static_cast<SDL_Window*>(graphics->getWindowHandle()));
    // SDL answers 0 for a handle it does not know, which would make the comparison below
    // meaningless.
    ASSERT_NE(id, 0u);
    // This event and the next accepted one differ only in the window id, so the id alone decides.
    EXPECT_FALSE(WindowShell::routeEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST, id + 100)));
    EXPECT_TRUE(SystemInfo::instance()->isActive());
    EXPECT_TRUE(WindowShell::routeEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST, id)));
    EXPECT_FALSE(SystemInfo::instance()->isActive());

    graphics->shutDown();
}

}
