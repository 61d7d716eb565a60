/*
 * Converts one image at a time in three ordered steps: the file is read whole and checked, the mip
 * chain is built in one block, then a header and that block are written. The steps pass their
 * results on through members, and pixels_ points into the buffer file_ owns, so it is good only
 * until release. A failed step stops those after it, but release still runs.
 */
#include "platform/TgaToRtxConverter.h"

#include <cstdio>
#include <new>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"

namespace {

constexpr int uncompressedTrueColor = 2;
// The filter's weights along one axis; a texel's weight is the product.
constexpr int filterWeights[4] = {1, 2, 2, 1};
// Large writes go out in pieces that fit the writer's count.
constexpr size_t writeChunk = size_t(1) << 30;

int readInt16(const uint8_t* bytes)
{
    // The low byte comes first whatever the machine's own order: 0 then 2 gives 512. The unsigned
    // step keeps results within 0..65535.
    return int(uint16_t(bytes[0] | (bytes[1] << 8)));
}

void putInt32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

// Rounds down but never reaches 0, so a width of 5 goes 5, 2, 1 while a height of 1 stays 1.
int halve(int size)
{
    return size / 2 > 0 ? size / 2 : 1;
}

bool writeAll(FILE* handle, const uint8_t* data, size_t count)
{
    while (count > 0) {
        const size_t piece = count < writeChunk ? count : writeChunk;
        if (writeBytesToFile(handle, data, int(piece)) != int(piece))
            return false;
        data += piece;
        count -= piece;
    }
    return true;
}

}

// The longer side decides the count: 8 by 2 passes 4 by 1 and 2 by 1 to reach 1 by 1, which makes
// 4 levels.
int TgaToRtxConverter::countLevels(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    int count = 1;
    while (width > 1 || height > 1) {
        width = halve(width);
        height = halve(height);
        ++count;
    }
    return count;
}

void TgaToRtxConverter::convertFile(const String& path)
{
    name_ = path;
    if (readImage() && buildLevels())
        writeRtx();
    release();
}

bool TgaToRtxConverter::readImage()
{
    const String tgaPath = name_ + ".tga";
    char* buffer = nullptr;
    int length = 0;
    readWholeFileByPath(tgaPath, buffer, length);
    // file_ takes the buffer before any early return, so release frees it on each way out.
    file_.reset(buffer);
    fileSize_ = buffer ? length : 0;
    if (!buffer) {
        // No file is no message; a file that gave no bytes is damaged.
        if (FILE* handle = fileOpen(tgaPath, "rb")) {
            fileClose(handle);
            logWarning("%s is damaged: it could not be read or is empty\n", tgaPath.c_str());
        }
        return false;
    }

    if (fileSize_ < tgaHeaderSize) {
        logWarning("%s is damaged: %d bytes is too short for its header\n", tgaPath.c_str(), fileSize_);
        return false;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file_.get());
    header_.idLength = bytes[0];
    header_.colorMapType = bytes[1];
    header_.imageType = bytes[2];
    header_.colorMapFirst = readInt16(bytes + 3);
    header_.colorMapLength = readInt16(bytes + 5);
    header_.colorMapEntrySize = bytes[7];
    header_.xOrigin = readInt16(bytes + 8);
    header_.yOrigin = readInt16(bytes + 10);
    header_.width = readInt16(bytes + 12);
    header_.height = readInt16(bytes + 14);
    header_.bitsPerPixel = bytes[16];
    header_.descriptor = bytes[17];

    // Only uncompressed true colour without a colour map.
    if (header_.imageType != uncompressedTrueColor || header_.colorMapType != 0)
        return false;
    // Past this check channels_ can only be 3 or 4, which the texel loops and the ".rtx" header
    // rely on.
    if (header_.bitsPerPixel != 24 && header_.bitsPerPixel != 32)
        return false;

    width_ = header_.width;
    height_ = header_.height;
    channels_ = header_.bitsPerPixel / 8;
    if (width_ < 1 || height_ < 1) {
        logWarning("%s is damaged: its size is %d by %d\n", tgaPath.c_str(), width_, height_);
        return false;
    }
    // The pixels must lie inside the file before any is read.
    const size_t pixelStart = size_t(tgaHeaderSize) + size_t(header_.idLength);
    levelZeroSize_ = size_t(width_) * size_t(height_) * size_t(channels_);
    // Extra bytes after the pixels are accepted. A 2 by 2 image at 24 bits without an id field
    // needs 18 + 12 = 30 bytes.
    if (pixelStart + levelZeroSize_ > size_t(fileSize_)) {
        logWarning("%s is damaged: %d by %d pixels need %zu bytes, the file has %d\n", tgaPath.c_str(), width_, height_,
                   pixelStart + levelZeroSize_, fileSize_);
        return false;
    }
    pixels_ = bytes + pixelStart;
    return true;
}

