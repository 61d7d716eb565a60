// The game server's cost and traffic in a Standard starter world served over
// UDP on 127.0.0.1 to scripted clients: building the ServerUpdates of four
// clients with a full entity table, and the bytes one client in the town
// receives over a minute of game time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench/AllocationCounter.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/PackedData.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "net/GameServer.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/net/ScriptedClient.h"
#include "world/World.h"

namespace {

using quellmoor_test::ScriptedClient;

constexpr int sturdy = 1000000;
constexpr int warmUpRounds = 5;

// A multiplayer server of a fresh Standard starter world and its joined clients.
class ServedWorld {
public:
    explicit ServedWorld(int clientCount)
    {
        quellmoor_test::StarterWorldSetup setup;
        setup.seed = 2024u;
        quellmoor_test::startStarterWorldServices(setup);
        NetworkSystem::setInstance(new LinuxNetworkSystem());
        NetworkSystem* net = NetworkSystem::instance();
        net->registerUserVars();
        net->setLocalOnly(false);
        NetworkSocket probe;
        probe.boundAddress = ScriptedClient::loopbackAddress(0);
        net->openSocket(probe, false);
        port = NetworkSystem::getPort(probe.boundAddress);
        net->closeSocket(probe, true);
        UserVarSystemBase::instance()->setString("PortServer", formatString("%d", port));
        UserVarSystemBase::instance()->setString("WorldSize", "0");

        GameServer::create();
        server = GameServer::instance();
        server->registerCommands();
        if (clientCount > 4)
            UserVarSystemBase::instance()->setString("ServerMaxPlayers", formatString("%d", clientCount));
        AdventureSettings settings;
        settings.adventureName = "World";
        settings.numCovenants = 2;
        server->startGame(settings, true);
        game = Game::instance();
        World::instance()->finishLevelLoads();

        for (int i = 0; i < clientCount; ++i) {
            clients.push_back(std::make_unique<ScriptedClient>(ScriptedClient::loopbackAddress(0),
                                                               ScriptedClient::loopbackAddress(port)));
            PackedData record;
            record.setBitPacked(true);
            const String name = formatString("Hero%d", i);
            quellmoor_test::writeNewGameJoin(record, name, GameRules::instance()->getClassIndex("ClassWarden"), 7u);
            clients.back()->playHandshake(name, record, [this] { frame(); });
            if (Player* player = playerOf(i))
                player->maxHealth = player->health = sturdy;
        }
        World::instance()->finishLevelLoads();
    }

    ~ServedWorld()
    {
        clients.clear();
        GameServer::destroy();
        NetworkSystem::destroyInstance();
        quellmoor_test::stopStarterWorldServices();
    }

    ClientData* recordOf(int i) const { return server->findClientByAddress(clients[size_t(i)]->getOwnAddress()); }
    Player* playerOf(int i) const
    {
        ClientData* record = recordOf(i);
        return record ? record->getPlayer() : nullptr;
    }

    // Each client sends its input, then one server frame.
    void frame(uint32_t ms = 50)
    {
        for (size_t i = 0; i < clients.size(); ++i) {
            Player* player = playerOf(int(i));
            if (!player)
                continue;
            quellmoor_test::ClientInput input;
            input.position = player->position;
            input.gridPosition = player->getGridPosition();
            clients[i]->sendUpdate(input);
        }
        server->update(ms, false);
        for (auto& client : clients)
            client->poll();
        server->runTicks(float(ms) / 1000.0f);
        for (auto& client : clients)
            client->poll();
    }

    // Monsters around a player, asleep or awake, that live through anything.
    int addActorsAround(Player* player, int count, const char* typeName, float spread, bool awake)
    {
        int made = 0;
        MonsterType* type = GameRules::instance()->findMonsterType(typeName);
        for (int i = 0; made < count && i < count * 4; ++i) {
            Actor* actor = Actor::create(type, 3, false);
            if (!actor)
                continue;
            const float angle = float(i) * 0.37f;
            const float distance = 3.0f + std::fmod(float(i) * 1.7f, spread);
            const Position place(player->position.level, Vector2(player->position.x + std::cos(angle) * distance,
                                                                 player->position.y + std::sin(angle) * distance));
            if (!actor->placeInWorld(place, false)) {
                delete actor;
                continue;
            }
            actor->setAwake(awake);
            actor->maxHealth = actor->health = sturdy;
            ++made;
        }
        return made;
    }

    // Plain things lying about the player's level until the table is full.
    void fillTable()
    {
        const int level = playerOf(0) ? playerOf(0)->position.level : 0;
        for (int i = 0; game->getEntityTable().count() < Game::maxEntities && i < 4 * Game::maxEntities; ++i) {
            auto* thing = new Entity;
            thing->radius = 0.5f;
            const Position place = game->getWorld()->getRandomOpenPosition(level);
            thing->setPosition(place);
            thing->setGridPosition(place);
            if (game->addEntity(thing, false, false) == -1)
                delete thing;
        }
    }

