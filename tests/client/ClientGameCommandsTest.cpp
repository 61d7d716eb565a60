// The client game's command table against the real game server of this
// process: the registration order and flags, the server's notifications
// and what a server's line may not do, the request lines, and a kill, a
// level-up and a picked-up item reaching the player's message log.

#include <gtest/gtest.h>

#include <cmath>

#include "client/ClientCommands.h"
#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Hit.h"
#include "entities/Player.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "quests/QuestRecord.h"
#include "tests/client/GameStateRecord.h"
#include "tests/client/LocalSession.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/render/GraphicsSystemFake.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"
#include "world/Level.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Counts the log lines that contain the text anywhere. find gives an index or -1, so a match at
// position 0 counts too, and a line holding the text twice still counts once.
int countLines(const CapturedLog& log, const char* text)
{
    int count = 0;
    for (const CapturedLog::Line& line : log.lines)
        count += line.text.find(text) >= 0 ? 1 : 0;
    return count;
}

// What the hooks were asked, one line per call.
struct HookRecord {
    // Kept in the order the hooks ran. The notification test joins the entries to compare that
    // order, and several tests clear the array between cases so that a case sees its own calls
    // alone.
    Array<String> calls;
    // Matches a whole entry, not a part of one: "kill 4" is not found in "kill 42". Tests that
    // know just the start of an entry search calls themselves.
    bool has(const String& call) const { return calls.find(call) >= 0; }
};

// Fixture that runs a game server and its client in one process. Tests act on the server's player,
// run client commands or feed server lines by hand, then look at three outlets: the recorded hook
// calls, the text events of the graphics fake and the client's queue of outgoing lines.
class ClientGameCommandsTest : public ::testing::Test, protected LocalSession {
protected:
    // Starts the session first, because the client game, the user variables and the hooks used
    // afterwards belong to it. If startSession reports anything, the assertion leaves SetUp before
    // game is fetched, and the pointer stays null.
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 11u;
        // An item that tells its finder, as pickup texts do.
        setup.extraText = "TestTrophy\n{\n    Base Sword1-Crude\n    PickupText PickedUpX\n}\n";
        // startSession returns a list of strings, which has to be empty for the test to go on. The
        // callback lets it install the graphics fake from within its own start-up sequence.
        ASSERT_EQ(startSession(setup, "Tester",
                               [this] {
                                   // One assignment both installs the fake and keeps a pointer of
                                   // its concrete type, which the tests need for calls such as
                                   // findTextEvent and clearTextEvents.
                                   GraphicsSystem::setInstance(graphics = new GraphicsSystemFake());
                                   graphics->registerCommands();
                               }),
                  std::vector<std::string>());
        game = GameClient::instance();
        // The test's window is never the active one.
        UserVarSystemBase::instance()->setString("pauseWhenInactive", "0");
        // Done last in SetUp, so a test that wants other behaviour replaces single hooks or calls
        // installReplicaHooks afterwards.
        installRecordingHooks();
    }

    void TearDown() override { stopSession(); }

    // Each hook writes its arguments in a fixed text form, and the tests compare that text
    // exactly, so a changed format here breaks expectations all over the file. The lambdas hold a
    // reference to record.calls, which lives as long as the fixture; clearing the array keeps that
    // reference good.
    void installRecordingHooks()
    {
        ClientGameHooks& h = game->hooks();
        Array<String>& calls = record.calls;
        h.addDamageText = [&calls](int e, const String& t) {
            calls.push_back(formatString("damage %d %s", e, t.c_str()));
        };
        h.startTimer = [&calls](int e, float s, int t) {
            calls.push_back(formatString("timer %d %.2f %d", e, double(s), t));
        };
        // One decimal is kept, so a y of 30.25 is recorded as 30.2: the value is an exact tie and
        // rounds to the even digit. The warp case expects just that text.
        h.warpTo = [&calls](const Position& p) {
            calls.push_back(formatString("warpTo %d %.1f %.1f", p.level, double(p.x), double(p.y)));
        };
        h.setFacing = [&calls](int d) { calls.push_back(formatString("facing %d", d)); };
        h.setSkillTimer = [&calls](int t, int s, bool u) {
            calls.push_back(formatString("skill %d %d %d", t, s, u ? 1 : 0));
        };
        h.startItemTimer = [&calls](int i, float s) {
            calls.push_back(formatString("itemTimer %d %.1f", i, double(s)));
        };
        h.addKill = [&calls](int id) { calls.push_back(formatString("kill %d", id)); };
        h.addDeath = [&calls](int id) { calls.push_back(formatString("death %d", id)); };
        h.addJournalEntry = [&calls](const String& t) { calls.push_back("journal " + t); };
        h.popMenu = [&calls](const String& m) { calls.push_back("pop " + m); };
        // Answers true for whatever covenant it is given, after noting the index. The tests read
        // from the note which indices got as far as the hook.
        h.clearIncomingOffer = [&calls](int c) {
            calls.push_back(formatString("clearOffer %d", c));
            return true;
        };
        // An empty file name leaves two spaces in a row, which is why expected entries read "sound
        // 4  %d -1". The repair test still reads these entries after installReplicaHooks, so it
        // depends on this recorder staying in place.
        h.playSound = [&calls](int s, const String& f, int o, int id) {
            calls.push_back(formatString("sound %d %s %d %d", s, f.c_str(), o, id));
        };
    }

    void startGame() { startLocalGame(); }

    // Needs the qualified name: this method hides the base's of the same name, so an unqualified
    // call with an argument would not compile. A false answer means the player did not get into
    // the game within the limit, and callers assert on it before touching player or replica
    // pointers.
    bool frameUntilInGame() { return LocalSession::frameUntilInGame(40); }

    Player* serverPlayer() const { return joinedPlayer(); }

    // A hound put beside the player falls to one blow of it: the hound's
    // entry, or -1 when no hound could be placed.
    int killHoundBeside(Player* player)
    {
        Actor* hound = placeMonsterBesidePlayer("MonsterFenHound", Vector2(1.0f, 0.0f));
        if (!hound)
            return -1;
        // Read before the blow, so the result does not depend on the hound still being there once
        // it is dead.
        const int entry = hound->getEntryId();
        Hit blow;
        // More than the hound's health whatever that is: with 40 health the blow is 1040. The
        // margin leaves room for anything that lowers the damage on its way.
        blow.amount = hound->health + 1000;
        // Names the player as the one who struck, since the tests expect the kill and its
        // experience to be credited to this player.
        blow.source = player;
        CombatSystem::instance()->applyDamage(hound, blow, 0, true, nullptr);
        return entry;
    }

    // Lines as the server's update carries them, each newer than the last.
    void serverLines(std::initializer_list<String> lines)
    {
        // Builds the packet by hand and gives it to the client directly, so no frame is needed and
        // the effect can be checked at once. The order is a flag, the number of lines, then a
        // number and a text for each; the count has to match what follows.
        PackedData packet;
        packet.setBitPacked(true);
        packet.writeBool(true);
        packet.writeInt(int32_t(lines.size()));
        for (const String& line : lines) {
            // Incremented before it is written, so the first line of a test carries 1000001. The
            // counter is a fixture member and keeps rising over several calls within one test.
            packet.writeInt(++lineNumber);
            packet.writeString(line);
        }
        // Writing leaves the position at the end of the packet; reading has to start from the
        // beginning again.
        packet.rewind();
        client->runServerCommands(packet);
    }

    // A server update with nothing but the game state, as the local queue carries it.
    bool applyGameState(bool won, int32_t covenants)
    {
        // Byte-wise packing here, unlike the bit-packed packet of serverLines. The state comes
        // first, and the two closing values are still needed because readUpdate goes on to read
        // removals and entities. Its answer is passed back so that a test can assert the update
        // was accepted.
        PackedData packet;
        packet.setBitPacked(false);
        writeGameState(packet, won, covenants);
        packet.writeBool(false);  // no removals
        packet.writeInt(-1);      // no entities
        packet.rewind();
        return game->readUpdate(packet);
    }

    // Takes a snapshot of the texts in queue order; commands run later do not show in an array
    // already fetched. Tests note the size before a command and compare it afterwards, with no
    // frame between, so that the difference comes from that command.
    Array<String> queued() const
    {
        Array<String> lines;
        for (const ClientSavedCommand& saved : client->getCommandQueue())
            lines.push_back(saved.command);
        return lines;
    }

    // The origin decides what may run: lines typed at the console reach fewer commands than lines
    // from the program. A true answer does not mean something was sent to the server, as
    // "npcRemove 3" is expected to succeed and queue nothing.
    static bool run(const String& line, CommandOrigin origin = CommandOrigin::Program)
    {
        return CommandSystem::instance()->executeCommand(line, origin);
    }

    const TextEventList& events() const { return graphics->getTextEvents(); }

    // Compares the kind exactly but only the start of the text, so a test can leave out arguments
    // that follow, as with "$$NowLevelX~<2@@".
    bool hasEvent(int kind, const char* textStart) const
    {
        for (const TextMessage& event : events().getEvents())
            if (event.kind == kind && event.text.find(textStart) == 0)
                return true;
        return false;
    }

    // Null until the callback in SetUp has run. It is the same object as the installed graphics
    // instance, so clearing its text events here clears them for the client as well.
    GraphicsSystemFake* graphics = nullptr;
    GameClient* game = nullptr;
    HookRecord record;
    int32_t lineNumber = 1000000;
};

// ---------------------------------------------------------------- the table

