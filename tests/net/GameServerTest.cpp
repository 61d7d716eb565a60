// The game server against scripted clients over the local queue and over UDP
// on 127.0.0.1, in a starter world: the handshake and its refusals, unique
// and cleaned names, the acceptance of each message by connection state,
// the tick budget, the data-rate rule, removals until acknowledged, reliable
// lines in both directions under loss and duplication, the server's own
// commands, and a flood of broken packets from one client.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "foundation/Database.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/NetworkSystem.h"
#include "platform/PlatformSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/net/ScriptedClient.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

using T = NetworkMessageType;

// ---------------------------------------------------------------- without a world

TEST(GameServerAcceptance, MessagesAreTakenByConnectionState)
{
    // Types taken from a known client while a world runs, by state.
    struct Row {
        ClientState state;
        std::vector<T> taken;
    };
    const std::vector<T> always = {T::InfoQuery, T::Disconnect,   T::KeepAlive, T::ClientCommands,
                                   T::Fragment,  T::ConnectRelay, T::Relogin};
    const std::vector<Row> rows = {
        {ClientState::Connected, {T::WorldRequest, T::Connect}},
        {ClientState::WorldSent, {T::WorldRequest, T::Join, T::LeaveGame}},
        {ClientState::Joined, {T::Join, T::EnterGame, T::LeaveGame}},
        {ClientState::InGame, {T::ClientUpdate, T::LeaveGame}},
    };
    for (const Row& row : rows) {
        ClientData client;
        client.state = row.state;
        for (int type = 0; type < networkMessageTypeCount; ++type) {
            bool expected = false;
            for (T t : always)
                expected |= int(t) == type;
            for (T t : row.taken)
                expected |= int(t) == type;
            EXPECT_EQ(GameServer::isMessageAllowed(type, false, &client, true), expected)
                << "state " << int(row.state) << " type " << type;
            // From the host's own client everything is taken.
            EXPECT_TRUE(GameServer::isMessageAllowed(type, true, &client, true));
        }
    }
    // Without a world only the handshake's first step and the state-free types pass.
    ClientData connected;
    connected.state = ClientState::Connected;
    EXPECT_TRUE(GameServer::isMessageAllowed(int(T::Connect), false, &connected, false));
    EXPECT_FALSE(GameServer::isMessageAllowed(int(T::WorldRequest), false, &connected, false));
    ClientData inGame;
    inGame.state = ClientState::InGame;
    EXPECT_FALSE(GameServer::isMessageAllowed(int(T::ClientUpdate), false, &inGame, false));
    EXPECT_TRUE(GameServer::isMessageAllowed(int(T::LeaveGame), false, &inGame, false));
    // A stranger may only ask, connect and (for the master server's relays) send pieces.
    for (int type = 0; type < networkMessageTypeCount; ++type) {
        const bool expected = type == int(T::InfoQuery) || type == int(T::Connect) || type == int(T::Fragment) ||
                              type == int(T::ConnectRelay) || type == int(T::Relogin);
        EXPECT_EQ(GameServer::isMessageAllowed(type, false, nullptr, true), expected) << "type " << type;
    }
}

TEST(GameServerNames, PeerNamesAreCleaned)
{
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        {"Bob", "Bob"},
        {"Bo\"b\\", "Bob"},
        {"a$$b##c", "abc"},
        {"$#$#", "$#$#"},
        {"$$$", "$"},
        {"^1red\ttab\n", "1redtab"},
        {"\x01\x7f\xe9", "Player"},
        {"", "Player"},
        {"0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanPeerName(c.given), String(c.kept)) << c.given;
}

class GameServerClientData : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetworkSystem::setInstance(new LinuxNetworkSystem());
        NetworkSystem::instance()->setLocalOnly(false);
    }
    void TearDown() override { NetworkSystem::destroyInstance(); }
};

TEST_F(GameServerClientData, DataRateTable)
{
    const struct {
        int asked;
        int serverMax;
        int ack;
        int bytes;
        bool local;
        float timer;
    } cases[] = {
        {6000, 10000, 4, 172, false, 0.1f},       // the first packets go at 2000 B/s
        {6000, 10000, 5, 172, false, 0.05f},      // 200/6000 s is raised to the least interval
        {6000, 10000, 5, 572, false, 0.1f},       // 600/6000 s
        {500, 10000, 9, 972, false, 1.0f},        // a rate below 1000 is served at 1000
        {200000, 10000, 9, 1972, false, 0.2f},    // the server's maximum caps it
        {200000, 200000, 9, 99972, false, 1.0f},  // and 100000 caps everything
        {6000, 10000, 9, 5972, true, 0.05f},      // a local client always waits the least interval
    };
    for (const auto& c : cases) {
        ClientData client;
        client.dataRate = c.asked;
        client.lastAcknowledgement = c.ack;
        client.address = c.local ? ScriptedClient::localQueueAddress(26503) : ScriptedClient::loopbackAddress(26503);
        client.sendTimer = 7.0f;
        client.scheduleNextSend(c.bytes, c.serverMax);
        EXPECT_NEAR(client.sendTimer, c.timer, 1e-5f) << c.asked << " " << c.bytes;
    }
}

TEST_F(GameServerClientData, LinesAndRemovalsStayUntilAcknowledged)
{
    ClientData client;
    client.serverPacketNumber = 3;
    client.queueCommand("first");
    client.storeBaseline(NetworkObjectType::Actor, 7, nullptr);
    client.storeBaseline(NetworkObjectType::Chest, 9, nullptr);
    client.storeBaseline(NetworkObjectType::GameState, -1, nullptr);
    Array<Entity*> nothingInView;
    client.pruneEntities(nothingInView);
    // Both entities leave; the single objects stay.
    EXPECT_EQ(client.pendingRemovals.count(), 2);
    EXPECT_EQ(client.getBaselineCount(), 1);
    client.serverPacketNumber = 4;
    client.queueCommand("second");
    client.acknowledge(2);
    EXPECT_EQ(client.pendingRemovals.count(), 2);
    EXPECT_EQ(client.commands.count(), 2);
    client.acknowledge(3);
    EXPECT_EQ(client.pendingRemovals.count(), 0);
    ASSERT_EQ(client.commands.count(), 1);
    EXPECT_EQ(client.commands[0].text, String("second"));
    // A line queued later is written whole into an acknowledged line's kept text.
    client.serverPacketNumber = 5;
    client.queueCommand("a third line, longer than the first");
    client.queueCommand("4th");
    ASSERT_EQ(client.commands.count(), 3);
    EXPECT_EQ(client.commands[0].text, String("second"));
    EXPECT_EQ(client.commands[1].text, String("a third line, longer than the first"));
    EXPECT_EQ(client.commands[2].text, String("4th"));
    EXPECT_EQ(client.commands[2].number, 5);
    // The stored acknowledgement follows the client down as well.
    client.acknowledge(1);
    EXPECT_EQ(client.lastAcknowledgement, 1);
    // Kind Entity removes whatever kind was kept under the number.
    client.storeBaseline(NetworkObjectType::Door, 12, nullptr);
    client.removeBaseline(NetworkObjectType::Entity, 12);
    EXPECT_FALSE(client.hasBaselineForIndex(12));
}

// Each acknowledgement finds the stamp of the newest update it covers; one
// older than every remembered update finds none, so everything stamped waits.
TEST_F(GameServerClientData, AcknowledgementsFindTheStampsOfTheirUpdates)
{
    ClientData client;
    EXPECT_EQ(client.getAcknowledgedStamp(), -1);
    EXPECT_EQ(client.getLastUpdateStamp(), -1);
    const auto stampOf = [](int32_t packet) { return 10 + 2 * packet; };
    for (int32_t packet = 0; packet < 10; ++packet)
        client.noteUpdateStamp(packet, stampOf(packet));
    EXPECT_EQ(client.getLastUpdateStamp(), stampOf(9));
    const struct {
        int32_t acknowledged;
        int32_t stamp;
    } cases[] = {{-1, -1}, {0, stampOf(0)}, {4, stampOf(4)}, {9, stampOf(9)}, {50, stampOf(9)}, {3, stampOf(3)}};
    for (const auto& c : cases) {
        client.acknowledge(c.acknowledged);
        EXPECT_EQ(client.getAcknowledgedStamp(), c.stamp) << "acknowledged " << c.acknowledged;
    }
    // Past the remembered number of updates the oldest are forgotten.
    const int32_t last = 10 + ClientData::rememberedStamps - 1;
    for (int32_t packet = 10; packet <= last; ++packet)
        client.noteUpdateStamp(packet, stampOf(packet));
    const struct {
        int32_t acknowledged;
        int32_t stamp;
    } late[] = {{5, -1}, {9, -1}, {10, stampOf(10)}, {last - 1, stampOf(last - 1)}, {last, stampOf(last)}};
    for (const auto& c : late) {
        client.acknowledge(c.acknowledged);
        EXPECT_EQ(client.getAcknowledgedStamp(), c.stamp) << "acknowledged " << c.acknowledged;
    }
    EXPECT_EQ(client.getLastUpdateStamp(), stampOf(last));
}

// An object held by two clients stays while either holds it: replacing it
// hands nothing back for reuse, and the last holder deletes it (a leak or a
// second delete shows under the address sanitizer).
TEST_F(GameServerClientData, ASharedKeptObjectLivesUntilItsLastHolderLetsGo)
{
    ClientData first;
    ClientData second;
    auto* shared = new PackedDataObject();
    shared->addInt(7, 32, true, true);
    first.storeBaseline(NetworkObjectType::Actor, 4, shared);
    shared->addHolder();
    second.storeBaseline(NetworkObjectType::Actor, 4, shared);
    EXPECT_TRUE(shared->isShared());
    EXPECT_EQ(first.replaceBaseline(NetworkObjectType::Actor, 4, new PackedDataObject()), nullptr);
    EXPECT_FALSE(shared->isShared());
    EXPECT_EQ(second.findOwnBaseline(NetworkObjectType::Actor, 4)->getIntValue(0), 7u);
    // Alone again, it is handed back when replaced.
    PackedDataObject* back = second.replaceBaseline(NetworkObjectType::Actor, 4, new PackedDataObject());
    EXPECT_EQ(back, shared);
    delete back;
    // Shared objects go with the client's other objects too.
    auto* again = new PackedDataObject();
    first.storeBaseline(NetworkObjectType::Gate, 9, again);
    again->addHolder();
    second.storeBaseline(NetworkObjectType::Gate, 9, again);
    first.clearBaselines();
    EXPECT_EQ(second.findOwnBaseline(NetworkObjectType::Gate, 9), again);
}

// An object found unchanged in one round is taken as unchanged in the next
// only while the client holds that very object of that kind, at an
// acknowledgement no older, and never once its objects are let go of.
TEST_F(GameServerClientData, ASteadyObjectIsConfirmedOnlyWhileHeld)
{
    ClientData client;
    auto* kept = new PackedDataObject();
    client.storeBaseline(NetworkObjectType::Actor, 4, kept);
    ClientData::SteadyCheck& check = client.steadyCheckFor(4);
    check.kept = kept;
    check.round = 6;
    check.acknowledged = 10;
    EXPECT_FALSE(client.confirmSteady(4, NetworkObjectType::Door, 7, 10));
    EXPECT_FALSE(client.confirmSteady(4, NetworkObjectType::Actor, 7, 9));
    EXPECT_FALSE(client.confirmSteady(5, NetworkObjectType::Actor, 7, 10));
    EXPECT_FALSE(client.confirmSteady(-1, NetworkObjectType::Actor, 7, 10));
    EXPECT_TRUE(client.confirmSteady(4, NetworkObjectType::Actor, 7, 10));
    EXPECT_TRUE(client.confirmSteady(4, NetworkObjectType::Actor, 8, 11));
    // A round missed leaves it to the full check.
    EXPECT_FALSE(client.confirmSteady(4, NetworkObjectType::Actor, 10, 11));
    EXPECT_TRUE(client.confirmSteady(4, NetworkObjectType::Actor, 9, 11));
    client.clearBaselines();
    EXPECT_FALSE(client.confirmSteady(4, NetworkObjectType::Actor, 10, 11));
}

