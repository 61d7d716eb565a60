/*
 * SoundFixture builds what the sound system needs for each test, with FakeDriver below it and
 * FakeHost beside it. A test writes a file with asset(), loads it with load(), plays it through
 * sound, changes a field of host, calls sound->update() and reads from driver what arrived. Time
 * stands still until the test moves host.clock, so fades give exact values. The log lines and the
 * set of live buffers are guarded by locks, but the channel records are not.
 */
#pragma once
// A sound system over a recording driver, with the client's side played by
// the test: the clock, the pause, the listener and which entities exist.
// Sounds load through the real resource manager from a temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "sound/SoundResources.h"
#include "sound/SoundSystem.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/foundation/FileTestSupport.h"

namespace soundtest {

// Lines from both threads, kept under a lock.
class SharedLog : public LogSystemBase {
public:
    void print(const String& text) override { add(text); }
    void printDeveloper(const String& text) override { add(text); }
    void printWarning(const String& text) override { add(text); }
    void printError(const String& text) override { add(text); }
    // Counts the lines that contain the text, not how often it occurs, so a line holding it twice
    // counts once. A match at index 0 counts too, hence >= 0.
    int count(const std::string& part)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        int n = 0;
        for (const String& line : lines_)
            n += line.find(part.c_str()) >= 0;
        return n;
    }

private:
    // All four print levels end in one list, so count() cannot tell a warning from an ordinary
    // line.
    void add(const String& text)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(text);
    }
    std::mutex mutex_;
    std::vector<String> lines_;
};

// What reached the driver, channel by channel.
struct DriverChannel {
    bool playing = false;
    bool looping = false;
    // No gain is negative, so -1 shows that no volume has reached this channel, which 0 could not.
    float volume = -1.0f;
    float pitch = 0.0f;
    float minDistance = 0.0f;
    Position3 position;
    SoundBuffer buffer = 0;
    SoundStream* stream = nullptr;
    // Counts the starts of buffers and of streams together. Stopping does not reset it, so a
    // replaced sound shows as 2.
    int plays = 0;
};

// No time passes in this driver. A started sound keeps playing set until a stopping call or the
// test itself clears it.
class FakeDriver : public SoundDriver {
public:
    // The count is only remembered here; the channel records appear in open().
    explicit FakeDriver(int channels, bool opens = true) : channelCount_(channels), opens_(opens) {}