TEST_F(ClientGameCommandsTest, CommandsAreRegisteredInTheirOrderWithTheirLettersAndFlags)
{
    // One row of the expected table. The letters are compared as text with the registration's
    // argTypes; an empty string stands for a command that declares no arguments.
    struct Expected {
        const char* name;
        const char* letters;
    };
    // The commands in registration order.
    // clang-format off
    const Expected commands[] = {
        {"msg", "dsd"}, {"dipRes", "dd"}, {"calculateSkillLevel", "dd"}, {"reloadCollision", ""},
        {"clearOffer", ""}, {"clearTradeOurSide", ""}, {"chooseGoldAmount", "i"}, {"addGoldToOffer", ""},
        {"chooseInfluenceAmount", "i"}, {"addInfluenceToOffer", ""}, {"chooseCrystalsAmount", "i"},
        {"addCrystalsToOffer", ""}, {"chooseOtherCovenant", "ii"}, {"addAgreementToOffer", ""},
        {"addAdventureToOffer", ""}, {"addItemToOffer", "ii"}, {"addTradeRouteToOffer", "i"}, {"addToOffer", "ii"},
        {"removeFromOffer", "i"}, {"offerTrade", "i"}, {"cancelCurrentTreaty", ""}, {"offerToPlayer", ""},
        {"offerExpired", "i"}, {"updateTrade", ""}, {"finalizeTradeClient", ""}, {"changeMindAboutTrade", ""},
        {"requestTradeClient", ""}, {"cancelTradeRequestClient", ""}, {"acceptTrade", ""}, {"ignoreTrade", ""},
        {"rejectTradeClient", ""}, {"ClientAcceptQuest", ""}, {"ClientDeclineQuest", ""},
        {"ClientSkipPlayerQuest", ""}, {"ClientSkipQuest", ""}, {"ClientIncrementAttribute", "s"},
        {"ClientDecrementAttribute", "s"}, {"War", ""}, {"PrevItemComparision", ""}, {"NextItemComparision", ""},
        {"switchItemSetClient", ""}, {"selectPlayer", ""}, {"dmg", "is"}, {"kill", "d"}, {"death", "d"},
        {"timer", "ifi"}, {"npcRecruit", "b"}, {"npcDirectInvite", ""}, {"npcRemove", "d"},
        {"clientForceFood", "d"}, {"clientForcePotion", "d"}, {"npcDirectRemove", ""}, {"npcDirectKick", ""},
        {"npcEquipment", ""}, {"npcRescue", ""}, {"npcDelivery", ""}, {"npcEscort", ""},
        {"selectPartyMember", "d"}, {"selectClientEntity", "d"}, {"warp", "dff"}, {"warpDir", "d"},
        {"usedSkill", "ddd"}, {"itemTimer", "df"}, {"exportHtml", "s"}, {"exportVbulletin", ""},
        {"emailCharHtml", ""}, {"randomPlayerName", ""}, {"randomPlayerOptions", ""}, {"parseCharacter", ""},
        {"deleteCharacter", ""}, {"updateParsedCharacter", ""}, {"updateNewCharacterClass", "s"},
        {"updateNewCharacterGender", "s"}, {"clearNpcChat", ""}, {"npcChat", "s"}, {"chatClient", "s"},
        {"stopNpcChatSound", ""}, {"selectPrevRecruit", ""}, {"selectNextRecruit", ""},
        {"selectFirstRecruit", ""}, {"nextEnemy", ""}, {"nextEnemyInSight", ""}, {"nextAlly", ""},
        {"startRumorClient", "d"}, {"selectLifestone", "d"}, {"RepairItemMode", "d"}, {"wonGameText", "s"},
        {"nextQuickTip", ""}, {"newUser", ""}, {"loadUser", ""}, {"deleteUser", ""},
        {"deleteUserSaveAdventure", ""}, {"unlock", "s"}, {"adventureWon", ""}, {"adventureLost", ""},
        {"cheat_lock", "s"}, {"selectBestAdventure", "sss"}, {"updateStory", "ss"}, {"playStoryVoice", "sB"},
        {"stopStoryVoice", ""}, {"useCurrentPowerup", ""}, {"pickRandomHybrid", ""}, {"rotateUserSlots", "dd"},
        {"startNewWorld", ""}, {"shake", "ff"}, {"ClientRepairAll", ""}, {"test_checkFiles", ""},
        {"checkUnlocks", ""},
    };
    // clang-format on
    const Array<String> console = {"calculateSkillLevel", "reloadCollision", "exportHtml",      "exportVbulletin",
                                   "emailCharHtml",       "cheat_lock",      "test_checkFiles", "checkUnlocks"};
    // These two declare no letters yet receive lines of varying length, such as "offerToPlayer 0
    // -1 1 2 3", so the command system must not check their arguments and the handlers do it
    // themselves.
    const Array<String> unchecked = {"offerToPlayer", "updateTrade"};
    // Compared as a whole with notificationNames(), so the order counts as well as the content: it
    // follows the order of the table above. A new notification has to be inserted at its place,
    // not appended.
    const Array<String> notifications = {"msg",     "dipRes",    "offerToPlayer", "offerExpired", "updateTrade",
                                         "dmg",     "kill",      "death",         "timer",        "warp",
                                         "warpDir", "usedSkill", "itemTimer",     "npcChat",      "wonGameText",
                                         "unlock",  "shake"};

    using Kind = ClientRegistration::Kind;
    // Holds pointers into the registration table instead of copies, so the loop further down can
    // skip the other kinds and still index commands[] with the same i.
    Array<const ClientRegistration*> registered;
    String kinds;
    for (const ClientRegistration& r : client_commands::registrations()) {
        if (r.kind == Kind::Command)
            registered.push_back(&r);
        // One letter per step: the interleaving of commands, providers, validators and variables.
        const char letter = r.kind == Kind::Command  ? 'c'
                            : r.kind == Kind::Info   ? 'l'
                            : r.kind == Kind::Verify ? 'v'
                                                     : 'u';
        // Adds a letter only when the kind changes, so a run of steps of one kind becomes one
        // letter: command, command, provider gives "cl".
        if (kinds.empty() || kinds.back() != letter)
            kinds.push_back(letter);
    }
    // Eight runs: commands, providers, commands, validators, variables, commands, validators,
    // providers. A command added inside an existing run leaves this string alone and is caught by
    // the size check that follows.
    EXPECT_EQ(kinds, String("clcvucvl"));
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(registered.size(), std::size(commands));
    const CommandSystem* system = CommandSystem::instance();
    for (size_t i = 0; i < registered.size(); ++i) {
        const ClientRegistration& r = *registered[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(String(r.name), String(commands[i].name));
        EXPECT_EQ(String(r.argTypes), String(commands[i].letters));
        // A command is internal unless it stands in the console list, so a new command that may be
        // typed has to be added there.
        EXPECT_EQ(r.internal, console.find(r.name) < 0);
        EXPECT_EQ(r.flags, unchecked.find(r.name) >= 0 ? CommandSystem::FlagNoArgumentCheck : 0u);
        EXPECT_EQ(r.notification, notifications.find(r.name) >= 0);
        const CommandInfo* info = system->findCommand(r.name);
        ASSERT_NE(info, nullptr);
        // From here on the entry in the command system is compared with the registration, which
        // shows that the handler, the internal mark and the flags came through registering
        // unchanged.
        EXPECT_EQ(info->clientHandler, r.handler);
        EXPECT_EQ(info->internal, r.internal);
        EXPECT_EQ(info->flags, r.flags);
    }
    EXPECT_EQ(client_commands::notificationNames(), notifications);
    EXPECT_TRUE(system->findInfoProc("getAvailableWorldSizes") != nullptr);
    EXPECT_TRUE(system->findVerifyProc("verifyUserName") != nullptr);
    // Variables are compared as stored text, so "300" would not do for "300.0".
    EXPECT_EQ(UserVarSystemBase::instance()->getString("autoSaveTime"), String("300.0"));
    EXPECT_EQ(UserVarSystemBase::instance()->getString("ui_canShakeScreen"), String("1"));

    // The server's rejectTrade came first and keeps its name; the client's is rejectTradeClient.
    const CommandInfo* reject = system->findCommand("rejectTrade");
    ASSERT_NE(reject, nullptr);
    // No client handler together with a server handler shows that the client's registration did
    // not overwrite or add to the server's command.
    EXPECT_EQ(reject->clientHandler, nullptr);
    EXPECT_NE(reject->serverHandler, nullptr);
}

// With a first argument of 1 the results fit levels costing 1, 2, 3 and so on: 6 points pay for
// 1+2+3, three levels. In the largest case 65535 levels come to 2147450880 points, and one more
// would need 2147516416, above the 2147483647 given and beyond a signed 32-bit sum. Negative input
// gives 0, and zero cost with zero points gives 1.
TEST_F(ClientGameCommandsTest, CalculateSkillLevelLogsTheLevelThePointsBuy)
{
    struct Case {
        const char* arguments;
        int level;
    };
    const Case cases[] = {{"3 10", 2},
                          {"5 4", 0},
                          {"1 6", 3},
                          {"0 0", 1},
                          {"-2147483647 100", 0},
                          {"-1 5", 0},
                          {"2 -5", 0},
                          {"1 2147483647", 65535}};
    for (const Case& c : cases) {
        // A new capture for each case, so the count of 1 below refers to this command alone.
        CapturedLog log;
        // Usable from the debug console.
        ASSERT_TRUE(run(String("calculateSkillLevel ") + c.arguments, CommandOrigin::Typed));
        // The line break belongs to the searched text: without it "Skill level = 2" would also
        // match a logged 20.
        EXPECT_EQ(countLines(log, formatString("Skill level = %d\n", c.level).c_str()), 1) << c.arguments;
    }
}

// ---------------------------------------------------------------- notifications

TEST_F(ClientGameCommandsTest, ServerNotificationsReachTheirTargetsAndBadValuesAreRefused)
{
    // The game has to be running and the player in it, since lines such as dmg and timer name an
    // entity that must have a replica on the client.
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    const int me = client->getPlayerEntnum();
    ASSERT_NE(game->getEntity(me), nullptr);
    // Looks downwards for an index inside the range that has no replica. 1499 is the last index
    // the dmg line takes, as 1500 is refused below. Such an index is dropped without a word,
    // unlike one outside the range.
    int unknown = 1499;
    while (unknown > 0 && game->getEntity(unknown))
        --unknown;
    // The first index past the game's covenants names none.
    const int noCovenant = game->getCovenantCount();

    // The call is a format that gets the player's entity number. Several calls made by one line
    // are written in order, separated by "; ".
    struct Case {
        String line;
        const char* call;  // the hook call it makes, or null for none
        bool refused;      // a log line says the value was refused
    };
    // The cases sit on the edges of the accepted ranges: skill trees 0 to 2 and slots 0 to 19,
    // item timers 1 to 4, directions 0 to 7. An entity of -1 means nobody and is ignored silently,
    // while other negative values are refused. Times must be finite: nan, inf and 1e999, which is
    // too large for a float, are refused. A timer of type 8 also closes the PlayerDead menu.
    const Case cases[] = {
        {formatString("dmg %d +12$$xp$$", me), "damage %d +12$$xp$$", false},
        {"dmg -1 +3", nullptr, false},
        {formatString("dmg %d +3", unknown), nullptr, false},
        {"dmg 1500 +3", nullptr, true},
        {"dmg -7 +3", nullptr, true},
        {formatString("timer %d 2.500000 3", me), "timer %d 2.50 3", false},
        {formatString("timer %d 1.000000 8", me), "timer %d 1.00 8; pop PlayerDead", false},
        {"timer -1 1.0 8", nullptr, false},
        {"timer 1600 1.0 3", nullptr, true},
        {formatString("timer %d nan 3", me), nullptr, true},
        {formatString("timer %d 1e999 3", me), nullptr, true},
        {"usedSkill 2 19 1", "skill 2 19 1", false},
        {"usedSkill 0 0 0", "skill 0 0 0", false},
        {"usedSkill 3 0 1", nullptr, true},
        {"usedSkill 0 20 1", nullptr, true},
        {"usedSkill -1 4 1", nullptr, true},
        {"itemTimer 1 4.5", "itemTimer 1 4.5", false},
        {"itemTimer 4 2.0", "itemTimer 4 2.0", false},
        {"itemTimer 0 2.0", nullptr, true},
        {"itemTimer 5 2.0", nullptr, true},
        {"itemTimer 2 inf", nullptr, true},
        {"itemTimer 2 -1e999", nullptr, true},
        {"warpDir 7", "facing 7", false},
        {"warpDir 8", nullptr, true},
        {"warpDir -1", nullptr, true},
        {"kill 42", "kill 42", false},
        {"death 17", "death 17", false},
        {formatString("offerExpired %d", noCovenant), nullptr, true},
        {formatString("dipRes 2 %d", noCovenant), nullptr, true},
        {"offerToPlayer 0 5", nullptr, true},
        {"warp 1 12.5 30.25", "warpTo 1 12.5 30.2", false},
        {"warp 1 nan 3", nullptr, true},
        {"warp 1 1e999 3", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        record.calls.clear();
        // What the loader thread has to say of earlier loads is said first.
        ResourceManager::instance()->waitForLoadQueue();
        CapturedLog log;
        serverLines({c.line});
        if (c.call) {
            // Joining the calls checks their number and order in one comparison: the timer of type
            // 8 must give the timer first and the menu's closing second.
            String calls;
            for (const String& call : record.calls)
                calls += (calls.empty() ? "" : "; ") + call;
            // Cases without a %d in their text, such as "skill 2 19 1", leave the extra argument
            // unused.
            EXPECT_EQ(calls, String(formatString(c.call, me)));
        } else {
            EXPECT_TRUE(record.calls.empty());
        }
        // Refused here, or by the command system for an argument that is no number.
        EXPECT_EQ(countLines(log, "refused") + countLines(log, "Incorrect format"), c.refused ? 1 : 0);
        // Makes sure a refusal came from the value: a misspelt or unregistered notification would
        // also make no call, but would be logged as unknown.
        EXPECT_EQ(countLines(log, "Unknown command"), 0);
    }

    // A warp is confirmed to the server with the place as the client took it.
    EXPECT_GE(queued().find("warpConfirm 1 12.5 30.2"), 0);

    // Shake values are clamped; a time of 0 stops the shake.
    serverLines({"shake 2.0 0.5"});
    EXPECT_FLOAT_EQ(game->getShakeStrength(), 2.0f);
    serverLines({"shake 1e9 1.0"});
    // A strength far above the limit is still accepted, but cut down to maxShakeStrength.
    EXPECT_FLOAT_EQ(game->getShakeStrength(), client_commands::maxShakeStrength);
    serverLines({"shake 2.0 0"});
    EXPECT_FLOAT_EQ(game->getShakeStrength(), 0.0f);
    serverLines({"shake nan 1.0"});
    // The shake was stopped just before, so a strength of 0 here shows that the line with nan
    // started nothing.
    EXPECT_FLOAT_EQ(game->getShakeStrength(), 0.0f);

    // Texts arrive whole; a line with too many arguments is refused by the command system.
    serverLines({"npcChat \"$$Hello~Bree~$$\"", "wonGameText \"$$YouWon$$\""});
    EXPECT_EQ(game->getNpcChatText(), String("$$Hello~Bree~$$"));
    EXPECT_EQ(game->getWonGameText(), String("$$YouWon$$"));
    // Opened only now, and kept to the end of the test, so the counts below cover the last two
    // sends and none of the lines before them.
    CapturedLog log;
    serverLines({"wonGameText one two"});
    EXPECT_EQ(countLines(log, "Incorrect format"), 1);
    // The refused line must leave the text of the earlier, valid one in place.
    EXPECT_EQ(game->getWonGameText(), String("$$YouWon$$"));
    // A server's line never runs anything else, however it is spelt.
    serverLines({"calculateSkillLevel 1 6", "rejectTradeClient", "adventureWon"});
    // All three names are registered on the client, one for the console and two internal, but none
    // is a notification. To a line from the server they do not exist, so each is logged as
    // unknown.
    EXPECT_EQ(countLines(log, "Unknown command - "), 3);
    EXPECT_EQ(countLines(log, "Skill level"), 0);
    EXPECT_FALSE(game->isAdventureWon());
}

// What a dropped notification logs: one line with the notification, what was
// wrong and the value, or nothing at all for a line that names nobody.
TEST_F(ClientGameCommandsTest, ARefusedNotificationLogsItsNameAndTheValue)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    const int me = client->getPlayerEntnum();
    const int noCovenant = game->getCovenantCount();
    // The logged text is everything the line may leave in the log, line breaks included; an empty
    // text means that nothing at all is logged.
    struct Case {
        String line;
        String logged;
    };
    // Tree and slot are reported as one number, tree * 100 + slot: 3 and 7 give 307, and 1 and -4
    // give 96. A bad time is reported by the entity, index or strength it came with, not by the
    // time itself. In offerToPlayer the second word is the covenant, reported as 0 when that word
    // is missing.
    const Case cases[] = {
        {"dmg 1500 +3", "Notification dmg refused: entity 1500\n"},
        {"dmg -1 +3", ""},
        {"timer -1 1e999 8", ""},  // nobody: the bad time is never looked at
        {"timer -2 1.0 3", "Notification timer refused: entity -2\n"},
        {formatString("timer %d 1e999 3", me), formatString("Notification timer refused: entity %d\n", me)},
        {"usedSkill 3 7 1", "Notification usedSkill refused: tree and slot 307\n"},
        {"usedSkill 1 -4 1", "Notification usedSkill refused: tree and slot 96\n"},
        {"itemTimer 2 1e999", "Notification itemTimer refused: index 2\n"},
        {"itemTimer 9 1.0", "Notification itemTimer refused: index 9\n"},
        {"warpDir 8", "Notification warpDir refused: direction 8\n"},
        {formatString("dipRes 2 %d", noCovenant + 2),
         formatString("Notification dipRes refused: covenant %d\n", noCovenant + 2)},
        {formatString("offerExpired %d", noCovenant),
         formatString("Notification offerExpired refused: covenant %d\n", noCovenant)},
        {"offerToPlayer 1", "Notification offerToPlayer refused: covenant 0\n"},
        {"offerToPlayer 0 -1 1 2 3", "Notification offerToPlayer refused: covenant -1\n"},
        {"updateTrade 1 2 3", ""},  // the unpaired word is left out
        {"updateTrade 1 2 3 4", ""},
        {"shake 1e999 1", "Notification shake refused: strength inf\n"},
        {"shake 2 1e999", "Notification shake refused: strength 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        record.calls.clear();
        // What the loader thread has to say of earlier loads is said first.
        ResourceManager::instance()->waitForLoadQueue();
        CapturedLog log;
        serverLines({c.line});
        // Joins whatever was captured, so one stray log line from any source fails the case. That
        // is why the loader queue is emptied before the capture starts.
        String logged;
        for (const CapturedLog::Line& line : log.lines)
            logged += line.text;
        EXPECT_EQ(logged, c.logged);
        EXPECT_TRUE(record.calls.empty());
    }
}

// The same kind of line is sent down both ways. Typed, it must leave no text event; from the
// server it must reach the log event, the journal and the sound hook.
TEST_F(ClientGameCommandsTest, AMsgTypedAtTheConsoleDoesNothingWhileTheServersShows)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    const size_t before = events().getEvents().size();
    run("msg 3 \"$$Typed$$\" 0", CommandOrigin::Typed);
    // Compares counts instead of looking for the text, so a message shown under any kind or
    // wording would be noticed.
    EXPECT_EQ(events().getEvents().size(), before);
    serverLines({"msg 3 \"$$FromServer$$\" 1"});
    EXPECT_TRUE(hasEvent(int(TextEventKind::Log), "$$FromServer$$"));
    EXPECT_TRUE(record.has("journal $$FromServer$$"));
    // Type 3 plays game sound 4 for the player's entity. The two spaces surround the empty file
    // name, and -1 is the last argument of the sound call.
    EXPECT_TRUE(record.has(formatString("sound 4  %d -1", client->getPlayerEntnum())));
}

// ---------------------------------------------------------------- messages by type

TEST_F(ClientGameCommandsTest, MessagesTakeTheirPathByType)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    const int me = client->getPlayerEntnum();
    // Expected path of one message: the type and the silent flag go in; the kind of text event,
    // the sound and the shown text come out.
    struct Case {
        int type;
        bool silent;
        int kind;           // text event kind, -1 none
        int sound;          // game sound, -1 none
        const char* shown;  // the event's text
    };
    // Types 2, 4 and 5 become events of kind 8, type 6 of kind 7, and the rest here of kind 4, the
    // event log. Types 0 and 9 behave like 3, so a type without a path of its own lands in the log
    // with sound 4. Type 4 keeps its sound even when silent; type 3 loses it.
    const Case cases[] = {
        {4, true, 8, 6, "four"},  // always with the invalid-action sound
        {5, false, 8, -1, "five"}, {2, false, 8, -1, "two"},  {6, false, 7, -1, "six"}, {7, false, 4, 5, "^c002seven"},
        {3, false, 4, 4, "three"}, {3, true, 4, -1, "quiet"}, {0, false, 4, 4, "zero"}, {9, false, 4, 4, "nine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Needed for each case, since the checks below expect exactly one event and several cases
        // share a kind.
        graphics->clearTextEvents();
        record.calls.clear();
        // Type 7 gets its colour code from addMessage: the plain "seven" goes in and "^c002seven"
        // is expected on screen and in the journal.
        game->addMessage(c.type, c.shown[0] == '^' ? "seven" : c.shown, c.silent, true);
        const TextMessage* event = graphics->findTextEvent(c.kind);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->text, String(c.shown));
        EXPECT_EQ(events().getEvents().size(), 1u);
        EXPECT_EQ(record.has(formatString("sound %d  %d -1", c.sound, me)), c.sound >= 0);
        // Only the event-log path writes the journal.
        EXPECT_EQ(record.has(String("journal ") + c.shown), c.kind == 4);
    }
    // A centre message replaces the last one and lasts 1.5 seconds.
    graphics->clearTextEvents();
    game->showCenterMessage("$$First$$", true);
    game->showCenterMessage("$$Second$$", true);
    ASSERT_EQ(events().getEvents().size(), 1u);
    EXPECT_EQ(events().getEvents()[0].text, String("$$Second$$"));
    // The fade time is a point on the event list's own clock, not a duration, so the clock has to
    // be subtracted to get 1.5.
    EXPECT_DOUBLE_EQ(events().getEvents()[0].fadeTime - events().getClock(), 1.5);
}

