/*
 * Runs the shared sound service, in which 256 virtual channels are served by the real channels the
 * driver reports. Until init has opened a driver, enabled_ stays false and requests to play do
 * nothing. A request picks a virtual channel and hands it the resource; update then carries
 * changed user variables, the host's pause, focus and player position, and the channels' progress
 * on to the driver. Channels 0 and 1 take turns at music, while those from 2 up serve other sounds
 * and raw streams. The real-channel table records which virtual channel holds each driver channel.
 */
#include "sound/SoundSystem.h"

#include "foundation/CommandSystem.h"
#include "foundation/DebugSystem.h"
#include "foundation/LogSystem.h"
#include "platform/TimerSystem.h"
#include "sound/LevelSoundBank.h"
#include "sound/SoundResources.h"

SoundSystem* SoundSystem::instance_ = nullptr;

namespace {

// The position of "Stereo" in speakerModes. The two must change together, since init binds the
// name and passes this number to the driver.
constexpr int stereoSpeakers = 4;
const char* const speakerModes[9] = {"Dolby",     "HeadPhones",       "Mono", "Quad", "Stereo", "Surround", "Dts",
                                     "Prologic2", "Prologic2Interior"};

// Looks the service up when the beep sounds, so it is harmless once the instance is gone. Sound id
// 0 keeps a new beep from cutting off the one before, because playSound replaces only ids above 0.
void playDebugBeep()
{
    if (SoundSystem* sound = SoundSystem::instance())
        sound->playSoundNamed("Sounds/debugBeep.ogg", sound->host().getPlayerEntnum(), 0, false, Position3());
}

void addChoice(Array<Info>& list, const char* name, int value)
{
    Info info;
    info.text = name;
    info.value = formatString("%d", value);
    list.push_back(info);
}

void listSoundDevices(Array<Info>& list)
{
    // A choice's value is its position as text, so changing the order changes what a stored number
    // means.
    const char* const devices[3] = {"DirectSound3D", "DirectSound", "MMSYSTEM"};
    for (int i = 0; i < 3; ++i)
        addChoice(list, devices[i], i);
}

void listSpeakerTypes(Array<Info>& list)
{
    for (int i = 0; i < 9; ++i)
        addChoice(list, speakerModes[i], i);
}

}

double SoundHost::now()
{
    TimerSystem* timer = TimerSystem::instance();
    if (!timer)
        return 0.0;
    const Time time = timer->getRunningTimeNow();
    // Each step turns the sum so far into the next smaller unit: 1 day, 2 hours, 3 minutes and 4
    // seconds become 26 hours, 1563 minutes, then 93784 seconds. The double keeps short time
    // differences exact enough after long runs.
    return ((double(time.days) * 24.0 + time.hours) * 60.0 + time.minutes) * 60.0 + double(time.seconds);
}

SoundSystem::SoundSystem() = default;
SoundSystem::~SoundSystem() = default;

void SoundSystem::create()
{
    if (!instance_)
        instance_ = new SoundSystem();
}

void SoundSystem::destroy()
{
    // Runs while instance_ is still set, so code reached from shutDown can find the service.
    // Clearing the pointer afterwards lets resources destroyed later see that it is gone.
    if (instance_)
        instance_->shutDown();
    delete instance_;
    instance_ = nullptr;
}

void SoundSystem::setHost(SoundHost* host)
{
    // update calls through host_ without a null test, so it must point at something. A host that
    // goes away before the service has to be replaced first, for instance by passing null.
    host_ = host ? host : &defaultHost_;
}

// The resource manager and the command system should exist by now: the registrations for an absent
// one are skipped without a message.
void SoundSystem::registerProcessors()
{
    if (ResourceManager* manager = ResourceManager::instance()) {
        manager->addFileProcessor("snd", SoundBankResource::load, SoundBankResource::createMissing, 2, true, "", false,
                                  nullptr);
        manager->addFileProcessor("wav", SoundResource::load, SoundResource::createMissing, 2, true, "", false,
                                  nullptr);
        manager->addFileProcessor("lsb", LevelSoundBankResource::load, nullptr, 2, true, "", false, nullptr);
    }
    MusicResource::registerProcessor();
    if (CommandSystem* commands = CommandSystem::instance()) {
        commands->addInfoProc("getSoundDevices", listSoundDevices);
        commands->addInfoProc("getSpeakerTypes", listSpeakerTypes);
    }
}

