// Speed of local path finding in its worst cases: an open field whose goal is
// walled in just out of reach (the search runs to its expansion limit), a
// maze, and reach searches among a crowd of 1,400 on one cell. Each search
// also counts the allocations it makes, which should be none. Under callgrind
// (--instr-atstart=no) only the timed searches are counted.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "AllocationCounter.h"
#include "foundation/Geometry.h"
#include "world/PathFinder.h"

namespace {

// A square of one-unit cells around (100, 100) on level 0.
class BenchWorld : public CollisionWorld {
public:
    static constexpr int size = 200;

    BenchWorld() : solid(size * size, 0)
    {
        worldGrid().setCell(1.0f, 1.0f, 0.0f);
        worldGrid().levelWidth = float(size);
        worldGrid().levelHeight = float(size);
        CollisionWorld::install(this);
    }
    ~BenchWorld() override { CollisionWorld::install(nullptr); }

    bool isLevelLoaded(int level) const override { return level == 0; }
    bool isPositionBlocked(const Position& position) const override
    {
        int x = int(std::floor(position.x + 0.5f));
        int y = int(std::floor(position.y + 0.5f));
        return x < 0 || y < 0 || x >= size || y >= size || solid[size_t(x + y * size)] != 0;
    }
    void set(int x, int y) { solid[size_t(x + y * size)] = 1; }

    std::vector<char> solid;
};

class BenchMover : public PathEntity {
public:
    BenchMover(float x = 100.0f, float y = 100.0f, float radius = 0.4f) : place(0, Vector2(x, y)), radius(radius) {}
    float getRadius() const override { return radius; }
    Position getGridPosition() const override { return place; }
    bool passesThrough() const override { return false; }
    bool isDead() const override { return false; }
    void addCollidingEntities(CollisionMap& map, float, float, int) const override
    {
        for (const PathEntity* other : near)
            map.addObstacle(other);
    }

    Position place;
    float radius;
    std::vector<const PathEntity*> near;
};

void runSearches(benchmark::State& state, BenchWorld& world, const Vector2& goal, bool expectFound)
{
    (void)world;
    auto finder = std::make_unique<PathFinder>();
    BenchMover mover;
    PathFinder::Path path{};
    Position best;
    Position from = mover.getGridPosition();
    Position to = from + goal;
    long allocations = 0;
    int expansions = 0;
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        long before = allocationsSoFar();
        bool found = finder->findPathTo(&mover, from, to, nullptr, 1, &path, &best);
        allocations += allocationsSoFar() - before;
        expansions = finder->getExpansionCount();
        if (found != expectFound)
            state.SkipWithError("unexpected search result");
        benchmark::DoNotOptimize(path);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    state.counters["expansions"] = expansions;
    state.counters["allocsPerSearch"] = double(allocations) / double(state.iterations());
    state.counters["steps"] = expectFound ? path[0] : 0;
}

// Open ground; the goal 20 cells east is free but ringed by walls two cells out.
void BM_FindPath_OpenFieldOutOfReach(benchmark::State& state)
{
    BenchWorld world;
    for (int i = -2; i <= 2; ++i) {
        world.set(120 + i, 98);
        world.set(120 + i, 102);
        world.set(118, 100 + i);
        world.set(122, 100 + i);
    }
    runSearches(state, world, Vector2(20.0f, 0.0f), false);
}
BENCHMARK(BM_FindPath_OpenFieldOutOfReach);

// A maze of one-cell corridors over the whole window, carved by a seeded
// depth-first walk; the goal is a far corner of it.
void BM_FindPath_Maze(benchmark::State& state)
{
    BenchWorld world;
    for (int y = 74; y <= 126; ++y)
        for (int x = 74; x <= 126; ++x)
            world.set(x, y);
    // Rooms at odd offsets from (76, 76): 25 x 25 of them, the mover's cell (100, 100) among them.
    const int rooms = 25;
    std::vector<char> visited(rooms * rooms, 0);
    std::vector<int> stack{12 + 12 * rooms};
    visited[size_t(stack.back())] = 1;
    uint32_t seed = 12345;
    auto clearRoom = [&](int room) {
        world.solid[size_t(76 + 2 * (room % rooms) + (76 + 2 * (room / rooms)) * BenchWorld::size)] = 0;
    };
    clearRoom(stack.back());
    while (!stack.empty()) {
        int room = stack.back();
        int rx = room % rooms;
        int ry = room / rooms;
        int options[4];
        int count = 0;
        const int dx[4] = {1, -1, 0, 0};
        const int dy[4] = {0, 0, 1, -1};
        for (int d = 0; d < 4; ++d) {
            int nx = rx + dx[d];
            int ny = ry + dy[d];
            if (nx >= 0 && ny >= 0 && nx < rooms && ny < rooms && !visited[size_t(nx + ny * rooms)])
                options[count++] = d;
        }
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        seed = seed * 1664525u + 1013904223u;
        int d = options[(seed >> 16) % uint32_t(count)];
        int next = (rx + dx[d]) + (ry + dy[d]) * rooms;
        visited[size_t(next)] = 1;
        world.solid[size_t(76 + 2 * rx + dx[d] + (76 + 2 * ry + dy[d]) * BenchWorld::size)] = 0;
        clearRoom(next);
        stack.push_back(next);
    }
    runSearches(state, world, Vector2(24.0f, 24.0f), false);
}
BENCHMARK(BM_FindPath_Maze);

// A living target 8 cells east amid 1,400 others spread over one cell: on its
// own cell (argument 0: the cell next to it is in reach), with large ones
// there that close off every cell in reach (1), or between it and the mover (2).
void BM_CanReach_Crowd(benchmark::State& state)
{
    BenchWorld world;
    const int layout = int(state.range(0));
    const float crowdX = layout == 2 ? 104.0f : 108.0f;
    const float crowdRadius = layout == 1 ? 2.5f : 0.5f;
    std::vector<BenchMover> crowd;
    crowd.reserve(1400);
    for (int i = 0; i < 1400; ++i)
        crowd.emplace_back(crowdX - 0.45f + 0.025f * float(i % 37), 99.55f + 0.025f * float(i / 37), crowdRadius);
    BenchMover mover(100.0f, 100.0f, 0.5f);
    for (const BenchMover& other : crowd)
        mover.near.push_back(&other);
    BenchMover target(108.0f, 100.0f, 0.5f);
    auto finder = std::make_unique<PathFinder>();
    long allocations = 0;
    bool found = false;
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        long before = allocationsSoFar();
        found = finder->canReach(&mover, mover.place, target.place, &target, 1);
        allocations += allocationsSoFar() - before;
        benchmark::DoNotOptimize(found);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    state.counters["found"] = found ? 1 : 0;
    state.counters["expansions"] = finder->getExpansionCount();
    state.counters["allocsPerSearch"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_CanReach_Crowd)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}
