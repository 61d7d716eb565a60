// The client front end against the real game server of this process (over
// the local queue and over UDP on 127.0.0.1), and against packets a test
// writes itself: the handshake, the mirror of the game, the request queue,
// the sender filter, resends and time-outs on a clock the test turns, and
// broken server updates.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/NetworkMessageType.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "rules/GameRules.h"
#include "tests/client/GameStateRecord.h"
#include "tests/client/LocalSession.h"
#include "tests/client/LocalSessionTest.h"
#include "tests/entities/JoinRecord.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/net/ScriptedClient.h"
#include "ui/UIStatBar.h"
#include "ui/UISystem.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

int countLines(const CapturedLog& log, const char* text)
{
    int count = 0;
    for (const CapturedLog::Line& line : log.lines)
        if (line.text.find(text) >= 0)
            ++count;
    return count;
}

PackedData message(NetworkMessageType type)
{
    PackedData packet;
    packet.setBitPacked(true);
    packet.writeUInt(uint32_t(type), 8);
    return packet;
}

class ClientFrontEndTest : public LocalSessionTest {
protected:
    static void setVar(const char* name, const String& value) { UserVarSystemBase::instance()->setString(name, value); }

    // What `start both` does: the server's world, then the client joins it.
    void startGame(bool udp) { ASSERT_TRUE(startBoth(udp)); }

    // What the server sent this client in its last update.
    int entitiesSent()
    {
        ClientData* data = record();
        Array<Entity*> list;
        server->buildSendList(data, data->getPlayer(), list);
        return list.count();
    }
};

// ---------------------------------------------------------------- a whole game

class ClientGameTest : public ClientFrontEndTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClientGameTest, JoinsAndMirrorsTheGameTickByTick)
{
    const bool udp = GetParam();
    startGame(udp);
    ASSERT_TRUE(frameUntilInGame(udp ? 200 : 40, udp ? 0.25f : 0.05f));
    ClientData* data = record();
    ASSERT_NE(data, nullptr);
    Player* player = data->getPlayer();
    ASSERT_NE(player, nullptr);
    GameClient* game = GameClient::instance();
    EXPECT_TRUE(client->isActive());
    EXPECT_TRUE(game->isFirstUpdateDone());
    EXPECT_EQ(client->getPlayerEntnum(), player->entityNumber);

    // Every tick the mirror holds what the server sent: the clock, the
    // entities and the player's own entity.
    Game* server_game = Game::instance();
    // Over UDP the first packets after the join go at the slow start rate, so
    // the mirror may trail by a few ticks until the client has acknowledged them.
    if (udp) {
        auto caughtUp = [&] {
            return game->getGameTime().minutes == server_game->clock.time.minutes &&
                   game->getGameTime().seconds == server_game->clock.time.seconds;
        };
        for (int i = 0; i < 20 && !caughtUp(); ++i) {
            frame(0.25f);
            frame(0.0f);
        }
        ASSERT_TRUE(caughtUp()) << "the mirror never caught up with the server after the join";
    }
    for (int i = 0; i < 20; ++i) {
        const int before = game->getUpdatesApplied();
        frame(udp ? 0.25f : 0.05f);
        frame(0.0f);  // the update of this tick arrives
        if (!udp) {
            EXPECT_GT(game->getUpdatesApplied(), before);
        }
        EXPECT_EQ(game->getGameTime().days, server_game->clock.time.days);
        EXPECT_EQ(game->getGameTime().hours, server_game->clock.time.hours);
        EXPECT_EQ(game->getGameTime().minutes, server_game->clock.time.minutes);
        EXPECT_FLOAT_EQ(game->getGameTime().seconds, server_game->clock.time.seconds);
        EXPECT_EQ(game->getEntityCount(), entitiesSent());
        ASSERT_NE(game->getEntity(player->entityNumber), nullptr);
        EXPECT_EQ(game->getEntity(player->entityNumber)->getEntryId(), player->getEntryId());
        EXPECT_EQ(game->getEntity(player->entityNumber)->health, player->health);
    }
    EXPECT_EQ(client->getRefusedUpdates(), 0);
    // More than the player's own entity is mirrored: the town around it.
    EXPECT_GT(game->getEntityCount(), 1);
    EXPECT_EQ(client->getNumServerPlayers(), 1);
    EXPECT_EQ(client->getServerPlayerName(0), String("Tester"));
    // The server heard every client update and acknowledged them.
    EXPECT_GE(client->getLastAckedPacket(), 0);
    EXPECT_EQ(data->state, ClientState::InGame);
}

INSTANTIATE_TEST_SUITE_P(LocalQueueAndUdp, ClientGameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Udp" : "LocalQueue"; });

TEST_F(ClientFrontEndTest, RequestsReachTheServerOnceAndAreDroppedWhenAcknowledged)
{
    startGame(false);
    ASSERT_TRUE(frameUntilInGame(40));
    // Two lines in one frame share a number and leave the queue together.
    client->queueCommand("noSuchServerCommandA");
    client->queueCommand("noSuchServerCommandB");
    ASSERT_EQ(client->getCommandQueue().size(), 2u);
    const int32_t sequence = client->getCommandQueue().front().sequence;
    EXPECT_EQ(client->getCommandQueue().back().sequence, sequence);
    client->dropAcknowledgedCommands(sequence - 1);
    EXPECT_EQ(client->getCommandQueue().size(), 2u);
    CapturedLog log;
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_TRUE(client->getCommandQueue().empty());
    // Sent in several updates, each ran once at the server.
    EXPECT_EQ(countLines(log, "Unknown server command - noSuchServerCommandA"), 1);
    EXPECT_EQ(countLines(log, "Unknown server command - noSuchServerCommandB"), 1);
}

// ---------------------------------------------------------------- broken server updates

// A message 3 from the local queue: type byte, then plain words.
class BrokenUpdate {
public:
    explicit BrokenUpdate(int32_t frame, int32_t ack = -1) : packet(message(NetworkMessageType::ServerUpdate))
    {
        packet.setBitPacked(false);
        packet.writeInt(ack);
        packet.writeInt(frame);
    }
    BrokenUpdate& noLines()
    {
        packet.writeBool(false);
        return *this;
    }
    BrokenUpdate& emptyPlayerList()
    {
        packet.writeString("World");
        packet.writeInt(0);
        return *this;
    }
    BrokenUpdate& gameState(int32_t covenants = 0)
    {
        writeGameState(packet, false, covenants);
        return *this;
    }
    BrokenUpdate& word(int32_t value)
    {
        packet.writeInt(value);
        return *this;
    }
    // As a server sends it: with the check of its bytes.
    PackedData sealed() const { return withCheck(packet); }
    static PackedData withCheck(const PackedData& message)
    {
        PackedData copy(message);
        NetworkSystem::appendCheck(copy);
        return copy;
    }
    PackedData packet;
};

TEST_F(ClientFrontEndTest, BrokenUpdatesAreDroppedWithALogLineAndTheGameGoesOn)
{
    startGame(false);
    ASSERT_TRUE(frameUntilInGame(40));
    frame();
    GameClient* game = GameClient::instance();
    const int entities = game->getEntityCount();
    ASSERT_GT(entities, 0);
    const int baselines = client->getStoredBaselineCount();
    NetworkAddress sender = loopback(ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);

    struct Case {
        const char* name;
        std::function<void(BrokenUpdate&)> write;
    };
    const Case cases[] = {
        {"cut after the frame", [](BrokenUpdate&) {}},
        {"lying line count", [](BrokenUpdate& u) { u.word(1).word(1000000); }},
        {"lying player count", [](BrokenUpdate& u) { u.noLines().word(0).word(50000); }},
        {"negative covenant count", [](BrokenUpdate& u) { u.noLines().emptyPlayerList().gameState(-1); }},
        {"negative removal count", [](BrokenUpdate& u) { u.noLines().emptyPlayerList().gameState().word(1).word(-5); }},
        {"removal count above the bits left",
         [](BrokenUpdate& u) { u.noLines().emptyPlayerList().gameState().word(1).word(900).word(3); }},
        {"removed entity out of range",
         [](BrokenUpdate& u) { u.noLines().emptyPlayerList().gameState().word(1).word(1).word(1500); }},
        {"entity number out of range",
         [](BrokenUpdate& u) { u.noLines().emptyPlayerList().gameState().word(0).word(1600).word(4); }},
        {"entity record cut short",
         [](BrokenUpdate& u) { u.noLines().emptyPlayerList().gameState().word(0).word(3).word(4).word(17); }},
    };
    // Each broken message is newer than the last one read; the server's own
    // next ones are newer still after a few ticks.
    int32_t frameNumber = client->getLastServerFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrokenUpdate update(++frameNumber);
        c.write(update);
        const int refused = client->getRefusedUpdates();
        CapturedLog log;
        PackedData sent = update.sealed();
        client->handlePacket(sender, sent);
        EXPECT_EQ(client->getRefusedUpdates(), refused + 1);
        EXPECT_EQ(countLines(log, "Server update dropped"), 1);
        EXPECT_EQ(game->getEntityCount(), entities);
        EXPECT_EQ(client->getStoredBaselineCount(), baselines);
        EXPECT_EQ(client->getConnectionState(), ConnectionState::InGame);
    }
    // The real updates that follow are read as before.
    const int applied = game->getUpdatesApplied();
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_GT(game->getUpdatesApplied(), applied);
    EXPECT_EQ(game->getEntityCount(), entitiesSent());
}