void SoundSystem::bindVariables()
{
    cpuUsage_.bind("s_cpuUsage", "0");
    soundsPlaying_.bind("s_soundsPlaying", "0");
    initSound_.bind("s_initSound", "1");
    moveOffListener_.bind("s_moveOffListener", "0");
    volumeMaster_.bind("s_volumeMaster", "1.0");
    volumeSfx_.bind("s_volumeSfx", "1.0");
    volumeMusic_.bind("s_volumeMusic", "1.0");
    volumeDialog_.bind("s_volumeDialog", "1.0");
    soundDevice_.bind("s_soundDevice", "0");
    // Neutral values that hold until init reads the variables, and that remain when init returns
    // early without sound.
    masterVolume_ = sfxVolume_ = musicVolume_ = dialogVolume_ = 1.0f;
}

bool SoundSystem::init(SoundDriver* driver)
{
    // Owns the driver from the first line, so the early returns below delete it. Each path returns
    // true, because running without sound does not count as a failure; isEnabled tells the two
    // cases apart.
    std::unique_ptr<SoundDriver> owned(driver);
    bindVariables();
    if (initSound_.isValid(false) && !initSound_.getBool()) {
        logWarning("Skipped sound system initialization\n");
        return true;
    }
    if (!owned || !owned->open(soundDevice_.isValid(false) ? soundDevice_.getInt() : 0)) {
        // No device (a server, a machine without audio): the game goes on silently.
        logWarning("No sound device could be opened: the game runs without sound\n");
        return true;
    }
    // The driver is stored only after open succeeded, so getDriver does not hand out one that
    // failed to open.
    driver_ = std::move(owned);
    realChannelCount_ = driver_->getNumChannels();
    logPrint("Sound system initialized\n");
    driver_->onOpened();
    channels_ = std::make_unique<std::array<VirtualSoundChannel, channelCount>>();
    for (int i = 0; i < channelCount; ++i)
        (*channels_)[size_t(i)].setIndex(i);
    realChannels_.assign(size_t(realChannelCount_), RealSoundChannel());
    speakerTypeValue_ = stereoSpeakers;
    speakerType_.bind("s_speakerType", speakerModes[stereoSpeakers]);
    driver_->setSpeakerType(speakerTypeValue_);
    // The volumes the configuration set hold from the first sound on.
    masterVolume_ = volumeMaster_.getFloat();
    sfxVolume_ = volumeSfx_.getFloat();
    musicVolume_ = volumeMusic_.getFloat();
    dialogVolume_ = volumeDialog_.getFloat();
    // The values were just read, so their change marks are dropped; otherwise the first update
    // would apply them all again.
    for (UserVarHandle* volume : {&volumeMaster_, &volumeSfx_, &volumeMusic_, &volumeDialog_})
        volume->clearChanged();
    driver_->setMasterVolume(masterVolume_);
    DebugSystem::setBeep(playDebugBeep);
    // Set last, once the driver, the channels and the real-channel table exist. Code that has
    // tested enabled_ uses them without further null tests.
    enabled_ = true;
    return true;
}

void SoundSystem::stopAllChannels()
{
    if (channels_)
        for (VirtualSoundChannel& channel : *channels_)
            channel.stop();
    // With no current music channel, the next playMusic starts on channel 0.
    currentMusicChannel_ = -1;
}

// The order matters: channels stop while the driver is still open, and the driver closes before it
// is deleted. A second call finds no driver and only stops the channels again. Resources destroyed
// afterwards see a null driver.
void SoundSystem::shutDown()
{
    stopAllChannels();
    if (driver_)
        driver_->close();
    if (enabled_)
        DebugSystem::setBeep(nullptr);
    enabled_ = false;
    driver_.reset();
    realChannels_.clear();
    realChannelCount_ = 0;
    currentMusicChannel_ = -1;
}

