// The world tick with 100 awake monsters hunting two players across an open
// level, with the path searches the reach tests and walks ask for.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/BenchWorld.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/ServerServices.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "world/CollisionMap.h"

namespace {

// Builds the whole scene for one run and takes it down again. The world is a member, so it
// outlives the destructor's body, which withdraws the pointers installed to it.
struct Hunt {
    bench_world::OpenLevels world;

    explicit Hunt(int monsters)
    {
        bench_world::startFoundation();
        // The open levels stand in for the World.
        ServerServiceOptions server;
        server.world = false;
        server.worldFiles = false;
        server.combatEffectsOff = true;
        startServerServices(server);
        GameRules* rules = GameRules::instance();
        Game* game = Game::instance();
        game->setWorld(&world);
        LevelLayout::install(&world);
        CollisionWorld::install(&world);
        game->sizeLevelRecords(3);
        // A fixed seed keeps the random draws comparable between runs.
        Random::seed(0, 99u);
        for (int i = 0; i < 2; ++i) {
            auto* player = new Player;
            // The players stand 20 apart, at x 100.5 and 120.5.
            player->setPosition(Position(1, Vector2(100.5f + 20.0f * float(i), 100.5f)));
            player->setGridPosition(player->position);
            game->addEntity(player, false, false);
            game->addPlayer(player);
            player->setClass(rules->getClassIndex("ClassWarden"), false);
            player->updateStats(true);
            player->maxHealth = player->health = 1000000;
        }
        MonsterType* type = rules->findMonsterType("MonsterFenHound");
        for (int i = 0; i < monsters; ++i) {
            Actor* actor = Actor::create(type, 3, false);
            // Ten to a row and 8 apart: monster 0 stands at (60.5, 60.5) and monster 37 at (116.5,
            // 84.5), so 100 of them reach 132.5 both ways.
            actor->setPosition(Position(1, Vector2(60.5f + float(i % 10) * 8.0f, 60.5f + float(i / 10) * 8.0f)));
            actor->setGridPosition(actor->position);
            actor->setAwake(true);
            actor->allowedToSleepFlag = false;  // kept awake, as quests do
            // Long-lived hunters: the run measures hunting, not dying.
            actor->maxHealth = actor->health = 1000000;
            game->addEntity(actor, false, false);
            // Hate alternates by index, which splits the monsters between the two players.
            actor->addHate(game->getPlayers().get(i % 2), 1.0f, 0);
        }
    }
    ~Hunt()
    {
        // The services stop while the world is still installed; only then are the pointers to it
        // cleared.
        stopServerServices();
        CollisionWorld::install(nullptr);
        LevelLayout::install(nullptr);
        bench_world::stopFoundation();
    }
};

void BM_HuntTick(benchmark::State& state)
{
    Hunt hunt(int(state.range(0)));
    Game* game = Game::instance();
    // The counter keeps running, so its value after the setup is subtracted to leave only the
    // searches made by the measured ticks.
    const int64_t searches = Actor::pathSearchCount;
    for (auto _ : state)
        game->update(0.05f);
    state.SetItemsProcessed(state.iterations());
    // 400 searches over 200 ticks give 2; the lower bound of 1 avoids dividing by zero.
    state.counters["searchesPerTick"] = double(Actor::pathSearchCount - searches) /
                                        double(std::max<int64_t>(state.iterations(), 1));
}
// The argument, 100, is the number of monsters handed to Hunt.
BENCHMARK(BM_HuntTick)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
