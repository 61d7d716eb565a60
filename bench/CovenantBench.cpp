// Speed of one think of every covenant: 32 computer-run covenants, each with
// a lifestone and a relationship with every other, each running its whole
// diplomacy turn (fear, drift, cancelled pacts, wars, offers, rumours and the
// raid decision towards every other) in the think. Each measured think starts
// from the same towns, so that the figures of two builds compare.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/BenchWorld.h"
#include "bench/CheckHash.h"
#include "covenants/CovenantMind.h"
#include "entities/Entity.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "rules/GameRules.h"

namespace {

struct Towns {
    bench_world::OpenLevels world;
    // The lifestones outlive the covenants: a fresh set of covenants takes
    // them over at every reset, so the entity table does not fill up.
    Array<Entity*> stones;

    Towns()
    {
        bench_world::startFoundation();
        ServerServiceOptions server;
        server.world = false;
        server.worldFiles = false;
        startServerServices(server);
        Game* game = Game::instance();
        game->setWorld(&world);
        LevelLayout::install(&world);
        game->sizeLevelRecords(3);
        for (int i = 0; i < CovenantBase::maxCovenants; ++i) {
            auto* stone = new Entity;
            stone->setPosition(Position(1, Vector2(10.5f + float(i) * 6.0f, 40.5f)));
            stone->setGridPosition(stone->position);
            game->addEntity(stone, false, false);
            stones.push_back(stone);
        }
        reset();
    }
    ~Towns()
    {
        stopServerServices();
        LevelLayout::install(nullptr);
        bench_world::stopFoundation();
    }

    // Every measured think starts from this same state: the same covenants,
    // relations and lifestones, and the same random stream.
    void reset()
    {
        Game* game = Game::instance();
        for (Covenant* covenant : game->getCovenants().all())
            if (covenant->raidTarget != -1)
                covenant->endRaid();
        game->getCovenants().clear();
        Random::seed(0, 7u);
        for (int i = 0; i < CovenantBase::maxCovenants; ++i) {
            auto* covenant = new ActorCovenant;
            static const char* const kinds[] = {"Fenwardens", "Ashcourt", "Millreach"};
            covenant->setDefinitionIndex(GameRules::instance()->getCovenantDefinitionIndex(kinds[i % 3]));
            game->getCovenants().add(covenant);
            covenant->setStat(CovenantStat::Money, 500 + i * 40);
            covenant->setupTimers();
            Entity* stone = stones[size_t(i)];
            stone->maxHealth = 1000;
            stone->health = 400 + i * 10;
            covenant->setLifestone(stone);
            covenant->regenPerMinute = 60;
            for (int other = 0; other < CovenantBase::maxCovenants; ++other)
                covenant->setRelation(other, float(other * 3 % 100));
        }
    }
};

void BM_CovenantThink(benchmark::State& state)
{
    Towns towns;
    Game* game = Game::instance();
    for (auto _ : state) {
        state.PauseTiming();
        towns.reset();
        state.ResumeTiming();
        for (Covenant* covenant : game->getCovenants().all()) {
            auto* mind = static_cast<ActorCovenant*>(covenant);
            mind->think(0.05f);
            mind->diplomacyTurn();
        }
    }
    state.counters["covenants"] = double(game->getCovenants().count());
}
BENCHMARK(BM_CovenantThink)->Unit(benchmark::kMicrosecond);

// Not a timing: one think of every covenant from the same towns, hashing
// everything the think may change (relations, treaties, routes, raids, the
// attitudes, money, offers and the random stream). A speed-up must leave the
// hash as it was; run with --benchmark_filter=BM_CovenantThinkHash.
using bench_hash::floatBits;
using bench_hash::mixHash;

void BM_CovenantThinkHash(benchmark::State& state)
{
    Towns towns;
    Game* game = Game::instance();
    for (auto _ : state) {
        towns.reset();
        for (Covenant* covenant : game->getCovenants().all()) {
            auto* mind = static_cast<ActorCovenant*>(covenant);
            mind->think(0.05f);
            mind->diplomacyTurn();
        }
        uint64_t hash = 1469598103934665603ull;
        for (Covenant* covenant : game->getCovenants().all()) {
            auto* mind = static_cast<ActorCovenant*>(covenant);
            hash = mixHash(hash, uint64_t(int64_t(mind->raidTarget)));
            hash = mixHash(hash, uint64_t(mind->destroyed));
            hash = mixHash(hash, uint64_t(int64_t(mind->getStat(CovenantStat::Money))));
            hash = mixHash(hash, uint64_t(int64_t(mind->offersSent)));
            hash = mixHash(hash, uint64_t(int64_t(mind->offersAnswered)));
            for (int other = 0; other < CovenantBase::maxCovenants; ++other) {
                hash = mixHash(hash, floatBits(mind->getRelation(other)));
                hash = mixHash(hash, uint64_t(mind->getTreaty(other)));
                hash = mixHash(hash, uint64_t(mind->getTradeRoute(other)));
                const AttitudeRecord& a = mind->attitudes[other];
                hash = mixHash(hash, floatBits(a.fear));
                hash = mixHash(hash, floatBits(a.tradeFactor));
                hash = mixHash(hash, floatBits(a.demandFactor));
                hash = mixHash(hash, floatBits(a.damageTaken));
                hash = mixHash(hash, uint64_t(mind->hasPendingOffer(other)));
            }
        }
        hash = mixHash(hash, Random::getState(Random::table(), 0));
        state.counters["hashHigh"] = double(hash >> 32);
        state.counters["hashLow"] = double(hash & 0xffffffffu);
        std::printf("covenant think hash %016llx\n", (unsigned long long)hash);
    }
}
BENCHMARK(BM_CovenantThinkHash)->Iterations(1);

}  // namespace
