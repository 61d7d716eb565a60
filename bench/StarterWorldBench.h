#pragma once
// The starter world of the tick benchmarks: a Standard world made from the
// starter content with its levels loaded from the block files, every one of
// the 1,500 slots taken, 300 monsters awake and fighting the players and each
// other, with lingering wounds on them and projectiles in flight; and the
// steady-tick loop that times it after a warm-up of a fixed number of ticks,
// so that every run measures the same settled fight whatever the number of
// ticks it times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench/AllocationCounter.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "foundation/Geometry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "foundation/Stats.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace bench_world {

constexpr int playerCount = 4;
constexpr int fighterCount = 300;
constexpr int projectileCount = 40;
constexpr int sturdy = 1000000;

// Ticks run before the timed ones: the first few hundred ticks settle hate
// lists, paths and the projectiles, and cost far more than the later ones.
constexpr int warmUpTicks = 700;

class StarterWorld {
public:
    // A world of the given number of entities, a fifth of them monsters, or
    // the 300 monsters of the full table.
    // `extraText` adds definitions to the starter database (a sub-database of index `extraIndex`).
    explicit StarterWorld(int entityCount = Game::maxEntities, int monsterCount = fighterCount,
                          const char* extraText = nullptr, int extraIndex = 0)
        : entityCount(std::min(entityCount, Game::maxEntities)), monsterCount(monsterCount)
    {
        startWorld(extraText, extraIndex);
        populate(*World::instance());
    }

    ~StarterWorld() { quellmoor_test::stopStarterWorldServices(); }

    // Health back up, wounds renewed and spent projectiles replaced, so that
    // every measured tick sees the same fight.
    void keepTheFightGoing()
    {
        for (Sentient* s : fighters) {
            if (!s->isAlive())
                continue;
            s->health = s->maxHealth;
            if (!s->hasStatusEffect("StatusEffectDeepWound"))
                s->addStatusEffectByName("StatusEffectDeepWound", s, 1);
        }
        int flying = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->kind() == NetworkObjectType::Projectile)
                ++flying;
        for (int i = 0; flying < projectileCount && i < actors.count(); ++i) {
            Actor* shooter = actors[size_t((shot + i) % actors.count())];
            Actor* target = actors[size_t((shot + i + 7) % actors.count())];
            if (!shooter->isAlive() || !target->isAlive() || shooter->position.level != target->position.level)
                continue;
            DamageList damage;
            if (Projectile::spawn("ProjectileWispSpark", damage, false, false, shooter, target, shooter->position,
                                  nullptr, 0, 0.0f, damage, nullptr, 0.0f, false))
                ++flying;
        }
        shot += 13;
    }

    int countFighting() const
    {
        int n = 0;
        for (const Actor* actor : actors)
            n += actor->isAlive() && actor->getEnemy() ? 1 : 0;
        return n;
    }

    GameRules* rules = nullptr;
    Game* game = nullptr;
    Array<Sentient*> fighters;
    Array<Actor*> actors;
    int shot = 0;

protected:
    // A world that places its own population: the world made and loaded,
    // nobody in it yet.
    struct OwnPopulation {};
    explicit StarterWorld(OwnPopulation) : entityCount(Game::maxEntities), monsterCount(0) { startWorld(nullptr, 0); }

    Player* join(const String& name, const Position& place)
    {
        PackedData record;
        record.setBitPacked(true);
        quellmoor_test::writeNewJoin(record, name, rules->getClassIndex("ClassWarden"), {}, -1, 7u);
        Player* player = quellmoor_test::addJoinedPlayer(record, place);
        if (player)
            World::instance()->addViewer(player->entityNumber, place.level);
        return player;
    }

    // The wild levels around the town, where the players stand.
    static Array<int> wildLevels(World& layout)
    {
        Array<int> wild;
        for (int d = 0; d < 8; ++d) {
            int level = layout.getNeighbourLevel(0, SimpleDirection(d));
            if (level > 0 && wild.find(level) == -1)
                wild.push_back(level);
        }
        if (wild.empty())
            wild.push_back(std::min(1, layout.getLevelCount() - 1));
        return wild;
    }

    // Everything else the slots hold, up to `count`: things lying about the wild levels.
    void fillWithThings(World& layout, const Array<int>& wild, int count)
    {
        for (int i = 0; game->getEntityTable().count() < count && i < 4 * Game::maxEntities; ++i) {
            int level = wild[size_t(i % wild.count())];
            auto* thing = new Entity;
            thing->radius = 0.5f;
            Position place = layout.getRandomOpenPosition(level);
            thing->setPosition(place);
            thing->setGridPosition(place);
            if (game->addEntity(thing, false, false) == -1)
                delete thing;
        }
    }