TEST_F(GameServerClientData, TwoKindsUnderOneNumberKeepTheirOwnObjects)
{
    ClientData client;
    PackedDataObject* chest = new PackedDataObject();
    PackedDataObject* door = new PackedDataObject();
    client.storeBaseline(NetworkObjectType::Door, 12, nullptr);
    client.storeBaseline(NetworkObjectType::Chest, 3, nullptr);
    client.storeBaseline(NetworkObjectType::Chest, 12, chest);
    EXPECT_EQ(client.findOwnBaseline(NetworkObjectType::Chest, 12), chest);
    delete client.replaceBaseline(NetworkObjectType::Door, 12, door);
    EXPECT_EQ(client.findOwnBaseline(NetworkObjectType::Door, 12), door);
    EXPECT_EQ(client.findOwnBaseline(NetworkObjectType::Chest, 12), chest);
    EXPECT_EQ(client.findOwnBaseline(NetworkObjectType::Actor, 12), nullptr);
    EXPECT_EQ(client.getBaselineCount(), 3);
    // One kind taken away leaves the other.
    client.removeBaseline(NetworkObjectType::Door, 12);
    EXPECT_EQ(client.findOwnBaseline(NetworkObjectType::Door, 12), nullptr);
    EXPECT_EQ(client.findOwnBaseline(NetworkObjectType::Chest, 12), chest);
    // Out of view, removals go by kind, then number, one per number.
    client.storeBaseline(NetworkObjectType::Door, 12, nullptr);
    client.storeBaseline(NetworkObjectType::Door, 5, nullptr);
    Array<Entity*> nothingInView;
    client.pruneEntities(nothingInView);
    ASSERT_EQ(client.pendingRemovals.count(), 3);
    EXPECT_EQ(client.pendingRemovals[0].entityNumber, 3);
    EXPECT_EQ(client.pendingRemovals[1].entityNumber, 12);
    EXPECT_EQ(client.pendingRemovals[2].entityNumber, 5);
    EXPECT_EQ(client.getBaselineCount(), 0);
}

// A send list that names each number once is pruned by a count when it holds
// every kept object: the count must see the objects it cannot count (a
// second kind under a number, a number outside the table) and numbers listed
// with nothing kept. Each case removes what the marked walk removes.
TEST_F(GameServerClientData, ADistinctListPrunesWhatAMarkedOneDoes)
{
    struct Case {
        const char* what;
        std::vector<int> kept;
        std::vector<int> secondKind;
        std::vector<int> listed;
        std::vector<int> removed;
    };
    const Case cases[] = {
        {"every kept object listed", {3, 5, 9}, {}, {3, 5, 9}, {}},
        {"one missing, one listed with nothing kept", {3, 5, 9}, {}, {3, 9, 11}, {5}},
        {"a second kind under a listed number", {3, 5}, {5}, {3, 5}, {}},
        {"a second kind under a missing number", {3, 5}, {5}, {3}, {5}},
        {"an object under a number outside the table", {3}, {Game::maxEntities + 7}, {3}, {Game::maxEntities + 7}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Entity>> entities;
        Array<Entity*> list;
        for (int number : c.listed) {
            entities.push_back(std::make_unique<Entity>());
            entities.back()->entityNumber = number;
            list.push_back(entities.back().get());
        }
        for (const bool distinct : {false, true}) {
            ClientData client;
            for (int number : c.kept)
                client.storeBaseline(NetworkObjectType::Actor, number, nullptr);
            for (int number : c.secondKind)
                client.storeBaseline(NetworkObjectType::Door, number, nullptr);
            client.pruneEntities(list, distinct);
            std::vector<int> removed;
            for (const SavedEntityToDelete& removal : client.pendingRemovals)
                removed.push_back(removal.entityNumber);
            std::sort(removed.begin(), removed.end());
            EXPECT_EQ(removed, c.removed) << c.what << (distinct ? ", distinct" : ", marked");
            for (const std::vector<int>* numbers : {&c.kept, &c.secondKind})
                for (int number : *numbers)
                    EXPECT_EQ(client.hasBaselineForIndex(number),
                              std::find(c.removed.begin(), c.removed.end(), number) == c.removed.end())
                        << c.what << ": number " << number << (distinct ? ", distinct" : ", marked");
        }
    }
}

// ---------------------------------------------------------------- in a starter world

// A free UDP port of 127.0.0.1: the system picks one for a socket bound at port 0.
int pickFreePort()
{
    NetworkSystem* net = NetworkSystem::instance();
    NetworkSocket probe;
    probe.boundAddress = ScriptedClient::loopbackAddress(0);
    if (!net->openSocket(probe, false))
        return 0;
    const int port = NetworkSystem::getPort(probe.boundAddress);
    net->closeSocket(probe, true);
    return port;
}

class SendRuleThing;

class GameServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 99u;
        ASSERT_EQ(startStarterWorldServices(setup), std::vector<std::string>());
        NetworkSystem::setInstance(new LinuxNetworkSystem());
        NetworkSystem::instance()->registerUserVars();
        GameServer::create();
        server = GameServer::instance();
        server->registerCommands();
    }

    void TearDown() override
    {
        clients.clear();
        GameServer::destroy();
        NetworkSystem::destroyInstance();
        stopStarterWorldServices();
    }

    static void setVar(const char* name, const String& value) { UserVarSystemBase::instance()->setString(name, value); }

    // A game on one machine, or a multiplayer server over UDP on a free port.
    void startWorld(bool multiplayer)
    {
        if (multiplayer) {
            NetworkSystem::instance()->setLocalOnly(false);
            serverPort = pickFreePort();
            ASSERT_GT(serverPort, 0);
            setVar("PortServer", formatString("%d", serverPort));
        }
        AdventureSettings settings;
        settings.adventureName = "World";
        settings.numCovenants = 0;
        server->startGame(settings, multiplayer);
        World::instance()->finishLevelLoads();
        udp = multiplayer;
    }

    // A client over UDP in a multiplayer game, else (or when asked: the
    // host's own client beside a multiplayer server) over the local queue.
    ScriptedClient& addClient(bool localQueue = false)
    {
        if (udp && !localQueue)
            clients.push_back(std::make_unique<ScriptedClient>(ScriptedClient::loopbackAddress(0),
                                                               ScriptedClient::loopbackAddress(serverPort)));
        else
            clients.push_back(
                std::make_unique<ScriptedClient>(ScriptedClient::localQueueAddress(26510 + clients.size()),
                                                 ScriptedClient::localQueueAddress(serverPort)));
        return *clients.back();
    }

    // One frame: packets in, the clients read, ticks and updates out, the
    // clients read. Over UDP the frames are longer, so that the data rate's
    // waits pass in fewer of them.
    void frame(uint32_t ms = 0)
    {
        if (ms == 0)
            ms = udp ? 250 : 50;
        server->update(ms, false);
        for (auto& client : clients)
            client->poll();
        server->runTicks(float(ms) / 1000.0f);
        for (auto& client : clients)
            client->poll();
    }

    void frames(int count, uint32_t ms = 0)
    {
        for (int i = 0; i < count; ++i)
            frame(ms);
    }

    static void writeCharacter(PackedData& record, const String& name)
    {
        record.setBitPacked(true);
        writeNewGameJoin(record, name, GameRules::instance()->getClassIndex("ClassWarden"));
    }

    // The whole handshake, each step repeated until the server has answered
    // it (packets may be lost: a first update of the whole town comes in many
    // fragments, and one lost fragment loses it, so a lossy link needs more
    // frames).
    void joinGame(ScriptedClient& client, const String& name, int tries = 50)
    {
        PackedData record;
        writeCharacter(record, name);
        ASSERT_TRUE(client.playHandshake(
            name, record, [this] { frame(); }, String(), tries));
    }

    ClientData* recordOf(const ScriptedClient& client) const
    {
        return server->findClientByAddress(client.getOwnAddress());
    }

    // A client that keeps playing: its update every frame.
    void play(ScriptedClient& client, int count)
    {
        Player* player = recordOf(client) ? recordOf(client)->getPlayer() : nullptr;
        ClientInput input;
        if (player) {
            input.position = player->position;
            input.gridPosition = player->getGridPosition();
        }
        for (int i = 0; i < count; ++i) {
            client.sendUpdate(input);
            frame();
        }
    }

    // The handshake under loss, then lines both ways under loss and
    // duplication: each client line runs once at the server (an unknown line
    // is logged once per run) and each server line once at the client. The
    // first update of a town with covenants is cut into fragments, and a
    // repeated fragment drops its message, so duplication starts once joined.
    void checkLinesRunOnce(ScriptedClient& client)
    {
        setVar("n_simulatePacketLoss", "0.2");
        joinGame(client, "Ada", 400);
        setVar("n_simulateDuplicateMessages", "1");
        ClientData* record = recordOf(client);
        ASSERT_NE(record, nullptr);
        CapturedLog log;
        constexpr int lineCount = 30;
        for (int i = 0; i < lineCount; ++i) {
            client.queueCommand(formatString("probeLine%d", i));
            server->sendCommandToPlayer(record->getPlayer(), formatString("serverLine%d", i));
            play(client, 1);
            if (i % 3 == 0)
                client.sendCommands();
        }
        play(client, 80);
        setVar("n_simulatePacketLoss", "0");
        play(client, 20);
        EXPECT_EQ(client.pendingCommandCount(), 0);
        for (int i = 0; i < lineCount; ++i) {
            const String logged = formatString("Unknown server command - probeLine%d\n", i);
            int runs = 0;
            for (const CapturedLog::Line& line : log.lines)
                runs += line.text == logged ? 1 : 0;
            EXPECT_EQ(runs, 1) << "client line " << i;
            const String sent = formatString("serverLine%d", i);
            int heard = 0;
            for (const String& line : client.linesRun)
                heard += line == sent ? 1 : 0;
            EXPECT_EQ(heard, 1) << "server line " << i;
        }
    }

    // Two clients joined to a game on one machine and then taken as at other
    // machines (bit-packed deltas), their updates built by hand with round();
    // awake hounds in rows of four beside the first player, the first row
    // firstRow units off its y, the first hound placed kept in `hound`.
    void startTwoRemoteClients(int hounds, float firstRow)
    {
        startWorld(false);
        ScriptedClient& first = addClient();
        ScriptedClient& second = addClient();
        joinGame(first, "Ada");
        joinGame(second, "Bob");
        records[0] = recordOf(first);
        records[1] = recordOf(second);
        ASSERT_NE(records[0], nullptr);
        ASSERT_NE(records[1], nullptr);
        NetworkSystem::instance()->setLocalOnly(false);
        records[0]->address = ScriptedClient::loopbackAddress(41001);
        records[1]->address = ScriptedClient::loopbackAddress(41002);
        ASSERT_FALSE(records[0]->isLocal());
        players[0] = records[0]->getPlayer();
        players[1] = records[1]->getPlayer();
        ASSERT_NE(players[0], nullptr);
        ASSERT_NE(players[1], nullptr);
        MonsterType* type = GameRules::instance()->findMonsterType("MonsterFenHound");
        ASSERT_NE(type, nullptr);
        for (int i = 0; i < hounds; ++i) {
            Actor* actor = Actor::create(type, 3, false);
            ASSERT_NE(actor, nullptr);
            const Position& at = players[0]->position;
            const Position place(at.level, Vector2(at.x + 4.0f + float(i % 4), at.y + firstRow + float(i / 4) * 2.0f));
            if (!actor->placeInWorld(place, false)) {
                delete actor;
                continue;
            }
            actor->setAwake(true);
            hound = hound ? hound : actor;
        }
        ASSERT_NE(hound, nullptr);
        // Models load on the loader thread; their animations shape what is
        // sent, so the updates start once every load is done.
        ResourceManager::instance()->waitForLoadQueue();
    }

    // One round of updates to the two clients, as sendUpdates builds them
    // (the shared records in use); each update is shown to `sent` before it
    // is counted, and the second client acknowledges only when asked.
    // inRound false builds each client's update on its own, with nothing shared.
    void round(bool secondAcknowledges = true, const std::function<void(const PackedData&)>& sent = {},
               bool inRound = true)
    {
        PackedData stream;
        if (inRound)
            server->beginUpdateRound();
        for (int c = 0; c < 2; ++c) {
            server->buildServerUpdate(records[c], players[c], stream);
            if (sent)
                sent(stream);
            ++records[c]->serverPacketNumber;
            if (c == 0 || secondAcknowledges)
                records[c]->acknowledge(records[c]->serverPacketNumber - 1);
        }
        if (inRound)
            server->endUpdateRound();
    }

    // Twelve ticks of two clients, the second acknowledging every third
    // update and holding a hound selected: the bytes of every update, hashed.
    void expectPinnedUpdates(bool inRounds)
    {
        ASSERT_NO_FATAL_FAILURE(startTwoRemoteClients(12, -3.0f));
        players[1]->selectedEntity = hound;

        // The clock starts at a random hour.
        Game::instance()->clock.timeOfDay = 6.5;
        uint64_t hash = 1469598103934665603ull;
        int64_t bytes = 0;
        for (int tick = 0; tick < 12; ++tick) {
            // A tick can ask for a model too (a hound's attack, a drop): done before the next one.
            ResourceManager::instance()->waitForLoadQueue();
            Game::instance()->update(0.05f);
            round(
                tick % 3 == 2,
                [&](const PackedData& stream) {
                    bytes += stream.size();
                    for (int i = 0; i < stream.size(); ++i)
                        hash = (hash ^ stream.getData()[i]) * 1099511628211ull;
                },
                inRounds);
        }
        EXPECT_EQ(bytes, 37209);
        EXPECT_EQ(hash, 4433653886541545587ull);
        EXPECT_EQ(server->getSharedEncodingMismatchCount(), 0);
        EXPECT_EQ(server->getSendListMismatchCount(), 0);
    }

    // A send-rule thing beside the first player and a plain entity out of
    // its view, both in the game.
    struct NearAndAway {
        SendRuleThing* near = nullptr;
        Entity* away = nullptr;
    };
    NearAndAway addNearAndAway();

    GameServer* server = nullptr;
    int serverPort = GameServer::defaultServerPort;
    bool udp = false;
    std::vector<std::unique_ptr<ScriptedClient>> clients;
    ClientData* records[2] = {};
    Player* players[2] = {};
    Actor* hound = nullptr;
};

