// Screen-space drawing: the UI mapping, text with its codes, measuring,
// font scaling, the cooldown overlay, tiling and the frame counters.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/FontResource.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/ScreenDrawing.h"
#include "render/SurfaceBatch.h"
#include "render/TextureResource.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// A texture; "panel" and "glass" are held by the driver, the panel without
// an alpha channel and the glass with one.
Resource* makeTexture(const String& fileName, char*, int, int)
{
    auto* texture = new TextureResource();
    // Matches anywhere in the path. The font images match neither name, so they keep the texture's
    // default handle and header.
    const bool panel = fileName.find("panel") != -1;
    if (panel || fileName.find("glass") != -1) {
        texture->glTexture = panel ? 21 : 22;
        // The bit depth is what tells the two apart for the blending test: 24 bits leave no room
        // for an alpha channel, 32 do.
        texture->header.bitsPerPixel = panel ? 24 : 32;
    }
    return texture;
}

// A font whose glyphs are all `height` tall: space, '^', '1', 'A' and 'B'
// of the given widths, glyph rectangles at u = glyph index / 10.
std::string fontText(int height, int space, int letter)
{
    // One entry for each of the 256 character codes, giving the glyph's place in charData or -1
    // for none. Characters at -1 yield no glyph in a layout, which the colour code cases rely on
    // when they count glyphs.
    std::string indexes;
    for (int code = 0; code < 256; ++code) {
        int index = -1;
        switch (code) {
        case ' ':
            index = 0;
            break;
        case '^':
            index = 1;
            break;
        case '1':
            index = 2;
            break;
        case 'A':
            index = 3;
            break;
        case 'B':
            index = 4;
            break;
        }
        indexes += std::to_string(index) + " ";
    }
    std::string data;
    // Each row is a texture rectangle followed by width and height. Glyph 3, the 'A', spans 0.3 to
    // 0.4 across and 0.25 to 0.75 down. The order of the rows must match the indices chosen above.
    for (int i = 0; i < 5; ++i)
        data += std::to_string(i / 10.0) + " 0.25 " + std::to_string(i / 10.0 + 0.1) + " 0.75 " +
                std::to_string(i == 0 ? space : letter) + " " + std::to_string(height) + "\n";
    return "size " + std::to_string(height) + "\ncharIndexes {\n" + indexes + "}\ncharData {\n" + data + "}\n";
}

// Sets up a ScreenDrawing with two small made-up fonts whose metrics give round numbers: base has
// letters 10 wide and 16 high with a space of 4, big has letters 20 wide and 40 high with a space
// of 10. Many expected values below follow from these.
class ScreenDrawingTest : public ModelFixture {
protected:
    void SetUp() override
    {
        // The asset files are written before the systems start on the Assets folder, so they are
        // already there when loading begins.
        asset("Fonts/base.fnt", fontText(16, 4, 10));
        asset("Fonts/big.fnt", fontText(40, 10, 20));
        // The content is a dummy, since makeTexture looks only at the file name.
        asset("Textures/Fonts/base.tga", "x");
        asset("Textures/Fonts/big.tga", "x");
        asset("Textures/panel.tga", "x");
        asset("Textures/glass.tga", "x");
        startSystems(root / "Assets");
        // Both file processors are registered before the first load, because loading a font also
        // needs its image.
        ResourceManager::instance()->addFileProcessor("tga", makeTexture, nullptr, 3, false, "", false, nullptr);
        registerFontProcessor();
        base.loadResource("Fonts/base.fnt");
        big.loadResource("Fonts/big.fnt");
        // The tests read glyph metrics at once, so loading has to be finished before the fonts are
        // put to use.
        ResourceManager::instance()->waitForLoadQueue();
        screen.setFont(FontType::Default, base);
        screen.setFont(FontType::SmallDefault, base);
        // Only these three types have a font at first. LargeDefault stays unset, which the
        // measuring test uses.
        screen.setFont(FontType::VeryLargeDefault3, big);
        screen.settings.spaceBetweenTextLines = 2.0f;
    }

    // Lays out text in the Default type with its top left at (100, 50), in the given colour. A
    // failed layout is reported without stopping, so callers assert the glyph count before they
    // index the result.
    Array<PlacedGlyph> layout(const std::string& text, bool shadow = false)
    {
        Array<PlacedGlyph> glyphs;
        UCString wide;
        wide.setFromString(text);
        EXPECT_TRUE(screen.layoutText(FontType::Default, wide, 100.0f, 50.0f, given, shadow, glyphs));
        return glyphs;
    }

    GLRecorder gl;
    BatchEnvironment environment;
    GLStateCache cache;
    // Takes references to members declared above it, as screen does below. Moving it up would hand
    // over objects not yet constructed.
    SurfaceBatch batch{cache, environment};
    ScreenDrawing screen{batch, cache};
    ResourceHandle base;
    ResourceHandle big;
    // Three different channels, so a mix-up between them would show.
    const Color given{0.2f, 0.4f, 0.6f};
};