// ---------------------------------------------------------------- a game played

TEST_F(ClientGameCommandsTest, AKillALevelUpAndAPickedUpItemReachTheMessageLog)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    // The player as the server holds it. The kill, the level-up and the pickup are done on this
    // object, and everything checked afterwards has to have travelled to the client.
    Player* player = serverPlayer();
    ASSERT_NE(player, nullptr);
    const int me = player->entityNumber;
    // Captures the whole play that follows, so the closing checks can say that none of the
    // server's real lines was unknown to the client or refused by it.
    CapturedLog log;

    // A kill.
    const int houndEntry = killHoundBeside(player);
    ASSERT_NE(houndEntry, -1);

    // A level-up.
    ASSERT_TRUE(player->levelUp());

    // A picked-up item that tells its finder.
    Item* trophy = Item::createFromEntry(Database::instance()->getEntry("TestTrophy"));
    ASSERT_NE(trophy, nullptr);
    // Laid half a unit beside the player, close enough for the pickup by entity number that
    // follows.
    ItemGround* lying = ItemGround::create(player->position + Vector2(0.5f, 0.0f), trophy, true, false, false, false);
    ASSERT_NE(lying, nullptr);
    ASSERT_TRUE(player->pickupEntity(lying->entityNumber));

    // Nothing has reached the client yet: the server's lines go out and are run as frames pass.
    // The checks come only after these six.
    for (int i = 0; i < 6; ++i)
        frame();

    EXPECT_TRUE(record.has(formatString("kill %d", houndEntry)));
    bool experienceShown = false;
    // The amount of experience is not fixed here, so only the ends are checked: the entry has to
    // start with the damage call for this player and hold $$xp$$ somewhere after it.
    for (const String& call : record.calls)
        experienceShown = experienceShown ||
                          (call.find(formatString("damage %d ", me)) == 0 && call.find("$$xp$$") > 0);
    EXPECT_TRUE(experienceShown) << "the experience of the kill floats over the player";
    EXPECT_TRUE(hasEvent(int(TextEventKind::Log), "$$NowLevelX~<2@@"));
    EXPECT_TRUE(hasEvent(int(TextEventKind::Log), "$$PickedUpX"));
    // The pickup text is shown twice, as a log line and in a box, but journalled once, as the
    // count of 2 below requires together with the level-up.
    EXPECT_TRUE(hasEvent(int(TextEventKind::Boxed), "$$PickedUpX"));
    int journalled = 0;
    // Counts entries that start with either text. The comparison binds before the conditional, so
    // each call adds 1 at most, and a message journalled twice would make 3.
    for (const String& call : record.calls)
        journalled += call.find("journal $$NowLevelX") == 0 || call.find("journal $$PickedUpX") == 0 ? 1 : 0;
    EXPECT_EQ(journalled, 2);
    EXPECT_EQ(countLines(log, "Unknown command"), 0);
    EXPECT_EQ(countLines(log, "refused"), 0);
    // Covers the updates themselves, where the log counts above cover the lines inside them.
    EXPECT_EQ(client->getRefusedUpdates(), 0);
}

