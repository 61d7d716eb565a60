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
#include "tests/client/LocalSession.h"
#include "world/World.h"

namespace {

class LocalGame : public quellmoor_test::LocalSession {
public:
    // The fixed seed keeps the world the same between runs. Joining may not succeed within the
    // frames given, so users of record() test it for null.
    LocalGame()
    {
        quellmoor_test::StarterWorldSetup setup;
        setup.seed = 2024u;
        startSession(setup, "Bencher");
        startLocalGame();
        frameUntilInGame(60, 0.05f, false);
    }

    // Hides the base class's frame to give every frame the same step of 0.05.
    void frame() { LocalSession::frame(0.05f, false); }

    // Plain things close about the player until the table is full.
    void fillTableAroundPlayer()
    {
        Game* game = Game::instance();
        Player* player = record() ? record()->getPlayer() : nullptr;
        if (!player)
            return;
        // The second condition ends the loop even when the game keeps refusing things, since a
        // refusal does not raise the count.
        for (int i = 0; game->getEntityTable().count() < Game::maxEntities && i < 2 * Game::maxEntities; ++i) {
            auto* thing = new Entity;
            // Angle and distance step at different rates, which scatters the things in a ring from
            // 1 to just under 9 units out. For i = 20 the distance is 1 + (14 mod 8) = 7.
            const float angle = float(i) * 0.37f;
            const float distance = 1.0f + std::fmod(float(i) * 0.7f, 8.0f);
            const Position place(player->position.level, Vector2(player->position.x + std::cos(angle) * distance,
                                                                 player->position.y + std::sin(angle) * distance));
            thing->setPosition(place);
            thing->setGridPosition(place);
            // A result of -1 means the game did not take the thing, so it still belongs to this
            // loop and has to be deleted here.
            if (game->addEntity(thing, false, false) == -1)
                delete thing;
        }
    }
};

void BM_ClientApplyUpdate(benchmark::State& state)
{
    LocalGame game;
    game.fillTableAroundPlayer();
    // A few ordinary frames run first, so the newly added things can reach the client before
    // timing starts.
    for (int i = 0; i < 3; ++i)
        game.frame();
    ClientData* data = game.record();
    if (!data || !data->getPlayer()) {
        state.SkipWithError("the client did not join");
        return;
    }
    // The loop hands each update straight to the client, so it needs a sender address that looks
    // like the local server's.
    NetworkAddress sender;
    NetworkSystem::makeAddressFromText(sender, "127.0.0.1", ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);
    PackedData update;
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Raised before each build, so no two measured updates carry the same packet number.
        ++data->serverPacketNumber;
        game.server->buildServerUpdate(data, data->getPlayer(), update);
        // Taken before appendCheck, so bytesPerUpdate leaves out the check added to the packet.
        bytes += update.size();
        NetworkSystem::appendCheck(update);
        state.ResumeTiming();
        game.client->handlePacket(sender, update);
    }
    state.counters["entities"] = double(GameClient::instance()->getEntityCount());
    // Above zero, this shows that some passes timed a refusal and not the applying of an update.
    state.counters["refused"] = double(game.client->getRefusedUpdates());
    state.counters["bytesPerUpdate"] = state.iterations() ? double(bytes) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_ClientApplyUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
