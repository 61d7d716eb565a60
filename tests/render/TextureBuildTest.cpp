// The texture writers and the conversion commands: the ".ctx" layout the
// readers expect, the mip filter's weights, the DXT end points, the colour
// key of convertTexture, and what the builders report.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/FileSystem.h"
#include "render/DxtEncoder.h"
#include "render/TextureBuild.h"
#include "render/TextureFiles.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/render/TextureFileBytes.h"

using namespace texturetest;

namespace {

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// A chain of levelCount levels whose bytes count up, as a ".rtx" holds it.
std::vector<uint8_t> countingChain(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t levels)
{
    const std::string file = rtxFile(width, height, bytesPerPixel, levels);
    return std::vector<uint8_t>(file.begin() + 16, file.end());
}

// A file system over a temporary asset folder and an expansion folder.
class TextureBuildFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        files = quellmoor_test::installAssetFileSystem(root / "Assets");
        files->setDirectory(DirBase, root.path());
        files->setDirectory(DirExpansionAssets, root / "Expansion");
    }
    void TearDown() override { FileSystem::destroy(); }

    filetest::TempFolder root;
    filetest::ScopedCaptureLog log;
    FileSystem* files = nullptr;
};

TEST(CtxWriter, LaysOutHeaderLevelsAndTail)
{
    struct Case {
        uint32_t width, height, bytesPerPixel, levels;
        const char* fourCC;
        std::vector<int64_t> levelBytes;
        uint32_t tailPixels;
        uint32_t tailLevel;  // the level whose first pixels the tail copies
    };
    const Case cases[] = {
        {256, 256, 3, 9, "DXT1", {32768, 8192, 2048, 512, 128, 32, 8, 8, 8}, 21, 6},
        {256, 128, 3, 9, "DXT1", {16384, 4096, 1024, 256, 64, 16, 8, 8, 8}, 0, 0},
        {64, 64, 4, 7, "DXT5", {4096, 1024, 256, 64, 16, 16, 16}, 21, 4},
        {2, 2, 4, 2, "DXT5", {16, 16}, 5, 0},
        {4, 4, 3, 1, "DXT1", {8}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> chain = countingChain(c.width, c.height, c.bytesPerPixel, c.levels);
        std::vector<uint8_t> file;
        ASSERT_TRUE(encodeCtx(chain.data(), c.width, c.height, c.bytesPerPixel, c.levels, file));
        EXPECT_EQ(wordAt(file, 0), c.height);
        EXPECT_EQ(wordAt(file, 4), c.width);
        EXPECT_EQ(wordAt(file, 8), c.bytesPerPixel);
        EXPECT_EQ(wordAt(file, 12), c.levels);
        EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), c.fourCC);
        int64_t levels = 0;
        for (int64_t bytes : c.levelBytes)
            levels += bytes;
        ASSERT_EQ(int64_t(file.size()), 20 + levels + int64_t(c.tailPixels) * c.bytesPerPixel);

        size_t tailStart = 0;
        for (uint32_t i = 0; i < c.tailLevel; ++i)
            tailStart += size_t(std::max(1u, c.width >> i)) * std::max(1u, c.height >> i) * c.bytesPerPixel;
        EXPECT_TRUE(std::equal(file.begin() + 20 + levels, file.end(), chain.begin() + long(tailStart)));

        // The readers take the file as written.
        CtxLayout layout;
        String why;
        EXPECT_TRUE(layout.read(file.data(), int64_t(file.size()), why)) << why.c_str();
        EXPECT_EQ(layout.levelBytes, levels);
    }
}

TEST(CtxWriter, RefusesSidesThatAreNotPowersOfTwo)
{
    const std::vector<uint8_t> chain(200 * 200 * 4, 128);
    std::vector<uint8_t> file;
    for (auto [width, height] : {std::pair{100u, 64u}, {64u, 100u}, {0u, 64u}, {64u, 0u}, {3u, 3u}}) {
        EXPECT_FALSE(encodeCtx(chain.data(), width, height, 3, 1, file)) << width << "x" << height;
        EXPECT_TRUE(file.empty());
    }
}

