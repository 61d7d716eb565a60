/*
 * Plays sounds through OpenAL, with one record per AL source made in open and freed in close. A
 * channel plays a whole sample buffer, an Ogg stream decoded from memory, or raw PCM handed over
 * in blocks. Both kinds of stream keep a few AL buffers in a queue: updateStreams refills those of
 * Ogg streams and has to be called repeatedly while one plays, while queueRawData recycles those
 * of raw streams. Buffers given up by a stream wait in freeBuffers_ for the next one. lock_ guards
 * the records, the free list and the shared decode area transfer_.
 */
#include "sound/OpenALDriver.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/CriticalSection.h"
#include "foundation/LogSystem.h"

// What one AL source is doing. The record outlives the sounds it plays, so its fields have to be
// reset between streams; releaseStreamLocked and the start methods share that work.
struct OpenALChannel {
    ALuint source = 0;
    // Buffer names held by this channel, 0 for an empty slot. A name stays here even while it is
    // out of the AL queue, which is how releaseStreamLocked finds it again.
    ALuint buffers[OpenALDriver::rawBuffers] = {};
    // Made by the first stream the channel plays: most channels only ever
    // play samples, and a decoder state is about a kilobyte.
    std::unique_ptr<OggVorbis_File> vorbis;
    // Tells whether ov_clear is due. The vorbis object itself is kept for the next stream, so its
    // pointer says nothing about that.
    bool vorbisOpen = false;
    // 0 means that no usable stream format is set; queueRawData and hasFreeStreamBuffer then
    // refuse.
    ALenum format = 0;
    int32_t rate = 0;
    // True once a stream has been set playing. A channel playing a plain sample has false here, so
    // updateStreams leaves it alone.
    bool started = false;
    bool streamLoop = false;
    // Has two meanings: for an Ogg stream the read offset in the compressed data, for a raw stream
    // the PCM bytes already played and unqueued, which getPlayOffset adds to the source's own
    // offset.
    int32_t position = 0;
    // Set for Ogg streams only and not owned: releasing the channel just forgets it.
    SoundStream* stream = nullptr;
};

namespace {

// vorbisfile reads the memory file through the channel record.
size_t memoryRead(void* destination, size_t size, size_t count, void* source)
{
    auto* channel = static_cast<OpenALChannel*>(source);
    // Seeking may leave the position beyond the end, so this is tested before the subtraction
    // below. Returning 0 is the end of file for vorbisfile.
    if (!channel || !channel->stream || channel->position >= channel->stream->length || channel->position < 0)
        return 0;
    const size_t wanted = size * count;
    const size_t left = size_t(channel->stream->length - channel->position);
    // With a length of 1000 and the position at 900, a request for 4096 bytes copies 100 and moves
    // to 1000; the next call returns 0.
    const size_t bytes = std::min(wanted, left);
    std::memcpy(destination, channel->stream->data + channel->position, bytes);
    channel->position += int32_t(bytes);
    return size > 0 ? bytes / size : 0;
}

int memorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* channel = static_cast<OpenALChannel*>(source);
    if (!channel || !channel->stream)
        return -1;
    // Worked out in 64 bits so that a large offset is refused by the range test instead of
    // wrapping in the 32-bit position.
    int64_t position = channel->position;
    if (whence == SEEK_SET)
        position = offset;
    else if (whence == SEEK_CUR)
        position += offset;
    else if (whence == SEEK_END)
        position = int64_t(channel->stream->length) + offset;
    if (position < 0 || position > INT32_MAX)
        return -1;
    channel->position = int32_t(position);
    return 0;
}

// Called by ov_clear. There is nothing to free, as the stream belongs to the caller, and ov_clear
// ignores the result, so it does not matter that the stream may already be forgotten.
int memoryClose(void* source)
{
    auto* channel = static_cast<OpenALChannel*>(source);
    return channel && channel->stream ? 0 : -1;
}

long memoryTell(void* source)
{
    auto* channel = static_cast<OpenALChannel*>(source);
    return channel && channel->stream ? long(channel->position) : 0;
}

const ov_callbacks memoryCallbacks = {memoryRead, memorySeek, memoryClose, memoryTell};

// Gives 0 when the query fails, so callers see no buffers to handle and a state that is not
// AL_PLAYING.
ALint sourceInt(ALuint source, ALenum what)
{
    ALint value = 0;
    alGetSourcei(source, what, &value);
    OpenALDriver::checkError();
    return value;
}

}

