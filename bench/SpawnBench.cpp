// Speed of the spawner's weighted picks: a list of 200 entries spread over
// the 105 levels, picked at random levels (the walk over the list is the
// cost), and a random item rolled (rarity, level, list pick, modifiers).
// Also the per-update cost of a ticking status effect without an owner's
// reactions (its timers and ending rules), for a full table of 1500.

#include <benchmark/benchmark.h>

#include <string>

#include "entities/StatusEffect.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/EventSystem.h"
#include "foundation/Random.h"
#include "game/ServerServices.h"
#include "items/Item.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"
#include "tests/game/QuietGame.h"
#include "world/spawn/SpawnSystem.h"

namespace {

void BM_SpawnListPick(benchmark::State& state)
{
    const int entries = int(state.range(0));
    SpawnList list;
    static DatabaseEntry* const fake = nullptr;
    for (int i = 0; i < entries; ++i)
        list.add(fake, 1.0f + float(i % 7), 1 + (i * 3) % 100, 6 + (i * 3) % 100);
    Random::seed(0, 1u);
    int level = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.pick(level));
        level = level % 105 + 1;
    }
}
BENCHMARK(BM_SpawnListPick)->Arg(20)->Arg(200);

class SpawnWorld {
public:
    SpawnWorld()
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        GameRules::setupEnumNames();
        std::string text =
            "GameSystem { Version \"1.025\"  TileSize 4  GridSize 1  LevelTileWidth 8  LevelTileHeight 8\n"
            "  BlockTileWidth 4  BlockTileHeight 4  ItemCommonRandomMagicModifiers 1  ItemUncommonRandomMagicModifiers "
            "2\n"
            "  InitDurabilityMin 1  InitDurabilityMax 1 }\n"
            "ItemRoot { Type Item  BaseOnly 1  ItemType HandPrimary  ItemRequirement None  ItemTimer None\n"
            "  MaxStack 1  ModifiersAllowed 1  ValueMult 1  SpawnChance 1 }\n"
            "ModRoot { Type MagicModifier  BaseOnly 1  RequirementsMult 1  SpawnChance 1 }\n"
            "SpawnSystem { MaxNormalItemLevel 100  MinLevelSpread 2  MaxLevelSpread 8  ItemCommonChance 40\n"
            "  ItemUncommonChance 30  ItemNormalLevelSpreadMult 1  ItemCommonLevelSpreadMult 1\n"
            "  ItemUncommonLevelSpreadMult 1  MinModifierLevelSpread 2  MaxModifierLevelSpread 8 }\n";
        for (int i = 0; i < 200; ++i)
            text += "Item" + std::to_string(i) + " { Base ItemRoot  ItemLevel " + std::to_string(1 + i / 2) + " }\n";
        for (int i = 0; i < 60; ++i)
            text += "Mod" + std::to_string(i) + " { Base ModRoot  ItemLevel " + std::to_string(1 + i * 3 / 2) +
                    (i % 2 ? "  Prefix 1" : "") + " }\n";
        Database::instance()->loadSubDatabaseText("bench.gdb", 0, -1, text.data(), int(text.size()));
        // The rules with a quiet game over no world: what a running server
        // always has for the entities and the spawner to ask.
        quellmoor_test::startQuietGameServices();
        spawn.load();
    }
    ~SpawnWorld()
    {
        stopServerServices();
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }
    SpawnSystem spawn;
};

void BM_GenerateItem(benchmark::State& state)
{
    SpawnWorld world;
    Random::seed(0, 7u);
    int level = 1;
    for (auto _ : state) {
        Item* item = world.spawn.generateItem(level, false, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal);
        benchmark::DoNotOptimize(item);
        delete item;
        level = level % 100 + 1;
    }
}
BENCHMARK(BM_GenerateItem);

void BM_StatusEffectThinkFullTable(benchmark::State& state)
{
    constexpr int count = 1500;
    std::vector<StatusEffect> effects(count);
    for (StatusEffect& e : effects) {
        e.TickTime = 0.0f;
        e.Forever = true;
        e.tickTimer.start(0.0f);
    }
    for (auto _ : state)
        for (StatusEffect& e : effects)
            benchmark::DoNotOptimize(e.think(0.05f));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StatusEffectThinkFullTable);

}  // namespace