    // A refused open leaves the list empty, so getNumChannels() then answers 0. A successful one
    // starts with fresh records.
    bool open(int) override
    {
        if (opens_)
            channels.assign(size_t(channelCount_), DriverChannel());
        return opens_;
    }
    void close() override { channels.clear(); }
    int getNumChannels() override { return int(channels.size()); }
    int getNumPlaying() override { return 0; }
    void updateStreams() override { ++streamUpdates; }
    void setMasterVolume(float gain) override { master = gain; }
    void setListener(const Position3& position) override { listener = position; }
    // Only forgets the stream. The object itself is freed by deleteSoundHandle.
    void closeStream(int c, SoundStream*) override
    {
        at(c).playing = false;
        at(c).stream = nullptr;
    }
    void stop(int c) override { at(c).playing = false; }
    void setVolume(int c, float gain) override
    {
        at(c).volume = gain;
        // Counts every call, also one that sets the gain the channel already has.
        ++volumeCalls;
    }
    void setPosition(int c, const Position3& p) override { at(c).position = p; }
    void setMinDistance(int c, float minDistance, float) override { at(c).minDistance = minDistance; }
    void setPitch(int c, int, float pitch) override { at(c).pitch = pitch; }
    bool isPlaying(int c) override { return at(c).playing; }
    void setLooping(int c, bool loop) override { at(c).looping = loop; }
    void setStreamLooping(int c, SoundStream*, bool loop) override { at(c).looping = loop; }
    // Accepts one or two channels with 8 or 16 bits and answers 0 for any other format. The number
    // is raised before use, so the first buffer is 1, and a number is not given out again after
    // its buffer is deleted.
    SoundBuffer createBuffer(const void*, int, const WavInfo& info) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if ((info.channels != 1 && info.channels != 2) || (info.bitsPerSample != 8 && info.bitsPerSample != 16))
            return 0;
        live.insert(++lastBuffer);
        return lastBuffer;
    }
    // The stream is allocated here and has to come back through deleteSoundHandle.
    SoundStream* createSoundHandle(const char* data, int length) override { return new SoundStream{data, length}; }
    void play(int c, SoundBuffer buffer) override
    {
        at(c).playing = true;
        at(c).buffer = buffer;
        ++at(c).plays;
    }
    void playStream(int c, SoundStream* stream) override
    {
        at(c).playing = true;
        at(c).stream = stream;
        ++at(c).plays;
    }
    void deleteBuffer(SoundBuffer buffer) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Erasing a number that is not in the set, 0 included, changes nothing.
        live.erase(buffer);
    }
    void deleteSoundHandle(SoundStream* stream) override { delete stream; }
    bool pause(int) override { return true; }
    bool resume(int) override { return true; }
    // Answers with the channel it was given and leaves the record alone, so a raw stream does not
    // show in playing or plays.
    int startRawStream(int c, int, int) override { return c; }
    bool hasFreeStreamBuffer(int) override { return true; }
    int queueRawData(int, const int16_t*, int frames) override { return frames; }
    float getPlayOffset(int) override { return 0.5f; }
    void releaseStream(int c) override { at(c).playing = false; }

    // A number out of range gets one static record, so a call for a virtual channel without a real
    // one does not index outside the list. That record is shared by all drivers of the process and
    // keeps what was written to it, so its values say nothing about a single test.
    DriverChannel& at(int c)
    {
        static DriverChannel outside;
        return c >= 0 && c < int(channels.size()) ? channels[size_t(c)] : outside;
    }
    // The buffers created and not yet deleted; a test can compare this before and after a release.
    size_t liveBuffers()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return live.size();
    }

    std::vector<DriverChannel> channels;
    float master = -1.0f;
    Position3 listener;
    int streamUpdates = 0;
    int volumeCalls = 0;

private:
    int channelCount_;
    bool opens_;
    std::mutex mutex_;
    std::set<SoundBuffer> live;
    SoundBuffer lastBuffer = 0;
};

class FakeHost : public SoundHost {
public:
    Position3 getPlayerPosition() override { return player; }
    int getPlayerEntnum() override { return playerNumber; }
    // The place may be null when the caller only asks whether the entity exists. It is not written
    // for an unknown number.
    bool findEntity(int number, Position3* place) override
    {
        auto it = entities.find(number);
        if (it == entities.end())
            return false;
        if (place)
            *place = it->second;
        return true;
    }
    bool isPaused() override { return paused; }
    bool isBusy() override { return busy; }
    bool isApplicationActive() override { return active; }
    double now() override { return clock; }

    Position3 player;
    // The player is not in entities by default, so findEntity(7) is false until a test adds it.
    int playerNumber = 7;
    std::map<int, Position3> entities;
    bool paused = false;
    bool busy = false;
    bool active = true;
    // In seconds. Tests add to it and then call update(), which is when fades move on.
    double clock = 100.0;
};

