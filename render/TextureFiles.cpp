/*
 * Turns the bytes of ".ctx", ".rtx" and ".tga" files into textures for the graphics system, and
 * decodes the first two in memory for the conversion tools. The loaders registered at the end
 * check the header against the file's size, create a TextureResource and hand the pixels to
 * upload; the two mip formats also leave raw copies of the smallest levels of square textures in
 * it. A file that fails a check gives a log line and a placeholder. ".ctx" levels go to the driver
 * compressed, or through TextureCtx::decode when it lacks S3TC.
 */
#include "render/TextureFiles.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "render/TextureResource.h"

namespace {

constexpr int ctxHeaderSize = 20;
constexpr int rtxHeaderSize = 16;
constexpr int tgaHeaderSize = 18;
// Bounds what follows: sides fit int16_t, a chain has at most 15 levels, and 16384 x 16384 x 4
// bytes with the lower levels stays below 2^31.
constexpr uint32_t maxSide = 16384;
constexpr int graphicsMemory = 3;

uint32_t readWord(const uint8_t* p)
{
    // The casts come before the shifts because a byte above 127 shifted by 24 would not fit a
    // signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t readShort(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

int maxLevels(uint32_t width, uint32_t height)
{
    int levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

uint32_t levelSide(uint32_t side, uint32_t level)
{
    // level must be below 32, or the shift is undefined; callers check the level count against
    // maxLevels first, which keeps it at 14 or less.
    return std::max<uint32_t>(1, side >> level);
}

int64_t blockBytes(DxtKind kind)
{
    return kind == DxtKind::Dxt1 ? 8 : 16;
}

// The 5-6-5 colour widened by shifting alone.
void widen565(uint16_t value, uint8_t out[4])
{
    // The low bits stay 0, so full white comes out as 248 252 248 and not 255.
    out[0] = uint8_t((value >> 11) << 3);
    out[1] = uint8_t(((value >> 5) & 63) << 2);
    out[2] = uint8_t((value & 31) << 3);
    out[3] = 255;
}

void decodeColorBlock(const uint8_t* block, bool allowThreeColor, uint8_t rgba[64])
{
    const uint16_t c0 = readShort(block);
    const uint16_t c1 = readShort(block + 2);
    const uint32_t indices = readWord(block + 4);
    uint8_t palette[4][4];
    widen565(c0, palette[0]);
    widen565(c1, palette[1]);
    // The order of the two end colours selects the mode in DXT1; DXT3 and DXT5 pass false, because
    // their colour blocks have four colours whatever the order.
    if (c0 > c1 || !allowThreeColor) {
        for (int ch = 0; ch < 3; ++ch) {
            // Two thirds and one third, truncated: 248 and 0 give 165 and 82.
            palette[2][ch] = uint8_t((2 * palette[0][ch] + palette[1][ch]) / 3);
            palette[3][ch] = uint8_t((palette[0][ch] + 2 * palette[1][ch]) / 3);
        }
        palette[2][3] = 255;
        palette[3][3] = 255;
    } else {
        for (int ch = 0; ch < 3; ++ch)
            palette[2][ch] = uint8_t((palette[0][ch] + palette[1][ch]) >> 1);
        palette[2][3] = 255;
        std::memset(palette[3], 0, 4);
    }
    // Two bits for each pixel, lowest first, row by row: bits 2 and 3 belong to the second pixel
    // of the first row.
    for (int k = 0; k < 16; ++k)
        std::memcpy(rgba + k * 4, palette[(indices >> (2 * k)) & 3], 4);
}

// The twelve header fields of a Targa file.
TextureHeader readTgaHeader(const uint8_t* p)
{
    TextureHeader h;
    h.idLength = p[0];
    h.colorMapType = p[1];
    h.imageType = p[2];
    h.colorMapOrigin = int16_t(readShort(p + 3));
    h.colorMapLength = int16_t(readShort(p + 5));
    h.colorMapDepth = p[7];
    h.xOrigin = int16_t(readShort(p + 8));
    h.yOrigin = int16_t(readShort(p + 10));
    // A stored side of 40000 becomes -25536 here; readTga refuses sides below 1.
    h.width = int16_t(readShort(p + 12));
    h.height = int16_t(readShort(p + 14));
    h.bitsPerPixel = p[16];
    h.descriptor = p[17];
    return h;
}

// The texture's upload; a refused one gives the placeholder instead.
Resource* upload(TextureResource* texture, const void* pixels, int64_t size, int width, int height, GLenum format,
                 int levels)
{
    // Takes over texture: it is returned, or deleted when the upload is refused, so callers must
    // not touch it afterwards. Without an uploader it goes back with no upload.
    TextureUploader* uploader = TextureUploader::instance();
    if (!uploader)
        return texture;
    // The uploader has to be done with pixels when this returns: readCtx passes memory of a local
    // TextureCtx.
    texture->glTexture = uploader->createTexture(pixels, size, width, height, format, levels);
    texture->levels = levels;
    if (texture->glTexture >= 0)
        return texture;
    delete texture;
    return TextureResource::createPlaceholder();
}

Resource* refuse(const String& fileName, const String& why)
{
    logError("Texture %s refused: %s\n", fileName.c_str(), why.c_str());
    return TextureResource::createPlaceholder();
}

// An s x s RGBA copy of raw pixels of 3 or 4 bytes.
std::unique_ptr<uint8_t[]> rgbaCopy(const uint8_t* pixels, int side, int bytesPerPixel)
{
    auto copy = std::make_unique<uint8_t[]>(size_t(side * side * 4));
    for (int i = 0; i < side * side; ++i) {
        const uint8_t* from = pixels + i * bytesPerPixel;
        uint8_t* to = copy.get() + i * 4;
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = bytesPerPixel == 4 ? from[3] : 255;
    }
    return copy;
}

void setMipCopy(TextureResource& texture, int side, std::unique_ptr<uint8_t[]> copy)
{
    if (side == 4)
        texture.mip4x4 = std::move(copy);
    else if (side == 2)
        texture.mip2x2 = std::move(copy);
    else if (side == 1)
        texture.mip1x1 = std::move(copy);
}

GLenum dxtFormat(DxtKind kind)
{
    switch (kind) {
    case DxtKind::Dxt1:
        // The RGBA form keeps index 3 of three-colour blocks transparent, as decodeDxtBlock does.
        return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case DxtKind::Dxt3:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
}

}

// ---------------------------------------------------------------------------
// DXT blocks

void decodeDxtBlock(DxtKind kind, const uint8_t* block, uint8_t rgba[64])
{
    switch (kind) {
    case DxtKind::Dxt1:
        decodeColorBlock(block, true, rgba);
        return;
    case DxtKind::Dxt3:
        // Colour goes first: it writes an alpha for each pixel too, which the loop then replaces
        // with the real one.
        decodeColorBlock(block + 8, false, rgba);
        for (int r = 0; r < 4; ++r) {
            // Four bits widen by 17, so 0, 8 and 15 become 0, 136 and 255.
            const uint16_t row = readShort(block + 2 * r);
            for (int c = 0; c < 4; ++c)
                rgba[(4 * r + c) * 4 + 3] = uint8_t(((row >> (4 * c)) & 15) * 17);
        }
        return;
    case DxtKind::Dxt5: {
        decodeColorBlock(block + 8, false, rgba);
        const int a0 = block[0];
        const int a1 = block[1];
        int palette[8] = {a0, a1};
        // With a0 above a1 six values lie between them: 200 and 60 give (6 x 200 + 60 + 3) / 7 =
        // 180 first. Otherwise four do, and 0 and 255 fill the last two places: 60 and 200 give (4
        // x 60 + 200 + 2) / 5 = 88 first. The added 3 and 2 round to the nearest.
        if (a0 > a1) {
            for (int i = 1; i <= 6; ++i)
                palette[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        } else {
            for (int i = 1; i <= 4; ++i)
                palette[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
            palette[6] = 0;
            palette[7] = 255;
        }
        // Six bytes hold 16 indices of 3 bits; joined low byte first, pixel k starts at bit 3k,
        // also where an index crosses a byte.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int k = 0; k < 16; ++k)
            rgba[k * 4 + 3] = uint8_t(palette[(bits >> (3 * k)) & 7]);
        return;
    }
    }
}

// ---------------------------------------------------------------------------
// .ctx

bool CtxLayout::read(const uint8_t* bytes, int64_t size, String& why)
{
    // why is set on refusal only. Fields may be filled by then, so a caller that keeps the layout
    // resets it, as TextureCtx::decode does.
    if (!bytes || size < ctxHeaderSize) {
        why = "shorter than its header";
        return false;
    }
    height = readWord(bytes);
    width = readWord(bytes + 4);
    bytesPerPixel = readWord(bytes + 8);
    levelCount = readWord(bytes + 12);
    const char* fourCC = reinterpret_cast<const char*>(bytes + 16);
    // Any other code is read as DXT5.
    kind = std::memcmp(fourCC, "DXT1", 4) == 0   ? DxtKind::Dxt1
           : std::memcmp(fourCC, "DXT3", 4) == 0 ? DxtKind::Dxt3
                                                 : DxtKind::Dxt5;
    // The size test comes before maxLevels and the sums, which rely on sides of 1 to 16384.
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
        why = formatString("size %ux%u", width, height);
        return false;
    }
    if (bytesPerPixel != 3 && bytesPerPixel != 4) {
        why = formatString("%u bytes a pixel", bytesPerPixel);
        return false;
    }
    if (kind != DxtKind::Dxt1 && bytesPerPixel != 4) {
        why = "DXT3 and DXT5 files carry 4 bytes a pixel";
        return false;
    }
    if (levelCount < 1 || levelCount > uint32_t(maxLevels(width, height))) {
        why = formatString("%u levels for %ux%u", levelCount, width, height);
        return false;
    }
    // Sides round up to whole blocks, so a 2 x 2 level still takes one: 8 x 8 in DXT5 with four
    // levels is 4 + 1 + 1 + 1 = 7 blocks, 112 bytes.
    levelBytes = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
        levelBytes += int64_t((levelSide(width, i) + 3) / 4) * int64_t((levelSide(height, i) + 3) / 4) *
                      blockBytes(kind);
    // A square file carries its smallest levels once more, raw: 1, 5 or 21 pixels, as encodeCtx
    // writes them. Other files have no tail.
    tailBytes = 0;
    if (width == height)
        tailBytes = int64_t(levelCount == 1 ? 1 : levelCount == 2 ? 5 : 21) * bytesPerPixel;
    // Extra bytes behind the tail are accepted, too few are not; TextureCtx::decode walks the
    // blocks relying on this test.
    if (ctxHeaderSize + levelBytes + tailBytes > size) {
        why = formatString("%lld bytes of levels in a file of %lld", static_cast<long long>(levelBytes + tailBytes),
                           static_cast<long long>(size));
        return false;
    }
    return true;
}

void TextureCtx::clear()
{
    layout_ = CtxLayout();
    compressedSize_ = 0;
    decoded_.reset();
    decodedSize_ = 0;
}

int TextureCtx::getOutputBytesPerPixel() const
{
    // DXT1 follows the header's 3 or 4 bytes; the others have alpha and give 4.
    return layout_.kind == DxtKind::Dxt1 ? int(layout_.bytesPerPixel) : 4;
}

bool TextureCtx::load(const String& name)
{
    clear();
    FileSystem* files = FileSystem::instance();
    if (!files)
        return false;
    char* buffer = nullptr;
    int length = 0;
    files->readWholeFile(name, buffer, length, DirAssets);
    // Owns the buffer before the checks, so it is freed on each return. No data gives false
    // without a log line here; undecodable data is logged below.
    std::unique_ptr<char[]> owned(buffer);
    if (!buffer || length <= 0)
        return false;
    if (decode(reinterpret_cast<const uint8_t*>(buffer), length))
        return true;
    logError("Texture %s could not be decoded\n", name.c_str());
    return false;
}

bool TextureCtx::decode(const uint8_t* bytes, int64_t size)
{
    clear();
    String why;
    if (!layout_.read(bytes, size, why)) {
        layout_ = CtxLayout();
        return false;
    }
    const int out = getOutputBytesPerPixel();
    const int64_t blocks = blockBytes(layout_.kind);
    // Counts level zero alone, unlike decodedSize_, which covers the whole chain.
    compressedSize_ = int32_t((layout_.width + 3) / 4 * ((layout_.height + 3) / 4) * blocks);
    decodedSize_ = 0;
    for (uint32_t i = 0; i < layout_.levelCount; ++i)
        decodedSize_ += int64_t(levelSide(layout_.width, i)) * levelSide(layout_.height, i) * out;
    decoded_ = std::make_unique<uint8_t[]>(size_t(decodedSize_));

    const uint8_t* source = bytes + ctxHeaderSize;
    uint8_t* target = decoded_.get();
    uint8_t tile[64];
    for (uint32_t i = 0; i < layout_.levelCount; ++i) {
        const uint32_t w = levelSide(layout_.width, i);
        const uint32_t h = levelSide(layout_.height, i);
        for (uint32_t by = 0; by < (h + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
                decodeDxtBlock(layout_.kind, source, tile);
                source += blocks;
                // A block decodes to 16 pixels, but those beyond the level's edge are dropped: at
                // width 6 the second block gives columns 4 and 5. Copying out bytes of a pixel
                // leaves off the alpha when out is 3.
                for (uint32_t r = 0; r < 4 && by * 4 + r < h; ++r)
                    for (uint32_t c = 0; c < 4 && bx * 4 + c < w; ++c)
                        std::memcpy(target + ((by * 4 + r) * w + bx * 4 + c) * out, tile + (4 * r + c) * 4,
                                    size_t(out));
            }
        target += int64_t(w) * h * out;
    }
    return true;
}

// ---------------------------------------------------------------------------
// .rtx

void TextureRtx::clear()
{
    fileBytes_.reset();
    fileSize_ = 0;
    width_ = 0;
    height_ = 0;
    chain_ = nullptr;
    levelZeroSize_ = 0;
    chainSize_ = 0;
    bytesPerPixel_ = 0;
    levelCount_ = 0;
}

bool TextureRtx::load(const String& path)
{
    clear();
    String name = path;
    if (FileSystem::getExtension(name).empty())
        name += ".rtx";
    char* buffer = nullptr;
    int length = 0;
    readWholeFileByPath(name, buffer, length);
    std::unique_ptr<char[]> owned(buffer);
    if (!buffer || length <= 0)
        return false;
    if (loadBytes(reinterpret_cast<const uint8_t*>(buffer), length))
        return true;
    logError("Texture %s is shorter than its levels or has a bad header\n", name.c_str());
    return false;
}

bool TextureRtx::loadBytes(const uint8_t* bytes, int64_t size)
{
    clear();
    if (!bytes || size < rtxHeaderSize)
        return false;
    const uint32_t width = readWord(bytes) & 0xffffu;
    const uint32_t height = readWord(bytes + 4) & 0xffffu;
    const uint32_t bytesPerPixel = readWord(bytes + 8);
    const uint32_t levels = readWord(bytes + 12);
    if (width < 1 || height < 1 || width > maxSide || height > maxSide || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        levels < 1 || levels > uint32_t(maxLevels(width, height)))
        return false;
    int64_t total = 0;
    for (uint32_t i = 0; i < levels; ++i)
        total += int64_t(levelSide(width, i)) * levelSide(height, i) * bytesPerPixel;
    if (rtxHeaderSize + total > size)
        return false;
    // The file is copied whole, trailing bytes included, so save writes back what was read, and
    // chain_ can point into the copy. bytes stays the caller's.
    fileBytes_ = std::make_unique<uint8_t[]>(size_t(size));
    std::memcpy(fileBytes_.get(), bytes, size_t(size));
    fileSize_ = size;
    width_ = int16_t(width);
    height_ = int16_t(height);
    bytesPerPixel_ = int32_t(bytesPerPixel);
    levelCount_ = int32_t(levels);
    levelZeroSize_ = int32_t(width * height * bytesPerPixel);
    chainSize_ = int32_t(total);
    chain_ = fileBytes_.get() + rtxHeaderSize;
    return true;
}

// ---------------------------------------------------------------------------
// The loaders

Resource* readCtx(const String& fileName, char* data, int size, int /*parameter*/)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    CtxLayout layout;
    String why;
    if (!layout.read(bytes, size, why))
        return refuse(fileName, why);

    // Owned by this function until upload takes it; the one return before that deletes it first.
    auto* texture = new TextureResource();
    texture->setKeepData(false);
    texture->header.height = int16_t(layout.height);
    texture->header.width = int16_t(layout.width);
    texture->header.bitsPerPixel = 32;

    if (layout.width == layout.height) {
        // The tail lies behind the compressed levels and runs from the largest side down: with
        // three or more levels 4 x 4, 2 x 2 and 1 x 1, which is 16 + 4 + 1 pixels.
        const uint8_t* tail = bytes + ctxHeaderSize + layout.levelBytes;
        const int count = int(layout.levelCount);
        const int first = count >= 3 ? 4 : count == 2 ? 2 : 1;
        for (int side = first; side >= 1; side /= 2) {
            setMipCopy(*texture, side, rgbaCopy(tail, side, int(layout.bytesPerPixel)));
            tail += side * side * int(layout.bytesPerPixel);
        }
    }

    TextureUploader* uploader = TextureUploader::instance();
    // Without an uploader the compressed way is taken as well, since upload then returns at once
    // and decoding would be wasted.
    if (!uploader || uploader->hasCompressedTextures())
        return upload(texture, bytes + ctxHeaderSize, layout.levelBytes, int(layout.width), int(layout.height),
                      dxtFormat(layout.kind), int(layout.levelCount));

    // A driver without S3TC gets the levels decoded.
    TextureCtx decoded;
    if (!decoded.decode(bytes, size)) {
        delete texture;
        return refuse(fileName, "could not be decoded");
    }
    const GLenum format = decoded.getOutputBytesPerPixel() == 4 ? GL_RGBA : GL_RGB;
    return upload(texture, decoded.getPixels(), decoded.getDecodedSize(), int(layout.width), int(layout.height), format,
                  int(layout.levelCount));
}

Resource* readRtx(const String& fileName, char* data, int size, int /*parameter*/)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    if (!bytes || size < rtxHeaderSize)
        return refuse(fileName, "shorter than its header");
    const uint32_t width = readWord(bytes);
    const uint32_t height = readWord(bytes + 4);
    const uint32_t bytesPerPixel = readWord(bytes + 8);
    const uint32_t levels = readWord(bytes + 12);
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return refuse(fileName, formatString("size %ux%u", width, height));
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return refuse(fileName, formatString("%u bytes a pixel", bytesPerPixel));
    // This test must follow the size test and precede the loop, whose shifts need a bounded level
    // number.
    if (levels < 1 || levels > uint32_t(maxLevels(width, height)))
        return refuse(fileName, formatString("%u levels for %ux%u", levels, width, height));
    int64_t total = 0;
    for (uint32_t i = 0; i < levels; ++i)
        total += int64_t(levelSide(width, i)) * levelSide(height, i) * bytesPerPixel;
    if (rtxHeaderSize + total > size)
        return refuse(fileName,
                      formatString("%lld bytes of levels in a file of %d", static_cast<long long>(total), size));

    auto* texture = new TextureResource();
    texture->setKeepData(false);
    texture->header.width = int16_t(width);
    texture->header.height = int16_t(height);
    texture->header.bitsPerPixel = bytesPerPixel == 4 ? 32 : 24;

    const uint8_t* chain = bytes + rtxHeaderSize;
    if (width == height) {
        const uint8_t* level = chain;
        uint32_t side = width;
        // level skips over the level above before side is halved. For 16 x 16 with five levels,
        // the copies are taken at i = 2, 3 and 4.
        for (uint32_t i = 1; i < levels; ++i) {
            level += int64_t(side) * side * bytesPerPixel;
            side = std::max<uint32_t>(1, side / 2);
            if (side == 4 || side == 2 || side == 1)
                setMipCopy(*texture, int(side), rgbaCopy(level, int(side), int(bytesPerPixel)));
        }
    }
    return upload(texture, chain, total, int(width), int(height), bytesPerPixel == 4 ? GL_RGBA : GL_RGB, int(levels));
}

Resource* readTga(const String& fileName, char* data, int size, int parameter)
{
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    if (!bytes || size < tgaHeaderSize) {
        logError("Not enough pixel data in file %s\n", fileName.c_str());
        return TextureResource::createPlaceholder();
    }
    auto* texture = new TextureResource();
    texture->setKeepData(parameter == textureKeepBytesParameter);
    texture->header = readTgaHeader(bytes);
    const TextureHeader& h = texture->header;

    // Header faults are collected, so that the log names each of them before the placeholder is
    // returned.
    bool failed = false;
    if (h.imageType != 2) {
        logError("Incorrect image type in file %s\n", fileName.c_str());
        failed = true;
    }
    if (h.colorMapType != 0) {
        logError("Incorrect color map type in file %s\n", fileName.c_str());
        failed = true;
    }
    if (h.bitsPerPixel != 32 && h.bitsPerPixel != 24) {
        logError("Incorrect pixel size in file %s\n", fileName.c_str());
        failed = true;
    }
    // A header that gives no size, or a negative one, holds no pixels.
    const int bytesPerPixel = h.bitsPerPixel == 32 ? 4 : 3;
    // Other depths count as 3 bytes here, but the test below skips them and failed ends the load
    // before the size is used.
    const int64_t pixelBytes = int64_t(h.width) * h.height * bytesPerPixel;
    if ((h.bitsPerPixel == 24 || h.bitsPerPixel == 32) &&
        (h.width < 1 || h.height < 1 || int64_t(size) < pixelBytes + tgaHeaderSize)) {
        logError("Not enough pixel data in file %s\n", fileName.c_str());
        delete texture;
        return TextureResource::createPlaceholder();
    }
    if (failed) {
        delete texture;
        return TextureResource::createPlaceholder();
    }

    // The swap to red-green-blue happens in the loaded buffer itself, so the caller's data is
    // changed.
    uint8_t* pixels = bytes + tgaHeaderSize;
    for (int64_t i = 0; i < pixelBytes; i += bytesPerPixel)
        std::swap(pixels[i], pixels[i + 2]);
    return upload(texture, pixels, pixelBytes, h.width, h.height, bytesPerPixel == 4 ? GL_RGBA : GL_RGB, 1);
}

void registerTextureProcessors()
{
    // The ResourceManager must exist by now; without it nothing is registered and no message is
    // logged.
    ResourceManager* manager = ResourceManager::instance();
    if (!manager)
        return;
    // All three types share the placeholder maker and the memory kind; they differ in extension,
    // reader and the string after the first flag.
    manager->addFileProcessor("tga", readTga, TextureResource::makePlaceholder, graphicsMemory, true, "", true,
                              nullptr);
    manager->addFileProcessor("rtx", readRtx, TextureResource::makePlaceholder, graphicsMemory, true, "tga", true,
                              nullptr);
    manager->addFileProcessor("ctx", readCtx, TextureResource::makePlaceholder, graphicsMemory, true, "tga", true,
                              nullptr);
}