private:
    int entityCount;
    int monsterCount;

    void startWorld(const char* extraText, int extraIndex)
    {
        quellmoor_test::StarterWorldSetup setup;
        setup.seed = 2024u;
        if (extraText) {
            setup.extraText = extraText;
            setup.extraIndex = extraIndex;
        }
        quellmoor_test::startStarterWorldServices(setup);
        rules = GameRules::instance();
        game = Game::instance();

        UserVarSystemBase::instance()->setString("WorldSize", "0");
        game->getWorldCreation().startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
        World::instance()->finishLevelLoads();
    }

    void populate(World& layout)
    {
        const Array<int> wild = wildLevels(layout);
        Array<Player*> players;
        for (int i = 0; i < playerCount; ++i) {
            int level = wild[size_t(i % wild.count())];
            Player* player = join(formatString("Hero%d", i), layout.getRandomOpenPosition(level));
            if (!player)
                continue;
            player->maxHealth = player->health = sturdy;
            players.push_back(player);
            fighters.push_back(player);
        }
        layout.finishLevelLoads();

        // Monsters of every wild kind around the players, hating one of them and a neighbour.
        const char* kinds[] = {"MonsterFenHound", "MonsterFenHoundWhelp", "MonsterMireShambler", "MonsterMarshWisp"};
        for (int i = 0; i < monsterCount && !players.empty(); ++i) {
            Player* prey = players[size_t(i % players.count())];
            Actor* actor = Actor::create(rules->findMonsterType(kinds[i % 4]), 3, false);
            if (!actor)
                continue;
            const float angle = float(i) * 0.37f;
            const float distance = 4.0f + float(i % 25);
            Position place(prey->position.level, Vector2(prey->position.x + std::cos(angle) * distance,
                                                         prey->position.y + std::sin(angle) * distance));
            if (!actor->placeInWorld(place, false)) {
                delete actor;
                continue;
            }
            actor->setAwake(true);
            actor->allowedToSleepFlag = false;
            actor->maxHealth = actor->health = sturdy;
            actor->addHate(prey, 1.0f, 0);
            if (!actors.empty()) {
                Actor* rival = actors.back();
                if (rival->position.level == actor->position.level) {
                    actor->addHate(rival, 2.0f, 0);
                    rival->addHate(actor, 2.0f, 0);
                }
            }
            actors.push_back(actor);
            fighters.push_back(actor);
        }

        fillWithThings(layout, wild, entityCount);
        keepTheFightGoing();
    }
};

// Times ticks of a settled world after the warm-up; one iteration is one
// tick, and `keep` runs every tenth tick, untimed, to keep the scene as it was.
// Under callgrind (--instr-atstart=no) only the timed ticks are counted.
template <typename Keep>
void runSteadyTicks(benchmark::State& state, Game* game, Keep keep)
{
    for (int i = 0; i < warmUpTicks; ++i) {
        if (i % 10 == 0)
            keep();
        game->update(0.05f);
    }
    int64_t ticks = 0;
    const int64_t searches = Actor::pathSearchCount;
    // Allocations of the ticks alone: keeping the fight going is paused.
    long long allocations = 0;
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        if (ticks % 10 == 0) {
            state.PauseTiming();
            CALLGRIND_TOGGLE_COLLECT;
            keep();
            CALLGRIND_TOGGLE_COLLECT;
            state.ResumeTiming();
        }
        const long long before = allocationsSoFar();
        game->update(0.05f);
        allocations += allocationsSoFar() - before;
        ++ticks;
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    state.counters["allocationsPerTick"] = double(allocations) / double(std::max<int64_t>(ticks, 1));
    state.counters["searchesPerTick"] = double(Actor::pathSearchCount - searches) / double(std::max<int64_t>(ticks, 1));
    state.counters["entities"] = double(game->getEntityTable().count());
}

inline void runSteadyTicks(benchmark::State& state, StarterWorld& world)
{
    runSteadyTicks(state, world.game, [&world] { world.keepTheFightGoing(); });
    state.counters["actorsFighting"] = double(world.countFighting());
    state.counters["levels"] = double(World::instance()->getLevelCount());
}

}  // namespace bench_world