OpenALDriver::OpenALDriver() : lock_(CriticalSection::create())
{
}

OpenALDriver::~OpenALDriver()
{
    // Must come before the delete, since close takes the lock.
    close();
    delete lock_;
}

// alGetError also clears the error, so calling this after each AL call keeps a failure from being
// blamed on a later one. Codes outside the list are not logged but still give false.
bool OpenALDriver::checkError()
{
    const ALenum error = alGetError();
    const char* name = nullptr;
    switch (error) {
    case AL_INVALID_NAME:
        name = "AL_INVALID_NAME";
        break;
    case AL_INVALID_ENUM:
        name = "AL_INVALID_ENUM";
        break;
    case AL_INVALID_VALUE:
        name = "AL_INVALID_VALUE";
        break;
    case AL_INVALID_OPERATION:
        name = "AL_INVALID_OPERATION";
        break;
    case AL_OUT_OF_MEMORY:
        name = "AL_OUT_OF_MEMORY";
        break;
    default:
        break;
    }
    if (name)
        logError("%s\n", name);
    return error == AL_NO_ERROR;
}

// Call with lock_ held. A null result for a bad index turns the public methods into no-ops, also
// before open and after close, when the list is empty.
OpenALChannel* OpenALDriver::record(int channel)
{
    return channel >= 0 && channel < int(channels_.size()) ? channels_[size_t(channel)] : nullptr;
}

// Does nothing when a device is already open. The failure paths call close with the lock held, so
// lock_ must let the same thread enter twice.
bool OpenALDriver::open(int deviceChoice)
{
    CriticalSectionLock hold(lock_);
    if (device_)
        return true;
    if (deviceChoice < 0 || deviceChoice >= 3)
        deviceChoice = 0;
    // Named devices of another platform fall through to the default one.
    static const char* const tries[3][4] = {{nullptr, "DirectSound", "MMSYSTEM", nullptr},
                                            {"DirectSound", "MMSYSTEM", nullptr, nullptr},
                                            {"MMSYSTEM", nullptr, nullptr, nullptr}};
    // The counts include the final null, which asks for the default device. Choice 1 thus tries
    // DirectSound, MMSYSTEM and then the default; an invalid choice such as 5 is treated as 0.
    const int tryCount[3] = {4, 3, 2};
    ALCdevice* device = nullptr;
    for (int i = 0; i < tryCount[deviceChoice] && !device; ++i)
        device = alcOpenDevice(tries[deviceChoice][i]);
    if (!device) {
        logError("Failed to open sound device!\n");
        return false;
    }
    device_ = device;
    const ALCchar* specifier = alcGetString(device, ALC_DEVICE_SPECIFIER);
    logPrint("Opened %s Device\n", specifier ? specifier : "");
    // The game makes no effect slots, so the context is asked for no
    // auxiliary sends: the library keeps send state in every voice it
    // reserves, about 0.8 MB at its default of two. The source count stays
    // the library's: asking for fewer does not shrink its voices, and each
    // source left out is a sound dropped in a busy fight.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        logError("Failed to create sound context!\n");
        close();
        return false;
    }
    context_ = context;
    if (!alcMakeContextCurrent(context)) {
        logError("Failed to make sound context current!\n");
        close();
        return false;
    }
    const int count = countSources();
    if (count == 0) {
        logError("No sound sources available!\n");
        close();
        return false;
    }
    // Drops any old error, which would otherwise be charged to the first source below.
    alGetError();
    channels_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto* channel = new OpenALChannel();
        alGenSources(1, &channel->source);
        // Stored before the error test so that close also deletes the record whose source could
        // not be made.
        channels_.push_back(channel);
        if (alGetError() != AL_NO_ERROR) {
            logError("Failed to make sound sources!\n");
            close();
            return false;
        }
    }
    logPrint("Using %d sound sources\n", count);
    // readPcm fills up to this size, so without it no stream would decode anything.
    transfer_.assign(size_t(transferSize), 0);
    return true;
}

// Finds the number of sources by making them until AL refuses or maxSources is reached, then
// deletes them again so that open can make its own.
int OpenALDriver::countSources()
{
    alGetError();
    ALuint sources[maxSources];
    int count = 0;
    while (count < maxSources) {
        alGenSources(1, &sources[count]);
        if (alGetError() != AL_NO_ERROR)
            break;
        ++count;
    }
    alDeleteSources(count, sources);
    // AL deletes none of a group if one name is bad, so a failed group delete is repeated one by
    // one.
    if (alGetError() != AL_NO_ERROR)
        for (int i = 0; i < count; ++i) {
            alDeleteSources(1, &sources[i]);
            alGetError();
        }
    return count;
}

