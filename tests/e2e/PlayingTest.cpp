// The whole program in this process, on a display of its own: start-up as
// the program's entry runs it, then frames, with the player's input pushed
// into the platform's event queue as a window system would deliver it
// (pointer moves, button presses, keys). The game is checked on both sides:
// the server's entities and the client's replicas, the interface's menus and
// the files in the user folder.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "covenants/Covenant.h"
#include "covenants/PlayerCovenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DebugSystem.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "game/WorldFileName.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "platform/InputSystem.h"
#include "platform/StartUp.h"
#include "platform/linux/WindowShell.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "tests/TestPaths.h"
#include "tests/e2e/GameInWindow.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "world/World.h"

namespace {

namespace fs = std::filesystem;

// Where the starter menus' entries stand in the 640 by 480 interface space.
const Vector2 mainResume(320.0f, 261.0f);
const Vector2 inGameSaveAndExit(320.0f, 252.0f);

class PlayingTest : public quellmoor_test::GameInWindowTest {
protected:
    std::string log() const { return quellmoor_test::readProgramFile((dataHome_ / "Quellmoor/User/log.txt").string()); }

    // From the main menu, "New game", then a click on open ground walks the player there.
    // Returns the distance walked on the server.
    float newGameAndWalk()
    {
        if (!newGame()) {
            ADD_FAILURE() << "no game after New game";
            return 0.0f;
        }
        Player* player = serverPlayer();
        const Position start = player->position;
        Position goal;
        if (!findOpenGround(start, Vector2(5.0f, 0.0f), goal)) {
            ADD_FAILURE() << "no open ground near the start";
            return 0.0f;
        }
        click(onScreen(goal));
        // The click's pixel is a world unit or more across the ground: the walk ends near the goal.
        framesUntil([&] { return player->position.getDistanceTo(goal) < 1.5f; }, 200);
        EXPECT_LT(player->position.getDistanceTo(goal), 3.0f) << "the server's player did not walk to the click";
        EXPECT_LT(player->position.getDistanceTo(goal), start.getDistanceTo(goal) - 2.0f);
        frames(10);
        EXPECT_LT(clientPlayer()->getPosition().getDistanceTo(player->position), 1.0f)
            << "the client's player stands where the server's does";
        return player->position.getDistanceTo(start);
    }

