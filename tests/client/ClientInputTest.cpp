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
#include "tests/render/GraphicsSystemFake.h"

namespace quellmoor_test {
namespace {

// Plain functions such as the key hooks and command handlers carry no state of their own, so they
// share this one list with the lambdas. It outlives each test, which is why SetUp empties it.
std::vector<std::string>& calls()
{
    static std::vector<std::string> list;
    return list;
}

void note(const std::string& text)
{
    calls().push_back(text);
}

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

// Shows that a key's binding ran: the bound line "binding a" arrives here as one argument and is
// noted as "binding a". Without an argument only the prefix is noted.
void bindingCommand(const Array<String>& args)
{
    note("binding " + std::string(args.empty() ? "" : args[0]));
}
// Needs both arguments. Their order is kept in the note, since it is all that tells a wheel step
// up from a step down.
void rotateSlotsCommand(const Array<String>& args)
{
    note("rotateUserSlots " + std::string(args[0]) + " " + std::string(args[1]));
}

class ClientInputTest : public ::testing::Test {
protected:
    // The command system comes first because both test commands are added to it.
    // registerInputCommands comes last, and from then on the tests drive the client with lines
    // such as "keyPress 30 1 0".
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

    // Takes everything down in the reverse order of SetUp, so the client goes while the systems it
    // was created on still exist.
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
        // Must be a reference: the assignments below replace the takers inside the client, and a
        // copy would leave the client unchanged.
        ClientInputTakers& t = client->inputTakers();
        // Builds a taker from its name. The closures hold usingKeys by value because they stay in
        // the client after this method returns. With usingKeys "ui", the movie taker notes itself
        // and answers false, then the ui taker notes itself and answers true.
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
        // The widget answers with a CapturedClick instead of a bool, so the click helper can't
        // build it.
        t.capturedWidget = [usingClicks](int, bool, int, int) {
            note("widget");
            return usingClicks == "widget" ? CapturedClick::Used : CapturedClick::NotUsed;
        };
        t.consoleButton = click("console");
        t.movieButton = click("movie");
        t.uiButton = click("ui");
        t.worldMapButton = click("worldMap");
        t.editorButton = click("editor");
        // This is a question without click arguments, yet it notes itself too, so that its place
        // at the end of the chain can be checked.
        t.isFullScreenMenuShown = [usingClicks] {
            note("fullScreenMenu");
            return usingClicks == "fullScreenMenu";
        };
    }

