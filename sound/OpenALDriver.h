#pragma once
// The sound driver on OpenAL, decoding Ogg Vorbis through vorbisfile.
// The resource loader thread makes and deletes buffers and stream handles
// while the main thread plays: every operation holds one lock, so each
// error check reports its own call.

#include <deque>
#include <vector>

#include "foundation/Position.h"
#include "sound/SoundDriver.h"

class CriticalSection;
struct OpenALChannel;

class OpenALDriver : public SoundDriver {
public:
    static constexpr int maxSources = 256;
    static constexpr int transferSize = 44100;
    static constexpr int streamBuffers = 4;
    static constexpr int rawBuffers = 16;

    OpenALDriver();
    ~OpenALDriver() override;

    bool open(int deviceChoice) override;
    void close() override;
    int getNumChannels() override;
    int getNumPlaying() override;
    void updateStreams() override;
    void setMasterVolume(float gain) override;
    void setListener(const Position3& position) override;
    void closeStream(int channel, SoundStream* stream) override;
    void stop(int channel) override;
    void setVolume(int channel, float gain) override;
    void setPosition(int channel, const Position3& position) override;
    void setMinDistance(int channel, float minDistance, float maxDistance) override;
    void setPitch(int channel, int frequency, float pitch) override;
    bool isPlaying(int channel) override;
    void setLooping(int channel, bool loop) override;
    void setStreamLooping(int channel, SoundStream* stream, bool loop) override;
    SoundBuffer createBuffer(const void* fileData, int fileSize, const WavInfo& info) override;
    SoundStream* createSoundHandle(const char* data, int length) override;
    void play(int channel, SoundBuffer buffer) override;
    void playStream(int channel, SoundStream* stream) override;
    void deleteBuffer(SoundBuffer buffer) override;
    void deleteSoundHandle(SoundStream* stream) override;
    bool pause(int channel) override;
    bool resume(int channel) override;
    int startRawStream(int channel, int channels, int rate) override;
    bool hasFreeStreamBuffer(int channel) override;
    int queueRawData(int channel, const int16_t* samples, int frames) override;
    float getPlayOffset(int channel) override;
    void releaseStream(int channel) override;

    // Logs the pending OpenAL error by name; false when there was one.
    static bool checkError();
    // Buffers alive that this driver generated (sample buffers and stream buffers).
    int getLiveBufferCount() const { return liveBuffers_; }

private:
    OpenALChannel* record(int channel);
    int countSources();
    unsigned takeBuffer();
    void releaseStreamLocked(OpenALChannel& channel);
    int readPcm(OpenALChannel& channel);
    void toListenerSpace(const Position3& position, float out[3]) const;

    void* device_ = nullptr;
    void* context_ = nullptr;
    std::vector<OpenALChannel*> channels_;
    std::vector<char> transfer_;
    std::deque<unsigned> freeBuffers_;
    Position3 reference_;
    CriticalSection* lock_ = nullptr;
    int liveBuffers_ = 0;
};
