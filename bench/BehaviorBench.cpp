// One tick of a whole starter world whose creatures act on their own through
// their behaviour stacks: the Standard world made from the starter content,
// four players on the wild levels around the town, and 300 of the world's
// creatures kept awake (the ones the world placed on the loaded levels, and
// more of the wild kinds where it placed fewer). Nobody is told whom to hate:
// they idle and patrol, notice the players, chase, swing and shoot, tire of
// chases and go back to idling, as their stacks say. The rest of the 1,500
// slots hold things lying about. The timed ticks follow a fixed warm-up.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/StarterWorldBench.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace {

constexpr int playerCount = 4;
constexpr int awakeCount = 300;
constexpr int sturdy = 1000000;

class AwakeWorld {
public:
    AwakeWorld()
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

    ~AwakeWorld() { quellmoor_test::stopStarterWorldServices(); }

    // The players and the awake creatures back to full health, so that every
    // measured tick sees the same number of them.
    void keepEveryoneStanding()
    {
        for (Player* player : players)
            player->health = player->maxHealth;
        for (Actor* actor : awake)
            if (actor->isAlive())
                actor->health = actor->maxHealth;
    }

    int countAwake() const
    {
        int n = 0;
        for (const Actor* actor : awake)
            n += actor->isAlive() && actor->isAwake() ? 1 : 0;
        return n;
    }

    int countFighting() const
    {
        int n = 0;
        for (const Actor* actor : awake)
            n += actor->isAlive() && actor->getEnemy() ? 1 : 0;
        return n;
    }

    GameRules* rules = nullptr;
    Game* game = nullptr;
    Array<Player*> players;
    Array<Actor*> awake;

private:
    void populate(World& layout)
    {
        Array<int> wild;
        for (int d = 0; d < 8; ++d) {
            const int level = layout.getNeighbourLevel(0, SimpleDirection(d));
            if (level > 0 && wild.find(level) == -1)
                wild.push_back(level);
        }
        if (wild.empty())
            wild.push_back(std::min(1, layout.getLevelCount() - 1));
        for (int i = 0; i < playerCount; ++i) {
            const Position place = layout.getRandomOpenPosition(wild[size_t(i % wild.count())]);
            PackedData record;
            record.setBitPacked(true);
            quellmoor_test::writeNewJoin(record, formatString("Hero%d", i), rules->getClassIndex("ClassWarden"), {},
                                         -1, 7u);
            Player* player = quellmoor_test::addJoinedPlayer(record, place);
            if (!player)
                continue;
            layout.addViewer(player->entityNumber, place.level);
            player->maxHealth = player->health = sturdy;
            players.push_back(player);
        }
        layout.finishLevelLoads();

        // The world's own creatures first, in slot order.
        for (int i = 0; i < Game::maxEntities && awake.count() < awakeCount; ++i) {
            Actor* actor = Actor::cast(game->getEntity(i));
            if (actor && actor->kind() == NetworkObjectType::Actor && actor->isAlive() &&
                !actor->getBehaviors().empty() && wild.find(actor->position.level) != -1)
                wake(actor);
        }
        // Then more of the wild kinds about the wild levels.
        const char* kinds[] = {"MonsterFenHound", "MonsterFenHoundWhelp", "MonsterMireShambler", "MonsterMarshWisp"};
        for (int i = 0; awake.count() < awakeCount && i < 4 * awakeCount; ++i) {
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

        for (int i = 0; game->countEntities() < Game::maxEntities && i < 4 * Game::maxEntities; ++i) {
            auto* thing = new Entity;
            thing->radius = 0.5f;
            const Position place = layout.getRandomOpenPosition(wild[size_t(i % wild.count())]);
            thing->setPosition(place);
            thing->setGridPosition(place);
            if (game->addEntity(thing, false, false) == -1)
                delete thing;
        }
    }

    void wake(Actor* actor)
    {
        actor->setAwake(true);
        actor->allowedToSleepFlag = false;
        actor->maxHealth = actor->health = sturdy;
        awake.push_back(actor);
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
