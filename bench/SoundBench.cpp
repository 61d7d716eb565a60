// One frame of the sound system on OpenAL Soft's null output: 64 looping 3-D
// sounds that follow their moving owners, a music stream and a streamed
// ambience, with the listener following the player. Counts the allocations
// of the frame, which should be none once the sounds play.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/AllocationCounter.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "sound/OpenALDriver.h"
#include "sound/SoundSystem.h"
#include "tests/foundation/AssetFileSystem.h"

namespace {

class MovingWorld : public SoundHost {
public:
    Position3 getPlayerPosition() override { return Position3(0, Vector3(100.0f + step * 0.01f, 100.0f, 0.0f)); }
    int getPlayerEntnum() override { return 0; }
    bool findEntity(int number, Position3* place) override
    {
        // The place is optional, and every number is reported as found. Owners stand on a grid
        // eight wide with 3 units between them: number 10 at step 0 is at (106, 103). They drift
        // by the same amount per step as the player, so their offsets from the listener stay
        // constant.
        if (place)
            *place = Position3(0, Vector3(100.0f + float(number % 8) * 3.0f + step * 0.01f,
                                          100.0f + float(number / 8) * 3.0f, 0.0f));
        return true;
    }
    // Simulated time, 16 ms per step, so it does not depend on how fast the frames really run.
    double now() override { return step * 0.016; }

    int step = 0;
};

void BM_SoundFrame(benchmark::State& state)
{
    // The final 0 keeps a value already set in the environment. This has to come before the OpenAL
    // driver is initialised.
    setenv("ALSOFT_DRIVERS", "null", 0);
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    quellmoor_test::installAssetFileSystem(String(QUELLMOOR_SOURCE_DIR) + "/Assets");
    CommandSystem::create();
    UserVarSystemBase::install(new UserVarSystemBase());
    Random::create();
    ResourceManager::create();
    ResourceManager::instance()->init();
    SoundSystem::create();
    SoundSystem* sound = SoundSystem::instance();
    MovingWorld world;
    sound->setHost(&world);
    sound->registerProcessors();
    sound->init(new OpenALDriver());

    ResourceHandle blow, music, wind;
    ResourceManager* resources = ResourceManager::instance();
    resources->acquireResource("Sounds/Creatures/fenHoundPant.wav", blow);
    resources->acquireResource("Sounds/Music/fenwood.ogg", music);
    resources->acquireResource("Sounds/Ambience/fenwoodWind.ogg", wind);
    // Owners start at 1 because 0 is the player's number.
    for (int i = 1; i <= 64; ++i)
        sound->playSound(blow, i, 0, true, Position3(), 0.0f, 0.0f);
    sound->playMusic(music, 0.0f, 1.0f);
    sound->playSound(wind, 0, -2, true, Position3(), 0.0f, 0.0f);
    // Leaves the step at 10 when timing begins.
    for (int i = 0; i < 10; ++i, ++world.step)
        sound->update();

    long long allocated = 0;
    long long frames = 0;
    for (auto _ : state) {
        const long long before = allocationsSoFar();
        sound->update();
        allocated += allocationsSoFar() - before;
        ++frames;
        ++world.step;
    }
    int playing = 0;
    // Counted before the channels are stopped below.
    for (int i = 0; i < SoundSystem::channelCount; ++i)
        playing += sound->getChannel(i)->isActive();
    state.counters["channelsPlaying"] = double(playing);
    state.counters["allocationsPerFrame"] = frames ? double(allocated) / double(frames) : 0.0;

    sound->stopAllChannels();
    // The handles are locals that outlive the teardown, so they are released by hand while the
    // resource manager still exists.
    blow.release();
    music.release();
    wind.release();
    ResourceManager::destroy();
    SoundSystem::destroy();
    Random::destroy();
    UserVarSystemBase::destroy();
    CommandSystem::destroy();
    FileSystem::destroy();
    PlatformSystem::destroyInstance();
}

BENCHMARK(BM_SoundFrame)->Unit(benchmark::kMicrosecond);

}