TEST_F(ClientGameCommandsTest, WithItsOwnHooksTheClientGameKeepsKillsAndJournalLinesOnTheLocalPlayer)
{
    // Puts the client game's own hooks over the recording ones, so kills, deaths and journal lines
    // land on the local PlayerClient. Done before the game starts, so that everything the game
    // sends meets them.
    game->installReplicaHooks();
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    Player* player = serverPlayer();
    PlayerClient* local = client->getPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(local, nullptr);

    // The same two events as in the test before, done on the server; here the result is read from
    // the local player's lists rather than from the recorder.
    const int houndEntry = killHoundBeside(player);
    ASSERT_NE(houndEntry, -1);
    ASSERT_TRUE(player->levelUp());
    for (int i = 0; i < 6; ++i)
        frame();

    // The kill is kept under the hound's archetype, as the bestiary counts kinds of monster.
    const DatabaseEntry* archetype = GameRules::instance()->getArchetypeEntryOfMonsterType(houndEntry);
    // A monster without an archetype is counted under its own entry, so the expected id falls back
    // the same way.
    const int id = archetype ? archetype->getId() : houndEntry;
    ASSERT_EQ(local->kills.size(), 1u);
    EXPECT_EQ(local->kills[0].archetypeId, id);
    EXPECT_EQ(local->kills[0].count, 1);
    // The lookup by name goes through the archetype, so it can be checked only when there is one.
    if (archetype) {
        EXPECT_EQ(local->getKillCount(archetype->getName()), 1);
    }
    // A second kill of the kind counts on the same record; a death by it starts the other list.
    serverLines({formatString("kill %d", houndEntry), formatString("death %d", houndEntry)});
    ASSERT_EQ(local->kills.size(), 1u);
    // One from the real kill and one from the line sent by hand make 2, on the same record. The
    // death does not touch this count.
    EXPECT_EQ(local->kills[0].count, 2);
    ASSERT_EQ(local->deaths.size(), 1u);
    EXPECT_EQ(local->deaths[0].archetypeId, id);

    // The level-up's message is journalled with the game time in front and codes taken out.
    bool levelJournalled = false;
    // Entries are expected in the form "01:02:03 - text" with a line break at the end: colons at
    // positions 2 and 5, and the dash's leading space at position 8.
    for (const String& line : local->journal) {
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find("^c"), -1) << line;
        levelJournalled = levelJournalled ||
                          (line.find(" - ") == 8 && line[2] == ':' && line[5] == ':' && line.find("NowLevelX") > 0);
    }
    EXPECT_TRUE(levelJournalled);
    const size_t before = local->journal.size();
    serverLines({"msg 3 \"^c002Found it\" 1", "msg 3 \"Not kept\" 0", "msg 3 \"^c002\" 1"});
    // Of the three lines only the first is kept. The second has 0 as its last argument, which
    // turns journalling off, and the third is empty once its colour code is taken out.
    ASSERT_EQ(local->journal.size(), before + 1) << "an unjournalled line and a line of codes alone add nothing";
    EXPECT_NE(local->journal.back().find(" - Found it\n"), -1) << local->journal.back();
}

TEST_F(ClientGameCommandsTest, TheItemSetAndTheRepairSoundComeFromTheLocalPlayersGear)
{
    game->installReplicaHooks();
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    PlayerClient* local = client->getPlayer();
    ASSERT_NE(local, nullptr);
    // The set is read rather than assumed, so the test works whichever of the two the character
    // starts with; 1 - set is then the other one.
    const int set = local->weaponSet;
    ASSERT_TRUE(run("switchItemSetClient"));
    EXPECT_EQ(local->weaponSet, 1 - set);
    // The client switches its own set at once and also tells the server; both halves are checked.
    EXPECT_TRUE(queued().find("switchItemSet") >= 0);
    ASSERT_TRUE(run("switchItemSetClient"));
    EXPECT_EQ(local->weaponSet, set);

    // The repair sound plays only when the summed repair costs are above 0 and the money covers them.
    ItemBase* weapon = local->inventory->getItem(int(InventoryGroupIndex::Equipment), 14);
    ASSERT_NE(weapon, nullptr) << "the starter character's weapon";
    // With a maximum of at least 2, half of it is above 0 and below the maximum, so the halving
    // below really leaves a damaged weapon.
    ASSERT_GT(weapon->getMaxDurability(), 1);
    weapon->durability = weapon->getMaxDurability();
    // An undamaged weapon has to cost nothing and the rest of the gear must add nothing, so the
    // cost measured next comes from this weapon.
    EXPECT_EQ(local->getEquipmentRepairCost(), 0);
    weapon->durability = weapon->getMaxDurability() / 2;
    const int cost = local->getEquipmentRepairCost();
    ASSERT_GT(cost, 0);
    // The space after the 1 keeps other sounds out: "sound 13 " does not start with "sound 1 ".
    auto repairSounds = [this] {
        int count = 0;
        for (const String& call : record.calls)
            count += call.find("sound 1 ") == 0 ? 1 : 0;
        return count;
    };
    const size_t sentBefore = queued().size();
    // One coin short of the cost, then exactly the cost: the two sides of the limit, which counts
    // equal money as enough.
    local->stats.setStat(int(CharacterStat::Money), cost - 1);
    ASSERT_TRUE(run("ClientRepairAll"));
    EXPECT_EQ(repairSounds(), 0);
    local->stats.setStat(int(CharacterStat::Money), cost);
    ASSERT_TRUE(run("ClientRepairAll"));
    EXPECT_EQ(repairSounds(), 1);
    EXPECT_EQ(queued().size(), sentBefore + 2) << "the line goes out either way";
}

