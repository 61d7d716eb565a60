/*
 * Turns platform key, button and pointer events into state tables and command lines. A key or
 * button event updates the down and pressed tables before it runs its line, so a command that asks
 * for the state sees the change already made. The down tables follow press and release, while a
 * pressed entry stays set until it is consumed or cleared. Once a frame, update polls the
 * platform, repeats the held key by the timer and maps a polled pointer to the virtual screen;
 * button lines carry that mapped position.
 */
#include "platform/InputSystem.h"

#include <cmath>
#include <cstring>

#include "foundation/CommandSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "platform/PlatformSystem.h"
#include "platform/SystemInfo.h"

InputSystem* InputSystem::instance_ = nullptr;

namespace {

// Indexed by button number. getButtonIndex answers with the position in this table, so the order
// must match the numbers the platform passes to buttonEvent.
const char* const buttonNames[InputSystem::buttonCount] = {"LeftMouseButton", "RightMouseButton", "MouseButton3",
                                                           "MouseButton4", "MouseButton5"};

bool isKey(int key)
{
    return key >= 0 && key < InputSystem::keyCount;
}

bool isButton(int button)
{
    return button >= 0 && button < InputSystem::buttonCount;
}

// A mapped coordinate as an int; far-off positions stay far off without
// overflowing.
int toCoordinate(float value)
{
    // fmin and fmax drop a NaN operand, so without this test a NaN would come out as the upper
    // limit.
    if (std::isnan(value))
        return 0;
    const float limit = 1.0e9f;
    // Floor, not truncation: -0.3 becomes -1 and stays off the screen, where a plain cast would
    // give 0 and count as inside.
    return int(std::floor(std::fmax(-limit, std::fmin(limit, value))));
}

}

InputSystem::InputSystem() = default;

void InputSystem::setInstance(InputSystem* system)
{
    // Installing the current instance again must not delete it.
    if (instance_ != system)
        delete instance_;
    instance_ = system;
}

void InputSystem::destroyInstance()
{
    delete instance_;
    instance_ = nullptr;
}

void InputSystem::keyboardTypesInfo(Array<Info>& list)
{
    LocSystem* loc = LocSystem::instance();
    if (!loc)
        return;
    for (int i = 0; i < loc->getKeyboardTypeCount(); ++i) {
        Info info;
        info.text = loc->getKeyboardTypeName(i);
        info.value = formatString("%d", i);
        list.push_back(info);
    }
}

void InputSystem::registerCommands()
{
    // The localisation system binds loc_keyboardType too; both handles name
    // the one variable.
    keyboardType_.bind("loc_keyboardType", "0");
    debug_.bind("i_debug", "0");
    if (CommandSystem* commands = CommandSystem::instance())
        commands->addInfoProc("getKeyboardTypes", keyboardTypesInfo);
}

bool InputSystem::init(void* windowContext)
{
    if (!initPlatform(windowContext))
        return false;
    clearSpecific();
    logPrint("Input initialized\n");
    return true;
}

void InputSystem::shutdown()
{
    shutdownPlatform();
}

// Starts the platform again with a null window context, so initPlatform must accept null here.
void InputSystem::restart()
{
    shutdownPlatform();
    clearAll();
    mouseX_ = 0;
    mouseY_ = 0;
    // clearAll leaves the held key alone. Without this line update would go on repeating a key
    // whose down state has been wiped.
    heldKey_ = -1;
    init(nullptr);
}

// Wipes the tables silently: no release lines run for keys or buttons that were down.
void InputSystem::clearAll()
{
    std::memset(keysPressed_, 0, sizeof(keysPressed_));
    std::memset(keysDown_, 0, sizeof(keysDown_));
    std::memset(buttonsDown_, 0, sizeof(buttonsDown_));
    std::memset(buttonsPressed_, 0, sizeof(buttonsPressed_));
    clearSpecific();
}

// Leaves the down tables alone, so a key held across frames still reads as down.
void InputSystem::clearFrameState()
{
    std::memset(keysPressed_, 0, sizeof(keysPressed_));
    std::memset(buttonsPressed_, 0, sizeof(buttonsPressed_));
}

bool InputSystem::getKeyState(unsigned key, bool pressedThisFrame) const
{
    // A negative code passed in turns into a huge unsigned value, so this one test refuses it too.
    if (key >= unsigned(keyCount))
        return false;
    return (pressedThisFrame ? keysPressed_[key] : keysDown_[key]) != 0;
}

