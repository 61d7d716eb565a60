#include "ui/MapImages.h"

#include <cstring>

#include "render/ShaderSystem.h"
#include "render/TextureResource.h"

const uint8_t* MapImage::level(int side) const
{
    if (!valid)
        return nullptr;
    if (side == 4)
        return mip4;
    if (side == 2)
        return mip2;
    return side == 1 ? mip1 : nullptr;
}

const MapImage* MapImages::find(const String& name)
{
    if (name.empty())
        return nullptr;
    const std::string key(name.c_str());
    auto found = images_.find(key);
    if (found != images_.end())
        return &found->second;
    MapImage& image = images_[key];
    ShaderSystem* shaders = ShaderSystem::instance();
    if (!shaders)
        return &image;
    ResourceHandle handle;
    shaders->getShader(name, handle, 6);
    const TextureResource* texture = getTextureResource(handle);
    if (texture && texture->mip4x4 && texture->mip2x2 && texture->mip1x1) {
        std::memcpy(image.mip4, texture->mip4x4.get(), sizeof image.mip4);
        std::memcpy(image.mip2, texture->mip2x2.get(), sizeof image.mip2);
        std::memcpy(image.mip1, texture->mip1x1.get(), sizeof image.mip1);
        image.valid = true;
    }
    return &image;
}
