/*
 * Draws the 2-D layer of a frame: text with inline colour and font codes, images, cooldown
 * overlays, frame and byte rate readouts, and immediate-mode quads and lines. Text goes through
 * one walk that either measures it or places its glyphs as quads. Quads reach the batch at once
 * or, while joining is on, wait in groups that share a shader until they are drawn together.
 * Whatever cannot wait first draws what does, so the picture keeps the order of the calls. The
 * text scratch strings, the colour stack and the glyph list are members reused from call to call,
 * so their contents last only until the next text.
 */
#include "render/ScreenDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/ColorSystem.h"
#include "foundation/LocSystem.h"
#include "net/NetworkSystem.h"
#include "render/FontResource.h"
#include "render/GLStateCache.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "render/TextureResource.h"

// The 2-D projection and model-view, in ScreenDrawingState.cpp (the matrix
// calls live in the other GL table).
void loadScreenMatrices();

namespace {

// As a ^c code this number picks no table entry: it brings back the colour that was current before
// the last ^c.
constexpr int popColor = 145;
// The table entry for the shadow copy of a glyph.
constexpr int blackColor = 10;

// Without a colour system every entry is white, so text can still be drawn.
Color tableColor(int n)
{
    return ColorSystem::instance() ? ColorSystem::instance()->getColor(n) : Color(1.0f, 1.0f, 1.0f);
}

bool isDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// The code at position i, as its letter and number; false for an ordinary caret.
bool readCode(const UCString& text, size_t i, wchar_t& letter, int& number)
{
    // A code is five characters long, so four must follow the caret. A shorter tail such as "^c01"
    // at the end of a text stays ordinary text.
    if (text[i] != L'^' || i + 4 >= text.size())
        return false;
    letter = text[i + 1];
    if (letter != L'c' && letter != L'f' && letter != L'l')
        return false;
    if (!isDigit(text[i + 2]) || !isDigit(text[i + 3]) || !isDigit(text[i + 4]))
        return false;
    // For "^c145" this is 1 * 100 + 4 * 10 + 5 = 145. Three digits keep the number within 0 to
    // 999, which can still be more than there are font types.
    number = (text[i + 2] - L'0') * 100 + (text[i + 3] - L'0') * 10 + (text[i + 4] - L'0');
    return true;
}

// A negative height counts as zero, so a glyph can never make its box or its line run upwards.
float glyphHeight(const FontCharData& glyph)
{
    return float(std::max(0, glyph.height));
}

const FontResource* loadedFont(const ResourceHandle& handle)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!handle.isValid() || !manager)
        return nullptr;
    // The first text waits for the loader. A font whose file is missing or
    // refused then draws no text: the loader has logged why. Asked for every
    // text of every frame, so the record is read in place, not copied.
    if (!manager->isLoaded(handle))
        manager->waitForLoadQueue();
    // The cast gives null for a resource that is not a font, so callers need only the one null
    // test.
    return dynamic_cast<const FontResource*>(manager->getLoadedResource(handle.getIndex()));
}

}

// Counts its own calls as frames, so it must run once for each frame. It returns false, leaving
// text as it was, when the setting is 0 or the last frame has no usable duration.
bool FrameRateCounter::update(int fpsSetting, float smoothFps, double nowSeconds, float lastFrameMs, String& text)
{
    if (fpsSetting == 0)
        return false;
    ++frames_;
    const double elapsed = nowSeconds - sampleTime_;
    // The average is renewed only once more than smoothFps seconds have gone by: 30 calls over 0.6
    // s with smoothFps 0.5 give 50.0. The second test keeps the division valid when smoothFps is
    // zero or negative.
    if (elapsed > double(smoothFps) && elapsed > 0.0) {
        averaged_ = float(double(frames_) / elapsed);
        sampleTime_ = nowSeconds;
        frames_ = 0;
    }
    // This comes after the counting, so a frame without a duration still enters the average, and
    // the division below never meets zero.
    if (lastFrameMs <= 0.0f)
        return false;
    // Without smoothing the value is that of the last frame alone: 16 ms gives 62.5 fps.
    const float value = smoothFps > 0.0f ? averaged_ : 1000.0f / lastFrameMs;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.1f fps", double(value));
    text = buffer;
    return true;
}

ScreenDrawing::ScreenDrawing(SurfaceBatch& batch, GLStateCache& stateCache) : batch_(batch), stateCache_(stateCache)
{
    // Room for a tooltip's worth of text, so measuring the first long one grows nothing in its frame;
    // its translation, keys spelt out, is the longer (4 KB).
    wideScratch_.reserve(256);
    translatedScratch_.reserve(1024);
}

// A type outside the table is ignored, and its handle is not kept.
void ScreenDrawing::setFont(FontType type, const ResourceHandle& handle)
{
    const int n = int(type);
    if (n >= 0 && n < fontTypeCount)
        fonts_[n] = handle;
}

// Null when the type is outside the table or its font is not there; the first request may wait for
// the loader.
const FontResource* ScreenDrawing::getFont(FontType type) const
{
    const int n = int(type);
    return n >= 0 && n < fontTypeCount ? loadedFont(fonts_[n]) : nullptr;
}

// Gives the font that sets the sizes of the text, which can differ from the one whose image is
// drawn. The result of startFonts is ignored, so a missing image font does not hide the metrics.
const FontResource* ScreenDrawing::getFont(const TextFont& font) const
{
    const FontResource* metrics = nullptr;
    const FontResource* image = nullptr;
    startFonts(font, metrics, image);
    return metrics;
}