TEST_F(ClientGameCommandsTest, AHelpTopicShowsItsButtonOncePerCharacterAfterTheFirstUpdate)
{
    game->installReplicaHooks();
    UISystem::create();
    // Destroys the UI system when the test body is left, also when a failed ASSERT returns early,
    // so no later test meets a leftover instance.
    struct Destroy {
        ~Destroy() { UISystem::destroy(); }
    } destroyAtEnd;
    UISystem* ui = UISystem::instance();
    // Has to come before the lookup, which finds topics only once they have been read.
    ui->readHelpTopics();
    const int welcome = ui->findHelpTopic("Welcome");
    ASSERT_GE(welcome, 0) << "the starter help topics";
    // The button is a menu named after the topic with "Button" added. It has to be visible too,
    // because a hidden button stays in the list.
    auto buttonShown = [ui] {
        for (const UIMenu* menu : ui->getHelpTopicButtons())
            if (menu->getName() == "WelcomeButton" && menu->isVisible())
                return true;
        return false;
    };

    startGame();
    ASSERT_TRUE(frameUntilInGame());
    PlayerClient* local = client->getPlayer();
    ASSERT_NE(local, nullptr);
    game->showHelpTopic("NoSuchTopic");
    // An unknown topic name is ignored and must not add a button.
    EXPECT_TRUE(ui->getHelpTopicButtons().empty());
    // Written in lower case on purpose of the check: the topic is found without regard to case,
    // and its button still carries the name WelcomeButton.
    game->showHelpTopic("welcome");
    EXPECT_TRUE(buttonShown());
    EXPECT_TRUE(hasEvent(int(TextEventKind::Boxed), "$$NewHelpTopic$$"));

    // Once read, the topic passes on to its follow-up (none here) and its button stays hidden.
    local->markHelpTopicSeen(welcome);
    EXPECT_TRUE(local->isHelpTopicSeen(welcome));
    // Hidden by hand, because marking the topic as seen does not take the existing button away.
    // Without this the next check would see the button from the first showing.
    ui->getHelpTopicButtons().front()->setVisible(false);
    game->showHelpTopic("Welcome");
    EXPECT_FALSE(buttonShown());
    // Clearing the seen marks makes the same topic show again, which proves it was the mark that
    // held the button back.
    local->resetHelpTopics();
    EXPECT_FALSE(local->isHelpTopicSeen(welcome));
    game->showHelpTopic("Welcome");
    EXPECT_TRUE(buttonShown());
}

TEST_F(ClientGameCommandsTest, UseSlotRotationAndPlayerTradeLinesActOnTheLocalPlayer)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    PlayerClient* local = client->getPlayer();
    ASSERT_NE(local, nullptr);
    // Gives three neighbouring slots contents that can be told apart by storing each slot's own
    // number in it.
    for (int slot = 20; slot <= 22; ++slot)
        local->setUseSlotInfo(slot, 1, slot, 0, -1);
    // Reads back the value that was set to the slot number, so the result lists which slot's
    // contents now lie in 20, 21 and 22.
    auto slotsNow = [local] {
        std::vector<int> held;
        for (int slot = 20; slot <= 22; ++slot) {
            int kind = 0, a = 0, b = 0, c = 0;
            local->getUseSlotInfo(slot, kind, a, b, c);
            held.push_back(a);
        }
        return held;
    };
    ASSERT_TRUE(run("rotateUserSlots 20 22"));
    // From the lower to the higher slot, the last content moves to the front: 20, 21, 22 becomes
    // 22, 20, 21. With the bounds swapped the rotation runs the other way and restores the order.
    EXPECT_EQ(slotsNow(), (std::vector<int>{22, 20, 21}));
    ASSERT_TRUE(run("rotateUserSlots 22 20"));
    EXPECT_EQ(slotsNow(), (std::vector<int>{20, 21, 22}));
    // A range of a single slot, a negative one and one past the end must leave the slots as they
    // are. The command's answer is not checked, since only the contents matter here.
    for (const char* line : {"rotateUserSlots 21 21", "rotateUserSlots -1 21", "rotateUserSlots 20 100000"}) {
        run(line);
        EXPECT_EQ(slotsNow(), (std::vector<int>{20, 21, 22})) << line;
    }

    const size_t before = queued().size();
    // Starting point of the trade lines: no partner, no request sent and no agreement, with the
    // trade at version 3.
    local->tradePartnerEntnum = -1;
    local->tradeVersion = 3;
    local->agreedTradeVersion = -1;
    local->tradeRequestSent = false;
    // Traced through: the first cancel finds no request and sends nothing; the request is sent;
    // the next cancel withdraws it; the one after has nothing left to withdraw. Agreeing then
    // sends version 3, and changing one's mind sends -1.
    for (const char* line : {"cancelTradeRequestClient", "requestTradeClient", "cancelTradeRequestClient",
                             "cancelTradeRequestClient", "finalizeTradeClient", "changeMindAboutTrade"})
        ASSERT_TRUE(run(line)) << line;
    // A withdrawal after the trade changed sends nothing: the agreement has lapsed.
    ASSERT_TRUE(run("finalizeTradeClient"));
    // The trade moves on to version 4 while the agreement still names 3, so the withdrawal has
    // nothing valid to take back and leaves agreedTradeVersion at 3.
    local->tradeVersion = 4;
    ASSERT_TRUE(run("changeMindAboutTrade"));
    Array<String> sent = queued();
    // Cuts off what was queued before the trade lines, such as what starting the game sent, so the
    // rest can be compared as a whole.
    sent.erase(sent.begin(), sent.begin() + long(before));
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.end()),
              (std::vector<std::string>{"requestTrade", "cancelTradeRequest", "finalizeTrade 3", "finalizeTrade -1",
                                        "finalizeTrade 3"}));
    EXPECT_EQ(local->agreedTradeVersion, 3);
}

// Each case: what the local player's sheet or selection is given, the condition, the answer.
struct PlayerConditionCase {
    const char* what;
    // Called with the local player and the selected replica, after the selection has been set.
    // What it changes stays for the cases that follow, so a case sets every value its own answer
    // depends on.
    std::function<void(PlayerClient&, EntityClient*)> give;
    UICondition condition;
    UIEntity entity;
    bool expected;
};

