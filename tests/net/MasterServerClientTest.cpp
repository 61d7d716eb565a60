// The master-server client against the test master server on 127.0.0.1: a
// host lists its game, a player logs in, sees it and joins with the
// password; and replies a hostile master server might send.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "client/ClientFrontEnd.h"
#include "foundation/FileSystem.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "net/GameServer.h"
#include "net/MasterServerClient.h"
#include "tests/client/LocalSessionTest.h"
#include "tests/net/TestMasterServer.h"

namespace quellmoor_test {
namespace {

// The host, the client and the master-server client take their settings from one shared store, so
// a test sets its ports, names and passwords before the call that uses them.
void setVar(const char* name, const String& value)
{
    UserVarSystemBase::instance()->setString(name, value);
}

// Joins the master-server client to the server and client of LocalSessionTest. The hooks are the
// link between them: the one MasterServerClient instance lists the host's game and also fills the
// player's server list, so a single process plays both sides.
class MasterServerClientTest : public LocalSessionTest {
protected:
    void SetUp() override
    {
        LocalSessionTest::SetUp();
        // Has to come before init(). The tests talk to the master server through real UDP ports on
        // 127.0.0.1.
        NetworkSystem::instance()->setLocalOnly(false);
        NetworkSystem::instance()->init();
        setVar("PortMSClient", formatString("%d", freeUdpPort()));
        MasterServerClient::create();
        master = MasterServerClient::instance();
        MasterServerHooks& hooks = master->hooks();
        // The hooks capture this and use server and client at the time of the call, so they may
        // run only while the fixture's session exists.
        hooks.clearServerList = [this] { client->clearServerList(); };
        hooks.addServer = [this](const ListedServer& s) {
            // The address the host gave for itself is preferred. The address the master server saw
            // it under stands in when none was given, and is passed on separately in either case.
            client->addAvailableServer(s.ownAddressGiven ? s.ownAddress : s.seenAddress, s.seenAddress, s.name,
                                       s.clients, s.maxClients, s.passwordSet, s.serverId, s.worldValue);
        };
        hooks.gameServerSocket = [this]() -> const NetworkSocket* {
            // Null tells the master-server client that there is no game socket yet, or no longer,
            // for instance before startGame() or after the host has disconnected.
            return server->isNetworkStarted() ? &server->getSocket() : nullptr;
        };
        hooks.worldValue = [this] { return server->getListedWorldValue(); };
        hooks.serverClients = [this] { return server->getPlayerCount(); };
        hooks.serverMaxClients = [this] { return server->getMaxPlayers(); };
        hooks.serverPasswordSet = [this] { return server->hasPassword(); };
        hooks.sendConnectInvite = [this](const NetworkAddress& a) { server->sendConnectInvite(a); };
        hooks.clientSocket = [this]() -> const NetworkSocket* { return &client->getSocket(); };
    }
    void TearDown() override
    {
        // Goes before the base TearDown, because the hooks reach into the server and client that
        // the base class looks after.
        MasterServerClient::destroy();
        LocalSessionTest::TearDown();
    }

    // Steps the session, the test master server and the master-server client until done() holds or
    // the frames run out. The condition is tested before each step, so one that already holds
    // costs no frame, and once more at the end, so success on the last frame counts. The default
    // of 80 frames at 0.1 s gives 8 s of game time. As done() is called repeatedly, it should only
    // look at state.
    bool run(TestMasterServer& ms, const std::function<bool()>& done, int frames = 80)
    {
        for (int i = 0; i < frames && !done(); ++i) {
            frame(0.1f, false);
            // Polled before update(), so a request that update() sends in one pass is picked up
            // here in the next.
            ms.poll();
            master->update(0.1f);
        }
        return done();
    }

    // A message as the master server at the client's resolved address sends it.
    static PackedData reply(MasterServerMessage type, const std::function<void(PackedData&)>& body)
    {
        PackedData message;
        message.setBitPacked(true);
        // The type takes the first 4 bits and the body follows without padding, so the body must
        // be written bit-packed in the order the reader expects.
        message.writeUInt(uint32_t(type), 4);
        body(message);
        // handleMessage() reads from the current position, so the message is set back to its start
        // after writing.
        message.rewind();
        return message;
    }

