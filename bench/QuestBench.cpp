// The world's quests under load: the full starter world of the tick
// benchmark with 20 open quests that hear every death, and the cost of one
// death heard by 20 quests.

#include <string>

#include "bench/StarterWorldBench.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "tests/quests/QuestDefinitionTexts.h"

namespace {

constexpr int openQuests = 20;

// A kill quest of the starter world whose goal no run reaches: every death
// of its kind by a player's hand is counted and none completes it. Its count
// stands on a dungeon level too, where a hunt without the multiplier asks
// for no kills at all and is complete from the start.
const std::string benchQuest =
    "\n" + quellmoor_test::huntEntry("QuestBenchHunt", 2000000000, "None", "    DungeonCountMult 1\n") + "\n";

// The tick benchmark's starter world with the bench quest among its definitions.
class QuestWorld : public bench_world::StarterWorld {
public:
    explicit QuestWorld(int entityCount = Game::maxEntities, int monsterCount = bench_world::fighterCount)
        : StarterWorld(entityCount, monsterCount, benchQuest.c_str(), 40)
    {
    }

    // Open kill quests that hear every death and never reach their goal.
    // They are made while the world's first quests are still pending: a
    // world with no quest and none pending has been won, and a won world
    // starts no quest. The schedule makes no quests of its own after them.
    void addQuests(int n)
    {
        game->questBoard.schedule.initialQuestsPending = true;
        DatabaseEntry* hunt = Database::instance()->getEntry("QuestBenchHunt");
        for (int i = 0; i < n; ++i)
            game->questBoard.createQuest(hunt, nullptr, 1, true, false);
        game->questBoard.schedule.initialQuestsPending = false;
    }

    int countQuests() const
    {
        int n = 0;
        for (int i = 0; i < game->questBoard.getQuestSlotCount(); ++i)
            n += game->questBoard.getQuest(i) ? 1 : 0;
        return n;
    }
};

void BM_QuestKillWith20Quests(benchmark::State& state)
{
    QuestWorld world(300, 0);
    world.addQuests(openQuests);
    Array<Entity*> players;
    world.game->getPlayers().collect(players);
    Actor* victim = Actor::create(world.rules->findMonsterType("MonsterMireShambler"), 1, false);
    if (!victim || players.empty() || !victim->placeInWorld(players[0]->position, false)) {
        delete victim;
        state.SkipWithError("no victim or player");
        return;
    }
    // Never respawned, so the kills queue nothing: only the quests hear them.
    victim->noRespawn = true;
    for (auto _ : state)
        world.game->kills.onActorKilled(victim, players[0]);
    state.counters["openQuests"] = double(world.countQuests());
    state.counters["killsCountedEach"] = double(
        world.game->questBoard.getQuest(0) ? world.game->questBoard.getQuest(0)->count : 0);
}
BENCHMARK(BM_QuestKillWith20Quests)->Unit(benchmark::kNanosecond);

// The tick benchmark's settled fight with 20 open quests besides.
void BM_GameTickWorldWith20Quests(benchmark::State& state)
{
    QuestWorld world;
    world.addQuests(openQuests);
    bench_world::runSteadyTicks(state, world);
    state.counters["openQuests"] = double(world.countQuests());
}
BENCHMARK(BM_GameTickWorldWith20Quests)->Unit(benchmark::kMillisecond);

}  // namespace
