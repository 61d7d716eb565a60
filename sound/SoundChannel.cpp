/*
 * Runs one logical voice from start to finish. play(), startMusic() and startRaw() choose a
 * category, obtain a driver channel, configure it and only then mark the voice active. For buffers
 * and streams, update() runs the fades, follows the owning entity and calls stop() once the driver
 * no longer plays the sound. stop() ends driver playback before it gives up the real channel and
 * the resource handle. The voice keeps its own volume_, and the driver receives it multiplied by
 * the category volume. SoundSystem supplies the clock, the listener and the real channels shared
 * between voices.
 */
#include "sound/SoundChannel.h"

#include "foundation/Random.h"
#include "sound/SoundResources.h"
#include "sound/SoundSystem.h"

namespace {

// Requires a live SoundSystem, since the instance is dereferenced unchecked; driver() below is the
// variant that tolerates its absence.
SoundSystem& sound()
{
    return *SoundSystem::instance();
}
SoundDriver* driver()
{
    return SoundSystem::instance() ? SoundSystem::instance()->getDriver() : nullptr;
}

// The resource behind a handle, without ending the program for a record
// that has none.
Resource* resourceOf(const ResourceHandle& handle)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!manager || !handle.isValid())
        return nullptr;
    ResourceData record;
    if (!manager->getRecord(handle.getIndex(), record) || record.missing)
        return nullptr;
    return manager->getResource(handle);
}

bool isCategory(int category, SoundCategory which)
{
    return category == int(which);
}

}

VirtualSoundChannel::~VirtualSoundChannel()
{
    handle_.release();
}

// Gives the defaults that a sound played without a bank keeps. The fade flags and channel numbers
// are not touched here.
void VirtualSoundChannel::resetFields()
{
    frequency_ = 0;
    maxCount_ = 0;
    maxCountStartedAtOnce_ = 0;
    minDistance_ = 64.0f;
    maxDistance_ = 10000.0f;
    buffer_ = 0;
    stream_ = nullptr;
    category_ = int(SoundCategory::MonoEffect);
    playDuringPause_ = false;
    volume_ = 1.0f;
    pitch_ = 1.0f;
}

// Fills the playback fields from a bank, a music resource or a single sound. It returns false only
// for placeholders: a handle that resolves to nothing still returns true, with buffer_ and stream_
// empty, and play() turns it away. picked becomes valid only when a bank supplied the sound.
bool VirtualSoundChannel::setupFromResource(const ResourceHandle& handle, ResourceHandle& picked)
{
    resetFields();
    Resource* resource = resourceOf(handle);
    if (auto* bank = dynamic_cast<SoundBankResource*>(resource)) {
        if (bank->isPlaceholder())
            return false;
        minDistance_ = bank->getMinDist();
        maxDistance_ = bank->getMaxDist();
        volume_ = bank->getVolume();
        pitch_ = bank->getPitch();
        playDuringPause_ = bank->playsDuringPause();
        maxCount_ = bank->getMaxCount();
        maxCountStartedAtOnce_ = bank->getMaxCountStartedAtOnce();
        // The bank's distances, volume and pitch are already copied, so they apply to whichever
        // sound is picked. If the pick is not a SoundResource, picked is released and the bank
        // itself goes on to the casts below.
        picked = bank->pickSound();
        resource = resourceOf(picked);
        if (!dynamic_cast<SoundResource*>(resource)) {
            picked.release();
            resource = bank;
        }
    }
    if (auto* music = dynamic_cast<MusicResource*>(resource)) {
        if (music->isPlaceholder())
            return false;
        category_ = int(SoundCategory::StreamedEffect);
        stream_ = music->getStream();
    } else if (auto* sample = dynamic_cast<SoundResource*>(resource)) {
        if (sample->isPlaceholder())
            return false;
        buffer_ = sample->getBuffer();
        frequency_ = sample->getSampleRate();
        if (sample->isStereo())
            category_ = int(SoundCategory::StereoEffect);
    }
    fadingOut_ = fadingUp_ = fadingDown_ = false;
    // Zero means that no side has been chosen yet; moveOffListener() picks one when it first needs
    // it.
    sideOffset_ = 0.0f;
    return true;
}