TEST_F(ClientFrontEndTest, AStaleUpdateStillAcknowledgesRequestsButRunsNothingElse)
{
    startGame(false);
    ASSERT_TRUE(frameUntilInGame(40));
    client->queueCommand("first");
    const int32_t sequence = client->getCommandQueue().back().sequence;
    NetworkAddress sender = loopback(ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);
    // The same frame again, acknowledging the request, with a line and nothing after it.
    BrokenUpdate stale(client->getLastServerFrame(), sequence);
    stale.word(1).word(1).word(client->getLastServerFrame() + 50);
    stale.packet.writeString("hnd 9 Sounds/stale.ogg");
    const int refused = client->getRefusedUpdates();
    PackedData sent = stale.sealed();
    client->handlePacket(sender, sent);
    EXPECT_EQ(client->getLastAckedPacket(), sequence);
    EXPECT_TRUE(client->getCommandQueue().empty());
    EXPECT_TRUE(client->getHandleName(9).empty());
    EXPECT_EQ(client->getRefusedUpdates(), refused);
}

TEST_F(ClientFrontEndTest, ARefusedUpdateChangesNothingAndTheNextOnesAreRead)
{
    startGame(false);
    ASSERT_TRUE(frameUntilInGame(40));
    frame();
    GameClient* game = GameClient::instance();
    NetworkAddress sender = loopback(ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);
    client->queueCommand("stillQueued");
    const int32_t sequence = client->getCommandQueue().back().sequence;

    // A line, then a fault further on: each update far ahead of the server's
    // numbers, as a forged one would be.
    struct Case {
        const char* name;
        std::function<void(BrokenUpdate&)> fault;
    };
    const Case cases[] = {
        {"lying player count", [](BrokenUpdate& u) { u.word(0).word(50000); }},
        {"negative covenant count", [](BrokenUpdate& u) { u.emptyPlayerList().gameState(-1); }},
        {"entity record cut short",
         [](BrokenUpdate& u) { u.emptyPlayerList().gameState().word(0).word(3).word(4).word(17); }},
        {"cut after the entities", [](BrokenUpdate& u) { u.emptyPlayerList().gameState().word(0).word(-1); }},
    };
    const int32_t lastFrame = client->getLastServerFrame();
    const int32_t lastAcked = client->getLastAckedPacket();
    CapturedLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrokenUpdate update(lastFrame + 281538126, sequence);
        update.word(1).word(2).word(lastFrame + 281538126);
        update.packet.writeString("hnd 9 Sounds/forged.ogg");
        update.word(lastFrame + 281538126);
        update.packet.writeString("forgedLine");
        c.fault(update);
        const int refused = client->getRefusedUpdates();
        PackedData sent = update.sealed();
        client->handlePacket(sender, sent);
        EXPECT_EQ(client->getRefusedUpdates(), refused + 1);
        EXPECT_EQ(client->getLastServerFrame(), lastFrame);
        EXPECT_EQ(client->getLastCommandFrame(), lastFrame);
        EXPECT_EQ(client->getLastAckedPacket(), lastAcked);
        EXPECT_FALSE(client->getCommandQueue().empty());
        EXPECT_TRUE(client->getHandleName(9).empty());
        EXPECT_EQ(countLines(log, "Unknown command - forgedLine"), 0);
        EXPECT_EQ(client->getConnectionState(), ConnectionState::InGame);
    }
    // The server's own updates are still taken.
    const int applied = game->getUpdatesApplied();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_GT(game->getUpdatesApplied(), applied);
    EXPECT_GT(client->getLastServerFrame(), lastFrame);
    EXPECT_TRUE(client->getCommandQueue().empty());
}

TEST_F(ClientFrontEndTest, AServerUpdateCutShortLeavesTheGameAndItsReplicasAsTheyWere)
{
    startGame(false);
    ASSERT_TRUE(frameUntilInGame(40));
    frame();
    GameClient* game = GameClient::instance();
    NetworkAddress sender = loopback(ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);
    // The server's next update carries a new clock and a changed entity.
    ClientData* data = record();
    Player* player = data->getPlayer();
    Array<Entity*> list;
    server->buildSendList(data, player, list);
    Entity* changed = nullptr;
    for (Entity* entity : list)
        if (entity != player && game->getEntity(entity->entityNumber))
            changed = entity;
    ASSERT_NE(changed, nullptr);
    changed->alpha = 0.25f;
    PackedData whole;
    server->buildServerUpdate(data, player, whole);
    const EntityClient* replica = game->getEntity(changed->entityNumber);
    ASSERT_NE(replica->alpha, 0.25f);
    const Time clock = game->getGameTime();
    ASSERT_NE(clock.seconds, Game::instance()->clock.time.seconds);
    const int entities = game->getEntityCount();
    const int32_t lastFrame = client->getLastServerFrame();

    // Cut in the sounds, the player state, the entity records and the game
    // state, each with a check that matches as a hostile server would send
    // it; then the whole update with its frame number's high byte changed on
    // the way (a frame far ahead, read whole, would stop the client taking
    // any later one).
    const int size = whole.size();
    std::vector<PackedData> broken;
    for (const int kept : {size - 1, size - 16, size * 3 / 4, size / 2, size / 4}) {
        PackedData cut;
        cut.writeBytes(whole.getData(), kept);
        broken.push_back(BrokenUpdate::withCheck(cut));
    }
    PackedData sealed = BrokenUpdate::withCheck(whole);
    std::vector<uint8_t> bytes(sealed.getData(), sealed.getData() + sealed.size());
    bytes[8] ^= 0x40;
    broken.emplace_back();
    broken.back().writeBytes(bytes.data(), int(bytes.size()));
    for (PackedData& damaged : broken) {
        SCOPED_TRACE(damaged.size());
        const int refused = client->getRefusedUpdates();
        client->handlePacket(sender, damaged);
        EXPECT_EQ(client->getRefusedUpdates(), refused + 1);
        EXPECT_EQ(client->getLastServerFrame(), lastFrame);
        EXPECT_EQ(game->getGameTime().seconds, clock.seconds);
        EXPECT_EQ(game->getGameTime().minutes, clock.minutes);
        EXPECT_EQ(game->getEntityCount(), entities);
        ASSERT_EQ(game->getEntity(changed->entityNumber), replica);
        EXPECT_NE(replica->alpha, 0.25f);
    }
    // The whole update is taken.
    client->handlePacket(sender, sealed);
    EXPECT_GT(client->getLastServerFrame(), lastFrame);
    EXPECT_EQ(game->getGameTime().seconds, Game::instance()->clock.time.seconds);
    EXPECT_EQ(game->getEntity(changed->entityNumber)->alpha, 0.25f);
}