TEST_F(ScreenDrawingTest, UiSpaceMapsToTheScreenAndStaysCentredWhenWide)
{
    struct Case {
        int width, height;
        bool centred;
        float x, y, screenX, screenY;
    };
    // UI space is 640 by 480. Centred at 1280 by 720 the scale is 720 / 480 = 1.5, so the UI is
    // 960 pixels wide with 160 left over on each side. UI x 0 lands on pixel 160, which is 160 /
    // 640 - 1 = -0.75, and x -106.6667 reaches the left edge at -1. Without centring the UI is
    // stretched and x 0 is the edge itself.
    const Case cases[] = {
        {800, 600, false, 320, 240, 0, 0},       {800, 600, false, 0, 0, -1, 1},
        {800, 600, false, 640, 480, 1, -1},      {1280, 720, true, 320, 240, 0, 0},
        {1280, 720, true, 0, 120, -0.75f, 0.5f}, {1280, 720, true, -106.6667f, 0, -1, 1},
        {1280, 720, false, 0, 0, -1, 1},
    };
    for (const Case& c : cases) {
        screen.settings.screenWidth = c.width;
        screen.settings.screenHeight = c.height;
        screen.settings.widescreenCentered = c.centred;
        const Vector3 p = screen.uiToScreen(c.x, c.y);
        EXPECT_NEAR(p.x, c.screenX, 1e-4f) << c.width << " " << c.x;
        EXPECT_NEAR(p.y, c.screenY, 1e-4f) << c.width << " " << c.y;
    }
}

TEST_F(ScreenDrawingTest, ColourCodesPushAndPopAndTheLockCodeStopsThem)
{
    const Color red = ColorSystem::instance()->getColor(1);
    struct Case {
        const char* text;
        std::vector<Color> colours;
    };
    // A number after ^c pushes that colour and 145 pops back to the one before; popping with
    // nothing pushed leaves the given colour. After ^l000 a colour code still takes up no glyph
    // but no longer changes the colour. In the last two rows the letters and the 0 have no glyph
    // in this font, which leaves three: '^', '1' and 'A'.
    const Case cases[] = {
        {"^c001A^c145B", {red, given}},
        {"^c145A", {given}},
        {"^c001^c002^c145A", {red}},
        {"A^l000^c001B", {given, given}},
        // Not a code: the caret and the digit are ordinary characters.
        {"^z1A", {given, given, given}},
        {"^c01A", {given, given, given}},
    };
    for (const Case& c : cases) {
        const Array<PlacedGlyph> glyphs = layout(c.text);
        // An assertion that stops the test, since the loop below indexes the expected colours by
        // glyph.
        ASSERT_EQ(glyphs.size(), c.colours.size()) << c.text;
        for (size_t i = 0; i < glyphs.size(); ++i)
            EXPECT_EQ(glyphs[i].color, c.colours[i]) << c.text << " glyph " << i;
    }
}

TEST_F(ScreenDrawingTest, GlyphsAdvanceByWidthPlusOneWithTabsShadowsAndNewLines)
{
    // The 'A' covers 100 to 110 and leaves the pen at 111. The tab moves it by 21 to 132, where
    // the 'B' starts. The line break returns it to x 100. Neither tab nor break leaves a glyph in
    // the array.
    const Array<PlacedGlyph> glyphs = layout("A\tB\nA");
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(glyphs[0].x0, 100.0f);
    EXPECT_FLOAT_EQ(glyphs[0].x1, 110.0f);
    EXPECT_FLOAT_EQ(glyphs[0].y1, 66.0f);
    // A tab: five space widths plus one.
    EXPECT_FLOAT_EQ(glyphs[1].x0, 111.0f + 5 * 4 + 1);
    // Next line: the line's height plus the spacing.
    EXPECT_FLOAT_EQ(glyphs[2].x0, 100.0f);
    EXPECT_FLOAT_EQ(glyphs[2].y0, 50.0f + 16 + 2);
    // Texture rectangle of glyph 3, v counted from the image's bottom.
    EXPECT_FLOAT_EQ(glyphs[0].s1, 0.3f);
    EXPECT_FLOAT_EQ(glyphs[0].t1, 0.75f);
    EXPECT_FLOAT_EQ(glyphs[0].t2, 0.25f);

    // The shadow comes first in the array so that the letter is painted over it. It sits one unit
    // right and down, in colour 10 instead of the given one.
    const Array<PlacedGlyph> shadowed = layout("A", true);
    ASSERT_EQ(shadowed.size(), 2u);
    EXPECT_EQ(shadowed[0].color, ColorSystem::instance()->getColor(10));
    EXPECT_FLOAT_EQ(shadowed[0].x0, 101.0f);
    EXPECT_FLOAT_EQ(shadowed[0].y0, 51.0f);
    EXPECT_EQ(shadowed[1].color, given);
}

TEST_F(ScreenDrawingTest, MeasuringCountsTheWidestLineAndEachLineWithItsSpacing)
{
    struct Case {
        const char* text;
        float width, height;
    };
    // Each glyph counts its width plus one, so "AB" is 2 * 11 = 22 wide. Each line counts 16 + 2 =
    // 18, so three lines give 54. A break at the very end adds no line, a tab alone has width but
    // no height, and a colour code has neither.
    const Case cases[] = {
        {"", 0, 0},
        {"AB", 22, 18},
        {"A\nAB", 22, 36},
        {"A\n", 11, 18},
        // A line without glyphs counts glyph 0's height.
        {"A\n\nA", 11, 54},
        {"\t", 21, 0},
        {"^c001A", 11, 18},
    };
    for (const Case& c : cases) {
        const Vector2 size = screen.getTextSize(FontType::Default, c.text);
        EXPECT_FLOAT_EQ(size.x, c.width) << c.text;
        EXPECT_FLOAT_EQ(size.y, c.height) << c.text;
    }
    // No font is set for this type, and measuring answers with a zero size.
    EXPECT_EQ(screen.getTextSize(FontType::LargeDefault, "A"), Vector2());
}