TEST_F(GameServerTest, LocalClientJoinsAndIsServedUpdates)
{
    startWorld(false);
    ScriptedClient& client = addClient();
    client.infoQuery(1);
    client.infoQuery(2);
    frame();
    EXPECT_EQ(client.infoReplies, 1);
    EXPECT_EQ(client.infoMaxPlayers, 4);
    EXPECT_EQ(client.infoPlayers, 0);

    joinGame(client, "Ada");
    ClientData* record = recordOf(client);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, ClientState::InGame);
    EXPECT_EQ(client.worldSeed, World::instance()->getSeed());
    EXPECT_EQ(client.adventureName, World::instance()->getWorldName());
    Player* player = record->getPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->name, String("Ada"));
    EXPECT_EQ(server->getLocalPlayerIndex(), player->entityNumber);
    // The join put the player at the start and told the client so.
    bool warped = false;
    for (const String& line : client.linesRun)
        warped |= line.find("warp ") == 0;
    EXPECT_TRUE(warped);

    // A sound at the player goes to its client in the next update, once,
    // and every client learns the number of its file once.
    const String soundFile = "Models/Characters/creature.mdl";
    server->playSound(soundFile, player->entityNumber, player->position, 10.0f, 1, nullptr);
    server->playSound(soundFile, player->entityNumber, player->position, 10.0f, 1, nullptr);
    ASSERT_EQ(record->pendingSounds.count(), 2);
    frame();
    EXPECT_EQ(record->pendingSounds.count(), 0);
    const int index = server->getSoundNames().find(soundFile);
    ASSERT_GE(index, 0);
    int named = 0;
    for (const String& line : client.linesRun)
        named += line == formatString("hnd %d %s", index, soundFile.c_str()) ? 1 : 0;
    EXPECT_EQ(named, 1);

    // A local client gets one update per 50 ms tick at most, numbered in order.
    const int before = client.serverUpdates;
    const uint32_t ticks = server->getTickCount();
    play(client, 20);
    EXPECT_EQ(server->getTickCount() - ticks, 20u);
    EXPECT_GE(client.serverUpdates - before, 19);
    EXPECT_EQ(client.lastServerPacket, record->serverPacketNumber - 1);
    EXPECT_EQ(client.serverAcknowledged, client.nextPacketNumber() - 1);

    // Stopping a game on one machine sends no Disconnect but takes the players out.
    server->stop();
    frame();
    EXPECT_FALSE(client.disconnected);
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->getPlayerCount(), 0);
    EXPECT_EQ(ServerContext::running()->players.count(), 0);
}

TEST_F(GameServerTest, TickBudgetFromTheAccumulator)
{
    startWorld(false);
    const struct {
        uint32_t frameMs;
        uint32_t budget;
        uint32_t left;
    } cases[] = {
        {50, 0, 50},  // the accumulator must pass 50
        {1, 50, 1},
        {274, 250, 25},  // five ticks, the rest waits
        {400, 250, 25},  // a slow frame loses what is past five ticks
    };
    uint32_t ticks = server->getTickCount();
    for (const auto& c : cases) {
        server->update(c.frameMs, false);
        EXPECT_EQ(server->getBudgetMs(), c.budget) << c.frameMs;
        EXPECT_EQ(server->getAccumulatorMs(), c.left) << c.frameMs;
        server->runTicks(float(c.frameMs) / 1000.0f);
        EXPECT_EQ(server->getTickCount() - ticks, c.budget / 50) << c.frameMs;
        ticks = server->getTickCount();
    }
    // A paused client stops the clock; a paused one-player game too.
    server->update(1000, true);
    EXPECT_EQ(server->getAccumulatorMs(), 25u);
    setVar("paused", "1");
    server->update(1000, false);
    EXPECT_EQ(server->getAccumulatorMs(), 25u);
}

TEST_F(GameServerTest, ConnectResultsAndUniqueNames)
{
    startWorld(false);
    setVar("ServerPassword", "secret");
    setVar("ServerMaxPlayers", "0");
    ScriptedClient& old = addClient();
    old.connectWithVersion(PlatformSystem::getNetworkVersion() - 1, "Old");
    frame();
    EXPECT_EQ(old.connectResult, int(ConnectResult::WrongVersion));
    EXPECT_EQ(server->getPlayerCount(), 0);

    // A local client needs no password; a maximum below 1 reads as 1.
    ScriptedClient& first = addClient();
    first.connect("Bob");
    frame();
    EXPECT_EQ(first.connectResult, int(ConnectResult::Accepted));
    EXPECT_EQ(UserVarSystemBase::instance()->getString("ServerMaxPlayers"), String("1"));
    ScriptedClient& second = addClient();
    second.connect("bob");
    frame();
    EXPECT_EQ(second.connectResult, int(ConnectResult::ServerFull));

    // A second Connect from a known address is answered again with the same value.
    const uint32_t value = first.connectionValue;
    first.connect("Bob");
    frame();
    EXPECT_EQ(first.connectReplies, 2);
    EXPECT_EQ(first.connectionValue, value);
    EXPECT_EQ(server->getPlayerCount(), 1);

    setVar("ServerMaxPlayers", "4");
    second.connect("bob");
    ScriptedClient& third = addClient();
    third.connect("Bob");
    ScriptedClient& fourth = addClient();
    fourth.connect("B\"o\"b");
    frame();
    EXPECT_EQ(recordOf(first)->name, String("Bob"));
    EXPECT_EQ(recordOf(second)->name, String("bob2"));
    EXPECT_EQ(recordOf(third)->name, String("Bob3"));
    EXPECT_EQ(recordOf(fourth)->name, String("Bob4"));
}

TEST_F(GameServerTest, RemoteClientsNeedThePasswordAndFollowTheStates)
{
    startWorld(true);
    setVar("ServerPassword", "secret");
    ScriptedClient& guest = addClient();
    guest.connect("Guest", "wrong");
    // The first answer is a challenge; the Connect that carries its cookie is answered.
    frames(2);
    EXPECT_EQ(guest.challenges, 1);
    EXPECT_EQ(guest.connectResult, int(ConnectResult::WrongPassword));
    EXPECT_EQ(server->getPlayerCount(), 0);

    ScriptedClient& client = addClient();
    client.connect("Remote", "secret");
    frames(2);
    ASSERT_EQ(client.connectResult, int(ConnectResult::Accepted));
    // A Join before the world was asked for is ignored.
    PackedData record;
    writeCharacter(record, "Remote");
    client.join(record);
    frame();
    EXPECT_EQ(client.joinReplies, 0);
    EXPECT_EQ(recordOf(client)->state, ClientState::Connected);

    client.requestWorld();
    frame();
    EXPECT_TRUE(client.worldReceived);
    PackedData again;
    writeCharacter(again, "Remote");
    client.join(again);
    frames(8);
    EXPECT_EQ(client.joinReplies, 1);
    // No update before the client has entered the game.
    EXPECT_EQ(client.serverUpdates, 0);
    client.enterGame();
    frames(3);
    // The updates are scrambled for a remote client, and it reads them.
    EXPECT_GT(client.serverUpdates, 0);
    EXPECT_FALSE(client.linesRun.empty());

    // After LeaveGame the client must ask for the world again before it joins.
    client.leaveGame();
    frame();
    EXPECT_EQ(recordOf(client)->state, ClientState::Connected);
    EXPECT_EQ(recordOf(client)->getPlayer(), nullptr);
    PackedData third;
    writeCharacter(third, "Remote");
    client.join(third);
    frame();
    EXPECT_EQ(client.joinReplies, 1);

    // A wrong value does not disconnect; the right one does.
    ClientData* held = recordOf(client);
    PackedData bad;
    bad.setBitPacked(true);
    bad.writeUInt(uint32_t(T::Disconnect), 8);
    bad.writeUInt(client.connectionValue + 1);
    client.sendRaw(bad);
    frame();
    EXPECT_EQ(recordOf(client), held);
    client.disconnect();
    frame();
    EXPECT_EQ(recordOf(client), nullptr);
}

