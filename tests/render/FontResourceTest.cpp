// Bitmap fonts: the ".fnt" file read by position, and the starter fonts the
// content program renders.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "render/FontResource.h"
#include "render/Shader.h"
#include "tests/TestPaths.h"
#include "tests/render/MadeFiles.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

const std::string assetFolder = std::string(quellmoor_test::sourceDir()) + "/Assets";

class FontFileTest : public ModelFixture {
protected:
    void SetUp() override { startSystems(root / "Assets"); }
};

// Writes 256 entries in code order, because the parser takes the number at position n as the index
// for code n. A code that is not in the map is written as -1, the value for "no glyph": {65, "33"}
// gives 65 times "-1 " and then "33 ".
std::string indexList(const std::map<int, std::string>& set)
{
    std::string text;
    for (int code = 0; code < 256; ++code) {
        auto it = set.find(code);
        text += (it != set.end() ? it->second : "-1") + " ";
    }
    return text;
}

TEST_F(FontFileTest, ReadsByPositionKeepingUnreachedEntriesUnset)
{
    const std::string text = "size 16\ncharIndexes {\n" + indexList({{65, "33"}, {66, "300"}, {67, "-7"}, {68, "0"}}) +
                             "}\ncharData {\n"
                             "0.5\n"                   // split: the rest of glyph 0 reads as 0
                             "0.1 0.2 0.3 0.4 5 6\n";  // glyph 1
    // Glyphs 2 to 32 are filler, 31 rows of six numbers, so that the next row lands at index 33,
    // the one that code 65 ('A') is mapped to.
    std::string glyphs;
    for (int i = 2; i < 33; ++i)
        glyphs += "0 0 0 0 1 1\n";
    glyphs += "0.25 0.5 0.75 1 12 16\n}\n";  // glyph 33, then the file ends
    Loaded font(&FontResource::load, text + glyphs);
    const FontResource* f = font.as<FontResource>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getSize(), 16);

    // The lookup takes two steps: code 65 gives index 33, and index 33 gives the last row. The
    // row's first number is the left edge, the fourth the bottom edge, the fifth the width and the
    // sixth the height.
    const FontCharData* a = f->getGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->left, 0.25f);
    EXPECT_FLOAT_EQ(a->bottom, 1.0f);
    EXPECT_EQ(a->width, 12);
    EXPECT_EQ(a->height, 16);
    // Indexes outside -1..255 read as "no glyph".
    EXPECT_EQ(f->getCharIndex('B'), -1);
    EXPECT_EQ(f->getCharIndex('C'), -1);
    // The argument is a character code, here one past the 256 in the table. It is not the index
    // 300 written for 'B'.
    EXPECT_EQ(f->getGlyph(300), nullptr);

    const FontCharData& split = f->getCharData(0);
    EXPECT_FLOAT_EQ(split.left, 0.5f);
    EXPECT_FLOAT_EQ(split.top, 0.0f);
    EXPECT_EQ(split.height, 0);
    // The short row before this one does not borrow numbers from the next line, so glyph 1 still
    // starts at 0.1.
    EXPECT_FLOAT_EQ(f->getCharData(1).left, 0.1f);
    EXPECT_EQ(f->getCharData(1).height, 6);
    // Read by position: the closing brace is glyph 34's first number.
    EXPECT_FLOAT_EQ(f->getCharData(34).left, 0.0f);
    // The text ends before glyph 35, so its fields keep -1. Glyph 34 was begun by the brace and so
    // reads 0 instead.
    EXPECT_EQ(f->getCharData(35).width, -1);
    EXPECT_FLOAT_EQ(f->getCharData(35).left, -1.0f);
}

TEST_F(FontFileTest, TheGlyphImageIsNamedAfterTheFontWhateverItsFolder)
{
    ResourceHandle handle;
    asset("Some/Folder/Default.fnt", "size 12\ncharIndexes {\n" + indexList({}) + "}\ncharData {\n}\n");
    registerFontProcessor();
    handle.loadResource("Some/Folder/Default.fnt");
    const auto* font = dynamic_cast<const FontResource*>(handle.getResource());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getName(), "Default");
    EXPECT_EQ(font->getCharIndex(0), -1);
    ASSERT_NE(font->getShader(), nullptr);
    // The path is built from a fixed folder and the font's bare name, without "Some/Folder" and
    // ".fnt". Fonts with the same file name in different folders would therefore ask for the same
    // image.
    EXPECT_EQ(ResourceManager::instance()->getResourceName(font->getShader()->stages[0]->texture),
              "Textures/Fonts/Default.tga");
    EXPECT_FALSE(font->getShader()->depthTest);

    // A missing file gives no font. The load queue empties as the loader
    // takes the record, before the record is written, so wait for the record.
    ResourceHandle missing;
    missing.loadResource("Fonts/none.fnt");
    ResourceData record;
    // Gives the loader 2000 passes with a pause of at least 1 ms after each, so about two seconds
    // or more. If the record is still not written by then, the assertion after the loop ends the
    // test.
    for (int tries = 0; tries < 2000; ++tries) {
        ASSERT_TRUE(ResourceManager::instance()->getRecord(missing.getIndex(), record));
        if (record.loaded)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(record.loaded);
    // A load that finds no file still ends with loaded set. That flag means the loader is done
    // with the record, so missing and the null resource have to be looked at to tell failure from
    // success.
    EXPECT_TRUE(record.missing);
    EXPECT_EQ(record.resource, nullptr);
}

