/*
 * Holds a widget's picture as a name and a handle to its interface shader. set drops the old
 * shader, checks the new name and only then looks it up; getShader and getSize read through the
 * handle at each call, so they give null or 0 until the resource is there.
 */
#include "ui/UITexture.h"

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "render/Shader.h"
#include "render/ShaderSystem.h"
#include "render/TextureResource.h"

bool UITexture::isSafePath(const String& name)
{
    if (name.find_first_of("\\:") != std::string::npos)
        return false;
    return FileSystem::isSafeName(name);
}

void UITexture::set(const String& name, bool tiled)
{
    name_ = name;
    // Cleared before the checks, so an empty or refused name leaves no earlier picture behind,
    // though name_ keeps what was asked for.
    set_ = false;
    shader_.release();
    if (name.empty())
        return;
    if (!isSafePath(name)) {
        logWarning("Refused the texture name %s: it leaves the asset folders\n", name.c_str());
        return;
    }
    set_ = true;
    // The interface kinds draw in the colour given at draw time, so a widget's
    // colour tints its picture.
    const ShaderKind kind = tiled ? ShaderKind::InterfaceTiled : ShaderKind::Interface;
    ShaderSystem::lookUpShader(name, shader_, int(kind));
}

void UITexture::clear()
{
    name_.clear();
    set_ = false;
    shader_.release();
}

const Shader* UITexture::getShader() const
{
    return shader_.isValid() ? dynamic_cast<const Shader*>(shader_.getResource()) : nullptr;
}

void UITexture::getSize(float& width, float& height) const
{
    width = 0.0f;
    height = 0.0f;
    const Shader* shader = getShader();
    if (!shader || shader->stages.empty() || !shader->stages[0])
        return;
    // The first stage's texture stands for the whole image.
    auto* texture = dynamic_cast<TextureResource*>(shader->stages[0]->texture.getResource());
    if (texture) {
        width = float(texture->width());
        height = float(texture->height());
    }
}