TEST_F(GameServerTest, SilentRemoteClientsTimeOutAndQuietOnesGetKeepAlives)
{
    startWorld(true);
    ScriptedClient& client = addClient();
    client.connect("Quiet");
    frames(2);
    ASSERT_NE(recordOf(client), nullptr);
    client.requestWorld();
    frame();
    ASSERT_TRUE(client.worldReceived);
    frames(11, 1000);
    EXPECT_GE(client.keepAlives, 1);
    EXPECT_NE(recordOf(client), nullptr);
    // Silent for longer than the 90 seconds after its world request.
    frames(85, 1000);
    EXPECT_EQ(recordOf(client), nullptr);
}

// ---------------------------------------------------------------- strangers and floods

// What the server sent a raw socket, and what the socket sent it.
struct RawPeer {
    NetworkSocket socket;
    int64_t bytesSent = 0;
    int64_t bytesReceived = 0;
    int packetsReceived = 0;
    uint32_t lastCookie = 0;
    int lastResult = -1;
};

PackedData connectMessage(const String& name, const uint32_t* cookie)
{
    PackedData stream = startNetworkMessage(T::Connect);
    stream.writeInt(PlatformSystem::getNetworkVersion());
    stream.writeString(name);
    stream.writeInt(10000);
    stream.writeBool(false);
    stream.writeString(String());
    if (cookie)
        stream.writeUInt(*cookie);
    return stream;
}

void sendRaw(RawPeer& peer, const NetworkAddress& to, PackedData& stream)
{
    NetworkSystem::instance()->sendPacket(peer.socket, to, stream);
    peer.bytesSent += stream.size();
}

void drainRaw(RawPeer& peer)
{
    NetworkSystem* net = NetworkSystem::instance();
    while (net->hasPacket(peer.socket)) {
        PackedData packet;
        NetworkAddress sender;
        net->receivePacket(peer.socket, packet, sender);
        if (packet.size() == 0)
            continue;
        peer.bytesReceived += packet.size();
        ++peer.packetsReceived;
        packet.rewind();
        packet.setBitPacked(true);
        if (packet.readUInt(8) != uint32_t(T::ConnectReply))
            continue;
        peer.lastResult = packet.readInt();
        if (peer.lastResult == int(ConnectResult::Challenge))
            peer.lastCookie = packet.readUInt();
    }
}

TEST_F(GameServerTest, AConnectionIsAdmittedOnlyOnceItsAddressAnswersAChallenge)
{
    startWorld(true);
    const NetworkAddress serverAt = ScriptedClient::loopbackAddress(serverPort);
    RawPeer peer;
    peer.socket.boundAddress = ScriptedClient::loopbackAddress(0);
    ASSERT_TRUE(NetworkSystem::instance()->openSocket(peer.socket, false));
    NetworkAddress otherPort = peer.socket.boundAddress;
    otherPort.port = uint16_t(otherPort.port == 65535 ? 65534 : otherPort.port + 1);
    struct Case {
        const char* name;
        std::function<uint32_t()> cookie;  // null: the Connect carries none
        int answer;
    };
    const Case cases[] = {
        {"no cookie", {}, int(ConnectResult::Challenge)},
        {"a guessed cookie", [] { return 0x12345678u; }, int(ConnectResult::Challenge)},
        {"another port's cookie", [&] { return server->makeConnectCookie(otherPort); }, int(ConnectResult::Challenge)},
        {"the cookie of the challenge", [&] { return peer.lastCookie; }, int(ConnectResult::Accepted)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t value = c.cookie ? c.cookie() : 0u;
        PackedData connect = connectMessage("Prover", c.cookie ? &value : nullptr);
        const int64_t sentBefore = peer.bytesSent;
        const int64_t receivedBefore = peer.bytesReceived;
        sendRaw(peer, serverAt, connect);
        frame();
        drainRaw(peer);
        EXPECT_EQ(peer.lastResult, c.answer);
        if (c.answer == int(ConnectResult::Challenge)) {
            // Nothing is kept, and the answer is no larger than the Connect.
            EXPECT_EQ(server->findClientByAddress(peer.socket.boundAddress), nullptr);
            EXPECT_EQ(server->getPlayerCount(), 0);
            EXPECT_LE(peer.bytesReceived - receivedBefore, peer.bytesSent - sentBefore);
            EXPECT_GT(peer.bytesReceived, receivedBefore);
        }
    }
    ClientData* record = server->findClientByAddress(peer.socket.boundAddress);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, String("Prover"));
    // A Connect again from the connected address (which a forged sender could
    // send) is answered in full only with a valid cookie, else with a challenge.
    const uint32_t guessed = 0x12345678u;
    PackedData again = connectMessage("Prover", &guessed);
    const int64_t sentBefore = peer.bytesSent;
    const int64_t receivedBefore = peer.bytesReceived;
    sendRaw(peer, serverAt, again);
    frame();
    drainRaw(peer);
    EXPECT_EQ(peer.lastResult, int(ConnectResult::Challenge));
    EXPECT_LE(peer.bytesReceived - receivedBefore, peer.bytesSent - sentBefore);
    EXPECT_EQ(server->findClientByAddress(peer.socket.boundAddress), record);
    // Asking for the world keeps the connection past the few seconds a pending one has.
    PackedData worldRequest = startNetworkMessage(T::WorldRequest);
    worldRequest.writeUInt(record->connectionValue);
    sendRaw(peer, serverAt, worldRequest);
    frame();
    ASSERT_TRUE(record->askedForWorld);

    // A cookie holds for its time step and the next, not longer.
    const uint32_t old = server->makeConnectCookie(peer.socket.boundAddress);
    EXPECT_TRUE(server->isConnectCookieValid(peer.socket.boundAddress, old));
    server->checkClientTimeouts(GameServer::cookieStepSeconds);
    EXPECT_TRUE(server->isConnectCookieValid(peer.socket.boundAddress, old));
    server->checkClientTimeouts(GameServer::cookieStepSeconds);
    EXPECT_FALSE(server->isConnectCookieValid(peer.socket.boundAddress, old));

    NetworkSystem::instance()->closeSocket(peer.socket, true);
}

TEST_F(GameServerTest, PendingConnectionsAreCappedPerHostAndDroppedWithinSeconds)
{
    startWorld(true);
    setVar("ServerMaxPlayers", "8");
    std::vector<ScriptedClient*> pending;
    for (int i = 0; i < GameServer::maxPendingPerHost + 1; ++i) {
        ScriptedClient& client = addClient();
        client.connect(formatString("Pending%d", i));
        frames(2);
        pending.push_back(&client);
    }
    // One host holds only so many connections that have not asked for the world.
    for (int i = 0; i < GameServer::maxPendingPerHost; ++i)
        EXPECT_EQ(pending[size_t(i)]->connectResult, int(ConnectResult::Accepted)) << i;
    EXPECT_EQ(pending.back()->connectResult, int(ConnectResult::ServerFull));
    EXPECT_EQ(server->getPlayerCount(), GameServer::maxPendingPerHost);

    // Keep-alives do not hold a pending connection open.
    for (int second = 0; second < 6; ++second) {
        for (ScriptedClient* client : pending)
            client->keepAlive();
        frames(4);
    }
    EXPECT_EQ(server->getPlayerCount(), 0);

    // One that asks for the world stays.
    ScriptedClient& player = addClient();
    player.connect("Player");
    frames(2);
    ASSERT_EQ(player.connectResult, int(ConnectResult::Accepted));
    player.requestWorld();
    frames(24);
    EXPECT_TRUE(player.worldReceived);
    EXPECT_NE(recordOf(player), nullptr);
}

TEST_F(GameServerTest, AStrangerIsNeverAnsweredWithMoreThanItSent)
{
    startWorld(true);
    const NetworkAddress serverAt = ScriptedClient::loopbackAddress(serverPort);
    RawPeer peer;
    peer.socket.boundAddress = ScriptedClient::loopbackAddress(0);
    ASSERT_TRUE(NetworkSystem::instance()->openSocket(peer.socket, false));
    struct Case {
        const char* name;
        PackedData message;
        bool answered;
    };
    PackedData shortQuery = startNetworkMessage(T::InfoQuery);
    shortQuery.writeInt(1);
    PackedData paddedQuery = startNetworkMessage(T::InfoQuery);
    paddedQuery.writeInt(1);
    while (paddedQuery.size() < 96)
        paddedQuery.writeUInt(0, 8);
    PackedData oldVersion = startNetworkMessage(T::Connect);
    oldVersion.writeInt(PlatformSystem::getNetworkVersion() - 1);
    PackedData cutConnect = startNetworkMessage(T::Connect);
    cutConnect.writeInt(PlatformSystem::getNetworkVersion());
    Case cases[] = {
        {"an information query shorter than its answer", shortQuery, false},
        {"an information query with room for the answer", paddedQuery, true},
        {"a Connect of another version", oldVersion, true},
        {"a Connect cut after its version", cutConnect, false},
        {"a Connect", connectMessage("Stranger", nullptr), true},
    };
    setVar("ServerName", "A server with a name long enough to be larger than a short query");
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t sentBefore = peer.bytesSent;
        const int64_t receivedBefore = peer.bytesReceived;
        sendRaw(peer, serverAt, c.message);
        frame();
        drainRaw(peer);
        EXPECT_EQ(peer.bytesReceived > receivedBefore, c.answered);
        EXPECT_LE(peer.bytesReceived - receivedBefore, peer.bytesSent - sentBefore);
    }
    EXPECT_EQ(server->getPlayerCount(), 0);
    NetworkSystem::instance()->closeSocket(peer.socket, true);
}

TEST_F(GameServerTest, AGoodClientJoinsAndPlaysWhile200PortsOfOneHostSendConnects)
{
    startWorld(true);
    const NetworkAddress serverAt = ScriptedClient::loopbackAddress(serverPort);
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (int i = 0; i < 200; ++i) {
        auto peer = std::make_unique<RawPeer>();
        peer->socket.boundAddress = ScriptedClient::loopbackAddress(0);
        ASSERT_TRUE(NetworkSystem::instance()->openSocket(peer->socket, false));
        flood.push_back(std::move(peer));
    }
    // Each frame every port sends a Connect without a cookie and one with a
    // guessed cookie; the good client's frames run in between.
    uint32_t guess = 1u;
    auto floodFrame = [&] {
        for (auto& peer : flood) {
            PackedData bare = connectMessage("Flood", nullptr);
            sendRaw(*peer, serverAt, bare);
            guess = guess * 1664525u + 1013904223u;
            PackedData guessed = connectMessage("Flood", &guess);
            sendRaw(*peer, serverAt, guessed);
        }
        frame();
        for (auto& peer : flood)
            drainRaw(*peer);
    };
    ScriptedClient& good = addClient();
    PackedData record;
    writeCharacter(record, "Good");
    // 40 frames of 250 ms: ten seconds of the server's time.
    ASSERT_TRUE(good.playHandshake("Good", record, floodFrame, String(), 20));
    Player* player = recordOf(good) ? recordOf(good)->getPlayer() : nullptr;
    ASSERT_NE(player, nullptr);
    ClientInput input;
    input.position = player->position;
    input.gridPosition = player->getGridPosition();
    const int updates = good.serverUpdates;
    for (int i = 0; i < 30; ++i) {
        good.sendUpdate(input);
        floodFrame();
    }
    EXPECT_GT(good.serverUpdates, updates);
    EXPECT_EQ(recordOf(good)->state, ClientState::InGame);
    // No flood port got a slot, and none got more bytes than it sent.
    EXPECT_EQ(server->getPlayerCount(), 1);
    int64_t sent = 0;
    int64_t received = 0;
    for (auto& peer : flood) {
        EXPECT_EQ(server->findClientByAddress(peer->socket.boundAddress), nullptr);
        sent += peer->bytesSent;
        received += peer->bytesReceived;
    }
    EXPECT_GT(received, 0);
    EXPECT_LE(received, sent);
    for (auto& peer : flood)
        NetworkSystem::instance()->closeSocket(peer->socket, true);
}

