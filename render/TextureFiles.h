#pragma once
// The texture files and their loaders. ".ctx" holds DXT-compressed levels
// (height before width), ".rtx" raw RGB or RGBA levels (width before
// height), ".tga" one uncompressed true-colour level; all little-endian.
// The loaders turn a file's bytes into a TextureResource and upload it; a
// file that breaks its format's limits is refused with a log line and
// gives the 16 x 16 placeholder, so a bad texture never stops loading.
// TextureCtx and TextureRtx read files for the conversion tools.

#include <cstdint>
#include <memory>

#include "foundation/ResourceManager.h"
#include "foundation/String.h"

// The S3TC kinds of a ".ctx" file.
enum class DxtKind : int32_t { Dxt1 = 0, Dxt3 = 1, Dxt5 = 2 };

// Decodes one 8-byte (DXT1) or 16-byte (DXT3, DXT5) block into a 4 x 4 RGBA
// tile, pixel (c, r) at (4 r + c) * 4. The 5-6-5 colours widen by shifting
// alone; DXT3 and DXT5 read their colour block in four-colour mode.
void decodeDxtBlock(DxtKind kind, const uint8_t* block, uint8_t rgba[64]);

// The header fields of a ".ctx" file and the bytes its levels take.
struct CtxLayout {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t levelCount = 0;
    DxtKind kind = DxtKind::Dxt5;
    // Bytes of all compressed levels from offset 20.
    int64_t levelBytes = 0;
    // Bytes of the raw tail of a square texture (0 for others).
    int64_t tailBytes = 0;

    // Reads and checks the header against the file's size: sizes of 1 to
    // 16384, 3 or 4 bytes a pixel (4 for DXT3 and DXT5), no more levels
    // than down to 1 x 1, and every level and the tail inside the file.
    // On refusal, why.
    bool read(const uint8_t* bytes, int64_t size, String& why);
};

// One ".ctx" file decoded for the conversion tools.
class TextureBase {
public:
    virtual ~TextureBase() = default;
};

class TextureCtx : public TextureBase {
public:
    TextureCtx() = default;
    ~TextureCtx() override = default;

    // Reads the named file through the asset folders and decodes every level.
    // False for a missing file or one that breaks the format's limits.
    bool load(const String& name);
    // The same from bytes in memory.
    bool decode(const uint8_t* bytes, int64_t size);
    void clear();
    // Compresses a mip chain laid out as in a ".rtx" file (levelCount levels,
    // largest first) and writes it as a ".ctx" file: DXT1 for 3 bytes a
    // pixel, DXT5 for 4. False for a side that is 0 or not a power of two,
    // and for a file that cannot be written. (TextureBuild.cpp)
    bool save(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t levelCount,
              const String& name, int folderKind);

    uint32_t getWidth() const { return layout_.width; }
    uint32_t getHeight() const { return layout_.height; }
    uint32_t getBytesPerPixel() const { return layout_.bytesPerPixel; }
    uint32_t getLevelCount() const { return layout_.levelCount; }
    DxtKind getKind() const { return layout_.kind; }
    // Bytes a decoded pixel takes: the file's for DXT1, 4 for DXT3 and DXT5.
    int getOutputBytesPerPixel() const;
    int32_t getCompressedSize() const { return compressedSize_; }
    // Every level one after the other, rows in order.
    const uint8_t* getPixels() const { return decoded_.get(); }
    int64_t getDecodedSize() const { return decodedSize_; }

private:
    CtxLayout layout_;
    int32_t compressedSize_ = 0;
    std::unique_ptr<uint8_t[]> decoded_;
    int64_t decodedSize_ = 0;
};

// One ".rtx" mip chain read for the conversion tools; the chain is used in
// place in the file's bytes.
class TextureRtx : public TextureBase {
public:
    TextureRtx() = default;
    ~TextureRtx() override = default;

    // Reads the file by plain path (".rtx" added when missing). False for a
    // missing file or one shorter than its chain.
    bool load(const String& path);
    bool loadBytes(const uint8_t* bytes, int64_t size);
    void clear();
    // Takes level 0 (red and blue swapped in place in the caller's buffer
    // when asked) and builds the whole chain down to 1 x 1; the caller's
    // pixels are not kept. (TextureBuild.cpp)
    void setPixels(uint8_t* pixels, int width, int height, int bytesPerPixel, bool swapRedBlue);
    // Writes the ".rtx" file; false when it cannot be written whole.
    bool save(const String& name, int folderKind) const;

    int16_t getWidth() const { return width_; }
    int16_t getHeight() const { return height_; }
    int32_t getBytesPerPixel() const { return bytesPerPixel_; }
    int32_t getLevelCount() const { return levelCount_; }
    const uint8_t* getChain() const { return chain_; }
    int32_t getLevelZeroSize() const { return levelZeroSize_; }
    int32_t getChainSize() const { return chainSize_; }

private:
    std::unique_ptr<uint8_t[]> fileBytes_;
    int64_t fileSize_ = 0;
    int16_t width_ = 0;
    int16_t height_ = 0;
    const uint8_t* chain_ = nullptr;
    int32_t levelZeroSize_ = 0;
    int32_t chainSize_ = 0;
    int32_t bytesPerPixel_ = 0;
    int32_t levelCount_ = 0;
    const uint8_t* source_ = nullptr;  // level 0 of setPixels, until the chain is built

    void buildMipmaps();
};

// The load callbacks of the "tga", "rtx" and "ctx" processors.
Resource* readTga(const String& fileName, char* data, int size, int parameter);
Resource* readRtx(const String& fileName, char* data, int size, int parameter);
Resource* readCtx(const String& fileName, char* data, int size, int parameter);

// The parameter of a cursor image, whose resource keeps its (red-green-blue
// ordered) file bytes.
constexpr int textureKeepBytesParameter = 8;

// Registers "tga", "rtx" and "ctx": memory category Graphics, reloadable; a
// missing ".ctx" or ".rtx" tries the ".tga" of the same name, and a missing
// ".tga" gives the placeholder. The graphics system calls it where it
// registers its commands.
void registerTextureProcessors();