TEST(CtxWriter, RoundTripsThroughTheDecoder)
{
    // Every pixel one of two colours that 5-6-5 holds exactly, and alpha in steps.
    const uint32_t side = 8;
    std::vector<uint8_t> pixels(side * side * 4);
    for (uint32_t i = 0; i < side * side; ++i) {
        const bool light = (i * 7 + i / 3) % 3 == 0;
        pixels[i * 4 + 0] = light ? 248 : 32;
        pixels[i * 4 + 1] = light ? 252 : 64;
        pixels[i * 4 + 2] = light ? 248 : 16;
        pixels[i * 4 + 3] = uint8_t(i % 2 ? 255 : 0);
    }
    TextureRtx rtx;
    rtx.setPixels(pixels.data(), int(side), int(side), 4, false);
    std::vector<uint8_t> file;
    ASSERT_TRUE(encodeCtx(rtx.getChain(), side, side, 4, uint32_t(rtx.getLevelCount()), file));
    TextureCtx ctx;
    ASSERT_TRUE(ctx.decode(file.data(), int64_t(file.size())));
    EXPECT_EQ(ctx.getKind(), DxtKind::Dxt5);
    EXPECT_EQ(0, std::memcmp(ctx.getPixels(), pixels.data(), pixels.size()));
}

TEST(DxtEncoder, TakesTheFarthestPairAndTheNearestPaletteEntry)
{
    uint8_t rgb[16][3] = {};
    bool inside[16];
    std::fill(inside, inside + 16, true);
    // A dark green block with one white and one black pixel: those two are the ends.
    for (auto& pixel : rgb) {
        pixel[0] = 40;
        pixel[1] = 90;
        pixel[2] = 40;
    }
    std::memset(rgb[5], 255, 3);
    std::memset(rgb[11], 0, 3);
    uint8_t block[8];
    encodeDxt1Block(rgb, inside, block);
    EXPECT_EQ(block[0] | block[1] << 8, 0xFFFF);
    EXPECT_EQ(block[2] | block[3] << 8, 0x0000);
    const uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                             uint32_t(block[7]) << 24;
    EXPECT_EQ((indices >> 10) & 3, 0u);  // white
    EXPECT_EQ((indices >> 22) & 3, 1u);  // black
    EXPECT_EQ(indices & 3, 3u);          // dark green is nearest the dark third

    // Red, blue and green lie equally far apart: the first such pair, red
    // and blue, are the ends.
    for (auto& pixel : rgb) {
        pixel[0] = 248;
        pixel[1] = 0;
        pixel[2] = 0;
    }
    const uint8_t blue[3] = {0, 0, 248};
    const uint8_t green[3] = {0, 248, 0};
    std::memcpy(rgb[1], blue, 3);
    std::memcpy(rgb[2], green, 3);
    encodeDxt1Block(rgb, inside, block);
    EXPECT_EQ(block[0] | block[1] << 8, 0xF800);
    EXPECT_EQ(block[2] | block[3] << 8, 0x001F);

    // Outside positions neither choose the ends nor take an index.
    bool corner[16] = {};
    corner[0] = true;
    encodeDxt1Block(rgb, corner, block);
    EXPECT_EQ(block[0] | block[1] << 8, 0xF800);  // blue and green lie outside
    EXPECT_EQ(block[0] | block[1] << 8, block[2] | block[3] << 8);
    EXPECT_EQ(block[4] | block[5] | block[6] | block[7], 0);
}

