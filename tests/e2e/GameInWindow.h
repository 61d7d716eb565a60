#pragma once
// The whole program in the test's process, on a display of its own: start-up
// as the program's entry runs it, then frames, with the player's input
// pushed into the platform's event queue as a window system delivers it.
// The game can be looked at on both sides: the server's entities and the
// client's replicas, the interface's menus, and pictures of the window.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "game/Game.h"
#include "net/GameServer.h"
#include "platform/InputSystem.h"
#include "platform/StartUp.h"
#include "platform/linux/WindowShell.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "tests/TestPaths.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/PictureCompare.h"
#include "tests/world/OpenGround.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace quellmoor_test {

class GameInWindowTest : public ::testing::Test {
protected:
    // Where "New game" stands on the main menu, in the 640 by 480 interface space.
    static constexpr float newGameX = 320.0f, newGameY = 216.0f;
    // Set before start() by a test that listens.
    bool withSound = false;

    void SetUp() override
    {
        if (!onPath("Xvfb") || !onPath("xwd"))
            GTEST_SKIP() << "needs Xvfb and xwd";
        display_ = std::make_unique<OwnDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_->name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        char pattern[] = "/tmp/quellmoor-game-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dataHome_ = pattern;
        setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
        oldFolder_ = std::filesystem::current_path();
    }

    void TearDown() override
    {
        if (started_) {
            shutDown(false);
            SDL_Quit();
        }
        if (!oldFolder_.empty())
            std::filesystem::current_path(oldFolder_);
        if (!dataHome_.empty())
            std::filesystem::remove_all(dataHome_);
        display_.reset();
    }

    // The program as its entry starts it, from a folder holding Assets/ and User/.
    void start(const std::filesystem::path& folder = quellmoor_test::sourceDir())
    {
        std::filesystem::current_path(folder);
        // Most of these tests look and click, and sound is heard by its own
        // test: without it no audio threads outlive the game into the leak
        // check at exit.
        if (!withSound) {
            const std::filesystem::path user = std::filesystem::path(dataHome_) / "Quellmoor/User";
            std::filesystem::create_directories(user);
            std::ofstream(user / "user.cfg", std::ios::app) << "\ns_initSound 0\n";
        }
        SDL_Init(SDL_INIT_EVENTS);
        startUp(nullptr, nullptr);
        started_ = true;
        // The pointer is drawn by the game; the window is never the active
        // one on a display without a window manager, and the game goes on.
        run("setUserVar ui_hardwareCursor 0");
        run("setUserVar pauseWhenInactive 0");
    }

    // The creation screen's name field, its covenant's name field and "Create", in the same space.
    static constexpr float nameFieldX = 530.0f, nameFieldY = 141.0f;
    static constexpr float covenantFieldX = 110.0f, covenantFieldY = 361.0f;
    static constexpr float createX = 530.0f, createY = 215.0f;

    // The creation screen's class drop-down and its rows (one class a row).
    static constexpr float classBoxX = 110.0f, classBoxY = 142.0f, classRowHeight = 20.0f;

    // Clicks into a text field and types letters and digits.
    void typeInto(float x, float y, const char* text)
    {
        click(Vector2(x, y));
        frames(2);
        for (const char* c = text; *c; ++c) {
            const bool upper = *c >= 'A' && *c <= 'Z';
            if (upper)
                key(SDL_SCANCODE_LSHIFT, true);
            if (*c >= 'a' && *c <= 'z')
                tap(SDL_Scancode(SDL_SCANCODE_A + (*c - 'a')));
            else if (upper)
                tap(SDL_Scancode(SDL_SCANCODE_A + (*c - 'A')));
            else if (*c >= '1' && *c <= '9')
                tap(SDL_Scancode(SDL_SCANCODE_1 + (*c - '1')));
            if (upper)
                key(SDL_SCANCODE_LSHIFT, false);
        }
        frames(2);
    }

    // From the main menu, "New game", then on the creation screen the class of
    // the given row, the name and the covenant's name typed (letters and digits) and "Create".
    bool createCharacter(const char* name, int classRow = 0, const char* covenant = "Moorwatch")
    {
        if (!framesUntil([] { return menuShown("Main"); }, 200))
            return false;
        click(Vector2(newGameX, newGameY));
        if (!framesUntil([] { return menuShown("CharacterCreation"); }, 60))
            return false;
        if (classRow > 0) {
            click(Vector2(classBoxX, classBoxY));
            frames(2);
            click(Vector2(classBoxX, classBoxY + classRowHeight * float(classRow + 1) - 2.0f));
            frames(2);
        }
        typeInto(nameFieldX, nameFieldY, name);
        typeInto(covenantFieldX, covenantFieldY, covenant);
        click(Vector2(createX, createY));
        return true;
    }

    // From the main menu, "New game" with a new character; true once both sides hold the player.
    // The name is the one a game without a chosen name had, so pictures of earlier runs hold.
    bool newGame(const char* name = "Player")
    {
        if (!createCharacter(name))
            return false;
        if (!framesUntil(inGame, 900))
            return false;
        // The join settles: the player's replica stands where the server put it.
        frames(20);
        return true;
    }

