#pragma once
// Sound files as resources: WAV samples, Ogg Vorbis files streamed from
// memory, and .snd banks that pick one of several sounds with distance,
// volume and pitch rules.

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "sound/SoundDriver.h"

// Reads a WAV file's description; every read stays inside the bytes. False
// (and info empty) when the RIFF, WAVE, "fmt " or "data" parts are not found.
bool readWav(const char* data, int size, WavInfo& info);

class BaseSoundResource : public Resource {
public:
    // A placeholder for a missing file plays as silence.
    bool isPlaceholder() const { return placeholder_; }

protected:
    bool placeholder_ = false;
};

class SoundResource : public BaseSoundResource {
public:
    ~SoundResource() override;
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    static Resource* createMissing(const String& fileName);

    int getSampleCount() const { return sampleCount_; }
    int getBitsPerSample() const { return bitsPerSample_; }
    int getSampleRate() const { return sampleRate_; }
    bool isStereo() const { return stereo_; }
    SoundBuffer getBuffer() const { return buffer_; }

protected:
    int32_t sampleCount_ = 0;
    int32_t bitsPerSample_ = 0;
    int32_t sampleRate_ = 0;
    bool stereo_ = false;
    SoundBuffer buffer_ = 0;
};

class MusicResource : public SoundResource {
public:
    ~MusicResource() override;
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    static Resource* createMissing(const String& fileName);
    static void registerProcessor();

    SoundStream* getStream() const { return stream_; }

private:
    SoundStream* stream_ = nullptr;
};

class SoundBankResource : public BaseSoundResource {
public:
    ~SoundBankResource() override;
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    static Resource* createMissing(const String& fileName);
    void parse(const char* text, int size);

    float getMinDist() const { return minDist_; }
    float getMaxDist() const { return maxDist_; }
    // Varied at random by their variations (random stream 0).
    float getVolume() const;
    float getPitch() const;
    // A handle at a random index; -1 when the bank names no sound.
    const ResourceHandle& pickSound() const;
    bool playsDuringPause() const { return playDuringPause_; }
    int getMaxCount() const { return maxCount_; }
    int getMaxCountStartedAtOnce() const { return maxCountStartedAtOnce_; }
    int getSoundCount() const { return int(sounds_.size()); }

private:
    float minDist_ = 64.0f;
    float maxDist_ = 10000.0f;
    float volume_ = 1.0f;
    float volumeVariation_ = 0.0f;
    float pitch_ = 1.0f;
    float pitchVariation_ = 0.0f;
    bool playDuringPause_ = false;
    int32_t maxCount_ = 0;
    int32_t maxCountStartedAtOnce_ = 0;
    Array<ResourceHandle> sounds_;
};
