#include "platform/InputSystem.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "platform/SystemInfo.h"
#include "platform/TimerSystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/SdlInputSystem.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// A clock that stands still until a test changes the field. It starts at 5000 rather than 0, so
// the tests measure times from the moment of a press.
class FakeTimer : public TimerSystem {
public:
    uint32_t getMilliseconds() override { return ms; }
    uint32_t ms = 5000;
};

// Repeat timing of 0.25 s and 0.125 s, which is set only once init runs. Between construction and
// init the delays are still unset, a state that one test uses on purpose. Both values are exact
// binary fractions, so frames of 125 ms land exactly on the due times.
class FakeSystemInfo : public SystemInfo {
public:
    void init() override
    {
        keyRepeatDelay_ = 0.25f;
        keyRepeatInterval_ = 0.125f;
    }
};

// One command as it ran: its name and arguments joined by spaces, and the clock at that moment.
struct Line {
    std::string text;
    uint32_t ms;
};

// The command handlers are plain functions with no pointer to the fixture, so their results go to
// these two globals. SetUp clears both, which keeps one test's lines out of the next.
std::vector<Line> lines;
int boundRuns = 0;

// Builds the text the tests compare, for example "keyPress 30 1 0" for code 30, down, not a
// repeat. Without a timer the time is recorded as 0.
void record(const char* name, const Array<String>& args)
{
    std::string text = name;
    for (const String& arg : args)
        text += " " + static_cast<const std::string&>(arg);
    TimerSystem* timer = TimerSystem::instance();
    lines.push_back({text, timer ? timer->getMilliseconds() : 0});
}

// Stands in for the client front end, which hands every press on to the
// key bindings.
void keyPressCommand(const Array<String>& args)
{
    // Recorded before the binding runs, so the key's own line comes ahead of anything the bound
    // command does. Bindings run only in a test that has created the virtual key system; in the
    // others just the line is kept.
    record("keyPress", args);
    if (VirtualKeySystem* keys = VirtualKeySystem::instance())
        keys->executeKeyCommand(args[0].toInt(), args[1].toInt() != 0, args[2].toInt() != 0);
}
void buttonPressCommand(const Array<String>& args)
{
    record("buttonPress", args);
}
void scrollUpCommand(const Array<String>& args)
{
    record("mouseScrollUp", args);
}
void scrollDownCommand(const Array<String>& args)
{
    record("mouseScrollDown", args);
}
// Counts its runs instead of adding a line, so the line list still holds nothing but the key
// events in the binding test.
void boundCommand(const Array<String>&)
{
    ++boundRuns;
}

std::vector<std::string> texts()
{
    std::vector<std::string> out;
    for (const Line& line : lines)
        out.push_back(line.text);
    return out;
}

// Only the scancode identifies the key: the SDL key symbol stays zero from the initialisation. A
// non-zero repeat marks the event as one of SDL's own auto-repeats.
SDL_Event keyEvent(bool down, SDL_Scancode scancode, int repeat = 0)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = Uint8(repeat);
    event.key.keysym.scancode = scancode;
    return event;
}

