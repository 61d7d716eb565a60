/*
 * Drains SDL's queue and turns each event into a call on the engine singleton it concerns; no
 * state is kept here. A window event is first matched to the game window, then changes the flags
 * in SystemInfo, after which graphics and input are told to follow. Each singleton is looked up at
 * the moment of use and tested for null, so an event that comes while a system is absent has no
 * effect on it.
 */
#include "platform/linux/WindowShell.h"

#include "foundation/CommandSystem.h"
#include "platform/InputSystem.h"
#include "platform/PlatformSystem.h"
#include "platform/SystemInfo.h"
#include "render/GraphicsSystem.h"

namespace {

// Call this after the flags are written: applyActiveState takes no argument, so the new state must
// already be in place.
void followActiveState()
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->applyActiveState();
    if (InputSystem* input = InputSystem::instance())
        input->applyActiveState();
}

}

void WindowShell::pumpEvents()
{
    SDL_Event event;
    // Runs until the queue is empty, so an event pushed by a handler is taken in the same pass.
    while (SDL_PollEvent(&event))
        routeEvent(event);
}

bool WindowShell::routeEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        runQuitLine();
        return true;
    case SDL_WINDOWEVENT:
        return routeWindowEvent(event.window);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_KEYMAPCHANGED:
        if (InputSystem* input = InputSystem::instance())
            return input->handlePlatformEvent(&event);
        return false;
    default:
        return false;
    }
}

bool WindowShell::isGameWindow(uint32_t windowId)
{
    // Events of a window that is gone (the display was recreated) or of
    // another window are not the game's; with no window yet, all are.
    GraphicsSystem* graphics = GraphicsSystem::instance();
    void* gameWindow = graphics ? graphics->getWindowHandle() : nullptr;
    // SDL returns null for the id of a destroyed window, which cannot equal the non-null handle,
    // so late events of an old window fail here.
    return !gameWindow || SDL_GetWindowFromID(windowId) == gameWindow;
}

bool WindowShell::routeWindowEvent(const SDL_WindowEvent& event)
{
    if (!isGameWindow(event.windowID))
        return false;
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        applicationActivated();
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        windowDeactivated();
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        // The flags are left to minimizeApplication. When SDL reports both minimised and hidden,
        // the second report stops at its isMinimized test.
        if (PlatformSystem* platform = PlatformSystem::instance())
            platform->minimize();
        return true;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        // Back from the task bar or another desktop; the focus that usually
        // follows makes the application active.
        if (SystemInfo* info = SystemInfo::instance())
            info->setMinimized(false);
        return true;
    case SDL_WINDOWEVENT_MOVED: {
        GraphicsSystem* graphics = GraphicsSystem::instance();
        // A full-screen display also reports moves; storing those would overwrite the position
        // kept for windowed mode.
        if (graphics && !graphics->isFullScreen())
            graphics->setWindowPosition(event.data1, event.data2);
        return true;
    }
    case SDL_WINDOWEVENT_CLOSE:
        runQuitLine();
        return true;
    default:
        return false;
    }
}

void WindowShell::applicationActivated()
{
    if (SystemInfo* info = SystemInfo::instance()) {
        info->setActive(true);
        info->setMinimized(false);
    }
    followActiveState();
}

void WindowShell::windowDeactivated()
{
    if (SystemInfo* info = SystemInfo::instance())
        info->setActive(false);
    // Switching away leaves no key event behind on this platform: a
    // full-screen display gives itself up here.
    followActiveState();
}

void WindowShell::minimizeApplication()
{
    SystemInfo* info = SystemInfo::instance();
    if (info) {
        // Without SystemInfo there is no flag to test, so each call then goes on to
        // followActiveState.
        if (info->isMinimized())
            return;
        info->setActive(false);
        info->setMinimized(true);
    }
    followActiveState();
}

void WindowShell::runQuitLine()
{
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeCommand("quit", true);
}
