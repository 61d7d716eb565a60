/*
 * Checks the texture uploader and the life of a texture's GL name against a recorder instead of a
 * driver. Each test gets a fresh uploader, calls it directly or through the placeholder texture,
 * and reads back the GL calls and upload addresses that were recorded. Quality and filtering
 * settings are applied when a texture is created, so the tests set them first. The last two tests
 * cover the other end: a texture gives its name back through the uploader, and must manage without
 * one if the uploader has gone.
 */
#include <gtest/gtest.h>

#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/TextureResource.h"

namespace {

// TearDown calls destroy() even after the test that has already destroyed the uploader, so
// destroy() has to accept that there is no instance. The cache is a member and so outlives the
// uploader that points to it.
class TextureUploaderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextureUploader::create();
        uploader = TextureUploader::instance();
        uploader->setStateCache(&cache);
        // The recorder has no driver behind it, so the maximum must be supplied before a test
        // calls initAnisotropy.
        gl.answerFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f);
    }
    void TearDown() override { TextureUploader::destroy(); }

    GLRecorder gl;
    GLStateCache cache;
    TextureUploader* uploader = nullptr;
};

// Names start at 1024 and freed ones form a stack that is used up before a new number is taken.
// After 1030 and then 1031 are freed, the next three names are 1031, 1030 and the fresh 1032.
TEST_F(TextureUploaderFixture, FreedNamesComeBackMostRecentFirst)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(uploader->allocateTextureId(), 1024 + i);
    uploader->deleteTexture(1030);
    EXPECT_EQ(uploader->allocateTextureId(), 1030);
    uploader->deleteTexture(1030);
    uploader->deleteTexture(1031);
    EXPECT_EQ(uploader->allocateTextureId(), 1031);
    EXPECT_EQ(uploader->allocateTextureId(), 1030);
    EXPECT_EQ(uploader->allocateTextureId(), 1032);
    EXPECT_EQ(gl.countLine(glLine("DeleteTextures", 1, 1030)), 2);

    // A name freed twice is still handed out once.
    uploader->deleteTexture(1032);
    // Were the second delete to put the name on the stack again, two textures would share 1032;
    // the 1033 below shows it does not.
    uploader->deleteTexture(1032);
    EXPECT_EQ(uploader->allocateTextureId(), 1032);
    EXPECT_EQ(uploader->allocateTextureId(), 1033);
}

// Sizes are shifted down by the level and held at 1 or more: 256x128 at level 8 is 1x1, although
// 128 >> 8 is 0. Compressed sizes round up to whole 4x4 blocks, so 6x4 in DXT1 is two blocks of 8
// bytes and 2x2 is one. A format the uploader does not handle gives 0.
TEST_F(TextureUploaderFixture, LevelSizesOfEachFormat)
{
    struct Case {
        GLenum format;
        int width;
        int height;
        int level;
        int64_t bytes;
    };
    const Case cases[] = {
        {GL_RGB, 256, 128, 0, 256 * 128 * 3},
        {GL_RGBA, 256, 128, 8, 4},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 2, 2, 0, 8},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 2, 2, 0, 16},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 256, 256, 0, 65536},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 256, 256, 8, 8},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 6, 4, 0, 16},
        {GL_LUMINANCE, 4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.width << "x" << c.height);
        EXPECT_EQ(TextureUploader::levelSize(c.format, c.width, c.height, c.level), c.bytes);
    }
}