// The button is SDL's number, counted from 1 with the middle button before the right one, not the
// index used in the command lines. The position is in window pixels.
SDL_Event buttonEvent(bool down, int button, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = Uint8(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// Sets only the absolute window position; the relative motion stays zero.
SDL_Event motionEvent(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// With flipped set, the event says that the sign of y is reversed, so a positive y then means a
// turn down.
SDL_Event wheelEvent(int y, bool flipped)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

// The input system over the shipped English key names, with a second
// keyboard layout from an expansion folder, a clock the test moves, and
// stand-ins for the client's commands that keep every line.
class InputSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the finished name into this buffer, so it has to be a writable array. The
        // returned pointer refers to the same buffer, which is why the name is copied into root
        // before SetUp ends.
        char pattern[] = "/tmp/quellmoor-input-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        // The order of the mapping lines gives the layout numbers: US is 0 and Swapped is 1. The
        // swapped map exchanges codes 16 and 30, the Q and A positions.
        writeFile("Loc/English/layoutMac.loc", "TranslationFile en.trn\nKeyboardMappingFile US keyboardUS.map\n"
                                               "KeyboardMappingFile Swapped swapped.map\n");
        writeFile("Loc/English/swapped.map", "16 30\n30 16\n");

        FileSystem::install(new LinuxFileSystem(), "Assets");
        FileSystem* files = FileSystem::instance();
        // These folders are blanked so that the fixture's files come from the two set below: the
        // temporary expansion folder and the shipped assets in the source tree.
        for (int kind :
             {DirUserWritableAssets, DirSharedWritableAssets, DirFurtherAssets, DirReadOnlyUser, DirWritableUser})
            files->setDirectory(kind, String());
        files->setDirectory(DirExpansionAssets, root);
        files->setDirectory(DirAssets, std::string(quellmoor_test::sourceDir()) + "/Assets");
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        LocSystem::create();
        LocSystem::instance()->registerCommands();
        // The test keeps its own pointer to the timer to move the clock, and must not use it once
        // TearDown has destroyed the instance.
        timer = new FakeTimer();
        TimerSystem::setInstance(timer);
        timer->update();

        CommandSystem* commands = CommandSystem::instance();
        // The argument letters fix what the handlers may read: a key line has an integer and two
        // flags, a button line an integer, a flag and two integers. keyPressCommand indexes three
        // arguments on the strength of this.
        commands->addCommand("keyPress", keyPressCommand, "ibb", "key down repeat", "");
        commands->addCommand("buttonPress", buttonPressCommand, "ibii", "button down x y", "");
        commands->addCommand("mouseScrollUp", scrollUpCommand, "", "", "");
        commands->addCommand("mouseScrollDown", scrollDownCommand, "", "", "");
        lines.clear();
        boundRuns = 0;

        // Two pointers to one object: sdlInput reaches the SDL-specific handleEvent, input the
        // general interface. Both end with the instance in TearDown.
        sdlInput = new SdlInputSystem();
        InputSystem::setInstance(sdlInput);
        input = sdlInput;
        input->registerCommands();
        ASSERT_TRUE(input->init(nullptr));
    }

    // GoogleTest runs this even when an assertion in SetUp has failed, so input may still be null
    // here. The input system is shut down and destroyed while the timer, localisation, variable,
    // command and file systems still exist; the file system goes last of these, and then the
    // temporary folder is removed.
    void TearDown() override
    {
        VirtualKeySystem::destroy();
        if (input)
            input->shutdown();
        InputSystem::destroyInstance();
        SystemInfo::destroyInstance();
        TimerSystem::destroyInstance();
        LocSystem::destroy();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        FileSystem::destroy();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Takes a path relative to the temporary root and creates its parent folders, so root has to
    // be set first. Binary mode writes the text byte for byte.
    void writeFile(const std::string& name, const std::string& text)
    {
        const std::string path = root + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    // The result tells whether the input system took the event for itself; false leaves it to
    // others, such as the window.
    bool send(const SDL_Event& event) { return sdlInput->handleEvent(event); }

    // One frame of the given length: the clock, then the input update.
    void frame(uint32_t ms)
    {
        // An event sent just before this call is therefore ms milliseconds old when the update
        // looks at it.
        timer->ms += ms;
        timer->update();
        input->update();
    }

    // Being a member, the capture starts before SetUp runs, so it also holds what init logs.
    quellmoor_test::CapturedLog log;
    std::string root;
    FakeTimer* timer = nullptr;
    SdlInputSystem* sdlInput = nullptr;
    InputSystem* input = nullptr;
};

// Checks the way from SDL position to scan code and the lookup between code and name in both
// directions.
TEST_F(InputSystemTest, KeysBecomePressAndReleaseLinesInScanCodeNumbers)
{
    // Several keys have the code of a related key plus 128: RightCtrl is 29 + 128 = 157, RightAlt
    // 56 + 128 = 184 and NumpadEnter 28 + 128 = 156.
    const struct {
        SDL_Scancode scancode;
        int code;
        const char* name;
    } cases[] = {
        {SDL_SCANCODE_GRAVE, 41, "Grave"},
        {SDL_SCANCODE_BACKSPACE, 14, "Backspace"},
        {SDL_SCANCODE_RETURN, 28, "Enter"},
        {SDL_SCANCODE_TAB, 15, "Tab"},
        {SDL_SCANCODE_ESCAPE, 1, "Escape"},
        {SDL_SCANCODE_H, 35, "H"},
        {SDL_SCANCODE_M, 50, "M"},
        {SDL_SCANCODE_LSHIFT, 42, "LeftShift"},
        {SDL_SCANCODE_RSHIFT, 54, "RightShift"},
        {SDL_SCANCODE_LALT, 56, "LeftAlt"},
        {SDL_SCANCODE_LCTRL, 29, "LeftCtrl"},
        {SDL_SCANCODE_RCTRL, 157, "RightCtrl"},
        {SDL_SCANCODE_RALT, 184, "RightAlt"},
        {SDL_SCANCODE_KP_ENTER, 156, "NumpadEnter"},
        {SDL_SCANCODE_UP, 200, "Up"},
        {SDL_SCANCODE_PAGEDOWN, 209, "PageDown"},
        {SDL_SCANCODE_HOME, 199, "Home"},
        {SDL_SCANCODE_DELETE, 211, "Delete"},
        {SDL_SCANCODE_F12, 88, "F12"},
        {SDL_SCANCODE_KP_DIVIDE, 181, "NumpadSlash"},
    };
    for (const auto& c : cases) {
        lines.clear();
        EXPECT_TRUE(send(keyEvent(true, c.scancode)));
        EXPECT_TRUE(input->getKeyState(unsigned(c.code), false));
        EXPECT_TRUE(send(keyEvent(false, c.scancode)));
        EXPECT_FALSE(input->getKeyState(unsigned(c.code), false));
        const std::vector<std::string> expected = {"keyPress " + std::to_string(c.code) + " 1 0",
                                                   "keyPress " + std::to_string(c.code) + " 0 0"};
        EXPECT_EQ(texts(), expected) << c.name;
        EXPECT_EQ(InputSystem::getKeyName(c.code), c.name);
        EXPECT_EQ(InputSystem::getKeyCode(c.name, false), c.code);
    }

    // SDL's own repeats and keys with no scan code make no line.
    lines.clear();
    // The two cases differ in their result: a repeat from SDL is taken and dropped, because the
    // input system makes its own repeats, while a key without a code is refused on press and on
    // release.
    EXPECT_TRUE(send(keyEvent(true, SDL_SCANCODE_A, 1)));
    EXPECT_FALSE(send(keyEvent(true, SDL_SCANCODE_MUTE)));
    EXPECT_FALSE(send(keyEvent(false, SDL_SCANCODE_MUTE)));
    EXPECT_TRUE(lines.empty());
}

// Walks the whole SDL scancode range, where -1 means no code. The set holds the distinct codes and
// the counter the mapped positions, so a second position mapped to an already used code shows up
// as a difference between the two.
TEST_F(InputSystemTest, EveryNamedKeyCanBePressed)
{
    std::set<int> reachable;
    int codes = 0;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const int code = SdlInputSystem::scancodeToKeyCode(scancode);
        if (code == -1)
            continue;
        ASSERT_GT(code, 0);
        ASSERT_LT(code, InputSystem::keyCount);
        reachable.insert(code);
        ++codes;
    }
    // Two SDL positions are the one key between Enter and left Shift.
    EXPECT_EQ(codes, int(reachable.size()) + 1);
    // The check goes one way only: a code with a name must have an SDL position, but a mapped
    // position may have a code without a name.
    for (int code = 0; code < InputSystem::keyCount; ++code) {
        if (!InputSystem::getKeyName(code).empty()) {
            EXPECT_EQ(reachable.count(code), 1u) << InputSystem::getKeyName(code);
        }
    }
}

// No system information is installed here, so the built-in timing applies: 0.5 s to the first
// repeat, then at least 1/30 s between repeats.
TEST_F(InputSystemTest, HeldKeyRepeatsAfterTheFirstDelayOncePerFrameAtMost)
{
    send(keyEvent(true, SDL_SCANCODE_A));
    const uint32_t pressedAt = timer->ms;
    // The clock stands at exactly 1000 ms after the press when this loop ends, and the release is
    // stamped with that time. The hundred frames after it must add nothing, since the release is
    // expected to be the last line.
    while (timer->ms - pressedAt < 1000)
        frame(10);
    send(keyEvent(false, SDL_SCANCODE_A));
    for (int i = 0; i < 100; ++i)
        frame(10);

    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front().text, "keyPress 30 1 0");
    EXPECT_EQ(lines.back().text, "keyPress 30 0 0");
    EXPECT_EQ(lines.back().ms, pressedAt + 1000);
    // Drops the press at the front and the release at the back. Frames fall every 10 ms and the
    // interval is 33.3 ms, so the next repeat comes in the fourth frame, 40 ms later. Starting at
    // 500 ms that gives 500, 540 and so on up to 980, which is 13 repeats.
    const std::vector<Line> repeats(lines.begin() + 1, lines.end() - 1);
    // From 0.5 s on (the frame it falls due, give or take the clock's
    // rounding), one per frame at most, none closer than 1/30 s, and the
    // next one in the first frame after that.
    ASSERT_GE(repeats.size(), 12u);
    EXPECT_LE(repeats.size(), 13u);
    EXPECT_GE(repeats.front().ms, pressedAt + 500);
    EXPECT_LE(repeats.front().ms, pressedAt + 510);
    for (size_t i = 0; i < repeats.size(); ++i) {
        EXPECT_EQ(repeats[i].text, "keyPress 30 1 1");
        if (i > 0) {
            EXPECT_GE(repeats[i].ms - repeats[i - 1].ms, 34u);
            EXPECT_LE(repeats[i].ms - repeats[i - 1].ms, 40u);
        }
    }
    EXPECT_GE(repeats.back().ms, pressedAt + 960);

    // A slow frame still gives one repeat.
    lines.clear();
    // Two seconds would have room for dozens of repeats, but the missed ones are not made up
    // afterwards.
    send(keyEvent(true, SDL_SCANCODE_A));
    frame(2000);
    EXPECT_EQ(texts(), (std::vector<std::string>{"keyPress 30 1 0", "keyPress 30 1 1"}));

    // A tap at the end of a slow frame is no repeat in the next one.
    send(keyEvent(false, SDL_SCANCODE_A));
    lines.clear();
    frame(10);
    // The clock moves without a timer update, so the press arrives while the timer still holds the
    // time of the previous frame. The next frame then advances it by 2010 ms at once. Counted from
    // that old time the key would seem held far beyond 0.5 s, yet no repeat may appear.
    timer->ms += 2000;
    send(keyEvent(true, SDL_SCANCODE_A));
    frame(10);
    send(keyEvent(false, SDL_SCANCODE_A));
    frame(10);
    EXPECT_EQ(texts(), (std::vector<std::string>{"keyPress 30 1 0", "keyPress 30 0 0"}));
}

// A goes down at 0 ms, S at 250 ms, and A is released at 375 ms. The repeat belongs to S and
// counts from its own press, so it comes at 750 ms; the release of the older key neither stops nor
// restarts it.
TEST_F(InputSystemTest, TheLastPressedKeyRepeats)
{
    // Frame lengths the clock's seconds hold exactly.
    send(keyEvent(true, SDL_SCANCODE_A));
    frame(250);
    send(keyEvent(true, SDL_SCANCODE_S));
    const uint32_t secondAt = timer->ms;
    frame(125);
    send(keyEvent(false, SDL_SCANCODE_A));
    while (timer->ms - secondAt < 500)
        frame(125);

    const std::vector<std::string> expected = {"keyPress 30 1 0", "keyPress 31 1 0", "keyPress 30 0 0",
                                               "keyPress 31 1 1"};
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(lines.back().ms, secondAt + 500);

    // Releasing the held key ends the repeat.
    send(keyEvent(false, SDL_SCANCODE_S));
    lines.clear();
    // One second is twice the first delay, so a repeat that was still pending would show here.
    frame(1000);
    EXPECT_TRUE(lines.empty());
}

TEST_F(InputSystemTest, RepeatDelaysComeFromTheSystemInformation)
{
    SystemInfo::setInstance(new FakeSystemInfo());
    // Before its init the information has no delays; the defaults stand in.
    send(keyEvent(true, SDL_SCANCODE_A));
    // The key is held for 375 ms: longer than the 0.25 s that init will set, shorter than the
    // default 0.5 s. Only the press and the release are therefore expected.
    frame(250);
    frame(125);
    send(keyEvent(false, SDL_SCANCODE_A));
    EXPECT_EQ(lines.size(), 2u);

    SystemInfo::instance()->init();
    lines.clear();
    send(keyEvent(true, SDL_SCANCODE_A));
    const uint32_t pressedAt = timer->ms;
    // The frames end at 125, 250 and 375 ms. The first is too early, the second meets the 0.25 s
    // delay and the third the 0.125 s interval, which makes one press and two repeats.
    for (int i = 0; i < 3; ++i)
        frame(125);
    const std::vector<std::string> expected = {"keyPress 30 1 0", "keyPress 30 1 1", "keyPress 30 1 1"};
    ASSERT_EQ(texts(), expected);
    EXPECT_EQ(lines[1].ms, pressedAt + 250);
    EXPECT_EQ(lines[2].ms, pressedAt + 375);
}

TEST_F(InputSystemTest, KeyboardLayoutAndItsList)
{
    Array<Info> types;
    // Each entry pairs the layout's name with its number as text, and that number is the value
    // loc_keyboardType takes.
    CommandSystem::instance()->getInfo("getKeyboardTypes", types);
    ASSERT_EQ(types.count(), 2);
    EXPECT_EQ(types[0].text, "US");
    EXPECT_EQ(types[0].value, "0");
    EXPECT_EQ(types[1].text, "Swapped");
    EXPECT_EQ(types[1].value, "1");
    EXPECT_EQ(UserVarSystemBase::instance()->getString("i_debug"), "0");

    // The one loc_keyboardType variable drives the layout of the key events.
    UserVarSystemBase::instance()->setString("loc_keyboardType", "1");
    // With the swapped map Q (16) reports 30 and A (30) reports 16; back on the US layout Q
    // reports 16 again. Code 16 is still down from the A press at that point, and the new press
    // gives its line all the same, with the repeat flag at 0.
    send(keyEvent(true, SDL_SCANCODE_Q));
    send(keyEvent(true, SDL_SCANCODE_A));
    UserVarSystemBase::instance()->setString("loc_keyboardType", "0");
    send(keyEvent(true, SDL_SCANCODE_Q));
    EXPECT_EQ(texts(), (std::vector<std::string>{"keyPress 30 1 0", "keyPress 16 1 0", "keyPress 16 1 0"}));
}

// The second argument of getKeyState and getButtonState chooses between two tables: true asks for
// a press since the last clearFrameState, false whether the key or button is down now.
TEST_F(InputSystemTest, KeyAndButtonStateTables)
{
    send(keyEvent(true, SDL_SCANCODE_H));
    EXPECT_TRUE(input->getKeyState(35, true));
    EXPECT_TRUE(input->getKeyState(35, false));
    EXPECT_EQ(input->getKeyChar(35, false), 'h');
    // The right Shift stays down from here on. It turns 'h' into 'H' and code 3 into '@', while
    // true as the second argument of getKeyChar asks for the character without Shift. Backspace
    // has no character and gives 0.
    send(keyEvent(true, SDL_SCANCODE_RSHIFT));
    EXPECT_EQ(input->getKeyChar(35, false), 'H');
    EXPECT_EQ(input->getKeyChar(35, true), 'h');
    EXPECT_EQ(input->getKeyChar(3, false), '@');
    EXPECT_EQ(input->getKeyChar(14, false), 0);

    input->clearFrameState();
    EXPECT_FALSE(input->getKeyState(35, true));
    EXPECT_TRUE(input->getKeyState(35, false));
    send(keyEvent(true, SDL_SCANCODE_J));
    // Consuming a key removes it from this frame's presses only; the key itself still counts as
    // down.
    input->consumeKey(36);
    EXPECT_FALSE(input->getKeyState(36, true));
    EXPECT_TRUE(input->getKeyState(36, false));
    // Codes outside the table read as not down, and consuming or pressing them has to be harmless.
    // The unsigned form of -1 is the largest value, so it falls under the same upper limit.
    for (unsigned key : {256u, 1000u, unsigned(-1)}) {
        EXPECT_FALSE(input->getKeyState(key, false));
        input->consumeKey(key);
    }
    input->keyDown(256);
    input->keyDown(-1);
    input->keyUp(256);

    send(buttonEvent(true, SDL_BUTTON_RIGHT, 10, 10));
    EXPECT_TRUE(input->getButtonState(1, true));
    input->clearFrameState();
    EXPECT_FALSE(input->getButtonState(1, true));
    EXPECT_TRUE(input->getButtonState(1, false));
    // There are five buttons, 0 to 4. Indices on either side read as not pressed, and an event for
    // button 5 is ignored.
    for (int button : {-1, 5, 99})
        EXPECT_FALSE(input->getButtonState(button, false));
    input->buttonEvent(5, true);

    // pressKey and releaseKey act only on a change.
    lines.clear();
    // H (35) is already down, so pressing it gives no line; 44 was never down, so neither does
    // releasing it. Of the two releases of 35 only the first changes anything, which leaves a
    // single line.
    input->pressKey(35);
    input->releaseKey(44);
    input->releaseKey(35);
    input->releaseKey(35);
    EXPECT_EQ(texts(), (std::vector<std::string>{"keyPress 35 0 0"}));

    // Key 36 and button 1 are still down at this point, so both checks below see a real change.
    input->clearAll();
    EXPECT_FALSE(input->getKeyState(36, false));
    EXPECT_FALSE(input->getButtonState(1, false));
}

// The second argument of the lookups decides what an unknown name gives: -1 with false, or a
// usable default with true, which is button 0 and key code 2. Upper and lower case make no
// difference to a name.
TEST_F(InputSystemTest, ButtonNamesAndIndices)
{
    const char* names[] = {"LeftMouseButton", "RightMouseButton", "MouseButton3", "MouseButton4", "MouseButton5"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(InputSystem::getButtonName(i), names[i]);
        EXPECT_EQ(InputSystem::getButtonIndex(names[i], false), i);
    }
    EXPECT_EQ(InputSystem::getButtonIndex("rightmousebutton", false), 1);
    EXPECT_EQ(InputSystem::getButtonName(5), "");
    EXPECT_EQ(InputSystem::getButtonName(-1), "");
    EXPECT_EQ(InputSystem::getButtonIndex("MiddleButton", false), -1);
    EXPECT_EQ(InputSystem::getButtonIndex("MiddleButton", true), 0);
    EXPECT_EQ(InputSystem::getKeyCode("", true), 2);
    EXPECT_EQ(InputSystem::getKeyCode("", false), -1);
    EXPECT_EQ(InputSystem::getKeyCode("grave", false), 41);
}

TEST_F(InputSystemTest, PointerMapsOntoTheVirtualScreen)
{
    // The virtual screen is 640 by 480. The origin is subtracted first and the rest scaled and
    // rounded: in a window 1280 wide, 3 becomes 1.5 and then 2; at origin 100 and width 800, 899
    // becomes 799 * 0.8 = 639.2 and then 639. Positions outside are scaled the same way and not
    // clamped.
    const struct {
        int originX, originY, width, height;
        int windowX, windowY;
        int x, y;
    } cases[] = {
        {0, 0, 640, 480, 17, 33, 17, 33},
        {0, 0, 1280, 960, 640, 480, 320, 240},
        {0, 0, 1280, 960, 3, 3, 2, 2},
        {100, 50, 800, 600, 100, 50, 0, 0},
        {100, 50, 800, 600, 500, 350, 320, 240},
        {100, 50, 800, 600, 899, 649, 639, 479},
        // Outside the window is outside the screen.
        {0, 0, 1280, 960, -40, 1000, -20, 500},
        {100, 50, 800, 600, 0, 0, -80, -40},
    };
    for (const auto& c : cases) {
        input->setWindowSize(c.originX, c.originY, c.width, c.height);
        EXPECT_TRUE(send(motionEvent(c.windowX, c.windowY)));
        // None of the rows expects -1, so a position that was never written fails the comparison.
        int x = -1;
        int y = -1;
        input->getMousePosition(&x, &y);
        EXPECT_EQ(x, c.x) << c.windowX << "," << c.windowY << " in " << c.width << "x" << c.height;
        EXPECT_EQ(y, c.y) << c.windowX << "," << c.windowY << " in " << c.width << "x" << c.height;
    }

    // The buttons carry the mapped position; SDL's middle button is the third.
    input->setWindowSize(0, 0, 1280, 960);
    EXPECT_TRUE(send(buttonEvent(true, SDL_BUTTON_LEFT, 640, 480)));
    EXPECT_TRUE(send(buttonEvent(false, SDL_BUTTON_LEFT, 642, 482)));
    send(buttonEvent(true, SDL_BUTTON_RIGHT, 0, 0));
    send(buttonEvent(true, SDL_BUTTON_MIDDLE, 0, 0));
    send(buttonEvent(true, SDL_BUTTON_X1, 0, 0));
    send(buttonEvent(true, SDL_BUTTON_X2, 0, 0));
    // SDL button 6 has no index here: the event is refused and adds no line to the list expected
    // below.
    EXPECT_FALSE(send(buttonEvent(true, 6, 0, 0)));
    // A click outside the screen still gives its line, but is left to the window too.
    EXPECT_FALSE(send(buttonEvent(true, SDL_BUTTON_LEFT, 1300, 100)));
    const std::vector<std::string> expected = {
        "buttonPress 0 1 320 240", "buttonPress 0 0 321 241", "buttonPress 1 1 0 0",    "buttonPress 2 1 0 0",
        "buttonPress 3 1 0 0",     "buttonPress 4 1 0 0",     "buttonPress 0 1 650 50",
    };
    EXPECT_EQ(texts(), expected);
    EXPECT_FALSE(input->isMouseInScreen());
}

// The height sets the scale: 1050 pixels cover 480 units, so 1680 pixels cover 768. The centred
// 640 leave 64 units on each side, and x runs from -64 to 704. Window position 1260 gives 576 - 64
// = 512.
TEST_F(InputSystemTest, WidescreenCentredPointerReachesPastTheEdge)
{
    input->setWindowSize(0, 0, 1680, 1050);
    input->setDisplaySize(1680, 1050, true);
    input->setWidescreenCentered(true);
    const struct {
        int windowX;
        int x;
    } cases[] = {{1680, 704}, {840, 320}, {0, -64}, {1260, 512}};
    for (const auto& c : cases) {
        send(motionEvent(c.windowX, 525));
        int x = 0;
        int y = 0;
        input->getMousePosition(&x, &y);
        EXPECT_EQ(x, c.x) << c.windowX;
        EXPECT_EQ(y, 240);
    }
}

TEST_F(InputSystemTest, WheelTurns)
{
    // Each wheel event gives one line whatever its size, so -3 is a single scroll down, and the
    // flipped 2 counts as down too. A turn of 0 is stopped in handleEvent, because scrollEvent
    // itself treats 0 as down, as the direct call shows with the fourth line.
    EXPECT_TRUE(send(wheelEvent(1, false)));
    EXPECT_TRUE(send(wheelEvent(-3, false)));
    EXPECT_TRUE(send(wheelEvent(2, true)));
    EXPECT_FALSE(send(wheelEvent(0, false)));
    input->scrollEvent(0);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"mouseScrollUp", "mouseScrollDown", "mouseScrollDown", "mouseScrollDown"}));
}

