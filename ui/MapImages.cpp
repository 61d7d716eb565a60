#include "ui/MapImages.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/FileSystem.h"
#include "render/ShaderSystem.h"
#include "render/TextureBuild.h"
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

namespace {

// The small levels from the image file itself, for a texture loaded without a
// mip chain (a plain TGA): each texel the mean of its block.
bool shrinkFromFile(const String& name, MapImage& image)
{
    FileSystem* files = FileSystem::instance();
    if (!files || name.empty())
        return false;
    // A built texture stands for its TGA source, which the asset folder keeps.
    String source = name;
    FileSystem::changeExtension("tga", source);
    TgaImage tga;
    if (!tga.load(files->getFullPath(source, DirAssets)) || tga.getWidth() < 4 || tga.getHeight() < 4)
        return false;
    const int bytes = tga.getBitsPerPixel() / 8;
    if (bytes != 3 && bytes != 4)
        return false;
    const int w = tga.getWidth(), h = tga.getHeight();
    const uint8_t* pixels = tga.getPixels();
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            uint64_t sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (int y = by * h / 4; y < (by + 1) * h / 4; ++y)
                for (int x = bx * w / 4; x < (bx + 1) * w / 4; ++x, ++count) {
                    const uint8_t* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * size_t(bytes);
                    // The file holds blue, green, red.
                    sum[0] += p[2];
                    sum[1] += p[1];
                    sum[2] += p[0];
                    sum[3] += bytes == 4 ? p[3] : 255;
                }
            for (int c = 0; c < 4; ++c)
                image.mip4[(by * 4 + bx) * 4 + c] = uint8_t(sum[c] / uint64_t(std::max(count, 1)));
        }
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c) {
                const auto at = [&](int i, int j) { return int(image.mip4[(j * 4 + i) * 4 + c]); };
                image.mip2[(y * 2 + x) * 4 + c] = uint8_t(
                    (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4);
            }
    for (int c = 0; c < 4; ++c)
        image.mip1[c] = uint8_t((image.mip2[c] + image.mip2[4 + c] + image.mip2[8 + c] + image.mip2[12 + c]) / 4);
    return true;
}

}  // namespace

const MapImage* MapImages::findResource(int index)
{
    ResourceManager* resources = ResourceManager::instance();
    if (!resources || index < 0)
        return nullptr;
    const uint64_t serial = resources->getChangeSerial();
    if (serial != byResourceSerial_) {
        byResource_.clear();
        byResourceSerial_ = serial;
    }
    if (size_t(index) < byResource_.size() && byResource_[size_t(index)])
        return byResource_[size_t(index)];
    // The name is copied into kept storage: a rebuild asks again for every cell not found yet.
    resources->getResourceNameByIndex(index, lookupName_);
    const MapImage* image = find(lookupName_);
    // Not found yet is asked again; a record that changed in between clears the table at the next call.
    if (image && resources->getChangeSerial() == byResourceSerial_ && index < resources->getRecordCount()) {
        if (size_t(index) >= byResource_.size())
            byResource_.resize(size_t(index) + 1, nullptr);
        byResource_[size_t(index)] = image;
    }
    return image;
}

const MapImage* MapImages::find(const String& name)
{
    if (name.empty())
        return nullptr;
    // Looked up without a copy of the name: a map rebuild asks once a cell.
    const std::string_view key(name.c_str());
    auto found = images_.find(key);
    if (found != images_.end())
        return &found->second;
    ShaderSystem* shaders = ShaderSystem::instance();
    if (!shaders)
        return nullptr;
    ResourceHandle handle;
    shaders->getShader(name, handle, 6);
    const TextureResource* texture = getTextureResource(handle);
    // Not loaded yet: asked again next time. A texture without small levels stays black.
    if (!texture)
        return nullptr;
    MapImage& image = images_[std::string(key)];
    if (texture->mip4x4 && texture->mip2x2 && texture->mip1x1) {
        std::memcpy(image.mip4, texture->mip4x4.get(), sizeof image.mip4);
        std::memcpy(image.mip2, texture->mip2x2.get(), sizeof image.mip2);
        std::memcpy(image.mip1, texture->mip1x1.get(), sizeof image.mip1);
        image.valid = true;
    } else if (ResourceManager* resources = ResourceManager::instance()) {
        image.valid = shrinkFromFile(resources->getNameOfResource(texture), image);
    }
    return &image;
}
