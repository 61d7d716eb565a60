// One rebuild of the line-of-sight grid pair around the player: rays to all
// 192 border cells of the 49 by 49 grid, each step tested against the
// world's sight cells and against 100 sight-blocking entities scattered over
// the grid. The world's cells are a stand-in: a few short walls.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "client/VisibilityGrid.h"

namespace {

void BM_VisibilityGrid(benchmark::State& state)
{
    const float cell = 8.0f;
    const Position centre(0, Vector2(400.0f, 400.0f));
    Array<SightBlocker> blockers;
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < int(state.range(0)); ++i) {
        const float dx = float(int(next() % 49u) - 24) * cell;
        const float dy = float(int(next() % 49u) - 24) * cell;
        blockers.push_back(SightBlocker{Position(0, Vector2(centre.x + dx, centre.y + dy)), 0.5f * cell});
    }
    // Short walls on a few rows and columns of the grid.
    const visibility_grid::CellTest walls = [&centre, cell](const Position& p) {
        const int column = int((p.x - centre.x) / cell + 24.5f);
        const int row = int((p.y - centre.y) / cell + 24.5f);
        return (column == 10 && row > 5 && row < 20) || (row == 36 && column > 20 && column < 40);
    };
    Array<bool> strict;
    Array<bool> lenient;
    for (auto _ : state) {
        visibility_grid::build(centre, cell, blockers, walls, strict, lenient);
        benchmark::DoNotOptimize(strict);
        benchmark::DoNotOptimize(lenient);
    }
    int shadowed = 0;
    for (bool dark : strict)
        shadowed += dark ? 1 : 0;
    state.counters["shadowed"] = double(shadowed);
}

}  // namespace

BENCHMARK(BM_VisibilityGrid)->Arg(100)->Unit(benchmark::kMicrosecond);
