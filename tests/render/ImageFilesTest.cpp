/*
 * Checks the PNG and JPEG decoders against pictures encoded in memory by libpng and libjpeg, so no
 * sample files are needed. Two builders turn raw top-down rows into a file's bytes, a decoder
 * fills an RgbImage from them, and a lookup helper undoes the bottom-up row order for comparison.
 * Good pictures are compared by colour, while cut, altered and random ones must be refused or at
 * least survived. The last test takes such bytes through the file system, with the global platform
 * and file systems set up before the reads and destroyed at its end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "foundation/FileSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/ImageFiles.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// A PNG made by the library's writer: rows top-down, each 'channels' bytes a
// pixel of 'depth' bits.
std::string makePng(int width, int height, int colorType, int depth, const std::vector<uint8_t>& rows,
                    bool interlaced = false, const std::vector<png_color>& palette = {})
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // libpng hands back the pointer given to png_set_write_fn, so the lambda captures
            // nothing and can convert to the plain function pointer the C library takes. The file
            // arrives in pieces, hence the append.
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // png_write_info puts out the palette chunk along with the header, so the palette has to be
    // set before it.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    // The stride comes from the data, not from width and depth: 12 bytes for a 2x2 RGB picture
    // give 6 a row. The rows must therefore fill the picture exactly, and height must not be 0.
    const size_t rowBytes = rows.size() / size_t(height);
    std::vector<png_bytep> pointers;
    for (int r = 0; r < height; ++r)
        pointers.push_back(const_cast<png_bytep>(rows.data() + rowBytes * size_t(r)));
    // Takes all row pointers at once because an Adam7 picture is written in several passes over
    // the same rows.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Compresses tightly packed top-down rows in memory; 3 components are taken as RGB, any other
// count as grey.
std::string makeJpeg(int width, int height, int components, const std::vector<uint8_t>& rows)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager goes in before jpeg_create_compress, which already reports its own
    // failures through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults are chosen from in_color_space, so that field must be set by now, and the
    // quality only afterwards.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.data() + size_t(info.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg allocates the buffer with malloc and settles its address and size in
    // jpeg_finish_compress. The bytes are copied out here, and the buffer is the caller's to free.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

const uint8_t* bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Pixel (x, y) of the picture, y counted from the top.
std::vector<int> pixelAt(const RgbImage& image, int x, int y)
{
    // Rows are stored bottom-up without padding. In a 2x2 picture (0, 0) is at (1 * 2 + 0) * 3 =
    // byte 6, and (1, 1) at byte 3.
    const uint8_t* p = image.pixels.get() + (size_t(image.height - 1 - y) * size_t(image.width) + size_t(x)) * 3;
    return {p[0], p[1], p[2]};
}

}

TEST(ImageFiles, PngOfEveryColourTypeComesOutAsRgbRowsBottomUp)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<int> topLeft;
        std::vector<int> bottomRight;
    };
    // Two rows of two pixels: the top row red then green, the bottom row blue then white.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // An alpha of 9 is nearly transparent, yet the full colours are expected: alpha is dropped,
    // not blended in.
    const std::vector<uint8_t> rgba = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 255, 255, 255, 9};
    // Samples are two bytes, high byte first. The first is 255, 1 and must come out as 255, so the
    // low byte is cut off; scaling 65281 to 8 bits would give 254.
    const std::vector<uint8_t> rgb16 = {255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 7};
    const Case cases[] = {
        {"RGB", makePng(2, 2, PNG_COLOR_TYPE_RGB, 8, rgb), {255, 0, 0}, {255, 255, 255}},
        {"interlaced RGB", makePng(2, 2, PNG_COLOR_TYPE_RGB, 8, rgb, true), {255, 0, 0}, {255, 255, 255}},
        {"RGBA", makePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba), {255, 0, 0}, {255, 255, 255}},
        {"grey", makePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40}), {10, 10, 10}, {40, 40, 40}},
        {"16 bits", makePng(2, 2, PNG_COLOR_TYPE_RGB, 16, rgb16), {255, 0, 0}, {0, 0, 128}},
        {"palette",
         makePng(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 0}, false, {{1, 2, 3}, {4, 5, 6}}),
         {1, 2, 3},
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImage image;
        ASSERT_TRUE(decodePng(bytes(c.file), c.file.size(), image));
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(pixelAt(image, 0, 0), c.topLeft);
        EXPECT_EQ(pixelAt(image, 1, 1), c.bottomRight);
    }
}

TEST(ImageFiles, JpegOfColourAndGreyComesOutAsRgbRowsBottomUp)
{
    // Top half orange, bottom half black.
    std::vector<uint8_t> colour(16 * 16 * 3, 0);
    // 128 pixels are the upper 8 rows of 16; the rest keep the 0 they were created with.
    for (size_t i = 0; i < 16 * 8; ++i) {
        colour[i * 3] = 200;
        colour[i * 3 + 1] = 100;
        colour[i * 3 + 2] = 50;
    }
    RgbImage image;
    const std::string file = makeJpeg(16, 16, 3, colour);
    ASSERT_TRUE(decodeJpeg(bytes(file), file.size(), image));
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 16);
    // Row 2 lies well inside the orange half, away from the edge at row 8 where lossy compression
    // blurs the colours.
    const std::vector<int> top = pixelAt(image, 3, 2);
    EXPECT_NEAR(top[0], 200, 4);
    EXPECT_NEAR(top[1], 100, 4);
    EXPECT_NEAR(top[2], 50, 4);
    // The first stored byte belongs to the bottom row, so it is black; this checks the row order
    // without pixelAt.
    EXPECT_LE(image.pixels[0], 4);

    const std::string grey = makeJpeg(8, 8, 1, std::vector<uint8_t>(64, 90));
    ASSERT_TRUE(decodeJpeg(bytes(grey), grey.size(), image));
    const std::vector<int> pixel = pixelAt(image, 4, 4);
    EXPECT_NEAR(pixel[0], 90, 2);
    // The brightness may drift a little, but one grey sample feeds all three channels, so they
    // must match exactly.
    EXPECT_EQ(pixel[0], pixel[1]);
    EXPECT_EQ(pixel[1], pixel[2]);
}

TEST(ImageFiles, DamagedImagesAreRefusedWithALogLineAndNoCrash)
{
    filetest::ScopedCaptureLog log;
    const std::string png = makePng(4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(48, 77));
    const std::string jpeg = makeJpeg(16, 16, 3, std::vector<uint8_t>(16 * 16 * 3, 77));
    RgbImage image;

    // A PNG cut anywhere is refused; a JPEG cut in its scans may come out
    // padded (the library warns), but only whole.
    for (size_t length = 0; length < png.size(); ++length) {
        // Each cut gets its own buffer, so the bytes after it are not the rest of the valid
        // picture. The extra byte keeps the buffer non-empty at length 0.
        const std::unique_ptr<uint8_t[]> cut(new uint8_t[length + 1]);
        std::memcpy(cut.get(), png.data(), length);
        EXPECT_FALSE(decodePng(cut.get(), length, image)) << length;
    }
    for (size_t length = 0; length < jpeg.size(); ++length) {
        const std::unique_ptr<uint8_t[]> cut(new uint8_t[length + 1]);
        std::memcpy(cut.get(), jpeg.data(), length);
        if (decodeJpeg(cut.get(), length, image)) {
            EXPECT_EQ(image.width, 16);
            EXPECT_EQ(image.height, 16);
        }
    }
    EXPECT_TRUE(log->hasContaining("PNG image not read"));
    EXPECT_TRUE(log->hasContaining("JPEG image not read"));

    // A header that claims a huge picture is refused before any allocation.
    std::string huge = png;
    // The width is four bytes, high byte first, after 8 bytes of signature, 4 of chunk length and
    // 4 of chunk type, so it starts at 16.
    huge[16] = 0;
    huge[17] = 1;  // width 65536 + 4
    EXPECT_FALSE(decodePng(bytes(huge), huge.size(), image));
    std::string hugeJpeg = jpeg;
    // The baseline frame marker is followed by two length bytes and one of precision, which puts
    // the height at +5 and +6. It was 0x0010 and becomes 0xff10.
    const size_t frame = hugeJpeg.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    hugeJpeg[frame + 5] = char(0xff);  // height 65296
    EXPECT_FALSE(decodeJpeg(bytes(hugeJpeg), hugeJpeg.size(), image));

    // Random bytes, and random bytes behind each format's signature.
    std::mt19937 random(99);
    for (int i = 0; i < 400; ++i) {
        std::string noise(random() % 300, '\0');
        for (char& c : noise)
            c = char(random());
        // 33 bytes are the signature (8) and the complete header chunk (25), so the noise begins
        // where the next chunk should.
        std::string pngNoise = png.substr(0, 33) + noise;
        std::string jpegNoise = jpeg.substr(0, size_t(random() % 200)) + noise;
        // The results are ignored on purpose: what counts is that each call returns.
        decodePng(bytes(noise), noise.size(), image);
        decodePng(bytes(pngNoise), pngNoise.size(), image);
        decodeJpeg(bytes(noise), noise.size(), image);
        decodeJpeg(bytes(jpegNoise), jpegNoise.size(), image);
    }
}

TEST(ImageFiles, ImagesAreReadFromTheAssetFolders)
{
    filetest::TempFolder root;
    filetest::ScopedCaptureLog log;
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    FileSystem* files = quellmoor_test::installAssetFileSystem(root / "Assets");
    files->setDirectory(DirBase, root.path());
    filetest::writeFile(root / "Assets/Splash/title.png",
                        makePng(3, 1, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(9, 5)));
    filetest::writeFile(root / "Assets/Splash/title.jpg", makeJpeg(8, 8, 3, std::vector<uint8_t>(192, 5)));

    RgbImage image;
    EXPECT_TRUE(readPng("Splash/title.png", DirAssets, image));
    EXPECT_EQ(image.width, 3);
    EXPECT_TRUE(readJpeg("Splash/title.jpg", DirAssets, image));
    EXPECT_EQ(image.width, 8);
    EXPECT_FALSE(readPng("Splash/missing.png", DirAssets, image));
    // The image still held the JPEG just read, so a failed read must also drop the earlier pixels.
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(readJpeg("Splash/missing.jpg", DirAssets, image));

    FileSystem::destroy();
    PlatformSystem::destroyInstance();
}
