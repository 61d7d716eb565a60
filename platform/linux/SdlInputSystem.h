#pragma once

#include "platform/InputSystem.h"

union SDL_Event;

// Keyboard and mouse from SDL's event queue. Keys arrive as SDL scancodes
// (physical key positions), become PC scan-code numbers and then go through
// the keyboard layout of the localisation system. The pointer position comes
// with the events, so it is never polled. Window events (activation,
// minimising) belong to the window shell, which hands keyboard, mouse and
// wheel events on to handlePlatformEvent.
class SdlInputSystem : public InputSystem {
public:
    ~SdlInputSystem() override;

    bool getPlatformMousePosition(int* x, int* y) override;
    void setPlatformMousePosition(int x, int y) override;
    // event points at an SDL_Event.
    bool handlePlatformEvent(const void* event) override;
    bool initPlatform(void* windowContext) override;
    void shutdownPlatform() override;
    void applyActiveState() override {}
    void pollPlatform() override {}

    bool handleEvent(const SDL_Event& event);

    // The PC scan-code number of an SDL scancode, -1 for a key without one.
    static int scancodeToKeyCode(int scancode);
    // The button index (0 left, 1 right, 2 to 4 further) of an SDL mouse
    // button, -1 for one past the five.
    static int sdlButtonToIndex(int sdlButton);

private:
    int mapKey(int scancode) const;

    bool startedEvents_ = false;
};
