// One tick of a whole starter world: a Standard world made from the starter
// content with its levels loaded from the block files, every one of the 1,500
// slots taken, 300 monsters awake and fighting the players and each other,
// with lingering wounds on them and projectiles in flight. The timed ticks
// follow a warm-up of a fixed number of ticks, so that every run measures the
// same settled fight whatever the number of ticks it times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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

namespace {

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
    explicit StarterWorld(int entityCount = Game::maxEntities, int monsterCount = fighterCount)
        : entityCount(std::min(entityCount, Game::maxEntities)), monsterCount(monsterCount)
    {
        quellmoor_test::StarterWorldSetup setup;
        setup.seed = 2024u;
        quellmoor_test::startStarterWorldServices(setup);
        rules = GameRules::instance();
        game = Game::instance();

        UserVarSystemBase::instance()->setString("WorldSize", "0");
        game->startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
        World& layout = *World::instance();
        layout.finishLevelLoads();
        populate(layout);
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
            if (Entity* e = game->getEntity(i); e && e->kind() == NetworkObjectType::Projectile)
                ++flying;
        for (int i = 0; flying < projectileCount && i < actors.count(); ++i) {
            Actor* shooter = actors[size_t((shot + i) % actors.count())];
            Actor* target = actors[size_t((shot + i + 7) % actors.count())];
            if (!shooter->isAlive() || !target->isAlive() || shooter->position.level != target->position.level)
                continue;
            DamageList damage;
            if (Projectile::spawn("ProjectileWispSpark", damage, false, false, shooter, target, shooter->position, nullptr,
                                  0, 0.0f, damage, nullptr, 0.0f, false))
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

private:
    int entityCount;
    int monsterCount;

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

    void populate(World& layout)
    {
        // The players stand on the wild levels around the town.
        Array<int> wild;
        for (int d = 0; d < 8; ++d) {
            int level = layout.getNeighbourLevel(0, SimpleDirection(d));
            if (level > 0 && wild.find(level) == -1)
                wild.push_back(level);
        }
        if (wild.empty())
            wild.push_back(std::min(1, layout.getLevelCount() - 1));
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

        // Everything else the slots hold: things lying about the loaded levels.
        for (int i = 0; game->countEntities() < entityCount && i < 4 * Game::maxEntities; ++i) {
            int level = wild[size_t(i % wild.count())];
            auto* thing = new Entity;
            thing->radius = 0.5f;
            Position place = layout.getRandomOpenPosition(level);
            thing->setPosition(place);
            thing->setGridPosition(place);
            if (game->addEntity(thing, false, false) == -1)
                delete thing;
        }
        keepTheFightGoing();
    }
};

// Times ticks of a settled world; one iteration is one tick.
void runSteadyTicks(benchmark::State& state, StarterWorld& world)
{
    Game* game = world.game;
    for (int i = 0; i < warmUpTicks; ++i) {
        if (i % 10 == 0)
            world.keepTheFightGoing();
        game->update(0.05f);
    }
    int64_t ticks = 0;
    const int64_t searches = Actor::pathSearchCount;
    for (auto _ : state) {
        if (ticks % 10 == 0) {
            state.PauseTiming();
            world.keepTheFightGoing();
            state.ResumeTiming();
        }
        game->update(0.05f);
        ++ticks;
    }
    state.counters["searchesPerTick"] = double(Actor::pathSearchCount - searches) / double(std::max<int64_t>(ticks, 1));
    state.counters["entities"] = double(game->countEntities());
    state.counters["actorsFighting"] = double(world.countFighting());
    state.counters["levels"] = double(World::instance()->getLevelCount());
}

void BM_GameTickWorld(benchmark::State& state)
{
    StarterWorld world;
    runSteadyTicks(state, world);
}
BENCHMARK(BM_GameTickWorld)->Unit(benchmark::kMillisecond);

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
uint64_t mixHash(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash * 0x100000001b3ull;
}

uint64_t floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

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
                Entity* e = game->getEntity(i);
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