void VirtualSoundChannel::play(const ResourceHandle& handle, int owner, int soundId, bool loop,
                               const Position3& position, float minDistance, float fadeIn)
{
    SoundDriver* out = driver();
    if (!out)
        return;
    ResourceHandle picked;
    if (!setupFromResource(handle, picked))
        return;
    owner_ = owner;
    soundId_ = soundId;
    position_ = position;
    startTime_ = sound().now();
    // A positive distance from the caller overrides the bank's value or the default of 64; zero or
    // less keeps it.
    if (minDistance > 0.0f)
        minDistance_ = minDistance;
    if (fadeIn > 0.0f) {
        fadingUp_ = true;
        // The target must be saved before volume_ is zeroed, or the configured loudness would be
        // lost.
        fadeTarget_ = volume_;
        lastFadeTime_ = startTime_;
        volume_ = 0.0f;
        fadeRate_ = 1.0f / fadeIn;
    }
    const bool sample = category_ <= int(SoundCategory::StereoEffect);
    // Catches handles that gave nothing playable, before any channel is claimed.
    if ((sample && buffer_ == 0) || (!sample && !stream_))
        return;
    if (!sample && !out->canPlayDuplicateStreams())
        sound().stopSoundResource(picked.isValid() ? picked : handle);
    // Sound id -3 moves a streamed effect to the Dialog category. This has to precede the channel
    // search and the volume calculation, which both depend on the category.
    if (soundId == -3 && isCategory(category_, SoundCategory::StreamedEffect))
        category_ = int(SoundCategory::Dialog);
    realChannel_ = sound().findFreeRealChannel(category_);
    if (realChannel_ < 0) {
        buffer_ = 0;
        stream_ = nullptr;
        return;
    }
    sound().assignRealChannel(realChannel_, index_);
    driverChannel_ = sample ? out->getSampleChannel(realChannel_, buffer_)
                            : out->getStreamChannel(realChannel_, stream_);
    // The real channel was already assigned, so a refusal by the driver must hand it back or it
    // would stay occupied by a silent voice.
    if (driverChannel_ < 0) {
        sound().releaseRealChannel(realChannel_, index_);
        realChannel_ = -1;
        buffer_ = 0;
        stream_ = nullptr;
        return;
    }
    // Stores the picked sound rather than its bank, so playsResource() matches what is actually
    // heard.
    handle_ = picked.isValid() ? picked : handle;
    if (out->isPositional(category_)) {
        updatePosition();
        out->setMinDistance(driverChannel_, minDistance_, maxDistance_);
    }
    out->setPitch(driverChannel_, frequency_, pitch_);
    out->setVolume(driverChannel_, getEffectiveVolume());
    if (sample)
        out->setLooping(driverChannel_, loop);
    else
        out->setStreamLooping(driverChannel_, stream_, loop);
    looping_ = loop;
    if (sample)
        out->play(driverChannel_, buffer_);
    else
        out->playStream(driverChannel_, stream_);
    active_ = true;
}

void VirtualSoundChannel::startMusic(const ResourceHandle& handle, float fadeIn, float volume)
{
    SoundDriver* out = driver();
    auto* music = dynamic_cast<MusicResource*>(resourceOf(handle));
    if (!out || !music || music->isPlaceholder() || !music->getStream())
        return;
    category_ = int(SoundCategory::Music);
    stream_ = music->getStream();
    buffer_ = 0;
    fadingOut_ = fadingUp_ = fadingDown_ = false;
    volume_ = volume;
    int first = 0, count = 0;
    out->getChannelRange(category_, first, count);
    // Music skips the real channel search: the voice's own index selects a channel within the
    // music range. With first 0 and count 2, voice 1 gets channel 1 and voice 2 is refused.
    if (index_ >= count)
        return;
    driverChannel_ = out->getStreamChannel(index_ + first, stream_);
    if (driverChannel_ < 0)
        return;
    if (fadeIn > 0.0f) {
        fadingUp_ = true;
        fadeTarget_ = volume_;
        lastFadeTime_ = sound().now();
        volume_ = 0.0f;
        fadeRate_ = 1.0f / fadeIn;
        out->setVolume(driverChannel_, 0.0f);
    } else {
        out->setVolume(driverChannel_, getEffectiveVolume());
    }
    out->setStreamLooping(driverChannel_, stream_, true);
    out->playStream(driverChannel_, stream_);
    active_ = true;
    handle_ = handle;
}

