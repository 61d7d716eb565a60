// Loading every starter model with its skeleton, mesh, tags, skin and
// animations through the resource manager's loader thread, with no window,
// and reading what the server asks of each animation.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/model/ModelProcessors.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "tests/render/model/ModelSystems.h"

namespace {

using quellmoor_test::QuietLog;

// Returns names relative to the assets folder with forward slashes, such as Models/a/b.mdl, the
// form that is passed to loadResource. Their order is whatever the directory walk yields. A
// missing Models folder makes the iterator throw.
std::vector<std::string> starterModels(const std::string& assets)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assets + "/Models"))
        if (entry.path().extension() == ".mdl")
            names.push_back(std::filesystem::relative(entry.path(), assets).generic_string());
    return names;
}

// Processors are registered again for each new manager, once init has run and before anything is
// loaded.
void startManager()
{
    ResourceManager::create();
    ResourceManager::instance()->init();
    registerModelProcessors();
}

void BM_LoadModels(benchmark::State& state)
{
    const std::string assets = std::string(QUELLMOOR_SOURCE_DIR) + "/Assets";
    // Each run makes its own resource manager.
    quellmoor_test::startModelSystems(new QuietLog(), assets, false);

    const std::vector<std::string> names = starterModels(assets);
    int animations = 0;
    for (auto _ : state) {
        // A fresh manager each time: every file is read and checked again.
        state.PauseTiming();
        startManager();
        state.ResumeTiming();
        std::vector<ResourceHandle> handles(names.size());
        float total = 0.0f;
        // Reset on each pass, so the counter reports the animations of one pass and not their sum
        // over the iterations.
        animations = 0;
        // Every load is requested before the first result is asked for, so the queue is filled up
        // front.
        for (size_t i = 0; i < names.size(); ++i)
            handles[i].loadResource(names[i]);
        for (ResourceHandle& handle : handles) {
            // The cast gives null for a missing resource or one of another type; the loop below
            // then makes no pass and that model adds no animations.
            auto* model = dynamic_cast<ModelResource*>(handle.getResource());
            for (int a = 0; model && a < model->getNumAnimations(); ++a) {
                const Animation* animation = model->getAnimation(a);
                total += animation->getDuration() + animation->getMoveSpeed();
                ++animations;
            }
        }
        benchmark::DoNotOptimize(total);
        state.PauseTiming();
        // The handles go while their manager still exists, and both steps stay outside the timing.
        handles.clear();
        ResourceManager::destroy();
        state.ResumeTiming();
    }
    state.counters["models"] = double(names.size());
    state.counters["animations"] = double(animations);

    quellmoor_test::stopModelSystems();
}
BENCHMARK(BM_LoadModels)->Unit(benchmark::kMillisecond);

}
