// One tick of 200 pairs of sentients trading weapon blows through the combat
// system, each carrying running status effects that tick with the world.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchWorld.h"
#include "entities/CombatSystem.h"
#include "entities/Sentient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/EventSystem.h"
#include "foundation/Position.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"

namespace {

constexpr int pairCount = 200;

const char* const definitions = R"(GameSystem
{
    Version "1.025"
    TileSize 4
    GridSize 1
    LevelTileWidth 64
    LevelTileHeight 64
    BlockTileWidth 4
    BlockTileHeight 4
    OnScreenDistance 40
    RealToWorldTimeFactor 3600
    TaxPeriod 60
    MonsterRespawnTime 30
    DirectDamagePercentPhysical 0.8
    DamageOverTimePercentPhysical 0.2
    ArmorReasonableBase 100
    ArmorMaxPercent 0.75
    ResistanceReasonableBase 100
    ResistanceMaxPercent 0.75
    BaseXpNeededEachLevel 100
    MaxLevel 100
}
CombatSystem
{
    CombatEventTime 2
}
ClassBench
{
    Type Class
    DefensePerDex 1
    AttackPerDex 2
    HealthPerVit 10
    SpecificMissTypePercent 0.2
    CriticalPerInt 0.5
    CrushingBlowPerStr 0.2
    MaxPower 20
    BaseSpeed 50
}
EffectBenchCommon
{
    Type StatusEffect
    BaseOnly 1
    StatusType Normal
    DamageType Physical
    RemoveOnEvent None
    Alpha 1
}
StatusEffectBasicPhysical
{
    Base EffectBenchCommon
    EffectType Combine
    GroupName Bleed
    TickTime 0.05
    TotalTime 3
    HealthChange -1
}
EffectBenchGuard
{
    Base EffectBenchCommon
    EffectType Normal
    GroupName Guard
    Forever 1
    StatChangeArmor 40
    DynamicStatChangeCriticalHit 5
}
)";

// Builds the server side without a real World and fills it with the fighting pairs. It sets up
// global instances, so only one may exist at a time.
class CombatWorld {
public:
    CombatWorld()
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        // Loaded before the server services start, so that the definitions are there for the rules
        // to read. The length is counted without the closing zero.
        Database::instance()->loadSubDatabaseText("bench.gdb", 0, -1, definitions,
                                                  int(std::string(definitions).size()));
        ClassInfoRegistry::create();
        EventSystem::create();
        EventSystem::instance()->init();
        // The rules and the game alone; the open levels stand in for the World.
        ServerServiceOptions server = ServerServiceOptions::rulesOnly();
        // Adds the grid and the game to the rules-only set; both are needed before entities can be
        // placed below.
        server.worldGrid = true;
        server.game = true;
        startServerServices(server);
        game = Game::instance();
        // The game and the level layout are both pointed at the same member object, so they agree
        // on the levels.
        game->setWorld(&world);
        LevelLayout::install(&world);
        // Must match the three levels that OpenLevels reports.
        game->sizeLevelRecords(3);
        // A fixed seed, so the random rolls follow the same sequence in every run.
        Random::seed(0, 7u);
        // Pairs stand in rows of 20, 12 units apart both ways. Pair 45 is in column 5 of row 2, so
        // a stands at 64, 28 and b one unit to its right at 65, 28.
        for (int i = 0; i < pairCount; ++i) {
            const float x = 4.0f + float(i % 20) * 12.0f;
            const float y = 4.0f + float(i / 20) * 12.0f;
            Sentient* a = make(x, y);
            Sentient* b = make(x + 1.0f, y);
            pairs.push_back({a, b});
        }
    }
    // The services stop first, while the open levels, the events and the database they use are
    // still there. The rest goes in the reverse of its creation.
    ~CombatWorld()
    {
        stopServerServices();
        LevelLayout::install(nullptr);
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    // Makes one sentient, hands it to the game and returns a plain pointer for use in pairs. The
    // class and the base stats are set before updateStats, which works from them.
    Sentient* make(float x, float y)
    {
        auto* s = new Sentient;
        s->setClass(0, false);
        for (int attribute = 0; attribute < 5; ++attribute)
            s->stats.setStat(attribute, 20);
        // Set after the loop above, so this large value is the one that stays. It gives the health
        // to outlast a pass of blows.
        s->stats.setStat(int(CharacterStat::BaseVitality), 100000);
        s->updateStats(true);
        // Level 1 is the middle of the three open levels. The grid position is copied from
        // position on the next line, so this has to come first.
        s->setPosition(Position(1, Vector2(x, y)));
        s->setGridPosition(s->position);
        game->addEntity(s, false, false);
        // The guard effect is marked Forever in the definitions, so it is given once here and not
        // renewed in the loop.
        s->addStatusEffectByName("EffectBenchGuard", s, 1);
        return s;
    }

    struct Pair {
        Sentient* a;
        Sentient* b;
    };
    bench_world::OpenLevels world;
    Game* game = nullptr;
    Array<Pair> pairs;
};

// One pass is 400 blows, two per pair, followed by one world update. Building the world is not
// timed.
void BM_CombatRound(benchmark::State& state)
{
    CombatWorld world;
    CombatSystem* combat = CombatSystem::instance();
    int64_t dealt = 0;
    for (auto _ : state) {
        for (const CombatWorld::Pair& pair : world.pairs) {
            // Both blows land before any health is restored, so b strikes back with whatever
            // health the first blow left it.
            dealt += combat->attackWithWeapon(pair.a, pair.b, nullptr, false, 1.0f);
            dealt += combat->attackWithWeapon(pair.b, pair.a, nullptr, false, 1.0f);
            // Nobody dies: the round is measured, not the fall.
            pair.a->health = pair.a->maxHealth;
            pair.b->health = pair.b->maxHealth;
        }
        // Moves the world on by one step, which lets the running effects tick as part of the
        // measured time.
        world.game->update(0.05f);
    }
    benchmark::DoNotOptimize(dealt);
    // Two blows for each of 200 pairs make 400 per pass, so 1000 passes count 400,000 blows, which
    // the rate flag divides by the elapsed time.
    state.counters["blows/s"] = benchmark::Counter(double(state.iterations()) * 2.0 * pairCount,
                                                   benchmark::Counter::kIsRate);
    // Counted once after the last pass. With nothing but its guard effect on each sentient the
    // total would be 400, so anything above that comes from effects added by the fighting.
    int effects = 0;
    for (const CombatWorld::Pair& pair : world.pairs)
        effects += int(pair.a->getStatusEffectList().size() + pair.b->getStatusEffectList().size());
    state.counters["effects"] = effects;
}
BENCHMARK(BM_CombatRound)->Unit(benchmark::kMicrosecond);

}  // namespace
