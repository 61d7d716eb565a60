// The client's cost of applying one server update over the local queue (a
// game on one machine, where every entity comes whole in every update) with
// all 1,500 entity slots taken and in view of the player.

#include <benchmark/benchmark.h>

#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "entities/Player.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace {

class LocalGame {
public:
    LocalGame()
    {
        quellmoor_test::StarterWorldSetup setup;
        setup.seed = 2024u;
        quellmoor_test::startStarterWorldServices(setup);
        NetworkSystem::setInstance(new LinuxNetworkSystem());
        NetworkSystem::instance()->registerUserVars();
        ClientFrontEnd::create();
        client = ClientFrontEnd::instance();
        client->registerCommands();
        GameClient::create();
        GameServer::create();
        server = GameServer::instance();
        server->registerCommands();
        UserVarSystemBase::instance()->setString("PlayerName", "Bencher");
        AdventureSettings settings;
        settings.adventureName = "World";
        server->startGame(settings, false);
        World::instance()->finishLevelLoads();
        client->startGame(false, false);
        for (int i = 0; i < 60 && client->getConnectionState() != ConnectionState::InGame; ++i)
            frame();
    }

    ~LocalGame()
    {
        GameServer::destroy();
        ClientFrontEnd::destroy();
        GameClient::destroy();
        NetworkSystem::destroyInstance();
        quellmoor_test::stopStarterWorldServices();
    }

    void frame()
    {
        server->update(50, false);
        client->receive();
        client->update(0.05f);
        server->runTicks(0.05f);
        World::instance()->finishLevelLoads();
    }

    ClientData* record() const
    {
        for (ClientData* data : server->getClients())
            if (data)
                return data;
        return nullptr;
    }

    // Plain things close about the player until the table is full.
    void fillTableAroundPlayer()
    {
        Game* game = Game::instance();
        Player* player = record() ? record()->getPlayer() : nullptr;
        if (!player)
            return;
        for (int i = 0; game->countEntities() < Game::maxEntities && i < 2 * Game::maxEntities; ++i) {
            auto* thing = new Entity;
            const float angle = float(i) * 0.37f;
            const float distance = 1.0f + std::fmod(float(i) * 0.7f, 8.0f);
            const Position place(player->position.level, Vector2(player->position.x + std::cos(angle) * distance,
                                                                 player->position.y + std::sin(angle) * distance));
            thing->setPosition(place);
            thing->setGridPosition(place);
            if (game->addEntity(thing, false, false) == -1)
                delete thing;
        }
    }

    ClientFrontEnd* client = nullptr;
    GameServer* server = nullptr;
};

void BM_ClientApplyUpdate(benchmark::State& state)
{
    LocalGame game;
    game.fillTableAroundPlayer();
    for (int i = 0; i < 3; ++i)
        game.frame();
    ClientData* data = game.record();
    if (!data || !data->getPlayer()) {
        state.SkipWithError("the client did not join");
        return;
    }
    NetworkAddress sender;
    NetworkSystem::makeAddressFromText(sender, "127.0.0.1", ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);
    PackedData update;
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++data->serverPacketNumber;
        game.server->buildServerUpdate(data, data->getPlayer(), update);
        bytes += update.size();
        state.ResumeTiming();
        game.client->handlePacket(sender, update);
    }
    state.counters["entities"] = double(GameClient::instance()->getEntityCount());
    state.counters["refused"] = double(game.client->getRefusedUpdates());
    state.counters["bytesPerUpdate"] = state.iterations() ? double(bytes) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_ClientApplyUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