TEST_F(TextureUploaderFixture, UploadWalksTheChainDownToOnePixel)
{
    // Pixels per level from 256x128 down to 2x1 and 1x1, times 3 bytes. The height reaches 1 a
    // level before the width does.
    const int64_t chain = 3 * (32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 2 + 1);
    std::vector<uint8_t> pixels(size_t(chain), 0);
    const int32_t name = uploader->createTexture(pixels.data(), chain, 256, 128, GL_RGB, 9);
    EXPECT_EQ(name, 1024);
    ASSERT_EQ(gl.uploads().size(), 9u);
    const uint8_t* base = pixels.data();
    int64_t offset = 0;
    for (int i = 0; i < 9; ++i) {
        const GLUpload& level = gl.uploads()[size_t(i)];
        EXPECT_EQ(level.width, std::max(1, 256 >> i));
        EXPECT_EQ(level.height, std::max(1, 128 >> i));
        // The recorded addresses point into the caller's array, so the levels are passed on in
        // place, each starting where the one before it ended.
        EXPECT_EQ(static_cast<const uint8_t*>(level.address) - base, offset);
        offset += int64_t(level.width) * level.height * 3;
    }
    EXPECT_EQ(offset, chain);
    // RGB rows are packed without padding. With GL's default alignment of 4, a row of 2 pixels, 6
    // bytes, would be read as 8.
    EXPECT_EQ(gl.countLine(glLine("PixelStorei", GL_UNPACK_ALIGNMENT, 1)), 1);
    EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)), 1);
    EXPECT_EQ(gl.lines().back(), glLine("BindTexture", GL_TEXTURE_2D, 0));

    // One byte short of the chain: refused before anything reaches the driver.
    gl.clear();
    EXPECT_EQ(uploader->createTexture(pixels.data(), chain - 1, 256, 128, GL_RGB, 9), -1);
    // 256 halves to 1 in nine levels, so a tenth neither exists nor has bytes in the buffer. Both
    // refusals return -1.
    EXPECT_EQ(uploader->createTexture(pixels.data(), chain, 256, 128, GL_RGB, 10), -1);
    EXPECT_TRUE(gl.uploads().empty());
}

TEST_F(TextureUploaderFixture, LowerTextureQualityStartsTheChainFurtherDown)
{
    // A 64x32 RGB chain of 7 levels, and a 16x16 texture with no chain.
    const int64_t chain = 3 * (2048 + 512 + 128 + 32 + 8 + 2 + 1);
    std::vector<uint8_t> pixels(size_t(chain), 0);
    struct Case {
        int quality;
        int levels;
        int firstWidth;
        int uploads;
        int64_t firstOffset;
    };
    // Quality is the number of top levels to skip, but at least one level is kept: quality 2 with
    // two levels skips one and uploads only 32x16. A single level is never skipped, and a negative
    // quality counts as 0.
    const Case cases[] = {
        {0, 7, 64, 7, 0},        {1, 7, 32, 6, 3 * 2048}, {2, 7, 16, 5, 3 * (2048 + 512)},
        {2, 2, 32, 1, 3 * 2048},  // one level is always kept
        {2, 1, 64, 1, 0},         // no chain: the interface's textures stay whole
        {-1, 7, 64, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", " << c.levels << " levels");
        gl.clear();
        uploader->setTextureQuality(c.quality);
        // The whole chain's size is passed even when fewer levels are asked for; surplus bytes are
        // accepted, only a shortage is refused.
        ASSERT_GE(uploader->createTexture(pixels.data(), chain, 64, 32, GL_RGB, c.levels), 0);
        ASSERT_EQ(int(gl.uploads().size()), c.uploads);
        // The first level kept is uploaded as GL level 0, so the driver sees a smaller but
        // complete texture.
        EXPECT_EQ(gl.uploads()[0].level, 0);
        EXPECT_EQ(gl.uploads()[0].width, c.firstWidth);
        EXPECT_EQ(gl.uploads()[0].height, c.firstWidth / 2);
        EXPECT_EQ(static_cast<const uint8_t*>(gl.uploads()[0].address) - pixels.data(), c.firstOffset);
        if (c.levels == 7) {
            EXPECT_EQ(gl.uploads().back().width, 1);
        }
    }
    uploader->setTextureQuality(0);
}

// A mipmap filter on a texture without its levels makes it incomplete in GL, so a single level
// gets GL_LINEAR even at quality 2. Magnification has no mipmap modes and stays linear.
TEST_F(TextureUploaderFixture, MinificationFollowsFilteringQualityForMipmappedUploads)
{
    struct Case {
        int quality;
        int levels;
        GLenum minification;
    };
    const Case cases[] = {
        {0, 3, GL_LINEAR},
        {1, 3, GL_LINEAR_MIPMAP_NEAREST},
        {2, 3, GL_LINEAR_MIPMAP_LINEAR},
        {2, 1, GL_LINEAR},
    };
    // 128 bytes are enough for the largest case: three RGBA levels take 64 + 16 + 4 = 84.
    std::vector<uint8_t> pixels(4 * 4 * 4 * 2, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", " << c.levels << " levels");
        gl.clear();
        uploader->setFilteringQuality(c.quality);
        ASSERT_GE(uploader->createTexture(pixels.data(), int64_t(pixels.size()), 4, 4, GL_RGBA, c.levels), 0);
        EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.minification)), 1);
        EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)), 1);
    }
}