// Maps UI coordinates, with y growing downwards, to a range centred on zero with y growing
// upwards: y = 0 becomes 1 and y = uiHeight becomes -1. Without centring, x runs from -1 at 0 to 1
// at uiWidth.
Vector3 ScreenDrawing::uiToScreen(float x, float y) const
{
    float k = uiWidth / 2.0f;
    // Dividing x by the aspect ratio times half the UI height makes a UI unit as wide as it is
    // high on a screen spanning -1 to 1 both ways. The UI is then centred instead of stretched.
    // The height test avoids a division by zero.
    if (settings.widescreenCentered && settings.screenHeight > 0)
        k = float(settings.screenWidth) / float(settings.screenHeight) * (uiHeight / 2.0f);
    return Vector3((x - uiWidth / 2.0f) / k, (uiHeight / 2.0f - y) / (uiHeight / 2.0f), 0.0f);
}

void ScreenDrawing::begin2D()
{
    // The waiting quads belong to what was drawn before, so they go out before the matrices
    // change.
    drawJoined();
    loadScreenMatrices();
    // The batch turns its arrays off after every flush, so only depth is left.
    stateCache_.setDepthTest(false, false);
    stateCache_.setDepthMask(false, false);
}

// Picks the font whose size suits the real screen height. Only the four default sizes scale; other
// types come back unchanged.
FontType ScreenDrawing::getScaledFont(FontType font) const
{
    int base = 0;
    switch (font) {
    case FontType::SmallDefault:
        base = 12;
        break;
    case FontType::Default:
        base = 16;
        break;
    case FontType::LargeDefault:
        base = 20;
        break;
    case FontType::VeryLargeDefault:
        base = 24;
        break;
    default:
        return font;
    }
    // On a screen twice uiHeight high, Default gives 16 * 2 = 32 and so VeryLargeDefault2. A size
    // between two steps takes the lower one, and anything under 16 ends as SmallDefault.
    const float s = float(settings.screenHeight) * float(base) / uiHeight;
    if (s >= 48.0f)
        return FontType::VeryLargeDefault4;
    if (s >= 40.0f)
        return FontType::VeryLargeDefault3;
    if (s >= 32.0f)
        return FontType::VeryLargeDefault2;
    if (s >= 24.0f)
        return FontType::VeryLargeDefault;
    if (s >= 20.0f)
        return FontType::LargeDefault;
    if (s >= 16.0f)
        return FontType::Default;
    return FontType::SmallDefault;
}

// Fonts are indexed by one-byte codes, so the character is first turned into the code page. A code
// outside 0 to 255 gives -1, which callers must test before asking for the glyph.
int ScreenDrawing::getFontCharIndex(const FontResource& font, wchar_t character)
{
    const int code = LocSystem::instance() ? LocSystem::instance()->unicodeToCodePage(character) : int(character);
    if (code < 0 || code > 255)
        return -1;
    return font.getCharIndex(code);
}

// The width of the image glyph once it is shrunk or stretched to the height of the metrics glyph:
// an image 20 wide and 32 high, shown 16 high, is 20 * (16 / 32) = 10 wide.
float ScreenDrawing::getScaledCharWidth(const FontCharData& metrics, const FontCharData& image)
{
    if (image.height <= 0)
        return 0.0f;
    return float(image.width) * (float(metrics.height) / float(image.height));
}

// Falls back to the unscaled font when the scaled one is not loaded, so asking for sharper text
// never loses the text.
const FontResource* ScreenDrawing::imageFontFor(FontType font) const
{
    if (settings.higherResFonts)
        if (const FontResource* scaled = getFont(getScaledFont(font)))
            return scaled;
    return getFont(font);
}

// Finds the font of an ^f code: first the one given by setFont, then one loaded under the name the
// game rules have for that type. Null means that neither could be had.
const FontResource* ScreenDrawing::fontForCode(int fontType)
{
    // A number that is no font type stands for type 0.
    const int n = fontType >= 0 && fontType < fontTypeCount ? fontType : 0;
    if (const FontResource* font = loadedFont(fonts_[n]))
        return font;
    if (!GameRules::instance())
        return nullptr;
    // The handle is kept per type, so later codes for this type do not ask for the load again
    // while it is valid.
    if (!codeFonts_[n].isValid())
        codeFonts_[n].loadResource(GameRules::instance()->getFontName(FontType(n)));
    return loadedFont(codeFonts_[n]);
}

// Chooses two fonts: metrics decides heights and line spacing, image supplies the texture and the
// proportions of each glyph. A font file that is not loaded falls back to the font type. On false
// one of the two may still have been set.
bool ScreenDrawing::startFonts(const TextFont& font, const FontResource*& metrics, const FontResource*& image) const
{
    if (font.file)
        if (const FontResource* loaded = loadedFont(*font.file)) {
            metrics = loaded;
            image = loaded;
            // The file of a font type is that type's font, and scales as it does.
            for (int type = 0; type < fontTypeCount; ++type)
                if (fonts_[type].isValid() && fonts_[type].getIndex() == font.file->getIndex()) {
                    if (const FontResource* scaled = imageFontFor(FontType(type)))
                        image = scaled;
                    break;
                }
            return true;
        }
    metrics = getFont(font.type);
    image = imageFontFor(font.type);
    return metrics && image;
}

