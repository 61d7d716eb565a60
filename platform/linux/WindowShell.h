#pragma once

#include <SDL.h>

// The application and its window on SDL: every event of SDL's queue passes
// through routeEvent. Window events set the application's active and
// minimised flags and let the graphics and input systems follow; closing the
// window or a quit request runs the quit line; keyboard, mouse and wheel
// events go to the input system. There is no menu bar on this platform.
class WindowShell {
public:
    // Takes every waiting event off SDL's queue and routes it.
    static void pumpEvents();
    // True when the event was dealt with and needs nothing more.
    static bool routeEvent(const SDL_Event& event);

    // The application came to the front: active, no longer minimised.
    static void applicationActivated();
    // The window lost the keyboard focus: inactive, not minimised.
    static void windowDeactivated();
    // The application was minimised or hidden: inactive and minimised; a
    // second call while minimised does nothing. PlatformSystem::minimize
    // lands here.
    static void minimizeApplication();

private:
    static bool routeWindowEvent(const SDL_WindowEvent& event);
    static bool isGameWindow(uint32_t windowId);
    static void runQuitLine();
};
