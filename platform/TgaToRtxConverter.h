#pragma once
// Turns an uncompressed true-colour TGA image into an ".rtx" file: the raw
// mip levels the renderer loads without decoding. Each smaller level comes
// from the one above through a 4 by 4 weighted filter.
//
// The ".rtx" file, all integers 32-bit little-endian: width, height and
// channels (3 or 4) of level 0, the number of levels, then the levels
// largest first, rows one after another, each texel red, green, blue
// (alpha), one byte each. Levels halve (at least 1) down to 1 by 1.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/String.h"

class TgaToRtxConverter {
public:
    static constexpr int tgaHeaderSize = 18;
    static constexpr int rtxHeaderSize = 16;

    TgaToRtxConverter() = default;
    ~TgaToRtxConverter() = default;
    TgaToRtxConverter(const TgaToRtxConverter&) = delete;
    TgaToRtxConverter& operator=(const TgaToRtxConverter&) = delete;

    // Reads path + ".tga" and writes path + ".rtx". A missing file or an
    // unsupported kind of TGA is skipped quietly; a damaged one is skipped
    // with a log line. No ".rtx" is left behind unless it was written whole.
    void convertFile(const String& path);

    // Clamped (the default), filter samples outside the level are left
    // out; otherwise they wrap around, which suits sizes that are powers of two.
    void setClamp(bool clamp) { clamp_ = clamp; }
    bool getClamp() const { return clamp_; }

    // Number of levels from width by height down to 1 by 1.
    static int countLevels(int width, int height);

private:
    struct TgaHeader {
        int idLength = 0;
        int colorMapType = 0;
        int imageType = 0;
        int colorMapFirst = 0;
        int colorMapLength = 0;
        int colorMapEntrySize = 0;
        int xOrigin = 0;
        int yOrigin = 0;
        int width = 0;
        int height = 0;
        int bitsPerPixel = 0;
        int descriptor = 0;
    };

    bool readImage();
    bool buildLevels();
    void filterLevel(const uint8_t* source, int width, int height, uint8_t* target, int targetWidth,
                     int targetHeight) const;
    bool writeRtx();
    void release();

    String name_;
    bool clamp_ = true;
    std::unique_ptr<char[]> file_;
    int fileSize_ = 0;
    TgaHeader header_;
    const uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    size_t levelZeroSize_ = 0;
    std::unique_ptr<uint8_t[]> levels_;
    size_t levelsSize_ = 0;
    int levelCount_ = 0;
};
