// The client's input routing: the order in which keys, clicks and the wheel
// are offered to their takers, the system switches that never reach the
// game, and the conversions between the world and the UI space.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "platform/InputSystem.h"

namespace quellmoor_test {
namespace {

std::vector<std::string>& calls()
{
    static std::vector<std::string> list;
    return list;
}

void note(const std::string& text) { calls().push_back(text); }

// An input system that lives in memory: keys are held through its entry points.
class MemoryInputSystem : public InputSystem {
public:
    bool getPlatformMousePosition(int*, int*) override { return false; }
    void setPlatformMousePosition(int, int) override {}
    bool handlePlatformEvent(const void*) override { return false; }
    bool initPlatform(void*) override { return true; }
    void shutdownPlatform() override {}
    void applyActiveState() override {}
    void pollPlatform() override {}
};

void bindingCommand(const Array<String>& args) { note("binding " + std::string(args.empty() ? "" : args[0])); }
void rotateSlotsCommand(const Array<String>& args)
{
    note("rotateUserSlots " + std::string(args[0]) + " " + std::string(args[1]));
}

class ClientInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls().clear();
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        InputSystem::setInstance(new MemoryInputSystem());
        VirtualKeySystem::create();
        CommandSystem::instance()->addCommand("binding", bindingCommand, "s", "what", "");
        CommandSystem::instance()->addCommand("rotateUserSlots", rotateSlotsCommand, "dd", "a b", "");
        ClientFrontEnd::create();
        client = ClientFrontEnd::instance();
        client->registerInputCommands();
    }

    void TearDown() override
    {
        ClientFrontEnd::destroy();
        VirtualKeySystem::destroy();
        InputSystem::destroyInstance();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
    }

    // Every key and click taker notes what it saw and answers as the test says.
    void recordTakers(const std::string& usingKeys, const std::string& usingClicks)
    {
        ClientInputTakers& t = client->inputTakers();
        auto key = [usingKeys](const char* name) {
            return [usingKeys, name](int, bool, bool) {
                note(name);
                return usingKeys == name;
            };
        };
        auto click = [usingClicks](const char* name) {
            return [usingClicks, name](int, bool, int, int) {
                note(name);
                return usingClicks == name;
            };
        };
        t.movieKey = key("movie");
        t.uiKey = key("ui");
        t.editorKey = key("editor");
        t.capturedWidget = [usingClicks](int, bool, int, int) {
            note("widget");
            return usingClicks == "widget" ? CapturedClick::Used : CapturedClick::NotUsed;
        };
        t.consoleButton = click("console");
        t.movieButton = click("movie");
        t.uiButton = click("ui");
        t.worldMapButton = click("worldMap");
        t.editorButton = click("editor");
        t.isFullScreenMenuShown = [usingClicks] {
            note("fullScreenMenu");
            return usingClicks == "fullScreenMenu";
        };
    }

    void run(const char* line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    ClientFrontEnd* client = nullptr;
};

bool hookUsingNothing(int, bool, int, int)
{
    note("hook");
    return false;
}

bool keyHookUsingAll(int, bool, bool)
{
    note("keyHook");
    return true;
}

bool otherKeyHook(int, bool, bool) { return false; }

TEST_F(ClientInputTest, KeysGoToEachTakerInOrderAndTheBindingRunsWhenNoneUsesThem)
{
    VirtualKeySystem::instance()->setKeyCommand(30, "binding a");
    struct Case {
        const char* user;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {"movie", "ui", "editor", "binding a"}},
        {"movie", {"movie"}},
        // A key the interface used does not run its binding.
        {"ui", {"movie", "ui"}},
        {"editor", {"movie", "ui", "editor"}},
    };
    for (const Case& c : cases) {
        calls().clear();
        recordTakers(c.user, "");
        run("keyPress 30 1 0");
        EXPECT_EQ(calls(), c.expected) << "used by " << c.user;
    }

    // An installed key hook comes first and stops the chain when it answers true.
    calls().clear();
    client->setKeyHandler(keyHookUsingAll);
    run("keyPress 30 1 0");
    EXPECT_EQ(calls(), (std::vector<std::string> {"keyHook"}));
    client->clearKeyHandler(otherKeyHook);
    EXPECT_TRUE(client->hasKeyHandler()) << "only the installed hook clears itself";
    client->clearKeyHandler(keyHookUsingAll);
    EXPECT_FALSE(client->hasKeyHandler());
}

TEST_F(ClientInputTest, SystemSwitchesNeverReachTheInterfaceOrTheBindings)
{
    recordTakers("", "");
    VirtualKeySystem* keys = VirtualKeySystem::instance();
    keys->setKeyCommand(15, "binding tab");
    keys->setKeyCommand(28, "binding return");
    keys->setKeyCommand(1, "binding escape");
    struct Case {
        int held;
        int key;
        bool dropped;
    };
    const Case cases[] = {
        {56, 15, true},   {184, 15, true},  {56, 28, true},   {184, 28, true},  {29, 1, true},
        {157, 1, true},   {29, 15, false},  {56, 1, false},   {42, 28, false},  {-1, 15, false},
    };
    InputSystem* input = InputSystem::instance();
    for (const Case& c : cases) {
        // Holding the key runs its own press through the chain first.
        if (c.held >= 0)
            input->keyDown(c.held);
        calls().clear();
        client->onKeyPress(c.key, true, false);
        const std::vector<std::string> seen = calls();
        if (c.held >= 0)
            input->keyUp(c.held);
        if (c.dropped)
            EXPECT_TRUE(seen.empty()) << c.held << "+" << c.key;
        else
            EXPECT_EQ(seen.size(), 4u) << c.held << "+" << c.key;
    }
}

TEST_F(ClientInputTest, ClicksGoToEachTakerInOrderUntilOneUsesThem)
{
    const std::vector<std::string> chain = {"widget", "console", "movie", "ui", "worldMap", "editor",
                                            "fullScreenMenu"};
    for (size_t used = 0; used < chain.size(); ++used) {
        calls().clear();
        recordTakers("", chain[used]);
        run("buttonPress 0 1 100 200");
        EXPECT_EQ(calls(), std::vector<std::string>(chain.begin(), chain.begin() + long(used) + 1))
            << "used by " << chain[used];
    }

    // A mouse hook gets every click alone, even one it does not use.
    calls().clear();
    recordTakers("", "");
    client->setMouseHandler(hookUsingNothing);
    run("buttonPress 1 0 10 20");
    EXPECT_EQ(calls(), (std::vector<std::string> {"hook"}));
    client->clearMouseHandler();
    calls().clear();
    run("buttonPress 1 0 10 20");
    EXPECT_EQ(calls().size(), chain.size());
}

TEST_F(ClientInputTest, TheWheelGoesToTheInterfaceFirstThenByTheWheelSetting)
{
    client->inputTakers().uiWheel = [](bool up) {
        note(up ? "ui up" : "ui down");
        return false;
    };
    UserVarSystemBase::instance()->setString("ui_mouseWheelAction", "2");
    run("mouseScrollUp");
    run("mouseScrollDown");
    EXPECT_EQ(calls(), (std::vector<std::string> {"ui up", "rotateUserSlots 20 22", "ui down",
                                                  "rotateUserSlots 22 20"}));

    // A menu that uses the step ends it.
    calls().clear();
    client->inputTakers().uiWheel = [](bool) { return true; };
    run("mouseScrollUp");
    EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace quellmoor_test