// Order matters: releasing the channels moves their buffers to freeBuffers_, and deleting the
// sources ends their use, so the buffers can be deleted next. The context has to exist until then,
// and the device can close only after its context is gone. Also handles a half-finished open.
void OpenALDriver::close()
{
    CriticalSectionLock hold(lock_);
    for (OpenALChannel* channel : channels_) {
        releaseStreamLocked(*channel);
        if (channel->vorbisOpen)
            ov_clear(channel->vorbis.get());
        alDeleteSources(1, &channel->source);
        checkError();
        delete channel;
    }
    channels_.clear();
    for (unsigned name : freeBuffers_) {
        alDeleteBuffers(1, &name);
        checkError();
        --liveBuffers_;
    }
    freeBuffers_.clear();
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
        context_ = nullptr;
    }
    if (device_) {
        alcCloseDevice(static_cast<ALCdevice*>(device_));
        device_ = nullptr;
    }
    transfer_.clear();
}

int OpenALDriver::getNumChannels()
{
    CriticalSectionLock hold(lock_);
    return int(channels_.size());
}

// Takes the lock anew in each call instead of across the loop. If the channels go away in between,
// isPlaying gives false for the missing index.
int OpenALDriver::getNumPlaying()
{
    int playing = 0;
    for (int i = 0; i < getNumChannels(); ++i)
        if (isPlaying(i))
            ++playing;
    return playing;
}

// Call with lock_ held; returns 0 if AL has no buffer to give. Only newly made names raise
// liveBuffers_, because those in the free list are still counted.
unsigned OpenALDriver::takeBuffer()
{
    if (!freeBuffers_.empty()) {
        const unsigned name = freeBuffers_.front();
        freeBuffers_.pop_front();
        return name;
    }
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (checkError() && name != 0)
        ++liveBuffers_;
    return name;
}

// Decodes into the shared transfer_, so the result must reach alBufferData before the next call.
// Returns fewer bytes at the end of the sound or on a decode error, and 0 when nothing is left.
int OpenALDriver::readPcm(OpenALChannel& channel)
{
    int filled = 0;
    while (filled < int(transfer_.size())) {
        int bitstream = 0;
        // One ov_read call delivers only a small piece, hence the loop. The arguments ask for
        // little-endian, 16-bit, signed samples.
        const long got = ov_read(channel.vorbis.get(), transfer_.data() + filled, int(transfer_.size()) - filled, 0, 2,
                                 1, &bitstream);
        if (got <= 0)
            break;
        filled += int(got);
    }
    return filled;
}

void OpenALDriver::updateStreams()
{
    CriticalSectionLock hold(lock_);
    for (OpenALChannel* channel : channels_) {
        if (!channel->started)
            continue;
        // Raw streams are skipped: queueRawData must unqueue their finished buffers itself to
        // count the bytes played.
        if (channel->stream && channel->vorbisOpen) {
            ALint processed = sourceInt(channel->source, AL_BUFFERS_PROCESSED);
            while (processed-- > 0) {
                ALuint name = 0;
                alSourceUnqueueBuffers(channel->source, 1, &name);
                checkError();
                int bytes = readPcm(*channel);
                // At the end of a looping sound the decoder goes back to the start and fills this
                // same buffer, so the queue does not run short.
                if (bytes == 0 && channel->streamLoop) {
                    ov_pcm_seek(channel->vorbis.get(), 0);
                    bytes = readPcm(*channel);
                }
                // With nothing left to decode the buffer stays out of the queue, which lets the
                // source run out; its name remains in channel->buffers until the release.
                if (bytes > 0) {
                    alBufferData(name, channel->format, transfer_.data(), bytes, channel->rate);
                    checkError();
                    alSourceQueueBuffers(channel->source, 1, &name);
                    checkError();
                }
            }
        }
        // A source that ran dry while buffers wait starts again.
        if (sourceInt(channel->source, AL_SOURCE_STATE) != AL_PLAYING &&
            sourceInt(channel->source, AL_BUFFERS_QUEUED) > 0) {
            alSourcePlay(channel->source);
            checkError();
        }
    }
}