// Starts a voice fed through queueRaw(). Both buffer_ and stream_ stay empty, which is how
// update() and stop() tell raw output from other sounds.
void VirtualSoundChannel::startRaw(int channels, int rate)
{
    SoundDriver* out = driver();
    if (!out)
        return;
    maxCount_ = maxCountStartedAtOnce_ = 0;
    buffer_ = 0;
    stream_ = nullptr;
    minDistance_ = 64.0f;
    maxDistance_ = 10000.0f;
    playDuringPause_ = false;
    owner_ = -1;
    soundId_ = -1;
    category_ = int(SoundCategory::Dialog);
    pitch_ = 1.0f;
    volume_ = 1.0f;
    frequency_ = rate;
    fadingOut_ = fadingUp_ = fadingDown_ = false;
    realChannel_ = sound().findFreeRealChannel(category_);
    if (realChannel_ < 0)
        return;
    sound().assignRealChannel(realChannel_, index_);
    driverChannel_ = out->startRawStream(realChannel_, channels, rate);
    out->setPitch(driverChannel_, frequency_, pitch_);
    out->setVolume(driverChannel_, getEffectiveVolume());
    out->setStreamLooping(driverChannel_, nullptr, false);
    looping_ = false;
    out->onRawStreamStarted(driverChannel_);
    active_ = true;
}

void VirtualSoundChannel::stop()
{
    if (!active_)
        return;
    // The driver call needs driverChannel_ and stream_, so it comes before they are cleared. The
    // stream's data belongs to the music resource, hence the handle is released last. Raw output
    // gets no driver call here; releaseRaw() does that and works only while the voice is active.
    if (SoundDriver* out = driver()) {
        if (stream_)
            out->closeStream(driverChannel_, stream_);
        else if (buffer_ != 0)
            out->stop(driverChannel_);
    }
    stream_ = nullptr;
    buffer_ = 0;
    active_ = false;
    fadingOut_ = fadingUp_ = fadingDown_ = false;
    if (SoundSystem::instance())
        sound().releaseRealChannel(realChannel_, index_);
    realChannel_ = -1;
    handle_.release();
}

void VirtualSoundChannel::fadeOut(float seconds)
{
    fadingOut_ = true;
    lastFadeTime_ = sound().now();
    // Volume change per second, negative to fall: 0.8 over 2 seconds gives -0.4.
    fadeRate_ = seconds > 0.0f ? -volume_ / seconds : -volume_;
}

void VirtualSoundChannel::setVolume(float fadeTime, float target)
{
    // A request for the target already stored leaves a running fade undisturbed.
    if (target == fadeTarget_)
        return;
    if (fadeTime <= 0.0f) {
        volume_ = target;
        return;
    }
    fadeTarget_ = target;
    lastFadeTime_ = sound().now();
    if (target >= volume_) {
        fadingUp_ = true;
        fadingDown_ = false;
        // The rate spans a full 0 to 1 swing in fadeTime, so smaller changes end sooner. From 0.5
        // to 1.0 with fadeTime 2, the rate is 0.5 per second and the target is reached after 1
        // second.
        fadeRate_ = 1.0f / fadeTime;
    } else {
        fadingDown_ = true;
        fadingUp_ = false;
        fadeRate_ = -1.0f / fadeTime;
    }
}

// Advances by elapsed time, not by call count, so uneven frames don't alter the fade's length.
// Overshoot is clamped to the target, and a completed fade-out calls stop(), so callers must check
// active_ again afterwards.
void VirtualSoundChannel::fadeStep()
{
    const double now = sound().now();
    volume_ += fadeRate_ * float(now - lastFadeTime_);
    lastFadeTime_ = now;
    if (fadingUp_ && volume_ > fadeTarget_) {
        volume_ = fadeTarget_;
        fadingUp_ = false;
    } else if (fadingOut_ && volume_ <= 0.0f) {
        fadingOut_ = false;
        stop();
    } else if (fadingDown_ && volume_ <= fadeTarget_) {
        volume_ = fadeTarget_;
        fadingDown_ = false;
    }
}

