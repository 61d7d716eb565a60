// The maps' two costs of a step: the mini map's repaint at zoom 32 (128 x 128
// cells of one texel, 65,536 bytes) when the camera enters a new cell, and
// the world map's uncovering around the player's new cell (151 x 151 points
// at a tile of 4 units, each with a sight test where it could raise a cell).
// The world and the sight test are stand-ins: every level loaded, a cheap
// wall test. The mini map's upload to GL is not part of this measure.

#include <benchmark/benchmark.h>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "ui/MiniMap.h"
#include "ui/WorldMap.h"

namespace {

struct Systems {
    Systems()
    {
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
    }
    ~Systems()
    {
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
    }
};

void BM_MiniMapRebuild(benchmark::State& state)
{
    Systems systems;
    MiniMap::create();
    MiniMap* map = MiniMap::instance();
    map->setTileSize(4.0f);
    map->init();
    UserVarSystemBase::instance()->setString("miniMapZoom", "32");
    MapImage image;
    image.valid = true;
    for (int i = 0; i < 4; ++i)
        image.mip1[i] = uint8_t(60 + i);
    MiniMapQueries q;
    q.resolveCell = [](int level, int&, int&) { return level; };
    q.getCellImage = [&image](int, int, int) { return &image; };
    q.getExplored = [](int, int column, int row) { return ((column + row) & 3) * 0.3f; };
    map->setQueries(q);
    float x = 100.0f;
    for (auto _ : state) {
        x = x > 200.0f ? 100.0f : x + 4.0f;
        map->rebuild(Position(0, Vector2(x, 128.0f)));
        benchmark::DoNotOptimize(map->getPixels()[4]);
    }
    state.counters["cells"] = double(map->getCellsAcross() * map->getCellsAcross());
    MiniMap::destroy();
}
BENCHMARK(BM_MiniMapRebuild)->Unit(benchmark::kMicrosecond);

// range 0: walking where everything is already seen; 1: every step on fresh ground.
void BM_WorldMapUncover(benchmark::State& state)
{
    Systems systems;
    WorldMap::create();
    WorldMap* map = WorldMap::instance();
    map->setGeometry({4.0f, 64, 64});
    WorldMapQueries q;
    q.getWorld = [](int& sizeId, uint32_t& seed, int& levels) {
        sizeId = 1;
        seed = 7u;
        levels = 4;
        return true;
    };
    q.isLevelLoaded = [](int) { return true; };
    q.resolveCell = [](int level, int& column, int& row) {
        return column < 0 || row < 0 || column >= 64 || row >= 64 ? -1 : level;
    };
    q.isVisible = [](const Position& p) { return !(p.x > 150.0f && p.x < 154.0f && p.y > 40.0f); };
    q.getCellColor = [](int, int column, int row, uint8_t rgb[3]) {
        rgb[0] = uint8_t(column);
        rgb[1] = uint8_t(row);
        rgb[2] = 9;
        return true;
    };
    map->setQueries(q);
    const bool fresh = state.range(0) != 0;
    float x = 100.0f;
    map->uncoverAround(Position(0, Vector2(x, 128.0f)));
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            map->reset();
            state.ResumeTiming();
        }
        x = x > 150.0f ? 100.0f : x + 4.0f;
        benchmark::DoNotOptimize(map->uncoverAround(Position(0, Vector2(x, 128.0f))));
    }
    WorldMap::destroy();
}
BENCHMARK(BM_WorldMapUncover)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