TEST_F(ClientGameCommandsTest, WidgetConditionsReadTheLocalPlayerAndItsSelection)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    PlayerClient* local = client->getPlayer();
    ASSERT_NE(local, nullptr);
    EntityClient* own = local->getServerEntity();
    ASSERT_NE(own, nullptr);
    // The selection: the player's own replica stands in for any replica the player picks.
    EntityClient* other = own;
    // Shortens the cases: stats are addressed by number, so the enum has to be cast on each call.
    auto stat = [](PlayerClient& p, CharacterStat s, int v) { p.stats.setStat(int(s), v); };
    const UIEntity none = UIEntity::PlayerServer;
    // Conditions are tried on both sides of their limits where they have one. Low health means
    // under a quarter: 24 of 100 is low, 25 is not, and 0 of 0 is neither low nor counted as
    // having health. A trade is final only while the agreed version equals the current one. A
    // guard vendor has to be a vendor first, and is then not a normal one.
    const PlayerConditionCase cases[] = {
        {"attribute points", [&](PlayerClient& p, EntityClient*) { stat(p, CharacterStat::AttributePointsLeft, 2); },
         UICondition::AttributePoints, none, true},
        {"no attribute points", [&](PlayerClient& p, EntityClient*) { stat(p, CharacterStat::AttributePointsLeft, 0); },
         UICondition::AttributePoints, none, false},
        {"skill points", [&](PlayerClient& p, EntityClient*) { stat(p, CharacterStat::SkillPointsLeft, 1); },
         UICondition::SkillPoints, none, true},
        {"900 of 1000",
         [&](PlayerClient& p, EntityClient*) {
             // Exactly 900 of 1000 is not near the next level yet; the case after this one has a
             // single point more and is. The limit is thus 90 percent, itself left out.
             stat(p, CharacterStat::XpNeeded, 1000), stat(p, CharacterStat::Xp, 900);
         },
         UICondition::NearLevelUp, none, false},
        {"901 of 1000",
         [&](PlayerClient& p, EntityClient*) {
             // The needed amount is set again along with the points, so this case does not lean on
             // the one before it.
             stat(p, CharacterStat::XpNeeded, 1000), stat(p, CharacterStat::Xp, 901);
         },
         UICondition::NearLevelUp, none, true},
        {"first set", [](PlayerClient& p, EntityClient*) { p.weaponSet = 0; }, UICondition::ItemSet1, none, true},
        {"first set", [](PlayerClient& p, EntityClient*) { p.weaponSet = 0; }, UICondition::ItemSet2, none, false},
        {"second set", [](PlayerClient& p, EntityClient*) { p.weaponSet = 1; }, UICondition::ItemSet2, none, true},
        {"gate map mode", [](PlayerClient& p, EntityClient*) { p.actionMode = 14; }, UICondition::GateMapOn, none,
         true},
        {"walking mode", [](PlayerClient& p, EntityClient*) { p.actionMode = 0; }, UICondition::GateMapOn, none, false},
        {"hardcore", [](PlayerClient& p, EntityClient*) { p.playerFlags.set(65); }, UICondition::Hardcore, none, true},
        {"hardcore", [](PlayerClient& p, EntityClient*) { p.playerFlags.set(65); }, UICondition::CanResurrect, none,
         false},
        {"not hardcore", [](PlayerClient& p, EntityClient*) { p.playerFlags.set(65, false); },
         UICondition::CanResurrect, none, true},
        {"teleport stone", [](PlayerClient& p, EntityClient*) { p.playerFlags.set(68); }, UICondition::HasTeleportStone,
         none, true},
        {"agreed", [](PlayerClient& p, EntityClient*) { p.tradeVersion = 3, p.agreedTradeVersion = 3; },
         UICondition::TradeFinalized, none, true},
        {"changed since", [](PlayerClient& p, EntityClient*) { p.tradeVersion = 4, p.agreedTradeVersion = 3; },
         UICondition::TradeFinalized, none, false},
        {"request sent", [](PlayerClient& p, EntityClient*) { p.tradeRequestSent = true; },
         UICondition::RequestingTrade, none, true},
        {"no pet", [](PlayerClient& p, EntityClient*) { p.petStance = true; }, UICondition::AggressivePets, none,
         false},
        // The starter character carries its weapon in hand.
        {"starter weapon", [](PlayerClient&, EntityClient*) {}, UICondition::WeaponEquipped, none, true},
        {"starter weapon", [](PlayerClient&, EntityClient*) {}, UICondition::NothingEquipped, none, false},
        {"own entity", [](PlayerClient&, EntityClient*) {}, UICondition::EntityValid, UIEntity::PlayerServer, true},
        {"the player itself", [](PlayerClient&, EntityClient*) {}, UICondition::EntityValid, UIEntity::PlayerClient,
         true},
        {"no party member", [](PlayerClient&, EntityClient*) {}, UICondition::EntityValid, UIEntity::PartyMember,
         false},
        {"no selection",
         [](PlayerClient& p, EntityClient*) { p.setSelectedTarget(nullptr, true), p.lastTargetEntnum = -1; },
         UICondition::EntityValid, UIEntity::Selected, false},
        {"selected", [](PlayerClient& p, EntityClient* e) { p.setSelectedTarget(e, true); }, UICondition::EntityValid,
         UIEntity::Selected, true},
        {"health 0 of 0", [](PlayerClient&, EntityClient* e) { e->maxHealth = 0, e->health = 0; },
         UICondition::LowHealth, UIEntity::Selected, false},
        {"health 0 of 0", [](PlayerClient&, EntityClient* e) { e->maxHealth = 0, e->health = 0; },
         UICondition::EntityHasHealth, UIEntity::Selected, false},
        {"health 24 of 100", [](PlayerClient&, EntityClient* e) { e->maxHealth = 100, e->health = 24; },
         UICondition::LowHealth, UIEntity::Selected, true},
        {"health 25 of 100", [](PlayerClient&, EntityClient* e) { e->maxHealth = 100, e->health = 25; },
         UICondition::LowHealth, UIEntity::Selected, false},
        {"dead", [](PlayerClient&, EntityClient* e) { e->maxHealth = 100, e->health = 0; }, UICondition::EntityDead,
         UIEntity::Selected, true},
        {"timer", [](PlayerClient&, EntityClient* e) { e->startTimer(5.0f, 3); }, UICondition::ValidTimedEvent,
         UIEntity::PlayerClient, true},
        {"no timer", [](PlayerClient&, EntityClient* e) { e->startTimer(0.0f, 0); }, UICondition::ValidTimedEvent,
         UIEntity::PlayerClient, false},
        {"boss", [](PlayerClient&, EntityClient* e) { e->monsterRarity = int(MonsterRarity::Boss); },
         UICondition::BossMonster, none, true},
        {"boss", [](PlayerClient&, EntityClient* e) { e->monsterRarity = int(MonsterRarity::Boss); },
         UICondition::EliteMonster, none, false},
        {"very rare", [](PlayerClient&, EntityClient* e) { e->monsterRarity = int(MonsterRarity::VeryRare); },
         UICondition::EliteMonster, none, true},
        {"guard vendor", [](PlayerClient&, EntityClient* e) { e->isVendor = true, e->isGuardVendor = true; },
         UICondition::GuardVendor, none, true},
        {"guard vendor", [](PlayerClient&, EntityClient* e) { e->isVendor = true, e->isGuardVendor = true; },
         UICondition::NormalVendor, none, false},
        {"no vendor", [](PlayerClient&, EntityClient* e) { e->isVendor = false, e->isGuardVendor = true; },
         UICondition::GuardVendor, none, false},
        {"warmaster", [](PlayerClient&, EntityClient* e) { e->npcType = NpcType(1); }, UICondition::IsWarmaster, none,
         true},
    };
    for (const PlayerConditionCase& c : cases) {
        // Selects the replica anew for each case, because the "no selection" case clears it. It
        // has to come before give, which may change the selection itself.
        local->setSelectedTarget(other, true);
        c.give(*local, other);
        // A new widget each time, so the entity type of one case cannot carry over to the next.
        UIWidget widget;
        widget.setEntityType(c.entity);
        EXPECT_EQ(widget.checkCondition(c.condition), c.expected)
            << c.what << ": " << uiConditionNames().numToName(c.condition).c_str();
    }
    // The confirm-win flag follows the game state.
    UIWidget widget;
    EXPECT_FALSE(widget.checkCondition(UICondition::ConfirmWin));
    game->setConfirmWin(true);
    EXPECT_TRUE(widget.checkCondition(UICondition::ConfirmWin));
    // Text events pending on the screen.
    graphics->clearTextEvents();
    EXPECT_FALSE(widget.checkCondition(UICondition::ExtraTextEvents));
    // Silent and not journalled, so the pending text event is the effect the condition has to
    // notice.
    game->addMessage(3, "Hello", true, false);
    EXPECT_TRUE(widget.checkCondition(UICondition::ExtraTextEvents));
    // Another player's request to trade, and who can be asked: not the player itself.
    local->setTradeRequester(own->entityNumber);
    EXPECT_TRUE(widget.checkCondition(UICondition::TradeRequested));
    local->setTradeRequester(-1);
    EXPECT_FALSE(widget.checkCondition(UICondition::TradeRequested));
    local->setSelectedTarget(own, true);
    EXPECT_FALSE(widget.checkCondition(UICondition::TargetIsOtherPlayer));
}

// ---------------------------------------------------------------- requests

// A request on the selected target goes to the last target when nothing is
// selected any more, through the game's own hooks.
// A quest new in a slot, or another quest in it, raises the help topic about
// the changing world once; progress on the same quest raises nothing.
TEST_F(ClientGameCommandsTest, ANewOrChangedQuestRaisesTheDynamicWorldTopic)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    // The quest records are changed on the server's player and have to reach the client through
    // updates before the client can compare them with what it had.
    Player* served = serverPlayer();
    ASSERT_NE(served, nullptr);
    const DatabaseEntry* entry = Database::instance()->getEntry("QuestKillMonsters");
    ASSERT_NE(entry, nullptr);
    CapturedLog log;
    // Compares whole log lines, so help topics with other names are not counted. The capture runs
    // through the test and the numbers add up: 0, 1, 1, 2, 2.
    const auto raised = [&log] {
        int count = 0;
        for (const CapturedLog::Line& line : log.lines)
            count += line.text == "Help topic DynamicWorld\n" ? 1 : 0;
        return count;
    };
    // Gives the changed record three frames to get from the server to the client before the log is
    // counted.
    const auto settle = [this] {
        for (int i = 0; i < 3; ++i)
            frame();
    };
    // Lets the starting state arrive first, and shows that joining the game raises nothing by
    // itself.
    settle();
    EXPECT_EQ(raised(), 0);
    QuestRecord& slot = served->quests[2];
    slot.level = 1;
    slot.seed = 11;
    slot.count = 1;
    slot.definitionId = entry->getId();
    slot.id = 5;
    settle();
    EXPECT_EQ(raised(), 1) << "a new quest";
    // Only the progress changes, which must not count as a new quest even though the record
    // differs.
    slot.count = 3;
    settle();
    EXPECT_EQ(raised(), 1) << "the same quest, further on";
    // Definition and id stay the same and only the seed differs, which is enough to make it
    // another quest. A check on the definition or the id alone would miss this.
    slot.seed = 12;
    settle();
    EXPECT_EQ(raised(), 2) << "another quest in the slot";
    slot.clear();
    settle();
    EXPECT_EQ(raised(), 2) << "an emptied slot";
}

TEST_F(ClientGameCommandsTest, RequestsOnTheSelectedTargetFallBackToTheLastTarget)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    PlayerClient* local = client->getPlayer();
    ASSERT_NE(local, nullptr);
    Array<EntityClient*> others;
    // Takes the first two replicas that are not the player itself and stops there; entity numbers
    // may have gaps, so empty places are skipped.
    for (int n = 0; n < Game::maxEntities && others.count() < 2; ++n)
        if (EntityClient* replica = game->getEntity(n); replica && n != client->getPlayerEntnum())
            others.push_back(replica);
    ASSERT_EQ(others.count(), 2);
    const int first = others[0]->entityNumber;
    const int second = others[1]->entityNumber;
    // The selection and the last target are set separately, so the cases can show which of them
    // wins when both are there.
    struct Case {
        const char* what;
        EntityClient* selected;
        int last;
        int expected;  // -1: no target, nothing sent
    };
    const Case cases[] = {
        {"selected", others[0], -1, first},
        {"selected before last", others[0], second, first},
        {"last only", nullptr, second, second},
        {"neither", nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        local->setSelectedTarget(c.selected, true);
        // Set after the selection, so the case's value stands whatever selecting did to the last
        // target.
        local->lastTargetEntnum = c.last;
        const EntityClient* target = client->getSelectedEntity();
        EXPECT_EQ(target ? target->entityNumber : -1, c.expected);
        const size_t before = client->getCommandQueue().size();
        // One request stands for those on the selected target; it has to name the same entity that
        // getSelectedEntity just gave.
        ASSERT_TRUE(run("npcRescue"));
        const Array<String> lines = queued();
        if (c.expected == -1) {
            // Without a target the command still counts as run, but no line is queued.
            EXPECT_EQ(lines.size(), before);
        } else {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), formatString("rescue %d", c.expected));
        }
    }
}

