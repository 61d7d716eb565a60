#include "render/TextureResource.h"

#include <algorithm>
#include <cstring>

#include "foundation/LogSystem.h"
#include "foundation/MemorySystem.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"

TextureUploader* TextureUploader::instance_ = nullptr;

namespace {

// Larger than any texture a driver takes; larger sizes come from a damaged file.
constexpr int maxTextureSide = 16384;
constexpr GLenum maxAnisotropyQuery = 0x84FF;
constexpr GLenum maxAnisotropyParameter = 0x84FE;

}

// ---------------------------------------------------------------------------
// TextureResource

TextureResource::~TextureResource()
{
    // A negative name means no texture was uploaded. Once the uploader has been destroyed the name
    // is simply dropped, so resources may outlive it.
    if (glTexture >= 0)
        if (TextureUploader* uploader = TextureUploader::instance())
            uploader->deleteTexture(glTexture);
}

// Draws a red cross on white. If memory runs out or there is no uploader, the resource is still
// returned with its sizes set, but nothing is uploaded.
TextureResource* TextureResource::createPlaceholder()
{
    TextureResource* texture = new TextureResource();
    texture->setKeepData(false);
    texture->header.width = placeholderSize;
    texture->header.height = placeholderSize;
    texture->header.bitsPerPixel = 24;
    texture->header.imageType = 2;

    constexpr int bytes = placeholderSize * placeholderSize * 3;
    auto* pixels = static_cast<uint8_t*>(MemorySystem::allocate(bytes, MemoryCategory::Graphics));
    if (!pixels)
        return texture;
    for (int r = 0; r < placeholderSize; ++r)
        for (int c = 0; c < placeholderSize; ++c) {
            uint8_t* pixel = pixels + (r * placeholderSize + c) * 3;
            // The second diagonal starts in row 1.
            const bool cross = c == r || c == placeholderSize - r;
            pixel[0] = 255;
            pixel[1] = cross ? 0 : 255;
            pixel[2] = cross ? 0 : 255;
        }
    if (TextureUploader* uploader = TextureUploader::instance())
        texture->glTexture = uploader->createTexture(pixels, bytes, placeholderSize, placeholderSize, GL_RGB, 1);
    // OpenGL copies the pixels during the upload call, so the buffer can go at once.
    MemorySystem::free(pixels);
    return texture;
}

Resource* TextureResource::makePlaceholder(const String& /*fileName*/)
{
    return createPlaceholder();
}

// ---------------------------------------------------------------------------
// TextureUploader

void TextureUploader::create()
{
    if (!instance_)
        instance_ = new TextureUploader();
}

// Clearing the pointer lets late resource destructors see that the uploader is gone, and lets
// create() build a new one.
void TextureUploader::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

// The four S3TC format values are consecutive, so a range test covers them.
bool TextureUploader::isCompressedFormat(GLenum format)
{
    return format >= GL_COMPRESSED_RGB_S3TC_DXT1_EXT && format <= GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// Bytes of one mip level, with each side halved per level but never below 1. Zero means a bad
// size, level or format, and callers rely on that as the refusal value. A 6 x 6 DXT1 level takes 2
// x 2 blocks of 8 bytes, 32 in all.
int64_t TextureUploader::levelSize(GLenum format, int width, int height, int level)
{
    if (width < 1 || height < 1 || level < 0 || level > 31)
        return 0;
    const int64_t w = std::max(1, width >> level);
    const int64_t h = std::max(1, height >> level);
    switch (format) {
    case GL_RGB:
        return w * h * 3;
    case GL_RGBA:
        return w * h * 4;
    // Whole blocks: a side of 2 still takes one block, a side of 6 two.
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        return (w + 3) / 4 * ((h + 3) / 4) * 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        return (w + 3) / 4 * ((h + 3) / 4) * 16;
    default:
        return 0;
    }
}

// Sums the levels from the largest down; one unknown level makes the whole result 0. A 4 x 4 RGB
// chain of three levels is 48 + 12 + 3 = 63 bytes.
int64_t TextureUploader::chainSize(GLenum format, int width, int height, int levels)
{
    int64_t total = 0;
    for (int i = 0; i < levels; ++i) {
        const int64_t size = levelSize(format, width, height, i);
        if (size == 0)
            return 0;
        total += size;
    }
    return total;
}

// Pairs with dropContext(); every path that takes the context here must release it before
// returning.
void TextureUploader::holdContext()
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->acquireContext(false);
}

