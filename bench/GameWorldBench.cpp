// One tick of the whole starter world (bench/StarterWorldBench.h), and the
// same fight scaled with the number of entities.

#include "bench/CheckHash.h"
#include "bench/StarterWorldBench.h"

namespace {

using namespace bench_world;

void BM_GameTickWorld(benchmark::State& state)
{
    StarterWorld world;
    runSteadyTicks(state, world);
}
BENCHMARK(BM_GameTickWorld)->Unit(benchmark::kMillisecond);

// The same steady ticks, a fixed number of them: for instruction counts under
// callgrind (--instr-atstart=no), where the count divided by the ticks is the
// cost of one steady tick.
void BM_GameTickWorldCounted(benchmark::State& state)
{
    StarterWorld world;
    runSteadyTicks(state, world);
}
BENCHMARK(BM_GameTickWorldCounted)->Iterations(100)->Unit(benchmark::kMillisecond);

// The fight grows with the world: a fifth of the entities are monsters
// around the same four players. The table holds 1,500 entities at most.
void BM_GameTickWorldScaled(benchmark::State& state)
{
    const int entities = int(state.range(0));
    StarterWorld world(entities, entities / 5);
    runSteadyTicks(state, world);
}
BENCHMARK(BM_GameTickWorldScaled)->Arg(300)->Arg(750)->Arg(1500)->Unit(benchmark::kMillisecond);

// Not a timing: 400 ticks of the same fight, hashing everything the tick may
// change (every entity's place and health, every stat of the living, each
// actor's target and random stream 0). A speed-up must leave the hash as it
// was; run with --benchmark_filter=BM_GameTickWorldHash.
using bench_hash::floatBits;
using bench_hash::mixHash;

void BM_GameTickWorldHash(benchmark::State& state)
{
    for (auto _ : state) {
        StarterWorld world;
        Game* game = world.game;
        const int64_t searches = Actor::pathSearchCount;
        uint64_t hash = 1469598103934665603ull;
        for (int tick = 0; tick < 400; ++tick) {
            if (tick % 10 == 0)
                world.keepTheFightGoing();
            game->update(0.05f);
            for (int i = 0; i < Game::maxEntities; ++i) {
                Entity* e = game->getEntityTable().get(i);
                if (!e)
                    continue;
                hash = mixHash(hash, uint64_t(i));
                hash = mixHash(hash, uint64_t(int64_t(e->position.level)));
                hash = mixHash(hash, floatBits(e->position.x));
                hash = mixHash(hash, floatBits(e->position.y));
                hash = mixHash(hash, uint64_t(int64_t(e->health)));
                if (const Stats* stats = e->getStats())
                    for (int k = 0; k < stats->getCount(); ++k)
                        hash = mixHash(hash, uint64_t(int64_t(stats->getStat(k))));
                if (Entity* enemy = e->getEnemy())
                    hash = mixHash(hash, uint64_t(enemy->entityNumber) + 1);
            }
            hash = mixHash(hash, Random::getState(Random::table(), 0));
        }
        state.counters["hashHigh"] = double(hash >> 32);
        state.counters["hashLow"] = double(hash & 0xffffffffu);
        state.counters["searches"] = double(Actor::pathSearchCount - searches);
        state.counters["actorsFighting"] = double(world.countFighting());
        std::printf("tick hash %016llx searches %lld fighting %d\n", (unsigned long long)hash,
                    (long long)(Actor::pathSearchCount - searches), world.countFighting());
    }
}
BENCHMARK(BM_GameTickWorldHash)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