TEST_F(ScreenDrawingTest, HigherResolutionFontsDrawLargeGlyphsAtTheBaseMetrics)
{
    struct Case {
        int height;
        FontType base;
        FontType scaled;
    };
    const Case cases[] = {
        {480, FontType::Default, FontType::Default},
        {1200, FontType::Default, FontType::VeryLargeDefault3},
        {1440, FontType::Default, FontType::VeryLargeDefault4},
        {600, FontType::SmallDefault, FontType::SmallDefault},
        {960, FontType::SmallDefault, FontType::VeryLargeDefault},
        {1200, FontType::CriticalHit, FontType::CriticalHit},
    };
    for (const Case& c : cases) {
        screen.settings.screenHeight = c.height;
        EXPECT_EQ(screen.getScaledFont(c.base), c.scaled) << c.height;
    }

    screen.settings.screenHeight = 1200;
    // Switched on only now, after the loop, because picking the type does not depend on it while
    // layout does.
    screen.settings.higherResFonts = true;
    const Array<PlacedGlyph> glyphs = layout("AB");
    ASSERT_EQ(glyphs.size(), 2u);
    // 20 image pixels at 40 high, drawn 16 high: 8 wide.
    EXPECT_FLOAT_EQ(glyphs[0].x1 - glyphs[0].x0, 8.0f);
    EXPECT_FLOAT_EQ(glyphs[0].y1 - glyphs[0].y0, 16.0f);
    // The pen moves by the scaled width plus an unscaled one: 100 + 8 + 1 = 109.
    EXPECT_FLOAT_EQ(glyphs[1].x0, 109.0f);
    // The glyph names the font whose image holds its pixels, here the big one, although its size
    // comes from base.
    EXPECT_EQ(glyphs[0].imageFont, screen.getFont(FontType::VeryLargeDefault3));
}

TEST_F(ScreenDrawingTest, FontCodesSwitchTheBatchToTheNewFontsImage)
{
    // The number in ^f007 selects this type, so the second 'A' is laid out with big's own height
    // of 40.
    screen.setFont(FontType::Item, big);
    Array<PlacedGlyph> glyphs = layout("A^f007A");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(glyphs[1].y1 - glyphs[1].y0, 40.0f);

    UCString text;
    text.setFromString("A^f007A");
    screen.drawTextWide(FontType::Default, text, 0, 0, given, false, 1.0f);
    // Glyphs of two fonts lie in different images and cannot share a batch, so the switch in
    // mid-text costs a second one.
    EXPECT_EQ(batch.counters.batches, 2);
}

TEST_F(ScreenDrawingTest, AFontFileDrawsInItsOwnFontAndAMissingOneInTheType)
{
    UCString text;
    text.setFromString("AB");
    Array<PlacedGlyph> glyphs;
    // A file of no type draws its own glyphs, unscaled.
    screen.settings.screenHeight = 1200;
    screen.settings.higherResFonts = true;
    // Even with scaling switched on at a height of 1200, the glyphs keep big's own size, and the
    // Default type passed along has no effect.
    ASSERT_TRUE(screen.layoutText(TextFont(FontType::Default, big), text, 0.0f, 0.0f, given, false, glyphs));
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(glyphs[0].y1 - glyphs[0].y0, 40.0f);
    EXPECT_EQ(glyphs[0].imageFont, big.getResource());
    // Two letters of 20 + 1 make 42, and 40 plus the spacing of 2 also makes 42.
    EXPECT_EQ(screen.getTextSize(TextFont(FontType::Default, big), "AB"), Vector2(42.0f, 42.0f));

    // The file of a base type is that type's font: its metrics, scaled as the type is.
    ASSERT_TRUE(screen.layoutText(TextFont(FontType::CriticalHit, base), text, 0.0f, 0.0f, given, false, glyphs));
    // Still two after a second layout into the same array, so layoutText replaces what was there
    // and does not append.
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(glyphs[0].y1 - glyphs[0].y0, 16.0f);
    EXPECT_EQ(glyphs[0].imageFont, screen.getFont(FontType::VeryLargeDefault3));

    // A file that is missing leaves the type's font to draw.
    ResourceHandle missing;
    missing.loadResource("Fonts/missing.fnt");
    // Waiting makes sure the load has been tried and has failed, so the fallback is tested and not
    // a font that is still on its way.
    ResourceManager::instance()->waitForLoadQueue();
    screen.settings.higherResFonts = false;
    ASSERT_TRUE(screen.layoutText(TextFont(FontType::Default, missing), text, 0.0f, 0.0f, given, false, glyphs));
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(glyphs[0].y1 - glyphs[0].y0, 16.0f);
    EXPECT_EQ(screen.getFont(TextFont(FontType::Default, missing)), screen.getFont(FontType::Default));
}