TEST_F(ClientFrontEndTest, TheClientRecoversOnceAThirdOfTheServersDatagramsStopArrivingDamaged)
{
    startGame(true);
    ASSERT_TRUE(frameUntilInGame(200, 0.25f));
    NetworkSystem* net = NetworkSystem::instance();
    std::mt19937 random(59u);
    // A frame whose server datagrams are each damaged with the given chance:
    // a byte of the numbers at its front changed, and up to two more anywhere.
    const auto damagedFrame = [&](int percent) {
        server->update(250, false);
        // Read here in place of the client's own receive.
        auto& socket = const_cast<NetworkSocket&>(client->getSocket());
        while (net->hasPacket(socket)) {
            PackedData packet;
            NetworkAddress from{};
            net->receivePacket(socket, packet, from);
            if (packet.size() == 0)
                continue;
            std::vector<uint8_t> bytes(packet.getData(), packet.getData() + packet.size());
            if (bytes.size() > 9 && int(random() % 100) < percent) {
                bytes[1 + random() % 8] ^= uint8_t(1 + random() % 255);
                for (int flips = int(random() % 3); flips > 0; --flips)
                    bytes[1 + random() % (bytes.size() - 1)] ^= uint8_t(1 + random() % 255);
            }
            PackedData damaged;
            damaged.writeBytes(bytes.data(), int(bytes.size()));
            client->handlePacket(from, damaged);
        }
        client->update(0.25f);
        server->runTicks(0.25f);
        World::instance()->finishLevelLoads();
    };
    for (int i = 0; i < 120; ++i)
        damagedFrame(35);
    EXPECT_GT(client->getRefusedUpdates(), 0);
    for (int i = 0; i < 40; ++i)
        damagedFrame(0);
    // Whole again: the client reads the server's updates as they come.
    GameClient* game = GameClient::instance();
    const int applied = game->getUpdatesApplied();
    for (int i = 0; i < 8; ++i)
        damagedFrame(0);
    EXPECT_GT(game->getUpdatesApplied(), applied);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::InGame);
    EXPECT_GE(client->getLastServerFrame(), record()->serverPacketNumber - 2);
    EXPECT_LT(client->getLastServerFrame(), record()->serverPacketNumber);
    EXPECT_EQ(game->getGameTime().minutes, Game::instance()->clock.time.minutes);
}

TEST_F(ClientFrontEndTest, EachServerLineRunsOnceThoughRefusedCopiesCarryIt)
{
    startGame(false);
    ASSERT_TRUE(frameUntilInGame(40));
    frame();
    NetworkAddress sender = loopback(ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);
    Entity* serverPlayer = record()->getPlayer();
    ASSERT_NE(serverPlayer, nullptr);
    CapturedLog log;
    constexpr int lineCount = 12;
    for (int i = 0; i < lineCount; ++i) {
        server->sendCommandToPlayer(serverPlayer, formatString("serverLine%d", i));
        // A copy of the lines the server is about to send, numbered as it
        // numbers them, in an update that is refused further on.
        const int32_t next = client->getLastServerFrame() + 1;
        BrokenUpdate copy(next);
        copy.word(1).word(i + 1);
        for (int line = 0; line <= i; ++line) {
            copy.word(next);
            copy.packet.writeString(formatString("serverLine%d", line));
        }
        copy.emptyPlayerList().gameState(-1);
        PackedData sent = copy.sealed();
        client->handlePacket(sender, sent);
        frame();
    }
    for (int i = 0; i < 10; ++i)
        frame();
    for (int i = 0; i < lineCount; ++i)
        EXPECT_EQ(countLines(log, formatString("Unknown command - serverLine%d\n", i).c_str()), 1) << i;
}

TEST_F(ClientFrontEndTest, TheServerEndsTheGameOnlyWithTheConnectionValue)
{
    startGame(false);
    ASSERT_TRUE(frameUntilInGame(40));
    NetworkAddress sender = loopback(ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);
    PackedData wrong = message(NetworkMessageType::LeaveGame);
    wrong.writeUInt(client->getConnectionValue() + 1u);
    client->handlePacket(sender, wrong);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::InGame);
    EXPECT_GT(GameClient::instance()->getEntityCount(), 0);

    PackedData leave = message(NetworkMessageType::LeaveGame);
    leave.writeUInt(client->getConnectionValue());
    client->handlePacket(sender, leave);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Connected);
    EXPECT_FALSE(client->isActive());
    EXPECT_EQ(GameClient::instance()->getEntityCount(), 0);

    PackedData gone = message(NetworkMessageType::Disconnect);
    gone.writeUInt(client->getConnectionValue());
    client->handlePacket(sender, gone);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Idle);
}

// ---------------------------------------------------------------- the handshake on a turned clock

TEST_F(ClientFrontEndTest, HandshakeStepsAreResentAfterFiveThenEveryFourSecondsUntilTheTimeOut)
{
    NetworkSystem::instance()->setLocalOnly(false);
    setVar("PortClient", formatString("%d", freeUdpPort()));
    client->startClient(true);
    // Nobody listens there: every step goes unanswered.
    client->sendConnectRequest(loopback(freeUdpPort()), true);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Connecting);
    EXPECT_FALSE(client->areRetriesOff());
    client->updateConnection(4.9f);
    EXPECT_EQ(client->getRetryCount(), 0);
    client->updateConnection(0.2f);
    EXPECT_EQ(client->getRetryCount(), 1);
    client->updateConnection(3.9f);
    EXPECT_EQ(client->getRetryCount(), 1);
    client->updateConnection(0.2f);
    EXPECT_EQ(client->getRetryCount(), 2);
    // A server that never answers is given up after 60 seconds, with its own message.
    for (int i = 0; i < 60 && client->getConnectionState() != ConnectionState::Idle; ++i)
        client->updateConnection(1.0f);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Idle);
    EXPECT_EQ(client->getLastNetworkMessage(), String("$$NetworkMessageNoAnswer$$"));
}

TEST_F(ClientFrontEndTest, ConnectedAndInGameNeverResend)
{
    for (ConnectionState state : {ConnectionState::Connected, ConnectionState::InGame}) {
        client->setConnectionState(ConnectionState::Connecting);
        client->setConnectionState(state);
        EXPECT_TRUE(client->areRetriesOff());
        client->updateConnection(30.0f);
        EXPECT_EQ(client->getRetryCount(), 0);
    }
}