// Measuring and drawing share this walk, so a measured size agrees with the text as drawn. Pass
// glyphs to place the text, size to measure it. Here x and y are the upper left corner of the
// first line. Returns false, with size untouched, when the fonts are not ready.
bool ScreenDrawing::walkText(const TextFont& font, const UCString& source, float x, float y, const Color& color,
                             bool shadow, Array<PlacedGlyph>* glyphs, Vector2* size)
{
    const FontResource* metrics = nullptr;
    const FontResource* image = nullptr;
    if (!startFonts(font, metrics, image))
        return false;
    // Only drawing needs the texture; measuring goes by the glyph data alone.
    if (glyphs && !image->isImageLoaded())
        return false;

    // The frame's texts are walked anew each frame: the translation goes into
    // storage kept for it rather than a new string.
    UCString& text = translatedScratch_;
    if (LocSystem::instance())
        LocSystem::instance()->translate(source, text);
    else
        text = source;
    // The two characters backslash and n become a line break. This follows the translation, so
    // that it also reaches the ones the translation brought in.
    text.replaceAll(L"\\n", L"\n");

    colorStack_.clear();
    Color current = color;
    float penX = x;
    float penY = y;
    float lineHeight = 0.0f;
    // Tells a line without glyphs from one whose glyphs have no height.
    bool lineHasGlyph = false;
    bool ignoreCodes = false;
    float width = 0.0f;
    float height = 0.0f;
    const float spacing = settings.spaceBetweenTextLines;

    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        wchar_t letter = 0;
        int number = 0;
        if (c == L'^' && i + 4 < text.size() && readCode(text, i, letter, number)) {
            // Together with the step of the loop this passes all five characters of the code.
            i += 4;
            // After an ^l code, later codes are still left out of the text but no longer change
            // colour or font.
            if (ignoreCodes)
                continue;
            if (letter == L'l') {
                ignoreCodes = true;
            } else if (letter == L'c') {
                const Color kept = current;
                current = tableColor(number);
                // With codes 1 and 2 in "^c001a^c002b^c145c^c145d", a has colour 1, b colour 2, c
                // colour 1 again and d the colour the text began with.
                if (number == popColor) {
                    // More returns than colours set just give the starting colour again.
                    if (colorStack_.empty()) {
                        current = color;
                    } else {
                        current = colorStack_.top();
                        colorStack_.pop();
                    }
                } else {
                    colorStack_.push(kept);
                }
            } else {
                const FontResource* chosen = fontForCode(number);
                // Without the asked font the text goes on in the current one.
                if (!chosen)
                    continue;
                metrics = chosen;
                image = chosen;
                // A number past the last type was given the font of type 0 above and keeps it as
                // its image, since it names no type to scale.
                if (settings.higherResFonts && number >= 0 && number < fontTypeCount)
                    if (const FontResource* scaled = getFont(getScaledFont(FontType(number))))
                        image = scaled;
                // Drawing stops where the new font's image is missing.
                if (glyphs && !image->isImageLoaded())
                    break;
            }
            continue;
        }
        if (c == L'\n') {
            // A line without glyphs is as high as the font's glyph 0, so blank lines still take up
            // room.
            const float advance = (lineHasGlyph ? lineHeight : glyphHeight(metrics->getCharData(0))) + spacing;
            width = std::max(width, penX - x);
            height += advance;
            penY += advance;
            penX = x;
            lineHeight = 0.0f;
            lineHasGlyph = false;
            continue;
        }
        if (c == L'\t') {
            // A tab is a fixed step, not a stop: five spaces and one unit, so 21 for a space 4
            // wide. It does not count as a glyph when the height of the line is worked out.
            const int metricsSpace = getFontCharIndex(*metrics, L' ');
            const int imageSpace = getFontCharIndex(*image, L' ');
            if (metricsSpace >= 0 && imageSpace >= 0)
                penX += 5.0f * getScaledCharWidth(metrics->getCharData(metricsSpace), image->getCharData(imageSpace)) +
                        1.0f;
            continue;
        }
        const int metricsIndex = getFontCharIndex(*metrics, c);
        const int imageIndex = getFontCharIndex(*image, c);
        // A character missing from either font is dropped and does not move the pen.
        if (metricsIndex < 0 || imageIndex < 0)
            continue;
        const FontCharData& metricsGlyph = metrics->getCharData(metricsIndex);
        const FontCharData& imageGlyph = image->getCharData(imageIndex);
        const float glyphWidth = getScaledCharWidth(metricsGlyph, imageGlyph);
        // Height comes from the metrics font, so a larger image font makes the text sharper
        // without making it taller.
        const float h = glyphHeight(metricsGlyph);
        if (glyphs) {
            PlacedGlyph placed;
            placed.x0 = penX;
            placed.y0 = penY;
            placed.x1 = penX + glyphWidth;
            placed.y1 = penY + h;
            // The vertical coordinates are turned over: t1 goes with the upper edge y0 and t2 with
            // the lower edge y1.
            placed.s1 = imageGlyph.left;
            placed.t1 = 1.0f - imageGlyph.top;
            placed.s2 = imageGlyph.right;
            placed.t2 = 1.0f - imageGlyph.bottom;
            placed.imageFont = image;
            // The shadow sits one unit to the right and below, and enters the list before its
            // glyph so that it is drawn beneath it.
            if (shadow) {
                PlacedGlyph behind = placed;
                behind.x0 += 1.0f;
                behind.y0 += 1.0f;
                behind.x1 += 1.0f;
                behind.y1 += 1.0f;
                behind.color = tableColor(blackColor);
                glyphs->push_back(behind);
            }
            placed.color = current;
            glyphs->push_back(placed);
        }
        // The gap of one unit follows the last glyph too and is part of the measured width: two
        // glyphs 8 wide measure 18.
        penX += glyphWidth + 1.0f;
        lineHeight = std::max(lineHeight, h);
        lineHasGlyph = true;
    }
    width = std::max(width, penX - x);
    // The last line counts only if it holds a glyph, so "ab" and "ab" followed by a line break
    // have the same height.
    if (lineHasGlyph)
        height += lineHeight + spacing;
    if (size)
        *size = Vector2(width, height);
    return true;
}