TEST_F(ScreenDrawingTest, CooldownCoversWhatRemainsClockwiseFromTheTop)
{
    // Adds up the areas of triangles stored as three vertices each, without indices. The absolute
    // value makes the sum independent of winding, but overlapping triangles would count twice.
    auto area = [](const Array<Vertex>& corners) {
        float total = 0.0f;
        for (size_t i = 0; i + 2 < corners.size(); i += 3) {
            const Vector3& a = corners[i].position;
            const Vector3& b = corners[i + 1].position;
            const Vector3& c = corners[i + 2].position;
            total += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0f;
        }
        return total;
    };
    Array<Vertex> corners;
    // The rectangle is 40 by 10, so its area is 400 and the covered part is 400 times what
    // remains. At 0.5 only the left half is still covered and x ends at 20: uncovering starts at
    // the top centre and goes to the right. At 0.0625 a sliver of 25 is left beside the top centre
    // line. At 0.75 the top right quarter is free, but the lower right still reaches 40.
    const struct {
        float remaining, area, maxX;
    } cases[] = {{0.0f, 0, 0}, {0.5f, 200, 20}, {1.0f, 400, 40}, {0.0625f, 25, 20}, {0.75f, 300, 40}};
    for (const auto& c : cases) {
        // The same array is passed each time. The expected areas hold only because every call
        // starts it afresh.
        ScreenDrawing::buildCooldownTriangles(0, 0, 40, 10, c.remaining, given, 1.0f, corners);
        EXPECT_NEAR(area(corners), c.area, 1e-3f) << c.remaining;
        float maxX = 0.0f;
        for (const Vertex& v : corners)
            maxX = std::max(maxX, v.position.x);
        EXPECT_FLOAT_EQ(maxX, c.maxX) << c.remaining;
    }
    // The centre samples the middle of the image.
    ScreenDrawing::buildCooldownTriangles(0, 0, 40, 10, 0.5f, given, 1.0f, corners);
    // The first vertex is the centre of the rectangle, from which the triangles fan out.
    EXPECT_FLOAT_EQ(corners[0].u, 0.5f);
    EXPECT_FLOAT_EQ(corners[0].v, 0.5f);
}

TEST(ScreenTiling, RepeatsOverTheRectangle)
{
    // With the last argument true the repeats are whole: 100 / 64 = 1.56 becomes 2.
    EXPECT_EQ(ScreenDrawing::getTileRepeat(100, 64, 64, 64, true), Vector2(2, 1));
    // 16 / 64 is only a quarter, but a whole repeat never falls below 1 here, so a thin rectangle
    // still shows the image.
    EXPECT_EQ(ScreenDrawing::getTileRepeat(100, 16, 64, 64, true), Vector2(2, 1));
    // With false the fractions stay: 96 / 64 = 1.5 and 32 / 64 = 0.5.
    EXPECT_EQ(ScreenDrawing::getTileRepeat(96, 32, 64, 64, false), Vector2(1.5f, 0.5f));
    // A zero image size would mean dividing by zero. Both this and an empty rectangle give no
    // repeats at all.
    EXPECT_EQ(ScreenDrawing::getTileRepeat(100, 64, 0, 64, true), Vector2());
    EXPECT_EQ(ScreenDrawing::getTileRepeat(0, 64, 64, 64, true), Vector2());
}

TEST(ScreenCounters, FrameRateAndByteRateTexts)
{
    FrameRateCounter counter;
    String text;
    // A first argument of 0 turns the counter off, so no text is produced.
    EXPECT_FALSE(counter.update(0, 0.0f, 1.0, 20.0f, text));
    // Without averaging the rate comes from this frame's time alone: 1000 / 20 ms = 50.
    EXPECT_TRUE(counter.update(1, 0.0f, 1.0, 20.0f, text));
    EXPECT_EQ(text, "50.0 fps");
    // A frame time of 0 has no rate, so the call reports nothing and avoids the division.
    EXPECT_FALSE(counter.update(1, 0.0f, 1.1, 0.0f, text));

    // Averaged: frames counted until more than smoothFps seconds have passed.
    FrameRateCounter smooth;
    smooth.update(1, 1.0f, 2.0, 10.0f, text);
    // At i = 20 exactly one second has passed, which is not yet enough. At i = 21 it is 1.05
    // seconds, and 21 frames / 1.05 = 20. The frame time of 10 ms would have given 100, so the
    // text shows that the clock was used.
    for (int i = 1; i <= 21; ++i)
        smooth.update(1, 1.0f, 2.0 + i * 0.05, 10.0f, text);
    EXPECT_EQ(text, "20.0 fps");

    EXPECT_EQ(ScreenDrawing::formatByteRates(12.25f, 3000.0f), "12.2/3000.0 Bps");
}

// The recorded calls from the first of that name on.
std::vector<std::string> linesFrom(const GLRecorder& recorder, const char* first)
{
    std::vector<std::string> out;
    const Array<String> lines = recorder.lines();
    const int start = recorder.find(first);
    // A negative start means the call was never recorded. The loop then does not run and the
    // result is empty, which fails a comparison with expected lines instead of reading out of
    // range.
    for (int i = std::max(0, start); start >= 0 && i < int(lines.size()); ++i)
        out.push_back(lines[size_t(i)]);
    return out;
}

