/*
 * Checks key bindings over their whole life: read from configuration lines, changed, reset,
 * written to user.cfg and read again, and also the commands tied to single keys. A test writes its
 * files first and then calls start(), which brings up the systems in the order the bindings depend
 * on and reads those files. stop() followed by start() on the same folders acts as a restart of
 * the program. The input system has no platform behind it, so tests press keys by calling it
 * directly.
 */
#include "foundation/VirtualKeySystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/InputSystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// Key codes of the shipped English key names.
constexpr int keyQ = 16;
constexpr int keyTab = 15;
constexpr int keyA = 30;
constexpr int keyLeftAlt = 56;
constexpr int keyF12 = 88;

// An input system with no platform behind it: only the key state matters.
class StateOnlyInput : public InputSystem {
public:
    // With nothing coming from a platform, key and button states change only through the calls the
    // tests make, such as keyDown() and buttonEvent().
    bool getPlatformMousePosition(int*, int*) override { return false; }
    void setPlatformMousePosition(int, int) override {}
    bool handlePlatformEvent(const void*) override { return false; }
    bool initPlatform(void*) override { return true; }
    void shutdownPlatform() override {}
    void applyActiveState() override {}
    void pollPlatform() override {}
};

// The commands are plain functions with no object to count in, so the counters are global and a
// test sets them to 0 before it uses them.
int publicRuns = 0;
int internalRuns = 0;
void publicCommand(const Array<String>&)
{
    ++publicRuns;
}
void internalCommand(const Array<String>&)
{
    ++internalRuns;
}

// The systems as start-up makes them: the key bindings exist before the
// user variables read the configuration files, and resolve their key names
// once the localisation system has its key-name table.
class VirtualKeySystemTest : public testing::Test {
protected:
    // Makes only the folders. The systems wait for start(), so that a test can still place its
    // configuration files.
    void SetUp() override
    {
        char pattern[] = "/tmp/quellmoor-vkeys-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        std::filesystem::create_directories(root + "/ro");
        std::filesystem::create_directories(root + "/rw");
    }

    void TearDown() override
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // By default the shipped assets supply the key names; a test can pass a folder of its own to
    // run without them.
    void start(const std::string& assets = std::string(quellmoor_test::sourceDir()) + "/Assets")
    {
        FileSystem::install(new LinuxFileSystem(), "Assets");
        FileSystem* files = FileSystem::instance();
        for (int kind : {DirExpansionAssets, DirUserWritableAssets, DirSharedWritableAssets, DirFurtherAssets})
            files->setDirectory(kind, String());
        files->setDirectory(DirAssets, assets);
        files->setDirectory(DirReadOnlyUser, root + "/ro");
        files->setDirectory(DirWritableUser, root + "/rw");
        LocSystem::create();
        CommandSystem::create();
        VirtualKeySystem::create();
        UserVarSystemBase::install(new UserVarSystem());
        LocSystem::instance()->registerCommands();
        InputSystem::setInstance(new StateOnlyInput());
        VirtualKeySystem::instance()->registerCommands();
        keys = VirtualKeySystem::instance();
    }

    // Leaves the folders alone, so a later start() reads the user.cfg that this session wrote.
    void stop()
    {
        VirtualKeySystem::destroy();
        InputSystem::destroyInstance();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        LocSystem::destroy();
        FileSystem::destroy();
        // A test that uses keys between stop() and start() then meets a null pointer and not a
        // destroyed object.
        keys = nullptr;
    }

