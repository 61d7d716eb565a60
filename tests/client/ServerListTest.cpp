// Finding and joining a game on another machine, with the server of this
// process standing in for it over UDP on 127.0.0.1: the client's own port,
// the local query and its list, the password and the refusals, and what is
// read from a server that lies.

#include <gtest/gtest.h>

#include "client/ClientFrontEnd.h"
#include "foundation/CommandSystem.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "net/GameServer.h"
#include "net/NetworkMessageType.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "tests/client/LocalSessionTest.h"

namespace quellmoor_test {
namespace {

void setVar(const char* name, const String& value)
{
    UserVarSystemBase::instance()->setString(name, value);
}

class ServerListTest : public LocalSessionTest {
protected:
    // A multiplayer world on a free port of this machine, which the client's query reaches.
    void hostOnFreePort(const char* name, const char* password)
    {
        NetworkSystem::instance()->setLocalOnly(false);
        setVar("PortServer", formatString("%d", freeUdpPort()));
        setVar("PortClient", formatString("%d", freeUdpPort()));
        setVar("ServerName", name);
        setVar("ServerPassword", password);
        AdventureSettings settings;
        settings.adventureName = "World";
        ASSERT_TRUE(server->startGame(settings, true));
        World::instance()->finishLevelLoads();
        ASSERT_TRUE(client->startClient(true));
    }

    bool frameUntil(const std::function<bool()>& done, int frames = 80)
    {
        for (int i = 0; i < frames && !done(); ++i)
            frame(0.1f, false);
        return done();
    }
};

// Networking that cannot start leaves the program running at the menus.
class NoSocketNetworkSystem : public LinuxNetworkSystem {
public:
    bool openPlatformSocket(NetworkSocket&, bool) override { return false; }
};

TEST_F(ServerListTest, AClientPortTakenByAnotherProgramGivesWayToAFreeOne)
{
    NetworkSystem* net = NetworkSystem::instance();
    net->setLocalOnly(false);
    net->init();
    NetworkSocket other;
    NetworkSystem::makeAddressFromText(other.boundAddress, "0.0.0.0", 0);
    ASSERT_TRUE(net->openSocket(other, false));
    const int taken = NetworkSystem::getPort(other.boundAddress);
    setVar("PortClient", formatString("%d", taken));

    ASSERT_TRUE(client->startClient(true));
    const int own = NetworkSystem::getPort(client->getSocket().boundAddress);
    EXPECT_NE(own, taken);
    EXPECT_GT(own, 0);
    net->closeSocket(other, true);
}

TEST_F(ServerListTest, NetworkingThatCannotStartIsAMessageAndTheProgramGoesOn)
{
    NetworkSystem::setInstance(new NoSocketNetworkSystem());
    NetworkSystem::instance()->registerUserVars();
    EXPECT_FALSE(client->startClient(true));
    EXPECT_EQ(client->getLastNetworkMessage(), String("$$NetworkMessageNoNetworking$$"));
    EXPECT_FALSE(client->isMultiplayer());
    // A join asked for afterwards is refused the same way, not a crash.
    setVar("ServerIPAddress", "127.0.0.1");
    EXPECT_FALSE(client->joinServerByAddressText());
    // The host's port fails too: no world starts, nothing ends.
    AdventureSettings settings;
    EXPECT_FALSE(server->startGame(settings, true));
    EXPECT_FALSE(server->isRunning());
}

TEST_F(ServerListTest, ALocalServerAnswersTheQueryAndIsJoinedWithItsPassword)
{
    hostOnFreePort("Den", "opensesame");
    CommandSystem::instance()->executeCommand("findLocalServers", true);
    ASSERT_TRUE(frameUntil([&] { return !client->getServerList().empty(); }));
    const AvailableServer& entry = client->getServerList()[0];
    EXPECT_EQ(entry.listText.find("Den - 0 / 4 ("), 0) << entry.listText;
    EXPECT_GT(entry.listText.find(" $$PasswordRequiredShort$$"), 0) << entry.listText;
    EXPECT_EQ(entry.masterServerId, -1);
    // Where the broadcast comes back too, the same server may answer from two addresses.
    Array<Info> rows;
    CommandSystem::instance()->getInfo("getAvailableServers", rows);
    ASSERT_EQ(rows.size(), client->getServerList().size());
    EXPECT_EQ(rows[0].value, String("0"));

    // The wrong password is refused with its message; the right one lets the player in.
    setVar("ServerSelectedIndex", "0");
    setVar("ClientPassword", "wrong");
    CommandSystem::instance()->executeCommand("joinServer", true);
    ASSERT_TRUE(frameUntil([&] { return client->getConnectionState() == ConnectionState::Idle; }));
    EXPECT_EQ(client->getLastNetworkMessage(), String("$$NetworkMessageIncorrectPassword$$"));
    EXPECT_EQ(server->getPlayerCount(), 0);

    setVar("ClientPassword", "opensesame");
    CommandSystem::instance()->executeCommand("joinServer", true);
    ASSERT_TRUE(frameUntil([&] { return client->getConnectionState() == ConnectionState::Connected; }));
    EXPECT_EQ(server->getPlayerCount(), 1);
    // It went over UDP, not through this process's queue.
    EXPECT_EQ(client->getServerAddress().kind, AddressKind::Inet);
}

TEST_F(ServerListTest, ListTextsAndDuplicates)
{
    const NetworkAddress a = loopback(4000);
    const NetworkAddress b = loopback(4001);
    setVar("ParsedCharacterLevel", "5");
    client->addAvailableServer(a, a, "Den", 1, 4, false, -1, 8);
    client->addAvailableServer(a, a, "Den", 1, 4, false, -1, 8);
    // A changed count is a new line; an internet entry without a level shows "(?)".
    client->addAvailableServer(a, a, "Den", 2, 4, false, -1, 8);
    client->addAvailableServer(b, a, "Far\"\n^c1$$Evil$$", 0, 8, true, 12, -1);
    const Array<AvailableServer>& list = client->getServerList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].listText, String("Den - 1 / 4 (+3) $$NoPasswordRequiredShort$$"));
    EXPECT_EQ(list[1].listText, String("Den - 2 / 4 (+3) $$NoPasswordRequiredShort$$"));
    // A peer's name cannot end a quoted line, start a text code or name a translation.
    EXPECT_EQ(list[2].listText, String("Farc1Evil - 0 / 8 (?) $$PasswordRequiredShort$$"));
    EXPECT_EQ(client->getServerMasterId(a), -1);
    EXPECT_EQ(client->getServerMasterId(b), 12);
    EXPECT_TRUE(NetworkSystem::isSameAddress(client->findServerEntry(a), a));

