// The bloom pass, the screenshot read-back and the statistics lines of a
// graphics system with no display, read from its recorded GL calls and its log.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/ResourceManager.h"
#include "platform/linux/LinuxFileSystem.h"
#include "render/Bloom.h"
#include "render/RenderStatistics.h"
#include "render/Shader.h"
#include "render/TextEvents.h"
#include "render/TextureFiles.h"
#include "render/TextureResource.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/render/GraphicsSystemFake.h"

namespace {

using quellmoor_test::GraphicsSystemFixture;

// Sets up a started display with an 800 by 600 view, which is where the 800s and 600s in the
// expected copies, viewports and texture coordinates come from. The base set-up runs first, since
// the display and the viewport belong to its graphics system.
class BloomScreenshotGL : public GraphicsSystemFixture {
protected:
    void SetUp() override
    {
        GraphicsSystemFixture::SetUp();
        startDisplay();
        graphics->setViewport(0.0f, 0.0f, 800.0f, 600.0f, true);
    }

    // The calls of one name, each as its arguments.
    static std::vector<std::vector<double>> callsOf(const GLRecorder& recorder, const char* name)
    {
        // Arguments are widened to double, so integer and float arguments alike compare with plain
        // literals, and the calls keep the order in which they were recorded.
        std::vector<std::vector<double>> out;
        for (const GLCall& call : recorder.calls())
            if (call.name == name)
                out.emplace_back(call.args.begin(), call.args.end());
        return out;
    }

    // Width, height and format of each upload, in recorded order. The bytes are left out, so a
    // test that cares about them walks the uploads itself.
    static std::vector<std::vector<double>> uploadSizes(const GLRecorder& recorder)
    {
        std::vector<std::vector<double>> out;
        for (const GLUpload& upload : recorder.uploads())
            out.push_back({double(upload.width), double(upload.height), double(upload.format)});
        return out;
    }

    // The first component of each recorded colour, rounded to two places because the weights
    // arrive as floats: a value near 0.20999999 becomes 21 / 100, which equals the literal 0.21
    // exactly.
    static std::vector<double> shades(const GLRecorder& recorder)
    {
        std::vector<double> out;
        for (const auto& args : callsOf(recorder, "Color4f"))
            out.push_back(std::round(args[0] * 100.0) / 100.0);
        return out;
    }
};

TEST(BloomSums, PowersOfTwoAndBlurWeights)
{
    // Zero and negative values give 1, an exact power stays as it is (256), and anything between
    // goes up to the next one (300 to 512).
    const std::pair<int, int> powers[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 4}, {256, 256}, {300, 512}, {800, 1024}};
    for (const auto& [value, expected] : powers)
        EXPECT_EQ(nextPowerOfTwo(value), expected) << value;

    // Two taps of intensity 1.4: the outer ones weigh 0 and are left out.
    const Array<BloomTap> taps = bloomBlurTaps(2, 1.4f);
    // The loop below indexes three taps, so a wrong count has to end the test here.
    ASSERT_EQ(taps.size(), 3u);
    const int offsets[] = {-1, 0, 1};
    const float weights[] = {0.21f, 0.28f, 0.21f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(taps[i].offset, offsets[i]);
        EXPECT_NEAR(taps[i].weight, weights[i], 1e-5f);
    }
    EXPECT_TRUE(bloomBlurTaps(0, 1.4f).empty());
    // Intensity so low that every weight falls below 0.01.
    EXPECT_TRUE(bloomBlurTaps(3, 0.05f).empty());
}