bool ScreenDrawing::layoutText(const TextFont& font, const UCString& text, float x, float y, const Color& color,
                               bool shadow, Array<PlacedGlyph>& out)
{
    // Clearing first means a failed layout leaves no glyphs of an earlier text behind.
    out.clear();
    return walkText(font, text, x, y, color, shadow, &out, nullptr);
}

// Tells whether quads of this shader may be drawn later and among others. A second stage would run
// over the whole group and change how overlapping quads blend; shader time and deformations also
// rule waiting out.
bool ScreenDrawing::canWait(const Shader& shader)
{
    return shader.stages.size() == 1 && shader.stages[0] && !shader.useShaderTime && shader.deformations.empty() &&
           !shader.deformsVertices;
}

void ScreenDrawing::setJoining(bool on)
{
    // Switching off draws what waits, so nothing is left behind once later calls draw directly.
    if (!on)
        drawJoined();
    joining_ = on;
}

// Makes one item of the quads the caller has just added, from firstQuad to the end of
// waitingQuads_, and puts it in a group. The group keeps the shader by pointer, so the shader must
// live until drawJoined has run.
void ScreenDrawing::joinWaiting(const Shader* shader, bool noLighting, uint32_t firstQuad)
{
    const uint32_t end = uint32_t(waitingQuads_.size());
    if (firstQuad >= end)
        return;
    WaitingItem item;
    item.firstQuad = firstQuad;
    item.quadCount = end - firstQuad;
    // The bounds start inside out so that the first quad sets them. Both x and both y values are
    // compared, as a quad may be given with its corners swapped.
    item.x1 = item.y1 = 1e30f;
    item.x2 = item.y2 = -1e30f;
    for (uint32_t q = firstQuad; q < end; ++q) {
        const WaitingQuad& quad = waitingQuads_[q];
        item.x1 = std::min({item.x1, quad.x0, quad.x1});
        item.y1 = std::min({item.y1, quad.y0, quad.y1});
        item.x2 = std::max({item.x2, quad.x0, quad.x1});
        item.y2 = std::max({item.y2, quad.y0, quad.y1});
    }
    // The newest group of the shader that nothing waiting after it
    // overlaps. Rectangles that only share an edge share no pixel: the
    // rasteriser gives a pixel on a shared edge to one side alone.
    const auto overlaps = [&item](const WaitingItem& other) {
        return item.x1 < other.x2 && other.x1 < item.x2 && item.y1 < other.y2 && other.y1 < item.y2;
    };
    size_t joined = waitingGroupCount_;
    // Text, an icon elsewhere, then more text of the same font make two groups rather than three.
    // If the second text overlaps the icon, the search stops there and a new group is made, or the
    // text would end up under the icon.
    for (size_t g = waitingGroupCount_; g-- > 0;) {
        const WaitingGroup& group = waitingGroups_[g];
        // The matching group is taken without an overlap test, because items within a group are
        // drawn in the order they were added.
        if (group.shader == shader && group.noLighting == noLighting) {
            joined = g;
            break;
        }
        bool blocked = false;
        for (uint32_t index : group.items)
            if (overlaps(waitingItems_[index])) {
                blocked = true;
                break;
            }
        if (blocked)
            break;
    }
    if (joined == waitingGroupCount_) {
        // Groups beyond waitingGroupCount_ are left from earlier rounds and are used again with
        // the storage of their lists, so the old indices must be cleared below.
        if (waitingGroupCount_ == waitingGroups_.size())
            waitingGroups_.emplace_back();
        WaitingGroup& group = waitingGroups_[waitingGroupCount_++];
        group.shader = shader;
        group.noLighting = noLighting;
        group.items.clear();
    }
    // The index is taken before the item is added, so it is the place the item is about to get.
    waitingGroups_[joined].items.push_back(uint32_t(waitingItems_.size()));
    waitingItems_.push_back(item);
}

// Sends each group as one batch, in the order the groups were made. With nothing waiting it does
// nothing, so any direct drawing can call it first.
void ScreenDrawing::drawJoined()
{
    for (size_t g = 0; g < waitingGroupCount_; ++g) {
        const WaitingGroup& group = waitingGroups_[g];
        batch_.beginBatch(group.shader);
        for (uint32_t index : group.items) {
            const WaitingItem& item = waitingItems_[index];
            for (uint32_t q = item.firstQuad; q < item.firstQuad + item.quadCount; ++q) {
                const WaitingQuad& quad = waitingQuads_[q];
                batch_.addScreenQuadUV(quad.x0, quad.y0, quad.x1, quad.y1, quad.color, quad.alpha, quad.u0,
                                       quad.vBottom, quad.u1, quad.vTop);
            }
        }
        batch_.flushBatch(nullptr, group.noLighting);
    }
    // Only the count goes back to zero; the group objects stay for reuse. The quads can be dropped
    // now, since the items that point to them go as well.
    waitingGroupCount_ = 0;
    waitingItems_.clear();
    waitingQuads_.clear();
}

