/*
 * Converts images between TGA, ".ctx" and ".rtx" files and offers the conversions as console
 * commands. buildRtxs and buildCtxs list their sources, skip those not newer than the target, and
 * turn the rest into chains of mip levels. TextureRtx::setPixels lays header and levels out in one
 * block, which TextureRtx::save writes unchanged and encodeCtx compresses level by level. Finished
 * files go out through writeWhole, except the ".rtx" files that the platform converter makes
 * straight from a TGA. The byte layouts must stay in step with CtxLayout::read and
 * TextureRtx::loadBytes.
 */
#include "render/TextureBuild.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/ResourceManager.h"
#include "platform/TgaToRtxConverter.h"
#include "render/DxtEncoder.h"
#include "render/TextureFiles.h"

namespace {

constexpr int ctxHeaderSize = 20;
constexpr int rtxHeaderSize = 16;
constexpr int tgaHeaderSize = 18;
// Keeps sides inside the int16_t fields of TextureRtx and byte counts inside int32_t: 16384 x
// 16384 x 4 is 2^30 bytes, and a whole chain adds about a third, still below 2^31.
constexpr int maxSide = 16384;
// The weights of the mip filter along one axis; a sample weighs the product.
constexpr int filterWeights[4] = {1, 2, 2, 1};
// The grey that convertTexture turns transparent.
constexpr uint8_t colorKey = 170;
// convertTextureDirectory numbers its files with three digits.
constexpr int maxDirectoryTextures = 1000;

// Writes the low byte first whatever the host's byte order, as the loaders' readWord expects; 258
// becomes 2 1 0 0.
void putWord(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

void putShort(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

uint16_t readShort(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// 8 & 7 is 0 but 12 & 11 is 8; zero would pass that test, so it is excluded first.
bool isPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// Shifting a 32-bit value by 32 or more is undefined, hence the guard; a side that has run out
// stays 1.
uint32_t levelSide(uint32_t side, uint32_t level)
{
    return level >= 32 ? 1 : std::max<uint32_t>(1, side >> level);
}

bool writeWhole(const String& name, int folderKind, const uint8_t* bytes, size_t size)
{
    FileSystem* files = FileSystem::instance();
    if (!files || size > size_t(INT32_MAX))
        return false;
    GenericFile* file = files->openForWrite(name, folderKind);
    if (!file)
        return false;
    const bool written = files->writeBytes(file, bytes, int(size));
    // closeFile stands first so that the file is closed even after a failed write; the other order
    // would let && skip it.
    return files->closeFile(file) && written;
}

// The texture files of a folder kind with either extension, the first
// extension's first, names relative to the folder.
Array<String> listSources(const char* first, const char* second, int folderKind)
{
    Array<String> names;
    FileSystem* files = FileSystem::instance();
    if (!files)
        return names;
    // The expansion has its own run (kind 11), so kind 0 leaves it out.
    files->listFiles("", first, names, folderKind, true, true, true, true);
    files->listFiles("", second, names, folderKind, true, true, true, true);
    return names;
}

int outputKind(int folderKind)
{
    return folderKind == DirAssets ? DirSharedWritableAssets : folderKind;
}

}

// ---------------------------------------------------------------------------
// .ctx

bool encodeCtx(const uint8_t* chain, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t levelCount,
               std::vector<uint8_t>& file)
{
    file.clear();
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        return false;
    // Sizes, pixel widths and level counts the readers would refuse are not
    // written either.
    if (!chain || (bytesPerPixel != 3 && bytesPerPixel != 4) || width > uint32_t(maxSide) ||
        height > uint32_t(maxSide) || levelCount < 1 || levelCount > uint32_t(countMipLevels(int(width), int(height))))
        return false;
    // CtxLayout::read refuses DXT5 with 3 bytes a pixel, so depth and kind must stay paired this
    // way.
    const DxtKind kind = bytesPerPixel == 3 ? DxtKind::Dxt1 : DxtKind::Dxt5;

    size_t levelBytes = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
        levelBytes += size_t(dxtLevelBytes(kind, levelSide(width, i), levelSide(height, i)));
    // The raw tail of a square texture holds 1 pixel for one level, 4 + 1 for two and 16 + 4 + 1
    // for more; CtxLayout::read works out the same count, so both must change together.
    const uint32_t tailPixels = width != height ? 0 : levelCount == 1 ? 1 : levelCount == 2 ? 5 : 21;
    // For 8 x 8, four levels and 4 bytes a pixel: 4 + 1 + 1 + 1 = 7 blocks of 16 bytes, so 20 +
    // 112 + 84 = 216 bytes.
    file.resize(ctxHeaderSize + levelBytes + size_t(tailPixels) * bytesPerPixel);

    uint8_t* out = file.data();
    // Height comes before width here, the reverse of the ".rtx" header.
    putWord(out, height);
    putWord(out + 4, width);
    putWord(out + 8, bytesPerPixel);
    putWord(out + 12, levelCount);
    std::memcpy(out + 16, kind == DxtKind::Dxt1 ? "DXT1" : "DXT5", 4);
    out += ctxHeaderSize;

    const uint8_t* level = chain;
    const uint8_t* tailSource = chain;
    for (uint32_t i = 0; i < levelCount; ++i) {
        const uint32_t w = levelSide(width, i);
        const uint32_t h = levelSide(height, i);
        // The tail of three or more levels starts at the 4 x 4 level of a full chain.
        if (levelCount >= 3 && i == levelCount - 3)
            tailSource = level;
        encodeDxtLevel(level, w, h, bytesPerPixel, out);
        out += dxtLevelBytes(kind, w, h);
        level += size_t(w) * h * bytesPerPixel;
    }
    std::memcpy(out, tailSource, size_t(tailPixels) * bytesPerPixel);
    return true;
}

// clear() frees the decoded levels, so pixels must not point into this object, which is empty
// afterwards. pixels holds levelCount levels back to back, largest first.
bool TextureCtx::save(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                      uint32_t levelCount, const String& name, int folderKind)
{
    clear();
    std::vector<uint8_t> file;
    if (!encodeCtx(pixels, width, height, bytesPerPixel, levelCount, file))
        return false;
    return writeWhole(name, folderKind, file.data(), file.size());
}

// ---------------------------------------------------------------------------
// .rtx

int countMipLevels(int width, int height)
{
    // The longer side decides: 8 x 2 passes (8,2), (4,1), (2,0) and (1,0), which makes 4 levels.
    int count = 0;
    for (int w = width, h = height; w > 0 || h > 0; w /= 2, h /= 2)
        ++count;
    return count;
}

void filterMipLevel(const uint8_t* source, int width, int height, int bytesPerPixel, uint8_t* target)
{
    const int targetWidth = std::max(1, width / 2);
    const int targetHeight = std::max(1, height / 2);
    for (int i = 0; i < targetHeight; ++i)
        for (int j = 0; j < targetWidth; ++j)
            for (int channel = 0; channel < bytesPerPixel; ++channel) {
                int sum = 0;
                // Sums the weights of the samples inside the level: 36 in the middle, but 5 x 5 =
                // 25 at the top left corner of a level of 3 x 3 or more, where column -1 and row
                // -1 drop out.
                int weights = 0;
                for (int dy = 0; dy < 4; ++dy) {
                    const int row = 2 * i - 1 + dy;
                    if (row < 0 || row >= height)
                        continue;
                    for (int dx = 0; dx < 4; ++dx) {
                        const int column = 2 * j - 1 + dx;
                        if (column < 0 || column >= width)
                            continue;
                        const int weight = filterWeights[dx] * filterWeights[dy];
                        sum += weight * source[(size_t(row) * width + column) * bytesPerPixel + channel];
                        weights += weight;
                    }
                }
                // weights is at least 4, because column 2j and row 2i lie inside the level even
                // when a side is 1.
                target[(size_t(i) * targetWidth + j) * bytesPerPixel + channel] = uint8_t(sum / weights);
            }
}

// The pixels are borrowed for the call and, with swapRedBlue, changed in the caller's buffer. A
// refused image leaves the object empty, which save and encodeCtx then answer with false.
void TextureRtx::setPixels(uint8_t* pixels, int width, int height, int bytesPerPixel, bool swapRedBlue)
{
    clear();
    if (!pixels || width < 1 || height < 1 || width > maxSide || height > maxSide ||
        (bytesPerPixel != 3 && bytesPerPixel != 4))
        return;
    width_ = int16_t(width);
    height_ = int16_t(height);
    bytesPerPixel_ = bytesPerPixel;
    levelZeroSize_ = width * height * bytesPerPixel;
    source_ = pixels;
    if (swapRedBlue)
        for (int i = 0; i < levelZeroSize_; i += bytesPerPixel)
            std::swap(pixels[i], pixels[i + 2]);
    buildMipmaps();
    source_ = nullptr;
}

void TextureRtx::buildMipmaps()
{
    const int width = width_;
    const int height = height_;
    levelCount_ = countMipLevels(width, height);
    int64_t total = 0;
    // For 8 x 2 at 3 bytes a pixel: 16 + 4 + 2 + 1 = 23 pixels, 69 bytes; the shorter side, halved
    // to 0, counts as 1.
    for (int w = width, h = height; w > 0 || h > 0; w /= 2, h /= 2)
        total += int64_t(std::max(w, 1)) * std::max(h, 1) * bytesPerPixel_;
    fileBytes_.reset(new (std::nothrow) uint8_t[size_t(rtxHeaderSize + total)]);
    if (!fileBytes_) {
        logError("Out of memory building a %dx%d mip chain\n", width, height);
        clear();
        return;
    }
    fileSize_ = rtxHeaderSize + total;
    chainSize_ = int32_t(total);
    uint8_t* header = fileBytes_.get();
    putWord(header, uint32_t(width));
    putWord(header + 4, uint32_t(height));
    putWord(header + 8, uint32_t(bytesPerPixel_));
    putWord(header + 12, uint32_t(levelCount_));
    uint8_t* level = header + rtxHeaderSize;
    // Points into fileBytes_, so it is valid only as long as that block; clear() resets both.
    chain_ = level;
    std::memcpy(level, source_, size_t(levelZeroSize_));
    int w = width;
    int h = height;
    // Each level is filtered from the one above it, not from level zero, and the last one ends
    // exactly at the end of the block.
    while (w > 1 || h > 1) {
        uint8_t* next = level + size_t(w) * h * bytesPerPixel_;
        filterMipLevel(level, w, h, bytesPerPixel_, next);
        level = next;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

bool TextureRtx::save(const String& name, int folderKind) const
{
    if (!chain_)
        return false;
    return writeWhole(name, folderKind, fileBytes_.get(), size_t(fileSize_));
}

// ---------------------------------------------------------------------------
// TGA

bool TgaImage::load(const String& path)
{
    free();
    String name = path;
    if (FileSystem::getExtension(name).empty())
        name += ".tga";
    char* buffer = nullptr;
    int length = 0;
    readWholeFileByPath(FileSystem::resolveCase(name), buffer, length);
    // Owned before the checks, so that free() releases the buffer when one of them fails.
    bytes_.reset(buffer);
    if (!buffer || length < tgaHeaderSize) {
        free();
        return false;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    const int imageType = bytes[2];
    const int colorMapType = bytes[1];
    const int bits = bytes[16];
    const int width = readShort(bytes + 12);
    const int height = readShort(bytes + 14);
    // The size is worked out in 64 bits, since 65535 x 65535 x 4 would overflow an int.
    if (imageType != 2 || colorMapType != 0 || (bits != 24 && bits != 32) || width < 1 || height < 1 ||
        int64_t(length) < tgaHeaderSize + int64_t(width) * height * (bits / 8)) {
        free();
        return false;
    }
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bits;
    // Points into bytes_ and lasts until free() or the next load.
    pixels_ = bytes + tgaHeaderSize;
    return true;
}

void TgaImage::free()
{
    bytes_.reset();
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
    bitsPerPixel_ = 0;
}

bool writeTgaFile(const uint8_t* pixels, int width, int height, int bytesPerPixel, const String& name, int folderKind)
{
    if (!pixels || width < 1 || height < 1 || width > 65535 || height > 65535 ||
        (bytesPerPixel != 3 && bytesPerPixel != 4))
        return false;
    const size_t count = size_t(width) * height;
    // Zero-filled, which leaves the ID length, colour map, origin and descriptor at 0.
    std::vector<uint8_t> file(tgaHeaderSize + count * bytesPerPixel, 0);
    file[2] = 2;
    putShort(file.data() + 12, uint32_t(width));
    putShort(file.data() + 14, uint32_t(height));
    file[16] = uint8_t(bytesPerPixel * 8);
    uint8_t* out = file.data() + tgaHeaderSize;
    for (size_t i = 0; i < count; ++i, pixels += bytesPerPixel, out += bytesPerPixel) {
        out[0] = pixels[2];
        out[1] = pixels[1];
        out[2] = pixels[0];
        if (bytesPerPixel == 4)
            out[3] = pixels[3];
    }
    return writeWhole(name, folderKind, file.data(), file.size());
}

// ---------------------------------------------------------------------------
// The conversion commands

namespace TextureBuild {

// The source is read whole and closed before anything is written, because the result goes to the
// same name. If either new side is smaller than the old one, that is logged and nothing is
// written.
int convertTexture(const String& fileName, int newWidth, int newHeight)
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return 0;
    GenericFile* file = files->openForRead(fileName, DirAssets);
    if (!file) {
        logError("Could not open texture %s\n", fileName.c_str());
        return 0;
    }
    const int size = files->getFileSize(file);
    std::vector<uint8_t> source(size_t(std::max(size, 0)));
    const int read = size > 0 ? files->readBytes(file, source.data(), size) : 0;
    files->closeFile(file);
    if (size < tgaHeaderSize || read != size) {
        logError("Texture %s is shorter than its header\n", fileName.c_str());
        return 0;
    }
    const uint8_t* header = source.data();
    const int width = readShort(header + 12);
    const int height = readShort(header + 14);

    int written = 0;
    if (newWidth < width) {
        logPrint("New width (%d) smaller than old width (%d) \n", newWidth, width);
    } else if (newHeight >= height) {
        // The pixels are read as 24-bit rows right after the header.
        if (header[0] != 0 || header[16] != 24 || int64_t(size) < tgaHeaderSize + int64_t(width) * height * 3) {
            // A file converted before ends here too, since the result has 32 bits a pixel.
            logError("Texture %s is not a 24-bit TGA without an ID field, or is shorter than its pixels\n",
                     fileName.c_str());
            return 0;
        }
        if (newWidth > maxSide || newHeight > maxSide) {
            logError("New size %dx%d of %s is larger than a texture may be\n", newWidth, newHeight, fileName.c_str());
            return 0;
        }
        // The zeros are the transparent border; the loop below writes just the pixels that stay
        // opaque.
        std::vector<uint8_t> out(tgaHeaderSize + size_t(newWidth) * newHeight * 4, 0);
        // The origin and the descriptor carry over, and rows are copied in their stored order, so
        // the image keeps its orientation.
        std::memcpy(out.data(), header, 12);
        putShort(out.data() + 12, uint32_t(newWidth));
        putShort(out.data() + 14, uint32_t(newHeight));
        out[16] = 32;
        out[17] = header[17];
        // Each half is truncated by itself: 5 columns in 8 give 4 - 2 = 2, so two empty columns on
        // the left and one on the right. The new side is not smaller, so no offset is negative.
        const int offsetX = newWidth / 2 - width / 2;
        const int offsetY = newHeight / 2 - height / 2;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const uint8_t* from = header + tgaHeaderSize + (size_t(r) * width + c) * 3;
                uint8_t* to = out.data() + tgaHeaderSize + ((size_t(offsetY) + r) * newWidth + offsetX + c) * 4;
                if (from[0] == colorKey && from[1] == colorKey && from[2] == colorKey)
                    continue;  // already transparent black
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 255;
            }
        if (writeWhole(fileName, DirAssets, out.data(), out.size()))
            written = 1;
        else
            logError("Could not write texture %s\n", fileName.c_str());
    }
    if (newHeight < height)
        logPrint("New height (%d) smaller than old height (%d) \n", newHeight, height);
    return written;
}

// A ".tga" goes through the platform converter; a ".ctx" is decoded and its mip levels are
// filtered again from level zero.
int buildRtxs(int folderKind)
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return 0;
    const int output = outputKind(folderKind);
    TgaToRtxConverter converter;
    TextureCtx ctx;
    TextureRtx rtx;
    int written = 0;
    for (const String& name : listSources("ctx", "tga", folderKind)) {
        String rtxName = name;
        FileSystem::changeExtension("rtx", rtxName);
        if (!files->isNewer(name, rtxName, folderKind))
            continue;
        // A TGA loses its extension here, because the converter is given a bare path; the log line
        // then shows the bare name as well.
        String shown = rtxName;
        bool saved = false;
        if (FileSystem::hasExtension(name, "tga")) {
            FileSystem::removeExtension(shown);
            const String path = files->getFullPath(shown, output);
            // The converter gives no answer: a stale file must not pass for a
            // new one, and what it wrote must read back.
            removePath(path + ".rtx");
            converter.convertFile(path);
            saved = rtx.load(path + ".rtx");
        } else {
            // TextureCtx::load logs data it cannot decode, so a failure is passed over here
            // without a second message.
            if (!ctx.load(name))
                continue;
            // No swap: the decoded pixels are only read.
            rtx.setPixels(const_cast<uint8_t*>(ctx.getPixels()), int(ctx.getWidth()), int(ctx.getHeight()),
                          ctx.getOutputBytesPerPixel(), false);
            saved = rtx.save(rtxName, output);
        }
        if (saved) {
            logPrint("Created compressed texture %s\n", shown.c_str());
            ++written;
        } else {
            logError("Failed to compress/save texture %s\n", shown.c_str());
        }
    }
    return written;
}

// An ".rtx" source keeps its stored levels, while a TGA gets a new chain from setPixels; both are
// then encoded from the same object.
int buildCtxs(int folderKind)
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return 0;
    const int output = outputKind(folderKind);
    TgaImage tga;
    TextureRtx rtx;
    TextureCtx ctx;
    int written = 0;
    for (const String& name : listSources("rtx", "tga", folderKind)) {
        String ctxName = name;
        FileSystem::changeExtension("ctx", ctxName);
        if (!files->isNewer(name, ctxName, folderKind))
            continue;
        // TgaImage and TextureRtx load by plain path, unlike TextureCtx::load, which takes a name
        // in the asset folder.
        const String path = files->getFullPath(name, folderKind);
        if (FileSystem::hasExtension(name, "tga")) {
            if (!tga.load(path))
                continue;
            // Swaps to red-green-blue inside tga's own buffer, which the next load replaces.
            rtx.setPixels(tga.getPixels(), tga.getWidth(), tga.getHeight(), tga.getBitsPerPixel() / 8, true);
        } else if (!rtx.load(path)) {
            continue;
        }
        const String shown = files->getFullPath(ctxName, output);
        // An image that setPixels refused has no chain, and encodeCtx refuses that as it does
        // sides that are not powers of two; both end in the error line.
        if (ctx.save(rtx.getChain(), uint32_t(rtx.getWidth()), uint32_t(rtx.getHeight()),
                     uint32_t(rtx.getBytesPerPixel()), uint32_t(rtx.getLevelCount()), ctxName, output)) {
            logPrint("Created compressed texture %s\n", shown.c_str());
            ++written;
        } else {
            logError("Failed to compress/save texture %s\n", shown.c_str());
        }
    }
    return written;
}

int buildTgas()
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return 0;
    Array<String> names;
    files->listFiles("", "ctx", names, DirAssets, true, true, true, true);
    TextureCtx ctx;
    int written = 0;
    for (const String& name : names) {
        String tgaName = name;
        FileSystem::changeExtension("tga", tgaName);
        // The existence test comes first, so an image already there is neither overwritten nor
        // decoded for nothing.
        if (files->fileExists(tgaName, DirAssets) || !ctx.load(name))
            continue;
        // The decoded levels follow one another, largest first, and the writer reads width x
        // height pixels, so just level zero goes out.
        if (writeTgaFile(ctx.getPixels(), int(ctx.getWidth()), int(ctx.getHeight()), ctx.getOutputBytesPerPixel(),
                         tgaName, DirAssets)) {
            logPrint("Created tga texture %s\n", tgaName.c_str());
            ++written;
        } else {
            logError("Failed to save texture %s\n", tgaName.c_str());
        }
    }
    return written;
}

void buildAtStartUp(bool compressed)
{
    for (int kind : {int(DirAssets), int(DirExpansionAssets)}) {
        if (compressed)
            buildCtxs(kind);
        else
            buildRtxs(kind);
    }
}

namespace {

void convertTextureCommand(const Array<String>& args)
{
    if (args.size() >= 3)
        convertTexture(args[0], args[1].toInt(), args[2].toInt());
}

void convertTextureDirectoryCommand(const Array<String>& args)
{
    if (args.size() < 5)
        return;
    // A count of 0 or less converts nothing. Arguments a, b and 2 name a/b/b000.tga and
    // a/b/b001.tga.
    const int count = std::min(args[2].toInt(), maxDirectoryTextures);
    for (int i = 0; i < count; ++i)
        convertTexture(args[0] + "/" + args[1] + "/" + args[1] + formatString("%03d.tga", i), args[3].toInt(),
                       args[4].toInt());
}

void buildRtxsCommand(const Array<String>&)
{
    buildRtxs(DirAssets);
    buildRtxs(DirExpansionAssets);
}

void buildCtxsCommand(const Array<String>&)
{
    buildCtxs(DirAssets);
    buildCtxs(DirExpansionAssets);
}

void buildTgasCommand(const Array<String>&)
{
    buildTgas();
}

void reloadTexturesCommand(const Array<String>&)
{
    // The files are rebuilt before the reload, so that it can pick up the new ones; without a
    // resource manager the command just builds.
    buildCtxs(DirAssets);
    buildCtxs(DirExpansionAssets);
    if (ResourceManager* resources = ResourceManager::instance())
        resources->reloadExtension("ctx", false, -1);
}

}

void registerCommands(CommandSystem& commands)
{
    // Each letter of the signature stands for one name in the next string, and the handlers index
    // their arguments in that order.
    commands.addCommand("convertTexture", convertTextureCommand, "sii", "fileName newWidth newHeight",
                        "Converts a texture");
    commands.addCommand("convertTextureDirectory", convertTextureDirectoryCommand, "ssiii",
                        "directory textureName numTextures newWidth newHeight", "Converts a full texture directory");
    commands.addCommand("buildRtxs", buildRtxsCommand, "", "", "Builds all of the rtx files");
    commands.addCommand("buildCtxs", buildCtxsCommand, "", "", "Builds all of the ctx files");
    commands.addCommand("buildTgas", buildTgasCommand, "", "", "Builds all of the tga files");
    commands.addCommand("reloadTextures", reloadTexturesCommand, "", "", "Reloads the texture files");
}

}