// Hides the press from later callers in the frame; the key still reads as down.
void InputSystem::consumeKey(unsigned key)
{
    if (key < unsigned(keyCount))
        keysPressed_[key] = 0;
}

bool InputSystem::getButtonState(int button, bool pressedThisFrame) const
{
    if (!isButton(button))
        return false;
    return (pressedThisFrame ? buttonsPressed_[button] : buttonsDown_[button]) != 0;
}

void InputSystem::consumeButton(int button)
{
    if (isButton(button))
        buttonsPressed_[button] = 0;
}

void InputSystem::getMousePosition(int* x, int* y) const
{
    if (x)
        *x = mouseX_;
    if (y)
        *y = mouseY_;
}

bool InputSystem::isMouseInScreen() const
{
    return mouseX_ >= 0 && mouseX_ < screenWidth && mouseY_ >= 0 && mouseY_ < screenHeight;
}

void InputSystem::runLine(const String& line)
{
    // Program lines: the client front end registers the commands; until it
    // exists nothing takes them.
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeCommand(line, CommandOrigin::Program);
}

// The system information's delays once it has them; before its init they
// read 0, which would repeat a key every frame.
float InputSystem::firstRepeatDelay() const
{
    SystemInfo* info = SystemInfo::instance();
    return info && info->getKeyRepeatDelay() > 0.0f ? info->getKeyRepeatDelay() : defaultFirstRepeatDelay;
}

float InputSystem::repeatInterval() const
{
    SystemInfo* info = SystemInfo::instance();
    return info && info->getKeyRepeatInterval() > 0.0f ? info->getKeyRepeatInterval() : defaultRepeatInterval;
}

// Does not ask whether the key is already down: a second call runs another press line and restarts
// the repeat delay. pressKey is the entry that filters this.
void InputSystem::keyDown(int key)
{
    if (!isKey(key))
        return;
    keysDown_[key] = 1;
    keysPressed_[key] = 1;
    runLine(formatString("keyPress %d 1 0", key));
    // One key repeats at a time, the latest pressed. With 30 held and then 31 pressed, 31 repeats;
    // releasing 30 changes nothing, and releasing 31 ends the repeat without resuming 30.
    heldKey_ = key;
    // The delay counts from now: from the start of the frame, a tap after a
    // slow frame would repeat at once.
    if (TimerSystem* timer = TimerSystem::instance())
        nextRepeatTime_ = timer->getRunningTimeNow() + firstRepeatDelay();
}

void InputSystem::keyUp(int key)
{
    if (!isKey(key))
        return;
    // The pressed entry stays set, so a tap that begins and ends within one frame is still seen by
    // getKeyState.
    keysDown_[key] = 0;
    runLine(formatString("keyPress %d 0 0", key));
    if (key == heldKey_)
        heldKey_ = -1;
}

void InputSystem::pressKey(int key)
{
    if (isKey(key) && !keysDown_[key])
        keyDown(key);
}

void InputSystem::releaseKey(int key)
{
    if (isKey(key) && keysDown_[key])
        keyUp(key);
}

// The line carries the last mapped pointer position, so a platform that gets the position with its
// events must call setMousePosition before this.
void InputSystem::buttonEvent(int button, bool down)
{
    if (!isButton(button))
        return;
    if (down) {
        buttonsDown_[button] = 1;
        buttonsPressed_[button] = 1;
        runLine(formatString("buttonPress %d 1 %d %d", button, mouseX_, mouseY_));
    } else {
        buttonsDown_[button] = 0;
        runLine(formatString("buttonPress %d 0 %d %d", button, mouseX_, mouseY_));
    }
}

void InputSystem::scrollEvent(int delta)
{
    // A delta of 0 counts as down.
    runLine(delta < 1 ? "mouseScrollDown" : "mouseScrollUp");
}

void InputSystem::setWindowSize(int originX, int originY, int width, int height)
{
    windowOriginX_ = originX;
    windowOriginY_ = originY;
    windowWidth_ = width;
    windowHeight_ = height;
}

void InputSystem::setDisplaySize(int width, int height, bool fullScreen)
{
    displayWidth_ = width;
    displayHeight_ = height;
    fullScreen_ = fullScreen;
}

