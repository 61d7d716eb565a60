/*
 * Turns loaded file bytes into sound resources: a WAV becomes a driver buffer, an Ogg file a
 * stream over bytes kept in memory, and a bank text a set of acquired handles with playback rules.
 * The load functions check their input but still return an object when it is bad, so a broken file
 * ends as a silent sound or an empty bank, not as null. Driver objects are made only while the
 * sound system is enabled, and the destructors give them back through the driver if one still
 * exists.
 */
#include "sound/SoundResources.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/TextParser.h"
#include "sound/SoundSystem.h"

namespace {

int32_t readLe32(const unsigned char* p)
{
    // Joining single bytes works at any alignment and on either byte order. The bytes 10 00 00 00
    // (hex) give 16, and a last byte of 80 or more gives a negative number, which the callers test
    // for.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int32_t readLe16(const unsigned char* p)
{
    // The step through int16_t extends the sign: FF FF gives -1, not 65535.
    return int32_t(int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8));
}

// The chunk with the id at or after start, null when none lies wholly
// inside [start, end) with its 8-byte header.
const unsigned char* findRiffChunk(const char* id, const unsigned char* start, const unsigned char* end)
{
    const unsigned char* position = start;
    while (position && end - position >= 8) {
        // A match is returned on its id alone, with just the 8 header bytes known to lie inside.
        // The caller must bound the chunk's body itself.
        if (std::memcmp(position, id, 4) == 0)
            return position;
        const int32_t size = readLe32(position + 4);
        if (size < 0)
            return nullptr;
        // RIFF pads odd chunks to an even length, so a size of 5 skips 8 + 5 + 1 = 14 bytes. The
        // 64-bit sum cannot overflow even for the largest 32-bit size.
        const int64_t skip = 8 + int64_t(size) + (size & 1);
        // Tested before the pointer moves, so position never passes end. A skip is at least 8
        // bytes, so the loop must finish.
        if (skip > end - position)
            return nullptr;
        position += skip;
    }
    return nullptr;
}

// Whether vorbisfile reads the bytes as an Ogg Vorbis file.
struct MemoryFile {
    const char* data;
    long size;
    long position;
};

// Stands in for fread: it copies no more than what remains and returns whole items. With size 1,
// count 4096 and 100 bytes left it copies 100 and returns 100; at the end it returns 0, which
// vorbisfile takes as end of file.
size_t memoryRead(void* destination, size_t size, size_t count, void* source)
{
    auto* file = static_cast<MemoryFile*>(source);
    const size_t bytes = std::min(size * count, size_t(file->size - file->position));
    std::memcpy(destination, file->data + file->position, bytes);
    file->position += long(bytes);
    return size > 0 ? bytes / size : 0;
}

bool isReadableOgg(const char* data, int size)
{
    if (!data || size <= 0)
        return false;
    MemoryFile file{data, size, 0};
    // With no seek or tell function vorbisfile treats the source as unseekable, which is enough
    // for testing the headers. There is no close function because the memory belongs to the
    // caller.
    const ov_callbacks callbacks = {memoryRead, nullptr, nullptr, nullptr};
    OggVorbis_File vorbis;
    const bool readable = ov_test_callbacks(&file, &vorbis, nullptr, 0, callbacks) == 0;
    if (readable) {
        const vorbis_info* info = ov_info(&vorbis, -1);
        // The info belongs to the vorbis object, so the verdict is worked out before ov_clear
        // frees it.
        const bool layout = info && (info->channels == 1 || info->channels == 2) && info->rate > 0;
        ov_clear(&vorbis);
        return layout;
    }
    return false;
}

// Used where driver objects are created. The destructors ask for the driver directly instead, so
// they can free things whether or not sound is enabled.
SoundDriver* liveDriver()
{
    SoundSystem* sound = SoundSystem::instance();
    return sound && sound->isEnabled() ? sound->getDriver() : nullptr;
}

}