void TextureUploader::dropContext()
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->releaseContext();
}

// The most recently freed name is reused first, because deleteTexture() puts names at the front.
int32_t TextureUploader::allocateTextureId()
{
    if (freedNames_.empty())
        return nextName_++;
    const int32_t name = freedNames_.front();
    freedNames_.pop_front();
    return name;
}

// Returns the new texture's name, or -1 when refused. All refusals happen before the context is
// taken, so they need no cleanup. Data longer than the chain is accepted and the rest ignored.
int32_t TextureUploader::createTexture(const void* data, int64_t dataSize, int width, int height, GLenum format,
                                       int levels)
{
    // A level count past the 1x1 level names levels nobody stored.
    if (!data || width < 1 || height < 1 || width > maxTextureSide || height > maxTextureSide || levels < 1 ||
        levels > 32) {
        logError("Texture of %dx%d with %d levels refused\n", width, height, levels);
        return -1;
    }
    const int64_t needed = chainSize(format, width, height, levels);
    if (needed == 0 || needed > dataSize) {
        logError("Texture of %dx%d (format 0x%x, %d levels) needs %lld bytes and has %lld\n", width, height,
                 unsigned(format), levels, static_cast<long long>(needed), static_cast<long long>(dataSize));
        return -1;
    }

    holdContext();
    const int32_t name = allocateTextureId();
    bindTexture(name);
    // Rows of RGB levels are packed: a 2-pixel row is 6 bytes, not 8.
    gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t offset = 0;
    // Skips the largest levels to save memory, but keeps at least the last one. With 5 levels and
    // a quality value of 2, a 256 x 256 texture starts at its 64 x 64 level.
    const int dropped = std::clamp(textureQuality_, 0, std::max(0, levels - 1));
    for (int i = 0; i < dropped; ++i)
        offset += levelSize(format, width, height, i);
    // The first kept level must become OpenGL's level 0, hence i - dropped, while sizes and
    // offsets still follow the stored index i.
    for (int i = dropped; i < levels; ++i) {
        const int w = std::max(1, width >> i);
        const int h = std::max(1, height >> i);
        const int64_t size = levelSize(format, width, height, i);
        if (isCompressedFormat(format))
            gl().CompressedTexImage2D(GL_TEXTURE_2D, i - dropped, format, w, h, 0, GLsizei(size), bytes + offset);
        else
            gl().TexImage2D(GL_TEXTURE_2D, i - dropped, GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE, bytes + offset);
        offset += size;
    }
    applyFiltering(name, levels - dropped);
    if (stateCache_)
        stateCache_->setTextureWrap(GLuint(name), GL_REPEAT, GL_REPEAT, true);
    else {
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    bindTexture(0);
    dropContext();
    return name;
}

// Works on the texture currently bound, so createTexture() calls it before unbinding. A single
// level must not get a mipmap filter: OpenGL would treat the texture as incomplete.
void TextureUploader::applyFiltering(int32_t name, int levels)
{
    GLenum minification = GL_LINEAR;
    if (levels > 1 && filteringQuality_ != 0)
        minification = filteringQuality_ == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    if (stateCache_)
        stateCache_->setTextureFilter(GLuint(name), minification, GL_LINEAR, true);
    else {
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minification));
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    if (anisotropySupported_ && anisotropicEnabled_)
        gl().TexParameterf(GL_TEXTURE_2D, maxAnisotropyParameter, currentAnisotropy_);
}

// Deletes the OpenGL object and makes its name available again; negative names are ignored.
void TextureUploader::deleteTexture(int32_t name)
{
    if (name < 0)
        return;
    holdContext();
    const GLuint glName = GLuint(name);
    gl().DeleteTextures(1, &glName);
    // The next texture under this name is a new object.
    if (stateCache_)
        stateCache_->resetTexture(glName);
    // A name freed twice would later be handed to two textures.
    freedNames_.remove(name);
    freedNames_.push_front(name);
    dropContext();
}