    // Writes the body into a payload of its own and lets encodePayload() add it to the message.
    // Cases that write straight into the message skip this step, either because the field is sent
    // plain or to forge a broken payload.
    static void encoded(PackedData& message, const std::function<void(PackedData&)>& body)
    {
        PackedData payload;
        payload.setBitPacked(true);
        body(payload);
        MasterServerClient::encodePayload(message, payload);
    }

    // Not owned: create() and destroy() control the lifetime.
    MasterServerClient* master = nullptr;
};

TEST_F(MasterServerClientTest, AHostListsItsGameAndAPlayerFindsItAndJoinsWithThePassword)
{
    TestMasterServer ms;
    ASSERT_TRUE(ms.start());
    // Points the client at the port the test master server was given, so no zones file is needed.
    master->parseZonesText(ms.zonesText());

    // The host: a multiplayer world, listed through a quiet login.
    setVar("PortServer", formatString("%d", freeUdpPort()));
    setVar("PortClient", formatString("%d", freeUdpPort()));
    setVar("ServerName", "Listed");
    setVar("ServerPassword", "letmein");
    AdventureSettings settings;
    settings.adventureName = "World";
    ASSERT_TRUE(server->startGame(settings, true));
    World::instance()->finishLevelLoads();
    master->startServerListing();
    // startServerListing() only begins the work. Login and listing need several exchanges, hence
    // the wait for the entry to turn up on the master server.
    ASSERT_TRUE(run(ms, [&] { return !ms.listings.empty(); }));
    EXPECT_TRUE(master->isLoggedIn());
    EXPECT_EQ(ms.listings.begin()->second.name, String("Listed"));
    EXPECT_TRUE(ms.listings.begin()->second.passwordSet);

    // The player asks for the list; a second ask within the cool-down sends nothing.
    ASSERT_TRUE(client->startClient(true));
    master->sendServerListRequest(false);
    EXPECT_FALSE(master->canRequestServerList());
    ASSERT_TRUE(run(ms, [&] { return !client->getServerList().empty(); }));
    EXPECT_FALSE(master->hasNoServersFound());
    const AvailableServer& entry = client->getServerList()[0];
    // The listing's key on the master server has to arrive unchanged as the entry's id, since
    // sendConnectRequest() names a server by that id.
    EXPECT_EQ(entry.masterServerId, ms.listings.begin()->first);
    // A result of 0 from find() means the text starts this way: name, then 0 players of 4. What
    // follows the bracket is left open.
    EXPECT_EQ(entry.listText.find("Listed - 0 / 4 ("), 0) << entry.listText;

    // joinSelectedServer() takes no arguments; the chosen entry and the password come from these
    // variables. Index 0 is the only game listed, and the password matches ServerPassword above.
    setVar("ServerSelectedIndex", "0");
    setVar("ClientPassword", "letmein");
    ASSERT_TRUE(client->joinSelectedServer());
    ASSERT_TRUE(run(
        ms, [&] { return client->getConnectionState() == ConnectionState::Connected; }, 150));
    EXPECT_EQ(server->getPlayerCount(), 1);

    // Ending the game takes it off the list.
    server->disconnect();
    // The master server learns of the end through further messages, so the frames must go on after
    // disconnect().
    ASSERT_TRUE(run(ms, [&] { return ms.listings.empty(); }));
    EXPECT_FALSE(master->isListed());
}

TEST_F(MasterServerClientTest, ASearchByNameListsOnlyTheGameOfThatName)
{
    TestMasterServer ms;
    ASSERT_TRUE(ms.start());
    master->parseZonesText(ms.zonesText());
    setVar("PortServer", formatString("%d", freeUdpPort()));
    setVar("PortClient", formatString("%d", freeUdpPort()));
    setVar("ServerName", "Fenwood Keep");
    AdventureSettings settings;
    settings.adventureName = "World";
    ASSERT_TRUE(server->startGame(settings, true));
    World::instance()->finishLevelLoads();
    master->startServerListing();
    ASSERT_TRUE(run(ms, [&] { return !ms.listings.empty(); }));
    // A second game under another name (an id the server never gave out).
    ms.listings[9000] = ms.listings.begin()->second;
    // The copy keeps every other field of the real listing, so the name alone can keep it out of
    // the search result.
    ms.listings[9000].name = "Another game";
    ASSERT_TRUE(client->startClient(true));

    // Nothing typed: nothing is asked.
    setVar("SearchServerName", "");
    master->sendSearch(false);
    // Still being allowed to search shows that the empty name did not start the cool-down either.
    EXPECT_TRUE(master->canSearchServer());

    // Typed in lower case on purpose: it must still find "Fenwood Keep".
    setVar("SearchServerName", "fenwood keep");
    master->sendSearch(false);
    EXPECT_FALSE(master->canSearchServer());
    ASSERT_TRUE(run(ms, [&] { return !client->getServerList().empty(); }));
    ASSERT_EQ(client->getServerList().size(), 1u);
    EXPECT_EQ(client->getServerList()[0].listText.find("Fenwood Keep - "), 0) << client->getServerList()[0].listText;
    EXPECT_FALSE(master->hasNoServersFound());

    // A name nobody hosts empties the list and says so.
    setVar("SearchServerName", "Nowhere");
    // The first search is still cooling down, so the next has to wait. 200 frames allow up to 20 s
    // of game time.
    ASSERT_TRUE(run(
        ms, [&] { return master->canSearchServer(); }, 200));
    master->sendSearch(false);
    // Waits for the flag and not for an empty list, because an empty list could also mean that no
    // answer has come yet.
    ASSERT_TRUE(run(ms, [&] { return master->hasNoServersFound(); }));
    EXPECT_TRUE(client->getServerList().empty());
    server->disconnect();
}

TEST_F(MasterServerClientTest, TheIntroductionReachesTheListedServerWhichInvitesTheClient)
{
    TestMasterServer ms;
    ASSERT_TRUE(ms.start());
    master->parseZonesText(ms.zonesText());
    setVar("PortServer", formatString("%d", freeUdpPort()));
    setVar("PortClient", formatString("%d", freeUdpPort()));
    AdventureSettings settings;
    settings.adventureName = "World";
    ASSERT_TRUE(server->startGame(settings, true));
    World::instance()->finishLevelLoads();
    master->startServerListing();
    ASSERT_TRUE(run(ms, [&] { return !ms.listings.empty(); }));
    ASSERT_TRUE(client->startClient(true));
    // Copied out of the listing, because the address is used again after more frames have run and
    // the listings may have changed by then.
    const NetworkAddress seen = ms.listings.begin()->second.seen;
    master->sendConnectRequest(seen, ms.listings.begin()->first);
    ASSERT_TRUE(run(ms, [&] { return ms.relays == 1; }));
    // The invitation comes from the game server, and the client answers it with a Connect.
    client->setConnectionState(ConnectionState::Connecting);
    // State and address are set by hand and joinSelectedServer() is not called, so this test
    // covers the path through the invitation.
    client->setServerAddress(seen);
    ASSERT_TRUE(run(ms, [&] { return client->getConnectionState() == ConnectionState::Connected; }));
}

TEST_F(MasterServerClientTest, NoZonesFileGivesTheDefaultZoneAndALoginWritesTheListItCarries)
{
    // mkdtemp() overwrites the X characters with the name it chose, so this must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/quellmoor-zones-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // Keeps the test's zones.cfg out of the user's real folder, and starts with a folder that has
    // no such file.
    FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
    master->registerCommands();
    ASSERT_EQ(master->getZoneCount(), 1);
    EXPECT_EQ(master->getZoneNameAt(0), String("Zone_Default"));
    // Having a default zone in the list is not the same as having chosen one: the current name
    // stays Zone_None.
    EXPECT_EQ(master->getZoneName(), String("Zone_None"));

    TestMasterServer ms;
    ASSERT_TRUE(ms.start());
    // A zones.cfg of an earlier run names the test's master server.
    const String earlier = ms.zonesText();
    ASSERT_TRUE(FileSystem::instance()->saveBytes("zones.cfg", DirWritableUser, earlier.data(), int(earlier.size())));
    master->loadZones();
    // Still 1: the zone from the file replaces the default and is not added to it.
    ASSERT_EQ(master->getZoneCount(), 1);
    setVar("zone", "0");
    master->login(false, true);
    ASSERT_TRUE(run(ms, [&] { return master->isLoggedIn(); }));
    EXPECT_EQ(master->getZoneName(), String("TestZone"));
    // The file holds the list the reply carried, read back as it was written.
    char* buffer = nullptr;
    int length = 0;
    FileSystem::instance()->readWholeFile("zones.cfg", buffer, length, DirWritableUser);
    ASSERT_NE(buffer, nullptr);
    // Built with the explicit length, so the bytes need no terminating zero. The buffer belongs to
    // the caller and is freed with delete[].
    const String text(buffer, size_t(length));
    delete[] buffer;
    EXPECT_EQ(text, master->buildZonesText());
    // The version line is 18 characters long with its line break, so zonesNum must start at offset
    // 18, directly after it.
    EXPECT_EQ(text.find("zonesNum 1\n"), int(String("zoneListVersion 3\n").size()));
    // With an error code remove_all() does not throw, so a failed clean-up cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(MasterServerClientTest, ZoneNamesFromAPeerCannotAddLinesToTheZonesFile)
{
    master->parseZonesText("zoneListVersion 1\nzonesNum 1\nzone0Name \"Evil\"\nzone0ServerName \"127.0.0.1:4000\"\n"
                           // Lines no zone list has are not taken from the file.
                           "PlayerName \"Mallory\"\nautoexec \"quit\"\n");
    // A reply's names go through the cleaning before they are kept.
    EXPECT_EQ(MasterServerClient::cleanName("A\"\nzone9Name \"x"), String("Azone9Name x"));
    // Removes the ^, $ and # signs and keeps the letters and digits between them. In the name
    // before, the quote and line break go, so it cannot close its own string and begin a new zone
    // line.
    EXPECT_EQ(MasterServerClient::cleanName("^c3$$Key$$##Var##"), String("c3KeyVar"));
    const String text = master->buildZonesText();
    EXPECT_EQ(text, String("zoneListVersion 1\nzonesNum 1\nzone0Name \"Evil\"\nzone0ServerName \"127.0.0.1:4000\"\n"));
    // Parsing must not run the text as settings: the PlayerName line may change neither the zone
    // list nor the variable store.
    EXPECT_NE(UserVarSystemBase::instance()->getString("PlayerName"), String("Mallory"));
}

// Replies a lying or broken master server sends while a Login waits: none
// may log the client in, fill the list or crash it.
TEST_F(MasterServerClientTest, HostileRepliesAreRefused)
{
    TestMasterServer ms;
    ASSERT_TRUE(ms.start());
    master->parseZonesText(ms.zonesText());
    master->login(false, true);
    // The test master server is not polled until the end, so its genuine answer cannot arrive
    // while the forged replies are tried.
    ASSERT_EQ(master->getState(), MasterServerState::LoggingIn);
    const NetworkAddress from = master->getMasterServerAddress();
    NetworkAddress stranger = from;
    // Same host, next port: the port is part of the sender check too.
    NetworkSystem::setPort(stranger, NetworkSystem::getPort(from) + 1);

    struct Case {
        const char* what;
        NetworkAddress sender;
        PackedData message;
    };
    const Case cases[] = {
        {"empty", from, reply(MasterServerMessage::LoginReply, [](PackedData&) {})},
        {"login cut short", from,
         reply(MasterServerMessage::LoginReply,
               [](PackedData& m) {
                   m.writeInt(0);
                   // Announces a length of 200, but only one integer follows.
                   m.writeUInt(200, 16);
                   m.writeInt(5);
               })},
        {"lying zone count", from,
         reply(MasterServerMessage::LoginReply,
               [](PackedData& m) {
                   m.writeInt(0);
                   encoded(m, [](PackedData& p) {
                       p.writeInt(7);
                       p.writeBool(true);
                       p.writeInt(1);
                       // Claims a million zones and carries the name of one, so the count must not
                       // be trusted for reading or for reserving memory.
                       p.writeInt(1000000);
                       p.writeString("A");
                   });
               })},
        {"refusal with a wrong nonce", from,
         reply(MasterServerMessage::LoginReply,
               [](PackedData& m) {
                   m.writeInt(1);
                   // The exclusive-or flips every bit, giving 0xEDCBA987. A refusal counts only if
                   // it repeats the nonce of the waiting Login, so this one must not end it.
                   m.writeUInt(0x12345678u ^ 0xFFFFFFFFu);
               })},
        {"a good reply from another port", stranger,
         reply(MasterServerMessage::LoginReply,
               [](PackedData& m) {
                   // The content would pass if it came from the right address; the sender alone is
                   // the reason to refuse it.
                   m.writeInt(0);
                   encoded(m, [](PackedData& p) {
                       p.writeInt(7);
                       p.writeBool(false);
                   });
               })},
        {"huge server list", from,
         reply(MasterServerMessage::ServerList,
               [](PackedData& m) { encoded(m, [](PackedData& p) { p.writeInt(1 << 30); }); })},
        {"server list cut inside an entry", from,
         reply(MasterServerMessage::ServerList,
               [](PackedData& m) {
                   encoded(m, [](PackedData& p) {
                       // One entry is announced, but eight plain integers follow instead of the
                       // mixed fields that the flood below writes for an entry.
                       p.writeInt(1);
                       for (int i = 0; i < 8; ++i)
                           p.writeInt(i);
                   });
               })},
        {"payload longer than the message", from,
         reply(MasterServerMessage::ServerList, [](PackedData& m) { m.writeUInt(65535, 16); })},
        {"zone change for another login", from,
         reply(MasterServerMessage::ZoneChangeReply,
               [](PackedData& m) { encoded(m, [](PackedData& p) { p.writeInt(4242); }); })},
        {"relogin for another login", from,
         reply(MasterServerMessage::ReloginRequest, [](PackedData& m) { m.writeInt(4242); })},
    };
    for (const Case& c : cases) {
        // Reading moves the position inside a message, and the cases are const, so each is handled
        // as a copy.
        PackedData message = c.message;
        master->handleMessage(message, c.sender);
        EXPECT_EQ(master->getState(), MasterServerState::LoggingIn) << c.what;
        // An id of -1 means no login. Together with the state and the list, this shows that the
        // reply left no trace.
        EXPECT_EQ(master->getLoginId(), -1) << c.what;
        EXPECT_TRUE(client->getServerList().empty()) << c.what;
    }
    // A server list of 256 entries and more is cut at the cap without reading past the data.
    PackedData flood = reply(MasterServerMessage::ServerList, [](PackedData& m) {
        encoded(m, [](PackedData& p) {
            // The count is honest, one above the cap, and the loop with <= writes just as many
            // complete entries. Only the cap is put to the test here, not missing data.
            p.writeInt(MasterServerClient::maxListedServers + 1);
            for (int i = 0; i <= MasterServerClient::maxListedServers; ++i) {
                p.writeUInt(0, 32);
                p.writeUInt(0, 16);
                p.writeBool(false);
                p.writeString("x");
                p.writeInt(0);
                p.writeInt(1);
                p.writeBool(false);
                p.writeInt(i);
                p.writeInt(-1);
            }
        });
    });
    // The Login is still waiting, so even these well-formed entries must not end up in the
    // client's list.
    master->handleMessage(flood, from);
    EXPECT_TRUE(client->getServerList().empty());
    // The answer that belongs to the Login still counts afterwards.
    ASSERT_TRUE(run(ms, [&] { return master->isLoggedIn(); }));
}

TEST_F(MasterServerClientTest, ALoginNobodyAnswersGivesUpAfterThirtySecondsWithItsMessage)
{
    TestMasterServer silent;
    // Started but never polled, so the Login goes to an open port and stays unanswered.
    ASSERT_TRUE(silent.start());
    master->parseZonesText(silent.zonesText());
    String shown;
    // Captures a local by reference, so the hook is good only while this test body runs.
    master->hooks().showMessage = [&shown](const String& text) { shown = text; };
    // The second argument is false here and true in the other tests; this is the login whose
    // failure has to reach showMessage.
    master->login(false, false);
    // update() is called directly, so only the master-server client's clock moves. 29 steps of 1 s
    // stay under the limit, and the 1.5 s step afterwards brings the total to 30.5 s, past it.
    for (int i = 0; i < 29; ++i)
        master->update(1.0f);
    EXPECT_EQ(master->getState(), MasterServerState::LoggingIn);
    master->update(1.5f);
    EXPECT_EQ(master->getState(), MasterServerState::Idle);
    // The hook receives the text key between its $$ marks, not the translated message.
    EXPECT_EQ(shown, String("$$NetworkMessageMasterServerTimeOut$$"));
}

}  // namespace
}  // namespace quellmoor_test
