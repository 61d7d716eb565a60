// One frame of the effect system in steady play: 200 emitters on moving
// entities, each keeping about 50 particles alive (10,000 in all), with
// continuous spawning, gravity, drag-free flight, growth, fading and spin.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/EffectSystem.h"
#include "render/model/ModelProcessors.h"
#include "rules/GameRules.h"
#include "tests/render/model/ModelSystems.h"

namespace {

using quellmoor_test::QuietLog;

// Times one update of the effect system under a steady load. An effect file is written to a
// temporary assets folder, the systems are started on that folder, and one emitter is started on
// each of 200 entities. In each frame the entities move, and the effect system asks
// BenchEnvironment where they are now. Play runs until the particle count has settled before
// timing begins, and the folder is removed at the end.
struct BenchEntity : SafeClass {
    Position3 position;
};

class BenchEnvironment : public EffectEnvironment {
public:
    void getTagTransform(EffectEntity* entity, int, Position3& position, Matrix3x3& orientation) override
    {
        // The cast holds because the effects here are started on BenchEntity objects only. The tag
        // is ignored, so an emitter sits at its entity's own position.
        position = static_cast<BenchEntity*>(entity)->position;
        orientation.setIdentity();
    }
    bool isPaused() override { return false; }
    float getEffectsDetail() override { return 1.0f; }
};

constexpr int emitterCount = 200;
constexpr float frameSeconds = 1.0f / 60.0f;

void BM_UpdateEffects(benchmark::State& state)
{
    // The process number keeps two runs at the same time out of each other's folder.
    const std::filesystem::path assets = std::filesystem::temp_directory_path() /
                                         ("quellmoor-effect-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(assets / "Effects");
    {
        FILE* file = std::fopen((assets / "Effects" / "bench.eff").c_str(), "wb");
        // A rate of 50 a second and an age of one second keep about 50 particles alive for each
        // emitter.
        std::fputs("spawnRate 50\nmaxAge 1.0\nsphere 0.3 0\nvelocity crand 1 crand 1 randRange 2 4\n"
                   "accel 0 0 -3\nscaleRate 0.5\nspin 0.25\nfade\nfadeTime 0.2\nsize 0.4\n",
                   file);
        std::fclose(file);
    }
    quellmoor_test::startModelSystems(new QuietLog(), assets.string());
    registerEffectProcessors();
    EffectSystem::create();
    EffectSystem* effects = EffectSystem::instance();
    BenchEnvironment environment;
    effects->setEnvironment(&environment);

    // Held by pointer so that an entity's address, which startEffect() is given, stays the same
    // while the vector grows.
    std::vector<std::unique_ptr<BenchEntity>> entities;
    for (int i = 0; i < emitterCount; ++i) {
        entities.push_back(std::make_unique<BenchEntity>());
        // A grid of 20 to a row, 4 units apart: entity 45 stands at x 20, y 8.
        entities.back()->position = Position3(0, Vector3(float(i % 20) * 4.0f, float(i / 20) * 4.0f, 0.0f));
        effects->startEffect(entities.back().get(), "bench.eff", "");
    }
    // Two seconds of play: every emitter reaches its steady count and the pools their size.
    for (int frame = 0; frame < 120; ++frame)
        effects->update(frameSeconds);

    long long allocations = 0;
    long long frames = 0;
    for (auto _ : state) {
        // The entities walk, so every emitter's transform changes each frame.
        for (auto& entity : entities)
            entity->position.x += 0.01f;
        const long long before = allocationsSoFar();
        effects->update(frameSeconds);
        allocations += allocationsSoFar() - before;
        ++frames;
    }
    state.counters["particles"] = double(effects->getLiveParticleCount());
    state.counters["emitters"] = double(effects->getEmitters().size());
    state.counters["allocsPerFrame"] = frames ? double(allocations) / double(frames) : 0.0;

    // The effect system goes before the systems it was created on, and while its environment and
    // entities still exist.
    EffectSystem::destroy();
    quellmoor_test::stopModelSystems();
    // With an error code given, a folder that cannot be removed does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(assets, ignored);
}
BENCHMARK(BM_UpdateEffects)->Unit(benchmark::kMicrosecond);

}