void SoundSystem::update()
{
    if (!enabled_)
        return;
    updateVolumes();
    if (cpuUsage_.getInt() != 0)
        logPrint("Sound CPU percent = %.1f%%\n", double(driver_->getCpuUsage()));
    if (soundsPlaying_.getInt() != 0)
        logPrint("# sound playing = %d\n", driver_->getNumPlaying());
    // Runs before listener_ is refreshed below, so a channel that reads the listener in this pass
    // gets the place from the previous update.
    for (VirtualSoundChannel& channel : *channels_)
        channel.update();
    if (speakerType_.hasChanged()) {
        speakerTypeValue_ = speakerType_.getInt();
        driver_->setSpeakerType(speakerTypeValue_);
        speakerType_.clearChanged();
    }
    listener_ = host_->getPlayerPosition();
    // Puts the listener on the plane of height 0, both for the driver and for channels that call
    // getListener.
    listener_.z = 0.0f;
    driver_->setListener(listener_);
    if (!host_->isBusy())
        driver_->updateStreams();
}

void SoundSystem::updateVolumes()
{
    const bool active = host_->isApplicationActive();
    // The muted_ flag makes this act only when the application gains or loses focus, not on each
    // update. masterVolume_ keeps its value in the meantime, so there is something to restore.
    if (active && muted_) {
        driver_->setMasterVolume(masterVolume_);
        muted_ = false;
    } else if (!active && !muted_) {
        driver_->setMasterVolume(0.0f);
        muted_ = true;
    }
    if (volumeMaster_.hasChanged()) {
        masterVolume_ = volumeMaster_.getFloat();
        volumeMaster_.clearChanged();
        driver_->setMasterVolume(masterVolume_);
    }
    if (volumeSfx_.hasChanged()) {
        sfxVolume_ = volumeSfx_.getFloat();
        volumeSfx_.clearChanged();
        // Covers the category numbers from 0 to StreamedEffect. A category added after
        // StreamedEffect would be left out here and in the pause loop below.
        for (int category = 0; category <= int(SoundCategory::StreamedEffect); ++category)
            setCategoryVolume(category);
    }
    if (volumeMusic_.hasChanged()) {
        musicVolume_ = volumeMusic_.getFloat();
        volumeMusic_.clearChanged();
        setCategoryVolume(int(SoundCategory::Music));
    }
    if (volumeDialog_.hasChanged()) {
        dialogVolume_ = volumeDialog_.getFloat();
        volumeDialog_.clearChanged();
        setCategoryVolume(int(SoundCategory::Dialog));
    }
    const bool paused = host_->isPaused();
    if (paused != paused_) {
        // Stored before the loop, because channels working out their volume read the pause through
        // isPaused. Comparing with the old value limits this to the moments when the pause starts
        // or ends.
        paused_ = paused;
        for (int category = 0; category <= int(SoundCategory::StreamedEffect); ++category)
            setCategoryVolume(category);
    }
}

void SoundSystem::setCategoryVolume(int category)
{
    for (VirtualSoundChannel& channel : *channels_)
        channel.updateVolume(category);
}

float SoundSystem::getCategoryVolume(int category) const
{
    if (category == int(SoundCategory::Music))
        return musicVolume_;
    if (category == int(SoundCategory::Dialog))
        return dialogVolume_;
    // Any category other than music and dialog falls under the effects volume, including numbers
    // not known here.
    return sfxVolume_;
}

int SoundSystem::getFreeChannel() const
{
    // Starts past the two music slots, so effects can take at most 254 channels and cannot
    // displace music.
    for (int i = firstEffectChannel; i < channelCount; ++i)
        if (!(*channels_)[size_t(i)].isActive())
            return i;
    return -1;
}

VirtualSoundChannel* SoundSystem::getChannel(int index)
{
    return channels_ && index >= 0 && index < channelCount ? &(*channels_)[size_t(index)] : nullptr;
}

