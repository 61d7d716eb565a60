#pragma once
// Screen-space drawing: every 2-D thing the game draws (text, images,
// overlays, the frame counters) is placed in one virtual screen of 640 by
// 480 units, origin at the top left, mapped here to normalised device
// coordinates. Text carries inline codes of five characters: a caret, a
// letter and three digits; "^c" picks a colour (145 restores the previous
// one), "^f" a font, "^l" makes the rest of the text skip codes unread.
// A caret followed by anything else is an ordinary character.
//
// Drawing goes through the surface batch; the batch's environment maps UI
// points with uiToScreen.

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "render/GLFunctions.h"
#include "render/RenderSurface.h"
#include "rules/GameRules.h"

class FontResource;
class GLStateCache;
class Shader;
class SurfaceBatch;
struct FontCharData;

enum class TextOrientation : int32_t { BottomLeft = 0, Center = 1, CenterLeft = 2, CenterRight = 3 };

// What the screen mapping and text read of the rest of the program.
struct ScreenSettings {
    int screenWidth = 640;
    int screenHeight = 480;
    // UISystem::isWidescreenCentered, set at each begin2D.
    bool widescreenCentered = false;
    // r_higherResFonts.
    bool higherResFonts = false;
    // The interface's SpaceBetweenTextLines, set at each begin2D.
    float spaceBetweenTextLines = 0.0f;
    // The GL name of TextureNameWhite, which lines are drawn with; -1 while it is not loaded.
    int32_t whiteTexture = -1;
};

// The font a text is drawn in: a font type, or a font file's own handle. While
// the file is not loaded (or was refused) the type's font draws instead.
struct TextFont {
    TextFont(FontType fontType) : type(fontType) {}
    TextFont(FontType fontType, const ResourceHandle& fontFile) : type(fontType), file(&fontFile) {}

    FontType type = FontType::Default;
    const ResourceHandle* file = nullptr;
};

// One glyph placed by the text layout, in UI units, with its image font.
struct PlacedGlyph {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    // Texture coordinates of the top-left and bottom-right corners.
    float s1 = 0.0f;
    float t1 = 0.0f;
    float s2 = 0.0f;
    float t2 = 0.0f;
    Color color;
    const FontResource* imageFont = nullptr;
};

// One image of a row drawn together: its rectangle in UI units and its colour.
struct ScreenImage {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    Color color;
};

// The frame-rate text's clock: frames counted and averaged over smoothFps seconds.
class FrameRateCounter {
public:
    // Counts the frame; false when nothing is shown (fps off, or a frame
    // of 0 ms), else the text to show.
    bool update(int fpsSetting, float smoothFps, double nowSeconds, float lastFrameMs, String& text);

private:
    int frames_ = 0;
    double sampleTime_ = 0.0;
    float averaged_ = 0.0f;
};

class ScreenDrawing {
public:
    static constexpr float uiWidth = 640.0f;
    static constexpr float uiHeight = 480.0f;

    ScreenDrawing(SurfaceBatch& batch, GLStateCache& stateCache);

    ScreenSettings settings;

    // The font of each FontType; the graphics system fills them at start-up.
    void setFont(FontType type, const ResourceHandle& handle);
    // The loaded font of a type; null while it is not.
    const FontResource* getFont(FontType type) const;
    // The loaded font a text starts in: the file's, else the type's.
    const FontResource* getFont(const TextFont& font) const;

    // UI point to normalised device coordinates: x' = (x - 320) / k with
    // k = 320, or (width / height) x 240 when the UI is widescreen-centred;
    // y' = (240 - y) / 240.
    Vector3 uiToScreen(float x, float y) const;
    // 2-D state for everything that follows.
    void begin2D();

    // Only the four base fonts are replaced, by the font whose nominal
    // height is nearest below the base height on this screen.
    FontType getScaledFont(FontType font) const;
    // The glyph index of a character through the code page; -1 without one.
    static int getFontCharIndex(const FontResource& font, wchar_t character);
    // The image glyph's width scaled to the metrics glyph's height.
    static float getScaledCharWidth(const FontCharData& metrics, const FontCharData& image);