// Ties the committed fonts to the program that renders them: a change to its output has to be
// committed together with the newly made files.
TEST(StarterFonts, TheProgramWritesTheCommittedFiles)
{
    filetest::TempFolder out;
    const std::string command = std::string(quellmoor_test::fontMaker()) + " " + out.path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* folder : {"/Fonts", "/Textures/Fonts"}) {
        const auto made = quellmoor_test::readTree(out.path() + folder);
        const auto committed = quellmoor_test::readTree(assetFolder + folder);
        // The program can exit with 0 and still have written nothing into this folder, so an empty
        // result is a failure of its own.
        ASSERT_FALSE(made.empty());
        quellmoor_test::expectMadeFilesAreCommitted(made, committed);
    }
}

// The rows of a glyph's cell that hold ink, read from the font's image (an
// uncompressed 32-bit TGA stored bottom-up, alpha last).
int inkRows(const std::string& tga, const FontCharData& glyph)
{
    // The header holds the width in bytes 12 and 13 and the height in 14 and 15, low byte first: 0
    // and 1 make 256. The casts keep bytes of 128 and more from turning negative where char is
    // signed.
    const int width = uint8_t(tga[12]) | uint8_t(tga[13]) << 8;
    const int height = uint8_t(tga[14]) | uint8_t(tga[15]) << 8;
    // Glyph edges are fractions of the image, so 0.25 of a width of 256 is column 64. Rounding
    // matters because a float product can fall just under the whole number, and cutting it off
    // would move the edge by a pixel.
    const int left = int(std::lround(glyph.left * width)), right = int(std::lround(glyph.right * width));
    const int top = int(std::lround(glyph.top * height)), bottom = int(std::lround(glyph.bottom * height));
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        // Stops at the row's first inked pixel. Row y counts from the top, so height - 1 - y finds
        // it in the bottom-up data, which starts at byte 18. In a 256 by 256 image, pixel x = 2 of
        // row 255 starts at byte 26 and its alpha is byte 29. Alpha of 64 or less does not count
        // as ink.
        for (int x = left; x < right && !ink; ++x)
            ink = uint8_t(tga[18 + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4 + 3]) > 64;
        rows += ink ? 1 : 0;
    }
    return rows;
}

// A slash whose cell is narrower than its stroke loses the stroke's top:
// the slashes keep the height of a bracket, give or take two rows.
TEST(StarterFonts, TheSlashesAreNotCutShort)
{
    for (const char* name : {"small", "default", "large", "huge"}) {
        SCOPED_TRACE(name);
        FontResource font;
        const std::string text = filetest::readFile(assetFolder + "/Fonts/" + name + ".fnt");
        font.parse(text.data(), int(text.size()));
        const std::string tga = filetest::readFile(assetFolder + "/Textures/Fonts/" + name + ".tga");
        // inkRows reads the header and pixels without checking the length, so an absent or empty
        // image has to stop the test here.
        ASSERT_GT(tga.size(), 18u);
        const FontCharData* bracket = font.getGlyph('(');
        ASSERT_NE(bracket, nullptr);
        for (int slash : {'/', '\\'}) {
            const FontCharData* glyph = font.getGlyph(slash);
            ASSERT_NE(glyph, nullptr);
            // Only the lower bound is checked: beside a bracket of 14 inked rows, a slash of 12
            // passes and one of 11 fails.
            EXPECT_GE(inkRows(tga, *glyph), inkRows(tga, *bracket) - 2) << char(slash);
        }
    }
}

class StarterFontLoad : public ModelFixture {
protected:
    void SetUp() override { startSystems(assetFolder); }
};

TEST_F(StarterFontLoad, EveryFontKeyNamesAFontWithItsImage)
{
    std::istringstream lines(filetest::readFile(assetFolder + "/Database/core.gdb"));
    // A set, so a font named by several keys is loaded and checked once.
    std::set<std::string> names;
    std::string key, value;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // Takes the first two words of a line as key and value. Lines with fewer words, or whose
        // key does not start with "Font", are passed over.
        if (words >> key >> value && key.compare(0, 4, "Font") == 0)
            names.insert(value);
    }
    ASSERT_GE(names.size(), 4u);
    registerFontProcessor();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(assetFolder + "/Textures/Fonts/" + name + ".tga"));
        ResourceHandle handle;
        handle.loadResource("Fonts/" + name + ".fnt");
        const auto* font = dynamic_cast<const FontResource*>(handle.getResource());
        ASSERT_NE(font, nullptr);
        const FontCharData* glyph = font->getGlyph('W');
        ASSERT_NE(glyph, nullptr);
        // Glyph cells are as tall as the font's size, while widths may differ from glyph to glyph.
        EXPECT_EQ(glyph->height, font->getSize());
        EXPECT_GT(glyph->width, 0);
        EXPECT_LT(glyph->left, glyph->right);
        EXPECT_LT(glyph->top, glyph->bottom);
        EXPECT_EQ(font->getGlyph(200), nullptr);
    }
}

}