    // The list is capped: a flood of replies cannot grow it without bound.
    for (int i = 0; i < ClientFrontEnd::maxServerListEntries + 50; ++i)
        client->addAvailableServer(loopback(5000 + i), loopback(5000 + i), "Flood", i, 4, false, -1, 1);
    EXPECT_EQ(int(client->getServerList().size()), ClientFrontEnd::maxServerListEntries);
}

TEST_F(ServerListTest, TypedAddresses)
{
    struct Case {
        const char* text;
        bool valid;
        int port;
    };
    // clang-format off
    const Case cases[] = {
        {"192.168.1.20", true, 26504}, {"192.168.1.20:27000", true, 27000}, {"192.168.1.256", false, 0},
        {"localhost", false, 0},       {"10.0.0.1:", false, 0},           {"10.0.0.1:70000", false, 0},
        {"10.0.0.1:12a", false, 0},    {"0.0.0.0", false, 0},             {"", false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        NetworkAddress address;
        EXPECT_EQ(ClientFrontEnd::parseServerAddress(c.text, address), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(NetworkSystem::getPort(address), c.port) << c.text;
        }
        setVar("ServerIPAddress", c.text);
        setVar("LastError", "");
        EXPECT_EQ(CommandSystem::instance()->verify("verifyIpAddress"), c.valid) << c.text;
        EXPECT_EQ(UserVarSystemBase::instance()->getString("LastError"), String(c.valid ? "" : "$$ErrorBadIpAddress$$"))
            << c.text;
    }
}

// Hostile answers from a server: cut short, or with lying fields. None may
// crash or add a line.
TEST_F(ServerListTest, BrokenServerInformationIsDropped)
{
    const NetworkAddress from = loopback(4100);
    auto reply = [](const std::function<void(PackedData&)>& body) {
        PackedData packet;
        packet.setBitPacked(true);
        packet.writeUInt(uint32_t(NetworkMessageType::InfoReply), 8);
        body(packet);
        return packet;
    };
    const PackedData cases[] = {
        reply([](PackedData&) {}),
        reply([](PackedData& p) { p.writeString("Cut"); }),
        reply([](PackedData& p) {
            p.writeString("Cut");
            p.writeInt(1);
            p.writeInt(4);
        }),
    };
    NetworkSystem::instance()->setLocalOnly(false);
    setVar("PortClient", formatString("%d", freeUdpPort()));
    ASSERT_TRUE(client->startClient(true));
    for (PackedData packet : cases) {
        packet.rewind();
        client->handlePacket(from, packet);
    }
    EXPECT_TRUE(client->getServerList().empty());
    // A whole one is taken.
    PackedData whole = reply([](PackedData& p) {
        p.writeString(String(5000, 'x'));
        p.writeInt(-7);
        p.writeInt(2000000000);
        p.writeBool(false);
        p.writeInt(-2147483647);
    });
    whole.rewind();
    client->handlePacket(from, whole);
    ASSERT_EQ(client->getServerList().size(), 1u);
    EXPECT_LT(client->getServerList()[0].listText.size(), 100u);
}

}  // namespace
}  // namespace quellmoor_test