    // Lays text out as drawing would; the glyphs go to out (emptied first).
    // Returns false when nothing can be drawn (no font or no image).
    bool layoutText(const TextFont& font, const UCString& text, float x, float y, const Color& color, bool shadow,
                    Array<PlacedGlyph>& out);
    void drawTextWide(const TextFont& font, const UCString& text, float x, float y, const Color& color, bool shadow,
                      float alpha);
    void drawText(const TextFont& font, const String& text, float x, float y, const Color& color, bool shadow,
                  float alpha);
    // Width of the widest line and the sum of line heights with their
    // spacing; (0, 0) for an empty text or a font that is not loaded.
    Vector2 getTextSizeWide(const TextFont& font, const UCString& text);
    Vector2 getTextSize(const TextFont& font, const String& text);

    // How often a texture repeats over a rectangle; tiled-to-fit rounds
    // to whole repeats, at least 1. 0 for a rectangle or texture of no size.
    static Vector2 getTileRepeat(float rectWidth, float rectHeight, int textureWidth, int textureHeight, bool toFit);
    // Whether drawImage with this shader, at an alpha of 1, hides all that
    // lies under the image: its first stage's texture is loaded and replaces
    // what is there, or blends by an alpha that is whole (no alpha channel),
    // and no test may hold back any of its pixels. False for no shader.
    static bool hidesWhatLiesUnder(const Shader* shader);
    // An image through the batch; nothing while the shader's image is not loaded.
    void drawImage(const Shader* shader, float x1, float y1, float x2, float y2, const Color& color, float alpha,
                   bool multiplyAlpha, bool noLighting, bool tiled, bool tiledToFit);
    // The images in their order, as drawImage draws each (untiled, the alpha
    // not multiplied into the colour), in one draw where the shader has one
    // stage: each image then lands as it would alone.
    void drawImages(const Shader* shader, const Array<ScreenImage>& images, float alpha, bool noLighting);
    // The five triangles from the centre that cover the part of the
    // rectangle that remains (remaining in 0..1), measured clockwise from
    // the top centre. Positions in UI units; texture coordinates follow.
    static void buildCooldownTriangles(float x1, float y1, float x2, float y2, float remaining, const Color& color,
                                       float alpha, Array<Vertex>& out);
    void drawCooldownOverlay(const Shader* shader, float x1, float y1, float x2, float y2, const Color& color,
                             float alpha, float remaining);

    // Immediate-mode quads, for the caller's Begin(GL_TRIANGLES): the
    // triangles (c1, c3, c2) and (c1, c3, c4) of the corners c1 = (x1, y1),
    // c2 = (x2, y1), c3 = (x2, y2), c4 = (x1, y2), with the colours in that
    // order. A colour goes with the alpha only when the alpha is below 1.
    void emitQuad2D(float x1, float y1, float x2, float y2, const Color colors[4], float alpha, float s1, float t2,
                    float s2, float t1) const;
    // The same with 3-D corners: c2 = (x2, y1, z1) and c4 = (x1, y2, z2);
    // corner 1 takes (s1, t1) and corner 2 (s2, t2).
    static void emitQuad(const Vector3& corner1, const Vector3& corner2, const Color colors[4], float alpha, float s1,
                         float t1, float s2, float t2);
    // A quad of a raw GL texture (movie frames) over a UI rectangle: additive
    // blends one/one with the colour times the alpha, else by source alpha.
    void drawTextureId(int32_t texture, float x1, float y1, float x2, float y2, const Color& color, float alpha,
                       bool clamp, bool additive, float s1, float t2, float s2, float t1);
    // A quad of a raw GL texture in the current projection at depth 0, with the given blending and wrap.
    void drawTextureQuad(int32_t texture, float x1, float y1, float x2, float y2, const Color& color, float alpha,
                         GLenum wrap, float s1, float t1, float s2, float t2, GLenum source, GLenum destination);

