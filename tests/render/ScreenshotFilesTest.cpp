// The screenshot files: the writers read back through the image readers,
// the numbering per extension, the formats of r_screenshotType, and a user
// folder that cannot take the file.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/FileSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/GraphicsSystem.h"
#include "render/ImageFiles.h"
#include "render/ScreenshotFiles.h"
#include "render/TextureBuild.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Writes small generated pictures through the PNG, JPEG and TGA writers and through
// saveScreenshot, then reads the files back to check pixels, sizes and names. Each test gets its
// own platform, file system and temporary root. The writable directory is the User folder below
// that root, so the writers take paths relative to it, while the file helpers take the full path
// that user() builds. twoBands supplies flat colours that survive lossy compression, and noise
// supplies bytes whose JPEG size depends on the quality. The last test uses the same setup for the
// generated grey textures.
class ScreenshotFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The platform comes first and the file system second; TearDown takes them down in the
        // opposite order.
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        FileSystem* files = quellmoor_test::installAssetFileSystem(root / "Assets");
        files->setDirectory(DirBase, root.path());
        files->setDirectory(DirWritableUser, root / "User");
    }

    void TearDown() override
    {
        FileSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    // Full path of a file in the writable folder, for helpers that go to the disk without the
    // engine's directory kinds.
    std::string user(const std::string& name) const { return root / ("User/" + name); }

    filetest::TempFolder root;
    filetest::ScopedCaptureLog log;
};

// Bottom-up RGB rows: the lower half one colour, the upper half another, so
// a writer that keeps the rows in memory order turns the picture over.
std::vector<uint8_t> twoBands(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows follow each other without padding: in a picture 5 wide, column 2 of row 1
            // starts at (5 + 2) * 3 = 21.
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // Row 0 is the lowest row. With a height of 2, row 0 is the bottom band and row 1 the
            // top one.
            const bool bottom = y < height / 2;
            p[0] = bottom ? 200 : 20;
            p[1] = bottom ? 40 : 90;
            p[2] = bottom ? 30 : 220;
        }
    return pixels;
}

// The fixed seed gives the same bytes on each run, so the size comparisons made with them are
// repeatable.
std::vector<uint8_t> noise(int width, int height)
{
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (uint8_t& p : pixels)
        p = uint8_t(random());
    return pixels;
}

TEST_F(ScreenshotFiles, EachWriterReadsBackThroughTheReaders)
{
    // 16 x 16: whole JPEG blocks, so the bands come back almost exact.
    const std::vector<uint8_t> picture = twoBands(16, 16);
    ASSERT_TRUE(writePng(picture.data(), 16, 16, "Screenshots/a.png"));
    // Quality 100 keeps the loss small enough for the limit of 8 per channel below.
    ASSERT_TRUE(writeJpeg(picture.data(), 16, 16, "Screenshots/a.jpg", 100));

    RgbImage png;
    ASSERT_TRUE(readPng("Screenshots/a.png", DirWritableUser, png));
    ASSERT_EQ(png.width, 16);
    ASSERT_EQ(png.height, 16);
    // PNG is lossless, so all 768 bytes have to match, including the bottom-up order of the rows.
    EXPECT_EQ(std::vector<uint8_t>(png.pixels.get(), png.pixels.get() + picture.size()), picture);

    RgbImage jpeg;
    ASSERT_TRUE(readJpeg("Screenshots/a.jpg", DirWritableUser, jpeg));
    ASSERT_EQ(jpeg.width, 16);
    ASSERT_EQ(jpeg.height, 16);
    // Away from the edge between the bands, which the decoder's smooth
    // colour upsampling blurs.
    int worst = 0;
    for (int y : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15})
        for (size_t i = size_t(y) * 48; i < size_t(y + 1) * 48; ++i)
            worst = std::max(worst, std::abs(int(jpeg.pixels[i]) - int(picture[i])));
    // A row is 16 * 3 = 48 bytes. The loop leaves out rows 6 to 9, two on each side of the edge
    // between rows 7 and 8.
    EXPECT_LE(worst, 8);

    // An odd width: the TGA holds exactly its pixels, blue first, rows as given.
    const std::vector<uint8_t> odd = twoBands(5, 4);
    // A row of 5 pixels is 15 bytes, so padding to a multiple of four would shift everything after
    // the first row.
    ASSERT_TRUE(GraphicsSystem::writeTga(odd.data(), 5, 4, 3, "Screenshots/a.tga", DirWritableUser));
    TgaImage tga;
    ASSERT_TRUE(tga.load(String(user("Screenshots/a.tga").c_str())));
    ASSERT_EQ(tga.getWidth(), 5);
    ASSERT_EQ(tga.getHeight(), 4);
    ASSERT_EQ(tga.getBitsPerPixel(), 24);
    // The file holds blue, green, red: a lower pixel given as 200, 40, 30 is expected back as 30,
    // 40, 200.
    for (size_t i = 0; i < odd.size(); i += 3) {
        EXPECT_EQ(tga.getPixels()[i], odd[i + 2]);
        EXPECT_EQ(tga.getPixels()[i + 1], odd[i + 1]);
        EXPECT_EQ(tga.getPixels()[i + 2], odd[i]);
    }
    const uint8_t two[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(GraphicsSystem::writeTga(two, 2, 1, 3, "Screenshots/b.tga", DirWritableUser));
    // 18 bytes of header and 2 * 3 bytes of pixels, with no padding and nothing after them.
    EXPECT_EQ(filetest::readFile(user("Screenshots/b.tga")).size(), 24u);
}

