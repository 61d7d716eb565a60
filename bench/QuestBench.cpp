// The world's quests under load: a full starter world ticking with 20 open
// quests that hear every death, and the cost of one death heard by 20 quests.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace {

constexpr int openQuests = 20;
constexpr int sturdy = 1000000;

// A kill quest of the starter world that no kill in the fight completes: it
// counts the kills of a kind and never reaches a goal out of reach.
constexpr const char* benchQuest = R"(
QuestBenchHunt
{
    Type Quest
    QuestType KillMonsters
    Count 1000000
    DefaultMonster MonsterMireShambler
    HasWorldLevel 1
    DuplicatesAllowed 1
    NpcReward None
    NeedNpcType None
    ReturnNpcType None
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}
)";

class QuestWorld {
public:
    QuestWorld()
    {
        quellmoor_test::StarterWorldSetup setup;
        setup.seed = 2024u;
        setup.extraText = benchQuest;
        setup.extraIndex = 40;
        quellmoor_test::startStarterWorldServices(setup);
        rules = GameRules::instance();
        game = Game::instance();
        UserVarSystemBase::instance()->setString("WorldSize", "0");
        game->startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
        game->initialQuestsPending = false;
        World& layout = *World::instance();
        layout.finishLevelLoads();
        for (int d = 0; d < 8 && wild == -1; ++d)
            wild = layout.getNeighbourLevel(0, SimpleDirection(d));
        wild = std::max(wild, 1);
        PackedData record;
        record.setBitPacked(true);
        quellmoor_test::writeNewJoin(record, "Hero", rules->getClassIndex("ClassWarden"), {}, -1, 7u);
        player = quellmoor_test::addJoinedPlayer(record, layout.getRandomOpenPosition(wild));
        if (player) {
            layout.addViewer(player->entityNumber, wild);
            player->maxHealth = player->health = sturdy;
        }
        layout.finishLevelLoads();
        DatabaseEntry* hunt = Database::instance()->getEntry("QuestBenchHunt");
        for (int i = 0; i < openQuests; ++i)
            game->createQuest(hunt, nullptr, 1, true, false);
    }
    ~QuestWorld() { quellmoor_test::stopStarterWorldServices(); }

    int countQuests() const
    {
        int n = 0;
        for (int i = 0; i < game->getQuestSlotCount(); ++i)
            n += game->getQuest(i) ? 1 : 0;
        return n;
    }

    GameRules* rules = nullptr;
    Game* game = nullptr;
    Player* player = nullptr;
    int wild = -1;
};

// One death of a monster killed by a player, heard by every open quest.
void BM_QuestKillWith20Quests(benchmark::State& state)
{
    QuestWorld world;
    MonsterType* shambler = world.rules->findMonsterType("MonsterMireShambler");
    Actor* victim = Actor::create(shambler, 1, false);
    if (!victim || !world.player || !victim->placeInWorld(World::instance()->getRandomOpenPosition(world.wild), false)) {
        state.SkipWithError("no victim");
        return;
    }
    // Never respawned, so the kills queue nothing: only the quests hear them.
    victim->noRespawn = true;
    for (auto _ : state)
        world.game->onActorKilled(victim, world.player);
    state.counters["openQuests"] = double(world.countQuests());
    state.counters["killsCounted"] = double(world.game->getQuest(0) ? world.game->getQuest(0)->count : 0);
}
BENCHMARK(BM_QuestKillWith20Quests)->Unit(benchmark::kNanosecond);

// A tick of a world of 300 fighting monsters around the player, with 20
// open quests that hear every death among them.
void BM_GameTickWorldWith20Quests(benchmark::State& state)
{
    QuestWorld world;
    if (!world.player) {
        state.SkipWithError("no player");
        return;
    }
    const char* kinds[] = {"MonsterFenHound", "MonsterFenHoundWhelp", "MonsterMireShambler", "MonsterMarshWisp"};
    Array<Actor*> actors;
    for (int i = 0; i < 300; ++i) {
        Actor* actor = Actor::create(world.rules->findMonsterType(kinds[i % 4]), 3, false);
        if (!actor)
            continue;
        const float angle = float(i) * 0.37f;
        const float distance = 4.0f + float(i % 25);
        Position place(world.player->position.level, Vector2(world.player->position.x + std::cos(angle) * distance,
                                                             world.player->position.y + std::sin(angle) * distance));
        if (!actor->placeInWorld(place, false)) {
            delete actor;
            continue;
        }
        actor->setAwake(true);
        actor->allowedToSleepFlag = false;
        actor->addHate(world.player, 1.0f, 0);
        if (!actors.empty()) {
            actors.back()->addHate(actor, 2.0f, 0);
            actor->addHate(actors.back(), 2.0f, 0);
        }
        actors.push_back(actor);
    }
    for (int i = 0; i < 200; ++i)
        world.game->update(0.05f);
    for (auto _ : state) {
        world.player->health = sturdy;
        world.game->update(0.05f);
    }
    int alive = 0;
    for (const Actor* actor : actors)
        alive += actor->isAlive() ? 1 : 0;
    state.counters["openQuests"] = double(world.countQuests());
    state.counters["killsCounted"] = double(world.game->getQuest(0) ? world.game->getQuest(0)->count : 0);
    state.counters["monstersAlive"] = double(alive);
}
BENCHMARK(BM_GameTickWorldWith20Quests)->Unit(benchmark::kMillisecond);

}  // namespace