bool hasRemoval(const ClientData& record, int number)
{
    for (const SavedEntityToDelete& removal : record.pendingRemovals)
        if (removal.entityNumber == number)
            return true;
    return false;
}

TEST_F(GameServerTest, EntitiesOutOfViewAreRemovedUntilAcknowledged)
{
    startWorld(false);
    ScriptedClient& client = addClient();
    joinGame(client, "Ada");
    ClientData* record = recordOf(client);
    Player* player = record->getPlayer();
    ASSERT_NE(player, nullptr);
    play(client, 3);
    // Some thing that was sent leaves the world.
    Entity* gone = nullptr;
    for (int n = 0; n < Game::maxEntities && !gone; ++n)
        if (Entity* e = Game::instance()->getEntityTable().get(n);
            e && !e->isSentient() && record->hasBaselineForIndex(n))
            gone = e;
    ASSERT_NE(gone, nullptr);
    const int number = gone->entityNumber;
    Game::instance()->removeEntity(gone, true);
    EXPECT_FALSE(record->hasBaselineForIndex(number));
    ASSERT_TRUE(hasRemoval(*record, number));
    const int32_t queuedAt = record->serverPacketNumber;

    // The client acknowledges nothing: the removal goes out in every update.
    const int before = client.serverUpdates;
    frames(5);
    EXPECT_GE(client.serverUpdates - before, 4);
    EXPECT_TRUE(hasRemoval(*record, number));
    // Once it acknowledges an update at or after the removal, it is done.
    play(client, 2);
    EXPECT_GE(client.lastServerPacket, queuedAt);
    EXPECT_FALSE(hasRemoval(*record, number));
}

// Out of the view box, an attached entity goes to the clients that see what
// it hangs on, and to no other; a loop of attachments sends nothing and ends.
TEST_F(GameServerTest, AnAttachedEntityGoesWhereItsParentIsSeen)
{
    startWorld(false);
    ScriptedClient& client = addClient();
    joinGame(client, "Ada");
    ClientData* record = recordOf(client);
    Player* player = record->getPlayer();
    ASSERT_NE(player, nullptr);
    const GameRules* rules = GameRules::instance();
    const auto thingAt = [&](float dx, float dy) {
        auto* thing = new Entity;
        thing->radius = 0.5f;
        thing->setPosition(Position(player->position.level, Vector2(player->position.x + dx, player->position.y + dy)));
        EXPECT_NE(Game::instance()->addEntity(thing, false, false), -1);
        return thing;
    };
    const float farX = rules->EntitySendDistX + 5.0f;
    Entity* nearParent = thingAt(1.0f, 0.0f);
    Entity* farParent = thingAt(farX, 0.0f);
    Entity* childOfNear = thingAt(-farX, 0.0f);
    Entity* childOfFar = thingAt(0.0f, -rules->EntitySendDistY - 5.0f);
    Entity* looped = thingAt(-farX, -rules->EntitySendDistY - 5.0f);
    nearParent->attachTo(childOfNear, String());
    farParent->attachTo(childOfFar, String());
    looped->attachTo(looped, String());

    struct Case {
        const char* what;
        Entity* entity;
        bool sent;
    };
    const Case cases[] = {
        {"a child of a parent in view", childOfNear, true},
        {"a child of a parent out of view", childOfFar, false},
        {"a parent out of view", farParent, false},
        {"an entity attached to itself", looped, false},
    };
    Array<Entity*> list;
    server->beginUpdateRound();
    server->buildSendList(record, player, list);
    server->endUpdateRound();
    for (const Case& c : cases) {
        EXPECT_EQ(list.find(c.entity) != -1, c.sent) << c.what;
        EXPECT_EQ(server->isEntityInView(record, player, c.entity), c.sent) << c.what;
    }
    EXPECT_EQ(server->getSendListMismatchCount(), 0);
    // The parent steps into view, and its child comes along.
    farParent->setPosition(Position(player->position.level, Vector2(player->position.x, player->position.y + 2.0f)));
    EXPECT_TRUE(server->isEntityInView(record, player, childOfFar));
}

// The exact bytes of the ServerUpdates of two remote clients over a few
// ticks of a starter town with monsters about: the first full updates,
// then deltas, one client acknowledging every update and the other only
// every third (so changes are sent again), one with a monster selected.
// Any change to how entity state is recorded or compared must leave these
// bytes as they are. They follow the simulation too: when it changes on
// purpose, take the figures again from the per-client path (the loop without
// the update round) and check that the round gives the same.
TEST_F(GameServerTest, ServerUpdateBytesArePinned)
{
    expectPinnedUpdates(true);
}

// Built one client at a time, with no record, encoding or object shared
// between the clients, the updates are the same bytes.
TEST_F(GameServerTest, ServerUpdateBytesArePinnedWithoutSharing)
{
    expectPinnedUpdates(false);
}

// Two clients as at other machines, their updates built round by round by
// hand as in the pinned test, with hounds about the first player.
class GameServerRecordTest : public GameServerTest {
protected:
    void SetUp() override
    {
        GameServerTest::SetUp();
        startTwoRemoteClients(8, -2.0f);
    }

    // What each client holds of every entity it is sent, its kept object (the
    // object the client rebuilt from the update), is the entity as recorded
    // for that client from scratch now.
    void expectClientsHoldEveryEntity(const std::string& when)
    {
        Array<Entity*> list;
        for (int c = 0; c < 2; ++c) {
            server->buildSendList(records[c], players[c], list);
            ASSERT_FALSE(list.empty());
            for (Entity* entity : list) {
                const PackedDataObject* kept = records[c]->findOwnBaseline(entity->kind(), entity->entityNumber);
                ASSERT_NE(kept, nullptr) << when << ": entity " << entity->entityNumber;
                PackedData fresh;
                fresh.setBitPacked(true);
                fresh.beginObjectWrite(nullptr, false);
                entity->writeState(fresh, false, players[c]);
                entity->writeKindData(fresh, players[c]);
                fresh.endObjectWrite(false);
                EXPECT_TRUE(fresh.getObject()->isSameRecordAs(*kept))
                    << when << ": client " << c << " holds an old entity " << entity->entityNumber;
            }
        }
        EXPECT_EQ(server->getStaleRecordCount(), 0) << when;
        EXPECT_EQ(server->getSharedEncodingMismatchCount(), 0) << when;
        EXPECT_EQ(server->getSendListMismatchCount(), 0) << when;
    }
};

// An entity that has stood still for rounds has its shared record kept; a
// change to any value of its record, made between two rounds with no tick,
// still reaches both clients.
TEST_F(GameServerRecordTest, EveryChangedValueOfAStillEntityReachesTheClients)
{
    auto* thing = new Entity;
    thing->radius = 0.5f;
    thing->setSurfaceMask(Array<bool>(3, true));
    const Position& at = players[0]->position;
    const Position place(at.level, Vector2(at.x + 2.0f, at.y + 1.0f));
    thing->setPosition(place);
    thing->setGridPosition(place);
    ASSERT_NE(Game::instance()->addEntity(thing, false, false), -1);
    Game::instance()->update(0.05f);

    struct Case {
        const char* what;
        std::function<void(Entity&)> change;
    };
    const Case cases[] = {
        {"place",
         [](Entity& e) { e.setPosition(Position(e.position.level, Vector2(e.position.x + 0.5f, e.position.y))); }},
        {"grid place",
         [](Entity& e) {
             e.setGridPosition(Position(e.position.level, Vector2(e.position.x + 1.0f, e.position.y + 1.0f)));
         }},
        {"facing", [](Entity& e) { e.setFacing((e.getFacing() + 1) % 8); }},
        {"light", [](Entity& e) { e.setLight(Color(0.2f, 0.4f, 0.6f), 3.0f); }},
        {"light offset", [](Entity& e) { e.lightOffset = Vector2(0.5f, -0.5f); }},
        {"flag word", [](Entity& e) { e.flags ^= EntityFlags::HideModel; }},
        {"solidity", [](Entity& e) { e.solid = !e.solid; }},
        {"covenant", [](Entity& e) { e.covenantId = 1; }},
        {"attach tag", [](Entity& e) { e.setAttachPoint(-1, 3); }},
        {"attach parent", [](Entity& e) { e.setAttachPoint(2, 3); }},
        {"model", [](Entity& e) { e.setModelHandle(e.getModel() + 5); }},
        {"health", [](Entity& e) { e.maxHealth = 40, e.health = 30; }},
        {"hurt", [](Entity& e) { e.health -= 7; }},
        {"most health", [](Entity& e) { e.maxHealth += 10; }},
        {"animation", [](Entity& e) { e.animation = 2, e.playMode = AnimationPlayMode::Loop; }},
        {"play mode", [](Entity& e) { e.playMode = AnimationPlayMode::HoldLastFrame; }},
        {"animation counter", [](Entity& e) { ++e.animationCounter; }},
        {"scale", [](Entity& e) { e.scale = 1.5f; }},
        {"alpha", [](Entity& e) { e.alpha = 0.25f; }},
        {"surface", [](Entity& e) { e.setSurfaceVisible(1, false); }},
        {"surface count",
         [](Entity& e) {
             Array<bool> mask = e.getSurfaceMask();
             mask.push_back(false);
             e.setSurfaceMask(mask);
         }},
        {"vendor", [](Entity& e) { e.isVendor = true; }},
        {"quest", [](Entity& e) { e.questEntity = true; }},
        {"actor's kind data", [this](Entity&) { hound->setMonsterRarity(MonsterRarity::Unique); }},
    };
    for (int i = 0; i < 3; ++i)
        round();
    expectClientsHoldEveryEntity("before the changes");
    for (const Case& c : cases) {
        c.change(*thing);
        round();
        expectClientsHoldEveryEntity(c.what);
        // Unchanged from here: kept again.
        round();
    }
}

