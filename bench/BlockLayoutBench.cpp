// Speed of laying out one level's block grid from the starter block files,
// and of building every block's collision on first questions.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "world/BlockLayout.h"
#include "world/CollisionGrid.h"
#include "world/ShaderKeywords.h"

namespace {

std::string readAsset(const std::string& name)
{
    std::ifstream in(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

BlockLayoutSettings starterSettings(RandomLevelGenerator generator, int minBlocks)
{
    BlockLayoutSettings settings;
    settings.blocksPerRow = 8;
    settings.blocksPerColumn = 8;
    settings.generator = generator;
    settings.minBlocks = minBlocks;
    settings.maxBlockFailures = 4;
    settings.maxLevelFailures = 4;
    settings.sideEdgeTypes[0] = LevelEdgeType::Bottleneck;
    settings.bottleneckPositions[0] = 3;
    return settings;
}

void layoutBench(benchmark::State& state, const char* file, RandomLevelGenerator generator, int minBlocks)
{
    std::string text = readAsset(file);
    AreaResource area(8, 8);
    area.parse(text.data(), int(text.size()), file);
    BlockLayoutSettings settings = starterSettings(generator, minBlocks);
    uint32_t seed = 1;
    for (auto _ : state) {
        settings.seed = seed++;
        BlockLayout layout;
        layout.build(&area, settings);
        benchmark::DoNotOptimize(layout.getGrid().data());
    }
}

void BM_BuildLayout_Normal(benchmark::State& state)
{
    layoutBench(state, "Areas/Fenwood.ara", RandomLevelGenerator::Normal, 0);
}
BENCHMARK(BM_BuildLayout_Normal);

void BM_BuildLayout_Cave(benchmark::State& state)
{
    layoutBench(state, "Areas/HollowCaves.ara", RandomLevelGenerator::Cave, 12);
}
BENCHMARK(BM_BuildLayout_Cave);

// Every block of a 64 x 64 tile level with 4 cells per tile built by first questions.
void BM_BuildAllBlockCollision(benchmark::State& state)
{
    std::string text = readAsset("Areas/Fenwood.ara");
    AreaResource area(8, 8);
    area.parse(text.data(), int(text.size()), "Areas/Fenwood.ara");
    BlockLayoutSettings settings = starterSettings(RandomLevelGenerator::Normal, 0);
    settings.seed = 5;
    BlockLayout layout;
    layout.build(&area, settings);
    ShaderKeywords::create();
    std::string shaders = readAsset("Shaders/GroundFenwood.sdr");
    ShaderKeywords::instance()->parse(shaders.data(), int(shaders.size()));
    CollisionGridSize size;
    size.cellsPerTile = 4;
    size.blockTileWidth = 8;
    size.blockTileHeight = 8;
    size.blocksPerRow = 8;
    size.blocksPerColumn = 8;
    int bytes = 0;
    for (auto _ : state) {
        CollisionGrid grid;
        grid.setUp(size);
        for (int by = 0; by < 8; ++by)
            for (int bx = 0; bx < 8; ++bx)
                benchmark::DoNotOptimize(grid.isCellBlocked(layout, bx * 32 + 5, by * 32 + 5));
        bytes = grid.getMemoryBytes();
    }
    ShaderKeywords::destroy();
    state.counters["gridBytes"] = bytes;
    state.counters["layoutBytes"] = double(layout.getGrid().size() * sizeof(int) + layout.getUseCounts().size() * sizeof(int) +
                                           size_t(layout.getReachBits().size() + 7) / 8);
}
BENCHMARK(BM_BuildAllBlockCollision);

}
