#pragma once
// The audio output device as the sound system sees it: numbered output
// channels (one voice each), a listener and a master gain. A channel plays a
// sample buffer made from a WAV file, an Ogg Vorbis file held in memory and
// decoded while it plays, or a queue of raw 16-bit PCM blocks.

#include <cstdint>

class Position3;

// A WAV file's description, filled by the WAV reader.
struct WavInfo {
    int32_t formatTag = 0;
    int32_t sampleRate = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    // Samples of all channels together.
    int32_t sampleCount = 0;
    const void* samples = nullptr;

    int64_t byteSize() const { return int64_t(bitsPerSample / 8) * sampleCount; }
};

// An Ogg file held in memory by its music resource, read in place.
struct SoundStream {
    const char* data = nullptr;
    int32_t length = 0;
};

using SoundBuffer = uint32_t;

// The sound categories; the category follows what is played.
enum class SoundCategory : int32_t { MonoEffect = 0, StereoEffect = 1, StreamedEffect = 2, Dialog = 3, Music = 4 };

class SoundDriver {
public:
    virtual ~SoundDriver() = default;

    // deviceChoice is s_soundDevice.
    virtual bool open(int deviceChoice) = 0;
    virtual void close() = 0;
    virtual void reservedHook() {}
    virtual int getNumChannels() = 0;
    virtual void onOpened() {}
    virtual void setSpeakerType(int type) { (void)type; }
    virtual float getCpuUsage() { return 0.0f; }
    virtual int getNumPlaying() = 0;
    virtual void updateStreams() = 0;
    virtual void setMasterVolume(float gain) = 0;
    virtual void setListener(const Position3& position) = 0;
    virtual void closeStream(int channel, SoundStream* stream) = 0;
    virtual void stop(int channel) = 0;
    virtual void setVolume(int channel, float gain) = 0;
    virtual void setPosition(int channel, const Position3& position) = 0;
    virtual void setMinDistance(int channel, float minDistance, float maxDistance) = 0;
    virtual void setPitch(int channel, int frequency, float pitch) = 0;
    virtual bool isPlaying(int channel) = 0;
    virtual void setLooping(int channel, bool loop) = 0;
    virtual void setStreamLooping(int channel, SoundStream* stream, bool loop) = 0;
    // 0 for a layout that cannot play.
    virtual SoundBuffer createBuffer(const void* fileData, int fileSize, const WavInfo& info) = 0;
    virtual SoundStream* createSoundHandle(const char* data, int length) = 0;
    // -1: cannot play.
    virtual int getSampleChannel(int realChannel, SoundBuffer buffer)
    {
        (void)buffer;
        return realChannel;
    }
    virtual void play(int channel, SoundBuffer buffer) = 0;
    virtual int getStreamChannel(int realChannel, SoundStream* stream)
    {
        (void)stream;
        return realChannel;
    }
    virtual void playStream(int channel, SoundStream* stream) = 0;
    virtual void deleteBuffer(SoundBuffer buffer) = 0;
    virtual void deleteSoundHandle(SoundStream* stream) = 0;
    virtual bool pause(int channel) = 0;
    virtual bool resume(int channel) = 0;
    // Music: driver channels 0 and 1; every other category: 2 to n-1.
    virtual void getChannelRange(int category, int& first, int& count)
    {
        const int n = getNumChannels();
        first = 0;
        count = 0;
        if (category == int(SoundCategory::Music)) {
            count = n < 2 ? n : 2;
        } else if (category >= 0 && category < int(SoundCategory::Music) && n > 2) {
            first = 2;
            count = n - 2;
        }
    }
    virtual bool canPlayDuplicateStreams() { return true; }
    virtual bool isPositional(int category)
    {
        return category == int(SoundCategory::MonoEffect) || category == int(SoundCategory::StreamedEffect) ||
               category == int(SoundCategory::Dialog);
    }
    virtual int startRawStream(int channel, int channels, int rate) = 0;
    virtual void onRawStreamStarted(int channel) { (void)channel; }
    virtual bool hasFreeStreamBuffer(int channel) = 0;
    virtual int queueRawData(int channel, const int16_t* samples, int frames) = 0;
    virtual float getPlayOffset(int channel) = 0;
    virtual void releaseStream(int channel) = 0;
};
