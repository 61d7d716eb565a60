#include "ui/UITexture.h"

#include <map>
#include <utility>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "render/Shader.h"
#include "render/TextureResource.h"

namespace {

// LATER(shader system): ShaderSystem::getShader(name, 6 or 7) supplies these.
Shader* makeInterfaceShader(const String& name, const ResourceHandle* loaded, bool tiled)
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
    const GLenum wrap = tiled ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    stage->clampU = wrap;
    stage->clampV = wrap;
    stage->colorGen = ColorGen::Vertex;
    stage->alphaGen = AlphaGen::StageGenerated;
    if (loaded)
        stage->texture.loadResource(*loaded);
    else
        stage->texture.loadResource(name);
    shader->addStage(stage);
    return shader;
}

std::map<std::pair<std::string, bool>, std::weak_ptr<Shader>>& cache()
{
    static std::map<std::pair<std::string, bool>, std::weak_ptr<Shader>> shaders;
    return shaders;
}

}

bool UITexture::isSafePath(const String& name)
{
    if (name.find_first_of("\\:") != std::string::npos)
        return false;
    return FileSystem::isSafeName(name);
}

void UITexture::set(const String& name, bool tiled)
{
    name_ = name;
    if (!name.empty() && !isSafePath(name)) {
        logWarning("Refused the texture name %s: it leaves the asset folders\n", name.c_str());
        shader_.reset();
        return;
    }
    if (name.empty()) {
        shader_.reset();
        return;
    }
    auto& entry = cache()[{name, tiled}];
    shader_ = entry.lock();
    if (!shader_) {
        shader_.reset(makeInterfaceShader(name, nullptr, tiled));
        entry = shader_;
    }
}

void UITexture::clear()
{
    name_.clear();
    shader_.reset();
}

void UITexture::getSize(float& width, float& height) const
{
    width = 0.0f;
    height = 0.0f;
    if (!shader_ || shader_->stages.empty() || !shader_->stages[0])
        return;
    auto* texture = dynamic_cast<TextureResource*>(shader_->stages[0]->texture.getResource());
    if (texture) {
        width = float(texture->width());
        height = float(texture->height());
    }
}

Shader* UITexture::makeShader(const ResourceHandle& texture)
{
    return makeInterfaceShader(String(), &texture, false);
}

void UITexture::trimCache()
{
    for (auto it = cache().begin(); it != cache().end();) {
        if (it->second.expired())
            it = cache().erase(it);
        else
            ++it;
    }
}