TEST_F(ScreenDrawingTest, QuadsAreTwoTrianglesThroughTheThirdCornerWithAlphaOnlyBelowOne)
{
    const Color colors[4] = {Color(1.0f, 0.0f, 0.0f), Color(0.0f, 1.0f, 0.0f), Color(0.0f, 0.0f, 1.0f),
                             Color(1.0f, 1.0f, 1.0f)};
    // Corner c1 (0, 0) is the top left: (-1, 1) on the screen; c3 (640, 480) the bottom right.
    gl.clear();
    screen.emitQuad2D(0.0f, 0.0f, 640.0f, 480.0f, colors, 1.0f, 0.1f, 0.9f, 0.8f, 0.2f);
    // The corners go c1, c3, c2 and then c1, c3, c4, so both triangles share the diagonal. The t
    // values run against the screen: the top corners take the last one, 0.2, and the bottom ones
    // 0.9.
    const std::vector<std::string> opaque = {
        glLine("Color3f", 1, 0, 0), glLine("TexCoord2f", 0.1f, 0.2f), glLine("Vertex3f", -1, 1, 0),
        glLine("Color3f", 0, 0, 1), glLine("TexCoord2f", 0.8f, 0.9f), glLine("Vertex3f", 1, -1, 0),
        glLine("Color3f", 0, 1, 0), glLine("TexCoord2f", 0.8f, 0.2f), glLine("Vertex3f", 1, 1, 0),
        glLine("Color3f", 1, 0, 0), glLine("TexCoord2f", 0.1f, 0.2f), glLine("Vertex3f", -1, 1, 0),
        glLine("Color3f", 0, 0, 1), glLine("TexCoord2f", 0.8f, 0.9f), glLine("Vertex3f", 1, -1, 0),
        glLine("Color3f", 1, 1, 1), glLine("TexCoord2f", 0.1f, 0.9f), glLine("Vertex3f", -1, -1, 0),
    };
    EXPECT_EQ(linesFrom(gl, "Color3f"), opaque);

    gl.clear();
    screen.emitQuad2D(0.0f, 0.0f, 640.0f, 480.0f, colors, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(gl.count("Color4f"), 6);
    EXPECT_EQ(gl.count("Color3f"), 0);
    // Corner c2 is green and belongs to one triangle only, so its colour is sent once; c1 and c3
    // are sent twice.
    EXPECT_EQ(gl.countLine(glLine("Color4f", 0, 1, 0, 0.5f)), 1);

    // In 3-D corner 1 takes (s1, t1) and corner 2 (s2, t2); the other two corners mix their coordinates.
    gl.clear();
    ScreenDrawing::emitQuad(Vector3(1, 2, 3), Vector3(4, 5, 6), colors, 1.0f, 0.0f, 0.25f, 1.0f, 0.75f);
    // Only two opposite corners are passed in. Each of the others takes x from one and both y and
    // z from the other, as in (4, 2, 3) and (1, 5, 6).
    const std::vector<std::string> vertices = {glLine("Vertex3f", 1, 2, 3), glLine("Vertex3f", 4, 5, 6),
                                               glLine("Vertex3f", 4, 2, 3), glLine("Vertex3f", 1, 2, 3),
                                               glLine("Vertex3f", 4, 5, 6), glLine("Vertex3f", 1, 5, 6)};
    std::vector<std::string> drawn;
    for (const String& line : gl.lines())
        if (line.rfind("Vertex3f", 0) == 0)
            drawn.push_back(line);
    EXPECT_EQ(drawn, vertices);
    EXPECT_EQ(gl.countLine(glLine("TexCoord2f", 0, 0.25f)), 2);
    EXPECT_EQ(gl.countLine(glLine("TexCoord2f", 1, 0.75f)), 2);
}

TEST_F(ScreenDrawingTest, RawTextureQuadsSetTheirBlendingAndWrap)
{
    struct Case {
        bool additive;
        bool clamp;
        GLenum source, destination, wrap;
        // With GL_ONE as the source factor the alpha would have no effect on the colour, so the
        // fade is multiplied into it: (0.2, 0.4, 0.6) * 0.5 = (0.1, 0.2, 0.3). By alpha, the
        // colour is sent unchanged and the blending applies the fade.
        Color sent;
    } cases[] = {
        {true, true, GL_ONE, GL_ONE, GL_CLAMP_TO_EDGE, Color(0.1f, 0.2f, 0.3f)},
        {false, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_REPEAT, given},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.additive ? "additive" : "by alpha");
        // A cache of its own for each case, so state set by one case cannot keep the next from
        // sending the calls counted here.
        GLStateCache fresh;
        ScreenDrawing drawing(batch, fresh);
        gl.clear();
        drawing.drawTextureId(7, 0.0f, 0.0f, 320.0f, 240.0f, given, 0.5f, c.clamp, c.additive, 0.0f, 1.0f, 1.0f, 0.0f);
        EXPECT_EQ(gl.countLine(glLine("BlendFunc", c.source, c.destination)), 1);
        EXPECT_EQ(gl.countLine(glLine("BindTexture", GL_TEXTURE_2D, 7)), 1);
        EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.wrap)), 1);
        EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.wrap)), 1);
        EXPECT_EQ(gl.countLine(glLine("Color4f", c.sent.r, c.sent.g, c.sent.b, 0.5f)), 6);
        // The texture has to be bound before Begin, as OpenGL does not allow binding between Begin
        // and End.
        EXPECT_LT(gl.find("BindTexture"), gl.find("Begin"));
        EXPECT_EQ(gl.countLine(glLine("Begin", GL_TRIANGLES)), 1);
        EXPECT_EQ(gl.count("End"), 1);
    }

    // In the current projection, at depth 0, with the caller's factors.
    GLStateCache fresh;
    ScreenDrawing drawing(batch, fresh);
    gl.clear();
    drawing.drawTextureQuad(3, -1.0f, -1.0f, 1.0f, 1.0f, given, 1.0f, GL_CLAMP_TO_EDGE, 0.0f, 0.0f, 1.0f, 1.0f,
                            GL_DST_COLOR, GL_ZERO);
    EXPECT_EQ(gl.countLine(glLine("BlendFunc", GL_DST_COLOR, GL_ZERO)), 1);
    EXPECT_EQ(gl.countLine(glLine("BindTexture", GL_TEXTURE_2D, 3)), 1);
    EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)), 1);
    // The coordinates pass through without the UI mapping. Each of these two corners lies on the
    // shared diagonal and so appears twice.
    EXPECT_EQ(gl.countLine(glLine("Vertex3f", -1, -1, 0)), 2);
    EXPECT_EQ(gl.countLine(glLine("Vertex3f", 1, 1, 0)), 2);
    EXPECT_EQ(gl.countLine(glLine("Color3f", given.r, given.g, given.b)), 6);
}