// An owner other than -1 with an id above 0 names a sound: playing owner 5, id 3 twice stops the
// first before the second starts. With id 0 or owner -1 sounds may overlap. The stop comes before
// the search, so the slot it frees can be used again. When no channel is free the new sound is
// dropped without a message.
void SoundSystem::playSound(const ResourceHandle& handle, int owner, int soundId, bool loop, const Position3& position,
                            float minDistance, float fadeIn)
{
    if (!enabled_ || !handle.isValid())
        return;
    if (owner != -1 && soundId > 0)
        stopSound(owner, soundId);
    const int free = getFreeChannel();
    if (free >= 0)
        (*channels_)[size_t(free)].play(handle, owner, soundId, loop, position, minDistance, fadeIn);
}

void SoundSystem::playSoundWithFade(const ResourceHandle& handle, int owner, int soundId, bool loop, float fadeIn,
                                    float minDistance, const Position3& position)
{
    playSound(handle, owner, soundId, loop, position, minDistance, fadeIn);
}

void SoundSystem::playInterfaceSound(const ResourceHandle& handle, int soundId)
{
    if (instance_ && instance_->enabled_ && handle.isValid())
        instance_->playSound(handle, instance_->host_->getPlayerEntnum(), soundId, false, Position3(), 0.0f, 0.0f);
}

void SoundSystem::playSoundNamed(const String& name, int owner, int soundId, bool loop, const Position3& position)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!enabled_ || name.empty() || !manager)
        return;
    ResourceHandle handle;
    manager->acquireResource(name, handle);
    playSound(handle, owner, soundId, loop, position, 0.0f, 0.0f);
    // Gives back the reference taken above. It is reached whether or not playSound found a
    // channel, so the acquire is balanced each time.
    manager->releaseResource(handle);
}

void SoundSystem::stopSound(int owner, int soundId)
{
    if (VirtualSoundChannel* channel = findChannel(owner, soundId))
        channel->stop();
}

void SoundSystem::fadeOutSound(int owner, int soundId, float seconds)
{
    if (VirtualSoundChannel* channel = findChannel(owner, soundId))
        channel->fadeOut(seconds);
}

void SoundSystem::stopSoundResource(const ResourceHandle& handle)
{
    if (!enabled_)
        return;
    // Goes through all channels, the two for music included, and does not end at the first match,
    // since several may play the same resource.
    for (VirtualSoundChannel& channel : *channels_)
        if (channel.playsResource(handle))
            channel.stop();
}

// Returns the lowest-numbered match. It gives null while sound is off, which is why stopSound and
// fadeOutSound need no test of their own.
VirtualSoundChannel* SoundSystem::findChannel(int owner, int soundId)
{
    if (!enabled_)
        return nullptr;
    for (VirtualSoundChannel& channel : *channels_)
        if (channel.matches(owner, soundId))
            return &channel;
    return nullptr;
}

// ---------------------------------------------------------------- music

void SoundSystem::playMusic(const ResourceHandle& handle, float fadeIn, float volume)
{
    // All checks come before anything is stopped, so an invalid handle, a missing file or a
    // resource that is not music leaves the present music playing.
    if (!enabled_ || !handle.isValid())
        return;
    ResourceManager* manager = ResourceManager::instance();
    ResourceData record;
    if (!manager || !manager->getRecord(handle.getIndex(), record) || record.missing)
        return;
    auto* music = dynamic_cast<MusicResource*>(manager->getResource(handle));
    if (!music || music->isPlaceholder())
        return;
    if (currentMusicChannel_ >= 0)
        (*channels_)[size_t(currentMusicChannel_)].stop();
    // Swaps between the two slots: 0 leads to 1, while 1 or no current channel (-1) leads to 0.
    // The old channel is stopped at once, so the two pieces do not overlap, and the target is
    // stopped too before it is started.
    const int other = currentMusicChannel_ == 0 ? 1 : 0;
    VirtualSoundChannel& next = (*channels_)[size_t(other)];
    next.stop();
    next.startMusic(handle, fadeIn, volume);
    currentMusicChannel_ = other;
}

void SoundSystem::stopMusic(float fadeOut)
{
    if (!enabled_ || currentMusicChannel_ < 0)
        return;
    VirtualSoundChannel& current = (*channels_)[size_t(currentMusicChannel_)];
    // A fade time of 0 or less stops at once. currentMusicChannel_ keeps its number either way, so
    // the next playMusic takes the other slot.
    if (fadeOut > 0.0f)
        current.fadeOut(fadeOut);
    else
        current.stop();
}

