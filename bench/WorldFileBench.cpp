// Saving and loading the world file of a starter world whose 1,500 entity
// slots are all taken: one player, monsters and items lying on the ground.
// The file's size is reported as the counter "bytes".

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/BenchWorld.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/FileSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/ServerServices.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "platform/linux/LinuxFileSystem.h"
#include "rules/GameRules.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/WorldFileSupport.h"
#include "world/World.h"

namespace {

// Names models for the entities and makes the one player the local one.
class LocalOutbox : public ServerOutbox {
public:
    void sendCommandToPlayer(Entity*, const String&) override {}
    void sendCommandToAll(const String&) override {}
    void removeEntityFromClients(int) override {}
    void playSound(const String&, int, const Position&, float, int, Entity*) override {}
    int registerResourceName(const String& name) override
    {
        int found = names.find(name);
        if (found != -1)
            return found;
        names.push_back(name);
        return names.count() - 1;
    }
    String getResourceName(int handle) const override
    {
        return handle >= 0 && handle < names.count() ? names[size_t(handle)] : String();
    }
    int getLocalPlayerIndex() const override { return local; }
    bool isMultiplayer() const override { return false; }
    Array<String> names;
    int local = -1;
};

struct FullWorld {
    // Unlinked: each level of the saved world stands alone.
    bench_world::OpenLevels levels{false};
    LocalOutbox outbox;
    filetest::TempFolder folder;

    FullWorld()
    {
        bench_world::startFoundation();
        quellmoor_test::installUserFolderFileSystem(folder.path());
        // The World is the levels' layout and collision; the game reads the
        // open levels (see start). No area files, shaders or paths.
        ServerServiceOptions server;
        server.worldFiles = false;
        server.pathFinder = false;
        server.combatEffectsOff = true;
        startServerServices(server);
        Random::seed(0, 7u);
        start();
        populate();
    }

    ~FullWorld()
    {
        stopServerServices();
        FileSystem::destroy();
        bench_world::stopFoundation();
    }

    void start()
    {
        Game* game = Game::instance();
        game->setOutbox(&outbox);
        game->setWorld(&levels);
        quellmoor_test::generateSmallWorld(*game);
        game->setWorldCreated(true);
        // A world that has run a while: freed slots are old enough to take at once.
        game->clock.time = Time(0, 2, 0, 0.0f);
    }

    // Monsters and items on a grid of cell centres until every slot is taken.
    void populate()
    {
        Game* game = Game::instance();
        GameRules* rules = GameRules::instance();
        auto* player = new Player;
        player->setPosition(Position(0, Vector2(4.5f, 4.5f)));
        player->setGridPosition(player->position);
        game->addEntity(player, false, false);
        game->addPlayer(player);
        player->setClass(rules->getClassIndex("ClassWarden"), false);
        outbox.local = player->entityNumber;
        const char* monsters[] = {"MonsterFenHound", "MonsterFenHoundWhelp", "MonsterMireShambler", "MonsterMarshWisp"};
        const char* items[] = {"Sword1-Crude", "FoodBread", "Axe1-Crude", "Dagger1-Crude"};
        for (int i = 0; game->getEntityTable().count() < Game::maxEntities && i < 4 * Game::maxEntities; ++i) {
            const Position place(1 + i % 2,
                                 Vector2(8.5f + float((i / 2) % 60) * 4.0f, 8.5f + float((i / 120) % 60) * 4.0f));
            if (i % 2 == 0) {
                Actor* actor = Actor::create(rules->findMonsterType(monsters[i % 4]), 1 + i % 5, false);
                if (!actor)
                    continue;
                actor->setPosition(place);
                actor->setGridPosition(place);
                if (game->addEntity(actor, false, false) == -1)
                    delete actor;
            } else {
                Item* item = Item::createFromEntry(Database::instance()->getEntry(items[(i / 2) % 4]));
                ItemGround* ground = item ? ItemGround::create(place, item, true, false, false, false) : nullptr;
                if (ground)
                    ground->setModel("Items/item");
                else
                    delete item;
            }
        }
    }
};

int fileSize(const std::string& folder)
{
    std::error_code ignored;
    return int(std::filesystem::file_size(folder + "/chars/Bench.wld", ignored));
}

void BM_SaveWorld(benchmark::State& state)
{
    FullWorld world;
    Game* game = Game::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(game->worldFile.saveWorld("Bench"));
    state.counters["bytes"] = fileSize(world.folder.path());
    state.counters["entities"] = game->getEntityTable().count();
}
BENCHMARK(BM_SaveWorld)->Unit(benchmark::kMillisecond);

void BM_LoadWorld(benchmark::State& state)
{
    FullWorld world;
    Game* game = Game::instance();
    game->worldFile.saveWorld("Bench");
    int loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game->reset();
        World::instance()->reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(game->worldFile.loadWorld("Bench"));
        loaded = game->getEntityTable().count();
    }
    state.counters["bytes"] = fileSize(world.folder.path());
    state.counters["entities"] = loaded;
}
BENCHMARK(BM_LoadWorld)->Unit(benchmark::kMillisecond);

}