    // Goes through the command system instead of calling the client, so the parsing of the line is
    // tested together with the routing.
    void run(const char* line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    // Borrowed from the singleton. ClientFrontEnd::destroy ends it in TearDown, so a test must not
    // delete it.
    ClientFrontEnd* client = nullptr;
};

// Answers false on purpose: the click test uses it to show that the takers stay silent even when
// the hook declines the click.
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

// Never installed. It is only the wrong argument for clearKeyHandler, which must then leave the
// installed hook in place.
bool otherKeyHook(int, bool, bool)
{
    return false;
}

TEST_F(ClientInputTest, KeysGoToEachTakerInOrderAndTheBindingRunsWhenNoneUsesThem)
{
    // The binding is the last link of the chain, so "binding a" may appear only in the case where
    // movie, ui and editor all decline.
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
    // The takers of the last case are still set, so a list holding "keyHook" alone proves that the
    // hook ran ahead of them.
    client->setKeyHandler(keyHookUsingAll);
    run("keyPress 30 1 0");
    EXPECT_EQ(calls(), (std::vector<std::string>{"keyHook"}));
    client->clearKeyHandler(otherKeyHook);
    EXPECT_TRUE(client->hasKeyHandler()) << "only the installed hook clears itself";
    client->clearKeyHandler(keyHookUsingAll);
    EXPECT_FALSE(client->hasKeyHandler());
}

TEST_F(ClientInputTest, SystemSwitchesNeverReachTheInterfaceOrTheBindings)
{
    // No taker uses the key, so a press that isn't dropped travels the whole chain and ends in its
    // binding.
    recordTakers("", "");
    VirtualKeySystem* keys = VirtualKeySystem::instance();
    keys->setKeyCommand(15, "binding tab");
    keys->setKeyCommand(28, "binding return");
    keys->setKeyCommand(1, "binding escape");
    struct Case {
        // The key held down while the other is pressed, or -1 for none.
        int held;
        int key;
        bool dropped;
    };
    // Keys 56 and 184 each block 15 and 28, while 29 and 157 each block 1. The last four rows show
    // that a crossed pair such as 29 with 15, another held key, or no held key lets the press
    // through.
    const Case cases[] = {
        {56, 15, true}, {184, 15, true}, {56, 28, true}, {184, 28, true}, {29, 1, true},
        {157, 1, true}, {29, 15, false}, {56, 1, false}, {42, 28, false}, {-1, 15, false},
    };
    InputSystem* input = InputSystem::instance();
    for (const Case& c : cases) {
        // Holding the key runs its own press through the chain first.
        if (c.held >= 0)
            input->keyDown(c.held);
        calls().clear();
        client->onKeyPress(c.key, true, false);
        // Copied before the held key is released, so that nothing the release may note gets into
        // the check.
        const std::vector<std::string> seen = calls();
        if (c.held >= 0)
            input->keyUp(c.held);
        // A press that passes leaves four notes: movie, ui, editor and the binding.
        if (c.dropped)
            EXPECT_TRUE(seen.empty()) << c.held << "+" << c.key;
        else
            EXPECT_EQ(seen.size(), 4u) << c.held << "+" << c.key;
    }
}

TEST_F(ClientInputTest, ClicksGoToEachTakerInOrderUntilOneUsesThem)
{
    // The order of this list is the rule under test: a taker moved in the client must be moved
    // here too.
    const std::vector<std::string> chain = {"widget", "console", "movie", "ui", "worldMap", "editor", "fullScreenMenu"};
    for (size_t used = 0; used < chain.size(); ++used) {
        calls().clear();
        recordTakers("", chain[used]);
        run("buttonPress 0 1 100 200");
        // The expected list is the chain up to and including the taker that used the click. For
        // used = 2 that is widget, console, movie. For the last index it is the whole chain.
        EXPECT_EQ(calls(), std::vector<std::string>(chain.begin(), chain.begin() + long(used) + 1))
            << "used by " << chain[used];
    }

    // A mouse hook gets every click alone, even one it does not use.
    calls().clear();
    recordTakers("", "");
    client->setMouseHandler(hookUsingNothing);
    run("buttonPress 1 0 10 20");
    EXPECT_EQ(calls(), (std::vector<std::string>{"hook"}));
    client->clearMouseHandler();
    calls().clear();
    run("buttonPress 1 0 10 20");
    // With the hook gone and no taker using the click, all seven are asked again.
    EXPECT_EQ(calls().size(), chain.size());
}

TEST_F(ClientInputTest, TheWheelGoesToTheInterfaceFirstThenByTheWheelSetting)
{
    client->inputTakers().uiWheel = [](bool up) {
        note(up ? "ui up" : "ui down");
        return false;
    };
    // With the setting at "2" a step that the interface declines runs rotateUserSlots. Up gives 20
    // 22 and down gives the same two numbers swapped.
    UserVarSystemBase::instance()->setString("ui_mouseWheelAction", "2");
    run("mouseScrollUp");
    run("mouseScrollDown");
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"ui up", "rotateUserSlots 20 22", "ui down", "rotateUserSlots 22 20"}));

    // A menu that uses the step ends it.
    calls().clear();
    // The list stays empty only if rotateUserSlots is not run, because this taker notes nothing
    // itself.
    client->inputTakers().uiWheel = [](bool) { return true; };
    run("mouseScrollUp");
    EXPECT_TRUE(calls().empty());
}

// The conversions against the renderer's own camera.
class ClientViewTest : public GraphicsSystemFixture {
protected:
    // The base fixture and the display must be up before the client is created. TearDown goes the
    // other way round.
    void SetUp() override
    {
        GraphicsSystemFixture::SetUp();
        startDisplay();
        ClientFrontEnd::create();
        client = ClientFrontEnd::instance();
    }

    void TearDown() override
    {
        ClientFrontEnd::destroy();
        GraphicsSystemFixture::TearDown();
    }