void SoundSystem::setMusicVolume(float fadeTime, float volume)
{
    if (enabled_ && currentMusicChannel_ >= 0)
        (*channels_)[size_t(currentMusicChannel_)].setVolume(fadeTime, volume);
}

// ---------------------------------------------------------------- raw audio

bool SoundSystem::rawChannelInRange(int channel) const
{
    // Checks the number only, not that the channel carries raw audio, so callers should pass what
    // openRawStream returned. Being enabled also means that channels_ exists.
    return enabled_ && channel >= 0 && channel < channelCount;
}

int SoundSystem::openRawStream(int channels, int rate)
{
    if (!enabled_)
        return -1;
    const int free = getFreeChannel();
    // Looks for a free real channel in the dialog range first, so no virtual channel is started
    // without one to play on. The search reserves nothing.
    if (free < 0 || findFreeRealChannel(int(SoundCategory::Dialog)) < 0)
        return -1;
    VirtualSoundChannel& channel = (*channels_)[size_t(free)];
    channel.startRaw(channels, rate);
    // startRaw reports no result, so a failed start shows only as an inactive channel and becomes
    // -1 here.
    return channel.isActive() ? free : -1;
}

int SoundSystem::queueRawAudio(int channel, const int16_t* samples, int frames)
{
    return rawChannelInRange(channel) ? (*channels_)[size_t(channel)].queueRaw(samples, frames) : 0;
}

bool SoundSystem::hasFreeRawBuffer(int channel)
{
    return rawChannelInRange(channel) && (*channels_)[size_t(channel)].hasFreeRawBuffer();
}

float SoundSystem::getRawPlayOffset(int channel)
{
    return rawChannelInRange(channel) ? (*channels_)[size_t(channel)].getPlayOffset() : 0.0f;
}

void SoundSystem::releaseRawStream(int channel)
{
    if (!rawChannelInRange(channel))
        return;
    (*channels_)[size_t(channel)].releaseRaw();
    (*channels_)[size_t(channel)].stop();
}

// ---------------------------------------------------------------- real channels

int SoundSystem::findFreeRealChannel(int category)
{
    if (!driver_)
        return -1;
    int first = 0, count = 0;
    driver_->getChannelRange(category, first, count);
    // The driver's range is cut to the table: first 10 and count 4 in a table of 12 tries only 10
    // and 11. A holder of -1 marks a free entry. The caller must claim the index with
    // assignRealChannel, or the next search can return it again.
    for (int i = first; i < first + count && i < int(realChannels_.size()); ++i)
        if (i >= 0 && realChannels_[size_t(i)].holder == -1)
            return i;
    return -1;
}

void SoundSystem::assignRealChannel(int index, int channel)
{
    if (index >= 0 && index < int(realChannels_.size()))
        realChannels_[size_t(index)].holder = channel;
}

void SoundSystem::releaseRealChannel(int index, int channel)
{
    // Frees the entry only if this channel still holds it. If entry 3 has passed from channel 5 to
    // channel 7, a late release by 5 changes nothing.
    if (index >= 0 && index < int(realChannels_.size()) && realChannels_[size_t(index)].holder == channel)
        realChannels_[size_t(index)].holder = -1;
}

int SoundSystem::countPlaying(const ResourceHandle& handle) const
{
    int count = 0;
    if (channels_)
        for (int i = firstEffectChannel; i < channelCount; ++i)
            if ((*channels_)[size_t(i)].playsResource(handle))
                ++count;
    return count;
}

int SoundSystem::countStartedWithin(const ResourceHandle& handle, float seconds)
{
    int count = 0;
    const double now = this->now();
    if (channels_)
        for (int i = firstEffectChannel; i < channelCount; ++i) {
            const VirtualSoundChannel& channel = (*channels_)[size_t(i)];
            // Counts only channels still playing the resource, so one that has already ended is
            // left out however recent it was. The limit is inclusive: a start at 10.0 with 0.5
            // seconds counts up to and including 10.5.
            if (channel.playsResource(handle) && channel.getStartTime() + seconds >= now)
                ++count;
        }
    return count;
}