// A still actor's kind data is told unchanged from a snapshot of its values
// rather than recorded again; a change to any of them, made between two
// rounds with no tick, still reaches both clients.
TEST_F(GameServerRecordTest, EveryChangedKindValueOfAStillActorReachesTheClients)
{
    Actor& actor = *hound;
    ASSERT_FALSE(actor.offersQuests());
    InventoryBase* inventory = actor.getInventory();
    InventoryGroup* worn = inventory ? inventory->getGroup(int(InventoryGroupIndex::Equipment)) : nullptr;
    ASSERT_NE(worn, nullptr);
    const auto add = [&actor](CharacterStat stat, int amount) { actor.setStat(stat, actor.getStat(stat) + amount); };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a worn weapon",
         [&] {
             worn->setSlot(int(EquipedLocation::HandPrimary),
                           Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude")));
         }},
        {"the weapon taken off",
         [&] {
             ItemBase* weapon = worn->getSlot(int(EquipedLocation::HandPrimary));
             worn->setSlot(int(EquipedLocation::HandPrimary), nullptr);
             delete weapon;
         }},
        {"power", [&] { add(CharacterStat::Power, -3); }},
        {"most power", [&] { add(CharacterStat::MaxPower, 4); }},
        {"move speed", [&] { add(CharacterStat::Movement, 2); }},
        {"rarity", [&] { actor.setMonsterRarity(MonsterRarity::Unique); }},
        {"name seed", [&] { actor.setNameSeed(actor.getNameSeed() + 11u); }},
        {"level", [&] { add(CharacterStat::Level, 1); }},
        {"attack speed", [&] { add(CharacterStat::AttackSpeed, 5); }},
        {"an enemy", [&] { actor.enemy = players[0]; }},
        {"no enemy", [&] { actor.enemy = nullptr; }},
        {"money, seen by the client that selects it",
         [&] {
             players[1]->selectedEntity = &actor;
             add(CharacterStat::Money, 25);
         }},
        {"unselected again", [&] { players[1]->selectedEntity = nullptr; }},
    };
    for (int i = 0; i < 3; ++i)
        round();
    expectClientsHoldEveryEntity("before the changes");
    for (const Case& c : cases) {
        c.change();
        round();
        expectClientsHoldEveryEntity(c.what);
        // Unchanged from here: kept again.
        round();
        expectClientsHoldEveryEntity(std::string(c.what) + ", held");
    }
}

// A player's state is mostly what the client holds, round after round. Its
// changes reach the client when made between two rounds, when undone or
// made again in the rounds right after, and when the client has not yet
// acknowledged the one before.
TEST_F(GameServerRecordTest, EveryChangeOfAPlayersStateReachesItsClient)
{
    const auto expectHeld = [this](const std::string& when) {
        for (int c = 0; c < 2; ++c) {
            PackedData fresh;
            fresh.setBitPacked(true);
            fresh.beginObjectWrite(nullptr, false);
            players[c]->writeClientState(fresh);
            fresh.endObjectWrite(false);
            const PackedDataObject* kept = records[c]->findOwnBaseline(NetworkObjectType::PlayerState, -1);
            ASSERT_NE(kept, nullptr) << when;
            EXPECT_TRUE(fresh.getObject()->isSameRecordAs(*kept)) << when << ": client " << c << " holds an old state";
        }
        EXPECT_EQ(server->getSharedEncodingMismatchCount(), 0) << when;
    };
    for (int i = 0; i < 3; ++i)
        round();
    expectHeld("before the changes");
    const int money = players[0]->getStat(CharacterStat::Money);
    struct Case {
        const char* what;
        int money;
        bool secondAcknowledges;
        int steadyRounds;
    };
    const Case cases[] = {
        {"more money", money + 5, true, 2},
        {"the money as it was", money, true, 2},
        {"more money again", money + 5, true, 0},
        {"undone at once", money, true, 0},
        {"redone at once", money + 5, true, 0},
        {"unacknowledged by the second client", money + 9, false, 0},
        {"undone while unacknowledged", money + 5, false, 1},
        {"acknowledged at last", money, true, 2},
    };
    for (const Case& c : cases) {
        for (Player* player : players)
            player->setStat(CharacterStat::Money, c.money);
        round(c.secondAcknowledges);
        expectHeld(c.what);
        for (int i = 0; i < c.steadyRounds; ++i)
            round(c.secondAcknowledges);
        expectHeld(std::string(c.what) + ", held");
    }
}

// A player's state that stood still is told unchanged from a snapshot of
// its values rather than recorded again; a change of any kind of value,
// made in place between two rounds with no tick, still reaches its client,
// and so does the state as it was again.
TEST_F(GameServerRecordTest, EveryKindOfChangeOfAPlayersStateReachesItsClient)
{
    Player& player = *players[0];
    const auto expectHeld = [&](const std::string& when) {
        PackedData fresh;
        fresh.setBitPacked(true);
        fresh.beginObjectWrite(nullptr, false);
        player.writeClientState(fresh);
        fresh.endObjectWrite(false);
        const PackedDataObject* kept = records[0]->findOwnBaseline(NetworkObjectType::PlayerState, -1);
        ASSERT_NE(kept, nullptr) << when;
        EXPECT_TRUE(fresh.getObject()->isSameRecordAs(*kept)) << when << ": the client holds an old state";
        EXPECT_EQ(server->getSharedEncodingMismatchCount(), 0) << when;
    };
    InventoryBase* inventory = player.getInventory();
    ASSERT_NE(inventory, nullptr);
    InventoryGroup* main = inventory->getGroup(int(InventoryGroupIndex::Main));
    ASSERT_NE(main, nullptr);
    ASSERT_GT(main->getNumSlots(), 1);
    const int slot = main->getNumSlots() - 1;
    ItemBase* sword = nullptr;
    ASSERT_GT(player.visitedLevels.size(), 1);
    ASSERT_GT(player.playerFlags.size(), 2);
    const auto add = [&player](CharacterStat stat, int amount) { player.setStat(stat, player.getStat(stat) + amount); };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"an item in an empty slot",
         [&] {
             sword = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
             main->setSlot(slot, sword);
         }},
        {"its durability", [&] { --sword->durability; }},
        {"its count", [&] { ++sword->count; }},
        {"its armour", [&] { sword->armor += 2; }},
        {"its identification", [&] { sword->identified = !sword->identified; }},
        {"its link", [&] { sword->linkedEntry = Database::instance()->getEntry("Sword1-Crude"); }},
        {"it lost", [&] { sword->lost = true; }},
        {"the item taken away",
         [&] {
             main->setSlot(slot, nullptr);
             delete sword;
         }},
        {"a stat", [&] { add(CharacterStat::Armor, 3); }},
        {"a skill's points", [&] { add(CharacterStat(int(CharacterStat::Skill1) + 4), 1); }},
        {"power rising", [&] { add(CharacterStat::PowerRising, 1); }},
        {"the flag word", [&] { player.flags ^= 1u << 20; }},
        {"the gate place", [&] { player.playerGatePosition = Position(0, Vector2(3.0f, 4.0f)); }},
        {"the name", [&] { player.name = "Cyd"; }},
        {"the model", [&] { player.modelFile = "Models/other.mdl"; }},
        {"a fun stat", [&] { player.funStats.setStat(int(CharacterFunStat::Kills), 7); }},
        {"played time, in whole seconds",
         [&] {
             const int played = int(CharacterFunStat::TimePlayedMilliSeconds);
             player.funStats.setStat(played, player.funStats.getStat(played) + 1000);
         }},
        {"a state flag", [&] { player.setStateFlag(3, !player.hasStateFlag(3)); }},
        {"a quest",
         [&] {
             player.quests[0].level = 2;
             player.quests[0].definitionId = 1;
         }},
        {"a quest's count", [&] { ++player.quests[0].count; }},
        {"a quest's start", [&] { player.quests[0].startTime.seconds += 1.5f; }},
        {"a quest's goal",
         [&] {
             player.quests[0].goals.push_back({1, 2});
         }},
        {"a goal's count", [&] { ++player.quests[0].goals[0].count; }},
        {"a quest gone idle", [&] { player.quests[0].idle = true; }},
        {"a visited level", [&] { player.visitedLevels.set(1, !player.visitedLevels.test(1)); }},
        {"a player flag", [&] { player.playerFlags.set(2, !player.playerFlags.test(2)); }},
        {"the auto target", [&] { player.autoTarget = hound; }},
        {"the trade offer", [&] { ++player.tradeOfferVersion; }},
        {"the pet stance", [&] { player.petStance = !player.petStance; }},
    };
    for (int i = 0; i < 3; ++i)
        round();
    expectHeld("before the changes");
    for (const Case& c : cases) {
        c.change();
        round();
        expectHeld(c.what);
        // Found unchanged, then told unchanged from its snapshot.
        round();
        round();
        expectHeld(std::string(c.what) + ", held");
    }
}

// The player list is told unchanged from the lines it was last recorded
// from; a change to any value of another player's line, made between two
// rounds with no tick after rounds in which the list stood still, still
// reaches both clients.
TEST_F(GameServerRecordTest, EveryChangeOfThePlayerListReachesEachClient)
{
    const auto expectHeld = [this](const std::string& when) {
        for (int c = 0; c < 2; ++c) {
            Array<ClientData::PlayerListLine> lines;
            server->gatherPlayerList(records[c], lines);
            PackedData fresh;
            fresh.setBitPacked(true);
            fresh.beginObjectWrite(nullptr, false);
            server->writePlayerList(lines, fresh);
            fresh.endObjectWrite(false);
            const PackedDataObject* kept = records[c]->findOwnBaseline(NetworkObjectType::PlayerList, -1);
            ASSERT_NE(kept, nullptr) << when;
            EXPECT_TRUE(fresh.getObject()->isSameRecordAs(*kept)) << when << ": client " << c << " holds an old list";
        }
        EXPECT_EQ(server->getSharedEncodingMismatchCount(), 0) << when;
    };
    Player& other = *players[1];
    const auto add = [&other](CharacterStat stat, int amount) { other.setStat(stat, other.getStat(stat) + amount); };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"health", [&] { other.health -= 3; }},
        {"most health", [&] { other.maxHealth += 4; }},
        {"level", [&] { add(CharacterStat::Level, 1); }},
        {"first skill tree", [&] { add(CharacterStat::SkillTree1, 1); }},
        {"second skill tree", [&] { add(CharacterStat::SkillTree2, 1); }},
        {"name", [&] { records[1]->name = "Cyd"; }},
        {"place",
         [&] {
             const Position at = other.getGridPosition();
             other.setGridPosition(Position(at.level, Vector2(at.x + 1.0f, at.y)));
         }},
        {"the viewer's own place, which its list leaves out",
         [&] {
             const Position at = players[0]->getGridPosition();
             players[0]->setGridPosition(Position(at.level, Vector2(at.x, at.y + 1.0f)));
         }},
        {"health as it was", [&] { other.health += 3; }},
    };
    for (int i = 0; i < 3; ++i)
        round();
    expectHeld("before the changes");
    for (const Case& c : cases) {
        c.change();
        round();
        expectHeld(c.what);
        // Found unchanged, then unchanged from its lines alone.
        round();
        round();
        expectHeld(std::string(c.what) + ", held");
    }
}

// A world that moves and fights between the rounds, one client acknowledging
// only every third update and holding a hound selected: every record kept
// from an earlier round matches the entity recorded anew, and what both
// clients end up with is the world as it stands.
// Clients that acknowledge every update hold one kept object of a changed
// entity and one game state. A client that falls behind is sent its changes
// again on objects of its own, and once it has caught up the two share again;
// all the while each holds every entity as it stands.
TEST_F(GameServerRecordTest, ClientsSentTheSameValuesHoldOneObject)
{
    const auto keptOf = [this](int c, NetworkObjectType type, int number) {
        return records[c]->findOwnBaseline(type, number);
    };
    const auto changeAndSend = [this](bool secondAcknowledges) {
        hound->health -= 1;
        round(secondAcknowledges);
    };
    for (int i = 0; i < 3; ++i)
        changeAndSend(true);
    const int number = hound->entityNumber;
    const NetworkObjectType kind = hound->kind();
    ASSERT_NE(keptOf(0, kind, number), nullptr);
    EXPECT_EQ(keptOf(0, kind, number), keptOf(1, kind, number));
    EXPECT_EQ(keptOf(0, NetworkObjectType::GameState, -1), keptOf(1, NetworkObjectType::GameState, -1));
    expectClientsHoldEveryEntity("both acknowledging");

    changeAndSend(false);
    changeAndSend(false);
    EXPECT_NE(keptOf(0, kind, number), keptOf(1, kind, number));
    expectClientsHoldEveryEntity("the second behind");

    for (int i = 0; i < 3; ++i)
        changeAndSend(true);
    EXPECT_EQ(keptOf(0, kind, number), keptOf(1, kind, number));
    expectClientsHoldEveryEntity("caught up");
}