    void writeFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(root + "/" + path, std::ios::binary);
        out << text;
    }

    std::string userConfig() const
    {
        std::ifstream in(root + "/rw/user.cfg", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The added line end ties the match to the end of the line, so extra text after the expected
    // line fails the check. The start of the line is not tied.
    bool userConfigHas(const std::string& line) const { return userConfig().find(line + "\n") != std::string::npos; }

    // Looks up without creating. For an unknown name it records a failure and returns an empty
    // mapping, so the test can go on without a null pointer. The reference points at the binding
    // itself, so later changes show through it, and it must not be kept past stop().
    const VirtualKeyMapping& mapping(const char* name)
    {
        static const VirtualKeyMapping none;
        const VirtualKeyMapping* found = keys->getMapping(name, false);
        EXPECT_NE(found, nullptr) << name;
        return found ? *found : none;
    }

    // Gives five bindings. Broken names a key that doesn't exist and has words to spare, Jump has
    // no quotes, and the bare keyword makes no binding. The last line shows that reading carries
    // on after them.
    static constexpr const char* defaults = "developer 1 Save\n"
                                            "VirtualKey VirtualTakeScreenshot \"F12\"\n"
                                            "VirtualKey VirtualShowItems1 \"LeftAlt\"\n"
                                            "VirtualKey Attack \"RightMouseButton\"\n"
                                            "VirtualKey Broken \"NoSuchKey\" trailing words\n"
                                            "VirtualKey Jump Space\n"
                                            "VirtualKey\n"
                                            "after 1\n";

    quellmoor_test::CapturedLog log;
    std::string root;
    VirtualKeySystem* keys = nullptr;
};

TEST_F(VirtualKeySystemTest, ConfigLinesBecomeBindingsInFirstSeenOrder)
{
    writeFile("ro/default.cfg", defaults);
    writeFile("rw/user.cfg", "VirtualKey virtualShowItems1 \"Tab\"\nVirtualKey UserOnly \"Q\"\n");
    start();

    // Five from default.cfg and UserOnly from user.cfg. The line for virtualShowItems1 differs
    // only in case, so it changes a binding that exists.
    ASSERT_EQ(keys->getMappingCount(), 6);
    // With true the result is a code of 256 plus the position in the list, with false the position
    // alone: the first binding is 256 or 0, and UserOnly, the sixth, is 256 + 5 = 261. A missing
    // name gives -1.
    EXPECT_EQ(keys->findVirtualKey("VirtualTakeScreenshot", true), 256);
    EXPECT_EQ(keys->findVirtualKey("virtualtakescreenshot", false), 0);
    EXPECT_EQ(keys->findVirtualKey("UserOnly", true), 261);
    EXPECT_EQ(keys->findVirtualKey("Missing", true), -1);
    // Neither a variable nor a stray line came of the binding lines.
    EXPECT_EQ(UserVarSystemBase::instance()->getString("after"), "1");
    EXPECT_EQ(UserVarSystemBase::instance()->getString("VirtualKey"), "");

    struct Expected {
        const char* name;
        const char* keyText;
        int kind;
        int code;
        const char* defaultText;
        int defaultCode;
    };
    // Kind 0 is a keyboard key and kind 1 a mouse button. Broken ends with code -1 and no key
    // text, while its default keeps the name as it was written.
    const Expected expected[] = {
        {"VirtualTakeScreenshot", "F12", 0, keyF12, "F12", keyF12},
        // The first line fixes the default, the last line the key.
        {"VirtualShowItems1", "Tab", 0, keyTab, "LeftAlt", keyLeftAlt},
        {"Attack", "RightMouseButton", 1, 1, "RightMouseButton", 1},
        {"Broken", "", 0, -1, "NoSuchKey", -1},
        {"Jump", "Space", 0, 57, "Space", 57},
        // First named in user.cfg: that key is its default.
        {"UserOnly", "Q", 0, keyQ, "Q", keyQ},
    };
    for (const Expected& e : expected) {
        const VirtualKeyMapping& m = mapping(e.name);
        EXPECT_EQ(m.keyText, e.keyText) << e.name;
        EXPECT_EQ(m.keyKind, e.kind) << e.name;
        EXPECT_EQ(m.keyCode, e.code) << e.name;
        EXPECT_EQ(m.defaultText, e.defaultText) << e.name;
        EXPECT_EQ(m.defaultCode, e.defaultCode) << e.name;
    }

    const int attack = keys->findVirtualKey("Attack", true);
    EXPECT_EQ(keys->getMappedKey(attack), 1);
    EXPECT_EQ(keys->getMappedKeyKind(attack), 1);
    EXPECT_EQ(keys->getMappedKeyText(attack), "RightMouseButton");
    // Both code and kind have to match: button 1 of the mouse is not key 1 of the keyboard.
    EXPECT_TRUE(keys->isMappedTo(attack, 1, 1));
    EXPECT_FALSE(keys->isMappedTo(attack, 1, 0));

    // Real key codes and codes past the list name no binding.
    for (int code : {-1, 0, 41, 255, 262, 100000}) {
        // With six bindings the valid codes are 256 to 261, so 255 and 262 sit just outside on
        // either side.
        EXPECT_EQ(keys->getMappedKey(code), -1) << code;
        EXPECT_EQ(keys->getMappedKeyKind(code), 0) << code;
        EXPECT_EQ(keys->getMappedKeyText(code), "") << code;
        // The fallback answers are key -1 and kind 0. Asking for exactly those must still give
        // false, or a code without a binding would seem mapped.
        EXPECT_FALSE(keys->isMappedTo(code, -1, 0)) << code;
    }
}

TEST_F(VirtualKeySystemTest, RebindingSavesAndReportsAKeyHeldByAnotherBinding)
{
    writeFile("ro/default.cfg", defaults);
    start();
    InputSystem* input = InputSystem::instance();

    // Mouse button, then keyboard key: the kind follows, user.cfg each time.
    EXPECT_TRUE(keys->setMapping("Jump", 2, true));
    // The last argument of setMapping() chooses the mouse. Button codes start at 0 and these names
    // at 1, so code 2 is written as MouseButton3.
    EXPECT_EQ(mapping("Jump").keyKind, 1);
    EXPECT_TRUE(userConfigHas("VirtualKey Jump \"MouseButton3\""));
    // The key is already down when it is chosen, as it would be when a player presses it to pick
    // it.
    input->keyDown(keyQ);
    EXPECT_TRUE(keys->setMapping("jump", keyQ, false));
    EXPECT_EQ(mapping("Jump").keyKind, 0);
    EXPECT_EQ(mapping("Jump").keyCode, keyQ);
    EXPECT_TRUE(userConfigHas("VirtualKey Jump \"Q\""));
    // The press that chose the key does not act as well.
    EXPECT_FALSE(input->getKeyState(keyQ, true));
    // The press is hidden only from the reading that passes true; the plain state still says that
    // the key is down.
    EXPECT_TRUE(input->getKeyState(keyQ, false));

    // A key another binding holds: bound all the same, reported as false,
    // the other binding untouched.
    EXPECT_FALSE(keys->setMapping("Attack", keyF12, false));
    EXPECT_EQ(mapping("Attack").keyCode, keyF12);
    EXPECT_EQ(mapping("Attack").keyKind, 0);
    EXPECT_EQ(mapping("VirtualTakeScreenshot").keyCode, keyF12);
    EXPECT_TRUE(userConfigHas("VirtualKey Attack \"F12\""));
    // The same code as a mouse button is another key.
    input->buttonEvent(1, true);
    EXPECT_TRUE(keys->setMapping("Attack", 1, true));
    EXPECT_FALSE(input->getButtonState(1, true));

    // An unknown name, and a key without a name, change nothing.
    EXPECT_FALSE(keys->setMapping("NoSuchBinding", keyA, false));
    // setMapping() doesn't create bindings, so the five from default.cfg are still all there are.
    EXPECT_EQ(keys->getMappingCount(), 5);
    // Removed so that a write by either of the next two calls would show as a new file.
    std::filesystem::remove(root + "/rw/user.cfg");
    // The result is false for an unknown name or a clash with another binding. A key without a
    // name gives true although nothing is bound, so true alone doesn't prove that the key changed.
    EXPECT_TRUE(keys->setMapping("Jump", 0, false));
    EXPECT_TRUE(keys->setMapping("Jump", 9, true));
    EXPECT_EQ(mapping("Jump").keyCode, keyQ);
    EXPECT_EQ(mapping("Jump").keyText, "Q");
    EXPECT_FALSE(std::filesystem::exists(root + "/rw/user.cfg"));
}

TEST_F(VirtualKeySystemTest, ResetRestoresDefaultsAndAlwaysRewritesUserConfig)
{
    writeFile("ro/default.cfg", defaults);
    writeFile("rw/user.cfg", "VirtualKey VirtualShowItems1 \"Tab\"\n");
    start();
    // Two changes made at run time, next to the one from user.cfg, so the reset has to undo both
    // sorts. One crosses from mouse to keyboard, the other from keyboard to mouse.
    keys->setMapping("Attack", keyA, false);
    keys->setMapping("VirtualTakeScreenshot", 0, true);

    CommandSystem::instance()->executeCommand("resetVirtualKeys", CommandOrigin::Typed);
    struct Expected {
        const char* name;
        const char* keyText;
        int kind;
        int code;
    };
    // The default of Broken names no key, so the reset has nothing to restore and its code stays
    // -1.
    const Expected expected[] = {
        {"VirtualTakeScreenshot", "F12", 0, keyF12},
        {"VirtualShowItems1", "LeftAlt", 0, keyLeftAlt},
        // A mouse-button default comes back as that button.
        {"Attack", "RightMouseButton", 1, 1},
        {"Broken", "", 0, -1},
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(mapping(e.name).keyText, e.keyText) << e.name;
        EXPECT_EQ(mapping(e.name).keyKind, e.kind) << e.name;
        EXPECT_EQ(mapping(e.name).keyCode, e.code) << e.name;
    }
    EXPECT_TRUE(userConfigHas("VirtualKey VirtualShowItems1 \"LeftAlt\""));

    // Everything is at its default by now, so the second reset changes nothing. The file must be
    // written all the same.
    std::filesystem::remove(root + "/rw/user.cfg");
    keys->resetToDefaults();
    EXPECT_TRUE(userConfigHas("VirtualKey Attack \"RightMouseButton\""));
}

TEST_F(VirtualKeySystemTest, BindingsSurviveAUserConfigRoundTrip)
{
    writeFile("ro/default.cfg", defaults);
    start();
    keys->setMapping("VirtualShowItems1", keyTab, false);
    keys->setMapping("Jump", 4, true);
    // Bindings the menus make appear in user.cfg as well.
    keys->getMapping("FromMenu", true);
    // Works only because the line above created the binding; setMapping() alone refuses an unknown
    // name.
    keys->setMapping("FromMenu", keyA, false);
    // Changing a saved variable rewrites the whole of user.cfg, so the bindings have to be written
    // along with it or they would be lost.
    UserVarSystemBase::instance()->setString("developer", "0");
    const std::string written = userConfig();
    // Variables first, then a blank line, then the bindings in the order they were first seen.
    // Broken keeps its unknown key name but loses the spare words, and the variable after is
    // missing because it has no Save flag.
    EXPECT_EQ(written, "developer 0\n"
                       "\n"
                       "VirtualKey VirtualTakeScreenshot \"F12\"\n"
                       "VirtualKey VirtualShowItems1 \"Tab\"\n"
                       "VirtualKey Attack \"RightMouseButton\"\n"
                       "VirtualKey Broken \"NoSuchKey\"\n"
                       "VirtualKey Jump \"MouseButton5\"\n"
                       "VirtualKey FromMenu \"A\"\n");

    stop();
    start();
    EXPECT_EQ(UserVarSystemBase::instance()->getString("developer"), "0");
    EXPECT_EQ(mapping("VirtualShowItems1").keyCode, keyTab);
    // default.cfg is read before user.cfg and fixes the default, so the saved Tab changes only the
    // current key.
    EXPECT_EQ(mapping("VirtualShowItems1").defaultCode, keyLeftAlt);
    EXPECT_EQ(mapping("Jump").keyCode, 4);
    EXPECT_EQ(mapping("Jump").keyKind, 1);
    EXPECT_EQ(mapping("Broken").keyCode, -1);
    EXPECT_EQ(mapping("FromMenu").keyCode, keyA);
    // The five bindings of default.cfg come first, so the one known only from user.cfg lands at
    // position 5.
    EXPECT_EQ(keys->findVirtualKey("FromMenu", false), 5);
    // Reading the files wrote nothing.
    EXPECT_EQ(userConfig(), written);
}

// Without key names every line names no key; each is written back as it was
// read, so the bindings return once the key names do.
TEST_F(VirtualKeySystemTest, BindingsThatCannotBeReadAreKeptAsWritten)
{
    const std::string english = std::string(quellmoor_test::sourceDir()) + "/Assets/Loc/English/";
    // An asset folder with just these three language files, which leaves the key names out.
    std::filesystem::create_directories(root + "/assets/Loc/English");
    for (const char* name : {"layoutMac.loc", "layout.loc", "en.trn"})
        std::filesystem::copy_file(english + name, root + "/assets/Loc/English/" + name);
    writeFile("ro/default.cfg", defaults);
    writeFile("rw/user.cfg", "VirtualKey VirtualShowItems1 \"Tab\"\nVirtualKey Jump \"Leertaste\"\n");
    start(root + "/assets");
    EXPECT_EQ(mapping("VirtualShowItems1").keyCode, -1);
    // With no key names a reset can't restore a default. It must leave the text from user.cfg in
    // place: the file is expected to keep "Tab" and not the default "LeftAlt".
    keys->resetToDefaults();
    UserVarSystemBase::instance()->writeUserConfig();
    for (const char* line :
         {"VirtualKey VirtualTakeScreenshot \"F12\"", "VirtualKey Attack \"RightMouseButton\"",
          "VirtualKey VirtualShowItems1 \"Tab\"", "VirtualKey Broken \"NoSuchKey\"", "VirtualKey Jump \"Leertaste\""})
        EXPECT_TRUE(userConfigHas(line)) << line << "\n" << userConfig();

    // The key names are back: so are the bindings. A line naming another
    // language's key stays kept until a key is chosen for it.
    stop();
    start();
    EXPECT_EQ(mapping("VirtualTakeScreenshot").keyCode, keyF12);
    EXPECT_EQ(mapping("VirtualShowItems1").keyCode, keyTab);
    EXPECT_EQ(mapping("VirtualShowItems1").defaultCode, keyLeftAlt);
    EXPECT_EQ(mapping("Attack").keyKind, 1);
    // Changing another binding rewrites the file, and the line for Jump has to survive that with
    // its unreadable key name.
    keys->setMapping("Attack", keyA, false);
    EXPECT_TRUE(userConfigHas("VirtualKey Jump \"Leertaste\""));
    // Choosing a key replaces the kept text, so from here on the line holds the new name.
    EXPECT_TRUE(keys->setMapping("Jump", keyQ, false));
    EXPECT_TRUE(userConfigHas("VirtualKey Jump \"Q\""));
}

TEST_F(VirtualKeySystemTest, WrittenLinesReadBackWhateverTheTexts)
{
    start();
    const char* texts[] = {"Say \"hi\"", "two words", "ends\\", "a//b", "\"", ""};
    int index = 0;
    for (const char* text : texts) {
        // Sets the text directly and not through setMapping(), which would refuse texts that name
        // no key. This tests the writer and reader alone.
        VirtualKeyMapping* m = keys->getMapping(formatString("Odd%d", index++), true);
        m->keyText = text;
    }
    // A binding name can need quotes as well, not only a key text.
    keys->getMapping("With Blank", true)->keyText = "x";
    String written;
    keys->writeConfig(written);
    EXPECT_NE(static_cast<const std::string&>(written).find("VirtualKey Odd1 \"two words\"\n"), std::string::npos);

    // The restart empties the list, since these bindings were written to a string and not to
    // user.cfg. The seven counted below can only come from that string.
    stop();
    start();
    UserVarSystemBase::instance()->parseConfigText(written.data(), written.length(), false);
    ASSERT_EQ(keys->getMappingCount(), 7);
    index = 0;
    for (const char* text : texts) {
        const VirtualKeyMapping* m = keys->getMappingAt(index);
        EXPECT_EQ(m->name, formatString("Odd%d", index)) << written;
        // The text is kept as read although no key has such a name. For Broken, in the first test,
        // it had been emptied by the time start() returned.
        EXPECT_EQ(m->keyText, text) << written;
        ++index;
    }
    EXPECT_EQ(keys->getMappingAt(6)->name, "With Blank");
}

TEST_F(VirtualKeySystemTest, AFloodOfBindingLinesStopsAtTheLimit)
{
    std::string text;
    // Each round adds a new name and binds the first one again, so lines for a known binding keep
    // coming after the list is full.
    for (int i = 0; i < VirtualKeySystem::maxBindings + 500; ++i)
        text += "VirtualKey Flood" + std::to_string(i) + " \"A\"\nVirtualKey flood0 \"B\"\n";
    writeFile("rw/user.cfg", text);
    start();
    EXPECT_EQ(keys->getMappingCount(), VirtualKeySystem::maxBindings);
    // The line that changes Flood0 still works at the limit; only new names are refused. Its
    // default stays at the "A" of its first line.
    EXPECT_EQ(mapping("Flood0").keyText, "B");
    EXPECT_EQ(mapping("Flood0").defaultText, "A");
    // The limit is 4096, so the last binding is at position 4095 and the next name is not found.
    EXPECT_EQ(keys->findVirtualKey("Flood4095", true), 256 + 4095);
    EXPECT_EQ(keys->findVirtualKey("Flood4096", true), -1);
    // Even when asked to create, getMapping() returns null once the list is full, so callers have
    // to check the result.
    EXPECT_EQ(keys->getMapping("OneMore", true), nullptr);
}

TEST_F(VirtualKeySystemTest, ShippedDefaultsNameRealKeys)
{
    std::filesystem::copy_file(std::string(quellmoor_test::sourceDir()) + "/User/default.cfg",
                               root + "/ro/default.cfg");
    start();
    for (const char* name :
         {"VirtualTakeScreenshot", "VirtualShowItems1", "VirtualShowItems2", "VirtualStayStill1", "VirtualStayStill2"})
        EXPECT_NE(keys->findVirtualKey(name, false), -1) << name;
    for (int i = 0; i < keys->getMappingCount(); ++i) {
        const VirtualKeyMapping* m = keys->getMappingAt(i);
        // A code of -1 would mean that the shipped file names a key the shipped key-name table
        // doesn't have.
        EXPECT_NE(m->keyCode, -1) << m->name;
        // Without a user.cfg, the current key and the default come from the same line and must
        // agree.
        EXPECT_EQ(m->defaultCode, m->keyCode) << m->name;
    }
}

TEST_F(VirtualKeySystemTest, KeyCommandsRunUntrustedOnPressesOnly)
{
    start();
    CommandSystem* commands = CommandSystem::instance();
    commands->addCommand("vkPublic", publicCommand, "", "", "");
    // The last argument marks the command as internal, which keeps typed input from running it.
    commands->addCommand("vkInternal", internalCommand, "", "", "", true);
    publicRuns = 0;
    internalRuns = 0;
    keys->setKeyCommand(keyA, "vkPublic");
    keys->setKeyCommand(keyQ, "vkInternal");
    // A code outside the range for key commands. It must be ignored here, and running it below
    // must give false.
    keys->setKeyCommand(300, "vkPublic");

    // The second argument tells a press from a release. Neither a release nor a call with the
    // third argument set may run the command.
    EXPECT_FALSE(keys->executeKeyCommand(keyA, false, false));
    EXPECT_FALSE(keys->executeKeyCommand(keyA, true, true));
    EXPECT_EQ(publicRuns, 0);
    EXPECT_TRUE(keys->executeKeyCommand(keyA, true, false));
    EXPECT_EQ(publicRuns, 1);
    // A key line is typed input: an internal command does not run from it.
    EXPECT_TRUE(keys->executeKeyCommand(keyQ, true, false));
    // The call above returned true although nothing ran: the result says that the key has a
    // command line, not that the command did its work.
    EXPECT_EQ(internalRuns, 0);
    EXPECT_FALSE(keys->executeKeyCommand(keyTab, true, false));
    EXPECT_FALSE(keys->executeKeyCommand(300, true, false));
    EXPECT_FALSE(keys->executeKeyCommand(-1, true, false));
    // The count is still 1, so the vkPublic line given to code 300 didn't run either.
    EXPECT_EQ(publicRuns, 1);
}

}
