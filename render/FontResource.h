#pragma once
// Bitmap fonts (".fnt"): for each 8-bit character code the index of its
// glyph, and for each glyph its rectangle in the font's glyph image and its
// size in pixels. The image is "Textures/Fonts/<name>.tga", drawn through a
// user-interface shader. The file is read by position, as the format has no
// names: a short or damaged file still gives a font whose missing numbers
// read as 0 and whose unreached entries stay unset.

#include <cstdint>
#include <memory>

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"

class Shader;

// One glyph. Texture coordinates run 0..1 across the image, top and bottom
// measured from the image's top edge.
struct FontCharData {
    float left = -1.0f;
    float top = -1.0f;
    float right = -1.0f;
    float bottom = -1.0f;
    int32_t width = -1;
    int32_t height = -1;
};

class FontResource : public Resource {
public:
    static constexpr int charCount = 256;

    FontResource();
    ~FontResource() override;

    // The "fnt" load function. A damaged file gets a log line naming it and
    // loads as a missing one does (no font).
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    // Reads by position; answers what is wrong with the file, empty when nothing is.
    String parse(const char* text, int size);
    // Sizes and glyph dimensions beyond these are damage.
    static constexpr int maxFontSize = 1024;
    static constexpr int maxGlyphPixels = 4096;

    // The glyph of an 8-bit code, null when the code is outside 0..255 or
    // has none.
    const FontCharData* getGlyph(int code) const;

    const String& getName() const { return name_; }
    int getSize() const { return size_; }
    int getCharIndex(int code) const { return code >= 0 && code < charCount ? charIndexes_[code] : -1; }
    const FontCharData& getCharData(int index) const { return charData_[index]; }
    // The shader carrying the glyph image; null before loading.
    Shader* getShader() const;
    // Whether the glyph image is there to draw with.
    bool isImageLoaded() const;

private:
    String name_;
    int32_t size_ = 0;
    Array<int32_t> charIndexes_;
    Array<FontCharData> charData_;
    // The glyph image's user-interface shader, shared by name through the
    // shader system. Without one (tools, tests) the font makes the same kind
    // of shader (no culling, no depth, clamped, alpha blended) in code.
    ResourceHandle shaderHandle_;
    std::unique_ptr<Shader> shader_;
};

// Registers the "fnt" processor: memory category Graphics, file read whole,
// no placeholder and no alternative extension.
void registerFontProcessor();
