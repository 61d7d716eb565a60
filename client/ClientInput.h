#pragma once
// What the client's input routing asks of the layers that take keys, clicks
// and the wheel before the local player does: the movie player, the
// interface and its captured widget, the debug console, the world map and
// the area editor. Each system fills its entries when it is built; an empty
// entry declines (answers false or "nothing"), so the chain runs with
// whatever exists, and tests put recorders in its place.

#include <functional>
#include <utility>

// What a widget that captured the mouse did with a click.
enum class CapturedClick {
    // No widget holds the mouse, or it did not use the click.
    NotUsed,
    // The captured widget is visible and used the click: the chain ends.
    Used,
};

struct ClientInputTakers {
    // The movie player: a key or click skips a movie or splash.
    std::function<bool(int key, bool down, bool repeat)> movieKey;
    std::function<bool(int button, bool down, int x, int y)> movieButton;

    // The interface fills these when it connects to the program: its key, click, wheel,
    // full-screen and wide-screen entries, its three mouse options, and the widget that
    // captured the mouse: when visible it gets the click, when hidden its mouse repeat stops
    // and the click goes on.
    std::function<bool(int key, bool down, bool repeat)> uiKey;
    std::function<CapturedClick(int button, bool down, int x, int y)> capturedWidget;
    std::function<bool(int button, bool down, int x, int y)> uiButton;
    std::function<bool(bool up)> uiWheel;
    std::function<bool()> isFullScreenMenuShown;
    std::function<int()> mouseWheelAction;
    std::function<bool()> canClickOnPets;
    std::function<bool()> pickupItemsOnlyByText;
    std::function<bool()> isWidescreenCentered;

    // The console panel (console_panel::attach): takes a click while open and the widget under
    // it uses it or the pointer is in the upper half of the screen.
    std::function<bool(int button, bool down, int x, int y)> consoleButton;

    // The open world map's clicks: dragging and gate picking (maps::startUp).
    std::function<bool(int button, bool down, int x, int y)> worldMapButton;

    // The area editor fills these (editors::startUp): Editor::handleKey, handleMouseButton.
    std::function<bool(int key, bool down, bool repeat)> editorKey;
    std::function<bool(int button, bool down, int x, int y)> editorButton;
};

// Calls f when it is set; otherwise answers fallback.
template <typename R, typename... A, typename... B>
R askInputTaker(const std::function<R(A...)>& f, R fallback, B&&... args)
{
    return f ? f(std::forward<B>(args)...) : fallback;
}

// The wheel's action by the interface setting ui_mouseWheelAction.
enum class MouseWheelAction {
    Zoom = 0,
    CycleEnemies = 1,
    RotateUserSlots = 2,
    CycleEnemiesInSight = 3,
};