void ScreenDrawing::appendGlyphs(const Array<PlacedGlyph>& glyphs, float alpha)
{
    // The whole text waits or none of it does: one glyph whose shader is missing or cannot wait
    // sends the entire text out at once, which keeps its glyphs in order.
    bool mayWait = joining_;
    for (size_t i = 0; mayWait && i < glyphs.size(); ++i) {
        const Shader* shader = glyphs[i].imageFont->getShader();
        mayWait = shader && canWait(*shader);
    }
    if (mayWait) {
        // Each run of one font waits as an item of that font's group.
        const FontResource* run = nullptr;
        uint32_t runStart = uint32_t(waitingQuads_.size());
        for (const PlacedGlyph& glyph : glyphs) {
            if (glyph.imageFont != run) {
                // The run that just ended must be joined before the next quad is added, because
                // joinWaiting takes everything up to the end of the list.
                if (run)
                    joinWaiting(run->getShader(), true, runStart);
                run = glyph.imageFont;
                runStart = uint32_t(waitingQuads_.size());
            }
            waitingQuads_.push_back(
                {glyph.x0, glyph.y0, glyph.x1, glyph.y1, glyph.color, alpha, glyph.s1, glyph.t2, glyph.s2, glyph.t1});
        }
        if (run)
            joinWaiting(run->getShader(), true, runStart);
        return;
    }
    // A font that cannot wait draws as it always did, after what waits.
    drawJoined();
    appendGlyphsNow(glyphs, alpha);
}

// Opens a new batch each time the image font changes, so a text in one font is a single batch. The
// last run is flushed after the loop.
void ScreenDrawing::appendGlyphsNow(const Array<PlacedGlyph>& glyphs, float alpha)
{
    const FontResource* current = nullptr;
    for (const PlacedGlyph& glyph : glyphs) {
        if (glyph.imageFont != current) {
            if (current)
                batch_.flushBatch(nullptr, true);
            current = glyph.imageFont;
            batch_.beginBatch(current->getShader());
        }
        batch_.addScreenQuadUV(glyph.x0, glyph.y0, glyph.x1, glyph.y1, glyph.color, alpha, glyph.s1, glyph.t2, glyph.s2,
                               glyph.t1);
    }
    if (current)
        batch_.flushBatch(nullptr, true);
}

void ScreenDrawing::drawTextWide(const TextFont& font, const UCString& text, float x, float y, const Color& color,
                                 bool shadow, float alpha)
{
    if (layoutText(font, text, x, y, color, shadow, glyphs_))
        appendGlyphs(glyphs_, alpha);
}

void ScreenDrawing::drawText(const TextFont& font, const String& text, float x, float y, const Color& color,
                             bool shadow, float alpha)
{
    // The converted text lives in shared scratch storage, which the next drawText or getTextSize
    // overwrites.
    wideScratch_.setFromString(text);
    drawTextWide(font, wideScratch_, x, y, color, shadow, alpha);
}

// Passes no glyph list, so a text can be measured before its font's image is loaded. An empty text
// or missing font gives a default Vector2. The colour has no effect on the size.
Vector2 ScreenDrawing::getTextSizeWide(const TextFont& font, const UCString& text)
{
    Vector2 size;
    if (text.empty() || !walkText(font, text, 0.0f, 0.0f, Color(1.0f, 1.0f, 1.0f), false, nullptr, &size))
        return Vector2();
    return size;
}

Vector2 ScreenDrawing::getTextSize(const TextFont& font, const String& text)
{
    wideScratch_.setFromString(text);
    return getTextSizeWide(font, wideScratch_);
}

// How often a texture fits into the rectangle. A 100 by 30 rectangle over a 64 by 64 texture gives
// 1.5625 by 0.46875; with toFit it gives whole tiles, 2 by 1, never fewer than one.
Vector2 ScreenDrawing::getTileRepeat(float rectWidth, float rectHeight, int textureWidth, int textureHeight, bool toFit)
{
    if (rectWidth <= 0.0f || rectHeight <= 0.0f || textureWidth <= 0 || textureHeight <= 0)
        return Vector2();
    Vector2 repeat(rectWidth / float(textureWidth), rectHeight / float(textureHeight));
    if (toFit) {
        repeat.x = std::max(1.0f, std::round(repeat.x));
        repeat.y = std::max(1.0f, std::round(repeat.y));
    }
    return repeat;
}

