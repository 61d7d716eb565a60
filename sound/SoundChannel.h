#pragma once
// One of the sound system's 256 logical channels: what it plays, how it
// fades, how loud it is and where, and its per-frame update. Channels 0 and
// 1 play music; every other sound takes an idle channel from 2 on and one of
// the driver's output channels (a real channel) while it plays.

#include <cstdint>

#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "sound/SoundDriver.h"

// The index of the virtual channel that plays on a driver channel, -1 free.
struct RealSoundChannel {
    int32_t holder = -1;
};

class VirtualSoundChannel {
public:
    explicit VirtualSoundChannel(int index = 0) : index_(index) {}
    void setIndex(int index) { index_ = index; }
    ~VirtualSoundChannel();
    VirtualSoundChannel(const VirtualSoundChannel&) = delete;
    VirtualSoundChannel& operator=(const VirtualSoundChannel&) = delete;

    // ---- Starting
    void play(const ResourceHandle& handle, int owner, int soundId, bool loop, const Position3& position,
              float minDistance, float fadeIn);
    void startMusic(const ResourceHandle& handle, float fadeIn, float volume);
    void startRaw(int channels, int rate);

    // ---- Stopping and fading
    void stop();
    // 0 seconds or less fades over one second.
    void fadeOut(float seconds);
    void setVolume(float fadeTime, float target);

    // ---- Per frame and on volume changes
    void update();
    void updateVolume(int category);

    // ---- Queries
    bool matches(int owner, int soundId) const
    {
        return active_ && !fadingOut_ && owner_ == owner && soundId_ == soundId;
    }
    bool playsResource(const ResourceHandle& handle) const;
    bool isActive() const { return active_; }
    int getIndex() const { return index_; }
    int getCategory() const { return category_; }
    int getDriverChannel() const { return driverChannel_; }
    float getVolume() const { return volume_; }
    float getEffectiveVolume() const;
    double getStartTime() const { return startTime_; }
    const Position3& getPosition() const { return position_; }

    // ---- Raw audio, passed to the driver channel
    bool hasFreeRawBuffer() const;
    int queueRaw(const int16_t* samples, int frames);
    float getPlayOffset() const;
    void releaseRaw();

private:
    bool setupFromResource(const ResourceHandle& handle, ResourceHandle& picked);
    void fadeStep();
    void updatePosition();
    void moveOffListener(Position3& position);
    void resetFields();

    int32_t index_;
    int32_t realChannel_ = -1;
    int32_t driverChannel_ = -1;
    SoundBuffer buffer_ = 0;
    SoundStream* stream_ = nullptr;
    ResourceHandle handle_;
    bool active_ = false;
    float minDistance_ = 64.0f;
    float maxDistance_ = 10000.0f;
    float volume_ = 1.0f;
    int32_t frequency_ = 0;
    float pitch_ = 1.0f;
    int32_t owner_ = -1;
    int32_t soundId_ = -1;
    int32_t category_ = 0;
    bool looping_ = false;
    bool playDuringPause_ = false;
    Position3 position_;
    bool fadingOut_ = false;
    bool fadingUp_ = false;
    bool fadingDown_ = false;
    double lastFadeTime_ = 0.0;
    float fadeRate_ = 0.0f;
    float fadeTarget_ = 0.0f;
    float sideOffset_ = 0.0f;
    int32_t maxCount_ = 0;
    int32_t maxCountStartedAtOnce_ = 0;
    double startTime_ = 0.0;
};
