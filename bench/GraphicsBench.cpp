// One frame with nothing in the scene, drawn through the real GL table in a
// real 1024 by 768 window: the floor under every later frame. Needs a display
// (run under xvfb-run for Mesa's software renderer).

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "platform/linux/SdlGraphicsSystem.h"

static void BM_DrawEmptyFrame(benchmark::State& state)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no display");
        return;
    }
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    UserVarSystemBase::install(new UserVarSystemBase());
    CommandSystem::create();
    GraphicsSystem::setInstance(new SdlGraphicsSystem());
    GraphicsSystem* graphics = GraphicsSystem::instance();
    graphics->registerCommands();
    UserVarSystemBase::instance()->setString("r_width", "1024");
    UserVarSystemBase::instance()->setString("r_height", "768");
    // The swap must not wait for a monitor.
    UserVarSystemBase::instance()->setString("monitorSync", "0");
    graphics->initGL(nullptr);
    if (!graphics->isInitialised()) {
        state.SkipWithError("no window");
    } else {
        for (auto _ : state)
            graphics->drawFrame(0.016f);
        state.counters["frames"] = double(graphics->getFrameNumber());
    }
    graphics->shutDown();
    GraphicsSystem::destroyInstance();
    CommandSystem::destroy();
    UserVarSystemBase::destroy();
    PlatformSystem::destroyInstance();
}
BENCHMARK(BM_DrawEmptyFrame)->Unit(benchmark::kMillisecond);