TEST_F(ScreenDrawingTest, ImagesShareOneDrawOnlyWhereTheirShaderHasOneStage)
{
    const Shader* font = screen.getFont(FontType::Default)->getShader();
    ASSERT_TRUE(font && font->stages.size() == 1u);
    Array<ScreenImage> images;
    images.push_back({0.0f, 0.0f, 10.0f, 10.0f, Color(1.0f, 0.0f, 0.0f)});
    images.push_back({5.0f, 5.0f, 20.0f, 20.0f, Color(0.0f, 0.0f, 1.0f)});
    gl.clear();
    screen.drawImages(font, images, 0.5f, true);
    // Two quads of six indices in a single call.
    EXPECT_EQ(gl.countLine(glLine("DrawElements", GL_TRIANGLES, 12, GL_UNSIGNED_INT)), 1);
    // In their order, each in its own colour and the alpha, as drawing them one by one would.
    ASSERT_EQ(batch.getCodeColors().size(), 8u);
    EXPECT_EQ(batch.getCodeColors()[0], Color(1.0f, 0.0f, 0.0f).toPackedRGBA(0.5f));
    EXPECT_EQ(batch.getCodeColors()[7], Color(0.0f, 0.0f, 1.0f).toPackedRGBA(0.5f));
    EXPECT_EQ(batch.getPositions()[4], environment.uiToScreen(5.0f, 5.0f));

    // Two stages: each image passes through both before the next is drawn.
    Shader twoStages;
    for (int i = 0; i < 2; ++i) {
        twoStages.addStage(new ShaderStage());
        // Both stages borrow the font's loaded image, so each has a texture to draw with.
        twoStages.stages[size_t(i)]->texture = font->stages[0]->texture;
    }
    gl.clear();
    screen.drawImages(&twoStages, images, 1.0f, true);
    // Two images times two stages, six indices each. Sharing a draw here would put the second
    // stage of the first image over the first stage of the second.
    EXPECT_EQ(gl.countLine(glLine("DrawElements", GL_TRIANGLES, 6, GL_UNSIGNED_INT)), 4);
    // The batch holds only the last image now, so its first position belongs to the second image.
    EXPECT_EQ(batch.getPositions()[0], environment.uiToScreen(5.0f, 5.0f));
}

TEST_F(ScreenDrawingTest, JoinedImagesDrawByShaderWhereNothingQueuedBetweenOverlapsThem)
{
    // A bar of three slots that touch: each a frame, then its key in the
    // frame's corner, as a bar's widgets draw them one after another.
    const Shader* frame = screen.getFont(FontType::Default)->getShader();
    const Shader* key = screen.getFont(FontType::VeryLargeDefault3)->getShader();
    ASSERT_TRUE(frame && key && frame != key);
    // The slots start at x 100, 130 and 160, and each key covers x + 2 to x + 10. A key overlaps
    // its own frame but none of the later ones, so the later frames may be drawn ahead of it
    // without changing the picture.
    const auto drawBar = [&] {
        for (int slot = 0; slot < 3; ++slot) {
            const float x = 100.0f + 30.0f * float(slot);
            screen.drawImage(frame, x, 400.0f, x + 30.0f, 430.0f, given, 1.0f, false, true, false, false);
            screen.drawImage(key, x + 2.0f, 402.0f, x + 10.0f, 410.0f, given, 1.0f, false, true, false, false);
        }
    };
    // The indices of each draw, in order.
    const auto draws = [&] {
        std::vector<int> counts;
        for (const GLCall& call : gl.calls())
            if (call.name == "DrawElements")
                counts.push_back(int(call.args[1]));
        return counts;
    };

    gl.clear();
    screen.setJoining(true);
    drawBar();
    // While joining is on, images only wait; nothing reaches OpenGL until it is switched off or
    // something else forces them out.
    EXPECT_TRUE(draws().empty());
    screen.setJoining(false);
    EXPECT_FALSE(screen.isJoining());
    // The frames in one draw, then the keys in another, left to right.
    EXPECT_EQ(draws(), (std::vector<int>{18, 18}));
    // What is left in the batch is the last draw, the three keys of four corners each. Position 0
    // is the first key's corner and position 8 the third's.
    ASSERT_EQ(batch.getPositions().size(), 12u);
    EXPECT_EQ(batch.getPositions()[0], environment.uiToScreen(102.0f, 402.0f));
    EXPECT_EQ(batch.getPositions()[8], environment.uiToScreen(162.0f, 402.0f));

    // A frame laid over the last key stays after it; without joining every
    // image is a draw of its own.
    gl.clear();
    screen.setJoining(true);
    drawBar();
    // This frame covers x 160 to 170, and the last key covers 162 to 170. Joined with the earlier
    // frames it would end up under that key, so it needs a third draw of its own.
    screen.drawImage(frame, 160.0f, 400.0f, 170.0f, 410.0f, given, 1.0f, false, true, false, false);
    screen.setJoining(false);
    EXPECT_EQ(draws(), (std::vector<int>{18, 18, 6}));
    gl.clear();
    drawBar();
    EXPECT_EQ(draws(), (std::vector<int>(6, 6)));

    // Text waits with the images of its font's shader; a line drawn
    // meanwhile draws what waits before it.
    gl.clear();
    screen.setJoining(true);
    screen.drawImage(frame, 100.0f, 400.0f, 130.0f, 430.0f, given, 1.0f, false, true, false, false);
    // The frame uses the Default font's shader, so its quad and the two letters fit one draw: 3 *
    // 6 = 18 indices.
    screen.drawText(FontType::Default, "AB", 140.0f, 400.0f, given, false, 1.0f);
    EXPECT_TRUE(draws().empty());
    screen.drawLine2D(Vector2(0.0f, 0.0f), Vector2(10.0f, 10.0f), 1.0f, given, ScreenDrawing::solidLine);
    EXPECT_EQ(draws(), (std::vector<int>{18}));
    // Checks the order as well as the number: the waiting images must go out before the line's
    // Begin, or the line would end up beneath them.
    EXPECT_LT(gl.find("DrawElements"), gl.find("Begin"));
    screen.setJoining(false);
    // Nothing is waiting any more, so ending the joining adds no empty draw.
    EXPECT_EQ(draws(), (std::vector<int>{18}));
}