void OpenALDriver::setMasterVolume(float gain)
{
    CriticalSectionLock hold(lock_);
    if (!context_)
        return;
    alListenerf(AL_GAIN, gain);
    checkError();
}

// Maps a world place to AL axes relative to reference_: x stays, z becomes height, and the y
// distance becomes depth in front, at least 16. An offset of (3, 40, 5) gives (3, 5, -40), and (3,
// -4, 5) gives (3, 5, -16). Level -1 means at the reference itself, giving (0, 0, -16).
void OpenALDriver::toListenerSpace(const Position3& position, float out[3]) const
{
    const Position3& place = position.level == -1 ? reference_ : position;
    const float dx = place.x - reference_.x, dy = place.y - reference_.y, dz = place.z - reference_.z;
    out[0] = dx;
    out[1] = dz;
    out[2] = -std::max(std::fabs(dy), 16.0f);
}

// Sources keep coordinates worked out from the old reference, so setPosition has to be called
// again for them after the listener moves.
void OpenALDriver::setListener(const Position3& position)
{
    CriticalSectionLock hold(lock_);
    reference_ = position;
    // Heights are measured from 0, not from the listener. A listener at z 30 is therefore placed
    // at (0, 30, -16), the same point as a sound at its own position.
    reference_.z = 0.0f;
    if (!context_)
        return;
    float at[3];
    toListenerSpace(position, at);
    alListener3f(AL_POSITION, at[0], at[1], at[2]);
    checkError();
    // Facing -z with y up, which matches the negative depth from toListenerSpace.
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    checkError();
}

// Call with lock_ held. Leaves an open decoder open; closeStream, playStream and close clear that.
void OpenALDriver::releaseStreamLocked(OpenALChannel& channel)
{
    // Stopping marks the whole queue as processed, and only processed buffers can be unqueued.
    alSourceStop(channel.source);
    checkError();
    ALint processed = sourceInt(channel.source, AL_BUFFERS_PROCESSED);
    while (processed-- > 0) {
        ALuint name = 0;
        alSourceUnqueueBuffers(channel.source, 1, &name);
        checkError();
    }
    alSourcei(channel.source, AL_BUFFER, 0);
    checkError();
    // Only now, detached from the source, may the names go to the free list, where another channel
    // can take and refill them.
    for (ALuint& name : channel.buffers)
        if (name != 0) {
            freeBuffers_.push_back(name);
            name = 0;
        }
    channel.started = false;
    // Looping is forgotten here, so setStreamLooping must be called after a release, not before.
    channel.streamLoop = false;
    channel.stream = nullptr;
}

void OpenALDriver::releaseStream(int channel)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel))
        releaseStreamLocked(*c);
}

// Beyond releaseStream, this also frees the decoder's contents but keeps its allocation for the
// next stream.
void OpenALDriver::closeStream(int channel, SoundStream*)
{
    CriticalSectionLock hold(lock_);
    OpenALChannel* c = record(channel);
    if (!c)
        return;
    releaseStreamLocked(*c);
    if (c->vorbisOpen) {
        ov_clear(c->vorbis.get());
        c->vorbisOpen = false;
    }
}

void OpenALDriver::stop(int channel)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        alSourceStop(c->source);
        checkError();
        // Detaching matters because AL will not delete a buffer still attached to a source. It
        // also empties a stream's queue, so updateStreams finds nothing to restart.
        alSourcei(c->source, AL_BUFFER, 0);
        checkError();
    }
}

void OpenALDriver::setVolume(int channel, float gain)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        // AL rejects a negative gain and would keep the old one, so it is raised to 0.
        alSourcef(c->source, AL_GAIN, std::max(gain, 0.0f));
        checkError();
    }
}

void OpenALDriver::setPosition(int channel, const Position3& position)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        float at[3];
        toListenerSpace(position, at);
        alSource3f(c->source, AL_POSITION, at[0], at[1], at[2]);
        checkError();
    }
}

// The reference distance is twice the given one: 100 becomes 200. The last argument is not used.
void OpenALDriver::setMinDistance(int channel, float minDistance, float)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        alSourcef(c->source, AL_REFERENCE_DISTANCE, 2.0f * minDistance);
        checkError();
    }
}

void OpenALDriver::setPitch(int channel, int, float pitch)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        alSourcef(c->source, AL_PITCH, pitch);
        checkError();
    }
}