TEST_F(ScreenshotFiles, WritersRefuseWhatTheyCannotWrite)
{
    const std::vector<uint8_t> picture = twoBands(4, 4);
    // A file where the folder should be: nothing can be made below it.
    filetest::writeFile(user("Screenshots"), "not a folder");
    EXPECT_FALSE(writePng(picture.data(), 4, 4, "Screenshots/a.png"));
    EXPECT_FALSE(writeJpeg(picture.data(), 4, 4, "Screenshots/a.jpg", 75));
    EXPECT_FALSE(GraphicsSystem::writeTga(picture.data(), 4, 4, 3, "Screenshots/a.tga", DirWritableUser));
    // JPEG, PNG and TGA in that order, so the failure of each writer has to come through
    // saveScreenshot.
    for (int type : {0, 1, 2}) {
        String name;
        EXPECT_FALSE(saveScreenshot(picture.data(), 4, 4, type, name)) << type;
    }
    // No picture, or sides the formats cannot hold.
    EXPECT_FALSE(writePng(nullptr, 4, 4, "b.png"));
    EXPECT_FALSE(writePng(picture.data(), 0, 4, "b.png"));
    EXPECT_FALSE(writeJpeg(picture.data(), 4, -1, "b.jpg", 75));
    // JPEG stores a side in 16 bits, at most 65535. The picture has only 48 bytes, so the refusal
    // has to come before 70000 pixels are read.
    EXPECT_FALSE(writeJpeg(picture.data(), 70000, 1, "b.jpg", 75));
    // These names lie directly in the user folder, not below the blocked one, so the arguments
    // alone cause the refusal, and no empty file may stay behind.
    EXPECT_FALSE(filetest::exists(user("b.png")));
    EXPECT_FALSE(filetest::exists(user("b.jpg")));
}

TEST_F(ScreenshotFiles, NumbersCountPerExtension)
{
    struct Case {
        const char* what;
        std::vector<std::string> existing;
        int type;
        const char* expected;
    };
    // The lowest free number of the extension is taken, not the highest plus one: ss9999 alone
    // still leads to ss0000. Type 4 writes a JPEG as type 0 does.
    const Case cases[] = {
        {"empty folder", {}, 0, "Screenshots/ss0000.jpg"},
        {"next jpeg", {"ss0000.jpg", "ss0001.jpg"}, 0, "Screenshots/ss0002.jpg"},
        {"png counts its own", {"ss0000.jpg", "ss0001.jpg"}, 1, "Screenshots/ss0000.png"},
        {"tga counts its own", {"ss0000.jpg", "ss0000.png"}, 2, "Screenshots/ss0000.tga"},
        {"a gap is filled", {"ss0000.png", "ss0002.png"}, 1, "Screenshots/ss0001.png"},
        {"ss9999 alone", {"ss9999.jpg"}, 4, "Screenshots/ss0000.jpg"},
    };
    const std::vector<uint8_t> picture = twoBands(4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the whole user folder, so files of the previous case don't count and the first
        // case also needs the folders to be created.
        std::filesystem::remove_all(root / "User");
        for (const std::string& name : c.existing)
            filetest::writeFile(user("Screenshots/" + name), "taken");
        String name;
        ASSERT_TRUE(saveScreenshot(picture.data(), 4, 2, c.type, name));
        EXPECT_EQ(std::string(name.c_str()), c.expected);
        EXPECT_TRUE(filetest::exists(user(c.expected)));
        for (const std::string& taken : c.existing)
            EXPECT_EQ(filetest::readFile(user("Screenshots/" + taken)), "taken");
    }
}