TEST_F(ClientFrontEndTest, RefusedJoinRepliesReturnToIdleWithTheirTextAndUnknownResultsChangeNothing)
{
    NetworkSystem::instance()->setLocalOnly(false);
    setVar("PortClient", formatString("%d", freeUdpPort()));
    client->startClient(true);
    const NetworkAddress serverAt = loopback(freeUdpPort());
    struct Case {
        int32_t result;
        ConnectionState state;
        const char* text;
    };
    const Case cases[] = {
        {1, ConnectionState::Idle, "$$NetworkMessageIncorrectProtocol$$"},
        {2, ConnectionState::Idle, "$$NetworkMessageIncorrectPassword$$"},
        {3, ConnectionState::Idle, "$$NetworkMessageServerFull$$"},
        {5, ConnectionState::Connecting, "$$NetworkMessageJoinedServer$$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        client->sendConnectRequest(serverAt, true);
        const uint32_t value = client->getConnectionValue();
        PackedData reply = message(NetworkMessageType::ConnectReply);
        reply.writeInt(c.result);
        reply.writeUInt(12345u);
        client->handlePacket(serverAt, reply);
        EXPECT_EQ(client->getConnectionState(), c.state);
        EXPECT_EQ(client->getLastNetworkMessage(), String(c.text));
        EXPECT_EQ(client->getConnectionValue(), value);
    }
}

TEST_F(ClientFrontEndTest, CancelWaitingDisconnectsWhileConnectingAndLeavesTheGameLater)
{
    startGame(false);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Connecting);
    client->cancelWaitingForServer();
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Idle);
    EXPECT_TRUE(client->getLastNetworkMessage().empty());

    client->startGame(false, false);
    for (int i = 0; i < 10 && client->getConnectionState() != ConnectionState::Joining &&
                    client->getConnectionState() != ConnectionState::RequestingWorld;
         ++i) {
        client->receive();
        server->update(50, false);
    }
    client->setConnectionState(ConnectionState::Joining);
    client->cancelWaitingForServer();
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Connected);
    EXPECT_FALSE(client->isActive());
}

// ---------------------------------------------------------------- the filter, the queue, the rate

TEST_F(ClientFrontEndTest, SenderFilterFollowsTheStateAndTheServerAddress)
{
    NetworkSystem::instance()->setLocalOnly(false);
    const NetworkAddress serverAt = loopback(40000);
    NetworkAddress stranger;
    NetworkSystem::makeAddressFromText(stranger, "10.1.2.3", 40000);
    // Another port of the server's own host is somebody else too.
    const NetworkAddress otherPort = loopback(40001);
    NetworkAddress queue = loopback(40000);
    NetworkSystem::markLoopback(queue);
    client->setServerAddress(serverAt);
    using T = NetworkMessageType;
    using S = ConnectionState;
    struct Case {
        S state;
        T type;
        bool fromServer;
        bool allowed;
    };
    const Case cases[] = {
        {S::Idle, T::InfoReply, false, true},
        {S::Connecting, T::InfoReply, true, false},
        {S::Connecting, T::ConnectReply, true, true},
        {S::Connecting, T::ConnectReply, false, false},
        {S::Connected, T::ServerUpdate, true, false},
        {S::Joining, T::ServerUpdate, true, false},
        {S::Entering, T::ServerUpdate, true, true},
        {S::InGame, T::ServerUpdate, false, false},
        {S::RequestingWorld, T::WorldReply, true, true},
        {S::Joining, T::JoinReply, true, true},
        {S::Connected, T::LeaveGame, true, false},
        {S::RequestingWorld, T::LeaveGame, true, true},
        {S::RequestingWorld, T::NewWorld, true, false},
        {S::Joining, T::NewWorld, true, true},
        {S::Connected, T::KeepAlive, true, true},
        {S::Idle, T::Disconnect, true, false},
        {S::InGame, T::Fragment, true, true},
        {S::InGame, T::Fragment, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " " << int(c.type) << " " << c.fromServer);
        client->setConnectionState(c.state);
        EXPECT_EQ(client->isMessageAllowed(int(c.type), c.fromServer ? serverAt : stranger), c.allowed);
        if (c.type != T::InfoReply) {
            EXPECT_FALSE(client->isMessageAllowed(int(c.type), otherPort));
        }
        // The in-process queue is always heard; a datagram never counts as it.
        EXPECT_TRUE(client->isMessageAllowed(int(c.type), queue));
    }
}

TEST_F(ClientFrontEndTest, OnlyTheServersOwnPacketsKeepTheConnectionAlive)
{
    NetworkSystem::instance()->setLocalOnly(false);
    setVar("PortClient", formatString("%d", freeUdpPort()));
    client->startClient(true);
    const NetworkAddress serverAt = loopback(40000);
    client->setServerAddress(serverAt);
    client->setConnectionState(ConnectionState::Connected);
    struct Case {
        const char* name;
        NetworkAddress sender;
        NetworkMessageType type;
        bool keepsAlive;
    };
    NetworkAddress stranger;
    NetworkSystem::makeAddressFromText(stranger, "10.1.2.3", 40000);
    const Case cases[] = {
        {"the server's keep-alive", serverAt, NetworkMessageType::KeepAlive, true},
        {"a keep-alive from another port", loopback(40001), NetworkMessageType::KeepAlive, false},
        {"an information reply from a stranger", stranger, NetworkMessageType::InfoReply, false},
        {"a piece from a stranger", stranger, NetworkMessageType::Fragment, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->updateConnection(10.0f);
        const float before = client->getServerTimeout();
        PackedData packet = message(c.type);
        packet.writeUInt(client->getConnectionValue());
        client->handlePacket(c.sender, packet);
        EXPECT_EQ(client->getServerTimeout() == ClientFrontEnd::serverTimeoutSeconds, c.keepsAlive);
        if (!c.keepsAlive) {
            EXPECT_EQ(client->getServerTimeout(), before);
        }
    }
}

TEST_F(ClientFrontEndTest, FragmentsAreTakenOnlyFromTheServer)
{
    NetworkSystem::instance()->setLocalOnly(false);
    setVar("PortClient", formatString("%d", freeUdpPort()));
    client->startClient(true);
    const NetworkAddress serverAt = loopback(40000);
    client->setServerAddress(serverAt);
    client->setConnectionState(ConnectionState::Connected);
    // A keep-alive in two pieces: the first from a stranger of the same host, then the
    // whole message from the server; a stranger's piece must not be put in with them.
    auto piece = [](int number, int offset, int total, const std::vector<uint8_t>& bytes) {
        PackedData packet = message(NetworkMessageType::Fragment);
        packet.writeInt(number, 16);
        packet.writeInt(offset, 16);
        packet.writeInt(total, 16);
        for (uint8_t b : bytes)
            packet.writeUInt(b, 8);
        return packet;
    };
    PackedData whole = message(NetworkMessageType::Disconnect);
    whole.writeUInt(client->getConnectionValue());
    // As a server scrambles it for a remote client.
    whole.scramble(client->getConnectionValue(), 8);
    const std::vector<uint8_t> bytes(whole.getData(), whole.getData() + whole.size());
    PackedData forged = piece(1, 0, int(bytes.size()), bytes);
    client->handlePacket(loopback(40001), forged);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Connected);
    PackedData real = piece(1, 0, int(bytes.size()), bytes);
    client->handlePacket(serverAt, real);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Idle);
}

TEST_F(ClientFrontEndTest, CommandQueueSendRateAndTheForwardedServerCommand)
{
    // An empty queue costs one bit.
    PackedData packet;
    packet.setBitPacked(true);
    client->writeCommands(packet);
    EXPECT_EQ(packet.getBitsWritten(), 1);

    CommandSystem::instance()->executeCommand("serverCommand useItem 3 4", CommandOrigin::Program);
    ASSERT_EQ(client->getCommandQueue().size(), 1u);
    EXPECT_EQ(client->getCommandQueue().front().command, String("useItem 3 4"));

    NetworkSystem::instance()->setLocalOnly(false);
    client->setServerAddress(loopback(40000));
    struct Case {
        const char* rate;
        const char* stored;
        float timer;
    };
    const Case cases[] = {{"5", "10", 0.1f}, {"250", "100", 0.01f}, {"20", "20", 0.05f}};
    for (const Case& c : cases) {
        setVar("n_clientSendFrameRate", c.rate);
        client->resetSendTimer();
        EXPECT_EQ(UserVarSystemBase::instance()->getString("n_clientSendFrameRate"), String(c.stored));
        EXPECT_FLOAT_EQ(client->getSendTimer(), c.timer);
    }
    // A server on this machine gets an update every frame.
    NetworkAddress queue = loopback(40000);
    NetworkSystem::markLoopback(queue);
    client->setServerAddress(queue);
    client->resetSendTimer();
    EXPECT_EQ(client->getSendTimer(), 0.0f);
}