bool OpenALDriver::isPlaying(int channel)
{
    CriticalSectionLock hold(lock_);
    OpenALChannel* c = record(channel);
    if (!c)
        return false;
    if (sourceInt(c->source, AL_SOURCE_STATE) == AL_PLAYING)
        return true;
    // A plain sample is finished once its source stops. A stream may only have run dry for a
    // moment, so the checks below decide.
    if (!c->started)
        return false;
    if (c->streamLoop)
        return true;
    // The queued count includes processed buffers: 4 queued with 3 processed leaves 1 to play,
    // while 4 and 4 means the end.
    return sourceInt(c->source, AL_BUFFERS_QUEUED) - sourceInt(c->source, AL_BUFFERS_PROCESSED) > 0;
}

void OpenALDriver::setLooping(int channel, bool loop)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        alSourcei(c->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        checkError();
    }
}

// Source looping has to be off: AL would repeat the queued buffers and never report them
// processed, so updateStreams could not refill them. The repeat is done by seeking the decoder.
void OpenALDriver::setStreamLooping(int channel, SoundStream*, bool loop)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        alSourcei(c->source, AL_LOOPING, AL_FALSE);
        checkError();
        c->streamLoop = loop;
    }
}

// Takes the samples from info, not from the first two arguments. Returns 0 for anything but mono
// or stereo at 8 or 16 bits, for empty or oversized data, or without a context. AL copies the
// samples, so they need not outlive the call.
SoundBuffer OpenALDriver::createBuffer(const void*, int, const WavInfo& info)
{
    CriticalSectionLock hold(lock_);
    ALenum format = 0;
    if (info.channels == 1 && info.bitsPerSample == 8)
        format = AL_FORMAT_MONO8;
    else if (info.channels == 1 && info.bitsPerSample == 16)
        format = AL_FORMAT_MONO16;
    else if (info.channels == 2 && info.bitsPerSample == 8)
        format = AL_FORMAT_STEREO8;
    else if (info.channels == 2 && info.bitsPerSample == 16)
        format = AL_FORMAT_STEREO16;
    const int64_t bytes = info.byteSize();
    if (format == 0 || !context_ || info.samples == nullptr || bytes <= 0 || bytes > INT32_MAX || info.sampleRate <= 0)
        return 0;
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (!checkError() || name == 0)
        return 0;
    ++liveBuffers_;
    alBufferData(name, format, info.samples, ALsizei(bytes), info.sampleRate);
    checkError();
    return name;
}

// The caller gives the handle back through deleteSoundHandle, but only after the channel playing
// it is released, since decoding reads through the channel's pointer.
SoundStream* OpenALDriver::createSoundHandle(const char* data, int length)
{
    return new SoundStream{data, length};
}

void OpenALDriver::deleteBuffer(SoundBuffer buffer)
{
    CriticalSectionLock hold(lock_);
    if (buffer == 0 || !context_)
        return;
    ALuint name = buffer;
    alDeleteBuffers(1, &name);
    // AL refuses to delete a buffer still attached to a source; the count then stays as it is.
    if (checkError())
        --liveBuffers_;
}

void OpenALDriver::deleteSoundHandle(SoundStream* stream)
{
    delete stream;
}

// AL will not change the buffer of a playing or paused source, so the channel must be stopped
// first.
void OpenALDriver::play(int channel, SoundBuffer buffer)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        alSourcei(c->source, AL_BUFFER, ALint(buffer));
        checkError();
        alSourcePlay(c->source);
        checkError();
        c->started = false;
    }
}

// Opens the decoder, fills the channel's buffers and starts the source. A channel with an earlier
// stream must be released first, because AL will not refill buffers that are still queued.
void OpenALDriver::playStream(int channel, SoundStream* stream)
{
    CriticalSectionLock hold(lock_);
    OpenALChannel* c = record(channel);
    if (!c || !stream)
        return;
    if (c->vorbisOpen) {
        ov_clear(c->vorbis.get());
        c->vorbisOpen = false;
    }
    c->format = 0;
    // Position and stream must be set before the open below, which already reads the headers
    // through memoryRead.
    c->position = 0;
    c->stream = stream;
    if (!c->vorbis)
        c->vorbis = std::make_unique<OggVorbis_File>();
    if (ov_open_callbacks(c, c->vorbis.get(), nullptr, 0, memoryCallbacks) != 0)
        return;
    c->vorbisOpen = true;
    const vorbis_info* info = ov_info(c->vorbis.get(), -1);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0)
        return;
    c->format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    c->rate = int32_t(info->rate);
    for (int i = 0; i < streamBuffers; ++i) {
        // Names still held from before are used again. A short sound may fill only the first ones;
        // the others are kept but not queued.
        if (c->buffers[i] == 0)
            c->buffers[i] = takeBuffer();
        const int bytes = readPcm(*c);
        if (bytes > 0 && c->buffers[i] != 0) {
            alBufferData(c->buffers[i], c->format, transfer_.data(), bytes, c->rate);
            checkError();
            alSourceQueueBuffers(c->source, 1, &c->buffers[i]);
            checkError();
        }
    }
    alSourcePlay(c->source);
    checkError();
    c->started = true;
}