// A quest giver lists the quests it offers each viewer. Viewers offered the
// same hold one object of it; once a bet is held by one player it is offered
// to that player alone, and each client holds the giver with its own list.
TEST_F(GameServerRecordTest, AQuestGiverListsEachViewersOwnOffers)
{
    Game* game = Game::instance();
    Quest* quest = game->questBoard.createQuest(Database::instance()->getEntry("QuestRecruit"), nullptr, 2, true,
                                                false);
    ASSERT_NE(quest, nullptr);
    Actor* giver = quest->getMainActor();
    ASSERT_NE(giver, nullptr);
    ASSERT_TRUE(giver->offersQuests());
    const Position& at = players[0]->position;
    const Position beside(at.level, Vector2(at.x - 2.0f, at.y + 1.0f));
    giver->setPosition(beside);
    giver->setGridPosition(beside);
    Array<int> offers[2];
    for (int c = 0; c < 2; ++c)
        giver->collectOfferedQuests(players[c], offers[c]);
    ASSERT_EQ(offers[0].count(), 1);
    ASSERT_EQ(offers[0], offers[1]);

    const auto keptOf = [&](int c) { return records[c]->findOwnBaseline(giver->kind(), giver->entityNumber); };
    for (int i = 0; i < 3; ++i)
        round();
    ASSERT_NE(keptOf(0), nullptr);
    EXPECT_EQ(keptOf(0), keptOf(1)) << "viewers offered the same quests hold one object of the giver";
    expectClientsHoldEveryEntity("offered alike");

    // The definitions are the rules' own: the bet is undone before any assertion can end the test.
    auto& definition = const_cast<QuestDefinition&>(*quest->definition);
    definition.BetNoDeath = true;
    const bool given = game->questBoard.giveQuestToPlayer(players[0], quest);
    for (int c = 0; c < 2; ++c)
        giver->collectOfferedQuests(players[c], offers[c]);
    for (int i = 0; i < 3; ++i)
        round();
    const PackedDataObject* held[2] = {keptOf(0), keptOf(1)};
    definition.BetNoDeath = false;
    ASSERT_TRUE(given);
    ASSERT_EQ(offers[0].count(), 1);
    ASSERT_TRUE(offers[1].empty());
    EXPECT_NE(held[0], held[1]);
    definition.BetNoDeath = true;
    expectClientsHoldEveryEntity("offered differently");
    definition.BetNoDeath = false;
}

// A plain thing given the number of an actor that was sent is sent as
// itself: nothing of the actor's kind data stays in its record.
TEST_F(GameServerRecordTest, APlainEntityInAnActorsSlotCarriesNoKindDataOfIt)
{
    for (int i = 0; i < 3; ++i)
        round();
    const int number = hound->entityNumber;
    const Position place = hound->position;
    Game::instance()->removeEntity(hound, true);
    hound = nullptr;
    round();
    auto* thing = new Entity;
    thing->radius = 0.5f;
    thing->setPosition(place);
    thing->setGridPosition(place);
    Game::instance()->getEntityTable().restoreNextInto(number);
    ASSERT_EQ(Game::instance()->addEntity(thing, false, false), number);
    for (int i = 0; i < 3; ++i) {
        round();
        expectClientsHoldEveryEntity(formatString("round %d in the hound's slot", i).c_str());
    }
}

// The server keeps the empty kind part of an entity that says it writes no
// kind data: any kind of the world that said so and wrote some would leave
// its clients with old values.
TEST_F(GameServerRecordTest, EveryEntityThatWritesNoKindDataSaysSo)
{
    int silent = 0;
    int writing = 0;
    for (int number = 0; number < Game::maxEntities; ++number) {
        Entity* entity = Game::instance()->getEntityTable().get(number);
        if (!entity)
            continue;
        PackedData kind;
        kind.setBitPacked(true);
        kind.beginObjectWrite(nullptr, false);
        entity->writeKindData(kind, players[0]);
        kind.endObjectWrite(false);
        const bool wrote = kind.getObject()->parmCount() > 0 || kind.getObject()->childCount() > 0;
        if (!entity->writesKindData()) {
            EXPECT_FALSE(wrote) << "entity " << number << " of kind " << int(entity->kind());
        }
        (entity->writesKindData() ? writing : silent) += 1;
    }
    // The world holds kinds of both answers.
    EXPECT_GT(silent, 0);
    EXPECT_GT(writing, 0);
}

TEST_F(GameServerRecordTest, KeptRecordsMatchTheEntitiesInABusyWorld)
{
    players[1]->selectedEntity = hound;
    for (int tick = 0; tick < 40; ++tick) {
        Game::instance()->update(0.05f);
        round(tick % 3 == 2);
    }
    round();
    expectClientsHoldEveryEntity("after 40 ticks");
}

TEST_F(GameServerTest, ReliableLinesRunOnceOverTheLocalQueue)
{
    startWorld(false);
    checkLinesRunOnce(addClient());
}

TEST_F(GameServerTest, ReliableLinesRunOnceOverUdp)
{
    startWorld(true);
    checkLinesRunOnce(addClient());
}

// More lines than the server runs from one packet, and a line too long to
// run: the server runs what it may, acknowledges only that, and the client
// sends the rest again until every line ran once; the long one is refused
// once and holds nothing up. The first block of lines shares one number.
TEST_F(GameServerTest, AFloodOfLinesRunsOnceEachOverALossyLink)
{
    startWorld(true);
    ScriptedClient& client = addClient();
    joinGame(client, "Ada");
    setVar("n_simulatePacketLoss", "0.1");
    CapturedLog log;
    constexpr int lineCount = 300;
    for (int i = 0; i < 200; ++i)
        client.queueCommand(formatString("floodLine%d", i));
    client.queueCommand(String(size_t(GameServer::maxCommandLength) + 1, 'x'));
    play(client, 1);
    for (int i = 200; i < lineCount; ++i)
        client.queueCommand(formatString("floodLine%d", i));
    play(client, 1);
    client.queueCommand("floodLine300");
    for (int i = 0; i < 60 && client.pendingCommandCount() > 0; ++i)
        play(client, 1);
    setVar("n_simulatePacketLoss", "0");
    play(client, 10);
    EXPECT_EQ(client.pendingCommandCount(), 0);
    for (int i = 0; i <= lineCount; ++i) {
        const String logged = formatString("Unknown server command - floodLine%d\n", i);
        int runs = 0;
        for (const CapturedLog::Line& line : log.lines)
            runs += line.text == logged ? 1 : 0;
        EXPECT_EQ(runs, 1) << "line " << i;
    }
    int refused = 0;
    for (const CapturedLog::Line& line : log.lines)
        refused += line.text.find(
                       formatString("Client line of %d characters refused", GameServer::maxCommandLength + 1)) >= 0
                       ? 1
                       : 0;
    EXPECT_EQ(refused, 1);
}

TEST_F(GameServerTest, ServerCommandsFollowTheirSenders)
{
    startWorld(true);
    // The host plays on the server's machine, the guest over UDP.
    ScriptedClient& host = addClient(true);
    joinGame(host, "Host");
    ScriptedClient& guest = addClient();
    joinGame(guest, "Guest");
    ClientData* guestRecord = recordOf(guest);
    ASSERT_TRUE(recordOf(host)->isLocal());
    ASSERT_FALSE(guestRecord->isLocal());

    // dataRate and lowBand set the sender's own record.
    guest.queueCommand("dataRate 3000");
    guest.queueCommand("lowBand 1");
    play(guest, 2);
    EXPECT_EQ(guestRecord->dataRate, 3000);
    EXPECT_TRUE(guestRecord->lowBandwidth);

    // A kick and a new world from a remote client do nothing.
    const uint32_t seed = World::instance()->getSeed();
    guest.queueCommand("kick Host");
    guest.queueCommand("newWorld 1 Normal Normal 0 1");
    play(guest, 3);
    EXPECT_NE(recordOf(host), nullptr);
    EXPECT_EQ(guest.newWorlds, 0);
    EXPECT_EQ(World::instance()->getSeed(), seed);

    // Two players share the world: it never pauses.
    setVar("paused", "1");
    EXPECT_FALSE(server->isPaused());

    // The host kicks the guest (by any case of its name), but never itself.
    host.queueCommand("kick HOST");
    host.queueCommand("kick guest");
    play(host, 3);
    EXPECT_TRUE(guest.disconnected);
    EXPECT_EQ(recordOf(guest), nullptr);
    EXPECT_NE(recordOf(host), nullptr);
    EXPECT_TRUE(server->isPaused());
}

TEST_F(GameServerTest, TheHostStartsANewWorldOnlyFromAnUpdate)
{
    startWorld(false);
    ScriptedClient& host = addClient();
    joinGame(host, "Host");
    // Without a player (ClientCommands) it does not run.
    host.queueCommand("newWorld 1 Normal Normal 0 1");
    host.sendCommands();
    frames(3);
    EXPECT_EQ(host.newWorlds, 0);
    EXPECT_EQ(host.pendingCommandCount(), 0);
    // With its player (ClientUpdate) it replaces the world for everyone.
    host.queueCommand("newWorld 1 Normal Normal 0 1");
    play(host, 3);
    EXPECT_EQ(host.newWorlds, 1);
    EXPECT_TRUE(server->isRunning());
    ASSERT_NE(recordOf(host)->getPlayer(), nullptr);
}