TEST_F(ClientFrontEndTest, RemovingAnEntityDropsItsBaselineOfAnyKindButNeverASingleObject)
{
    PackedDataObject* first = new PackedDataObject();
    PackedDataObject* single = new PackedDataObject();
    client->storeBaseline(first, NetworkObjectType::Chest, 12);
    client->storeBaseline(single, NetworkObjectType::GameState, -1);
    client->storeBaseline(new PackedDataObject(), NetworkObjectType::Projectile, 13);
    EXPECT_EQ(client->findBaseline(NetworkObjectType::Chest, 12), first);
    client->removeBaseline(NetworkObjectType::Entity, 12);
    EXPECT_EQ(client->getStoredBaselineCount(), 2);
    client->removeBaseline(NetworkObjectType::Entity, -1);
    EXPECT_EQ(client->findBaseline(NetworkObjectType::GameState, -1), single);
    client->removeBaseline(NetworkObjectType::Entity, 13);
    EXPECT_EQ(client->getStoredBaselineCount(), 1);
}

TEST_F(ClientFrontEndTest, ServerLinesRunOnlyWhatAServerMaySendAndEachOnce)
{
    struct Line {
        int32_t number;
        const char* text;
    };
    auto lines = [](std::initializer_list<Line> list) {
        PackedData packet;
        packet.setBitPacked(true);
        packet.writeBool(true);
        packet.writeInt(int32_t(list.size()));
        for (const Line& line : list) {
            packet.writeInt(line.number);
            packet.writeString(line.text);
        }
        packet.rewind();
        return packet;
    };
    CapturedLog log;
    PackedData first = lines(
        {{1, "hnd 3 Sounds/a.ogg"}, {1, "quit"}, {1, "hnd 70000 Sounds/b.ogg"}, {1, "hnd 4 ../x.ogg"}});
    client->runServerCommands(first);
    EXPECT_EQ(client->getHandleName(3), String("Sounds/a.ogg"));
    EXPECT_EQ(countLines(log, "Unknown command - quit"), 1);
    EXPECT_EQ(countLines(log, "Shared handle refused"), 2);
    EXPECT_TRUE(client->getHandleName(4).empty());
}

// ---------------------------------------------------------------- the mirror follows the server

// Every replica stands for an entity the server sent this client, of the same entry.
void expectOnlySentReplicas(ClientData* data, GameClient* game)
{
    Array<Entity*> list;
    GameServer::instance()->buildSendList(data, data->getPlayer(), list);
    for (int n = 0; n < Game::maxEntities; ++n) {
        const EntityClient* replica = game->getEntity(n);
        if (!replica)
            continue;
        Entity* served = Game::instance()->getEntityTable().get(n);
        ASSERT_NE(served, nullptr) << "replica " << n << " of no entity";
        EXPECT_NE(list.find(served), -1) << "replica " << n << " not sent";
        EXPECT_EQ(replica->getEntryId(), served->getEntryId()) << "replica " << n;
    }
}

class ClientNewWorldTest : public ClientFrontEndTest, public ::testing::WithParamInterface<bool> {};

// The host's new world reaches the client: the old replicas go at once and
// the mirror is built again from the new world alone.
TEST_P(ClientNewWorldTest, ANewWorldLeavesNoOldReplica)
{
    const bool udp = GetParam();
    const float seconds = udp ? 0.25f : 0.05f;
    startGame(udp);
    ASSERT_TRUE(frameUntilInGame(udp ? 200 : 40, seconds));
    Actor* hound = placeMonsterBesidePlayer("MonsterFenHound", Vector2(3.0f, 0.0f));
    ASSERT_NE(hound, nullptr);
    const int houndNumber = hound->entityNumber;
    // The hound's record may wait a few updates for its turn in what the client is sent.
    GameClient* game = GameClient::instance();
    for (int i = 0; i < 20 && !game->getEntity(houndNumber); ++i)
        frame(seconds);
    ASSERT_NE(game->getEntity(houndNumber), nullptr);

    server->newWorld(1, 1, 0, 0, 1);
    // Read alone, the message leaves no replica and no stored baseline.
    client->receive();
    EXPECT_EQ(game->getEntityCount(), 0);
    EXPECT_EQ(client->getStoredBaselineCount(), 0);
    EXPECT_EQ(client->getCurrentLevel(), 0);
    for (int i = 0; i < 12; ++i)
        frame(seconds);
    EXPECT_EQ(client->getRefusedUpdates(), 0);
    EXPECT_GT(game->getEntityCount(), 0);
    expectOnlySentReplicas(record(), game);
    ASSERT_NE(joinedPlayer(), nullptr);
    EXPECT_NE(game->getEntity(joinedPlayer()->entityNumber), nullptr);
}

