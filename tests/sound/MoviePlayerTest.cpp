/*
 * Tests the movie player from its sample and colour conversion up to whole Ogg movies. Most
 * playing tests take the bytes of the committed intro movie, whole, cut or patched, store them as
 * an asset, open that by name and step the player with updates of a fifteenth of a second. The
 * fixture's normal start leaves the movie on the wall clock; one test starts the sound again so
 * that the played sound position leads instead. The last movie file test runs the movie-making
 * program and compares its output with the committed file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "sound/MoviePlayer.h"
#include "tests/TestPaths.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

std::string starterMovie()
{
    return filetest::readFile(std::string(quellmoor_test::sourceDir()) + "/Assets/Movies/intro.ogg");
}

// The Ogg page checksum (polynomial 0x04c11db7, no reflection).
uint32_t oggCrc(const std::string& page)
{
    // The register starts at 0 and takes the highest bit first, with no final inversion, so common
    // CRC-32 routines give other values. A single byte 0x01 moves up to the top bit in seven
    // shifts and leaves 0x04c11db7 after the eighth.
    uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= uint32_t(c) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The starter movie with its video header claiming 65535 x 65535 pictures in
// 65536 x 65536 frames, its page checksum mended so that only the size is wrong.
std::string hugeFrameMovie()
{
    std::string bytes = starterMovie();
    // An Ogg page header has 27 fixed bytes, the last of them the number of segments, and then one
    // length byte for each segment. The cast keeps counts above 127 from turning negative where
    // char is signed.
    const size_t segments = size_t((unsigned char)bytes[26]);
    const size_t packet = 27 + segments;
    EXPECT_EQ(bytes.substr(packet, 7), std::string("\x80theora"));
    const unsigned char patch[] = {0x10, 0x00, 0x10, 0x00, 0x00, 0xff, 0xff, 0x00, 0xff, 0xff, 0x00, 0x00};
    // The patch starts past the seven bytes checked above and the three version bytes. It
    // overwrites in place, so the segment lengths and the page size stay true.
    for (size_t i = 0; i < sizeof(patch); ++i)
        bytes[packet + 10 + i] = char(patch[i]);
    // The checksum covers exactly one page: the header, the segment table and the sum of the
    // segment lengths.
    size_t pageSize = packet;
    for (size_t i = 0; i < segments; ++i)
        pageSize += (unsigned char)bytes[27 + i];
    std::string page = bytes.substr(0, pageSize);
    // Ogg defines the checksum over the page with its own four bytes set to zero; computing it
    // over the old value would make the page count as damaged, and the size would not be what is
    // tested.
    for (int i = 22; i < 26; ++i)
        page[size_t(i)] = 0;
    const uint32_t crc = oggCrc(page);
    // Stored lowest byte first, as Ogg keeps its numbers.
    for (int i = 0; i < 4; ++i)
        bytes[size_t(22 + i)] = char((crc >> (8 * i)) & 0xff);
    return bytes;
}

class MoviePlayerTest : public soundtest::SoundFixture {
protected:
    // The false here is what separates this start from the one in the sound clock test.
    void SetUp() override { start(new soundtest::FakeDriver(8), false); }
    void TearDown() override
    {
        // The player is a member and outlives TearDown, so it must be closed while the sound
        // system still exists. One test calls TearDown by hand before opening anything, so closing
        // an idle player has to work too.
        player.close();
        SoundFixture::TearDown();
    }

    // Runs frames of a fifteenth of a second until the movie ends (at most limit).
    int playOut(int limit = 400)
    {
        // The limit of 400 frames is nearly 27 seconds of play, so a movie that never ends fails
        // its test instead of hanging it.
        int frames = 0;
        while (player.isPlaying() && frames < limit) {
            player.update(1.0f / 15.0f);
            ++frames;
        }
        return frames;
    }

    MoviePlayer player;
};

TEST(MovieConversion, SamplesRoundAndClampToSixteenBits)
{
    // clang-format off
    const struct {
        // Samples scale by 32767: 0.5 gives 16383.5 and rounds to 16384, while -1.1 gives about
        // -36044 and clamps. So -1.0 stops at -32767, and -32768 comes from clamping or from a
        // value that is no number.
        float in;
        int out;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {-1.1f, -32768}, {1.5f, 32767}, {0.0f, 0},
                 {0.5f, 16384}, {std::numeric_limits<float>::quiet_NaN(), -32768}};
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(MoviePlayer::toSample(c.in), c.out);
    }
}

TEST(MovieConversion, StudioRangeColoursBecomeRgbWithHalfResolutionChroma)
{
    // A 4 x 2 picture: the left chroma pair is red, the right one neutral grey.
    unsigned char y[8] = {81, 81, 235, 16, 81, 81, 235, 16};
    // One chroma value serves a block of 2 x 2 pixels, so this picture needs only two of each.
    unsigned char u[2] = {90, 128};
    unsigned char v[2] = {240, 128};
    th_ycbcr_buffer buffer;
    buffer[0] = {4, 2, 4, y};
    buffer[1] = {2, 1, 2, u};
    buffer[2] = {2, 1, 2, v};
    uint8_t out[4 * 2 * 4] = {};
    MoviePlayer::convertFrame(buffer, TH_PF_420, out, 4);
    // With the usual studio range weights, red is 1.164 * (81 - 16) + 1.596 * (240 - 128) = 254.4
    // and white is 1.164 * (235 - 16) = 254.9; the table expects 254 for both. Both rows are alike
    // because they share their chroma row.
    const uint8_t expected[4][4] = {{254, 0, 0, 255}, {254, 0, 0, 255}, {254, 254, 254, 255}, {0, 0, 0, 255}};
    for (int row = 0; row < 2; ++row)
        for (int px = 0; px < 4; ++px)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(out[(row * 4 + px) * 4 + c], expected[px][c]) << "row " << row << " pixel " << px;
}

TEST_F(MoviePlayerTest, TheStarterMoviePlaysOnTheWallClockToItsEnd)
{
    asset("Movies/intro.ogg", starterMovie());
    player.openMovie("Movies/intro.ogg");
    ASSERT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.hasVideo());
    EXPECT_TRUE(player.hasAudio());
    // The texture is square, so the longer side decides: 512 is the first power of two that holds
    // 320.
    EXPECT_EQ(player.getTextureSize(), 512);  // 320 x 192 frames
    const int frames = playOut();
    EXPECT_FALSE(player.isPlaying());
    // Thirty frames over two seconds, one update a frame, ending soon after.
    EXPECT_GE(player.getFramesShown(), 28);
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 40);
    EXPECT_NEAR(player.getLastFrameTime(), 2.0, 0.1);
}

TEST_F(MoviePlayerTest, TheSoundPositionDrivesTheVideoClock)
{
    // SetUp has already started a sound system, which must go before another driver is started.
    TearDown();
    start(new soundtest::FakeDriver(8));  // its raw stream always reports 0.5 s played
    asset("Movies/intro.ogg", starterMovie());
    player.openMovie("Movies/intro.ogg");
    ASSERT_TRUE(player.isPlaying());
    // Sixty updates make four seconds, twice the movie's length, so a player on the wall clock
    // would have ended by now.
    for (int i = 0; i < 60; ++i)
        player.update(1.0f / 15.0f);
    // The frames before half a second are late and dropped; the first at or after it
    // shows, and the movie waits there for the sound, however much wall time passes.
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.getFramesShown(), 1);
    EXPECT_GE(player.getLastFrameTime(), 0.5);
    // The shown frame may lie at most one frame period past the sound position, plus a little for
    // rounding.
    EXPECT_LT(player.getLastFrameTime(), 0.5 + 1.0 / 15.0 + 1e-6);
}

TEST_F(MoviePlayerTest, DamagedFilesAreRefusedWithALineNamingThem)
{
    const std::string good = starterMovie();
    // Makes sure that the cuts at 120 and 3000 bytes really shorten the file.
    ASSERT_GT(good.size(), 8000u);
    const struct {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"Movies/empty.ogg", "", "no video or audio stream"},
        {"Movies/garbage.ogg", std::string(5000, 'x'), "no video or audio stream"},
        {"Movies/cut.ogg", good.substr(0, 120), "the file ends inside its headers"},
        {"Movies/cutHeaders.ogg", good.substr(0, 3000), "the file ends inside its headers"},
        {"Movies/huge.ogg", hugeFrameMovie(), "its frames are 65536 x 65536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asset(c.name, c.bytes);
        // Counting before and after shows that a refusal writes exactly one line with the file's
        // name, and the check below pins its wording.
        const int before = log->count(c.name);
        player.openMovie(c.name);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.getTextureSize(), 0);
        EXPECT_EQ(log->count(c.name), before + 1);
        EXPECT_EQ(log->count(std::string("Movie ") + c.name + " not played: " + c.logged), 1);
    }
    player.openMovie("Movies/missing.ogg");
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(log->count("Movies/missing.ogg"), 1);
}

TEST_F(MoviePlayerTest, AMovieCutShortPlaysWhatItHasAndEnds)
{
    const std::string good = starterMovie();
    asset("Movies/half.ogg", good.substr(0, good.size() / 2));
    player.openMovie("Movies/half.ogg");
    ASSERT_TRUE(player.isPlaying());
    playOut();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_GT(player.getFramesShown(), 0);
    EXPECT_LT(player.getFramesShown(), 30);
}

TEST_F(MoviePlayerTest, APressSkipsAStartedMovieAndAReleaseDoesNothing)
{
    asset("Movies/intro.ogg", starterMovie());
    player.openMovie("Movies/intro.ogg");
    ASSERT_TRUE(player.isPlaying());
    // The movie has to be under way before a press can skip it. The flag passed to the handlers
    // tells a press from a release, and the result tells whether the event was used up.
    player.update(1.0f / 15.0f);
    EXPECT_FALSE(player.handleKeyPress(32, false));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.handleButtonPress(1, true));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.handleKeyPress(32, true));  // nothing left to skip
}

TEST_F(MoviePlayerTest, ThePlayMovieCommandOpensTheNamedMovie)
{
    asset("Movies/intro.ogg", starterMovie());
    MoviePlayer::create();
    MoviePlayer::instance()->registerCommands();
    CommandSystem::instance()->executeCommand("playMovie Movies/intro.ogg", CommandOrigin::Program);
    EXPECT_TRUE(MoviePlayer::instance()->isPlaying());
    // This instance is separate from the fixture's player, so it is destroyed here, before
    // TearDown takes the sound system away.
    MoviePlayer::destroy();
}

TEST(StarterMovies, TheProgramWritesTheCommittedMovie)
{
    filetest::TempFolder out;
    const std::string command = std::string(quellmoor_test::movieMaker()) + " " + out.path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string made = filetest::readFile(out.path() + "/Movies/intro.ogg");
    ASSERT_FALSE(made.empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
    EXPECT_TRUE(made == starterMovie()) << "Assets/Movies/intro.ogg differs from what the program writes";
}

TEST(MoviePlayerSizes, TexturesArePowersOfTwo)
{
    // Exact powers stay as they are, 1024 to 1024, one more doubles, 1025 to 2048, and 0 still
    // gives a texture side of 1.
    const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {320, 512}, {640, 1024}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(MoviePlayer::powerOfTwoAtLeast(c[0]), c[1]) << c[0];
}

}  // namespace