bool readWav(const char* data, int size, WavInfo& info)
{
    // Cleared first, so each early return below leaves the caller an empty description.
    info = WavInfo();
    if (!data || size < 12)
        return false;
    const auto* begin = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = begin + size;
    const unsigned char* riff = findRiffChunk("RIFF", begin, end);
    if (!riff || end - riff < 12 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    const unsigned char* fmt = findRiffChunk("fmt ", riff + 12, end);
    // The format fields are read only when their 16 bytes lie inside the file.
    if (!fmt || end - fmt < 24)
        return false;
    const unsigned char* chunk = findRiffChunk("data", fmt + 24, end);
    // The second search walks the chunks by their sizes from the top of the file. It finds data
    // that follows a format chunk longer than 16 bytes, or that stands before the format chunk.
    if (!chunk)
        chunk = findRiffChunk("data", begin + 12, end);
    if (!chunk)
        return false;
    info.formatTag = readLe16(fmt + 8);
    info.channels = readLe16(fmt + 10);
    info.sampleRate = readLe32(fmt + 12);
    info.bitsPerSample = readLe16(fmt + 22);
    // A size that claims more than the file holds reads only what is there.
    int64_t bytes = readLe32(chunk + 4);
    const int64_t available = end - (chunk + 8);
    // A header claiming 1000 bytes with 600 left gives 600; a negative size also means all that is
    // left.
    if (bytes < 0 || bytes > available)
        bytes = available;
    // The count covers all channels together: 400 bytes of 16-bit stereo give 200 samples, which
    // is 100 per channel. A depth below 8 bits gives 0 here, and the test below then avoids a
    // division by zero.
    const int bytesPerSample = info.bitsPerSample / 8;
    info.sampleCount = bytesPerSample > 0 ? int32_t(bytes / bytesPerSample) : 0;
    // Points into the caller's bytes, so info is usable only as long as they are.
    info.samples = chunk + 8;
    if constexpr (std::endian::native == std::endian::big) {
        if (info.bitsPerSample == 16) {
            auto* samples = const_cast<unsigned char*>(chunk + 8);
            for (int64_t i = 0; i + 1 < int64_t(info.sampleCount) * 2; i += 2)
                std::swap(samples[i], samples[i + 1]);
        }
    }
    return true;
}

// ---------------------------------------------------------------- WAV samples

SoundResource::~SoundResource()
{
    if (buffer_ != 0)
        if (SoundDriver* driver = SoundSystem::instance() ? SoundSystem::instance()->getDriver() : nullptr)
            driver->deleteBuffer(buffer_);
}

Resource* SoundResource::load(const String& fileName, char* data, int size, int)
{
    auto* sound = new SoundResource();
    WavInfo info;
    if (!readWav(data, size, info))
        logWarning("%s is not a WAV file that can be read\n", fileName.c_str());
    sound->sampleCount_ = info.sampleCount;
    sound->bitsPerSample_ = info.bitsPerSample;
    sound->sampleRate_ = info.sampleRate;
    sound->stereo_ = info.channels == 2;
    if (SoundDriver* driver = liveDriver()) {
        sound->buffer_ = driver->createBuffer(data, size, info);
        // The samples pointer is set only when readWav succeeded, so a file already reported above
        // gets no second warning.
        if (sound->buffer_ == 0 && info.samples)
            logWarning("%s: %d channels of %d bits at %d Hz cannot be played\n", fileName.c_str(), info.channels,
                       info.bitsPerSample, info.sampleRate);
    }
    sound->setKeepData(false);
    return sound;
}

Resource* SoundResource::createMissing(const String&)
{
    auto* sound = new SoundResource();
    sound->placeholder_ = true;
    sound->setKeepData(false);
    return sound;
}

// ---------------------------------------------------------------- Ogg files

MusicResource::~MusicResource()
{
    // Loading music leaves buffer_ at 0, so the base destructor that runs after this one has
    // nothing to delete.
    if (!stream_)
        return;
    // A driver closed before the resources leaves the plain record to free here.
    if (SoundDriver* driver = SoundSystem::instance() ? SoundSystem::instance()->getDriver() : nullptr)
        driver->deleteSoundHandle(stream_);
    else
        delete stream_;
}

Resource* MusicResource::load(const String& fileName, char* data, int size, int)
{
    auto* music = new MusicResource();
    // An Ogg file that cannot be read (cut, another format, more than two
    // channels) gets no stream: it plays as silence.
    if (!isReadableOgg(data, size)) {
        logWarning("%s is not an Ogg Vorbis file that can be played\n", fileName.c_str());
        music->setKeepData(false);
        return music;
    }
    // The stream reads the file's bytes in place for the resource's whole life.
    music->adoptData(data, size);
    // Must follow adoptData, because the stream is given the resource's own pointer and size.
    // Without a live driver the bytes are kept but stream_ stays null.
    if (SoundDriver* driver = liveDriver())
        music->stream_ = driver->createSoundHandle(music->getData(), music->getDataSize());
    return music;
}

Resource* MusicResource::createMissing(const String&)
{
    auto* music = new MusicResource();
    music->placeholder_ = true;
    music->setKeepData(false);
    return music;
}

void MusicResource::registerProcessor()
{
    if (ResourceManager* manager = ResourceManager::instance())
        manager->addFileProcessor("ogg", MusicResource::load, MusicResource::createMissing, 4, true, "", false,
                                  nullptr);
}

// ---------------------------------------------------------------- banks

SoundBankResource::~SoundBankResource()
{
    ResourceManager* manager = ResourceManager::instance();
    // Balances the acquireResource calls in parse, one release for each entry, including a sound
    // listed twice.
    for (ResourceHandle& handle : sounds_)
        if (manager && handle.isValid())
            manager->releaseResource(handle);
}

Resource* SoundBankResource::load(const String& fileName, char* data, int size, int)
{
    auto* bank = new SoundBankResource();
    bank->parse(data, size);
    if (bank->sounds_.empty())
        logWarning("Sound bank %s names no sound\n", fileName.c_str());
    bank->setKeepData(false);
    return bank;
}

Resource* SoundBankResource::createMissing(const String&)
{
    auto* bank = new SoundBankResource();
    bank->placeholder_ = true;
    bank->setKeepData(false);
    return bank;
}

void SoundBankResource::parse(const char* text, int size)
{
    if (!text || size <= 0)
        return;
    TextParser parser;
    parser.setBuffer(text, size, false);
    String token;
    // Each pass reads a keyword and its branch reads the value; an unknown word is passed over. A
    // repeated number keyword replaces the earlier value, while a repeated Sound adds an entry, so
    // a file named twice has two slots in pickSound.
    while (parser.readToken(token, true)) {
        if (token.compareNoCase("Sound") == 0) {
            String name;
            if (parser.readToken(name, false) && !name.empty() && ResourceManager::instance()) {
                ResourceHandle handle;
                ResourceManager::instance()->acquireResource(name, handle);
                sounds_.push_back(handle);
            }
        } else if (token.compareNoCase("MinDist") == 0) {
            minDist_ = parser.getFloat(false);
        } else if (token.compareNoCase("MaxDist") == 0) {
            maxDist_ = parser.getFloat(false);
        } else if (token.compareNoCase("Volume") == 0) {
            volume_ = parser.getFloat(false);
        } else if (token.compareNoCase("VolumeVariation") == 0) {
            volumeVariation_ = parser.getFloat(false);
        } else if (token.compareNoCase("Pitch") == 0) {
            pitch_ = parser.getFloat(false);
        } else if (token.compareNoCase("PitchVariation") == 0) {
            pitchVariation_ = parser.getFloat(false);
        } else if (token.compareNoCase("PlayDuringPause") == 0) {
            playDuringPause_ = parser.getInt(false) != 0;
        } else if (token.compareNoCase("MaxCount") == 0) {
            maxCount_ = parser.getInt(false);
        } else if (token.compareNoCase("MaxCountStartedAtOnce") == 0) {
            maxCountStartedAtOnce_ = parser.getInt(false);
        }
    }
}

float SoundBankResource::getVolume() const
{
    return volumeVariation_ != 0.0f ? volume_ + Random::getFloatRange(-volumeVariation_, volumeVariation_, 0) : volume_;
}

float SoundBankResource::getPitch() const
{
    return pitchVariation_ != 0.0f ? pitch_ + Random::getFloatRange(-pitchVariation_, pitchVariation_, 0) : pitch_;
}

const ResourceHandle& SoundBankResource::pickSound() const
{
    // Static, so the reference returned for an empty bank stays valid. A reference to an entry
    // lasts only as long as the bank.
    static const ResourceHandle none;
    if (sounds_.empty())
        return none;
    const int index = Random::getInt(int32_t(sounds_.size()), 0);
    return index >= 0 && index < int(sounds_.size()) ? sounds_[size_t(index)] : none;
}