// A negative name binds texture 0, which is no texture of ours. The GetError result is discarded,
// so an error pending here goes unreported.
void TextureUploader::bindTexture(int32_t name)
{
    gl().BindTexture(GL_TEXTURE_2D, GLuint(std::max(0, name)));
    gl().GetError();
}

// Maps a setting of 0 to 1 onto 1 up to the driver's maximum: with a maximum of 16, 0.5 gives 8.5.
// The upper bound is held at 1 or more because std::clamp needs its bounds in order, even while
// the maximum is still 0.
float TextureUploader::computeAnisotropy(float anisotropicValue) const
{
    return std::clamp(anisotropicValue * (maxAnisotropy_ - 1.0f) + 1.0f, 1.0f, std::max(1.0f, maxAnisotropy_));
}

// Queries OpenGL without taking the context, so the caller must have it current.
void TextureUploader::initAnisotropy(bool extensionPresent, float anisotropicValue)
{
    anisotropySupported_ = false;
    maxAnisotropy_ = 0.0f;
    currentAnisotropy_ = 0.0f;
    if (!extensionPresent)
        return;
    anisotropySupported_ = true;
    GLfloat maximum = 0.0f;
    gl().GetFloatv(maxAnisotropyQuery, &maximum);
    maxAnisotropy_ = maximum;
    currentAnisotropy_ = computeAnisotropy(anisotropicValue);
}

// Stores the switch for later uploads, then updates the loaded textures. The context must already
// be current.
void TextureUploader::applyAnisotropy(bool enabled, float anisotropicValue)
{
    anisotropicEnabled_ = enabled;
    if (!anisotropySupported_)
        return;
    currentAnisotropy_ = computeAnisotropy(anisotropicValue);
    // A value of 1 turns anisotropic filtering off for textures that had it.
    const float value = enabled ? currentAnisotropy_ : 1.0f;
    ResourceManager* manager = ResourceManager::instance();
    if (!manager)
        return;
    const int count = manager->getRecordCount();
    for (int i = 0; i < count; ++i) {
        if (!manager->recordHasExtension(i, "ctx") && !manager->recordHasExtension(i, "rtx") &&
            !manager->recordHasExtension(i, "tga"))
            continue;
        auto* texture = dynamic_cast<TextureResource*>(manager->getResourceByIndex(i));
        // Without this test a negative name would bind texture 0 and change its parameters
        // instead.
        if (!texture || texture->glTexture < 0)
            continue;
        bindTexture(texture->glTexture);
        gl().TexParameterf(GL_TEXTURE_2D, maxAnisotropyParameter, value);
    }
}

// ---------------------------------------------------------------------------
// Lookups

Resource* resolveHandle(const ResourceHandle& handle)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!handle.isValid() || !manager)
        return nullptr;
    return manager->getResource(handle);
}

// Null if any step fails: the handle, the shader type, an empty first stage or its texture.
TextureResource* getTextureResource(const ResourceHandle& shaderHandle)
{
    auto* shader = dynamic_cast<Shader*>(resolveHandle(shaderHandle));
    if (!shader || shader->stages.empty() || !shader->stages[0])
        return nullptr;
    return dynamic_cast<TextureResource*>(resolveHandle(shader->stages[0]->texture));
}

// Both sizes are 0 when no texture is found, so check before dividing by them.
void getTextureSize(const ResourceHandle& shaderHandle, float& width, float& height)
{
    TextureResource* texture = getTextureResource(shaderHandle);
    width = texture ? float(texture->width()) : 0.0f;
    height = texture ? float(texture->height()) : 0.0f;
}

// Gives -1 when no texture is found, the same value createTexture() returns on refusal.
int32_t getTextureGLId(const ResourceHandle& shaderHandle)
{
    TextureResource* texture = getTextureResource(shaderHandle);
    return texture ? texture->glTexture : -1;
}