    GameServer* server = nullptr;
    Game* game = nullptr;
    int port = 0;
    std::vector<std::unique_ptr<ScriptedClient>> clients;
};

// One ServerUpdate for each of 1, 4 or 8 clients with all 1,500 slots taken
// and 300 monsters awake around the players; the world ticks between the
// timed builds, so each build carries a tick's changes. The time over the
// clients' count shows what each client beyond the first costs.
void BM_ServerUpdateBuild(benchmark::State& state)
{
    const int clientCount = int(state.range(0));
    ServedWorld world(clientCount);
    for (int i = 0; i < clientCount; ++i)
        if (Player* player = world.playerOf(i))
            world.addActorsAround(player, 300 / clientCount, "MonsterFenHound", 25.0f, true);
    world.fillTable();
    for (int i = 0; i < 20; ++i)
        world.frame();
    // A model still loading changes how its entities animate, and so what is
    // sent: the timed rounds start with every model in.
    ResourceManager::instance()->waitForLoadQueue();
    world.frame();

    PackedData stream;
    int64_t bytes = 0;
    int64_t builds = 0;
    int64_t listed = 0;
    Array<Entity*> list;
    // One round of updates, as the server's sendUpdates builds them.
    auto round = [&] {
        world.server->beginUpdateRound();
        for (int i = 0; i < clientCount; ++i) {
            ClientData* record = world.recordOf(i);
            Player* player = record ? record->getPlayer() : nullptr;
            if (!player)
                continue;
            world.server->buildServerUpdate(record, player, stream);
            bytes += stream.size();
            ++builds;
            ++record->serverPacketNumber;
            // The client acknowledges at once: what it holds is what was sent.
            record->acknowledge(record->serverPacketNumber - 1);
        }
        world.server->endUpdateRound();
    };
    // The first rounds after the frames carry what the acknowledgements of
    // those frames left unsent: the timed rounds start past them.
    for (int i = 0; i < warmUpRounds; ++i) {
        world.game->update(0.05f);
        round();
    }
    bytes = 0;
    builds = 0;
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.game->update(0.05f);
        state.ResumeTiming();
        // Under callgrind (--collect-atstart=no) only the rounds are counted.
        CALLGRIND_TOGGLE_COLLECT;
        const long long before = allocationsSoFar();
        round();
        allocations += allocationsSoFar() - before;
        CALLGRIND_TOGGLE_COLLECT;
    }
    int joined = 0;
    for (int i = 0; i < clientCount; ++i)
        if (Player* player = world.playerOf(i)) {
            world.server->buildSendList(world.recordOf(i), player, list);
            listed += list.count();
            ++joined;
        }
    if (joined != clientCount) {
        state.SkipWithError("not every client joined");
        return;
    }
    state.counters["entities"] = double(world.game->getEntityTable().count());
    state.counters["sentPerClient"] = double(listed) / double(clientCount);
    state.counters["bytesPerUpdate"] = builds ? double(bytes) / double(builds) : 0.0;
    state.counters["rounds"] = double(state.iterations());
    state.counters["allocationsPerRound"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_ServerUpdateBuild)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
// The same rounds, a fixed number of them: for instruction counts under
// callgrind, where the count divided by the rounds is the cost of one.
BENCHMARK(BM_ServerUpdateBuild)
    ->Name("BM_ServerUpdateBuildCounted")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Not a timing: one client in the starter town with 30 actors in view,
// served for 60 s of game time in 50 ms frames. Reports the bytes it
// received per second (with and without the 28 bytes of headers each
// datagram carries), the updates it got, the messages that needed
// fragments and the largest message.
void BM_ServerBytesPerClient(benchmark::State& state)
{
    for (auto _ : state) {
        ServedWorld world(1);
        Player* player = world.playerOf(0);
        if (!player) {
            state.SkipWithError("the client did not join");
            return;
        }
        const GameRules* rules = GameRules::instance();
        auto countInView = [&] {
            int n = 0;
            for (int i = 0; i < Game::maxEntities; ++i) {
                Actor* actor = Actor::cast(world.game->getEntityTable().get(i));
                if (!actor)
                    continue;
                const Vector2 d = actor->position - player->position;
                n += std::fabs(d.x) < rules->EntitySendDistX && std::fabs(d.y) < rules->EntitySendDistY ? 1 : 0;
            }
            return n;
        };
        const int townsfolk = countInView();
        if (townsfolk < 30)
            world.addActorsAround(player, 30 - townsfolk, "MonsterTownsfolk", 12.0f, true);
        ScriptedClient& client = *world.clients[0];
        const int64_t startBytes = client.bytesReceived;
        const int startUpdates = client.serverUpdates;
        const int startFragments = client.fragmentsReceived;
        const int startFragmented = client.fragmentedMessages;
        const int64_t startPackets = client.packetsReceived;
        constexpr int frames = 1200;  // 60 s
        for (int i = 0; i < frames; ++i)
            world.frame();
        const double seconds = frames * 0.05;
        const double bytes = double(client.bytesReceived - startBytes);
        state.counters["actorsInView"] = double(countInView());
        state.counters["bytesPerSecond"] = bytes / seconds;
        state.counters["bytesPerSecondWithHeaders"] = (bytes + 28.0 * double(client.packetsReceived - startPackets)) /
                                                      seconds;
        state.counters["updatesPerSecond"] = double(client.serverUpdates - startUpdates) / seconds;
        state.counters["fragments"] = double(client.fragmentsReceived - startFragments);
        state.counters["fragmentedMessages"] = double(client.fragmentedMessages - startFragmented);
        state.counters["largestMessage"] = double(client.largestMessage);
    }
}
BENCHMARK(BM_ServerBytesPerClient)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
