// Texture uploads through the real OpenGL driver (Mesa under Xvfb), by the
// graphics system's own uploader, read back from the driver. Skipped without
// a display.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/SdlGraphicsSystem.h"
#include "render/TextureFiles.h"
#include "render/TextureResource.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/platform/SdlWindowFixture.h"
#include "tests/render/TextureFileBytes.h"

using namespace texturetest;

namespace {

class TextureUploadGLTest : public quellmoor_test::SdlWindowFixture {
protected:
    void SetUp() override
    {
        SdlWindowFixture::SetUp();
        if (IsSkipped())
            return;
        graphics->initGL(nullptr);
        ASSERT_TRUE(graphics->isDisplayReady());
    }

    // Level 0 of the texture as RGBA, read back from the driver.
    std::vector<uint8_t> readBack(const TextureResource& texture, int level = 0)
    {
        graphics->acquireContext(false);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture.glTexture));
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        std::vector<uint8_t> pixels(size_t(width * height * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        graphics->releaseContext();
        return pixels;
    }

    std::unique_ptr<TextureResource> load(ResourceLoadFunction reader, const std::string& bytes)
    {
        std::unique_ptr<char[]> buffer(new char[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), buffer.get());
        Resource* resource = reader("test", buffer.get(), int(bytes.size()), 0);
        return std::unique_ptr<TextureResource>(dynamic_cast<TextureResource*>(resource));
    }
};

TEST_F(TextureUploadGLTest, RgbLevelsWithOddRowLengthsArriveWhole)
{
    // 2 x 2 RGB rows are 6 bytes: a driver reading 4-byte-aligned rows
    // would take the second row from the wrong place.
    std::string file = rtxFile(2, 2, 3, 2);
    const std::vector<uint8_t> expected = {0, 1, 2, 255, 3, 4, 5, 255, 6, 7, 8, 255, 9, 10, 11, 255};
    std::unique_ptr<TextureResource> texture = load(readRtx, file);
    ASSERT_TRUE(texture);
    ASSERT_GE(texture->glTexture, TextureUploader::firstTextureName);
    EXPECT_EQ(readBack(*texture), expected);
    EXPECT_EQ(readBack(*texture, 1), (std::vector<uint8_t>{12, 13, 14, 255}));
}

TEST_F(TextureUploadGLTest, TgaArrivesRedFirst)
{
    std::unique_ptr<TextureResource> texture = load(readTga, tgaFile(2, 0, 32, 1, 1, 4, {10, 20, 30, 40}));
    ASSERT_TRUE(texture);
    EXPECT_EQ(readBack(*texture), (std::vector<uint8_t>{30, 20, 10, 40}));
}

TEST_F(TextureUploadGLTest, CompressedFileGivesTheSamePixelsWithOrWithoutTheDriversDecoder)
{
    // The software decoder widens 5-6-5 colours by shifting alone; a driver
    // may repeat the high bits in the low ones, so the two agree within 7.
    const bool s3tc = graphics->hasExtension("GL_EXT_texture_compression_s3tc", false);
    for (bool compressed : {true, false}) {
        if (compressed && !s3tc)
            continue;
        SCOPED_TRACE(compressed ? "driver decodes" : "decoded here");
        TextureUploader::instance()->setCompressedTextures(compressed);
        std::unique_ptr<TextureResource> texture = load(readCtx, ctxFile(8, 8, 4, 4, "DXT5"));
        ASSERT_TRUE(texture);
        const std::vector<uint8_t> pixels = readBack(*texture);
        ASSERT_EQ(pixels.size(), 8u * 8 * 4);
        const uint8_t red[4] = {248, 0, 0, 255};
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_NEAR(pixels[i], red[i % 4], compressed ? 7 : 0) << i;
    }
}

TEST_F(TextureUploadGLTest, GraphicsSystemUploadsFromStartUpThroughARestartUntilShutDown)
{
    TextureUploader* uploader = TextureUploader::instance();
    ASSERT_NE(uploader, nullptr);
    EXPECT_EQ(uploader->hasCompressedTextures(), graphics->hasExtension("GL_EXT_texture_compression_s3tc", false));
    EXPECT_EQ(uploader->isAnisotropySupported(), graphics->hasExtension("GL_EXT_texture_filter_anisotropic", false));
    const std::string file = tgaFile(2, 0, 32, 1, 1, 4, {10, 20, 30, 40});
    EXPECT_EQ(readBack(*load(readTga, file)), (std::vector<uint8_t>{30, 20, 10, 40}));

    // A new context after the restart: uploads reach it.
    graphics->vidRestart();
    ASSERT_TRUE(graphics->isDisplayReady());
    ASSERT_NE(TextureUploader::instance(), nullptr);
    EXPECT_EQ(readBack(*load(readTga, file)), (std::vector<uint8_t>{30, 20, 10, 40}));

    // After shut-down a texture keeps its pixels but gets no GL name.
    graphics->shutDown();
    EXPECT_EQ(TextureUploader::instance(), nullptr);
    std::unique_ptr<TextureResource> late = load(readTga, file);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->glTexture, -1);
}

}  // namespace