    // The camera on the player, as the frame sets it.
    void placeCamera()
    {
        // The renderer asks the client for the player's position, so both sides of the comparison
        // start from the same point.
        graphics->frameSystems().getPlayerPosition = [this](Position& p) {
            p = client->getPlayerPosition();
            return true;
        };
        GLRecorder quiet;
        graphics->setPlayerCamera(graphics->getZoom(false), false, false);
    }

    ClientFrontEnd* client = nullptr;
};

TEST_F(ClientViewTest, TheFlatViewShowsPointsWhereTheCameraDrawsThemAndMapsThemBack)
{
    struct Case {
        const char* overhead;
        const char* zoom;
        int width;
        int height;
    };
    const Case cases[] = {
        {"0", "1.0", 800, 600},
        {"0", "0.7", 800, 600},
        {"0", "1.3", 1280, 720},
        {"1", "1.0", 800, 600},
    };
    const Vector3 points[] = {
        {0.0f, 0.0f, 0.0f}, {30.0f, -12.0f, 0.0f}, {-55.0f, 80.0f, 0.0f}, {10.0f, 10.0f, 25.0f}, {-4.0f, 90.0f, 7.0f}};
    for (const Case& c : cases) {
        // Settings, screen size and zoom all come before placeCamera, which hands the current zoom
        // to the camera. A later change would leave the camera on the previous case.
        setVar("r_overheadView", c.overhead);
        setVar("zoom", c.zoom);
        graphics->setScreenSize(c.width, c.height);
        graphics->setZoom(std::stof(c.zoom));
        placeCamera();
        const Position player = client->getPlayerPosition();
        for (const Vector3& offset : points) {
            // x and y are relative to the player, but the height is taken as it stands.
            const Position3 at(player.level, Vector3(player.x + offset.x, player.y + offset.y, offset.z));
            // Heights are lifted by the flat view's one ratio, which is the camera's only at its usual slope.
            if (offset.z != 0.0f && c.overhead[0] == '1')
                continue;
            const Vector2 drawn = graphics->worldToScreen(Vector3(at.x, at.y, at.z));
            const Vector2 shown = client->worldToScreenWithHeight(at, true);
            EXPECT_NEAR(shown.x, drawn.x, 0.01f) << c.overhead << " " << c.zoom << " " << offset.x << "," << offset.y;
            EXPECT_NEAR(shown.y, drawn.y, 0.01f) << c.overhead << " " << c.zoom << " " << offset.x << "," << offset.y;
            // One screen point can show many points at different heights, so only those at height
            // 0 can be expected to map back to their own offset.
            if (offset.z != 0.0f)
                continue;
            // The result is relative to the player, which is why it is compared with offset and
            // not with at.
            const Vector2 back = client->screenToWorldOffset(shown.x, shown.y, true, false);
            EXPECT_NEAR(back.x, offset.x, 0.01f) << c.zoom;
            EXPECT_NEAR(back.y, offset.y, 0.01f) << c.zoom;
        }
    }
}

TEST_F(ClientViewTest, ThePerspectiveViewMapsAGroundPointBackToItself)
{
    setVar("r_perspectiveView", "1");
    graphics->setScreenSize(1024, 768);
    {
        GLRecorder quiet;
        // The viewport is given the same 1024 by 768 as the screen size. The block ends this
        // recorder before placeCamera opens its own.
        graphics->setViewport(0.0f, 0.0f, 1024.0f, 768.0f, true);
    }
    placeCamera();
    const Position player = client->getPlayerPosition();
    // Only the round trip is checked here, not the drawn position. The first offset is the
    // player's own spot, the others lie to both sides of it.
    for (const Vector2 offset : {Vector2(0.0f, 0.0f), Vector2(20.0f, 5.0f), Vector2(-35.0f, 40.0f)}) {
        const Position at = player + offset;
        const Vector2 shown = client->worldToScreen(at, true, false);
        const Vector2 back = client->screenToWorldOffset(shown.x, shown.y, true, false);
        EXPECT_NEAR(back.x, offset.x, 0.05f) << offset.x << "," << offset.y;
        EXPECT_NEAR(back.y, offset.y, 0.05f) << offset.x << "," << offset.y;
    }
}

}  // namespace
}  // namespace quellmoor_test
