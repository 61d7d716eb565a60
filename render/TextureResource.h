#pragma once
// Textures: the resource that owns one OpenGL texture, and the uploads that
// make them. The renderer hands out OpenGL texture names itself, counting
// up from 1024 and reusing the most recently freed name first. Uploads run
// on the resource loader thread as well as on the main thread; both hold
// the graphics context for the whole upload or deletion.

#include <GL/gl.h>

#include <cstdint>
#include <memory>

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"

class GLStateCache;
class Shader;

// The twelve fields of an 18-byte Targa header, as a texture file gave them.
struct TextureHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    int16_t colorMapOrigin = 0;
    int16_t colorMapLength = 0;
    uint8_t colorMapDepth = 0;
    int16_t xOrigin = 0;
    int16_t yOrigin = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t descriptor = 0;
};

class TextureResource : public Resource {
public:
    static constexpr int placeholderSize = 16;

    TextureResource() = default;
    // Deletes the OpenGL texture while the uploads exist; afterwards only
    // the small copies are freed.
    ~TextureResource() override;

    // 16 by 16 RGB: a red cross on white, so a missing texture shows.
    static TextureResource* createPlaceholder();
    // The missing-file function of the texture processors.
    static Resource* makePlaceholder(const String& fileName);

    TextureHeader header;
    int32_t glTexture = -1;
    // The mip levels uploaded; a single level must not be drawn with a mip filter,
    // which would leave the texture incomplete and the surface untextured.
    int32_t levels = 1;
    // The frame the texture was last bound in while r_textureUsage is on.
    int32_t lastUsedFrame = -1;
    // RGBA copies of the 4x4, 2x2 and 1x1 levels of a square mip chain, for
    // the mini map; null unless the file gave them.
    std::unique_ptr<uint8_t[]> mip4x4;
    std::unique_ptr<uint8_t[]> mip2x2;
    std::unique_ptr<uint8_t[]> mip1x1;

    int width() const { return header.width; }
    int height() const { return header.height; }
};

// The renderer's texture uploads and names. The graphics system creates it
// when it opens the display, gives it its state cache and settings, and
// destroys it at shut-down.
class TextureUploader {
public:
    static constexpr int32_t firstTextureName = 1024;

    static void create();
    static void destroy();
    static TextureUploader* instance() { return instance_; }

    // Bytes of level i of a chain, or 0 for a format this renderer does not
    // upload. Uncompressed: 3 or 4 bytes a pixel; S3TC: 8 (DXT1) or 16
    // bytes a 4x4 block, a level smaller than a block taking a whole one.
    static int64_t levelSize(GLenum format, int width, int height, int level);
    static int64_t chainSize(GLenum format, int width, int height, int levels);
    static bool isCompressedFormat(GLenum format);

    // Uploads levels 0 .. levels-1 of data (dataSize bytes) and returns the
    // texture's name, or -1 when the sizes, the format or the chain's
    // length are refused.
    int32_t createTexture(const void* data, int64_t dataSize, int width, int height, GLenum format, int levels);
    void deleteTexture(int32_t name);
    int32_t allocateTextureId();
    // Binds to the 2-D target; the error state is read back and ignored.
    void bindTexture(int32_t name);

    // Settings read at upload.
    void setStateCache(GLStateCache* cache) { stateCache_ = cache; }
    void setFilteringQuality(int quality) { filteringQuality_ = quality; }
    int getFilteringQuality() const { return filteringQuality_; }
    // 0 high, 1 medium, 2 low: a texture with a mip chain is uploaded from
    // that many levels down (half, a quarter of its side), keeping one level
    // at least. Textures without a chain (the interface, fonts) stay whole.
    void setTextureQuality(int quality) { textureQuality_ = quality; }
    int getTextureQuality() const { return textureQuality_; }
    // Whether the driver takes S3TC blocks; without them compressed files
    // are decoded before upload.
    void setCompressedTextures(bool supported) { compressedTextures_ = supported; }
    bool hasCompressedTextures() const { return compressedTextures_; }

    // Anisotropic filtering. init runs once per context, after the
    // extension list is known; apply sets the value on every loaded texture
    // (1 when filtering is off).
    void initAnisotropy(bool extensionPresent, float anisotropicValue);
    void applyAnisotropy(bool enabled, float anisotropicValue);
    bool isAnisotropySupported() const { return anisotropySupported_; }
    float getMaxAnisotropy() const { return maxAnisotropy_; }
    float getCurrentAnisotropy() const { return currentAnisotropy_; }

    const LinkedList<int32_t>& getFreedNames() const { return freedNames_; }

private:
    TextureUploader() = default;

    void holdContext();
    void dropContext();
    float computeAnisotropy(float anisotropicValue) const;
    void applyFiltering(int32_t name, int levels);

    int32_t nextName_ = firstTextureName;
    LinkedList<int32_t> freedNames_;
    GLStateCache* stateCache_ = nullptr;
    int filteringQuality_ = 2;
    int textureQuality_ = 0;
    bool compressedTextures_ = true;
    bool anisotropySupported_ = false;
    bool anisotropicEnabled_ = false;
    float maxAnisotropy_ = 0.0f;
    float currentAnisotropy_ = 0.0f;

    static TextureUploader* instance_;
};

// Lookups from a handle. The loaded resource of a handle, null for none (waits
// for a resource still loading).
Resource* resolveHandle(const ResourceHandle& handle);
// The texture of a shader handle's first stage; null when any step is missing.
TextureResource* getTextureResource(const ResourceHandle& shaderHandle);
// (0, 0) when missing.
void getTextureSize(const ResourceHandle& shaderHandle, float& width, float& height);
int32_t getTextureGLId(const ResourceHandle& shaderHandle);