bool TgaToRtxConverter::buildLevels()
{
    levelCount_ = countLevels(width_, height_);
    size_t total = 0;
    // For 4 by 2 with 3 channels the levels take 24, 6 and 3 bytes, 33 in all.
    for (int w = width_, h = height_, level = 0; level < levelCount_; ++level, w = halve(w), h = halve(h))
        total += size_t(w) * size_t(h) * size_t(channels_);
    levels_.reset(new (std::nothrow) uint8_t[total]);
    levelsSize_ = levels_ ? total : 0;
    if (!levels_) {
        logError("Out of memory converting %s.tga\n", name_.c_str());
        return false;
    }

    // Level 0 is the image with its blue-green-red texels turned to red-green-blue.
    uint8_t* level = levels_.get();
    for (size_t texel = 0; texel < levelZeroSize_; texel += size_t(channels_)) {
        level[texel] = pixels_[texel + 2];
        level[texel + 1] = pixels_[texel + 1];
        level[texel + 2] = pixels_[texel];
        if (channels_ == 4)
            level[texel + 3] = pixels_[texel + 3];
    }

    int w = width_;
    int h = height_;
    // Each level is filtered from the one just written, so the walk must go from largest to
    // smallest. The next level starts right behind the current one, which lets writeRtx put out
    // the block as it stands.
    for (int index = 1; index < levelCount_; ++index) {
        const int nextWidth = halve(w);
        const int nextHeight = halve(h);
        uint8_t* next = level + size_t(w) * size_t(h) * size_t(channels_);
        filterLevel(level, w, h, next, nextWidth, nextHeight);
        level = next;
        w = nextWidth;
        h = nextHeight;
    }
    return true;
}

// Each target texel averages the 4 by 4 source texels around its own 2 by 2 block, one channel at
// a time. The inner two samples on an axis count double: target x = 1 reads source columns 1 to 4
// and favours 2 and 3.
void TgaToRtxConverter::filterLevel(const uint8_t* source, int width, int height, uint8_t* target, int targetWidth,
                                    int targetHeight) const
{
    for (int y = 0; y < targetHeight; ++y) {
        for (int x = 0; x < targetWidth; ++x) {
            for (int channel = 0; channel < channels_; ++channel) {
                int weightedSum = 0;
                int weightSum = 0;
                for (int j = 0; j < 4; ++j) {
                    int sy = 2 * y - 1 + j;
                    if (clamp_) {
                        if (sy < 0 || sy >= height)
                            continue;
                    } else {
                        // Masking keeps any size in range; it wraps exactly for powers of two.
                        sy &= height - 1;
                    }
                    for (int i = 0; i < 4; ++i) {
                        int sx = 2 * x - 1 + i;
                        // A skipped sample adds to neither sum, so edges do not darken: at x = 0
                        // column -1 drops out, and the weights left along a wide enough row are 2,
                        // 2, 1, summing to 5 instead of 6.
                        if (clamp_) {
                            if (sx < 0 || sx >= width)
                                continue;
                        } else {
                            // With width 8, column -1 becomes 7 and column 8 becomes 0, so
                            // opposite edges blend.
                            sx &= width - 1;
                        }
                        const int weight = filterWeights[i] * filterWeights[j];
                        const size_t offset = (size_t(sy) * size_t(width) + size_t(sx)) * size_t(channels_);
                        weightedSum += int(source[offset + size_t(channel)]) * weight;
                        weightSum += weight;
                    }
                }
                const size_t out = (size_t(y) * size_t(targetWidth) + size_t(x)) * size_t(channels_);
                // The full weight is 6 * 6 = 36 and a sum is at most 255 * 36 = 9180, so the
                // average, rounded down, fits a byte.
                target[out + size_t(channel)] = uint8_t(weightSum > 0 ? weightedSum / weightSum : 0);
            }
        }
    }
}

bool TgaToRtxConverter::writeRtx()
{
    const String rtxPath = name_ + ".rtx";
    FILE* handle = fileOpen(rtxPath, "wb");
    if (!handle)
        return false;
    uint8_t header[rtxHeaderSize];
    putInt32(header, uint32_t(width_));
    putInt32(header + 4, uint32_t(height_));
    putInt32(header + 8, uint32_t(channels_));
    putInt32(header + 12, uint32_t(levelCount_));
    bool written = writeAll(handle, header, sizeof(header)) && writeAll(handle, levels_.get(), levelsSize_);
    // fileClose stands first so that it runs even after a failed write. Its result counts too,
    // since buffered bytes may reach the disk only on closing.
    written = fileClose(handle) && written;
    if (!written) {
        // A cut-off texture would load as garbage; better none at all.
        removePath(rtxPath);
        logWarning("Could not write %s\n", rtxPath.c_str());
    }
    return written;
}

// Frees both large buffers and clears the pointer into the first. The name, the clamp setting and
// the image's sizes stay; the next image read replaces the sizes.
void TgaToRtxConverter::release()
{
    file_.reset();
    fileSize_ = 0;
    pixels_ = nullptr;
    levels_.reset();
    levelsSize_ = 0;
}