    // Lines with the white texture; a stipple pattern of -1 (as 16 bits) is a solid line.
    static constexpr int solidLine = -1;
    void drawLine2D(const Vector2& from, const Vector2& to, float width, const Color& color, int stipple);
    void drawRectOutline2D(const Vector2& corner1, const Vector2& corner2, float width, const Color& color,
                           int stipple);
    void drawLine3D(const Vector3& from, const Vector3& to, float width, const Color& color, int stipple);
    // The twelve edges of the cube of that half size around the position (render coordinates).
    void drawMarkerBox(const Vector3& position, float halfSize, const Color& color);

    // Joined drawing. While it is on, images of one-stage shaders and text
    // wait in groups by shader: an image or a run of text joins the last
    // group of its shader unless something that waits after that group
    // overlaps it, so drawing the groups in order leaves the picture as
    // drawing each in turn would, in fewer draws (the slots of a bar, their
    // frames and their keys). Everything else that draws first draws what
    // waits; turning joining off does too. Only code that draws through
    // this class alone may turn it on.
    void setJoining(bool on);
    bool isJoining() const { return joining_; }
    // Draws what waits, group by group.
    void drawJoined();

    // The counters of the frame's last 2-D steps.
    // y is where the text stands: the top, or below an open console.
    void drawFps(int fpsSetting, float smoothFps, double nowSeconds, float lastFrameMs, float y = 10.0f);
    void drawBps(bool bpsSetting);
    static String formatByteRates(float toServer, float toClient);

private:
    struct TextWalk;
    // The walk shared by drawing and measuring.
    bool walkText(const TextFont& font, const UCString& text, float x, float y, const Color& color, bool shadow,
                  Array<PlacedGlyph>* glyphs, Vector2* size);
    // One screen quad waiting, as addScreenQuadUV takes it.
    struct WaitingQuad {
        float x0, y0, x1, y1;
        Color color;
        float alpha;
        float u0, vBottom, u1, vTop;
    };
    // Quads that wait together and the rectangle around them.
    struct WaitingItem {
        uint32_t firstQuad = 0;
        uint32_t quadCount = 0;
        float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    };
    struct WaitingGroup {
        const Shader* shader = nullptr;
        bool noLighting = false;
        Array<uint32_t> items;
    };
    // Whether a shader's quads may wait: one stage, nothing tied to a surface's time or shape.
    static bool canWait(const Shader& shader);
    // The quads from firstQuad on become one item of the shader's group.
    void joinWaiting(const Shader* shader, bool noLighting, uint32_t firstQuad);
    const FontResource* imageFontFor(FontType font) const;
    // The metrics and image fonts a text starts with; false when none is loaded.
    bool startFonts(const TextFont& font, const FontResource*& metrics, const FontResource*& image) const;
    const FontResource* fontForCode(int fontType);
    void appendGlyphs(const Array<PlacedGlyph>& glyphs, float alpha);
    void appendGlyphsNow(const Array<PlacedGlyph>& glyphs, float alpha);
    // One line between two points already in the current projection.
    void drawLine(const Vector3& from, const Vector3& to, float width, const Color& color, int stipple);

    SurfaceBatch& batch_;
    GLStateCache& stateCache_;
    ResourceHandle fonts_[fontTypeCount];
    // Fonts picked by "^f" codes, acquired on first use.
    ResourceHandle codeFonts_[fontTypeCount];
    Stack<Color> colorStack_;
    Array<PlacedGlyph> glyphs_;
    // Scratch of the text calls, kept so a steady frame's texts allocate nothing.
    UCString wideScratch_;
    UCString translatedScratch_;
    FrameRateCounter frameRate_;
    // Joined drawing; the groups keep their lists between frames, so a steady frame allocates nothing.
    bool joining_ = false;
    Array<WaitingQuad> waitingQuads_;
    Array<WaitingItem> waitingItems_;
    Array<WaitingGroup> waitingGroups_;
    size_t waitingGroupCount_ = 0;
};