void VirtualSoundChannel::updateVolume(int category)
{
    if (!active_ || category_ != category)
        return;
    if (fadingOut_ || fadingUp_ || fadingDown_)
        fadeStep();
    if (active_)
        if (SoundDriver* out = driver())
            out->setVolume(driverChannel_, getEffectiveVolume());
}

float VirtualSoundChannel::getEffectiveVolume() const
{
    SoundSystem* system = SoundSystem::instance();
    if (!system)
        return 0.0f;
    // Paused loops are muted rather than stopped, so they can be heard again when the pause ends.
    // Sounds that don't loop are not muted here.
    if (looping_ && system->isPaused() && !playDuringPause_)
        return 0.0f;
    return volume_ * system->getCategoryVolume(category_);
}

void VirtualSoundChannel::update()
{
    if (!active_)
        return;
    if (fadingOut_ || fadingUp_ || fadingDown_) {
        updateVolume(category_);
        if (!active_)
            return;
    }
    // Raw output has neither buffer nor stream and is not ended here, even when its queue runs
    // dry.
    if (buffer_ == 0 && !stream_)
        return;
    SoundDriver* out = driver();
    if (out && out->isPlaying(driverChannel_)) {
        updatePosition();
        // A loop would never finish by itself, so it ends when its owner can no longer be found.
        // Other sounds play out without their owner.
        if (!looping_ || sound().host().findEntity(owner_, nullptr))
            return;
    }
    stop();
}

void VirtualSoundChannel::updatePosition()
{
    SoundDriver* out = driver();
    if (!out || !out->isPositional(category_))
        return;
    Position3 place;
    // If the entity is gone, the last known position stays in use.
    if (owner_ != -1 && sound().host().findEntity(owner_, &place))
        position_ = place;
    // The shift is applied to a copy, so it doesn't accumulate in position_ from frame to frame.
    Position3 heard = position_;
    moveOffListener(heard);
    out->setPosition(driverChannel_, heard);
}

// Pushes a sound at least 2 units from the listener on each axis, keeping its side. With dy 0.5, y
// grows by 1.5 and the distance becomes 2; with dy -0.5, y drops by 1.5 and it becomes -2.
void VirtualSoundChannel::moveOffListener(Position3& position)
{
    if (!sound().movesOffListener())
        return;
    const Position3& listener = sound().getListener();
    // Level -1 places the sound at the listener, so both offsets are 0 and the steps below move it
    // 2 units along y and 2 to one side.
    if (position.level == -1)
        position = listener;
    const float dx = position.x - listener.x, dy = position.y - listener.y;
    if (dy >= 0.0f && dy < 2.0f)
        position.y += 2.0f - dy;
    else if (dy < 0.0f && dy > -2.0f)
        position.y -= dy + 2.0f;
    if (dx > 0.0f && dx < 2.0f) {
        position.x += 2.0f - dx;
    } else if (dx < 0.0f && dx > -2.0f) {
        position.x -= dx + 2.0f;
    } else if (dx == 0.0f) {
        // The random side is drawn once and kept, otherwise a centred sound could jump between
        // left and right on each update.
        if (sideOffset_ == 0.0f)
            sideOffset_ = Random::getFloat(1.0f, 0) >= 0.5f ? 2.0f : -2.0f;
        position.x += sideOffset_;
    }
}

bool VirtualSoundChannel::playsResource(const ResourceHandle& handle) const
{
    return active_ && handle.isValid() && handle_.getIndex() == handle.getIndex();
}

bool VirtualSoundChannel::hasFreeRawBuffer() const
{
    SoundDriver* out = driver();
    return active_ && out && out->hasFreeStreamBuffer(driverChannel_);
}

int VirtualSoundChannel::queueRaw(const int16_t* samples, int frames)
{
    SoundDriver* out = driver();
    // Returns 0 when the voice is inactive or there is no driver, so nothing was queued.
    return active_ && out ? out->queueRawData(driverChannel_, samples, frames) : 0;
}

float VirtualSoundChannel::getPlayOffset() const
{
    SoundDriver* out = driver();
    return active_ && out ? out->getPlayOffset(driverChannel_) : 0.0f;
}

void VirtualSoundChannel::releaseRaw()
{
    if (SoundDriver* out = driver(); out && active_)
        out->releaseStream(driverChannel_);
}