// Tells whether the shader's image fully covers what was drawn beneath it, and answers false in
// every doubtful case. The alpha and rectangle of a particular draw are not looked at here.
bool ScreenDrawing::hidesWhatLiesUnder(const Shader* shader)
{
    if (!shader || shader->stages.empty() || !shader->stages[0])
        return false;
    // A depth or stencil test can reject pixels, a closed colour write leaves the old ones, and
    // moving vertices can leave part of the rectangle bare.
    if (shader->depthTest || shader->stencilEnabled || !shader->colorWrite || shader->deformsVertices)
        return false;
    const ShaderStage& stage = *shader->stages[0];
    // Frames of an animated stage may differ in their alpha.
    if (stage.alphaTestEnabled || !stage.animationTextures.empty() || !stage.texture.isLoaded())
        return false;
    ResourceManager* manager = ResourceManager::instance();
    const auto* texture =
        manager ? dynamic_cast<const TextureResource*>(manager->getLoadedResource(stage.texture.getIndex())) : nullptr;
    if (!texture || texture->glTexture <= 0)
        return false;
    // Later stages draw over the first one's pixels, never letting through what it hid.
    if (!stage.blendEnabled || (stage.blendSource == GL_ONE && stage.blendDestination == GL_ZERO))
        return true;
    // Alpha blending covers only where the source alpha is full, so the texture must be 24-bit,
    // with no alpha channel of its own, and the stage's alpha must be one of these two kinds.
    return stage.blendSource == GL_SRC_ALPHA && stage.blendDestination == GL_ONE_MINUS_SRC_ALPHA &&
           texture->header.bitsPerPixel == 24 &&
           (stage.alphaGen == AlphaGen::Identity || stage.alphaGen == AlphaGen::CodeGenerated);
}

void ScreenDrawing::drawImage(const Shader* shader, float x1, float y1, float x2, float y2, const Color& color,
                              float alpha, bool multiplyAlpha, bool noLighting, bool tiled, bool tiledToFit)
{
    if (!shader || shader->stages.empty() || !shader->stages[0]->texture.isLoaded())
        return;
    // With multiplyAlpha the colour itself is dimmed as well as the alpha being passed on, which
    // fades the image even under a blend that does not use alpha.
    const Color drawn = multiplyAlpha ? color * alpha : color;
    float u = 1.0f;
    float v = 1.0f;
    if (tiled || tiledToFit) {
        const auto* texture = dynamic_cast<const TextureResource*>(shader->stages[0]->texture.getResource());
        const Vector2 repeat = texture
                                   ? getTileRepeat(x2 - x1, y2 - y1, texture->width(), texture->height(), tiledToFit)
                                   : Vector2();
        // The repeat becomes the far texture coordinate: at 2, u runs from 0 to 2, so a texture
        // whose wrap mode repeats is laid twice across the rectangle.
        u = repeat.x;
        v = repeat.y;
    }
    if (joining_ && canWait(*shader)) {
        const uint32_t first = uint32_t(waitingQuads_.size());
        waitingQuads_.push_back({x1, y1, x2, y2, drawn, alpha, 0.0f, 0.0f, u, v});
        joinWaiting(shader, noLighting, first);
        return;
    }
    drawJoined();
    batch_.beginBatch(shader);
    batch_.addScreenQuadUV(x1, y1, x2, y2, drawn, alpha, 0.0f, 0.0f, u, v);
    batch_.flushBatch(nullptr, noLighting);
}

// Draws many images of one shader in a single batch when it has one stage. The alpha applies to
// all of them, while each brings its own rectangle and colour.
void ScreenDrawing::drawImages(const Shader* shader, const Array<ScreenImage>& images, float alpha, bool noLighting)
{
    if (!shader || shader->stages.empty() || !shader->stages[0]->texture.isLoaded() || images.empty())
        return;
    drawJoined();
    // With more stages each image must pass through all of them before the
    // next, or overlapping images would blend in another order.
    if (shader->stages.size() > 1) {
        // canWait refuses a shader with several stages, so each of these calls flushes its own
        // batch.
        for (const ScreenImage& image : images)
            drawImage(shader, image.x1, image.y1, image.x2, image.y2, image.color, alpha, false, noLighting, false,
                      false);
        return;
    }
    batch_.beginBatch(shader);
    for (const ScreenImage& image : images)
        batch_.addScreenQuadUV(image.x1, image.y1, image.x2, image.y2, image.color, alpha, 0.0f, 0.0f, 1.0f, 1.0f);
    batch_.flushBatch(nullptr, noLighting);
}

// Builds a fan of triangles around the centre, starting at the middle of the top edge and going by
// way of the left side. As remaining falls, the uncovered part opens at the top and grows
// clockwise. Zero gives no triangles, one gives five.
void ScreenDrawing::buildCooldownTriangles(float x1, float y1, float x2, float y2, float remaining, const Color& color,
                                           float alpha, Array<Vertex>& out)
{
    out.clear();
    // An infinite value or NaN counts as nothing remaining; the clamp alone would let a NaN
    // through.
    const float e = std::clamp(std::isfinite(remaining) ? remaining : 0.0f, 0.0f, 1.0f);
    const float cx = (x1 + x2) / 2.0f;
    const float cy = (y1 + y2) / 2.0f;
    // Each edge piece, in the order the covered part grows: its start and
    // end corners and the range of e over which its far vertex slides.
    struct Piece {
        float ax, ay, bx, by, from, to;
    };
    // Each full side takes a quarter of the range and each half of the top edge an eighth. The
    // ranges must stay in rising order without gaps, since the loop below stops at the first piece
    // not yet reached.
    const Piece pieces[5] = {
        {cx, y1, x1, y1, 0.0f, 0.125f},   {x1, y1, x1, y2, 0.125f, 0.375f}, {x1, y2, x2, y2, 0.375f, 0.625f},
        {x2, y2, x2, y1, 0.625f, 0.875f}, {x2, y1, cx, y1, 0.875f, 1.0f},
    };
    const float w = x2 - x1;
    const float h = y2 - y1;
    auto corner = [&](float px, float py) {
        Vertex vertex;
        vertex.position = Vector3(px, py, 0.0f);
        // Texture coordinates follow the corner's place in the rectangle, so the picture stays
        // still while the shape shrinks. A rectangle without width or height takes the middle
        // instead of dividing by zero.
        vertex.u = w != 0.0f ? (px - x1) / w : 0.5f;
        vertex.v = h != 0.0f ? 1.0f - (py - y1) / h : 0.5f;
        vertex.alpha = alpha;
        vertex.color = color;
        return vertex;
    };
    for (const Piece& piece : pieces) {
        if (e <= piece.from)
            break;
        // For e = 0.25 the first piece is whole and the second has (0.25 - 0.125) / 0.25 = 0.5, so
        // the edge stands halfway down the left side.
        const float t = std::min(1.0f, (e - piece.from) / (piece.to - piece.from));
        out.push_back(corner(cx, cy));
        out.push_back(corner(piece.ax, piece.ay));
        out.push_back(corner(piece.ax + (piece.bx - piece.ax) * t, piece.ay + (piece.by - piece.ay) * t));
    }
}

