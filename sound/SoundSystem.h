#pragma once
// The process-wide sound service: owns the driver and 256 channels, keeps
// each category's volume in step with the user variables, silences the game
// in the background, follows the local player as listener, and plays sounds,
// music and raw PCM audio for the rest of the game.
//
// Sound stands below the client and the interface: what it needs of them
// (the player's place, the pause, the busy cursor, the entities' places)
// comes through a SoundHost that the client installs.

#include <array>
#include <memory>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDriver.h"

class SoundHost {
public:
    virtual ~SoundHost() = default;
    // The local player's place; level -1 when there is none.
    virtual Position3 getPlayerPosition() { return Position3(); }
    virtual int getPlayerEntnum() { return -1; }
    // The place of the entity with that number; false when the client does not know it.
    virtual bool findEntity(int number, Position3* place)
    {
        (void)number, (void)place;
        return false;
    }
    virtual bool isPaused() { return false; }
    // The interface shows its busy cursor: streams are not refilled.
    virtual bool isBusy() { return false; }
    virtual bool isApplicationActive() { return true; }
    // Seconds of running time.
    virtual double now();
};

class SoundSystem {
public:
    static constexpr int channelCount = 256;
    static constexpr int firstEffectChannel = 2;

    static void create();
    static void destroy();
    static SoundSystem* instance() { return instance_; }

    // ---- Life cycle
    // The file types and the two lists of choices.
    void registerProcessors();
    // Takes the driver. A driver that cannot open leaves sound off with one
    // log line, as s_initSound 0 does: the game runs silently.
    bool init(SoundDriver* driver);
    void shutDown();
    // Every channel stops and lets go of its sound; the driver stays open.
    void stopAllChannels();
    void update();
    bool isEnabled() const { return enabled_; }
    SoundDriver* getDriver() const { return driver_.get(); }
    // Not owned; null puts the default back.
    void setHost(SoundHost* host);
    SoundHost& host() { return *host_; }

    // ---- Sounds
    void playSound(const ResourceHandle& handle, int owner, int soundId, bool loop, const Position3& position,
                   float minDistance, float fadeIn);
    void playSoundWithFade(const ResourceHandle& handle, int owner, int soundId, bool loop, float fadeIn,
                           float minDistance, const Position3& position);
    // An interface sound: the local player's, once, with no place.
    static void playInterfaceSound(const ResourceHandle& handle, int soundId = 0);
    // Plays a file by name, acquired for the length of the call.
    void playSoundNamed(const String& name, int owner, int soundId, bool loop, const Position3& position);
    void stopSound(int owner, int soundId);
    void fadeOutSound(int owner, int soundId, float seconds);
    void stopSoundResource(const ResourceHandle& handle);
    float getCategoryVolume(int category) const;
    VirtualSoundChannel* findChannel(int owner, int soundId);
    VirtualSoundChannel* getChannel(int index);

    // ---- Music
    void playMusic(const ResourceHandle& handle, float fadeIn, float volume);
    void stopMusic(float fadeOut);
    void setMusicVolume(float fadeTime, float volume);
    int getCurrentMusicChannel() const { return currentMusicChannel_; }

    // ---- Raw audio
    int openRawStream(int channels, int rate);
    int queueRawAudio(int channel, const int16_t* samples, int frames);
    bool hasFreeRawBuffer(int channel);
    float getRawPlayOffset(int channel);
    void releaseRawStream(int channel);

    // ---- What the channels read
    bool isPaused() const { return paused_; }
    const Position3& getListener() const { return listener_; }
    bool movesOffListener() const { return moveOffListener_.isValid(false) && moveOffListener_.getBool(); }
    double now() { return host_->now(); }

    // ---- The real-channel table
    int findFreeRealChannel(int category);
    void assignRealChannel(int index, int channel);
    void releaseRealChannel(int index, int channel);

    int countPlaying(const ResourceHandle& handle) const;
    int countStartedWithin(const ResourceHandle& handle, float seconds);

private:
    SoundSystem();
    ~SoundSystem();

    void bindVariables();
    void updateVolumes();
    void setCategoryVolume(int category);
    int getFreeChannel() const;
    bool rawChannelInRange(int channel) const;

    int realChannelCount_ = 0;
    UserVarHandle cpuUsage_, soundsPlaying_, initSound_, volumeMaster_, volumeSfx_, volumeMusic_, volumeDialog_,
        speakerType_, soundDevice_, moveOffListener_;
    int speakerTypeValue_ = 0;
    float masterVolume_ = 1.0f, sfxVolume_ = 1.0f, musicVolume_ = 1.0f, dialogVolume_ = 1.0f;
    int currentMusicChannel_ = -1;
    std::unique_ptr<std::array<VirtualSoundChannel, channelCount>> channels_;
    Array<RealSoundChannel> realChannels_;
    bool muted_ = false;
    bool paused_ = false;
    bool enabled_ = false;
    Position3 listener_;
    std::unique_ptr<SoundDriver> driver_;
    SoundHost defaultHost_;
    SoundHost* host_ = &defaultHost_;

    static SoundSystem* instance_;
};