void InputSystem::setMousePosition(int windowX, int windowY)
{
    // A view without a size maps one to one.
    const float width = float(windowWidth_ > 0 ? windowWidth_ : screenWidth);
    const float height = float(windowHeight_ > 0 ? windowHeight_ : screenHeight);
    // The subtraction is done in 64 bits so that extreme positions cannot overflow, and the added
    // 0.5 before the floor rounds to nearest. In a window 1280 wide at origin 0, position 640
    // gives 320.5 and so 320.
    int x = toCoordinate(float(int64_t(windowX) - windowOriginX_) / width * float(screenWidth) + 0.5f);
    const int y = toCoordinate(float(int64_t(windowY) - windowOriginY_) / height * float(screenHeight) + 0.5f);
    if (widescreenCentered_ && displayWidth_ > 0 && displayHeight_ > 0) {
        const float aspect = float(displayWidth_) / float(displayHeight_);
        // Stretches x about the centre by the display's aspect over 4:3. At 1920 by 1080 the
        // factor is about 1.333, so 80 becomes 0, 320 stays and 559 becomes 639; positions in the
        // side bands fall outside the virtual screen.
        x = toCoordinate(float(x - screenWidth / 2) * aspect / 1.3333334f + 0.5f) + screenWidth / 2;
    }
    mouseX_ = x;
    mouseY_ = y;
}

void InputSystem::update()
{
    // Polled first, so a key release delivered by the poll stops the repeat in this same frame.
    pollPlatform();

    // At most one repeat a frame, and never closer than the interval.
    TimerSystem* timer = TimerSystem::instance();
    if (heldKey_ != -1 && timer) {
        const Time now = timer->getRunningTime();
        if (now >= nextRepeatTime_) {
            runLine(formatString("keyPress %d 1 1", heldKey_));
            // Counted from now, not from the missed time: after a long frame one repeat runs and
            // the rest are dropped instead of following in a burst.
            nextRepeatTime_ = now + repeatInterval();
        }
    }

    int windowX = 0;
    int windowY = 0;
    // When the position comes with the events, the clamping below is skipped as well.
    if (!getPlatformMousePosition(&windowX, &windowY))
        return;
    setMousePosition(windowX, windowY);
    // The pointer is pulled back only when it has left the virtual screen in windowed mode, with
    // the constraint set and the application active, so it is not taken away from another
    // application.
    if (isMouseInScreen() || fullScreen_ || !constrainMouse_ || !isApplicationActive())
        return;
    mouseX_ = mouseX_ < 0 ? 0 : (mouseX_ >= screenWidth ? screenWidth - 1 : mouseX_);
    mouseY_ = mouseY_ < 0 ? 0 : (mouseY_ >= screenHeight ? screenHeight - 1 : mouseY_);
    const float width = float(windowWidth_ > 0 ? windowWidth_ : screenWidth);
    const float height = float(windowHeight_ > 0 ? windowHeight_ : screenHeight);
    // Scales the clamped position back to window coordinates. With a window 1280 wide at origin
    // 100, x 639 goes to 639 / 640 * 1280 + 100 = 1378.
    setPlatformMousePosition(toCoordinate(float(mouseX_) / float(screenWidth) * width + float(windowOriginX_)),
                             toCoordinate(float(mouseY_) / float(screenHeight) * height + float(windowOriginY_)));
}

bool InputSystem::isApplicationActive()
{
    // The system information's answer comes first, then the platform's; with neither present the
    // application counts as active.
    if (SystemInfo* info = SystemInfo::instance())
        return info->isActive();
    PlatformSystem* platform = PlatformSystem::instance();
    return platform ? platform->isActive() : true;
}

String InputSystem::getKeyName(int key)
{
    LocSystem* loc = LocSystem::instance();
    return loc ? loc->getKeyName(key) : String();
}

int InputSystem::getKeyCode(const String& name, bool fallback)
{
    if (LocSystem* loc = LocSystem::instance())
        return loc->findKeyName(name, fallback);
    // Without the localisation every name is treated as unknown.
    return fallback ? 2 : -1;
}

char InputSystem::getKeyChar(int key, bool ignoreShift) const
{
    LocSystem* loc = LocSystem::instance();
    if (!loc)
        return 0;
    // Reads the down table, so a Shift key held since an earlier frame counts.
    const bool shifted = !ignoreShift && (keysDown_[KeyLeftShift] || keysDown_[KeyRightShift]);
    return loc->getKeyNameChar(key, shifted);
}

String InputSystem::getButtonName(int button)
{
    return isButton(button) ? String(buttonNames[button]) : String();
}

int InputSystem::getButtonIndex(const String& name, bool defaultToLeft)
{
    for (int i = 0; i < buttonCount; ++i)
        if (name.compareNoCase(buttonNames[i]) == 0)
            return i;
    // 0 is the left button's place in buttonNames.
    return defaultToLeft ? 0 : -1;
}