void ScreenDrawing::drawCooldownOverlay(const Shader* shader, float x1, float y1, float x2, float y2,
                                        const Color& color, float alpha, float remaining)
{
    if (!shader || shader->stages.empty() || !shader->stages[0]->texture.isLoaded())
        return;
    drawJoined();
    Array<Vertex> corners;
    buildCooldownTriangles(x1, y1, x2, y2, remaining, color, alpha, corners);
    batch_.beginBatch(shader);
    // The corners come in threes, one triangle each; an empty list passes the test without any
    // step.
    for (size_t i = 0; i + 2 < corners.size(); i += 3)
        batch_.addScreenTriangle(corners[i], corners[i + 1], corners[i + 2]);
    batch_.flushBatch(nullptr, true);
}

// Call once per frame even when nothing may be shown, as the counter takes each call for a frame.
void ScreenDrawing::drawFps(int fpsSetting, float smoothFps, double nowSeconds, float lastFrameMs, float y)
{
    String text;
    if (frameRate_.update(fpsSetting, smoothFps, nowSeconds, lastFrameMs, text))
        drawText(FontType::Default, text, 10.0f, y, tableColor(0), false, 1.0f);
}

String ScreenDrawing::formatByteRates(float toServer, float toClient)
{
    // Two floats of the greatest size, about 40 characters each, still fit; rates of 1200 and
    // 350.5 read "1200.0/350.5 Bps".
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "%.1f/%.1f Bps", double(toServer), double(toClient));
    return buffer;
}

void ScreenDrawing::drawBps(bool bpsSetting)
{
    if (!bpsSetting)
        return;
    float toServer = 0.0f;
    float toClient = 0.0f;
    // Without a network system the readout stays and shows zeros.
    if (NetworkSystem::instance())
        NetworkSystem::instance()->getByteRates(toServer, toClient);
    drawText(FontType::Default, formatByteRates(toServer, toClient), 10.0f, 20.0f, tableColor(0), false, 1.0f);
}

// ---------------------------------------------------------------------------
// Immediate-mode quads and lines

namespace {

void sendColor(const Color& color, float alpha)
{
    // Color3f sets alpha to 1, so an alpha above 1 has the same effect as full alpha.
    if (alpha < 1.0f)
        gl().Color4f(color.r, color.g, color.b, alpha);
    else
        gl().Color3f(color.r, color.g, color.b);
}

// The two triangles (c1, c3, c2) and (c1, c3, c4), each corner with its
// texture coordinates and colour.
void emitCorners(const Vector3 corners[4], const float s[4], const float t[4], const Color colors[4], float alpha)
{
    static constexpr int order[6] = {0, 2, 1, 0, 2, 3};
    for (int i : order) {
        // Colour and texture coordinate come before the vertex, because Vertex3f takes whatever
        // values are current.
        sendColor(colors[i], alpha);
        gl().TexCoord2f(s[i], t[i]);
        gl().Vertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
}

}

// Emits a quad given in UI coordinates, so it needs an open Begin(GL_TRIANGLES). The colours go
// round from (x1, y1) by way of (x2, y1). Note the order of the last parameters, t2 before t1,
// which differs from emitQuad.
void ScreenDrawing::emitQuad2D(float x1, float y1, float x2, float y2, const Color colors[4], float alpha, float s1,
                               float t2, float s2, float t1) const
{
    const Vector3 corners[4] = {uiToScreen(x1, y1), uiToScreen(x2, y1), uiToScreen(x2, y2), uiToScreen(x1, y2)};
    const float s[4] = {s1, s2, s2, s1};
    const float t[4] = {t1, t1, t2, t2};
    emitCorners(corners, s, t, colors, alpha);
}

// Takes corners as they are, without uiToScreen. The two corners at corner1.y share its z and the
// other two share that of corner2, so the quad can lean in depth.
void ScreenDrawing::emitQuad(const Vector3& corner1, const Vector3& corner2, const Color colors[4], float alpha,
                             float s1, float t1, float s2, float t2)
{
    const Vector3 corners[4] = {corner1, Vector3(corner2.x, corner1.y, corner1.z), corner2,
                                Vector3(corner1.x, corner2.y, corner2.z)};
    const float s[4] = {s1, s2, s2, s1};
    const float t[4] = {t1, t1, t2, t2};
    emitCorners(corners, s, t, colors, alpha);
}

void ScreenDrawing::drawTextureId(int32_t texture, float x1, float y1, float x2, float y2, const Color& color,
                                  float alpha, bool clamp, bool additive, float s1, float t2, float s2, float t1)
{
    drawJoined();
    if (additive)
        stateCache_.setBlend(true, GL_ONE, GL_ONE, false);
    else
        stateCache_.setBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false);
    // The additive blend of one and one ignores the source alpha, so fading has to be done in the
    // colour.
    const Color drawn = additive ? color * alpha : color;
    // A negative id becomes 0, the default texture object of GL.
    const GLuint name = GLuint(std::max(0, texture));
    gl().BindTexture(GL_TEXTURE_2D, name);
    const GLenum wrap = clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    stateCache_.setTextureWrap(name, wrap, wrap, false);
    const Color colors[4] = {drawn, drawn, drawn, drawn};
    gl().Begin(GL_TRIANGLES);
    emitQuad2D(x1, y1, x2, y2, colors, alpha, s1, t2, s2, t1);
    gl().End();
}

