#pragma once
// The keyboard and mouse state, and every change of it as a console line run
// at once as a program line: "keyPress %d 1 0" (press), "keyPress %d 1 1"
// (repeat), "keyPress %d 0 0" (release), "buttonPress %d 1 %d %d" and
// "buttonPress %d 0 %d %d" (button, down, pointer x, y), "mouseScrollUp" and
// "mouseScrollDown". Key codes are the PC keyboard's scan-code numbers; the
// pointer lives on the 640 by 480 virtual screen. The platform part feeds the
// event entry points.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "platform/TimerSystem.h"

struct Info;

class InputSystem {
public:
    static constexpr int keyCount = 256;
    static constexpr int buttonCount = 5;
    static constexpr int screenWidth = 640;
    static constexpr int screenHeight = 480;

    static constexpr int KeyLeftShift = 42;
    static constexpr int KeyRightShift = 54;

    // Used until the system information gives the key-repeat delays.
    static constexpr float defaultFirstRepeatDelay = 0.5f;
    static constexpr float defaultRepeatInterval = 1.0f / 30.0f;

    virtual ~InputSystem() = default;

    // Platform part.
    // The pointer's window position when it must be polled; false when the
    // position comes with the events.
    virtual bool getPlatformMousePosition(int* x, int* y) = 0;
    virtual void setPlatformMousePosition(int x, int y) = 0;
    // One event of the platform's event queue (an opaque pointer to it);
    // true when the event is taken and needs no further handling.
    virtual bool handlePlatformEvent(const void* event) = 0;
    virtual bool initPlatform(void* windowContext) = 0;
    virtual void shutdownPlatform() = 0;
    // The application became active or inactive.
    virtual void applyActiveState() = 0;
    virtual void pollPlatform() = 0;
    virtual void clearSpecific() {}

    static InputSystem* instance() { return instance_; }
    // Installs system, deleting any previous one.
    static void setInstance(InputSystem* system);
    static void destroyInstance();

    // The registration step: user variables loc_keyboardType and i_debug
    // and the list of keyboard types.
    void registerCommands();

    bool init(void* windowContext);
    void shutdown();
    // After the display is recreated.
    void restart();
    void clearAll();
    // Once per frame, after the frame has looked at what was pressed.
    void clearFrameState();

    bool getKeyState(unsigned key, bool pressedThisFrame) const;
    void consumeKey(unsigned key);
    bool getButtonState(int button, bool pressedThisFrame) const;
    void consumeButton(int button);
    void getMousePosition(int* x, int* y) const;
    bool isMouseInScreen() const;

    // Event entry points. Codes outside the tables are ignored.
    void keyDown(int key);
    void keyUp(int key);
    void buttonEvent(int button, bool down);
    void scrollEvent(int delta);
    void setMousePosition(int windowX, int windowY);
    void pressKey(int key);
    void releaseKey(int key);

    // Per frame: the platform poll, key repeat, pointer upkeep.
    void update();

    // Names from the localisation's key-name table.
    static String getKeyName(int key);
    // The key code of a key name (ignoring case); for an empty or unknown
    // name 2 when fallback is set, else -1.
    static int getKeyCode(const String& name, bool fallback);
    // What the key types; shifted when a Shift key is down unless ignoreShift.
    char getKeyChar(int key, bool ignoreShift) const;
    static String getButtonName(int button);
    // For a name of no button: 0 when defaultToLeft, else -1.
    static int getButtonIndex(const String& name, bool defaultToLeft);

    // Where the virtual screen lies in the window, in the window coordinates
    // of the pointer events. The graphics system sets it.
    void setWindowSize(int originX, int originY, int width, int height);
    // The display's size and mode, for the wide-screen mapping and the
    // pointer upkeep.
    void setDisplaySize(int width, int height, bool fullScreen);
    // Interface settings: centred on a wide screen; keep the pointer inside.
    void setWidescreenCentered(bool centered) { widescreenCentered_ = centered; }
    void setConstrainMouse(bool constrain) { constrainMouse_ = constrain; }

    int getHeldKey() const { return heldKey_; }

protected:
    InputSystem();

    // The application's standing, for the platform part.
    static bool isApplicationActive();

private:
    static void keyboardTypesInfo(Array<Info>& list);
    void runLine(const String& line);
    float firstRepeatDelay() const;
    float repeatInterval() const;

    uint8_t keysPressed_[keyCount] = {};
    uint8_t keysDown_[keyCount] = {};
    uint8_t buttonsDown_[buttonCount] = {};
    uint8_t buttonsPressed_[buttonCount] = {};
    int32_t mouseX_ = 0;
    int32_t mouseY_ = 0;
    int32_t heldKey_ = -1;
    Time nextRepeatTime_;
    UserVarHandle keyboardType_;
    UserVarHandle debug_;

    int windowOriginX_ = 0;
    int windowOriginY_ = 0;
    int windowWidth_ = screenWidth;
    int windowHeight_ = screenHeight;
    int displayWidth_ = screenWidth;
    int displayHeight_ = screenHeight;
    bool fullScreen_ = false;
    bool widescreenCentered_ = false;
    bool constrainMouse_ = false;

    static InputSystem* instance_;
};
