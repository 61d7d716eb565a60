#pragma once
// The timing loop of a frame case: the frame runs once per iteration, and
// the case reports how many allocations a frame made on average (a steady
// frame should make none).

#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"

template <typename Frame>
void timeFrames(benchmark::State& state, Frame&& frame)
{
    long long allocated = 0;
    long long frames = 0;
    for (auto _ : state) {
        const long long before = allocationsSoFar();
        frame();
        allocated += allocationsSoFar() - before;
        ++frames;
    }
    state.counters["allocationsPerFrame"] = frames ? double(allocated) / double(frames) : 0.0;
}