TEST_F(InputSystemTest, EventsFromTheSdlQueue)
{
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        GTEST_SKIP() << SDL_GetError();
    SDL_Event pushed[] = {keyEvent(true, SDL_SCANCODE_GRAVE), keyEvent(false, SDL_SCANCODE_GRAVE),
                          buttonEvent(true, SDL_BUTTON_LEFT, 5, 6)};
    // Events that SDL queued by itself while starting are dropped, so the pushed ones come first.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // SDL_PushEvent copies the event and returns 1 on success; 0 would mean that a filter took it.
    for (SDL_Event& event : pushed)
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    SDL_Event event;
    // Goes through the installed instance and the untyped platform entry point instead of
    // handleEvent, the route on which the event arrives as a bare pointer. A null pointer is
    // refused, as checked at the end.
    while (SDL_PollEvent(&event))
        InputSystem::instance()->handlePlatformEvent(&event);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);

    EXPECT_EQ(texts(), (std::vector<std::string>{"keyPress 41 1 0", "keyPress 41 0 0", "buttonPress 0 1 5 6"}));
    EXPECT_FALSE(input->handlePlatformEvent(nullptr));
}

// The two frames bring one repeat each, so there are four lines: press, two repeats, release.
// keyPressCommand hands all four to the bindings, and the bound command may run for the first
// alone.
TEST_F(InputSystemTest, BoundKeysRunTheirCommandOnPressOnly)
{
    VirtualKeySystem::create();
    VirtualKeySystem::instance()->setKeyCommand(30, "boundCommand");
    CommandSystem::instance()->addCommand("boundCommand", boundCommand, "", "", "");

    send(keyEvent(true, SDL_SCANCODE_A));
    EXPECT_EQ(boundRuns, 1);
    frame(600);
    frame(100);
    send(keyEvent(false, SDL_SCANCODE_A));
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(boundRuns, 1);
}