bool OpenALDriver::pause(int channel)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        alSourcePause(c->source);
        checkError();
    }
    return true;
}

// A paused source carries on where it was, but AL restarts one that is already playing from the
// beginning.
bool OpenALDriver::resume(int channel)
{
    CriticalSectionLock hold(lock_);
    if (OpenALChannel* c = record(channel)) {
        alSourcePlay(c->source);
        checkError();
    }
    return true;
}

// Only prepares the channel: the first queueRawData starts the source. With a channel count other
// than 1 or 2 the format stays 0 and later blocks are refused. The channel number is returned in
// every case.
int OpenALDriver::startRawStream(int channel, int channels, int rate)
{
    CriticalSectionLock hold(lock_);
    OpenALChannel* c = record(channel);
    if (!c)
        return channel;
    releaseStreamLocked(*c);
    c->format = 0;
    c->position = 0;
    if (channels == 1)
        c->format = AL_FORMAT_MONO16;
    else if (channels == 2)
        c->format = AL_FORMAT_STEREO16;
    c->rate = rate;
    return channel;
}

bool OpenALDriver::hasFreeStreamBuffer(int channel)
{
    CriticalSectionLock hold(lock_);
    OpenALChannel* c = record(channel);
    if (!c || c->format == 0)
        return false;
    for (ALuint name : c->buffers)
        if (name == 0)
            return true;
    return sourceInt(c->source, AL_BUFFERS_PROCESSED) > 0;
}

// Takes a block whole or not at all: returns frames, or 0 when no buffer is free, and the caller
// has to offer the block again. Empty slots are filled first, then finished buffers are reused.
int OpenALDriver::queueRawData(int channel, const int16_t* samples, int frames)
{
    CriticalSectionLock hold(lock_);
    OpenALChannel* c = record(channel);
    if (!c || frames <= 0 || c->format == 0 || !samples || c->rate <= 0)
        return 0;
    const int frameBytes = c->format == AL_FORMAT_STEREO16 ? 4 : 2;
    ALuint name = 0;
    for (ALuint& slot : c->buffers)
        if (slot == 0) {
            slot = takeBuffer();
            name = slot;
            break;
        }
    if (name == 0) {
        if (sourceInt(c->source, AL_BUFFERS_PROCESSED) <= 0)
            return 0;
        alSourceUnqueueBuffers(c->source, 1, &name);
        checkError();
        // The size must be read before the buffer is refilled. Unqueuing it lowers the source's
        // own offset by its length, and adding the bytes to position makes up for that: 4096
        // stereo frames add 16384 bytes.
        ALint size = 0;
        alGetBufferi(name, AL_SIZE, &size);
        checkError();
        c->position += size;
    }
    if (name == 0)
        return 0;
    alBufferData(name, c->format, samples, frames * frameBytes, c->rate);
    checkError();
    alSourceQueueBuffers(c->source, 1, &name);
    checkError();
    if (!c->started) {
        alSourcePlay(c->source);
        checkError();
        c->started = true;
    }
    return frames;
}

// Seconds of a raw stream played so far: the offset within the current queue plus the buffers
// already taken out of it.
float OpenALDriver::getPlayOffset(int channel)
{
    CriticalSectionLock hold(lock_);
    OpenALChannel* c = record(channel);
    if (!c || c->rate <= 0)
        return 0.0f;
    ALfloat seconds = 0.0f;
    alGetSourcef(c->source, AL_SEC_OFFSET, &seconds);
    checkError();
    // Frames per byte, as a 16-bit frame has 4 bytes in stereo and 2 in mono. In stereo at 44100
    // Hz, a position of 176400 gives 44100 frames, or 1 second.
    const float perByte = c->format == AL_FORMAT_STEREO16 ? 0.25f : 0.5f;
    return seconds + float(c->position) * perByte / float(c->rate);
}