INSTANTIATE_TEST_SUITE_P(LocalQueueAndUdp, ClientNewWorldTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Udp" : "LocalQueue"; });

// More requests than the server runs from one packet: each runs once, and
// the queue empties; a request longer than a server runs is not queued.
TEST_F(ClientFrontEndTest, ThreeHundredQueuedRequestsRunOnceEach)
{
    startGame(false);
    ASSERT_TRUE(frameUntilInGame(40));
    CapturedLog log;
    constexpr int requests = 300;
    for (int i = 0; i < requests; ++i)
        client->queueCommand(formatString("noSuchRequest%d", i));
    client->queueCommand(String(size_t(ClientFrontEnd::maxRequestLength) + 1, 'y'));
    EXPECT_EQ(client->getCommandQueue().size(), size_t(requests));
    EXPECT_EQ(countLines(log, "Request of 1025 characters refused"), 1);
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_TRUE(client->getCommandQueue().empty());
    for (int i = 0; i < requests; ++i)
        EXPECT_EQ(countLines(log, formatString("Unknown server command - noSuchRequest%d\n", i).c_str()), 1) << i;
}

// What the server holds of an entity and what its replica shows agree.
void expectReplicaAgrees(const Entity& served, const EntityClient* replica)
{
    ASSERT_NE(replica, nullptr);
    EXPECT_EQ(replica->getEntryId(), served.getEntryId());
    EXPECT_EQ(replica->facing, served.facing);
    EXPECT_EQ(replica->flags, served.flags);
    EXPECT_EQ(replica->attachTag, served.attachTag);
    EXPECT_FLOAT_EQ(replica->lightColor.r, served.lightColor.r);
    EXPECT_FLOAT_EQ(replica->lightColor.b, served.lightColor.b);
    EXPECT_FLOAT_EQ(replica->lightFalloff, served.lightFalloff);
    EXPECT_EQ(replica->health, served.health);
}

// A thing that leaves the view and comes back before the client has
// acknowledged its removal comes back whole, also when updates are lost.
TEST_F(ClientFrontEndTest, AnEntityBackInViewBeforeItsRemovalIsDoneKeepsEveryField)
{
    startGame(true);
    ASSERT_TRUE(frameUntilInGame(200, 0.25f));
    ClientData* data = record();
    Player* player = data->getPlayer();
    ASSERT_NE(player, nullptr);
    Entity* thing = nullptr;
    for (int n = 0; n < Game::maxEntities && !thing; ++n)
        if (Entity* e = Game::instance()->getEntityTable().get(n);
            e && e != player && !e->isSentient() && e->attachParent == -1 && data->hasBaselineForIndex(n))
            thing = e;
    ASSERT_NE(thing, nullptr);
    const int number = thing->entityNumber;
    // Values other than the defaults, in fields sent only when they change.
    thing->facing = 2;
    thing->attachTag = 3;
    thing->setLight(Color(0.5f, 0.25f, 1.0f), 40.0f);
    GameClient* game = GameClient::instance();
    for (int i = 0; i < 8; ++i)
        frame(0.25f);
    expectReplicaAgrees(*thing, game->getEntity(number));

    const Position home = thing->position;
    const float away = home.x > 128.0f ? -2.0f * GameRules::instance()->EntitySendDistX
                                       : 2.0f * GameRules::instance()->EntitySendDistX;
    const Position far(home.level, Vector2(home.x + away, home.y));
    // Out of view for one update, back for two more before the client reads any.
    thing->setPosition(far);
    server->runTicks(0.25f);
    thing->setPosition(home);
    server->runTicks(0.25f);
    server->runTicks(0.25f);
    for (int i = 0; i < 8; ++i)
        frame(0.25f);
    expectReplicaAgrees(*thing, game->getEntity(number));

    // The same in and out many times over a link that loses a tenth of its packets.
    UserVarSystemBase::instance()->setString("n_simulatePacketLoss", "0.1");
    for (int cycle = 0; cycle < 24; ++cycle) {
        thing->setPosition(far);
        frame(0.25f);
        thing->setPosition(home);
        for (int extra = 0; extra < cycle % 3; ++extra)
            server->runTicks(0.25f);
        for (int wait = 0; wait < cycle % 4; ++wait)
            frame(0.25f);
    }
    UserVarSystemBase::instance()->setString("n_simulatePacketLoss", "0");
    for (int i = 0; i < 12; ++i)
        frame(0.25f);
    expectReplicaAgrees(*thing, game->getEntity(number));
    EXPECT_EQ(client->getRefusedUpdates(), 0);
}

// ---------------------------------------------------------------- the player list keeps its holes

// Three players join and the second leaves: the third, in the slot after the
// hole, is still a human player to the first, with its name and its bars.
TEST_F(ClientFrontEndTest, APlayerAfterAnEmptySlotIsAHumanPlayer)
{
    startGame(true);
    ASSERT_TRUE(frameUntilInGame(200, 0.25f));
    const NetworkAddress serverAddress = loopback(NetworkSystem::getPort(server->getSocket().boundAddress));
    ScriptedClient second(ScriptedClient::loopbackAddress(0), serverAddress);
    ScriptedClient third(ScriptedClient::loopbackAddress(0), serverAddress);
    const auto tick = [&] {
        frame(0.25f);
        second.poll();
        third.poll();
    };
    const int warden = GameRules::instance()->getClassIndex("ClassWarden");
    PackedData secondRecord;
    secondRecord.setBitPacked(true);
    writeNewGameJoin(secondRecord, "Ada", warden);
    ASSERT_TRUE(second.playHandshake("Ada", secondRecord, tick));
    PackedData thirdRecord;
    thirdRecord.setBitPacked(true);
    writeNewGameJoin(thirdRecord, "Bob", warden);
    ASSERT_TRUE(third.playHandshake("Bob", thirdRecord, tick));
    second.disconnect();
    for (int i = 0; i < 8; ++i)
        tick();

    ClientData* bobRecord = server->findClientByAddress(third.getOwnAddress());
    ASSERT_NE(bobRecord, nullptr);
    Player* bob = bobRecord->getPlayer();
    ASSERT_NE(bob, nullptr);
    ASSERT_EQ(client->getServerPlayerSlotCount(), 3);
    EXPECT_EQ(client->getServerPlayerEntnum(1), -1);
    EXPECT_EQ(client->getNumServerPlayers(), 2);
    const EntityClient* replica = GameClient::instance()->getEntity(bob->entityNumber);
    ASSERT_NE(replica, nullptr);
    EXPECT_TRUE(replica->isOtherHumanPlayer());
    EXPECT_EQ(client->findServerPlayer(replica), 2);
    EXPECT_EQ(client->getServerPlayerNameByEntnum(bob->entityNumber), String("Bob"));
    EXPECT_EQ(client->getServerPlayerLevel(2), bob->getStat(CharacterStat::Level));
    // The local player is in the list but no other human player.
    const EntityClient* own = GameClient::instance()->getEntity(client->getPlayerEntnum());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->isOtherHumanPlayer());
    String info;
    client->appendServerPlayerInfo(replica, true, false, info);
    EXPECT_EQ(info, String("Bob"));
    String list;
    client->appendServerPlayerList(list);
    EXPECT_EQ(list.find("Ada"), -1);
    EXPECT_GE(list.find("  Bob ("), 0);

    UIStatBar bar;
    bar.setEntityType(UIEntity::Client);
    bar.setStat("Other", "Health", "MaxHealth");
    const struct {
        int slot;
        int health;
        int maxHealth;
    } bars[] = {{2, bob->health, bob->maxHealth}, {1, 0, 0}, {3, 0, 0}, {-1, 0, 0}};
    for (const auto& row : bars) {
        bar.setEntityIndex(row.slot);
        EXPECT_EQ(bar.getValue(0), row.health) << "slot " << row.slot;
        EXPECT_EQ(bar.getMaxValue(), row.maxHealth) << "slot " << row.slot;
    }
    EXPECT_GT(bob->health, 0);
}

// ---------------------------------------------------------------- the game ends from the server's side

enum class GameEnd { Kick, ServerStops, Silence };

class ClientGameEndTest : public ClientFrontEndTest, public ::testing::WithParamInterface<GameEnd> {};

// However the game ends for a client, the player is back at the main menu
// with the network message over it, not left in a dead game view.
TEST_P(ClientGameEndTest, TheMainMenuComesBackWithTheMessage)
{
    UISystem::create();
    struct Destroy {
        ~Destroy() { UISystem::destroy(); }
    } destroyAtEnd;
    UISystem* ui = UISystem::instance();
    ui->loadMenus(false);
    ASSERT_NE(ui->findMenu("MultUserMessage"), nullptr);
    startGame(true);
    ASSERT_TRUE(frameUntilInGame(200, 0.25f));
    ui->hideAllMenus();
    ui->showGameMenus();
    ASSERT_FALSE(ui->isMenuVisibleByName("Main"));

    switch (GetParam()) {
    case GameEnd::Kick:
        server->sendConnectionMessage(record(), NetworkMessageType::Disconnect);
        server->dropClient(record());
        break;
    case GameEnd::ServerStops:
        server->stop();
        break;
    case GameEnd::Silence:
        client->updateConnection(ClientFrontEnd::serverTimeoutSeconds + 1.0f);
        break;
    }
    for (int i = 0; i < 4; ++i)
        frame(0.25f);
    EXPECT_FALSE(client->isActive());
    EXPECT_EQ(client->getConnectionState(), ConnectionState::Idle);
    EXPECT_TRUE(ui->isMenuVisibleByName("Main"));
    EXPECT_TRUE(ui->isMenuVisibleByName("MultUserMessage"));
    EXPECT_EQ(client->getLastNetworkMessage(), String("$$NetworkMessageServerDisconnect$$"));
    EXPECT_EQ(UserVarSystemBase::instance()->getString("NetworkMessage"), String("$$NetworkMessageServerDisconnect$$"));
}

INSTANTIATE_TEST_SUITE_P(KickStopAndSilence, ClientGameEndTest,
                         ::testing::Values(GameEnd::Kick, GameEnd::ServerStops, GameEnd::Silence),
                         [](const ::testing::TestParamInfo<GameEnd>& info) {
                             switch (info.param) {
                             case GameEnd::Kick:
                                 return "Kick";
                             case GameEnd::ServerStops:
                                 return "ServerStops";
                             default:
                                 return "Silence";
                             }
                         });