TEST_F(BloomScreenshotGL, BloomOffDrawsNothing)
{
    GLRecorder recorder;
    graphics->drawBloom();
    EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(BloomScreenshotGL, FirstBloomMakesItsTexturesAndDrawsThePassesInOrder)
{
    // 300 is no power of two on purpose: the size has to be rounded up before it is used for a
    // texture.
    setVar("r_bloom", "1");
    setVar("r_bloomTextureSize", "300");
    setVar("r_bloomBlur", "2");
    setVar("r_bloomIntensity", "1.4");
    setVar("r_bloomBlurDistance", "3");
    setVar("r_bloomDarkenPasses", "2");
    GLRecorder recorder;
    graphics->drawBloom();

    // The rounded size is written back to the setting itself, not just used for the texture.
    EXPECT_EQ(getVar("r_bloomTextureSize"), "512");
    // The screen copy must hold the whole 800 by 600 view, and each side rounds up to 1024 by
    // itself. The second upload is the small bloom square.
    const std::vector<std::vector<double>> uploads = {{1024, 1024, GL_RGBA}, {512, 512, GL_RGBA}};
    EXPECT_EQ(uploadSizes(recorder), uploads);
    // New textures start out black. The assertion leaves the test at the first wrong byte, as the
    // larger upload alone has four million of them.
    for (const GLUpload& upload : recorder.uploads())
        for (uint8_t byte : upload.bytes)
            ASSERT_EQ(byte, 0);

    // The frame into the screen copy, then the small square three times:
    // darkened, blurred down, blurred across.
    const std::vector<std::vector<double>> copies = {{GL_TEXTURE_2D, 0, 0, 0, 0, 0, 800, 600},
                                                     {GL_TEXTURE_2D, 0, 0, 0, 0, 0, 512, 512},
                                                     {GL_TEXTURE_2D, 0, 0, 0, 0, 0, 512, 512},
                                                     {GL_TEXTURE_2D, 0, 0, 0, 0, 0, 512, 512}};
    EXPECT_EQ(callsOf(recorder, "CopyTexSubImage2D"), copies);
    // The passes on the small square draw in a viewport of its size, and the full view is put back
    // before the frame and the bloom are drawn over it.
    const std::vector<std::vector<double>> viewports = {{0, 0, 512, 512}, {0, 0, 800, 600}};
    EXPECT_EQ(callsOf(recorder, "Viewport"), viewports);

    // Copy, two darkening passes, three taps each way, the frame back, the bloom added.
    const std::vector<double> expectedShades = {1, 1, 1, 0.21, 0.28, 0.21, 0.21, 0.28, 0.21, 1, 1};
    EXPECT_EQ(shades(recorder), expectedShades);
    // The cache sends a blend only when it changes.
    const std::vector<std::vector<double>> blends = {{GL_ONE, GL_ZERO}, {GL_DST_COLOR, GL_ZERO}, {GL_ONE, GL_ZERO},
                                                     {GL_ONE, GL_ONE},  {GL_ONE, GL_ZERO},       {GL_ONE, GL_ONE},
                                                     {GL_ONE, GL_ZERO}, {GL_ONE, GL_ONE}};
    // Eight blends serve eleven quads. The two darkening passes share one, and in each blur
    // direction the first tap replaces what is there while the other two share the adding blend.
    EXPECT_EQ(callsOf(recorder, "BlendFunc"), blends);

    // Quad corners: the screen copy shows only the view's part of its
    // texture; the first tap of each blur pass is shifted by -distance
    // over the view's height, then over its width.
    const auto coords = callsOf(recorder, "TexCoord2f");
    // One quad of four corners for each shade above: 1 copy, 2 darkening, 3 down, 3 across, 1
    // frame and 1 bloom. Quad q starts at index q * 4, so the blurs begin at quads 3 and 6 and the
    // bloom is quad 10.
    ASSERT_EQ(coords.size(), 11u * 4);
    EXPECT_NEAR(coords[2][0], 800.0 / 1024.0, 1e-6);
    EXPECT_NEAR(coords[2][1], 600.0 / 1024.0, 1e-6);
    EXPECT_NEAR(coords[3 * 4][1], -3.0 / 600.0, 1e-6);
    EXPECT_NEAR(coords[3 * 4][0], 0.0, 1e-6);
    EXPECT_NEAR(coords[6 * 4][0], -3.0 / 800.0, 1e-6);
    EXPECT_NEAR(coords[6 * 4][1], 0.0, 1e-6);
    EXPECT_NEAR(coords[10 * 4 + 2][0], 1.0, 1e-6);
}

TEST_F(BloomScreenshotGL, NewBloomSizeRemakesOnlyTheBloomTextureAndNoBlurAddsTheDarkenedCopy)
{
    setVar("r_bloom", "1");
    {
        // This recorder ends with its block, so the textures made by the first bloom do not count
        // in the checks on the second.
        GLRecorder first;
        graphics->drawBloom();
    }
    setVar("r_bloomTextureSize", "128");
    setVar("r_bloomBlur", "0");
    GLRecorder recorder;
    graphics->drawBloom();

    // One deletion and one upload show that the screen copy, whose size depends on the view, is
    // kept while the bloom texture is replaced.
    EXPECT_EQ(recorder.count("DeleteTextures"), 1);
    const std::vector<std::vector<double>> uploads = {{128, 128, GL_RGBA}};
    EXPECT_EQ(uploadSizes(recorder), uploads);
    const std::vector<std::vector<double>> copies = {{GL_TEXTURE_2D, 0, 0, 0, 0, 0, 800, 600},
                                                     {GL_TEXTURE_2D, 0, 0, 0, 0, 0, 128, 128}};
    EXPECT_EQ(callsOf(recorder, "CopyTexSubImage2D"), copies);
    // Without blur taps four quads are left, all at full shade: the copy, one darkening pass, the
    // frame back and the bloom.
    const std::vector<double> expectedShades = {1, 1, 1, 1};
    EXPECT_EQ(shades(recorder), expectedShades);
}

class ScreenshotReadBack : public BloomScreenshotGL {
protected:
    void SetUp() override
    {
        BloomScreenshotGL::SetUp();
        FileSystem::install(new LinuxFileSystem(), "Assets");
        FileSystem* files = FileSystem::instance();
        // Every directory is emptied first, so the two set below, both under the temporary folder,
        // are the only ones in use.
        for (int kind = 0; kind < FileSystem::kindCount; ++kind)
            files->setDirectory(kind, String());
        files->setDirectory(DirBase, root.path());
        files->setDirectory(DirWritableUser, root / "User");
    }

    void TearDown() override
    {
        FileSystem::destroy();
        BloomScreenshotGL::TearDown();
    }

    // A member outlives TearDown, so the folder is still there when the file system that points
    // into it is destroyed.
    filetest::TempFolder root;
};

TEST_F(ScreenshotReadBack, ReadsTheViewPackedAndTellsOnlyOfAWrite)
{
    setVar("r_screenshotType", "2");
    quellmoor_test::CapturedLog log;
    {
        GLRecorder recorder;
        ASSERT_TRUE(graphics->takeScreenshot());
        // In a window the region is two pixels smaller each way; rows of
        // three-byte pixels are read without padding.
        const int store = recorder.find("PixelStorei");
        // The alignment must be set before the read. A row is 798 * 3 = 2394 bytes, which GL's
        // default alignment of 4 would pad to 2396.
        const int read = recorder.find("ReadPixels");
        ASSERT_GE(store, 0);
        ASSERT_GT(read, store);
        EXPECT_EQ(recorder.lines()[size_t(store)], glLine("PixelStorei", GL_PACK_ALIGNMENT, 1));
        EXPECT_EQ(recorder.lines()[size_t(read)], glLine("ReadPixels", 0, 0, 798, 598, GL_RGB, GL_UNSIGNED_BYTE));
    }
    const std::string file = root / "User/Screenshots/ss0000.tga";
    // An 18-byte TGA header and then the bare pixels: 18 + 1431612 = 1431630 bytes.
    EXPECT_EQ(filetest::readFile(file).size(), 18u + 798u * 598u * 3u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].kind, 'p');
    EXPECT_EQ(log.lines[0].text, String(("Screenshot saved at " + file + "\n").c_str()));
    // The player reads it in the middle of the screen.
    const TextMessage* shown = graphics->findTextEvent(int(TextEventKind::Boxed));
    ASSERT_NE(shown, nullptr);
    // The same words as the log line, but without its line break.
    EXPECT_EQ(shown->text, String(("Screenshot saved at " + file).c_str()));

    // A user folder that cannot take the file: a failure line and no success.
    log.clear();
    // The message of the successful save must go, or the check for no boxed message at the end
    // would find it.
    graphics->clearTextEvents();
    // A plain file now holds the folder's name, so no screenshot can be created beneath it,
    // whichever type is asked for.
    std::filesystem::remove_all(root / "User/Screenshots");
    filetest::writeFile(root / "User/Screenshots", "a file, not a folder");
    for (const char* type : {"0", "1", "2"}) {
        setVar("r_screenshotType", type);
        GLRecorder recorder;
        EXPECT_FALSE(graphics->takeScreenshot()) << type;
    }
    int failures = 0;
    for (const auto& line : log.lines) {
        // This find gives a negative index when the text is absent, so below 0 means no line
        // claims a save.
        EXPECT_LT(line.text.find("Screenshot saved"), 0) << line.text.c_str();
        // Counts error lines that begin with the failure text and the temporary folder's path; one
        // is expected for each of the three types.
        failures += line.kind == 'e' && line.text.find("Screenshot could not be saved at " + root.path()) == 0;
    }
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(graphics->findTextEvent(int(TextEventKind::Boxed)), nullptr);
}