// A mono 16-bit WAV of n samples at 22050 Hz.
inline std::string wavBytes(int samples, int channels = 1, int bits = 16)
{
    std::string b;
    // Writes the low byte first, as WAV files need. For example, 22050 is 0x5622 and becomes 22 56
    // 00 00 in hex.
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    // The size in bytes: 2205 samples on two channels of 16 bits make 2205 * 2 * 2 = 8820.
    const uint32_t data = uint32_t(samples * channels * (bits / 8));
    b += "RIFF";
    // The RIFF size leaves out its own first 8 bytes. The 36 are 4 for "WAVE", 24 for the format
    // chunk and 8 for the head of the data chunk.
    put(36 + data, 4);
    b += "WAVEfmt ";
    put(16, 4);
    // Format 1 is plain PCM.
    put(1, 2);
    put(uint32_t(channels), 2);
    put(22050, 4);
    // Bytes per second: 22050 * 2 = 44100 for 16-bit mono. The next field is the size of one
    // frame, 2 bytes in that case.
    put(22050u * uint32_t(channels * bits / 8), 4);
    put(uint32_t(channels * bits / 8), 2);
    put(uint32_t(bits), 2);
    b += "data";
    put(data, 4);
    // Each 16-bit sample reads as 0x1010, which is 4112, so the sound is constant but not zero.
    b.append(data, '\x10');
    return b;
}

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override { start(new FakeDriver(8)); }

    // The order matters. The log comes first so that later steps can write to it, the resource
    // manager exists before the sound processors are registered, and s_initSound is set before
    // init() reads it. Derived fixtures call this from their own SetUp to choose another driver or
    // switch sound off.
    void start(SoundDriver* driverToUse, bool soundOn = true)
    {
        // Without a temporary folder this leaves start() with sound still null, which TearDown
        // allows for.
        ASSERT_FALSE(root.path().empty());
        log = new SharedLog();
        LogSystemBase::install(log);
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        quellmoor_test::installAssetFileSystem(root / "Assets");
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        Random::create();
        Random::seed(0, 99);
        ResourceManager::create();
        ResourceManager::instance()->init();
        SoundSystem::create();
        sound = SoundSystem::instance();
        sound->setHost(&host);
        sound->registerProcessors();
        if (!soundOn)
            UserVarSystemBase::instance()->setString("s_initSound", "0");
        driver = dynamic_cast<FakeDriver*>(driverToUse);
        sound->init(driverToUse);
        // When sound is off the pointer is cleared, so a test in that state must not go through
        // driver.
        if (!sound->isEnabled())
            driver = nullptr;
    }

    // Channels stop before the handles are released, so nothing plays from a resource that is
    // going away. The resource manager then goes while the sound system still exists, and the log
    // goes last so that the other steps can still write to it.
    void TearDown() override
    {
        if (!root.path().empty() && sound)
            sound->stopAllChannels();
        for (ResourceHandle& handle : handles)
            handle.release();
        ResourceManager::destroy();
        SoundSystem::destroy();
        Random::destroy();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        FileSystem::destroy();
        PlatformSystem::destroyInstance();
        LogSystemBase::destroy();
    }

    // The name is relative to the Assets folder and is the same one load() takes: "Sounds/a.wav"
    // is written to Assets/Sounds/a.wav.
    void asset(const std::string& name, const std::string& bytes)
    {
        filetest::writeFile(root / ("Assets/" + name), bytes);
    }

    // A loaded handle of the file (kept until the test ends).
    const ResourceHandle& load(const std::string& name)
    {
        handles.emplace_back();
        ResourceManager::instance()->acquireResource(name.c_str(), handles.back());
        // The result is not needed. The call asks for the resource once, so the handle that is
        // returned is a loaded one.
        ResourceManager::instance()->getResource(handles.back());
        return handles.back();
    }

    // Null when the resource is of another type than T.
    template <class T>
    T* resourceOf(const ResourceHandle& handle)
    {
        return dynamic_cast<T*>(ResourceManager::instance()->getResource(handle));
    }

    // The effect channels that play.
    int playingChannels()
    {
        int n = 0;
        // Starts after the music channels, so a playing piece of music is not counted.
        for (int i = SoundSystem::firstEffectChannel; i < SoundSystem::channelCount; ++i)
            if (const VirtualSoundChannel* channel = sound->getChannel(i))
                n += channel->isActive();
        return n;
    }

    void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }

    filetest::TempFolder root;
    SharedLog* log = nullptr;
    SoundSystem* sound = nullptr;
    FakeDriver* driver = nullptr;
    FakeHost host;
    // A deque, because load() returns references into it and adding at the end of a deque does not
    // move the elements. In a vector the references from earlier calls would break when it grows.
    std::deque<ResourceHandle> handles;
};

}  // namespace soundtest