// ---------------------------------------------------------------- a long game over a lossy link

// A scripted guest's mirror of what the server sends it: every object of each
// new ServerUpdate is read against the guest's own kept object of its pair, as
// a real client reads it, and kept for the next one. The guest reads each
// update in the frame it was sent, so the server's object of the pair, just
// written, tells the order and kinds of the values to read; the values
// themselves come from the wire.
class GuestMirror {
public:
    GuestMirror() = default;
    ~GuestMirror()
    {
        for (auto& [key, object] : kept)
            delete object;
    }
    GuestMirror(const GuestMirror&) = delete;
    GuestMirror& operator=(const GuestMirror&) = delete;

    // sender: the server's record of the guest.
    void readUpdate(PackedData& stream, const ClientData* sender)
    {
        this->sender = sender;
        if (broken || !sender)
            return;
        bool ok = readObject(stream, NetworkObjectType::PlayerList, -1) &&
                  readObject(stream, NetworkObjectType::GameState, -1);
        if (ok && stream.readBool()) {
            const int count = stream.readInt(12);
            for (int i = 0; i < count && !stream.hasReadError(); ++i)
                forget(stream.readInt(12));
        }
        while (ok && !stream.hasReadError()) {
            const int number = stream.readInt(12);
            if (number == -1)
                break;
            const auto type = NetworkObjectType(stream.readUInt(4));
            // An entity holds one kind at a time.
            for (auto it = kept.begin(); it != kept.end();) {
                if (it->first.second == number && it->first.first != int(type)) {
                    delete it->second;
                    it = kept.erase(it);
                } else {
                    ++it;
                }
            }
            ok = readObject(stream, type, number);
        }
        // The player covenant's state, for a client that joined with one.
        if (ok && sender->getCovenant()) {
            PlayerCovenantClient covenant;
            ok = covenant.checkPackedData(stream);
        }
        ok = ok && readObject(stream, NetworkObjectType::PlayerState, -1);
        if (ok && stream.readBool()) {
            const int count = stream.readInt();
            for (int i = 0; i < count && !stream.hasReadError(); ++i) {
                stream.readInt();
                stream.readInt();
                readPosition(stream);
                stream.readFloat();
            }
        }
        broken = !ok || stream.hasReadError();
        if (broken)
            failure = "update " + std::to_string(updatesRead + 1) + ", " + lastObject + (ok ? ", at its end" : "");
        updatesRead += broken ? 0 : 1;
    }

    const PackedDataObject* find(NetworkObjectType type, int index) const
    {
        auto found = kept.find({int(type), index});
        return found != kept.end() ? found->second : nullptr;
    }
    // The entity numbers the guest holds an object of.
    std::set<int> entityNumbers() const
    {
        std::set<int> numbers;
        for (const auto& [key, object] : kept)
            if (key.second != -1)
                numbers.insert(key.second);
        return numbers;
    }

    bool broken = false;
    // Where the first broken update stopped.
    std::string failure;
    int updatesRead = 0;

private:
    bool readObject(PackedData& stream, NetworkObjectType type, int index)
    {
        lastObject = "object (" + std::to_string(int(type)) + ", " + std::to_string(index) + ")";
        const PackedDataObject* shape = sender->findOwnBaseline(type, index);
        if (!shape)
            return false;
        const PackedDataObject* own = find(type, index);
        stream.beginObjectRead(own ? own : Game::instance()->getBaseline(type), false);
        readLike(stream, *shape,
                 type == NetworkObjectType::GameState ? NetworkObjectType::Quest : NetworkObjectType::Item);
        stream.endObjectRead();
        PackedDataObject* read = stream.detachObject();
        if (stream.hasReadError()) {
            delete read;
            return false;
        }
        delete find(type, index);
        kept[{int(type), index}] = read;
        return true;
    }