TEST(RenderStatistics, TextureMemoryCounts)
{
    struct Case {
        int bits;
        bool compressed;
        bool mipmapped;
        // Whether compressed data is uploaded as it is. When false the compression divisor is not
        // applied, as in the last row.
        bool uploads;
        double bytes;
    };
    // All rows are 64 by 32, or 2048 pixels. At 32 bits that is 8192 bytes, mipmaps make it
    // 10895.36, and compression divides that by 4 to 2723.84; 24-bit data is divided by 6 instead.
    const Case cases[] = {
        {32, false, false, true, 64 * 32 * 4},  // tga
        {24, false, false, true, 64 * 32 * 3},
        {32, false, true, true, 64 * 32 * 4 * 1.33},     // rtx
        {32, true, true, true, 64 * 32 * 4 * 1.33 / 4},  // ctx
        {24, true, true, true, 64 * 32 * 3 * 1.33 / 6},
        {24, true, true, false, 64 * 32 * 3 * 1.33},  // decoded before upload
    };
    for (const Case& c : cases)
        EXPECT_NEAR(textureMemoryBytes(64, 32, c.bits, c.compressed, c.mipmapped, c.uploads), c.bytes, 1e-6)
            << c.bits << c.compressed << c.mipmapped << c.uploads;
}