// A restart has to forget the pointer position, the pressed key and button, and the key waiting to
// repeat.
TEST_F(InputSystemTest, InitAndRestart)
{
    bool logged = false;
    for (const auto& line : log.lines)
        logged = logged || line.text == "Input initialized\n";
    EXPECT_TRUE(logged);

    input->setWindowSize(0, 0, 640, 480);
    send(motionEvent(100, 100));
    send(keyEvent(true, SDL_SCANCODE_A));
    send(buttonEvent(true, SDL_BUTTON_LEFT, 100, 100));
    input->restart();
    int x = -1;
    int y = -1;
    input->getMousePosition(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(input->getKeyState(30, false));
    EXPECT_FALSE(input->getButtonState(0, false));
    EXPECT_EQ(input->getHeldKey(), -1);
    lines.clear();
    // A is never released by an event, so only the restart can have ended its repeat; one second
    // would be enough for it to show.
    frame(1000);
    EXPECT_TRUE(lines.empty());
}

// The pointer a platform polls is brought back inside the screen when the
// interface asks for that, in a window, while the application is active.
class PolledInput : public InputSystem {
public:
    // Returning true tells the base class that the platform has a position to offer.
    bool getPlatformMousePosition(int* x, int* y) override
    {
        *x = polledX;
        *y = polledY;
        return true;
    }
    // Keeps the requested position and counts the calls instead of moving a real pointer. It
    // leaves the polled position alone, so a pointer outside the screen is corrected again on the
    // next update.
    void setPlatformMousePosition(int x, int y) override
    {
        movedX = x;
        movedY = y;
        ++moves;
    }
    bool handlePlatformEvent(const void*) override { return false; }
    bool initPlatform(void*) override { return true; }
    void shutdownPlatform() override {}
    void applyActiveState() override {}
    void pollPlatform() override {}

    int polledX = 0, polledY = 0;
    int movedX = 0, movedY = 0, moves = 0;
};

// Uses a local object that is never installed as the instance, and needs neither a timer nor the
// fixture's other systems.
TEST(InputSystemPointerUpkeep, PolledPointerIsKeptOnScreen)
{
    PolledInput input;
    input.setWindowSize(10, 0, 1280, 960);
    input.setDisplaySize(1920, 1080, false);

    // The window starts at x 10 and is twice the virtual size, so 1410 becomes 1400 / 2 = 700 and
    // -40 becomes -20. Without the constraint these positions stay as they are.
    input.polledX = 1410;
    input.polledY = -40;
    input.update();
    int x = 0;
    int y = 0;
    input.getMousePosition(&x, &y);
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, -20);
    EXPECT_EQ(input.moves, 0);

    // The position is clamped to 639 and 0, then turned back into window pixels for the platform:
    // 639 * 2 + 10 = 1288 and 0.
    input.setConstrainMouse(true);
    input.update();
    input.getMousePosition(&x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(input.moves, 1);
    EXPECT_EQ(input.movedX, 1288);
    EXPECT_EQ(input.movedY, 0);

    // This maps to 245 and 250, inside the screen, so the pointer is not moved again.
    input.polledX = 500;
    input.polledY = 500;
    input.update();
    EXPECT_EQ(input.moves, 1);

    // The last argument stands for full screen, where the pointer is left alone even at 5000.
    input.setDisplaySize(1920, 1080, true);
    input.polledX = 5000;
    input.update();
    EXPECT_EQ(input.moves, 1);

    // Nor while the application is in the background.
    input.setDisplaySize(1920, 1080, false);
    // The move counted earlier happened with no system information installed, so its absence
    // counts as active. Only an instance that says inactive holds the move back, and the next
    // update after reactivation makes it.
    SystemInfo::setInstance(new FakeSystemInfo());
    SystemInfo::instance()->setActive(false);
    input.update();
    EXPECT_EQ(input.moves, 1);
    SystemInfo::instance()->setActive(true);
    input.update();
    EXPECT_EQ(input.moves, 2);
    // There is no fixture to clean up here, and an instance left behind would change the repeat
    // timing and active state that later tests see.
    SystemInfo::destroyInstance();
}

}