    // A key for each character: letters (capitals with the left Shift held), digits and blanks.
    static void typeText(const std::string& text)
    {
        for (char c : text) {
            const bool capital = c >= 'A' && c <= 'Z';
            SDL_Scancode code = SDL_SCANCODE_SPACE;
            if (c >= 'a' && c <= 'z')
                code = SDL_Scancode(SDL_SCANCODE_A + (c - 'a'));
            else if (capital)
                code = SDL_Scancode(SDL_SCANCODE_A + (c - 'A'));
            else if (c >= '1' && c <= '9')
                code = SDL_Scancode(SDL_SCANCODE_1 + (c - '1'));
            else if (c == '0')
                code = SDL_SCANCODE_0;
            if (capital)
                key(SDL_SCANCODE_LSHIFT, true);
            tap(code);
            if (capital)
                key(SDL_SCANCODE_LSHIFT, false);
        }
        frame();
    }
};

TEST_F(PlayingTest, NewGameWalkFightLootSaveAndResume)
{
    start();
    // "New game" on the main menu starts the server's world and joins it; a click on the ground walks.
    EXPECT_GT(newGameAndWalk(), 2.0f);
    ASSERT_TRUE(inGame());
    EXPECT_FALSE(menuShown("Main"));
    EXPECT_TRUE(menuShown("GameHud"));
    Player* player = serverPlayer();
    const uint32_t worldSeed = World::instance()->getSeed();
    DatabaseEntry* breadEntry = Database::instance()->getEntry("FoodBread");
    ASSERT_NE(breadEntry, nullptr);
    // Bread stacks: what counts is how much a player carries.
    auto carriedBread = [&](const InventoryBase* inventory) {
        int total = 0;
        for (int g = 0; inventory && g < InventoryBase::getNumGroups(); ++g)
            for (int s = 0; s < inventory->getNumSlots(g); ++s)
                if (const ItemBase* item = inventory->getItem(g, s); item && item->getEntry() == breadEntry)
                    total += item->count;
        return total;
    };

    // ---- A monster next to the player: clicks on it attack until it dies.
    {
        const int xpBefore = player->getStat(CharacterStat::Xp);
        Actor* monster = monsterNear("MonsterFenHoundWhelp", player->position, Vector2(1.5f, 0.0f));
        ASSERT_NE(monster, nullptr);
        const int number = monster->entityNumber;
        const SafePtr<Entity> alive(monster);
        const int fullHealth = monster->health;
        ASSERT_GT(fullHealth, 0);

        int lowestSeen = fullHealth;
        int clicks = 0;
        for (; clicks < 60 && alive.get() && !monster->isDead(); ++clicks) {
            EntityClient* target = replica(number);
            if (!target)
                break;
            click(onScreen(target->getPosition()));
            for (int i = 0; i < 10 && alive.get(); ++i) {
                frame();
                if (alive.get())
                    lowestSeen = std::min(lowestSeen, monster->health);
            }
        }
        EXPECT_LT(lowestSeen, fullHealth) << "the monster took no damage in " << clicks << " clicks";
        EXPECT_TRUE(!alive.get() || monster->isDead()) << "the monster did not die in " << clicks << " clicks";
        // Experience for the kill on the server, and the client's sheet follows.
        framesUntil([&] { return clientPlayer()->getStat(CharacterStat::Xp) > xpBefore; }, 40);
        EXPECT_GT(player->getStat(CharacterStat::Xp), xpBefore);
        EXPECT_EQ(clientPlayer()->getStat(CharacterStat::Xp), player->getStat(CharacterStat::Xp));
        EXPECT_TRUE(player->isAlive()) << "a whelp does not kill a new warrior";
    }

    // ---- An item on the ground: a click on it picks it up.
    {
        auto carried = [&] { return carriedBread(player->getInventory()); };
        // A new character sets out with a satchel, so the bread has somewhere to go.
        ASSERT_GT(player->getInventory()->getNumSlots(int(InventoryGroupIndex::Bag1)), 0) << "the starting satchel";
        const int carriedBefore = carried();
        Item* bread = Item::createFromEntry(breadEntry);
        ASSERT_NE(bread, nullptr);
        Position place;
        ASSERT_TRUE(findOpenGround(player->position, Vector2(0.0f, 2.5f), place));
        ItemGround* ground = ItemGround::create(place, bread, true, false, false, false);
        ASSERT_NE(ground, nullptr);
        const int number = ground->entityNumber;
        const SafePtr<Entity> onGround(ground);
        // A ground item can be picked once its replica has faded in.
        ASSERT_TRUE(framesUntil([&] { return replica(number) && replica(number)->getAlpha() > 0.99f; }, 400));
        click(onScreen(replica(number)->getPosition()));
        framesUntil([&] { return !onGround.get(); }, 200);
        EXPECT_FALSE(onGround.get()) << "the bread is still on the ground";
        EXPECT_EQ(carried(), carriedBefore + 1) << "the bread is not in the player's inventory";
        frames(10);
        EXPECT_EQ(replica(number), nullptr) << "the client still shows the bread on the ground";
    }

    // What the character has become, to be found again after Resume.
    const int xpSaved = player->getStat(CharacterStat::Xp);
    const int levelSaved = player->getStat(CharacterStat::Level);
    const int breadSaved = carriedBread(player->getInventory());
    const Position placeSaved = clientPlayer()->getPosition();
    ASSERT_GT(breadSaved, 0);

    // ---- Escape opens the in-game menu; "Save and exit" saves and goes back to the main menu.
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(menuShown("InGameMenu"));
    click(inGameSaveAndExit);
    frames(5);
    EXPECT_TRUE(menuShown("Main"));
    EXPECT_FALSE(menuShown("InGameMenu"));
    EXPECT_FALSE(ClientFrontEnd::instance()->isInGame());
    EXPECT_EQ(serverPlayer(), nullptr) << "the server still holds the player";
    const fs::path worldFile = dataHome_ / "Quellmoor/User" / worldFileName(localPlayerName()).c_str();
    ASSERT_TRUE(fs::exists(worldFile)) << worldFile;
    EXPECT_GT(fs::file_size(worldFile), 100u);
    const fs::path characterFile = dataHome_ / "Quellmoor/User" /
                                   PlayerClient::getCharacterFileName(localPlayerName()).c_str();
    ASSERT_TRUE(fs::exists(characterFile)) << characterFile;

    // ---- "Resume" goes on in the saved world with the same character.
    click(mainResume);
    ASSERT_TRUE(framesUntil(inGame, 900))
        << "no game after Resume of \"" << UserVarSystemBase::instance()->getString("resumeGameChar").c_str() << "\"";
    EXPECT_EQ(World::instance()->getSeed(), worldSeed) << "Resume made a new world";
    EXPECT_FALSE(menuShown("Main"));
    EXPECT_TRUE(clientPlayer()->loadedFromFile) << "Resume made a new character";
    Player* resumed = serverPlayer();
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(resumed->getStat(CharacterStat::Xp), xpSaved);
    EXPECT_EQ(resumed->getStat(CharacterStat::Level), levelSaved);
    EXPECT_EQ(carriedBread(resumed->getInventory()), breadSaved) << "the bread is not back in the satchel";
    EXPECT_EQ(clientPlayer()->getStat(CharacterStat::Xp), xpSaved);
    EXPECT_LT(resumed->position.getDistanceTo(placeSaved), 1.5f) << "the character is not where it was saved";
}

// A new game from the menu meets the world's covenants: the computer-run ones
// the rules ask for, each mirrored on the client under its own name, and the
// player's own covenant under the name typed on the creation screen.
TEST_F(PlayingTest, ANewGameMeetsTheComputerCovenantsAndItsOwn)
{
    start();
    // The starter rules still play without covenants; the starter content has them.
    GameRules::instance()->UsingCovenants = true;
    ASSERT_TRUE(createCharacter("Player", 0, "Moorwatch"));
    ASSERT_TRUE(framesUntil(inGame, 900)) << "no game with covenants on";
    frames(20);

    Game* game = Game::instance();
    GameRules* rules = GameRules::instance();
    int computerRun = 0;
    for (int i = 0; i < game->getCovenants().count(); ++i)
        if (Covenant* covenant = game->getCovenants().get(i); covenant && !covenant->playerControlled())
            ++computerRun;
    EXPECT_GE(computerRun, rules->MinAiCovenants);
    EXPECT_LE(computerRun, rules->MaxAiCovenants);

    GameClient* client = GameClient::instance();
    ASSERT_TRUE(framesUntil([&] { return client->getCovenantCount() == game->getCovenants().count(); }, 100))
        << client->getCovenantCount() << " covenants on the client, " << game->getCovenants().count() << " in the game";
    for (int i = 0; i < game->getCovenants().count(); ++i) {
        CovenantClient* replica = client->getCovenant(i, false);
        ASSERT_NE(replica, nullptr) << "no replica of covenant " << i;
        EXPECT_FALSE(replica->getName().empty()) << i;
        EXPECT_EQ(replica->getName(), game->getCovenants().get(i)->getName()) << i;
    }

    Player* player = serverPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->getPlayerCovenant(), nullptr) << "the player leads no covenant";
    EXPECT_EQ(player->getPlayerCovenant()->getName(), String("Moorwatch"));
    PlayerCovenantClient* own = ClientFrontEnd::instance()->getPlayerCovenant();
    ASSERT_NE(own, nullptr) << "no replica of the player's covenant";
    EXPECT_EQ(own->getName(), String("Moorwatch"));
}
// The console key opens the panel over the top half of the screen; typed
// lines run, history and Tab completion work, the view scrolls back, and
// while it is open the keys and the clicks inside it go to no one else.
TEST_F(PlayingTest, TheConsoleOpensOnScreenAndRunsTypedLines)
{
    start();
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    DebugSystem* console = DebugSystem::instance();
    ClientFrontEnd* client = ClientFrontEnd::instance();
    ASSERT_FALSE(console->isShown());

    tap(SDL_SCANCODE_GRAVE);
    ASSERT_TRUE(console->isShown());
    EXPECT_TRUE(client->hasKeyHandler()) << "the open console takes the keys";

    typeText("setUserVar consoleTyped 42");
    EXPECT_EQ(console->getInputLine(), String("setUserVar consoleTyped 42"));
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(UserVarSystemBase::instance()->getString("consoleTyped"), String("42"));
    EXPECT_TRUE(console->getInputLine().empty());
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(console->getInputLine(), String("setUserVar consoleTyped 42")) << "Up recalls the last line";
    tap(SDL_SCANCODE_DOWN);
    EXPECT_TRUE(console->getInputLine().empty());

    // Tab offers the first command that begins with the typed text; Enter runs it.
    typeText("printco");
    tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(console->getCompletion(), String("printcommands"));
    tap(SDL_SCANCODE_RETURN);
    EXPECT_NE(log().find("quit - Quits the game"), std::string::npos) << "printcommands did not run";

    // The command list is longer than the panel: Page Up looks back, End returns to the newest line.
    ASSERT_GT(console->getConsoleLines().size(), size_t(DebugSystem::visibleLines));
    tap(SDL_SCANCODE_PAGEUP);
    EXPECT_EQ(console->getScrollBack(), 10);
    run("help");  // a new line keeps the view where it was
    EXPECT_EQ(console->getScrollBack(), 10);
    tap(SDL_SCANCODE_END);
    EXPECT_EQ(console->getScrollBack(), 0);

    // A click inside the panel goes no further: "New game" lies under it.
    click(Vector2(newGameX, newGameY));
    frames(5);
    EXPECT_TRUE(menuShown("Main")) << "a click through the console started a game";
    EXPECT_FALSE(client->isActive());

    tap(SDL_SCANCODE_GRAVE);
    EXPECT_FALSE(console->isShown());
    EXPECT_FALSE(client->hasKeyHandler());
    // Closed, the same click reaches the menu, and the new character's game starts.
    ASSERT_TRUE(createCharacter("Player"));
    EXPECT_TRUE(framesUntil(inGame, 900)) << "no game after New game with the console closed";
}

