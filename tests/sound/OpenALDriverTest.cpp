// The OpenAL driver on OpenAL Soft's null output (ALSOFT_DRIVERS=null):
// opening, sample layouts, streams and raw blocks, and the loader thread
// making and deleting buffers while sounds start and stop.

#include <AL/alc.h>
#include <AL/efx.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "sound/OpenALDriver.h"
#include "tests/TestPaths.h"
#include "tests/sound/SoundTestSupport.h"

using namespace soundtest;

namespace {

// Runs the sound system on the real driver. The tests keep a pointer to it for questions the sound
// system does not answer, such as how many buffers are alive.
class OpenALDriverTest : public SoundFixture {
protected:
    void SetUp() override
    {
        // The tests' own output: nothing is heard, the mixer still runs.
        setenv("ALSOFT_DRIVERS", "null", 0);
        // The variable has to be set before this point, since OpenAL Soft reads it when it starts
        // up. The last argument of setenv leaves a value from the caller's environment in force.
        al = new OpenALDriver();
        start(al);
        ASSERT_TRUE(sound->isEnabled()) << "OpenAL Soft's null output opens everywhere";
    }

    OpenALDriver* al = nullptr;
};

std::string committedOgg()
{
    return filetest::readFile(std::string(quellmoor_test::sourceDir()) + "/Assets/Sounds/levelUp.ogg");
}

TEST_F(OpenALDriverTest, OpensWithSourcesAndRefusesLayoutsItCannotPlay)
{
    EXPECT_GE(al->getNumChannels(), 4);
    EXPECT_LE(al->getNumChannels(), OpenALDriver::maxSources);
    EXPECT_EQ(log->count("Using "), 1);
    // 400 bytes hold 100 samples of two channels at 16 bits, the largest layout here that plays.
    const std::vector<char> samples(400, 0);
    struct Layout {
        int channels, bits;
        bool plays;
    };
    for (const Layout& l : {Layout{1, 8, true}, Layout{1, 16, true}, Layout{2, 8, true}, Layout{2, 16, true},
                            Layout{3, 16, false}, Layout{1, 24, false}, Layout{60000, 16, false}}) {
        WavInfo info;
        info.channels = l.channels;
        info.bitsPerSample = l.bits;
        info.sampleRate = 22050;
        info.sampleCount = 100;
        info.samples = samples.data();
        const SoundBuffer buffer = al->createBuffer(samples.data(), int(samples.size()), info);
        EXPECT_EQ(buffer != 0, l.plays) << l.channels << " x " << l.bits;
        // Refused layouts gave buffer 0, which is passed here as well: deleting it must neither
        // fail nor upset the live count checked below.
        al->deleteBuffer(buffer);
    }
    EXPECT_EQ(al->getLiveBufferCount(), 0);
    EXPECT_EQ(log->count("AL_"), 0) << "no OpenAL call failed";
}

TEST_F(OpenALDriverTest, AsksForNoEffectSendsAndKeepsEverySource)
{
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    // Starts at -1 so that a failed query cannot pass for the expected 0.
    ALCint sends = -1;
    alcGetIntegerv(alcGetContextsDevice(context), ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    EXPECT_EQ(sends, 0) << "no effect slots are made: send state in every voice would be memory for nothing";
    EXPECT_EQ(al->getNumChannels(), OpenALDriver::maxSources) << "every channel the sound system can fill has a source";
}

TEST_F(OpenALDriverTest, AStreamPlaysLoopsAndGivesItsBuffersBack)
{
    asset("Sounds/Music/a.ogg", committedOgg());
    // A fade of 0 seconds lets the music count as playing straight away, and the same in stopMusic
    // ends it at once. Music runs on driver channel 0.
    sound->playMusic(load("Sounds/Music/a.ogg"), 0.0f, 1.0f);
    EXPECT_TRUE(al->isPlaying(0));
    for (int i = 0; i < 5; ++i)
        sound->update();
    EXPECT_TRUE(al->isPlaying(0)) << "music loops";
    sound->stopMusic(0.0f);
    EXPECT_FALSE(al->isPlaying(0));
    EXPECT_EQ(log->count("AL_"), 0);
}

TEST_F(OpenALDriverTest, RawBlocksQueueUpToSixteen)
{
    const int channel = sound->openRawStream(1, 22050);
    ASSERT_GE(channel, 0);
    const std::vector<int16_t> block(22050, 0);
    // An empty block is accepted as 0 samples and takes none of the sixteen places; the count
    // below starts after it.
    EXPECT_EQ(sound->queueRawAudio(channel, block.data(), 0), 0);
    int queued = 0;
    // A block is 22050 samples at 22050 a second, so one second long. The loop may go to 20, above
    // the driver's own limit, so it is the driver that ends it.
    while (queued < 20 && sound->queueRawAudio(channel, block.data(), 22050) == 22050)
        ++queued;
    EXPECT_EQ(queued, OpenALDriver::rawBuffers) << "a second each: none is finished yet";
    EXPECT_FALSE(sound->hasFreeRawBuffer(channel));
    EXPECT_LT(sound->getRawPlayOffset(channel), 1.0f);
    sound->releaseRawStream(channel);
    // Starting with five channels still returns the channel asked for; the refusal shows only when
    // data is queued, which takes 0 samples.
    EXPECT_EQ(al->startRawStream(3, 5, 22050), 3);
    EXPECT_EQ(al->queueRawData(3, block.data(), 10), 0) << "five channels have no format";
    EXPECT_EQ(log->count("AL_"), 0);
}

TEST_F(OpenALDriverTest, LoadingAndReleasingWhileSoundsPlayLeaksNoBuffer)
{
    constexpr int files = 200;
    for (int i = 0; i < files; ++i)
        asset("Sounds/Stress/s" + std::to_string(i) + ".wav", wavBytes(200 + i));
    // Every released sound unloads at once on the loader thread.
    ResourceManager* manager = ResourceManager::instance();
    // The reported use is a constant 1 << 30 against a limit of 1, so memory looks short the whole
    // time and nothing released is kept for later.
    manager->setMemoryUseQuery([]() -> uint64_t { return 1u << 30; });
    manager->setMemoryLimit(1);
    // A deque leaves its other elements where they are when one is added at the back or removed
    // from the front, so a handle given to the manager does not move.
    std::deque<ResourceHandle> held;
    for (int i = 0; i < files; ++i) {
        held.emplace_back();
        manager->acquireResource(("Sounds/Stress/s" + std::to_string(i) + ".wav").c_str(), held.back());
        // 64 sounds start and stop among those loaded so far.
        if (i % 4 == 3) {
            // The index wraps round the handles held, so the same sounds start several times over,
            // looping and not looping in turn. With 200 files this round runs 50 times.
            for (int n = 0; n < 64; ++n)
                sound->playSound(held[size_t(n) % held.size()], -1, 0, n % 2 == 0, Position3(), 0.0f, 0.0f);
            sound->update();
            sound->stopAllChannels();
        }
        // At most 16 handles stay held, so older buffers are deleted while new ones are made.
        if (held.size() > 16) {
            held.front().release();
            held.pop_front();
        }
    }
    sound->stopAllChannels();
    held.clear();
    // The order matters: sounds stop, handles are let go, and then the loader thread ends.
    // Counting buffers while it still ran would race with its deletions.
    manager->stopLoaderThread();
    EXPECT_EQ(al->getLiveBufferCount(), 0);
    EXPECT_EQ(log->count("AL_"), 0);
}

}  // namespace