TEST(DxtEncoder, AlphaUsesTheSixValuePalette)
{
    bool inside[16];
    std::fill(inside, inside + 16, true);
    uint8_t alpha[16];
    uint8_t block[8];
    uint8_t rgba[64];
    std::fill(alpha, alpha + 16, 255);
    encodeDxt5AlphaBlock(alpha, inside, block);
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 255);
    std::vector<uint8_t> full(block, block + 8);
    full.insert(full.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    decodeDxtBlock(DxtKind::Dxt5, full.data(), rgba);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(rgba[k * 4 + 3], 255);

    // From 100 to 200: 140 is an in-between entry; 0 and 255 stay exact.
    const uint8_t values[16] = {100, 200, 140, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    std::copy(values, values + 16, alpha);
    encodeDxt5AlphaBlock(alpha, inside, block);
    EXPECT_EQ(block[0], 100);
    EXPECT_EQ(block[1], 200);
    full.assign(block, block + 8);
    full.insert(full.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    decodeDxtBlock(DxtKind::Dxt5, full.data(), rgba);
    EXPECT_EQ(rgba[0 * 4 + 3], 100);
    EXPECT_EQ(rgba[1 * 4 + 3], 200);
    EXPECT_EQ(rgba[2 * 4 + 3], 140);
}

TEST(MipChain, FilterWeighsTheFourByFourNeighbourhood)
{
    struct Case {
        const char* what;
        int width, height;
        int litX, litY;  // the one pixel of 250
        int outX, outY;
        int expected;
    };
    const Case cases[] = {
        // Pixel (0, 0) of a 4 x 4 source sees columns and rows -1 .. 2: weights 2 2 1 on each axis, 25 in all.
        {"central sample", 4, 4, 1, 1, 0, 0, 250 * 4 / 25},
        {"edge sample", 4, 4, 2, 1, 0, 0, 250 * 2 / 25},
        {"corner sample", 4, 4, 2, 2, 0, 0, 250 / 25},
        // An inner pixel of an 8 x 8 source sees all sixteen samples, 36 in all.
        {"inner corner sample", 8, 8, 1, 1, 1, 1, 250 / 36},
        {"inner central sample", 8, 8, 2, 2, 1, 1, 250 * 4 / 36},
        // A 2 x 1 level averages its two pixels.
        {"two pixels", 2, 1, 1, 0, 0, 0, 125},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> source(size_t(c.width * c.height * 3), 0);
        for (int ch = 0; ch < 3; ++ch)
            source[size_t((c.litY * c.width + c.litX) * 3 + ch)] = 250;
        std::vector<uint8_t> target(size_t(std::max(1, c.width / 2) * std::max(1, c.height / 2) * 3), 99);
        filterMipLevel(source.data(), c.width, c.height, 3, target.data());
        const int at = (c.outY * std::max(1, c.width / 2) + c.outX) * 3;
        EXPECT_EQ(target[size_t(at)], c.expected) << c.what;
    }
}

TEST(MipChain, BuildsEveryLevelDownToOnePixel)
{
    std::vector<uint8_t> pixels(256 * 64 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 10;
        pixels[i + 1] = 120;
        pixels[i + 2] = 230;
    }
    TextureRtx rtx;
    rtx.setPixels(pixels.data(), 256, 64, 3, true);
    ASSERT_EQ(rtx.getLevelCount(), 9);
    // 256x64 .. 8x2, then 4x1, 2x1 and 1x1.
    EXPECT_EQ(rtx.getChainSize(), (16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 2 + 1) * 3);
    // The caller's pixels had red and blue swapped in place; every level keeps the colour.
    EXPECT_EQ(pixels[0], 230);
    for (int i = 0; i < rtx.getChainSize(); i += 3) {
        ASSERT_EQ(rtx.getChain()[i], 230) << i;
        ASSERT_EQ(rtx.getChain()[i + 1], 120) << i;
        ASSERT_EQ(rtx.getChain()[i + 2], 10) << i;
    }
}

TEST_F(TextureBuildFiles, WritersAndReadersAgree)
{
    std::vector<uint8_t> pixels(16 * 8 * 4, 77);
    TextureRtx rtx;
    rtx.setPixels(pixels.data(), 16, 8, 4, false);
    ASSERT_TRUE(rtx.save("Textures/wall.rtx", DirExpansionAssets));
    TextureRtx read;
    ASSERT_TRUE(read.load(root / "Expansion/Textures/wall.rtx"));
    EXPECT_EQ(read.getLevelCount(), 5);
    EXPECT_EQ(read.getChainSize(), rtx.getChainSize());
    EXPECT_EQ(0, std::memcmp(read.getChain(), rtx.getChain(), size_t(rtx.getChainSize())));

    TextureCtx ctx;
    ASSERT_TRUE(ctx.save(rtx.getChain(), 16, 8, 4, 5, "Textures/wall.ctx", DirExpansionAssets));
    EXPECT_TRUE(ctx.load("Textures/wall.ctx"));
    // A file that cannot be opened for writing: a folder stands in its place.
    filetest::writeFile(root / "Expansion/Textures/stuck.ctx/keep", "x");
    EXPECT_FALSE(ctx.save(rtx.getChain(), 16, 8, 4, 5, "Textures/stuck.ctx", DirExpansionAssets));
}

TEST_F(TextureBuildFiles, ConvertTexturePadsCentredWithTheColourKey)
{
    // 60 x 30 pixels of (10, 20, 30) with a grey-170 diagonal.
    std::vector<uint8_t> pixels;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 60; ++c) {
            const bool key = r == c;
            pixels.insert(pixels.end(), {uint8_t(key ? 170 : 10), uint8_t(key ? 170 : 20), uint8_t(key ? 170 : 30)});
        }
    filetest::writeFile(root / "Assets/Textures/sign.tga", tgaFile(2, 0, 24, 60, 30, 60 * 30 * 3, pixels));
    EXPECT_EQ(TextureBuild::convertTexture("Textures/sign.tga", 64, 32), 1);

    const std::string out = filetest::readFile(root / "Assets/Textures/sign.tga");
    ASSERT_EQ(out.size(), 18u + 64 * 32 * 4);
    EXPECT_EQ(uint8_t(out[12]) | uint8_t(out[13]) << 8, 64);
    EXPECT_EQ(uint8_t(out[14]) | uint8_t(out[15]) << 8, 32);
    EXPECT_EQ(uint8_t(out[16]), 32);
    auto pixel = [&](int x, int y) {
        const size_t at = 18 + (size_t(y) * 64 + size_t(x)) * 4;
        return std::vector<int>{uint8_t(out[at]), uint8_t(out[at + 1]), uint8_t(out[at + 2]), uint8_t(out[at + 3])};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 0}));    // border
    EXPECT_EQ(pixel(63, 31), (std::vector<int>{0, 0, 0, 0}));  // border
    EXPECT_EQ(pixel(2, 1), (std::vector<int>{0, 0, 0, 0}));    // source (0, 0), the key
    EXPECT_EQ(pixel(3, 1), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(pixel(61, 30), (std::vector<int>{10, 20, 30, 255}));  // source (59, 29)
    EXPECT_EQ(pixel(62, 30), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(TextureBuildFiles, ConvertTextureRefusesASmallerTarget)
{
    const std::string source = tgaFile(2, 0, 24, 60, 30, 60 * 30 * 3);
    filetest::writeFile(root / "Assets/Textures/sign.tga", source);
    EXPECT_EQ(TextureBuild::convertTexture("Textures/sign.tga", 32, 16), 0);
    ASSERT_GE(log->lines.size(), 2u);
    EXPECT_EQ(std::string(log->lines[log->lines.size() - 2]), "New width (32) smaller than old width (60) \n");
    EXPECT_EQ(std::string(log->lines.back()), "New height (16) smaller than old height (30) \n");
    EXPECT_EQ(filetest::readFile(root / "Assets/Textures/sign.tga"), source);

    // A 32-bit source or one cut short is refused too.
    filetest::writeFile(root / "Assets/Textures/deep.tga", tgaFile(2, 0, 32, 4, 4, 64));
    filetest::writeFile(root / "Assets/Textures/short.tga", tgaFile(2, 0, 24, 4, 4, 20));
    EXPECT_EQ(TextureBuild::convertTexture("Textures/deep.tga", 8, 8), 0);
    EXPECT_EQ(TextureBuild::convertTexture("Textures/short.tga", 8, 8), 0);
    EXPECT_EQ(filetest::readFile(root / "Assets/Textures/short.tga").size(), 18u + 20);
}

TEST_F(TextureBuildFiles, BuildersReportSuccessOnlyAfterAWrite)
{
    const std::string eight = tgaFile(2, 0, 24, 8, 8, 8 * 8 * 3);
    filetest::writeFile(root / "Expansion/Textures/moss.tga", eight);
    filetest::writeFile(root / "Expansion/Textures/odd.tga", tgaFile(2, 0, 24, 100, 64, 100 * 64 * 3));
    filetest::writeFile(root / "Expansion/Textures/bad.tga", tgaFile(1, 0, 24, 8, 8, 8 * 8 * 3));
    // Outputs that cannot be written: folders stand in their places.
    filetest::writeFile(root / "Expansion/Textures/stuck.tga", eight);
    filetest::writeFile(root / "Expansion/Textures/stuck.ctx/keep", "x");
    filetest::writeFile(root / "Expansion/Textures/stuck.rtx/keep", "x");
    for (const char* folder : {"Expansion/Textures/stuck.ctx", "Expansion/Textures/stuck.rtx"})
        std::filesystem::last_write_time(root / folder,
                                         std::filesystem::last_write_time(root / folder) - std::chrono::hours(1));

    EXPECT_EQ(TextureBuild::buildCtxs(DirExpansionAssets), 1);
    EXPECT_TRUE(log->has("Created compressed texture " + root / "Expansion/Textures/moss.ctx" + "\n"));
    EXPECT_TRUE(log->has("Failed to compress/save texture " + root / "Expansion/Textures/odd.ctx" + "\n"));
    EXPECT_TRUE(log->has("Failed to compress/save texture " + root / "Expansion/Textures/stuck.ctx" + "\n"));
    EXPECT_FALSE(log->hasContaining("bad.ctx"));  // not a TGA the tools read: skipped without a word
    EXPECT_FALSE(log->hasContaining("Created compressed texture " + root / "Expansion/Textures/stuck"));
    TextureCtx ctx;
    ASSERT_TRUE(ctx.load("Textures/moss.ctx"));
    EXPECT_EQ(ctx.getLevelCount(), 4u);

    // Up to date now: nothing more is built.
    log->lines.clear();
    EXPECT_EQ(TextureBuild::buildCtxs(DirExpansionAssets), 0);
    EXPECT_FALSE(log->hasContaining("moss"));

    // moss.rtx from moss.ctx, listed first (moss.tga is then no newer); odd from its TGA.
    EXPECT_EQ(TextureBuild::buildRtxs(DirExpansionAssets), 2);
    EXPECT_TRUE(log->has("Created compressed texture Textures/moss.rtx\n"));
    EXPECT_TRUE(log->has("Created compressed texture Textures/odd\n"));
    EXPECT_TRUE(log->has("Failed to compress/save texture Textures/stuck\n"));
    EXPECT_TRUE(log->has("Failed to compress/save texture Textures/bad\n"));
    TextureRtx rtx;
    EXPECT_TRUE(rtx.load(root / "Expansion/Textures/moss.rtx"));

    // The asset folder's textures go to the shared writable folder.
    files->setDirectory(DirSharedWritableAssets, root / "Shared");
    filetest::writeFile(root / "Assets/Textures/peat.tga", eight);
    EXPECT_EQ(TextureBuild::buildCtxs(DirAssets), 1);
    EXPECT_TRUE(log->has("Created compressed texture " + root / "Shared/Textures/peat.ctx" + "\n"));
    EXPECT_TRUE(filetest::exists(root / "Shared/Textures/peat.ctx"));
    EXPECT_FALSE(filetest::exists(root / "Assets/Textures/peat.ctx"));
}

TEST_F(TextureBuildFiles, BuildTgasWritesTheDecodedLevel)
{
    std::vector<uint8_t> pixels(8 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 248;
        pixels[i + 1] = 128;
        pixels[i + 2] = 0;
    }
    TextureRtx rtx;
    rtx.setPixels(pixels.data(), 8, 8, 3, false);
    TextureCtx ctx;
    ASSERT_TRUE(ctx.save(rtx.getChain(), 8, 8, 3, 4, "Textures/ember.ctx", DirExpansionAssets));
    files->setDirectory(DirAssets, root / "Expansion");
    EXPECT_EQ(TextureBuild::buildTgas(), 1);
    TgaImage tga;
    ASSERT_TRUE(tga.load(root / "Expansion/Textures/ember"));
    EXPECT_EQ(tga.getWidth(), 8);
    EXPECT_EQ(tga.getBitsPerPixel(), 24);
    EXPECT_EQ(tga.getPixels()[0], 0);  // blue first
    EXPECT_EQ(tga.getPixels()[2], 248);
    EXPECT_EQ(TextureBuild::buildTgas(), 0);  // the image exists now
}

}  // namespace
