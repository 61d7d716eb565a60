/*
 * Checks texture decoding and loading from raw bytes to recorded GL calls. Test files are built in
 * memory, passed to the DXT block decoder, to TextureCtx or to a reader callback, and judged by
 * the decoded pixels, the log lines and the uploads the GL recorder saw. A reader hands its pixels
 * to the TextureUploader singleton, so that must exist and have a state cache before a load whose
 * uploads are checked. Bad input is expected to end in a 16x16 placeholder, not in a null
 * resource. The last test runs the same path through the file system, the resource manager and the
 * drawing code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/ResourceManager.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/RenderSurface.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "render/TextureFiles.h"
#include "render/TextureResource.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/render/TextureFileBytes.h"

using namespace texturetest;

namespace {

// A load callback's result over an exact-size copy of the bytes.
std::unique_ptr<Resource> load(ResourceLoadFunction reader, const std::string& bytes, int parameter = 0)
{
    // The one spare byte is not counted in the size given to the reader. It also keeps the
    // allocation non-empty when the random test loads an empty string.
    std::unique_ptr<char[]> buffer(new char[bytes.size() + 1]);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    // The buffer is freed when this function returns, so callers may look only at what the
    // resource owns or at what the recorder copied, not at the source bytes.
    std::unique_ptr<Resource> resource(reader("Textures/test", buffer.get(), int(bytes.size()), parameter));
    // A kept buffer belongs to the manager in the program; here to this test.
    if (resource && resource->getKeepData())
        resource->setKeepData(false);
    return resource;
}

// Gives null both for an empty pointer and for a resource of another type, so one ASSERT_NE on the
// result covers both failures.
TextureResource* asTexture(const std::unique_ptr<Resource>& resource)
{
    return dynamic_cast<TextureResource*>(resource.get());
}

// The uploader is given a pointer to the cache. Members outlive TearDown, so the uploader is
// destroyed while the recorder and the cache still exist. A new uploader for each test also keeps
// settings such as setCompressedTextures from leaking into the next one.
class TextureFilesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextureUploader::create();
        TextureUploader::instance()->setStateCache(&cache);
    }
    void TearDown() override { TextureUploader::destroy(); }

    GLRecorder gl;
    GLStateCache cache;
    filetest::ScopedCaptureLog log;
};

// One block is decoded to 4x4 RGBA pixels, row by row, and a single pixel is compared. Pixel 9,
// for example, is row 2, column 1, at byte 36 of the tile.
TEST(DxtBlock, DecodesEachKindsPalette)
{
    struct Case {
        const char* what;
        DxtKind kind;
        std::vector<uint8_t> block;
        int pixel;
        uint8_t rgba[4];
    };
    // In DXT1 the order of the end points picks the palette: first above second gives four
    // colours, otherwise three plus transparent black. White widens by shifts to 248, 252, 248.
    // Index 2 of four is (2 x 248 + 0) / 3 = 165 and index 3 is 248 / 3 = 82, both cut off. DXT5
    // alphas are rounded instead: 6 x 255 / 7 = 218.6 gives 219. With six alphas, index 2 is 255 /
    // 5 = 51, and indexes 6 and 7 are the fixed 0 and 255. DXT3 alpha takes its lowest nibble
    // first, so pixel 1 of 0xF0A5 is 10 x 17 = 170.
    const Case cases[] = {
        // Equal end points go through the three-colour branch and keep the colour.
        {"equal ends", DxtKind::Dxt1, dxt1Block(0xF800, 0xF800, 0), 9, {248, 0, 0, 255}},
        {"four colours, index 2", DxtKind::Dxt1, dxt1Block(0xFFFF, 0x0000, 0xAAAAAAAA), 3, {165, 168, 165, 255}},
        {"four colours, index 3", DxtKind::Dxt1, dxt1Block(0xFFFF, 0x0000, 0xFFFFFFFF), 0, {82, 84, 82, 255}},
        {"three colours, index 2", DxtKind::Dxt1, dxt1Block(0x0000, 0xFFFF, 0xAAAAAAAA), 5, {124, 126, 124, 255}},
        {"three colours, index 3", DxtKind::Dxt1, dxt1Block(0x0000, 0xFFFF, 0xFFFFFFFF), 15, {0, 0, 0, 0}},
        {"nibble alpha", DxtKind::Dxt3, dxt3Block(0xF0A5, 0xF800), 1, {248, 0, 0, 170}},
        {"nibble alpha, column 3", DxtKind::Dxt3, dxt3Block(0xF0A5, 0xF800), 3, {248, 0, 0, 255}},
        {"eight alphas", DxtKind::Dxt5, dxt5Block(255, 0, 2, 0x001F), 6, {0, 0, 248, 219}},
        {"six alphas, index 2", DxtKind::Dxt5, dxt5Block(0, 255, 2, 0x001F), 0, {0, 0, 248, 51}},
        {"six alphas, index 6", DxtKind::Dxt5, dxt5Block(0, 255, 6, 0x001F), 15, {0, 0, 248, 0}},
        {"six alphas, index 7", DxtKind::Dxt5, dxt5Block(0, 255, 7, 0x001F), 8, {0, 0, 248, 255}},
        {"opaque", DxtKind::Dxt5, dxt5Block(255, 255, 0, 0x07E0), 4, {0, 252, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t tile[64];
        decodeDxtBlock(c.kind, c.block.data(), tile);
        EXPECT_EQ(std::vector<uint8_t>(tile + c.pixel * 4, tile + c.pixel * 4 + 4),
                  std::vector<uint8_t>(c.rgba, c.rgba + 4));
    }
}

TEST(TextureCtxDecode, DecodesEveryLevelAndRefusesFilesThatBreakTheirLimits)
{
    // One object is reused for the whole test. The first refusal follows a good decode, so it
    // shows that a failed decode drops the earlier pixels, and the last decode shows that refusals
    // leave the object usable.
    TextureCtx ctx;
    ASSERT_TRUE(ctx.decode(bytesOf(ctxFile(8, 8, 3, 4, "DXT1")), int64_t(ctxFile(8, 8, 3, 4, "DXT1").size())));
    // Levels of 8x8, 4x4, 2x2 and 1x1 make 85 pixels, 255 bytes in RGB.
    EXPECT_EQ(ctx.getDecodedSize(), (64 + 16 + 4 + 1) * 3);
    // This is what level 0 alone takes: four DXT1 blocks of 8 bytes.
    EXPECT_EQ(ctx.getCompressedSize(), 32);
    // Every block is red at both ends.
    for (int64_t i = 0; i < ctx.getDecodedSize(); i += 3)
        ASSERT_EQ(ctx.getPixels()[i], 248);

    struct Refused {
        const char* what;
        std::string bytes;
    };
    std::string truncated = ctxFile(8, 8, 3, 4, "DXT1");
    truncated.pop_back();
    // An 8x8 texture halves to 1x1 in four levels, so a count of five is already too many. The
    // other entries each break one further rule, and the refusal must come back as false with no
    // pixels.
    const Refused refused[] = {
        {"more levels than down to 1x1", ctxFile(8, 8, 3, 5, "DXT1")},
        {"no levels", ctxFile(8, 8, 3, 0, "DXT1")},
        {"DXT5 with 3 bytes a pixel", ctxFile(8, 8, 3, 4, "DXT5")},
        {"a tail one byte short", truncated},
        {"no width", ctxFile(0, 8, 4, 1, "DXT5")},
        {"a header only", ctxFile(8, 8, 4, 1, "DXT5").substr(0, 20)},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(ctx.decode(bytesOf(r.bytes), int64_t(r.bytes.size())));
        EXPECT_EQ(ctx.getPixels(), nullptr);
    }
    // A texture that is not square has no tail.
    const std::string wide = ctxFile(8, 4, 4, 4, "DXT5");
    EXPECT_TRUE(ctx.decode(bytesOf(wide), int64_t(wide.size())));
    EXPECT_EQ(ctx.getOutputBytesPerPixel(), 4);
}

// The placeholder is recognised by its width of 16, which none of the inputs has. The messages end
// in the name that load() passes to the reader.
TEST_F(TextureFilesFixture, TgaChecksLogTheirMessagesAndGiveThePlaceholder)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> messages;
    };
    // The checks do not stop at the first failure: the file with everything wrong logs three
    // lines, in the order type, colour map, pixel size. The short 32-bit file has 63 of the 64
    // bytes it needs. A negative width is reported as missing pixel data even though 48 bytes
    // follow the header.
    const Case cases[] = {
        {"colour map", tgaFile(2, 1, 24, 4, 4, 4 * 4 * 3), {"Incorrect color map type in file Textures/test\n"}},
        {"short 32-bit", tgaFile(2, 0, 32, 4, 4, 4 * 4 * 4 - 1), {"Not enough pixel data in file Textures/test\n"}},
        {"run-length", tgaFile(10, 0, 24, 2, 2, 12), {"Incorrect image type in file Textures/test\n"}},
        {"16 bits", tgaFile(2, 0, 16, 2, 2, 8), {"Incorrect pixel size in file Textures/test\n"}},
        {"everything wrong",
         tgaFile(1, 1, 8, 2, 2, 4),
         {"Incorrect image type in file Textures/test\n", "Incorrect color map type in file Textures/test\n",
          "Incorrect pixel size in file Textures/test\n"}},
        {"negative width", tgaFile(2, 0, 24, -4, 4, 48), {"Not enough pixel data in file Textures/test\n"}},
        {"no header", std::string(10, '\0'), {"Not enough pixel data in file Textures/test\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log gathers lines across cases, and the comparison below is exact, so it must start
        // empty for each one.
        log->lines.clear();
        std::unique_ptr<Resource> resource = load(readTga, c.bytes);
        ASSERT_NE(asTexture(resource), nullptr);
        EXPECT_EQ(asTexture(resource)->width(), 16);
        EXPECT_EQ(asTexture(resource)->header.bitsPerPixel, 24);
        EXPECT_EQ(std::vector<std::string>(log->lines.begin(), log->lines.end()), c.messages);
    }
}

// Calls the reader directly instead of through load(), because the source buffer has to be
// inspected after the load.
TEST_F(TextureFilesFixture, TgaPixelsAreUploadedRedFirstAndCursorsKeepTheirBytes)
{
    const std::string bytes = tgaFile(2, 0, 32, 2, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    std::unique_ptr<char[]> buffer(new char[bytes.size()]);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    std::unique_ptr<Resource> resource(readTga("cursor", buffer.get(), int(bytes.size()), textureKeepBytesParameter));
    ASSERT_NE(asTexture(resource), nullptr);
    EXPECT_TRUE(resource->getKeepData());
    // Cleared once it has been checked, since the buffer here is owned by the unique_ptr above and
    // not by a manager.
    resource->setKeepData(false);
    ASSERT_EQ(gl.uploads().size(), 1u);
    EXPECT_EQ(gl.uploads()[0].format, GLenum(GL_RGBA));
    EXPECT_EQ(gl.uploads()[0].bytes, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    // The Targa header is 18 bytes, so this is the first pixel byte. It was 1 and now holds 3: red
    // and blue are swapped in the caller's own buffer, and a kept buffer therefore holds red-first
    // pixels.
    EXPECT_EQ(uint8_t(buffer[18]), 3);
    EXPECT_TRUE(log->lines.empty());
}

// The chain has 85 RGB pixels whose bytes count up modulo 256, so a byte's value tells where in
// the file it came from.
TEST_F(TextureFilesFixture, RtxFillsTheSmallCopiesAndRefusesAShortChain)
{
    std::unique_ptr<Resource> resource = load(readRtx, rtxFile(8, 8, 3, 4));
    TextureResource* texture = asTexture(resource);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->header.bitsPerPixel, 24);
    ASSERT_EQ(gl.uploads().size(), 4u);
    EXPECT_EQ(gl.uploads()[3].format, GLenum(GL_RGB));
    ASSERT_TRUE(texture->mip4x4 && texture->mip2x2 && texture->mip1x1);
    // Pixel bytes count up through the chain; level 2 starts at (64 + 16) x 3.
    EXPECT_EQ(texture->mip4x4[0], uint8_t(64 * 3));
    // The 2x2 level starts at byte 240. Its fourth byte would be 243 in a plain RGB copy; 255
    // shows that the small copies are widened to four bytes a pixel with opaque alpha.
    EXPECT_EQ(texture->mip2x2[0], uint8_t(80 * 3));
    EXPECT_EQ(texture->mip2x2[3], 255);
    EXPECT_EQ(texture->mip1x1[2], uint8_t(84 * 3 + 2));

    log->lines.clear();
    // One missing byte, in the smallest level, refuses the whole file; the levels that are
    // complete are not used.
    std::string shortChain = rtxFile(8, 8, 3, 4);
    shortChain.pop_back();
    std::unique_ptr<Resource> refused = load(readRtx, shortChain);
    EXPECT_EQ(asTexture(refused)->width(), 16);
    EXPECT_TRUE(log->hasContaining("Textures/test refused"));
}

TEST_F(TextureFilesFixture, CtxUploadsItsBlocksOrDecodesThemWithoutTheDriversHelp)
{
    const std::string file = ctxFile(8, 8, 4, 4, "DXT5");
    std::unique_ptr<Resource> compressed = load(readCtx, file);
    ASSERT_NE(asTexture(compressed), nullptr);
    EXPECT_EQ(asTexture(compressed)->header.bitsPerPixel, 32);
    ASSERT_EQ(gl.uploads().size(), 4u);
    for (const GLUpload& upload : gl.uploads())
        EXPECT_EQ(upload.format, GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
    // DXT5 takes 16 bytes a block: 8x8 is four blocks, and the 1x1 level still takes a whole one.
    EXPECT_EQ(gl.uploads()[0].size, 64);
    EXPECT_EQ(gl.uploads()[3].size, 16);
    ASSERT_TRUE(asTexture(compressed)->mip1x1);
    // The tail: 16 pixels of 4 bytes, then 4, then the 1x1 one.
    EXPECT_EQ(asTexture(compressed)->mip1x1[0], uint8_t(80));

    // The first texture is still alive, but its uploads are dropped from the record so that the
    // count of four below belongs to the second load alone.
    gl.clear();
    TextureUploader::instance()->setCompressedTextures(false);
    std::unique_ptr<Resource> decoded = load(readCtx, file);
    ASSERT_EQ(gl.uploads().size(), 4u);
    EXPECT_EQ(gl.uploads()[0].format, GLenum(GL_RGBA));
    // The same file now arrives as plain RGBA: 8 x 8 x 4 = 256 bytes for level 0, with red widened
    // to 248.
    EXPECT_EQ(gl.uploads()[0].bytes.size(), 8u * 8 * 4);
    EXPECT_EQ(gl.uploads()[0].bytes[0], 248);
}

// Each byte string goes to all three readers, whatever format it came from. The readers must
// return a resource even for nonsense; the direct TextureCtx and TextureRtx calls only have to
// return, so their results are not checked.
TEST_F(TextureFilesFixture, EveryReaderSurvivesRandomAndTruncatedBytes)
{
    const std::string valid[] = {tgaFile(2, 0, 24, 4, 4, 48), tgaFile(2, 0, 32, 3, 5, 60), rtxFile(8, 8, 4, 4),
                                 rtxFile(4, 2, 3, 3),         ctxFile(8, 8, 3, 4, "DXT1"), ctxFile(16, 4, 4, 5, "DXT3"),
                                 ctxFile(8, 8, 4, 4, "DXT5")};
    const ResourceLoadFunction readers[] = {readTga, readRtx, readCtx};
    // The fixed seed gives the same sequence on each run, so a failing input can be reproduced.
    std::mt19937 random(1234);
    const auto feed = [&](const std::string& bytes) {
        for (ResourceLoadFunction reader : readers)
            EXPECT_NE(load(reader, bytes), nullptr);
        TextureCtx ctx;
        ctx.decode(bytesOf(bytes), int64_t(bytes.size()));
        TextureRtx rtx;
        rtx.loadBytes(bytesOf(bytes), int64_t(bytes.size()));
    };
    // Both settings are needed because a CTX file is either uploaded as blocks or decoded first,
    // and each way reads the bytes differently.
    for (bool compressed : {true, false}) {
        TextureUploader::instance()->setCompressedTextures(compressed);
        for (const std::string& file : valid) {
            // The bound is inclusive: lengths run from the empty string to the whole file.
            for (size_t length = 0; length <= file.size(); ++length)
                feed(file.substr(0, length));
            // Headers that lie: random words over the first 20 bytes.
            for (int i = 0; i < 200; ++i) {
                std::string mutated = file;
                const size_t at = random() % std::min<size_t>(20, mutated.size());
                mutated[at] = char(random());
                // One mutation in three also sets the following byte to 0xff, which pushes
                // multi-byte fields towards huge or negative values. The modulo keeps the index
                // inside the string.
                if (i % 3 == 0)
                    mutated[(at + 1) % mutated.size()] = char(0xff);
                feed(mutated);
            }
        }
        for (int i = 0; i < 300; ++i) {
            std::string noise(random() % 120, '\0');
            for (char& c : noise)
                c = char(random());
            feed(noise);
        }
        gl.clear();
    }
}

// Set-up follows dependencies: platform, file system and files first, then the uploader, then the
// manager with its processors, and only then loads. The tear-down at the end runs in the opposite
// order.
TEST(TextureProcessors, MissingFilesFallBackToTheTgaThenThePlaceholder)
{
    filetest::TempFolder root;
    filetest::ScopedCaptureLog log;
    GLRecorder gl;
    GLStateCache cache;
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    FileSystem* files = quellmoor_test::installAssetFileSystem(root / "Assets");
    files->setDirectory(DirBase, root.path());
    // Only the Targa exists for this name, while the load below asks for the .ctx file, so a 4x2
    // result proves the fallback.
    filetest::writeFile(root / "Assets/Textures/stone.tga", tgaFile(2, 0, 24, 4, 2, 24));
    filetest::writeFile(root / "Assets/Textures/grass.ctx", ctxFile(8, 8, 4, 4, "DXT5"));
    TextureUploader::create();
    TextureUploader::instance()->setStateCache(&cache);
    ResourceManager::create();
    ResourceManager::instance()->init();
    registerTextureProcessors();
    {
        // The inner block makes the handles, shader and batch go away before the manager and the
        // uploader are destroyed.
        ResourceHandle stone;
        ResourceHandle grass;
        ResourceHandle missing;
        stone.loadResource("Textures/stone.ctx");
        grass.loadResource("Textures/grass.ctx");
        missing.loadResource("Textures/nothing.rtx");
        // The loads go through a queue, so the resources are read only after it has been drained.
        ResourceManager::instance()->waitForLoadQueue();
        auto* stoneTexture = dynamic_cast<TextureResource*>(stone.getResource());
        auto* grassTexture = dynamic_cast<TextureResource*>(grass.getResource());
        auto* missingTexture = dynamic_cast<TextureResource*>(missing.getResource());
        ASSERT_TRUE(stoneTexture && grassTexture && missingTexture);
        EXPECT_EQ(stoneTexture->width(), 4);
        EXPECT_EQ(stoneTexture->height(), 2);
        EXPECT_EQ(grassTexture->width(), 8);
        EXPECT_EQ(missingTexture->width(), 16);

        // A stage binds its texture's GL name and, with usage stamps on,
        // marks the frame.
        Shader shader;
        auto* stage = new ShaderStage();
        stage->texture = grass;
        shader.addStage(stage);
        BatchEnvironment environment;
        SurfaceBatch batch(cache, environment);
        batch.settings.textureUsage = true;
        batch.settings.frameNumber = 42;
        gl.clear();
        batch.bindStageTexture(stage->getTexture(0.0f));
        EXPECT_EQ(gl.lines().front(), glLine("BindTexture", GL_TEXTURE_2D, grassTexture->glTexture));
        EXPECT_EQ(grassTexture->lastUsedFrame, 42);
        // An empty handle yields -1, the same value that marks a texture without a GL name.
        EXPECT_EQ(getTextureGLId(ResourceHandle()), -1);

        // A texture of one level (the Targa) is not sampled through mip levels
        // it lacks, which would draw the surface untextured; one with its
        // levels (the compressed file) is.
        const std::pair<ResourceHandle, GLenum> filters[] = {{stone, GLenum(GL_LINEAR)},
                                                             {grass, GLenum(GL_LINEAR_MIPMAP_LINEAR)}};
        for (const auto& [texture, minification] : filters) {
            Shader ground;
            ground.useMipMaps = true;
            auto* groundStage = new ShaderStage();
            groundStage->texture = texture;
            ground.addStage(groundStage);
            RenderSurfaceQueue queue;
            // Culling is switched off so that the tile reaches the draw without a view being set
            // up.
            queue.setCulling(nullptr, false);
            queue.addTileSurface(Vector3(0, 0, 0), Vector3(1, 1, 0), &ground, true, false, Color(1, 1, 1), 1.0f);
            // Quality 2 and useMipMaps are the same for both textures, so the number of levels
            // alone decides the expected filter.
            batch.settings.filteringQuality = 2;
            // The draw chooses the filter, not the upload that set it already.
            cache.forgetTextures();
            gl.clear();
            batch.drawSurfaces(queue.getSurfaces());
            EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minification)), 1)
                << (texture.getIndex() == stone.getIndex() ? "one level" : "four levels");
        }

        // Anisotropy reaches every loaded texture; off means 1.
        gl.answerFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f);
        TextureUploader::instance()->initAnisotropy(true, 0.5f);
        gl.clear();
        TextureUploader::instance()->applyAnisotropy(false, 0.5f);
        // The three are stone, grass and the placeholder standing in for the missing file.
        EXPECT_EQ(gl.countLine(glLine("TexParameterf", GL_TEXTURE_2D, 0x84FE, 1)), 3);
        gl.clear();
        TextureUploader::instance()->applyAnisotropy(true, 0.5f);
        // The fraction runs from 1 to the driver's maximum: 1 + (16 - 1) x 0.5 = 8.5.
        EXPECT_EQ(gl.countLine(glLine("TexParameterf", GL_TEXTURE_2D, 0x84FE, 8.5f)), 3);
    }
    ResourceManager::destroy();
    TextureUploader::destroy();
    FileSystem::destroy();
    PlatformSystem::destroyInstance();
}

}  // namespace
