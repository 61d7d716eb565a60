// WAV reading over damaged files, and sound banks: their keys, their
// variations and their picks.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/sound/SoundTestSupport.h"

using namespace soundtest;

namespace {

// Writes the lowest byte first, as RIFF files keep their numbers, over bytes that must already be
// there: the string does not grow.
void put32At(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * i));
}

void put16At(std::string& b, size_t at, uint16_t v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}

// One damaged file and what readWav must make of it. When read is false the two counts are
// expected to be 0, so a failed read leaves no half-filled result.
struct WavCase {
    const char* name;
    std::string bytes;
    bool read;
    int channels;
    int sampleCount;
};

// Offsets in wavBytes: "fmt " at 12 (channels at 22, bits at 34), "data" at 36, samples from 44.
std::vector<WavCase> wavCases()
{
    // A hundred 16-bit mono samples are 200 bytes, so the whole file has 244.
    const std::string good = wavBytes(100);
    std::vector<WavCase> cases;
    cases.push_back({"whole", good, true, 1, 100});
    // 50 of the 200 sample bytes are left, and at two bytes each that makes 25 samples.
    cases.push_back({"cut inside the samples", good.substr(0, 44 + 50), true, 1, 25});
    // 40 bytes end right after the word "data", before its size.
    cases.push_back({"cut inside the data header", good.substr(0, 40), false, 0, 0});
    // The format body runs from byte 20 to 36, so only ten of its sixteen bytes are left.
    cases.push_back({"cut inside the format body", good.substr(0, 30), false, 0, 0});
    cases.push_back({"only RIFF", good.substr(0, 8), false, 0, 0});
    std::string lying = good;
    // A size larger than the file is cut to the bytes that are there, so all 100 samples are still
    // read.
    put32At(lying, 40, 0x7ffffff0u);
    cases.push_back({"data size past the end", lying, true, 1, 100});
    std::string negative = good;
    // As a signed number this size is below zero; it too is read as reaching to the end of the
    // file.
    put32At(negative, 40, 0x80000000u);
    cases.push_back({"negative data size", negative, true, 1, 100});
    std::string huge = good;
    put16At(huge, 22, 60000);
    // The channel count is read as a signed 16-bit number, so 60000 becomes 60000 - 65536 = -5536.
    // The number of samples does not depend on it.
    cases.push_back({"huge channel count", huge, true, int16_t(60000), 100});
    std::string fourBits = good;
    put16At(fourBits, 34, 4);
    // Four bits fill no whole byte, so the expected count is 0 and the reader must not divide by
    // that size.
    cases.push_back({"four bits a sample", fourBits, true, 1, 0});
    std::string notWave = good;
    std::memcpy(&notWave[8], "AVI ", 4);
    cases.push_back({"not WAVE", notWave, false, 0, 0});
    std::string badChunk = good;
    // Size of the format chunk. The reader still takes the format and must find "data" without
    // stepping backwards by this number.
    put32At(badChunk, 16, 0x90000000u);
    cases.push_back({"format chunk with a negative size", badChunk, true, 1, 100});
    std::string noData = good;
    std::memcpy(&noData[36], "junk", 4);
    cases.push_back({"no data chunk", noData, false, 0, 0});
    return cases;
}

}

TEST(WavReading, DamagedFilesReadOnlyTheirOwnBytes)
{
    for (const WavCase& c : wavCases()) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the file's bytes, so that the sanitizers see any read past it.
        std::vector<char> file(c.bytes.begin(), c.bytes.end());
        WavInfo info;
        EXPECT_EQ(readWav(file.data(), int(file.size()), info), c.read);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.sampleCount, c.sampleCount);
        if (info.samples) {
            // The samples are not copied: the pointer leads into the file's bytes, so both its
            // start and its end must lie inside them, and they must outlive the WavInfo.
            const char* first = static_cast<const char*>(info.samples);
            EXPECT_GE(first, file.data());
            EXPECT_LE(first + info.byteSize(), file.data() + file.size());
        }
    }
}

TEST(WavReading, OddChunksAndLongFormatBodiesAreSkipped)
{
    // An odd "LIST" chunk with its pad byte before "fmt ", and an 18-byte
    // format body: "data" is then found by the second search.
    std::string b = "RIFF0000WAVE";
    // The explicit length of 8 keeps the zero bytes in the string; without it the text would end
    // at the first zero. The chunk has 3 bytes and one of padding, because RIFF chunks start at
    // even offsets.
    b += std::string("LIST\x03\x00\x00\x00", 8) + "abc" + std::string(1, '\0');
    std::string fmt = std::string("fmt \x12\x00\x00\x00", 8);
    fmt += std::string("\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00\x00\x00", 18);
    b += fmt;
    b += std::string("data\x08\x00\x00\x00", 8) + std::string(8, '\x01');
    WavInfo info;
    ASSERT_TRUE(readWav(b.data(), int(b.size()), info));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitsPerSample, 16);
    // 8 bytes at 2 bytes a sample make 4: sampleCount counts the values of both channels together,
    // here two for each side.
    EXPECT_EQ(info.sampleCount, 4);
}

class SoundFiles : public SoundFixture {};