    static void run(const String& line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    // One frame as the program's loop runs it: the platform's events, then the frame.
    static void frame()
    {
        WindowShell::pumpEvents();
        runFrame();
    }

    static bool framesUntil(const std::function<bool()>& done, int maxFrames)
    {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            frame();
        }
        return done();
    }

    static void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }

    // The server's clock: the time its ticks have run, in seconds. What
    // happens in the world (a blow, a walk, a fight) takes game time, and
    // the frames that bring it come at whatever pace the machine draws.
    static double gameSeconds()
    {
        const GameServer* server = GameServer::instance();
        return server ? double(server->getSimulatedMs()) / 1000.0 : 0.0;
    }

    // Frames until done, or until the server's clock has run that many
    // seconds. The frames are bounded too, far past any pace a machine
    // draws at, so that a server that stopped ticking ends the wait.
    static bool gameSecondsUntil(const std::function<bool()>& done, double seconds)
    {
        constexpr double mostFramesAGameSecond = 600.0;
        const double end = gameSeconds() + seconds;
        const int maxFrames = int(seconds * mostFramesAGameSecond) + 1;
        for (int i = 0; i < maxFrames && gameSeconds() < end; ++i) {
            if (done())
                return true;
            frame();
        }
        return done();
    }

    // The world's hour set on the server; once the client has it, the level's
    // light is set to it at once instead of fading there over half a minute.
    static void setHour(float hours)
    {
        Game::instance()->clock.timeOfDay = hours;
        framesUntil([hours] { return std::fabs(GameClient::instance()->getTimeOfDay() - hours) < 0.1f; }, 40);
        GameClient::instance()->fadeAmbientColor(Color(-1.0f, -1.0f, -1.0f), 0.0f, 0.0f);
        frame();
    }

    // ---- input through the platform's event queue

    static SDL_Window* window() { return static_cast<SDL_Window*>(GraphicsSystem::instance()->getWindowHandle()); }

    static void toWindow(const Vector2& ui, int& x, int& y)
    {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window(), &width, &height);
        x = int(std::lround(ui.x * float(width) / float(InputSystem::screenWidth)));
        y = int(std::lround(ui.y * float(height) / float(InputSystem::screenHeight)));
    }

    static void moveTo(const Vector2& ui)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(window());
        toWindow(ui, event.motion.x, event.motion.y);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void button(const Vector2& ui, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(window());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        toWindow(ui, event.button.x, event.button.y);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // The pointer goes there, rests a frame, and the left button goes down and up a frame apart.
    static void click(const Vector2& ui)
    {
        moveTo(ui);
        frame();
        button(ui, true);
        frame();
        button(ui, false);
        frame();
    }

    // The middle of a menu's widget, in the interface space that clicks take.
    static Vector2 centreOf(const char* menu, const char* widget)
    {
        UIWidget* w = UISystem::instance()->findWidgetInMenu(menu, widget);
        EXPECT_NE(w, nullptr) << menu << "/" << widget;
        return w ? w->getScreenPosition(false) + w->getSize() * 0.5f : Vector2();
    }

    static void clickWidget(const char* menu, const char* widget)
    {
        click(centreOf(menu, widget));
        frames(4);
    }

    // What the widget's text sources give now, before translation.
    static String widgetText(const char* menu, const char* widget)
    {
        UIWidget* w = UISystem::instance()->findWidgetInMenu(menu, widget);
        return w ? w->getTextSourceListText() : String();
    }
    // The translated text a text panel shows, non-empty once laid out.
    static bool widgetShowsText(const char* menu, const char* widget)
    {
        const UIWidget* w = UISystem::instance()->findWidgetInMenu(menu, widget);
        return w && !w->getWideText().empty();
    }

    static void key(SDL_Scancode code, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(window());
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void tap(SDL_Scancode code)
    {
        key(code, true);
        frame();
        key(code, false);
        frame();
    }

    // ---- the game on both sides

    static bool menuShown(const char* name)
    {
        UIMenu* menu = UISystem::instance()->findMenu(name);
        return menu && menu->isVisible();
    }

    static Player* serverPlayer()
    {
        Game* game = Game::instance();
        return game ? dynamic_cast<Player*>(game->getSaveLocalPlayer()) : nullptr;
    }

    static PlayerClient* clientPlayer() { return ClientFrontEnd::instance()->getPlayer(); }

    static EntityClient* replica(int entityNumber) { return GameClient::instance()->getEntity(entityNumber); }

    static Vector2 onScreen(const Position& place)
    {
        return ClientFrontEnd::instance()->worldToScreen(place, true, false);
    }

    // Rests the pointer on an entity until the client has it under the
    // pointer, and gives where the pointer rests: a loaded machine draws few
    // frames, and a press before the pointer's pick is a walk to the ground.
    static Vector2 restPointerOn(int entityNumber)
    {
        Vector2 at;
        for (int tries = 0; tries < 10 && replica(entityNumber); ++tries) {
            at = onScreen(replica(entityNumber)->getPosition());
            moveTo(at);
            frames(3);
            if (ClientFrontEnd::instance()->getHoverEntity() == replica(entityNumber))
                break;
        }
        return at;
    }

    static bool onTheView(const Vector2& ui)
    {
        // Above the interface bar along the bottom.
        return ui.x > 10.0f && ui.x < 630.0f && ui.y > 10.0f && ui.y < 410.0f;
    }

    static bool inGame()
    {
        PlayerClient* player = clientPlayer();
        return ClientFrontEnd::instance()->isInGame() && player && player->getServerEntity() && serverPlayer();
    }

    // Open ground near a place, so that a test does not depend on where the world puts things.
    static bool findOpenGround(const Position& from, const Vector2& offset, Position& out)
    {
        return quellmoor_test::findOpenGround(from, offset, clientPlayer() ? clientPlayer()->radius : 0.5f, out);
    }

    // Where the town meets a wild level above ground: the middle of the way
    // through a side (the passage's block of a walled side, the middle of an
    // open one), in the town's coordinates.
    struct TownEdge {
        int wild = -1;
        Vector2 edge;
        // Away from the town into the wild, and along the side.
        Vector2 outward;
        Vector2 along;

        // A cell's place that far inside the town, for a player to stand on.
        Position inside(float depth) const
        {
            Position place(0, edge - outward * depth);
            place.snapToGrid();
            return place;
        }
        Position beyond(float distance) const { return Position(0, edge + outward * distance); }
    };

    // The first side of the town open to a wild level above ground (that the test accepts, when given).
    static bool findTownEdge(TownEdge& found, const std::function<bool(const Level&)>& accept = nullptr)
    {
        World* world = World::instance();
        const Level* town = world->getLevel(0);
        if (!town)
            return false;
        const float width = worldGrid().levelWidth;
        const float height = worldGrid().levelHeight;
        for (int side = 0; side < levelSideCount; ++side) {
            const LevelEdgeType type = town->getSideEdgeType(side);
            const int wild = town->getConnectedLevel(World::getDirectionOfEdge(side));
            const Level* level = world->getLevel(wild);
            if (!level || level->area == town->area || level->isDungeon ||
                (type != LevelEdgeType::Bottleneck && type != LevelEdgeType::Open) || (accept && !accept(*level)))
                continue;
            const bool across = side == levelSideTop || side == levelSideBottom;
            const float span = across ? width : height;
            const float blocks = float(across ? Level::getBlocksPerRow() : Level::getBlocksPerColumn());
            const float along = type == LevelEdgeType::Bottleneck
                                    ? (float(town->getBottleneckPosition(side)) + 0.5f) * span / blocks
                                    : span / 2.0f;
            const Vector2 edge[levelSideCount] = {{along, height}, {0.0f, along}, {width, along}, {along, 0.0f}};
            const Vector2 outward[levelSideCount] = {{0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}};
            found.wild = wild;
            found.edge = edge[side];
            found.outward = outward[side];
            found.along = Vector2(outward[side].y, outward[side].x);
            return true;
        }
        return false;
    }

    // A monster of the type made as the spawn system makes one, placed on open
    // ground near a place; once the client shows it, or null after a failure.
    // It carries no enhancements: a quick-footed or hardy one would change
    // what the test measures from run to run.
    static Actor* monsterNear(const char* typeName, const Position& from, const Vector2& offset)
    {
        MonsterType* type = GameRules::instance()->findMonsterType(typeName);
        if (!type) {
            ADD_FAILURE() << "no monster type " << typeName;
            return nullptr;
        }
        Actor* monster = SpawnedMonster::actorOf(
            SpawnSystem::instance()->createMonster(type, MonsterRarity::Common, 1, false, true, false));
        if (!monster) {
            ADD_FAILURE() << "the spawn system made no " << typeName;
            return nullptr;
        }
        Position place;
        if (!findOpenGround(from, offset, place) || !monster->placeInWorld(place, false)) {
            ADD_FAILURE() << "no place for the " << typeName;
            delete monster;
            return nullptr;
        }
        const int number = monster->entityNumber;
        if (!framesUntil([&] { return replica(number) != nullptr; }, 40)) {
            ADD_FAILURE() << "the monster never showed";
            return nullptr;
        }
        return monster;
    }

    // A picture of the window taken from outside.
    bool pictureOfWindow(Picture& window) const
    {
        const std::string path = (dataHome_ / "screen.xwd").string();
        WindowBox box;
        return std::system(("xwd -root -silent -out '" + path + "'").c_str()) == 0 &&
               readWindow(readProgramFile(path), window, box);
    }

    std::filesystem::path dataHome_;

private:
    SavedVariable savedDisplay_{"DISPLAY"};
    SavedVariable savedWayland_{"WAYLAND_DISPLAY"};
    SavedVariable savedDataHome_{"XDG_DATA_HOME"};
    std::unique_ptr<OwnDisplay> display_;
    std::filesystem::path oldFolder_;
    bool started_ = false;
};

}  // namespace quellmoor_test