TEST_F(ScreenshotFiles, AllNumbersTakenReusesTheLast)
{
    // Fills 0 to 9999, every number that four digits can hold. The files are empty, so their
    // existence alone marks a number as taken.
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Screenshots/ss%04d.png", i);
        filetest::writeFile(user(name), "");
    }
    const std::vector<uint8_t> picture = twoBands(4, 2);
    String name;
    ASSERT_TRUE(saveScreenshot(picture.data(), 4, 2, 1, name));
    EXPECT_EQ(std::string(name.c_str()), "Screenshots/ss9999.png");
    RgbImage image;
    // ss9999.png was empty before, so a readable image shows that it was overwritten.
    EXPECT_TRUE(readPng(name, DirWritableUser, image));
}

TEST_F(ScreenshotFiles, TypesPickTheFormatAndTheJpegQuality)
{
    // 25, 75 and 100 in that order: a noisy picture grows with the quality.
    const std::vector<uint8_t> picture = noise(64, 64);
    std::vector<size_t> sizes;
    for (int type : {3, 0, 7}) {
        String name;
        ASSERT_TRUE(saveScreenshot(picture.data(), 64, 64, type, name));
        const std::string bytes = filetest::readFile(user(name.c_str()));
        ASSERT_GE(bytes.size(), 2u);
        // A JPEG starts with ff d8. The cast is needed because char may be signed, and 0xff would
        // then compare as -1.
        EXPECT_EQ(uint8_t(bytes[0]), 0xff) << type;
        EXPECT_EQ(uint8_t(bytes[1]), 0xd8) << type;
        sizes.push_back(bytes.size());
    }
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);

    String png;
    ASSERT_TRUE(saveScreenshot(picture.data(), 64, 64, 1, png));
    // Byte 0 of the PNG signature is not a letter; the three letters follow at 1 to 3.
    EXPECT_EQ(filetest::readFile(user(png.c_str())).substr(1, 3), "PNG");
    String tga;
    ASSERT_TRUE(saveScreenshot(picture.data(), 64, 64, 2, tga));
    // 18 + 12288 = 12306 bytes: even noise is stored uncompressed.
    EXPECT_EQ(filetest::readFile(user(tga.c_str())).size(), 18u + 64 * 64 * 3);
}

}  // namespace

namespace {

TEST_F(ScreenshotFiles, GeneratedTexturesAreTheFourGreyImages)
{
    ASSERT_TRUE(GraphicsSystem::generateTextures());
    // The grey of a pixel (row 0 the first in the file) of each image.
    const struct {
        const char* name;
        int width;
        int column, row;
        uint8_t grey;
    } cases[] = {
        {"whiteSwipe.tga", 64, 0, 0, 0},      // (0 + 0) / 126 - 0.3 is below 0
        {"whiteSwipe.tga", 64, 62, 63, 176},  // 125 / 126 - 0.3
        {"swipeSquare.tga", 64, 5, 63, 255}, {"swipeSquare.tga", 64, 5, 0, 0},
        {"whiteStar.tga", 16, 8, 8, 255},  // the centre
        {"whiteStar.tga", 16, 0, 8, 51},   // a = 1, b = 0.2: 0.2
    };
    for (const auto& c : cases) {
        TgaImage image;
        ASSERT_TRUE(image.load(String(user(c.name).c_str()))) << c.name;
        ASSERT_EQ(image.getWidth(), c.width) << c.name;
        ASSERT_EQ(image.getBitsPerPixel(), 24) << c.name;
        // Column 62 of row 63 starts at (63 * 64 + 62) * 3 = 12282. Its grey is (125 / 126 - 0.3)
        // * 255 = 176.5, cut to 176.
        const size_t at = (size_t(c.row) * size_t(c.width) + size_t(c.column)) * 3;
        EXPECT_EQ(image.getPixels()[at], c.grey) << c.name << " " << c.column << "," << c.row;
        EXPECT_EQ(image.getPixels()[at + 1], c.grey) << c.name;
    }
    TgaImage noiseImage;
    ASSERT_TRUE(noiseImage.load(String(user("noise.tga").c_str())));
    for (int i = 0; i < 64 * 64; ++i)
        EXPECT_GE(noiseImage.getPixels()[size_t(i) * 3], 127) << i;
}

}  // namespace
