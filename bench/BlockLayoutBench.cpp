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

// Reads the whole file in binary mode, so the bytes reach the parsers unchanged. A file that
// cannot be opened gives an empty string.
std::string readAsset(const std::string& name)
{
    std::ifstream in(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Settings for an 8 x 8 grid of blocks with a bottleneck at position 3 on side 0. The seed is left
// to the caller, because the layout cases change it on every pass.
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

// Parses the block file once, outside the timing, and then builds a new layout from it on each
// pass. The time includes constructing and destroying the BlockLayout.
void layoutBench(benchmark::State& state, const char* file, RandomLevelGenerator generator, int minBlocks)
{
    std::string text = readAsset(file);
    AreaResource area(8, 8);
    area.parse(text.data(), int(text.size()), file);
    BlockLayoutSettings settings = starterSettings(generator, minBlocks);
    uint32_t seed = 1;
    for (auto _ : state) {
        // A new seed each pass spreads the time over many different layouts instead of one lucky
        // or unlucky one. Counting from 1 makes every run go through the same sequence.
        settings.seed = seed++;
        BlockLayout layout;
        layout.build(&area, settings);
        benchmark::DoNotOptimize(layout.getGrid().data());
    }
}

void BM_BuildLayout_Normal(benchmark::State& state)
{
    layoutBench(state, "Levels/Fenwood.ara", RandomLevelGenerator::Normal, 0);
}
BENCHMARK(BM_BuildLayout_Normal);

void BM_BuildLayout_Cave(benchmark::State& state)
{
    layoutBench(state, "Levels/HollowCaves.ara", RandomLevelGenerator::Cave, 12);
}
BENCHMARK(BM_BuildLayout_Cave);

// A block file of 10,000 one-tile blocks, their sides drawn from three edge
// kinds, laid out by the Normal generator on an 8 x 8 grid: the cost of a
// level should grow with the blocks once, not once per cell.
void BM_BuildLayout_ManyBlocks(benchmark::State& state)
{
    const char* edges[] = {"levelEdgeClosed", "closed", "passage", "ground"};
    std::string text = "1\nTextures/Ground/grass.sdr\n4\n";
    for (const char* edge : edges)
        text += std::string(edge) + "\n";
    text += "0\n";
    // A fixed start value, so the generated block file is the same each time the case runs.
    uint32_t draw = 7;
    auto next = [&draw]() {
        // Unsigned arithmetic wraps at 32 bits by definition. The low bits of such a generator
        // repeat after a short period, so the lowest 8 are dropped before the remainder is taken.
        // From 7 the state becomes 1025555898, shifted 4006077, and the first draw is 1.
        draw = draw * 1664525u + 1013904223u;
        return int((draw >> 8) % 4u);
    };
    const int blocks = int(state.range(0));
    // Each block gets four drawn numbers from 0 to 3, matching the four names in edges. A fifth
    // name would need a change to the remainder in next() and to the 4 in the header.
    for (int i = 0; i < blocks; ++i)
        text += "block b 1 15\n{\n0\n" + std::to_string(next()) + " " + std::to_string(next()) + " " +
                std::to_string(next()) + " " + std::to_string(next()) + "\n}\n";
    AreaResource area(1, 1);
    area.parse(text.data(), int(text.size()), "many.ara");
    BlockLayoutSettings settings = starterSettings(RandomLevelGenerator::Normal, 0);
    uint32_t seed = 1;
    for (auto _ : state) {
        settings.seed = seed++;
        BlockLayout layout;
        layout.build(&area, settings);
        benchmark::DoNotOptimize(layout.getGrid().data());
    }
}
BENCHMARK(BM_BuildLayout_ManyBlocks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every block of a 64 x 64 tile level with 4 cells per tile built by first questions.
void BM_BuildAllBlockCollision(benchmark::State& state)
{
    std::string text = readAsset("Levels/Fenwood.ara");
    AreaResource area(8, 8);
    area.parse(text.data(), int(text.size()), "Levels/Fenwood.ara");
    BlockLayoutSettings settings = starterSettings(RandomLevelGenerator::Normal, 0);
    // One fixed layout serves all passes, so only the collision work is timed.
    settings.seed = 5;
    BlockLayout layout;
    layout.build(&area, settings);
    // The keywords are a global instance that must exist before the shader text is parsed into it.
    // It is destroyed after the loop, so a repeated run of this function can create it again.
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
        // A fresh grid each pass, since a grid that had already answered would have its blocks
        // built.
        CollisionGrid grid;
        grid.setUp(size);
        // A block is 8 tiles of 4 cells, so 32 cells wide. One question per block, 5 cells in from
        // its corner, is enough: block 7, 0 is asked at cell 229, 5.
        for (int by = 0; by < 8; ++by)
            for (int bx = 0; bx < 8; ++bx)
                benchmark::DoNotOptimize(grid.isCellBlocked(layout, bx * 32 + 5, by * 32 + 5));
        // Read after the last question, when all 64 blocks have been asked about.
        bytes = grid.getMemoryBytes();
    }
    ShaderKeywords::destroy();
    state.counters["gridBytes"] = bytes;
    // The reach bits are counted as packed bits rounded up to whole bytes: 65 bits make (65 + 7) /
    // 8 = 9 bytes.
    state.counters["layoutBytes"] = double(layout.getGrid().size() * sizeof(int) +
                                           layout.getUseCounts().size() * sizeof(int) +
                                           size_t(layout.getReachBits().size() + 7) / 8);
}
BENCHMARK(BM_BuildAllBlockCollision);

}