TEST_F(SoundFiles, DamagedFilesLoadAsSilenceWithALine)
{
    std::string huge = wavBytes(100);
    put16At(huge, 22, 60000);
    asset("Sounds/huge.wav", huge);
    asset("Sounds/cut.wav", wavBytes(100).substr(0, 20));
    asset("Sounds/cut.ogg", "OggS\x00\x02garbage");
    // The length is given because the first byte is zero. The word Sound is in there, but no file
    // name follows it.
    asset("Sounds/binary.snd", std::string("\x00\xff\x01Sound", 8));
    for (const char* name : {"Sounds/huge.wav", "Sounds/cut.wav", "Sounds/cut.ogg", "Sounds/binary.snd"}) {
        SCOPED_TRACE(name);
        const ResourceHandle& handle = load(name);
        // Playing a resource that failed to load must be harmless, and the checks below then find
        // no channel in use.
        sound->playSound(handle, -1, 0, false, Position3(), 0.0f, 0.0f);
        sound->update();
    }
    // The handles are in the order of loading, so 0 is huge.wav and 1 is cut.wav. Buffer 0 means
    // that the driver holds nothing for them.
    EXPECT_EQ(resourceOf<SoundResource>(handles[0])->getBuffer(), 0u);
    EXPECT_EQ(resourceOf<SoundResource>(handles[1])->getBuffer(), 0u);
    EXPECT_EQ(log->count("cannot be played"), 1);
    EXPECT_EQ(log->count("is not a WAV file"), 1);
    EXPECT_EQ(log->count("names no sound"), 1);
    EXPECT_EQ(log->count("is not an Ogg Vorbis file"), 1);
    EXPECT_EQ(playingChannels(), 0);
}

TEST_F(SoundFiles, BankKeys)
{
    asset("Sounds/a.wav", wavBytes(10));
    asset("Sounds/b.wav", wavBytes(10));
    asset("Sounds/one.snd", "Sound Sounds/a.wav\nSound Sounds/a.wav Sound Sounds/b.wav\nMaxDist 50\n"
                            "PlayDuringPause true\nVolume 0.5\nVolumeVariation 0.2\nMinDist");
    asset("Sounds/two.snd", "PLAYDURINGPAUSE 1\nminDist 3 MaxCount 4\nMaxCountStartedAtOnce\n");
    // The first bank ends in a MinDist without a value, which reads 0. The second shows that keys
    // match in any case and that two may share a line.
    auto* one = resourceOf<SoundBankResource>(load("Sounds/one.snd"));
    auto* two = resourceOf<SoundBankResource>(load("Sounds/two.snd"));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->getSoundCount(), 3) << "every Sound key adds one, two on a line too";
    EXPECT_EQ(one->getMinDist(), 0.0f);
    EXPECT_EQ(one->getMaxDist(), 50.0f);
    // The word "true" does not switch this on; the other bank uses 1, which does.
    EXPECT_FALSE(one->playsDuringPause());
    EXPECT_TRUE(two->playsDuringPause());
    EXPECT_EQ(two->getMinDist(), 3.0f);
    // The second bank names no MaxDist, so this is the default.
    EXPECT_EQ(two->getMaxDist(), 10000.0f);
    EXPECT_EQ(two->getMaxCount(), 4);
    EXPECT_EQ(two->getSoundCount(), 0);
    // Both start at the wrong end, so the first draw replaces them. Volume 0.5 with variation 0.2
    // gives values from 0.3 up to but not including 0.7, and 2000 draws should come within 0.02 of
    // either end.
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const float v = one->getVolume();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, 0.3f);
    EXPECT_LT(high, 0.7f);
    EXPECT_LT(low, 0.32f);
    EXPECT_GT(high, 0.68f);
}

TEST_F(SoundFiles, ABankPicksAFileNamedTwiceTwiceAsOften)
{
    asset("Sounds/a.wav", wavBytes(10));
    asset("Sounds/b.wav", wavBytes(10));
    asset("Sounds/pick.snd", "Sound Sounds/a.wav\nSound Sounds/a.wav\nSound Sounds/b.wav\n");
    auto* bank = resourceOf<SoundBankResource>(load("Sounds/pick.snd"));
    const ResourceHandle& a = load("Sounds/a.wav");
    int picksOfA = 0;
    for (int i = 0; i < 3000; ++i)
        picksOfA += bank->pickSound().getIndex() == a.getIndex();
    // About 2000 of the 3000 picks should be a.wav. With even chances the spread of this share is
    // about 0.009, so 0.04 leaves room for chance but would catch a bank that dropped the repeated
    // name, which would give a half.
    EXPECT_NEAR(picksOfA / 3000.0, 2.0 / 3.0, 0.04);
}

TEST_F(SoundFiles, MissingFilesArePlaceholdersThatPlayNothing)
{
    for (const char* name : {"Sounds/none.wav", "Sounds/none.ogg", "Sounds/none.snd"}) {
        const ResourceHandle& handle = load(name);
        auto* base = resourceOf<BaseSoundResource>(handle);
        // A missing file still gives a resource object, marked as a placeholder, so that playing
        // it needs no special case.
        ASSERT_TRUE(base) << name;
        EXPECT_TRUE(base->isPlaceholder()) << name;
        sound->playSound(handle, -1, 0, false, Position3(), 0.0f, 0.0f);
    }
    EXPECT_EQ(playingChannels(), 0);
}