TEST_F(GameServerTest, BrokenPacketsFromOneClientCostOnlyThatClient)
{
    startWorld(true);
    ScriptedClient& honest = addClient();
    joinGame(honest, "Honest");
    ScriptedClient& attacker = addClient();
    joinGame(attacker, "Attacker");
    ScriptedClient& stranger = addClient();
    Player* attackerPlayer = recordOf(attacker)->getPlayer();
    ASSERT_NE(attackerPlayer, nullptr);
    // Its arrival is confirmed, so that places it sends would be taken.
    attackerPlayer->awaitingWarpConfirm = false;
    const Position start = attackerPlayer->position;
    CapturedLog log;

    std::mt19937 bytes(1234u);
    for (int round = 0; round < 40; ++round) {
        // Random bytes.
        PackedData noise;
        const int length = 1 + int(bytes() % 200);
        for (int i = 0; i < length; ++i)
            noise.writeByte(int8_t(bytes()));
        attacker.sendRaw(noise, round % 3 == 0);
        stranger.sendRaw(noise, false);

        // Truncated messages of every type.
        PackedData cut;
        cut.setBitPacked(true);
        cut.writeUInt(uint32_t(round % networkMessageTypeCount), 8);
        cut.writeBits(0x5, 3);
        attacker.sendRaw(cut);

        // Lying counts: a command block claiming a huge or negative count.
        PackedData liar;
        liar.setBitPacked(true);
        liar.writeUInt(uint32_t(T::ClientCommands), 8);
        liar.writeInt(attacker.lastServerPacket);
        liar.writeInt(10000 + round);
        liar.writeBool(true);
        liar.writeInt(round % 2 ? -5 : 0x7fffffff);
        liar.writeInt(1);
        liar.writeString("say hi");
        attacker.sendRaw(liar);

        // An update with non-finite places and a target far outside the table.
        PackedData update;
        update.setBitPacked(true);
        update.writeUInt(uint32_t(T::ClientUpdate), 8);
        update.writeInt(attacker.lastServerPacket);
        update.writeInt(20000 + round);
        update.beginObjectWrite(nullptr, false);
        update.writeInt(round % 2 ? 9999 : 0, 32, true);
        update.writeFloat(std::nanf(""), true);
        update.writeFloat(INFINITY, true);
        update.writeInt(-7, 32, true);
        update.writeFloat(1.0f, true);
        update.writeFloat(1.0f, true);
        update.writeUInt(9, 3, true);
        update.writeInt(2, 32, true);
        update.writeInt(2047, 12, true);
        update.writeBool(true, true);
        update.endObjectWrite(true);
        update.writeBool(false);
        attacker.sendRaw(update);

        // A wrong version, and pieces of a message from a stranger and from the client.
        attacker.connectWithVersion(12345, "Attacker");
        PackedData piece;
        piece.setBitPacked(true);
        piece.writeUInt(uint32_t(T::Fragment), 8);
        piece.writeInt(round, 16);
        piece.writeInt(round % 2 ? 0 : -1300, 16);
        piece.writeInt(round % 3 ? 1300 : 30000, 16);
        for (int i = 0; i < 20; ++i)
            piece.writeByte(int8_t(i));
        stranger.sendRaw(piece, false);
        attacker.sendRaw(piece, false);

        play(honest, 1);
    }
    EXPECT_TRUE(server->isRunning());
    // The honest client is still served and its lines still run.
    const int before = honest.serverUpdates;
    honest.queueCommand("dataRate 4321");
    play(honest, 5);
    EXPECT_GT(honest.serverUpdates, before);
    ASSERT_NE(recordOf(honest), nullptr);
    EXPECT_EQ(recordOf(honest)->dataRate, 4321);
    ASSERT_NE(recordOf(honest)->getPlayer(), nullptr);
    // The attacker's player never left the world's levels, and its record
    // still takes its lines (numbered after the ones it sent by hand).
    ASSERT_NE(recordOf(attacker), nullptr);
    ASSERT_EQ(recordOf(attacker)->getPlayer(), attackerPlayer);
    EXPECT_TRUE(std::isfinite(attackerPlayer->position.x));
    EXPECT_TRUE(std::isfinite(attackerPlayer->position.y));
    EXPECT_EQ(attackerPlayer->position.level, start.level);
    attacker.setNextPacketNumber(30000);
    attacker.queueCommand("dataRate 777");
    attacker.sendCommands();
    frame();
    EXPECT_EQ(recordOf(attacker)->dataRate, 777);
}

// An entity with send rules of its own: one that may go without on a slow
// link, and one that brings a companion along.
class SendRuleThing : public Entity {
public:
    bool isLowBandOptional() const override { return optional; }
    void addRelatedToSendList(Array<Entity*>& list) override
    {
        GameServer::instance()->addEntityToSendList(companion.get(), list);
    }
    bool optional = false;
    SafePtr<Entity> companion;
};

GameServerTest::NearAndAway GameServerTest::addNearAndAway()
{
    const GameRules* rules = GameRules::instance();
    const Position home = players[0]->position;
    const auto add = [&](Entity* entity, float dx, float dy) {
        entity->radius = 0.5f;
        entity->setPosition(Position(home.level, Vector2(home.x + dx, home.y + dy)));
        EXPECT_NE(Game::instance()->addEntity(entity, false, false), -1);
        return entity;
    };
    NearAndAway made;
    made.near = static_cast<SendRuleThing*>(add(new SendRuleThing, 1.0f, 1.0f));
    made.away = add(new Entity, -rules->EntitySendDistX - 5.0f, 0.0f);
    return made;
}

// Who is sent what: Ada and Bob stand far apart. What one player owns or
// must track reaches that player wherever it lies and nobody else; what an
// entity brings along comes with it, and a loop of such ends.
TEST_F(GameServerTest, EachClientIsSentWhatIsMeantForIt)
{
    ASSERT_NO_FATAL_FAILURE(startTwoRemoteClients(1, -3.0f));
    Player* ada = players[0];
    Player* bob = players[1];
    const GameRules* rules = GameRules::instance();
    const float farX = rules->EntitySendDistX + 5.0f;
    const float farY = rules->EntitySendDistY + 5.0f;
    const Position home = ada->position;
    const auto at = [&](float dx, float dy) { return Position(home.level, Vector2(home.x + dx, home.y + dy)); };
    const auto add = [&](Entity* entity, float dx, float dy) {
        entity->radius = 0.5f;
        entity->setPosition(at(dx, dy));
        EXPECT_NE(Game::instance()->addEntity(entity, false, false), -1);
        return entity;
    };
    bob->setPosition(at(farX + 5.0f, 0.0f));

    // Bob's soul stone, lying beside Ada.
    bob->dropSoulStone(40);
    ItemGround* stone = nullptr;
    for (int n = 0; n < Game::maxEntities && !stone; ++n)
        if (ItemGround* ground = ItemGround::cast(Game::instance()->getEntityTable().get(n));
            ground && ground->getSpecificPlayer())
            stone = ground;
    ASSERT_NE(stone, nullptr);
    ASSERT_EQ(stone->getSpecificPlayer(), bob);
    stone->setPosition(at(1.0f, 1.0f));
    // Ada's auto target, far from both.
    Entity* tracked = add(new Entity, 0.0f, farY + 10.0f);
    ada->autoTarget = tracked;
    // A shot beside Ada from a launcher out of view, and one out of view aimed at her.
    Entity* launcher = add(new Entity, -farX, 0.0f);
    auto* shot = static_cast<Projectile*>(add(new Projectile, 1.0f, -1.0f));
    shot->setLauncher(launcher);
    auto* incoming = static_cast<Projectile*>(add(new Projectile, 0.0f, -farY));
    incoming->setTarget(ada);
    // Two things that bring each other along, one beside Ada.
    auto* near = static_cast<SendRuleThing*>(add(new SendRuleThing, -1.0f, 1.0f));
    auto* away = static_cast<SendRuleThing*>(add(new SendRuleThing, -farX, -farY));
    near->companion = away;
    away->companion = near;
    auto* optional = static_cast<SendRuleThing*>(add(new SendRuleThing, 2.0f, 0.0f));
    optional->optional = true;
    // A quest's entity far from both, and a hound following Ada far from her.
    Entity* questThing = add(new Entity, -farX, farY);
    questThing->questEntity = true;
    Actor* follower = Actor::create(GameRules::instance()->findMonsterType("MonsterFenHound"), 3, false);
    ASSERT_NE(follower, nullptr);
    add(follower, farX, -farY);
    ada->addFollower(follower, 4);
    ASSERT_TRUE(ada->isInGroup(follower));

    struct Case {
        const char* what;
        Entity* entity;
        bool toAda;
        bool toBob;
    };
    const Case cases[] = {
        {"a soul stone reserved for Bob", stone, false, true},
        {"Ada's auto target", tracked, true, false},
        {"a shot in view", shot, true, false},
        {"the shot's launcher", launcher, true, false},
        {"a shot at Ada", incoming, true, false},
        {"a thing in view", near, true, false},
        {"the companion it brings", away, true, false},
        {"an optional thing in view", optional, true, false},
        {"each player itself", ada, true, false},
        {"each player itself", bob, false, true},
        {"a quest's entity", questThing, true, true},
        {"a follower of Ada", follower, true, false},
    };
    // Built in a round, as the updates are, where entities out of view that
    // no rule reaches from afar are passed over: each list is still what
    // asking of every entity gives.
    Array<Entity*> lists[2];
    server->beginUpdateRound();
    for (int c = 0; c < 2; ++c)
        server->buildSendList(records[c], players[c], lists[c]);
    server->endUpdateRound();
    EXPECT_EQ(server->getSendListMismatchCount(), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(lists[0].find(c.entity) != -1, c.toAda) << c.what;
        EXPECT_EQ(lists[1].find(c.entity) != -1, c.toBob) << c.what;
    }
    for (int c = 0; c < 2; ++c)
        for (Entity* entity : lists[c])
            EXPECT_EQ(std::count(lists[c].begin(), lists[c].end(), entity), 1);

    // On a slow link Ada goes without the optional thing, and only that.
    records[0]->lowBandwidth = true;
    EXPECT_FALSE(server->isEntityInView(records[0], ada, optional));
    EXPECT_TRUE(server->isEntityInView(records[0], ada, near));
    EXPECT_TRUE(server->isEntityInView(records[0], ada, shot));
    // The stone left for Bob stays his even when he stands beside it.
    bob->setPosition(at(1.5f, 1.0f));
    EXPECT_TRUE(server->isEntityInView(records[1], bob, stone));
    EXPECT_FALSE(server->isEntityInView(records[0], ada, stone));
}

// What an entity brings along is asked anew each round: a thing in view that
// takes a companion out of view between two rounds brings it in the second.
TEST_F(GameServerTest, ACompanionTakenBetweenRoundsIsSentInTheNext)
{
    ASSERT_NO_FATAL_FAILURE(startTwoRemoteClients(1, -3.0f));
    Player* ada = players[0];
    const auto [near, away] = addNearAndAway();
    const auto listOfAda = [&] {
        Array<Entity*> list;
        server->beginUpdateRound();
        server->buildSendList(records[0], ada, list);
        server->endUpdateRound();
        return list;
    };
    EXPECT_EQ(listOfAda().find(away), -1);
    near->companion = away;
    const Array<Entity*> list = listOfAda();
    EXPECT_NE(list.find(near), -1);
    EXPECT_NE(list.find(away), -1);
    EXPECT_EQ(server->getSendListMismatchCount(), 0);
}

// Each listed entity's number stands beside it, however the list was made:
// from a round's candidates, with a companion brought along, and outside a
// round (the update's loop reads the numbers, not the entities).
TEST_F(GameServerTest, EveryListedEntityHasItsNumberBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(startTwoRemoteClients(1, -3.0f));
    Player* ada = players[0];
    const auto [near, away] = addNearAndAway();
    struct Case {
        const char* what;
        bool inRound;
        bool companion;
    };
    const Case cases[] = {
        {"a round's list", true, false},
        {"a round's list with a companion", true, true},
        {"a list outside a round", false, false},
    };
    for (const Case& c : cases) {
        near->companion = c.companion ? away : nullptr;
        Array<Entity*> list;
        if (c.inRound)
            server->beginUpdateRound();
        server->buildSendList(records[0], ada, list);
        if (c.inRound)
            server->endUpdateRound();
        ASSERT_GT(list.count(), 2) << c.what;
        EXPECT_EQ(list.find(away) != -1, c.companion) << c.what;
        const int* numbers = server->getListedNumbers();
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(numbers[i], list[i]->entityNumber) << c.what << ": entry " << i;
    }
    EXPECT_EQ(server->getSendListMismatchCount(), 0);
}

}  // namespace
}  // namespace quellmoor_test