// The setting is a fraction between 1 and the maximum: 0.5 of 16 gives 1 + 15 x 0.5 = 8.5. A
// fraction above 1, such as 3.0, stops at 16.
TEST_F(TextureUploaderFixture, AnisotropyIsScaledBetweenOneAndTheMaximum)
{
    uploader->initAnisotropy(false, 0.5f);
    EXPECT_FALSE(uploader->isAnisotropySupported());
    uploader->initAnisotropy(true, 0.5f);
    EXPECT_TRUE(uploader->isAnisotropySupported());
    EXPECT_FLOAT_EQ(uploader->getMaxAnisotropy(), 16.0f);
    EXPECT_FLOAT_EQ(uploader->getCurrentAnisotropy(), 8.5f);
    uploader->initAnisotropy(true, 3.0f);
    EXPECT_FLOAT_EQ(uploader->getCurrentAnisotropy(), 16.0f);

    uploader->applyAnisotropy(true, 0.5f);
    std::vector<uint8_t> pixels(4 * 4 * 3, 0);
    // Dropping the calls made so far leaves only those of the upload, which must set the current
    // value on the new texture by itself.
    gl.clear();
    uploader->createTexture(pixels.data(), int64_t(pixels.size()), 4, 4, GL_RGB, 1);
    EXPECT_EQ(gl.countLine(glLine("TexParameterf", GL_TEXTURE_2D, 0x84FE, 8.5f)), 1);
}

TEST_F(TextureUploaderFixture, PlaceholderIsARedCrossOnWhite)
{
    std::unique_ptr<TextureResource> placeholder(TextureResource::createPlaceholder());
    EXPECT_EQ(placeholder->width(), 16);
    EXPECT_EQ(placeholder->height(), 16);
    EXPECT_EQ(placeholder->header.bitsPerPixel, 24);
    EXPECT_EQ(placeholder->glTexture, 1024);
    ASSERT_EQ(gl.uploads().size(), 1u);
    const std::vector<uint8_t>& bytes = gl.uploads()[0].bytes;
    ASSERT_EQ(bytes.size(), 768u);
    // Pixels are packed RGB, 16 to a row, so row 1, column 15 starts at byte (16 + 15) x 3 = 93.
    const auto isRed = [&](int r, int c) {
        const uint8_t* p = &bytes[size_t((r * 16 + c) * 3)];
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    };
    EXPECT_TRUE(isRed(0, 0));
    EXPECT_TRUE(isRed(5, 5));
    EXPECT_TRUE(isRed(1, 15));
    // 16 - r, not 15 - r: row 0's second red pixel would be column 16.
    EXPECT_FALSE(isRed(0, 15));
    EXPECT_FALSE(isRed(2, 13));
    EXPECT_TRUE(isRed(2, 14));

    gl.clear();
    // Destroying the texture must cause exactly one GL call, the delete of its own name.
    placeholder.reset();
    EXPECT_EQ(gl.lines(), (Array<String>{glLine("DeleteTextures", 1, 1024)}));
}

// The texture still holds a GL name when the uploader is gone, so its destructor has to look for
// the uploader before giving the name back. The small mip copy is ordinary memory and is freed
// without GL.
TEST_F(TextureUploaderFixture, TextureOutlivingTheUploaderTouchesNoGL)
{
    std::unique_ptr<TextureResource> texture(TextureResource::createPlaceholder());
    texture->mip1x1 = std::make_unique<uint8_t[]>(4);
    TextureUploader::destroy();
    // Clears whatever was recorded up to the uploader's end, so that anything left afterwards
    // comes from the texture.
    gl.clear();
    texture.reset();
    EXPECT_TRUE(gl.lines().empty());
}

}  // namespace