    void forget(int number)
    {
        for (auto it = kept.begin(); it != kept.end();) {
            if (it->first.second == number) {
                delete it->second;
                it = kept.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Reads one value for each value the shape recorded, of the same kind.
    // Optional children are coded against the default of their kind: the
    // items of an inventory's slots, the quests of the game state's list.
    static void readLike(PackedData& stream, const PackedDataObject& shape, NetworkObjectType optionalKind)
    {
        for (int i = 0; i < shape.parmCount(); ++i) {
            const PackedDataParm& parm = shape.getParm(i);
            switch (parm.type) {
            case PackedDataParmType::Int:
                parm.isSigned ? (void)stream.readInt(parm.bits) : (void)stream.readUInt(parm.bits);
                break;
            case PackedDataParmType::Float:
                stream.readFloat();
                break;
            case PackedDataParmType::Double:
                stream.readDouble();
                break;
            case PackedDataParmType::Bool:
                stream.readBool();
                break;
            case PackedDataParmType::String:
                stream.readString();
                break;
            case PackedDataParmType::StringArray: {
                Array<String> values;
                stream.readStringArray(values);
                break;
            }
            case PackedDataParmType::IntArray: {
                Array<int> values;
                stream.readIntArray(values);
                break;
            }
            case PackedDataParmType::BoolArray: {
                BitArray values;
                stream.readBoolArray(values, true);
                break;
            }
            case PackedDataParmType::OptionalChild: {
                const PackedDataObject* child = shape.getChild(parm.index);
                if (stream.readOptionalSubObject(Game::instance()->getBaseline(optionalKind)) && child)
                    readLike(stream, *child, optionalKind);
                stream.endOptionalSubObjectRead();
                break;
            }
            case PackedDataParmType::ChildWithId: {
                stream.readSubObjectId();
                if (const PackedDataObject* child = shape.getChild(parm.index))
                    readLike(stream, *child, optionalKind);
                stream.endSubObjectRead();
                break;
            }
            }
        }
    }

    const ClientData* sender = nullptr;
    std::map<std::pair<int, int>, PackedDataObject*> kept;
    std::string lastObject;
};

// What the server's writers record for a viewer now.
template <typename Write>
std::unique_ptr<PackedData> recordNow(Write write)
{
    auto stream = std::make_unique<PackedData>();
    stream->setBitPacked(true);
    stream->beginObjectWrite(nullptr, false);
    write(*stream);
    stream->endObjectWrite(false);
    return stream;
}

// Every value the server sends again until the client has it agrees between
// the server's record and the one a client holds, children included; compared
// counts the values.
void expectResentValuesAgree(const PackedDataObject& truth, const PackedDataObject& held, const std::string& what,
                             int& compared)
{
    ASSERT_EQ(truth.parmCount(), held.parmCount()) << what;
    for (int i = 0; i < truth.parmCount(); ++i) {
        const PackedDataParm& parm = truth.getParm(i);
        ASSERT_EQ(int(parm.type), int(held.getParm(i).type)) << what << " value " << i;
        if (parm.type == PackedDataParmType::ChildWithId ||
            (parm.type == PackedDataParmType::OptionalChild && parm.index != -1)) {
            const PackedDataObject* a = truth.getChild(parm.index);
            const PackedDataObject* b = held.getChild(held.getParm(i).index);
            ASSERT_TRUE(a && b) << what << " child " << i;
            expectResentValuesAgree(*a, *b, what + " child " + std::to_string(i), compared);
            continue;
        }
        if (!parm.resend)
            continue;
        ++compared;
        switch (parm.type) {
        case PackedDataParmType::Int:
            EXPECT_EQ(truth.getIntValue(i), held.getIntValue(i)) << what << " value " << i;
            break;
        case PackedDataParmType::Float:
            EXPECT_FLOAT_EQ(truth.getFloatValue(i), held.getFloatValue(i)) << what << " value " << i;
            break;
        case PackedDataParmType::Bool:
            EXPECT_EQ(truth.getBoolValue(i), held.getBoolValue(i)) << what << " value " << i;
            break;
        case PackedDataParmType::String:
            EXPECT_EQ(truth.getStringValue(i), held.getStringValue(i)) << what << " value " << i;
            break;
        default:
            break;
        }
    }
}

// The host's real client and a scripted guest over UDP with a tenth of the
// packets lost play five minutes of game time (long frames run it faster
// than real time), the guest walking and both sending requests. At the end
// the host's mirror agrees with the server, entity for entity, the guest's
// player shows where the guest put it, and every request and server line
// ran once. The scripted guest keeps the objects of its updates, and they
// agree with the server's too.
TEST_F(ClientFrontEndTest, TwoPlayersPlayFiveMinutesOverALossyLinkAndAgreeWithTheServer)
{
    startGame(true);
    ASSERT_TRUE(frameUntilInGame(200, 0.25f));
    ScriptedClient guest(ScriptedClient::loopbackAddress(0),
                         loopback(NetworkSystem::getPort(server->getSocket().boundAddress)));
    GuestMirror mirror;
    guest.readUpdateObjects = [&](PackedData& stream) {
        mirror.readUpdate(stream, server->findClientByAddress(guest.getOwnAddress()));
    };
    const auto tick = [&] {
        frame(0.25f);
        guest.poll();
    };
    PackedData joinRecord;
    joinRecord.setBitPacked(true);
    writeNewGameJoin(joinRecord, "Bob", GameRules::instance()->getClassIndex("ClassWarden"));
    ASSERT_TRUE(guest.playHandshake("Bob", joinRecord, tick));
    ClientData* guestRecord = server->findClientByAddress(guest.getOwnAddress());
    ASSERT_NE(guestRecord, nullptr);
    Player* bob = guestRecord->getPlayer();
    ASSERT_NE(bob, nullptr);
    ClientInput input;
    input.position = bob->position;
    input.gridPosition = bob->getGridPosition();
    const Position start = input.position;
    // The server holds the guest's place until the guest confirms its warp into the world.
    guest.queueCommand(formatString("WarpConfirm %d %f %f", start.level, double(start.x), double(start.y)));

    UserVarSystemBase::instance()->setString("n_simulatePacketLoss", "0.1");
    CapturedLog log;
    const uint32_t startMs = server->getSimulatedMs();
    constexpr int frames = 1200;  // 300 s of game time in frames of 250 ms
    constexpr int probes = 12;
    for (int i = 0; i < frames; ++i) {
        // The guest walks a small square around where it joined.
        const int side = (i / 50) % 4;
        input.position.x = start.x + (side == 1 || side == 2 ? 3.0f : 0.0f);
        input.position.y = start.y + (side >= 2 ? 3.0f : 0.0f);
        input.gridPosition = input.position;
        input.facing = side * 2;
        if (i % (frames / probes) == 0) {
            guest.queueCommand(formatString("guestProbe%d", i / (frames / probes)));
            client->queueCommand(formatString("hostProbe%d", i / (frames / probes)));
            server->sendCommandToPlayer(bob, formatString("serverProbe%d", i / (frames / probes)));
        }
        guest.sendUpdate(input);
        tick();
    }
    EXPECT_GE(server->getSimulatedMs() - startMs, 300000u);
    UserVarSystemBase::instance()->setString("n_simulatePacketLoss", "0");
    for (int i = 0; i < 40; ++i) {
        guest.sendUpdate(input);
        tick();
    }
    // The guest's mirror, right after an update reached it: every entity it
    // is sent, and no other, with every value the server sends again until
    // it arrives as the server has it.
    for (int i = 0; i < 40; ++i) {
        const int read = mirror.updatesRead;
        guest.sendUpdate(input);
        tick();
        if (mirror.updatesRead != read)
            break;
    }
    ASSERT_FALSE(mirror.broken) << mirror.failure;
    EXPECT_GT(mirror.updatesRead, frames / 4);
    Array<Entity*> guestSees;
    server->buildSendList(guestRecord, bob, guestSees);
    std::set<int> seen;
    int compared = 0;
    for (Entity* served : guestSees) {
        seen.insert(served->entityNumber);
        const PackedDataObject* held = mirror.find(served->kind(), served->entityNumber);
        ASSERT_NE(held, nullptr) << "entity " << served->entityNumber;
        auto truth = recordNow([&](PackedData& s) {
            served->writeState(s, false, bob);
            served->writeKindData(s, bob);
        });
        expectResentValuesAgree(*truth->getObject(), *held, "entity " + std::to_string(served->entityNumber), compared);
    }
    EXPECT_EQ(mirror.entityNumbers(), seen);
    auto gameState = recordNow([&](PackedData& s) { Game::instance()->writeGameState(bob, s); });
    ASSERT_NE(mirror.find(NetworkObjectType::GameState, -1), nullptr);
    expectResentValuesAgree(*gameState->getObject(), *mirror.find(NetworkObjectType::GameState, -1), "game state",
                            compared);
    auto ownState = recordNow([&](PackedData& s) { bob->writeClientState(s); });
    ASSERT_NE(mirror.find(NetworkObjectType::PlayerState, -1), nullptr);
    expectResentValuesAgree(*ownState->getObject(), *mirror.find(NetworkObjectType::PlayerState, -1), "own state",
                            compared);
    // Several values of each entity are among them (its place, at least).
    EXPECT_GT(compared, 2 * guestSees.count());

    // The last frame that sends the host an update, read at once: the server
    // stands as that update says.
    ClientData* host = record();
    for (int i = 0; i < 40; ++i) {
        const int32_t sent = host->serverPacketNumber;
        guest.sendUpdate(input);
        tick();
        if (host->serverPacketNumber != sent)
            break;
    }
    client->receive();

    EXPECT_EQ(client->getRefusedUpdates(), 0);
    GameClient* game = GameClient::instance();
    expectOnlySentReplicas(host, game);
    Array<Entity*> sent;
    server->buildSendList(host, host->getPlayer(), sent);
    for (Entity* served : sent) {
        const EntityClient* replica = game->getEntity(served->entityNumber);
        ASSERT_NE(replica, nullptr) << "entity " << served->entityNumber;
        if (served == host->getPlayer())
            continue;  // the host's client places its own player itself
        const Position shown = replica->hasMoveTarget ? replica->moveTarget : replica->position;
        EXPECT_EQ(shown.level, served->position.level) << "entity " << served->entityNumber;
        EXPECT_NEAR(shown.x, served->position.x, 0.01f) << "entity " << served->entityNumber;
        EXPECT_NEAR(shown.y, served->position.y, 0.01f) << "entity " << served->entityNumber;
        EXPECT_EQ(replica->health, served->health) << "entity " << served->entityNumber;
    }
    EXPECT_NEAR(bob->position.x, input.position.x, 0.01f);
    EXPECT_NEAR(bob->position.y, input.position.y, 0.01f);
    EXPECT_EQ(client->getServerPlayerNameByEntnum(bob->entityNumber), String("Bob"));

    EXPECT_EQ(guest.pendingCommandCount(), 0);
    EXPECT_TRUE(client->getCommandQueue().empty());
    for (int i = 0; i < probes; ++i) {
        for (const char* who : {"guestProbe", "hostProbe"})
            EXPECT_EQ(countLines(log, formatString("Unknown server command - %s%d\n", who, i).c_str()), 1) << who << i;
        int heard = 0;
        for (const String& line : guest.linesRun)
            heard += line == formatString("serverProbe%d", i) ? 1 : 0;
        EXPECT_EQ(heard, 1) << "server line " << i;
    }
}

}  // namespace
}  // namespace quellmoor_test
