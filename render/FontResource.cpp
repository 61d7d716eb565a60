/*
 * Turns the text of a ".fnt" file into a FontResource and answers glyph lookups on it. The
 * registered processor leads to load, which checks the text, has parse fill the tables, and only
 * then attaches the shader that draws the glyph image. A lookup takes two steps, from character
 * code through charIndexes_ to an entry of charData_, so several codes can share one glyph. The
 * shader sits either behind shaderHandle_ or in shader_, and the later queries accept both.
 */
#include "render/FontResource.h"

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextCheck.h"
#include "foundation/TextParser.h"
#include "render/Shader.h"
#include "render/ShaderSystem.h"
#include "render/TextureResource.h"

namespace {

// The caller owns the shader returned; load hands it to shader_. The blend factors weigh by source
// alpha, so a source alpha of 0.25 keeps three quarters of what is already on screen.
Shader* makeGlyphShader(const String& textureName)
{
    auto* shader = new Shader();
    shader->cullEnabled = false;
    shader->depthTest = false;
    shader->depthWrite = false;
    shader->useMipMaps = false;
    shader->sort = SortType::Transparent;
    auto* stage = new ShaderStage();
    stage->blendEnabled = true;
    stage->blendSource = GL_SRC_ALPHA;
    stage->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    stage->clampU = GL_CLAMP_TO_EDGE;
    stage->clampV = GL_CLAMP_TO_EDGE;
    stage->colorGen = ColorGen::Vertex;
    stage->alphaGen = AlphaGen::StageGenerated;
    stage->texture.loadResource(textureName);
    shader->addStage(stage);
    return shader;
}

}

// Both tables have their full length from the start, so when parse stops early the remaining codes
// read -1 and the remaining glyphs keep their defaults.
FontResource::FontResource() : charIndexes_(charCount, -1), charData_(charCount)
{
}

// Defined here because the header only declares Shader, and the unique_ptr needs the complete type
// to delete it.
FontResource::~FontResource() = default;

Resource* FontResource::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    auto* font = new FontResource();
    font->setKeepData(false);
    String damage = findTextDamage(data, size);
    if (damage.empty())
        damage = font->parse(data, size);
    if (!damage.empty()) {
        logError("Font %s is damaged and was not loaded: %s\n", fileName.c_str(), damage.c_str());
        delete font;
        return nullptr;
    }
    String name = fileName;
    FileSystem::removeExtension(name);
    font->name_ = FileSystem::stripPath(name);
    // A font named "title" takes its image from "Textures/Fonts/title.tga", whatever directory the
    // font file itself came from.
    const String image = "Textures/Fonts/" + font->name_ + ".tga";
    if (ShaderSystem* shaders = ShaderSystem::instance())
        shaders->getShader(image, font->shaderHandle_, int(ShaderKind::Interface));
    else
        font->shader_.reset(makeGlyphShader(image));
    return font;
}

String FontResource::parse(const char* text, int size)
{
    TextParser parser;
    parser.setBuffer(text, size, false);
    String damage;
    // The first fault is the one told; reading goes on by position as before.
    auto expect = [&parser, &damage](const char* token) {
        if (!parser.expectToken(token, true, false) && damage.empty())
            damage = formatString("\"%s\" is missing where it belongs", token);
    };
    expect("size");
    size_ = parser.getInt(false);
    // Sizes 1 to 1024 pass; 0 and 1025 are reported. A fault found earlier keeps its message.
    if (damage.empty() && (size_ <= 0 || size_ > maxFontSize))
        damage = formatString("a font size of %d", size_);
    expect("charIndexes");
    expect("{");
    for (int code = 0; code < charCount; ++code) {
        int index = -1;
        if (!parser.readInt(index, true))
            break;
        // Anything outside the glyph table means "no glyph".
        charIndexes_[code] = index >= -1 && index < charCount ? index : -1;
    }
    // More than one index for each of the 256 codes leaves no "}" here.
    expect("}");
    expect("charData");
    expect("{");
    for (int glyph = 0; glyph < charCount; ++glyph) {
        FontCharData entry;
        if (!parser.readFloat(entry.left, true))
            break;
        // The rest of an entry stands on its first number's line.
        entry.top = parser.getFloat(false);
        entry.right = parser.getFloat(false);
        entry.bottom = parser.getFloat(false);
        entry.width = parser.getInt(false);
        entry.height = parser.getInt(false);
        // -1 marks an unused entry.
        if (damage.empty() &&
            (entry.width < -1 || entry.width > maxGlyphPixels || entry.height < -1 || entry.height > maxGlyphPixels))
            damage = formatString("glyph %d is %d by %d pixels", glyph, entry.width, entry.height);
        charData_[glyph] = entry;
    }
    return damage;
}

// If code 65 has index 12, the answer points at charData_[12] inside this font, so it must not
// outlive the font. Testing for a negative index is enough, since parse stores nothing outside -1
// to 255.
const FontCharData* FontResource::getGlyph(int code) const
{
    const int index = getCharIndex(code);
    return index >= 0 ? &charData_[index] : nullptr;
}

Shader* FontResource::getShader() const
{
    // The font's own shader wins. The cast gives null when the handle resolves to something other
    // than a Shader.
    return shader_ ? shader_.get() : dynamic_cast<Shader*>(resolveHandle(shaderHandle_));
}

bool FontResource::isImageLoaded() const
{
    // A handle that is not loaded ends the check here, before getShader would resolve it.
    if (!shader_ && !shaderHandle_.isLoaded())
        return false;
    const Shader* shader = getShader();
    return shader && !shader->stages.empty() && shader->stages[0]->texture.isLoaded();
}

void registerFontProcessor()
{
    ResourceManager::instance()->addFileProcessor("fnt", &FontResource::load, nullptr, 3, true, "", false, nullptr);
}