// An image is blended only where what lies under it could show through:
// one of a texture without alpha at an alpha of exactly 1 replaces the
// pixels under it, and drawn unblended spares reading each of them.
TEST_F(ScreenDrawingTest, ImagesBlendOnlyWhereWhatLiesUnderThemCouldShow)
{
    struct Case {
        const char* name;
        const char* texture;
        float alpha;
        GLenum source;
        GLenum destination;
        // The stage's own alpha in place of the image's, when not negative.
        float stageAlpha;
        bool blended;
    };
    // Leaving out the blending takes three things together: a texture without alpha, a final alpha
    // of exactly 1 and the source alpha factors. Each blended row breaks one of them. At 0.999
    // what lies beneath still counts, adding always needs it, and a stage's constant 0.5 overrides
    // the image's full alpha.
    const Case cases[] = {
        {"opaque at full alpha", "Textures/panel.tga", 1.0f, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, -1.0f, false},
        {"opaque just below full alpha", "Textures/panel.tga", 0.999f, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, -1.0f,
         true},
        {"alpha channel at full alpha", "Textures/glass.tga", 1.0f, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, -1.0f, true},
        {"alpha channel faded", "Textures/glass.tga", 0.5f, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, -1.0f, true},
        {"opaque added", "Textures/panel.tga", 1.0f, GL_ONE, GL_ONE, -1.0f, true},
        {"opaque, the stage's alpha 1", "Textures/panel.tga", 1.0f, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 1.0f, false},
        {"opaque, the stage's alpha 0.5", "Textures/panel.tga", 1.0f, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0.5f, true},
    };
    // Whether blending was on at each draw, from blending by source alpha.
    const auto blendedDraws = [&] {
        std::vector<bool> blended;
        // Starts as on because each case sets blending through the cache before the recording is
        // cleared. If the state does not change, no Enable is recorded, and the draw still counts
        // as blended.
        bool on = true;
        for (const GLCall& call : gl.calls()) {
            if ((call.name == "Enable" || call.name == "Disable") && call.args[0] == GL_BLEND)
                on = call.name == "Enable";
            else if (call.name == "DrawElements")
                blended.push_back(on);
        }
        return blended;
    };
    // Builds a shader of one blended stage. A negative stageAlpha lets colour and alpha come from
    // the drawImage call; otherwise the stage uses its own constant alpha and the image's is
    // ignored.
    const auto interfaceShader = [](const char* texture, GLenum source, GLenum destination, float stageAlpha) {
        auto shader = std::make_unique<Shader>();
        shader->depthTest = false;
        auto* stage = new ShaderStage();
        stage->texture.loadResource(texture);
        stage->blendEnabled = true;
        stage->blendSource = source;
        stage->blendDestination = destination;
        if (stageAlpha < 0.0f) {
            stage->colorGen = ColorGen::CodeGenerated;
            stage->alphaGen = AlphaGen::CodeGenerated;
        } else {
            stage->alphaGen = AlphaGen::Constant;
            stage->alphaConstant = stageAlpha;
        }
        shader->addStage(stage);
        // The decision depends on the texture's bit depth, so the image has to be loaded before
        // the shader is used.
        ResourceManager::instance()->waitForLoadQueue();
        return shader;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shader = interfaceShader(c.texture, c.source, c.destination, c.stageAlpha);
        // Must come before the clear: it sets the state that blendedDraws assumes at its start
        // without leaving a call of its own in the record.
        cache.setBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true);
        gl.clear();
        screen.drawImage(shader.get(), 0.0f, 400.0f, 640.0f, 480.0f, given, c.alpha, false, true, false, false);
        // A list of one also checks that the image took exactly one draw.
        EXPECT_EQ(blendedDraws(), std::vector<bool>{c.blended});
    }

    // Images joined into one draw are unblended only when each of them may be.
    const auto panel = interfaceShader("Textures/panel.tga", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, -1.0f);
    // The first image could always go unblended. With a second one at 0.5 the whole joined draw
    // has to blend, since blending is set for a draw and not for each image in it.
    for (float secondAlpha : {1.0f, 0.5f}) {
        SCOPED_TRACE(secondAlpha);
        cache.setBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true);
        gl.clear();
        screen.setJoining(true);
        screen.drawImage(panel.get(), 0.0f, 400.0f, 300.0f, 480.0f, given, 1.0f, false, true, false, false);
        screen.drawImage(panel.get(), 300.0f, 400.0f, 640.0f, 480.0f, given, secondAlpha, false, true, false, false);
        screen.setJoining(false);
        EXPECT_EQ(blendedDraws(), std::vector<bool>{secondAlpha < 1.0f});
    }
}