TEST_F(ClientGameCommandsTest, RequestsSendTheirLinesOrNothingWithoutTheirSources)
{
    ClientGameHooks& h = game->hooks();
    // The hooks below read these variables by reference, so a case can change an answer in its
    // setUp without installing a new hook.
    bool hasPlayer = true;
    int target = 77;
    bool covenant = true;
    h.hasLocalPlayer = [&hasPlayer] { return hasPlayer; };
    h.getSelectedTarget = [&target] { return target; };
    // Slot 2 holds entity 301 and the others nobody, so "npcRemove 2" becomes "removeNpc 301"
    // while slot 3 sends nothing.
    h.getPartyMember = [](int slot) { return slot == 2 ? 301 : -1; };
    h.hasPlayerCovenant = [&covenant] { return covenant; };
    // Invite and kick send the recruit's index, not the entity: target 77 gives 4, and target 78
    // is no recruit and gives nothing.
    h.findRecruitIndex = [](int entity) { return entity == 77 ? 4 : -1; };
    h.getQuestSlotId = [](int slot) { return slot == 1 ? 55 : -1; };
    // Nothing to repair and no money either, yet RepairAll is expected to be sent: these two
    // decide about the sound, not about the line.
    h.getEquipmentRepairCost = [] { return 0; };
    h.getMoney = [] { return 0; };
    h.getIncomingOffer = [](int covenantIndex, int& kind, Array<ClientTradeItem>& items) {
        kind = 1;
        items = {{0, 3, 250}, {1, 5, 2}};
        return covenantIndex == 0;
    };
    game->setSelectedCovenant(2);
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    // Three variables feed three different commands: accept and ClientSkipQuest use SelectedQuest,
    // decline uses QuestToDecline, and ClientSkipPlayerQuest takes a slot number from QuestToSkip,
    // where slot 1 gives quest 55.
    vars->setString("SelectedQuest", "QuestRatCellar");
    vars->setString("QuestToDecline", "QuestLostRing");
    vars->setString("QuestToSkip", "1");

    struct Case {
        const char* command;
        const char* sent;  // null: nothing
        // Runs after the hook answers have been reset. Changes to user variables are not reset and
        // last into the cases that follow.
        std::function<void()> setUp;
    };
    // The argument order differs between lines: startRumor puts the selected covenant first ("2
    // 3"), offer puts it last ("4 2"). An unknown quest slot is still sent, as "skipQuest -1".
    // Chat text is sent in quotes, so double quotes inside it are turned into single ones.
    const Case cases[] = {
        {"War", "declareWar 2", nullptr},
        {"npcRecruit 1", "recruit 77 1", nullptr},
        {"npcDirectInvite", "invite 4", nullptr},
        {"npcDirectKick", "kickout 4", nullptr},
        {"npcDirectKick", nullptr, [&target] { target = 78; }},  // not a recruit
        {"npcDirectInvite", nullptr, [&covenant] { covenant = false; }},
        {"npcRemove 2", "removeNpc 301", nullptr},
        {"clientForceFood 2", "forceFood 301", nullptr},
        {"clientForcePotion 2", "forcePotion 301", nullptr},
        {"npcRemove 3", nullptr, nullptr},
        {"npcDirectRemove", "removeNpc 77", nullptr},
        {"npcRescue", "rescue 77", nullptr},
        {"npcDelivery", "delivery 77", nullptr},
        {"npcEscort", "escort 77", nullptr},
        {"npcEscort", nullptr, [&target] { target = -1; }},
        {"npcRescue", nullptr, [&hasPlayer] { hasPlayer = false; }},
        {"startRumorClient 3", "startRumor 2 3", nullptr},
        {"offerTrade 4", "offer 4 2", nullptr},
        {"cancelCurrentTreaty", "cancelTreaty 2", [vars] { vars->setString("TreatyToCancel", "maintreaty"); }},
        {"cancelCurrentTreaty", "cancelTradeRoute 2", [vars] { vars->setString("TreatyToCancel", "TradeRoute"); }},
        {"cancelCurrentTreaty", nullptr, [vars] { vars->setString("TreatyToCancel", ""); }},
        {"ClientIncrementAttribute Strength", "IncAtrb Strength", nullptr},
        {"ClientDecrementAttribute Wisdom", "DecAtrb Wisdom", nullptr},
        {"ClientAcceptQuest", "acceptQuest QuestRatCellar", nullptr},
        {"ClientDeclineQuest", "declineQuest QuestLostRing", nullptr},
        {"ClientSkipQuest", "skipQuest QuestRatCellar", nullptr},
        {"ClientSkipPlayerQuest", "skipQuest 55", nullptr},
        {"ClientSkipPlayerQuest", "skipQuest -1", [vars] { vars->setString("QuestToSkip", "4"); }},
        {"switchItemSetClient", "switchItemSet", nullptr},
        {"chatClient \"say \\\"hi\\\" now\"", "chat \"say 'hi' now\"", nullptr},
        {"ClientRepairAll", "RepairAll", nullptr},
        {"ClientRepairAll", nullptr, [&hasPlayer] { hasPlayer = false; }},
        {"acceptTrade", nullptr, nullptr},  // covenant 2 is outside the game's list
        {"rejectTradeClient", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Puts the three answers back, so a case that takes away the player, the target or the
        // covenant does not affect the next one.
        hasPlayer = true;
        target = 77;
        covenant = true;
        if (c.setUp)
            c.setUp();
        const size_t before = client->getCommandQueue().size();
        ASSERT_TRUE(run(c.command));
        const Array<String> lines = queued();
        if (c.sent) {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), String(c.sent));
        } else {
            EXPECT_EQ(lines.size(), before);
        }
    }
    // Request commands are never the console's.
    const size_t before = client->getCommandQueue().size();
    run("War", CommandOrigin::Typed);
    EXPECT_EQ(client->getCommandQueue().size(), before);

    // A throw truncates toward zero.
    game->beginThrow(3, 7);
    // -3.7 becomes -3 and 12.9 becomes 12; rounding down would have given -4 for the first. The 3
    // and 7 given to beginThrow come first in the line, followed by the level.
    game->requestThrow(Position(2, Vector2(-3.7f, 12.9f)));
    EXPECT_EQ(queued().back(), String("ThrowObject 3 7 2 -3 12"));
    game->requestThrow(Position(2, Vector2(1.0f, 1.0f)));
    // The second request adds nothing, so the last queued line is still the one from the first
    // throw.
    EXPECT_EQ(queued().back(), String("ThrowObject 3 7 2 -3 12")) << "the pending throw is spent";
}