// The corners go straight to the current matrices, unlike those of drawTextureId. The colour is
// not scaled by alpha, so with a blend that ignores alpha the caller must dim it beforehand.
void ScreenDrawing::drawTextureQuad(int32_t texture, float x1, float y1, float x2, float y2, const Color& color,
                                    float alpha, GLenum wrap, float s1, float t1, float s2, float t2, GLenum source,
                                    GLenum destination)
{
    drawJoined();
    stateCache_.setBlend(true, source, destination, false);
    const GLuint name = GLuint(std::max(0, texture));
    gl().BindTexture(GL_TEXTURE_2D, name);
    stateCache_.setTextureWrap(name, wrap, wrap, false);
    const Color colors[4] = {color, color, color, color};
    gl().Begin(GL_TRIANGLES);
    emitQuad(Vector3(x1, y1, 0.0f), Vector3(x2, y2, 0.0f), colors, alpha, s1, t1, s2, t2);
    gl().End();
}

void ScreenDrawing::drawLine(const Vector3& from, const Vector3& to, float width, const Color& color, int stipple)
{
    drawJoined();
    const GLuint white = GLuint(std::max(0, settings.whiteTexture));
    // A line sends no texture coordinates, so this texture replaces whichever one the last drawing
    // left bound.
    gl().BindTexture(GL_TEXTURE_2D, white);
    stateCache_.setTextureWrap(white, GL_REPEAT, GL_REPEAT, false);
    gl().PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const GLushort pattern = GLushort(stipple);
    // Only the low 16 bits count, and with all of them set the line is unbroken and needs no
    // stippling; -1 gives the same.
    const bool stippled = pattern != 0xFFFF;
    if (stippled) {
        gl().Enable(GL_LINE_STIPPLE);
        // Each bit covers four pixels, so the pattern repeats every 64: 0x00FF draws 32 pixels and
        // leaves out 32.
        gl().LineStipple(4, pattern);
    }
    gl().LineWidth(width);
    gl().Begin(GL_LINES);
    gl().Color3f(color.r, color.g, color.b);
    gl().Vertex3f(from.x, from.y, from.z);
    gl().Vertex3f(to.x, to.y, to.z);
    gl().End();
    // Polygon mode and stippling are global GL state and would change later drawing, so both are
    // put back. The line width stays, and each call sets its own.
    gl().PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (stippled)
        gl().Disable(GL_LINE_STIPPLE);
}

void ScreenDrawing::drawLine2D(const Vector2& from, const Vector2& to, float width, const Color& color, int stipple)
{
    drawLine(uiToScreen(from.x, from.y), uiToScreen(to.x, to.y), width, color, stipple);
}

// Goes round the four corners as separate lines, so a stipple pattern starts afresh on every side.
void ScreenDrawing::drawRectOutline2D(const Vector2& corner1, const Vector2& corner2, float width, const Color& color,
                                      int stipple)
{
    const Vector2 other1(corner2.x, corner1.y);
    const Vector2 other2(corner1.x, corner2.y);
    drawLine2D(corner1, other1, width, color, stipple);
    drawLine2D(other1, corner2, width, color, stipple);
    drawLine2D(corner2, other2, width, color, stipple);
    drawLine2D(other2, corner1, width, color, stipple);
}

void ScreenDrawing::drawLine3D(const Vector3& from, const Vector3& to, float width, const Color& color, int stipple)
{
    drawLine(from, to, width, color, stipple);
}

void ScreenDrawing::drawMarkerBox(const Vector3& position, float halfSize, const Color& color)
{
    // The bits of i choose the side on each axis, 1 for x, 2 for y and 4 for z: corner 5 lies at
    // plus x, minus y, plus z.
    auto corner = [&](int i) {
        return Vector3(position.x + ((i & 1) ? halfSize : -halfSize), position.y + ((i & 2) ? halfSize : -halfSize),
                       position.z + ((i & 4) ? halfSize : -halfSize));
    };
    // Corners i and j share an edge when they differ in exactly one axis.
    for (int i = 0; i < 8; ++i)
        for (int axis = 1; axis < 8; axis <<= 1)
            if (!(i & axis))
                drawLine3D(corner(i), corner(i | axis), 1.0f, color, solidLine);
}