TEST_F(BloomScreenshotGL, TriangleLineFollowsTheFrameAndOnlyWhenAsked)
{
    FrameSystems& f = graphics->frameSystems();
    Shader shader;
    // A single stage means each triangle is drawn in one pass, so both numbers in the expected
    // line are the same.
    shader.addStage(new ShaderStage());
    f.isGameStarted = [] { return true; };
    f.drawEntities = [&] {
        graphics->getRenderSurfaces()->addTileSurface(Vector3(0.0f, 0.0f, 0.0f), Vector3(32.0f, 32.0f, 0.0f), &shader,
                                                      true, false, Color(1.0f, 1.0f, 1.0f), 1.0f);
    };
    // With culling off the tile is counted wherever the view happens to look.
    setVar("r_CullTiles", "0");
    quellmoor_test::CapturedLog log;
    {
        GLRecorder recorder;
        graphics->drawFrame(0.02f);
    }
    EXPECT_TRUE(log.lines.empty());
    setVar("r_trisRendered", "1");
    {
        GLRecorder recorder;
        graphics->drawFrame(0.02f);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    // One square tile is two triangles, and two triangles times one stage are two passes.
    EXPECT_EQ(log.lines[0].text, "Tris: 2 - tri passes: 2\n");
}

class TextureUsageLine : public ScreenshotReadBack {};

TEST_F(TextureUsageLine, CountsLoadedTexturesAndThoseOfThisFrame)
{
    // The inherited set-up left this directory empty; the images are both written to it and loaded
    // from it.
    FileSystem::instance()->setDirectory(DirAssets, root / "Assets");
    // 4 MB in a 32-bit image, 0.1875 MB in a 24-bit one that this frame used.
    std::vector<uint8_t> big(1024u * 1024u * 4u, 9);
    std::vector<uint8_t> small(256u * 256u * 3u, 9);
    ASSERT_TRUE(GraphicsSystem::writeTga(big.data(), 1024, 1024, 4, "Textures/big.tga", DirAssets));
    ASSERT_TRUE(GraphicsSystem::writeTga(small.data(), 256, 256, 3, "Textures/small.tga", DirAssets));
    ResourceManager::create();
    ResourceManager::instance()->init();
    registerTextureProcessors();
    {
        // The handles live in this block so that they are gone before the resource manager is
        // destroyed.
        ResourceHandle bigHandle;
        ResourceHandle smallHandle;
        bigHandle.loadResource("Textures/big.tga");
        smallHandle.loadResource("Textures/small.tga");
        // Loading goes through a queue, so the resource is asked for only once the queue has
        // drained.
        ResourceManager::instance()->waitForLoadQueue();
        auto* used = dynamic_cast<TextureResource*>(smallHandle.getResource());
        ASSERT_NE(used, nullptr);
        // Nothing is drawn here, so the small texture is marked by hand as used in the current
        // frame.
        used->lastUsedFrame = graphics->getFrameNumber();

        // Capturing starts after the loads, so anything they log stays out of the count.
        quellmoor_test::CapturedLog log;
        graphics->printTextureUsage();
        EXPECT_TRUE(log.lines.empty());
        setVar("r_textureUsage", "1");
        graphics->printTextureUsage();
        ASSERT_EQ(log.lines.size(), 1u);
        // 4 + 0.1875 = 4.1875 MB is shown as 4.2, and the marked texture's 0.1875 MB as 0.2.
        EXPECT_EQ(log.lines[0].text, "Texture usage: 4.2MB in memory, 0.2MB this frame\n");
    }
    ResourceManager::destroy();
}

}  // namespace