TEST_F(ClientGameCommandsTest, OfferAnswersCarryThePendingOfferOfASelectedCovenantInTheList)
{
    // Gives the game three covenants, so indices 0 to 2 are in the list and 3 is the first outside
    // it.
    ASSERT_TRUE(applyGameState(false, 3));
    ClientGameHooks& h = game->hooks();
    bool hasCovenant = false;
    h.hasPlayerCovenant = [&hasCovenant] { return hasCovenant; };
    // Fills in the kind and the items for every covenant but answers false for 1, so the answer
    // alone has to decide whether there is an offer.
    h.getIncomingOffer = [](int covenant, int& kind, Array<ClientTradeItem>& items) {
        kind = 2;
        items = {{0, 3, 250}, {2, 6, 1}};
        return covenant != 1;
    };
    struct Case {
        bool hasCovenant;
        int selected;
        const char* accept;  // null: nothing is sent
    };
    // The line holds the offer's kind, the covenant, then three numbers for each item: kind 2,
    // covenant 2, then 0 3 250 and 2 6 1. The second case changes the covenant to 0, which shows
    // that it is the second number.
    const Case cases[] = {
        {true, 2, "acceptOffer 2 2 0 3 250 2 6 1"},
        {true, 0, "acceptOffer 2 0 0 3 250 2 6 1"},
        {false, 2, nullptr},
        {true, 1, nullptr},  // no pending offer
        {true, 3, nullptr},  // outside the list
        {true, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        hasCovenant = c.hasCovenant;
        game->setSelectedCovenant(c.selected);
        // Accept and reject are run one after the other for each case, so a valid case adds two
        // lines and any other none.
        const size_t before = client->getCommandQueue().size();
        run("acceptTrade");
        run("rejectTradeClient");
        const Array<String> lines = queued();
        if (!c.accept) {
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        ASSERT_EQ(lines.size(), before + 2);
        EXPECT_EQ(lines[before], String(c.accept));
        String reject = c.accept;
        // The rejection has to carry the same offer as the acceptance, so only the command's name
        // is exchanged.
        reject.replaceAll("acceptOffer", "rejectOffer");
        EXPECT_EQ(lines[before + 1], reject);
    }
    // A covenant index from the server is checked against the same list.
    record.calls.clear();
    serverLines({"offerExpired 2", "offerExpired 3", "offerExpired -1"});
    // Of the three lines just the one with index 2 may reach the hook; 3 lies past the end of the
    // list and -1 before it.
    EXPECT_EQ(record.calls, Array<String>({"clearOffer 2"}));
}

// ---------------------------------------------------------------- the frame and the game flow

TEST_F(ClientGameCommandsTest, AShakeFallsAtItsRateAndStopsAtZeroUnlessShakingIsOff)
{
    // A strength of 2 over half a second falls by 4 per second, so the steps below leave 1.5, 1,
    // 0.5 and 0.
    game->startShake(2.0f, 0.5f);
    float expected = 2.0f;
    // Steps of 1/8 s take exactly 0.5 off the strength each.
    for (int i = 0; i < 4; ++i) {
        game->update(0.125f);
        const Vector3& offset = game->getShakeOffset();
        SCOPED_TRACE(i);
        // The offset of a step may reach the strength that held before the step's fall, which is
        // why expected is lowered only after this check.
        for (float value : {offset.x, offset.y, offset.z})
            EXPECT_LE(std::fabs(value), expected);
        expected -= 0.5f;
        EXPECT_FLOAT_EQ(game->getShakeStrength(), expected);
        // A tolerance of 0 asks for the very same value: the camera must be given the offset the
        // game reports.
        EXPECT_NEAR(graphics->getCameraShake().x, offset.x, 0.0f);
    }
    // One more step after the strength has reached 0, which has to bring the camera back to rest.
    game->update(0.125f);
    EXPECT_EQ(graphics->getCameraShake().x, 0.0f);
    EXPECT_EQ(graphics->getCameraShake().y, 0.0f);
    EXPECT_EQ(graphics->getCameraShake().z, 0.0f);

    UserVarSystemBase::instance()->setString("ui_canShakeScreen", "0");
    game->startShake(2.0f, 0.5f);
    game->update(0.1f);
    // With shaking switched off the strength does not run down either, and the offset stays at 0.
    EXPECT_FLOAT_EQ(game->getShakeStrength(), 2.0f);
    EXPECT_EQ(game->getShakeOffset().x, 0.0f);
}

TEST_F(ClientGameCommandsTest, AutosaveRunsEveryAutoSaveTimeOnceTheGameIsUnderWay)
{
    int saves = 0;
    // A final save counts 100 and an ordinary one 1, so a final save slipping in would show in
    // totals that are expected to be 1, 2 and 3.
    game->hooks().saveRunningGame = [&saves](bool final) { saves += final ? 100 : 1; };
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    vars->setString("autoSaveTime", "0");
    game->update(1.0f);
    EXPECT_FALSE(game->getAutoSaveTimer().isActive()) << "not before the first update";
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    // A thousand seconds pass, more than three times the default interval of 300, and still no
    // autosave may start while the variable is 0.
    for (int i = 0; i < 10; ++i)
        game->update(100.0f);
    EXPECT_FALSE(game->getAutoSaveTimer().isActive()) << "0 switches autosaves off";
    EXPECT_EQ(saves, 0);
    vars->setString("autoSaveTime", "60");
    // An update of no length is enough to start the timer from the new value, without using up any
    // of the 60 seconds.
    game->update(0.0f);
    EXPECT_TRUE(game->getAutoSaveTimer().isActive());
    game->update(59.0f);
    EXPECT_EQ(saves, 0);
    // 59 and 1.5 seconds make 60.5, just past the interval, so the first save falls in this update
    // and not in the one before.
    game->update(1.5f);
    EXPECT_EQ(saves, 1);
    game->update(60.0f);
    EXPECT_EQ(saves, 2);
    // Switching autosaves off does not stop a timer already running: it fires once more, giving
    // the third save, and is then not started again.
    vars->setString("autoSaveTime", "0");
    game->update(60.0f);
    EXPECT_EQ(saves, 3);
    EXPECT_FALSE(game->getAutoSaveTimer().isActive());
}

TEST_F(ClientGameCommandsTest, AWinIsShownOnceAfterTheUpdateThatBroughtIt)
{
    // Counts calls of game sound 13, which the test takes as the sign that the win was shown.
    auto wins = [this] {
        int shown = 0;
        for (const String& call : record.calls)
            shown += call.find("sound 13 ") == 0 ? 1 : 0;
        return shown;
    };
    // A state without a win arrives first, so the win that comes later is a change brought by an
    // update.
    ASSERT_TRUE(applyGameState(false, 0));
    run("adventureWon");
    game->update(0.05f);
    EXPECT_EQ(wins(), 0) << "not in the update that set it";
    ASSERT_TRUE(applyGameState(true, 0));
    game->update(0.05f);
    EXPECT_EQ(wins(), 1);
    ASSERT_TRUE(applyGameState(true, 0));
    game->update(0.05f);
    // The state goes on reporting the win with each update, so showing it has to be remembered,
    // not derived from the state alone.
    EXPECT_EQ(wins(), 1) << "shown once";
}

TEST_F(ClientGameCommandsTest, DialogueVoicesAreLookedUpByTheKeyNameAlone)
{
    struct Case {
        const char* text;
        const char* key;
    };
    // The key is what is left when the $$ around the text are dropped and everything from the
    // first ~ on is cut off. Spaces are kept, and text without any marks is returned as it is.
    const Case cases[] = {
        {"$$GreetingVoice~<Bree@@~$$", "GreetingVoice"},
        {"$$FarewellVoice$$", "FarewellVoice"},
        {"plain words~arg~", "plain words"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameClient::dialogueVoiceKey(c.text), String(c.key)) << c.text;
}

TEST_F(ClientGameCommandsTest, TheGridsAreRebuiltOnlyOnAGridMoveOrADirtyMark)
{
    ASSERT_TRUE(GameRules::instance()->ShowLineOfSight) << "the starter rules show line of sight";
    bool blocks = false;
    ClientGameHooks& h = game->hooks();
    // The radius is filled in whatever the answer, and the answer follows blocks, so the test can
    // turn the same entity into a sight blocker later.
    h.blocksSight = [&blocks](const EntityClient&, bool, float& radius) {
        radius = 4.0f;
        return blocks;
    };
    Position place;
    // Gives one place for both position and grid centre. Until the test assigns a place its level
    // is -1, and the hook reports that there is none.
    h.getLocalPlayerPlace = [&place](Position& at, Position& grid) {
        at = grid = place;
        return place.level != -1;
    };
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    EXPECT_EQ(game->getVisibilityBuilds(), 0) << "no place, no grid";
    Player* player = serverPlayer();
    ASSERT_NE(player, nullptr);
    // The hook reads this variable by reference, so assigning it is what moves the player as far
    // as the grids are concerned.
    place = player->gridPosition;
    frame();
    const int built = game->getVisibilityBuilds();
    EXPECT_EQ(built, 1) << "the first centre: the current pair is built, the previous one copied";
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(game->getVisibilityBuilds(), built) << "standing still rebuilds nothing";
    EXPECT_FLOAT_EQ(game->getVisibility(place, false), 1.0f) << "standing on the centre: no blending";

    // One cell on: only the current pair is built; the previous takes the old one.
    place.x += GameRules::instance()->GridSize;
    frame();
    // One build per step to a new cell, since the old current pair is reused as the previous one;
    // building both would add 2.
    EXPECT_EQ(game->getVisibilityBuilds(), built + 1);
    EXPECT_FLOAT_EQ(game->getGridCentre().x, place.x);

    // A changed sight blocker marks the grids: both pairs are built again, once.
    const EntityClient* me = game->getLocalPlayer();
    ASSERT_NE(me, nullptr);
    // First with blocks still false: the notice comes for an entity that does not block sight, so
    // the count may not move.
    game->onSightBlockerChanged(me);
    frame();
    EXPECT_EQ(game->getVisibilityBuilds(), built + 1) << "an entity that does not block sight marks nothing";
    blocks = true;
    game->onSightBlockerChanged(me);
    frame();
    // The total is 1 for the move and 2 for rebuilding both pairs. The frame after it adds
    // nothing, so the mark has been cleared.
    EXPECT_EQ(game->getVisibilityBuilds(), built + 3);
    frame();
    EXPECT_EQ(game->getVisibilityBuilds(), built + 3);

    // With line of sight off everything is visible and nothing is built.
    game->setLineOfSightOff(true);
    // A sight blocker's change and a grid move come together, either of which would normally cause
    // a rebuild, and the count still has to stay.
    game->onSightBlockerChanged(me);
    place.x += GameRules::instance()->GridSize;
    frame();
    EXPECT_EQ(game->getVisibilityBuilds(), built + 3);
    // Far outside the surroundings of the player, so it can be visible only because line of sight
    // is off; the last check confirms that by switching it on again.
    const Position farAway(place.level, Vector2(place.x + 5000.0f, place.y));
    EXPECT_FLOAT_EQ(game->getVisibility(farAway, true), 1.0f);
    EXPECT_TRUE(game->isPositionVisible(farAway));
    game->setLineOfSightOff(false);
    EXPECT_FALSE(game->isPositionVisible(farAway));
}

TEST_F(ClientGameCommandsTest, TheFrontEndShowsThePlayersPlaceAndThePauseAsTextEvents)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    game->hooks().getLocalPlayerPlace = [](Position& at, Position& grid) {
        at = grid = Position(1, Vector2(12.0f, 30.25f));
        return true;
    };
    // Rendered once with neither variable switched on, to show that the events of kinds 3 and 6 do
    // not come by themselves.
    client->render(0.0f);
    EXPECT_EQ(graphics->findTextEvent(3), nullptr);
    EXPECT_EQ(graphics->findTextEvent(6), nullptr);
    UserVarSystemBase::instance()->setString("showPlayerPosition", "1");
    UserVarSystemBase::instance()->setString("paused", "1");
    client->render(0.0f);
    // The second render has to replace the two events rather than add to them, which the count at
    // the end checks.
    client->render(0.0f);
    ASSERT_NE(graphics->findTextEvent(3), nullptr);
    // 30.25 is shown as 30.2, as the exact tie rounds to the even digit.
    EXPECT_EQ(graphics->findTextEvent(3)->text, String("1 12.0 30.2"));
    ASSERT_NE(graphics->findTextEvent(6), nullptr);
    EXPECT_EQ(graphics->findTextEvent(6)->text, makeTextCode('f', 5) + "$$Paused$$");
    int placeOrPause = 0;
    for (const TextMessage& event : events().getEvents())
        placeOrPause += event.kind == 3 || event.kind == 6 ? 1 : 0;
    EXPECT_EQ(placeOrPause, 2) << "each slot holds one event";
}

}  // namespace
TEST_F(ClientGameCommandsTest, TheGateAndRecruitListsShowWhatTheLocalPlayerHas)
{
    startGame();
    ASSERT_TRUE(frameUntilInGame());
    // The providers are fetched by name and called directly, so the lists can be read without any
    // menu. The null checks have to come before the first call.
    const InfoProc gates = CommandSystem::instance()->findInfoProc("getGateList");
    const InfoProc recruits = CommandSystem::instance()->findInfoProc("getNpcList");
    ASSERT_NE(gates, nullptr);
    ASSERT_NE(recruits, nullptr);
    World* world = World::instance();
    ASSERT_NE(world, nullptr);
    ASSERT_GT(world->getLevelCount(), 1);
    // The starter's wild level is given a gate, as loading a gate object gives one.
    const int gateLevel = 1;
    ASSERT_NE(world->getLevel(gateLevel), nullptr);
    // Set on the server's level by hand; the frames below let the client learn of the gate before
    // the list is read.
    world->getLevel(gateLevel)->hasGate = true;
    for (int i = 0; i < 4; ++i)
        frame();

    Array<Info> before;
    gates(before);
    ASSERT_FALSE(before.empty());
    // Remembers the row whose text names the level, so the same row can be looked up again after
    // the gate has been activated.
    int entry = -1;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i].text.find(world->getLevelName(gateLevel)) >= 0)
            entry = int(i);
    ASSERT_NE(entry, -1) << "every gate of the world has its entry, known or not";
    EXPECT_FALSE(before[size_t(entry)].enabled);
    // The value of a row is its own index written as text, so row 0 has the value "0".
    EXPECT_EQ(before[size_t(entry)].value, formatString("%d", entry));

    // Done on the server's player; the client's list can change only after the frames below have
    // carried it over.
    serverPlayer()->activateGate(gateLevel);
    for (int i = 0; i < 10; ++i)
        frame();
    Array<Info> after;
    gates(after);
    // The row index found in the first list is used in the second, so the lists must be equally
    // long before it is used.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after[size_t(entry)].enabled) << "the gate the player activated is known on the client";

    // Without a covenant of the player's there are no recruits to list.
    Array<Info> none;
    // Starts with one entry in the array, so an empty result shows that the provider clears what
    // it is given instead of just adding nothing.
    none.push_back(Info());
    recruits(none);
    EXPECT_TRUE(none.empty());
}

}  // namespace quellmoor_test
