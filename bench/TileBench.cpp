// Computing the tiles of a whole starter level: every ground tile of the
// town blended with its eight neighbours (across the level's sides too), the
// way the renderer asks for them after the level loads or the ground detail
// changes. Shaders load as plain records; only their handles matter here.

#include <benchmark/benchmark.h>

#include "tests/game/StarterWorldServices.h"
#include "world/GroundTiles.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

Resource* loadShaderRecord(const String&, char*, int, int)
{
    return new Resource();
}

void BM_ComputeTiles(benchmark::State& state)
{
    quellmoor_test::startStarterWorldServices(quellmoor_test::StarterWorldSetup());
    ResourceManager::instance()->addFileProcessor("sdr", loadShaderRecord, nullptr, 3, false, "", false, nullptr);
    ResourceGroundShaders shaders;
    GroundShaderSource::install(&shaders);
    World* world = World::instance();
    world->setSizeEntryId(-1);
    world->setSeed(44);
    if (!world->generate("World", 0, 0, "Standard", 1)) {
        state.SkipWithError("the starter world was not made");
        GroundShaderSource::install(nullptr);
        quellmoor_test::stopStarterWorldServices();
        return;
    }
    world->addPermanentViewer(0);
    world->finishLevelLoads();
    Level* town = world->getLevel(0);
    const int width = GameRules::instance()->LevelTileWidth;
    const int height = GameRules::instance()->LevelTileHeight;
    int layers = 0;
    for (auto _ : state) {
        town->clearTiles();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                layers += int(town->getTile(x, y)->cornerWeights[0].size());
    }
    benchmark::DoNotOptimize(layers);
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["tiles"] = double(width * height);
    GroundShaderSource::install(nullptr);
    quellmoor_test::stopStarterWorldServices();
}
BENCHMARK(BM_ComputeTiles)->Unit(benchmark::kMillisecond);

}  // namespace
