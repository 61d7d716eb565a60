#include "render/FontResource.h"

#include "foundation/FileSystem.h"
#include "foundation/TextParser.h"
#include "render/Shader.h"
#include "render/ShaderSystem.h"
#include "render/TextureResource.h"

namespace {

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

FontResource::FontResource() : charIndexes_(charCount, -1), charData_(charCount) {}

FontResource::~FontResource() = default;

Resource* FontResource::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    auto* font = new FontResource();
    font->setKeepData(false);
    font->parse(data, size);
    String name = fileName;
    FileSystem::removeExtension(name);
    font->name_ = FileSystem::stripPath(name);
    const String image = "Textures/Fonts/" + font->name_ + ".tga";
    if (ShaderSystem* shaders = ShaderSystem::instance())
        shaders->getShader(image, font->shaderHandle_, int(ShaderKind::Interface));
    else
        font->shader_.reset(makeGlyphShader(image));
    return font;
}

void FontResource::parse(const char* text, int size)
{
    TextParser parser;
    parser.setBuffer(text, size, false);
    parser.expectToken("size", true, false);
    size_ = parser.getInt(false);
    parser.expectToken("charIndexes", true, false);
    parser.expectToken("{", true, false);
    for (int code = 0; code < charCount; ++code) {
        int index = -1;
        if (!parser.readInt(index, true))
            break;
        // Anything outside the glyph table means "no glyph".
        charIndexes_[code] = index >= -1 && index < charCount ? index : -1;
    }
    parser.expectToken("}", true, false);
    parser.expectToken("charData", true, false);
    parser.expectToken("{", true, false);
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
        charData_[glyph] = entry;
    }
}

const FontCharData* FontResource::getGlyph(int code) const
{
    const int index = getCharIndex(code);
    return index >= 0 ? &charData_[index] : nullptr;
}

Shader* FontResource::getShader() const
{
    return shader_ ? shader_.get() : dynamic_cast<Shader*>(resolveHandle(shaderHandle_));
}

bool FontResource::isImageLoaded() const
{
    if (!shader_ && !shaderHandle_.isLoaded())
        return false;
    const Shader* shader = getShader();
    return shader && !shader->stages.empty() && shader->stages[0]->texture.isLoaded();
}

void registerFontProcessor()
{
    ResourceManager::instance()->addFileProcessor("fnt", &FontResource::load, nullptr, 3, true, "", false, nullptr);
}