// Damaged or missing files on the way to a game cost a line in the log each,
// and the game still starts and walks.
struct DamageCase {
    const char* name;
    std::function<void(const fs::path& assets)> damage;
    std::string logged;
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedPlayingTest : public PlayingTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPlayingTest, TheGameStillPlaysAndTheLogSaysWhy)
{
    const fs::path base = dataHome_ / "game";
    fs::create_directories(base);
    fs::copy(fs::path(quellmoor_test::sourceDir()) / "Assets", base / "Assets", fs::copy_options::recursive);
    fs::copy(fs::path(quellmoor_test::sourceDir()) / "User", base / "User", fs::copy_options::recursive);
    GetParam().damage(base / "Assets");
    start(base);
    EXPECT_GT(newGameAndWalk(), 2.0f);
    EXPECT_NE(log().find(GetParam().logged), std::string::npos) << GetParam().logged << " not in:\n" << log();
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const DamageCase damageCases[] = {
    // An interface texture is asked for under the shader system's texture
    // extension (".rtx" or ".ctx" by the graphics settings) and read from the
    // ".tga" when there is none: neither is there.
    {"MissingTexture", [](const fs::path& a) { fs::remove(a / "Textures/UI/panel.tga"); },
     "Couldn't find Textures/UI/panel."},
    {"ModelThatFailsItsChecks",
     // The skeleton every character's model shares, the player's too.
     [](const fs::path& a) { writeBytes(a / "Models/Characters/figure.mds", "abc"); },
     "figure.mds: shorter than its header"},
    {"MissingFont", [](const fs::path& a) { fs::remove(a / "Fonts/small.fnt"); }, "Couldn't find Fonts/small.fnt"},
    {"UnreadableMenuFile",
     [](const fs::path& a) { writeBytes(a / "UI/Options.mnu", std::string("\x89\x01{{\0\xff\n}", 8)); },
     "Menu UI/Options.mnu is damaged and was not loaded"},
};

INSTANTIATE_TEST_SUITE_P(Damage, DamagedPlayingTest, ::testing::ValuesIn(damageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
