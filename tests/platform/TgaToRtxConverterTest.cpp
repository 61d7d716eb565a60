/*
 * Checks the conversion of TGA images into RTX files that hold a chain of ever smaller levels. A
 * test builds a TGA in memory, the fixture's convert writes it to a temporary folder, runs the
 * converter and reads the result back for comparison. The RTX layout expected here is four 32-bit
 * numbers, lowest byte first (width, height, channels, levels), then the texels of each level from
 * the largest down. Input that cannot be converted must give no RTX; a damaged file is also
 * logged, an unsupported kind is not.
 */
#include "platform/TgaToRtxConverter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"

using filetest::TempFolder;

namespace {

using Bytes = std::vector<uint8_t>;

// The header fields that a test may vary; the defaults describe one uncompressed 24-bit texel. The
// tests fill this by position, so the order of the members matters.
struct TgaShape {
    int width = 1;
    int height = 1;
    int bitsPerPixel = 24;
    int imageType = 2;
    int colorMapType = 0;
    std::string imageId;
};

// Writes the low byte first, as TGA does. Only the lowest 16 bits are kept, so 65535 is the
// largest side a test can ask for.
void putInt16(Bytes& bytes, int value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

// A TGA file: the 18-byte header, the image ID field, then the pixels as given.
std::string makeTga(const TgaShape& shape, const Bytes& pixels)
{
    Bytes bytes;
    // The length of the ID takes a single byte, so imageId must stay within 255 characters.
    bytes.push_back(uint8_t(shape.imageId.size()));
    bytes.push_back(uint8_t(shape.colorMapType));
    bytes.push_back(uint8_t(shape.imageType));
    // The colour map's first entry, length and entry size, then the image's origin, are all left
    // at zero.
    putInt16(bytes, 0);
    putInt16(bytes, 0);
    bytes.push_back(0);
    putInt16(bytes, 0);
    putInt16(bytes, 0);
    putInt16(bytes, shape.width);
    putInt16(bytes, shape.height);
    bytes.push_back(uint8_t(shape.bitsPerPixel));
    // The descriptor stays zero for 32-bit images too, so the file does not announce its alpha
    // bits and the converter still has to keep them.
    bytes.push_back(0);
    bytes.insert(bytes.end(), shape.imageId.begin(), shape.imageId.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return std::string(bytes.begin(), bytes.end());
}

// Pixels in the file's blue-green-red order, each texel its grey value in all channels.
Bytes greyPixels(const std::vector<int>& values, int channels)
{
    Bytes pixels;
    for (int value : values)
        for (int c = 0; c < channels; ++c)
            pixels.push_back(uint8_t(value));
    return pixels;
}

// What convert read back. If there is no file, or one shorter than the 16-byte header, present
// stays false and the rest stays zero.
struct Rtx {
    bool present = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    uint32_t levels = 0;
    Bytes data;
};

// Joins the bytes by shifting, so the byte order of the host does not matter. Each char passes
// through uint8_t first, because a negative one would spread its sign over the higher bytes. The
// string must reach at least to at + 3.
uint32_t readInt32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

class TgaToRtxConverterTest : public ::testing::Test {
protected:
    // Converts a TGA written from the given bytes; the result as read back.
    Rtx convert(const std::string& tga, bool clamp = true)
    {
        filetest::writeFile(folder / "texture.tga", tga);
        TgaToRtxConverter converter;
        converter.setClamp(clamp);
        // The converter takes the path without an extension, reads the .tga and writes the .rtx
        // beside it.
        converter.convertFile(String(folder / "texture"));
        Rtx rtx;
        if (!filetest::exists(folder / "texture.rtx"))
            return rtx;
        const std::string bytes = filetest::readFile(folder / "texture.rtx");
        // Removed at once, because the next conversion in the same test uses the same name and
        // must not find this result when it fails to write its own.
        std::remove((folder / "texture.rtx").c_str());
        if (bytes.size() < 16)
            return rtx;
        rtx.present = true;
        rtx.width = readInt32(bytes, 0);
        rtx.height = readInt32(bytes, 4);
        rtx.channels = readInt32(bytes, 8);
        rtx.levels = readInt32(bytes, 12);
        rtx.data.assign(bytes.begin() + 16, bytes.end());
        return rtx;
    }

    TempFolder folder;
    quellmoor_test::CapturedLog log;
};

TEST_F(TgaToRtxConverterTest, LevelsHalveDownToOneByOne)
{
    // Each side is halved until both are 1 and never drops below 1. So 4 by 4 goes to 2 by 2 and 1
    // by 1, three levels, while 3 by 1 goes straight to 1 by 1, two levels with 3 + 1 texels.
    const struct {
        int width, height, levels;
        size_t texels;
    } cases[] = {
        {1, 1, 1, 1},
        {4, 4, 3, 16 + 4 + 1},
        {3, 1, 2, 3 + 1},
        // 256 by 64 ends 4 by 1, 2 by 1, 1 by 1.
        {256, 64, 9, 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 2 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(TgaToRtxConverter::countLevels(c.width, c.height), c.levels);
        std::vector<int> values(size_t(c.width) * size_t(c.height), 7);
        Rtx rtx = convert(makeTga({c.width, c.height, 24, 2, 0, ""}, greyPixels(values, 3)));
        ASSERT_TRUE(rtx.present);
        EXPECT_EQ(rtx.width, uint32_t(c.width));
        EXPECT_EQ(rtx.height, uint32_t(c.height));
        EXPECT_EQ(rtx.channels, 3u);
        EXPECT_EQ(rtx.levels, uint32_t(c.levels));
        ASSERT_EQ(rtx.data.size(), c.texels * 3);
        // A flat image stays flat at every level.
        for (uint8_t byte : rtx.data)
            ASSERT_EQ(byte, 7);
    }
}

TEST_F(TgaToRtxConverterTest, TexelsBecomeRedGreenBlueAndKeepAlpha)
{
    // The file holds blue 10, green 20 and red 30, so the three bytes come out reversed.
    Rtx rgb = convert(makeTga({1, 1, 24, 2, 0, ""}, {10, 20, 30}));
    ASSERT_TRUE(rgb.present);
    EXPECT_EQ(rgb.data, (Bytes{30, 20, 10}));

    // Blue and red change places within each texel while alpha stays fourth: 1, 2, 3, 4 becomes 3,
    // 2, 1, 4. In the last level red is (3 + 7) / 2 = 5 and alpha (4 + 8) / 2 = 6.
    Rtx rgba = convert(makeTga({2, 1, 32, 2, 0, ""}, {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(rgba.present);
    EXPECT_EQ(rgba.channels, 4u);
    // Level 0, then the 1 by 1 level: (weights 2 and 2 of the two texels) the mean.
    EXPECT_EQ(rgba.data, (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 5, 4, 3, 6}));
}

TEST_F(TgaToRtxConverterTest, ReadsThePixelsAfterTheImageId)
{
    // Five ID bytes lie between the header and the pixels; a reader that always started at byte 18
    // would take the letters for colours.
    Rtx rtx = convert(makeTga({1, 1, 24, 2, 0, "hello"}, {10, 20, 30}));
    ASSERT_TRUE(rtx.present);
    EXPECT_EQ(rtx.data, (Bytes{30, 20, 10}));
}

// A 4 by 4 image whose grey values show which source texels the filter used.
std::vector<int> filterProbe()
{
    // One output texel draws on 4 by 4 source texels, weighted 1, 2, 2, 1 in each direction. The
    // notes below are seen from output texel (0, 0), which covers columns and rows -1 to 2.
    // Without wrapping -1 is left out, so each direction sums to 5 and the whole to 25.
    std::vector<int> v(16, 0);
    auto at = [&v](int x, int y) -> int& { return v[size_t(y * 4 + x)]; };
    at(0, 0) = at(1, 0) = at(0, 1) = at(1, 1) = 100;  // centre positions, weight 4
    at(2, 0) = 50;                                    // an edge position, weight 2
    at(2, 2) = 250;                                   // the corner inside, weight 1
    at(3, 3) = 36;                                    // reached only by wrapping, weight 1
    return v;
}

TEST_F(TgaToRtxConverterTest, ClampedCornerUsesTheNineTexelsInsideWithWeightsSummingTo25)
{
    Rtx rtx = convert(makeTga({4, 4, 24, 2, 0, ""}, greyPixels(filterProbe(), 3)));
    ASSERT_TRUE(rtx.present);
    ASSERT_EQ(rtx.levels, 3u);
    // (4 * 400 + 2 * 50 + 250) / 25 = 78.
    const size_t secondLevel = 16 * 3;
    EXPECT_EQ(rtx.data[secondLevel], 78);
    EXPECT_EQ(rtx.data[secondLevel + 1], 78);
    EXPECT_EQ(rtx.data[secondLevel + 2], 78);
    // The far corner (1, 1): rows and columns 1 to 3 count, 4 lies outside.
    // (100 + 4 * 250 + 4 * 36) / 25 = 49.8, truncated.
    EXPECT_EQ(rtx.data[secondLevel + 3 * 3], 49);
}

TEST_F(TgaToRtxConverterTest, WrappedCornerReachesAcrossTheEdgesAndTruncates)
{
    Rtx rtx = convert(makeTga({4, 4, 24, 2, 0, ""}, greyPixels(filterProbe(), 3)), false);
    ASSERT_TRUE(rtx.present);
    // All 16 weights (36): (1950 + 36) / 36 = 55.2, truncated.
    EXPECT_EQ(rtx.data[16 * 3], 55);
    // The far corner wraps row and column 4 round to 0: (4 * 100 + 2 * 50 + 4 * 250 + 4 * 36) / 36.
    EXPECT_EQ(rtx.data[16 * 3 + 3 * 3], 45);
}

TEST_F(TgaToRtxConverterTest, UnsupportedKindsGiveNoRtxQuietly)
{
    const struct {
        const char* what;
        TgaShape shape;
    } cases[] = {
        {"run-length encoded", {1, 1, 24, 10, 0, ""}},
        {"16-bit", {1, 1, 16, 2, 0, ""}},
        {"colour-mapped", {1, 1, 24, 2, 1, ""}},
        {"grey", {1, 1, 8, 3, 0, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sixteen pixel bytes are more than one texel needs in any of these formats, so the
        // refusal is due to the kind and not to missing data.
        EXPECT_FALSE(convert(makeTga(c.shape, Bytes(16, 9))).present);
    }
    TgaToRtxConverter converter;
    converter.convertFile(String(folder / "missing"));
    EXPECT_FALSE(filetest::exists(folder / "missing.rtx"));
    // Checked once at the end, so it covers the unsupported kinds as well as the missing source
    // file.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TgaToRtxConverterTest, ShortOrDamagedFilesGiveNoRtxAndALogLine)
{
    // 18 header bytes and 4 * 4 * 4 = 64 pixel bytes, 82 in all.
    const std::string whole = makeTga({4, 4, 32, 2, 0, ""}, Bytes(64, 1));
    // The image ID case announces 200 bytes but ends after 100, which leaves room for 82 of them.
    // The largest size asks for 65535 * 65535 * 4 bytes, about 17 billion and more than 32 bits
    // can count.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header cut", whole.substr(0, 10)},
        {"pixels cut", whole.substr(0, whole.size() - 1)},
        {"image ID runs past the end", makeTga({1, 1, 24, 2, 0, std::string(200, 'x')}, {}).substr(0, 100)},
        {"no width", makeTga({0, 4, 24, 2, 0, ""}, Bytes(48, 1))},
        {"no height", makeTga({4, 0, 24, 2, 0, ""}, Bytes(48, 1))},
        {"largest size, few bytes", makeTga({65535, 65535, 32, 2, 0, ""}, Bytes(64, 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the lines of the previous case, so that exactly one warning is counted for each.
        log.clear();
        EXPECT_FALSE(convert(c.bytes).present);
        EXPECT_EQ(log.warnings().size(), 1u);
    }
    // The uncut file does convert, so the cut ones fail because of the cut alone.
    EXPECT_TRUE(convert(whole).present);
}

}