TEST_F(ScreenDrawingTest, LinesDrawWithTheWhiteTextureAndRestoreFillAndStippling)
{
    screen.settings.whiteTexture = 9;
    gl.clear();
    screen.drawLine2D(Vector2(0.0f, 0.0f), Vector2(320.0f, 240.0f), 2.0f, given, 0x0F0F);
    // The order matters: texture, polygon mode, stipple and width are set before Begin, and fill
    // mode and stippling are put back after End. Without that, triangles drawn later would come
    // out as outlines.
    const std::vector<std::string> stippled = {
        glLine("BindTexture", GL_TEXTURE_2D, 9),
        glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT),
        glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT),
        glLine("PolygonMode", GL_FRONT_AND_BACK, GL_LINE),
        glLine("Enable", GL_LINE_STIPPLE),
        glLine("LineStipple", 4, 0x0F0F),
        glLine("LineWidth", 2),
        glLine("Begin", GL_LINES),
        glLine("Color3f", given.r, given.g, given.b),
        glLine("Vertex3f", -1, 1, 0),
        glLine("Vertex3f", 0, 0, 0),
        glLine("End"),
        glLine("PolygonMode", GL_FRONT_AND_BACK, GL_FILL),
        glLine("Disable", GL_LINE_STIPPLE),
    };
    EXPECT_EQ(linesFrom(gl, "BindTexture"), stippled);

    // -1 as a 16-bit pattern is a solid line, whatever the int holds above it.
    for (int solid : {ScreenDrawing::solidLine, 0xFFFF}) {
        gl.clear();
        screen.drawLine3D(Vector3(1, 2, 3), Vector3(4, 5, 6), 1.0f, given, solid);
        EXPECT_EQ(gl.count("LineStipple"), 0);
        EXPECT_EQ(gl.countLine(glLine("Enable", GL_LINE_STIPPLE)), 0);
        EXPECT_EQ(gl.countLine(glLine("Vertex3f", 4, 5, 6)), 1);
        EXPECT_EQ(gl.countLine(glLine("PolygonMode", GL_FRONT_AND_BACK, GL_FILL)), 1);
    }
}

TEST_F(ScreenDrawingTest, OutlinesAndMarkerBoxesDrawTheirEdges)
{
    gl.clear();
    // Each side is a line with a Begin of its own, so every corner is sent twice, once for each
    // side that meets there.
    screen.drawRectOutline2D(Vector2(0.0f, 0.0f), Vector2(640.0f, 480.0f), 1.0f, given, ScreenDrawing::solidLine);
    EXPECT_EQ(gl.count("Begin"), 4);
    // Every corner of the screen is the end of two sides.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{-1, 1}, {1, 1}, {1, -1}, {-1, -1}})
        EXPECT_EQ(gl.countLine(glLine("Vertex3f", x, y, 0)), 2) << x << "," << y;

    gl.clear();
    // The 2 is half the box's size: along x it runs from 8 to 12, along y from 18 to 22 and along
    // z from 28 to 32.
    screen.drawMarkerBox(Vector3(10.0f, 20.0f, 30.0f), 2.0f, given);
    EXPECT_EQ(gl.count("Begin"), 12);
    EXPECT_EQ(gl.count("LineStipple"), 0);
    EXPECT_EQ(gl.countLine(glLine("LineWidth", 1)), 12);
    // Each edge runs 4 units along one axis between two of the eight corners.
    const Array<GLCall>& calls = gl.calls();
    int edges = 0;
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        // Two vertices recorded right after one another are the ends of one edge, because an End
        // and a Begin lie between edges.
        if (calls[i].name != "Vertex3f" || calls[i + 1].name != "Vertex3f")
            continue;
        int changed = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const double a = calls[i].args[size_t(axis)], b = calls[i + 1].args[size_t(axis)];
            // The centre is 10, 20 and 30 along the three axes, which is 10 + 10 * axis, and each
            // end must lie exactly 2 from it. Exact comparison works since these are small whole
            // numbers.
            EXPECT_EQ(std::fabs(a - (10.0 + 10.0 * axis)), 2.0);
            changed += a != b ? 1 : 0;
            if (a != b) {
                EXPECT_EQ(std::fabs(a - b), 4.0);
            }
        }
        // One differing axis means the line follows an edge; two or three would make it a
        // diagonal.
        EXPECT_EQ(changed, 1);
        ++edges;
        // Steps over the second vertex too, so that it is not taken as the start of another edge.
        ++i;
    }
    EXPECT_EQ(edges, 12);
}

}  // namespace
