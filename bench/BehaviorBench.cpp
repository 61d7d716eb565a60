// One tick of a whole starter world whose creatures act on their own through
// their behaviour stacks: the Standard world made from the starter content,
// four players on the wild levels around the town, and 300 of the world's
// creatures kept awake (the ones the world placed on the loaded levels, and
// more of the wild kinds where it placed fewer). Nobody is told whom to hate:
// they idle and patrol, notice the players, chase, swing and shoot, tire of
// chases and go back to idling, as their stacks say. The rest of the 1,500
// slots hold things lying about. The timed ticks follow a fixed warm-up.

#include <benchmark/benchmark.h>

#include "bench/StarterWorldBench.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "world/World.h"

namespace {

constexpr int awakeCount = 300;

// The tick benchmarks' starter world with a population of its own: the
// players and the world's creatures awake, nobody told whom to hate.
class AwakeWorld : public bench_world::StarterWorld {
public:
    AwakeWorld() : StarterWorld(OwnPopulation()) { populate(*World::instance()); }

    // The players and the awake creatures back to full health, so that every
    // measured tick sees the same number of them.
    void keepEveryoneStanding()
    {
        for (Player* player : players)
            player->health = player->maxHealth;
        for (Actor* actor : actors)
            if (actor->isAlive())
                actor->health = actor->maxHealth;
    }

    int countAwake() const
    {
        int n = 0;
        for (const Actor* actor : actors)
            n += actor->isAlive() && actor->isAwake() ? 1 : 0;
        return n;
    }

    Array<Player*> players;

private:
    void populate(World& layout)
    {
        const Array<int> wild = wildLevels(layout);
        for (int i = 0; i < bench_world::playerCount; ++i) {
            const Position place = layout.getRandomOpenPosition(wild[size_t(i % wild.count())]);
            Player* player = join(formatString("Hero%d", i), place);
            if (!player)
                continue;
            player->maxHealth = player->health = bench_world::sturdy;
            players.push_back(player);
        }
        layout.finishLevelLoads();

        // The world's own creatures first, in slot order.
        for (int i = 0; i < Game::maxEntities && actors.count() < awakeCount; ++i) {
            Actor* actor = Actor::cast(game->getEntityTable().get(i));
            if (actor && actor->kind() == NetworkObjectType::Actor && actor->isAlive() &&
                !actor->getBehaviors().empty() && wild.find(actor->position.level) != -1)
                wake(actor);
        }
        // Then more of the wild kinds about the wild levels.
        const char* kinds[] = {"MonsterFenHound", "MonsterFenHoundWhelp", "MonsterMireShambler", "MonsterMarshWisp"};
        for (int i = 0; actors.count() < awakeCount && i < 4 * awakeCount; ++i) {
            const int level = wild[size_t(i % wild.count())];
            Actor* actor = Actor::create(rules->findMonsterType(kinds[i % 4]), layout.getLevelDifficulty(level), false);
            if (!actor)
                continue;
            if (!actor->placeInWorld(layout.getRandomOpenPosition(level), false)) {
                delete actor;
                continue;
            }
            wake(actor);
        }

        fillWithThings(layout, wild, Game::maxEntities);
    }

    void wake(Actor* actor)
    {
        actor->setAwake(true);
        actor->allowedToSleepFlag = false;
        actor->maxHealth = actor->health = bench_world::sturdy;
        actors.push_back(actor);
    }
};

void BM_GameTickWorldAwake(benchmark::State& state)
{
    AwakeWorld world;
    bench_world::runSteadyTicks(state, world.game, [&world] { world.keepEveryoneStanding(); });
    state.counters["actorsAwake"] = double(world.countAwake());
    state.counters["actorsFighting"] = double(world.countFighting());
}
BENCHMARK(BM_GameTickWorldAwake)->Unit(benchmark::kMillisecond);

}  // namespace
