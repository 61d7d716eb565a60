// One client frame with all 1,500 entity slots taken and in view of the
// player: the server's update applied to the replicas over the local queue,
// every replica's own frame, the hover pick under the pointer (which tests
// every slot: here 1,500 things on the ground that can be picked up) and the local player's frame with a walk under way
// (whose movement test walks every slot per grid step).

#include <benchmark/benchmark.h>

#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "tests/client/LocalSession.h"
#include "world/World.h"

namespace {

class LocalFrameGame : public quellmoor_test::LocalSession {
public:
    LocalFrameGame()
    {
        quellmoor_test::StarterWorldSetup setup;
        setup.seed = 2024u;
        startSession(setup, "Bencher");
        startLocalGame();
        frameUntilInGame(60, 0.05f, false);
        for (int i = 0; i < 10 && client->getPlayer() && !client->getPlayer()->getServerEntity(); ++i)
            frame();
    }

    void frame() { LocalSession::frame(0.05f, false); }

    Player* serverPlayer() const { return joinedPlayer(); }

    // Bread lying about the player until the table is full: things the pointer can pick that
    // do not block the way.
    void fillTableAroundPlayer()
    {
        Game* game = Game::instance();
        Player* player = serverPlayer();
        DatabaseEntry* bread = Database::instance()->getEntry("FoodBread");
        if (!player || !bread)
            return;
        for (int i = 0; game->getEntityTable().count() < Game::maxEntities && i < 4 * Game::maxEntities; ++i) {
            const float angle = float(i) * 0.37f;
            const float distance = 1.0f + std::fmod(float(i) * 0.7f, 20.0f);
            const Position place(player->position.level, Vector2(player->position.x + std::cos(angle) * distance,
                                                                 player->position.y + std::sin(angle) * distance));
            Item* item = Item::createFromEntry(bread);
            if (item && !ItemGround::create(place, item, true, true, false, false))
                delete item;
        }
    }
};

void BM_ClientFrame1500(benchmark::State& state)
{
    LocalFrameGame game;
    Player* source = game.serverPlayer();
    PlayerClient* player = game.client->getPlayer();
    if (!source || !player || !player->getServerEntity()) {
        state.SkipWithError("the client did not join");
        return;
    }
    player->warpTo(source->position);
    game.fillTableAroundPlayer();
    for (int i = 0; i < 3; ++i)
        game.frame();
    ClientData* data = game.record();
    NetworkAddress sender;
    NetworkSystem::makeAddressFromText(sender, "127.0.0.1", ClientFrontEnd::serverPort);
    NetworkSystem::markLoopback(sender);
    GameClient* replicas = GameClient::instance();
    const Position home = player->getPosition();
    const Position away = home + Vector2(6.0f, 6.0f);
    PackedData update;
    int64_t steps = 0;
    int64_t hovered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++data->serverPacketNumber;
        game.server->buildServerUpdate(data, data->getPlayer(), update);
        NetworkSystem::appendCheck(update);
        // The walk goes back and forth between two places, so every frame moves.
        if (!player->walking)
            player->walkTo(player->getPosition().getDistanceTo(home) < 1.0f ? away : home);
        state.ResumeTiming();

        game.client->handlePacket(sender, update);
        for (int number = 0; number < GameClient::maxEntities; ++number)
            if (EntityClient* entity = replicas->getEntity(number))
                if (entity != player->getServerEntity())
                    entity->think(1.0f / 60.0f);
        // The hover pick with the pointer in the middle of the crowd, at the player.
        const EntityClient* hover = game.client->pickEntity(320, 240, player->getPickIgnoreEntity(), true);
        player->think(1.0f / 60.0f);
        steps += player->moved ? 1 : 0;
        hovered += hover ? 1 : 0;
    }
    state.counters["replicas"] = double(replicas->getEntityCount());
    state.counters["framesMoved"] = state.iterations() ? double(steps) / double(state.iterations()) : 0.0;
    state.counters["framesHovering"] = state.iterations() ? double(hovered) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_ClientFrame1500)->Unit(benchmark::kMillisecond);

}  // namespace
