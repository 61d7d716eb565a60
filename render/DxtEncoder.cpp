/*
 * Packs one texture level into 4 by 4 blocks: 8 bytes of colour for three-byte pixels, and an
 * 8-byte alpha block before the colour for four-byte ones. encodeDxtLevel walks the blocks row by
 * row, and gatherBlock copies each into fixed arrays with a mask of the positions that lie in the
 * picture. The block encoders choose end values and indices from the masked positions alone. The
 * caller supplies the output buffer, sized by dxtLevelBytes for the kind that matches the pixel
 * size.
 */
#include "render/DxtEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The thirds of the four-colour palette, in single precision.
constexpr float third = 0.33333334f;

uint16_t to565(const uint8_t* pixel)
{
    // The low bits are cut off, not rounded: 255, 255, 255 gives 31, 63, 31.
    return uint16_t((pixel[0] >> 3) << 11 | (pixel[1] >> 2) << 5 | (pixel[2] >> 3));
}

// The 5-6-5 value widened by shifting, as the decoder widens it.
void widen(uint16_t value, int out[3])
{
    // The low bits stay zero, so full white comes back as 248, 252, 248.
    out[0] = (value >> 11) << 3;
    out[1] = ((value >> 5) & 63) << 2;
    out[2] = (value & 31) << 3;
}

void putShort(uint8_t* out, uint16_t value)
{
    // Low byte first on any machine, as the block format stores it.
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

// Gathers the block at (x, y) of a level into sixteen positions.
void gatherBlock(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t x, uint32_t y,
                 uint8_t rgb[16][3], uint8_t alpha[16], bool inside[16])
{
    // x and y must lie inside the level, or the unsigned subtraction wraps. At width 6 the block
    // at x = 4 has two columns.
    const uint32_t columns = std::min<uint32_t>(4, width - x);
    const uint32_t rows = std::min<uint32_t>(4, height - y);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            const int k = int(4 * r + c);
            inside[k] = r < rows && c < columns;
            if (!inside[k]) {
                std::memset(rgb[k], 0, 3);
                alpha[k] = 255;
                continue;
            }
            const uint8_t* pixel = pixels + ((size_t(y) + r) * width + x + c) * bytesPerPixel;
            std::memcpy(rgb[k], pixel, 3);
            alpha[k] = bytesPerPixel == 4 ? pixel[3] : 255;
        }
}

}

int64_t dxtLevelBytes(DxtKind kind, uint32_t width, uint32_t height)
{
    // Partial blocks count as whole ones: 5 by 5 takes four blocks, 32 bytes as Dxt1 and 64
    // otherwise.
    const int64_t blocks = int64_t((width + 3) / 4) * int64_t((height + 3) / 4);
    return blocks * (kind == DxtKind::Dxt1 ? 8 : 16);
}

void encodeDxt1Block(const uint8_t rgb[16][3], const bool inside[16], uint8_t out[8])
{
    uint16_t values[16];
    int wide[16][3];
    for (int k = 0; k < 16; ++k) {
        values[k] = to565(rgb[k]);
        widen(values[k], wide[k]);
    }

    // The pair farthest apart; the first pair of the largest distance wins.
    uint16_t end0 = values[0];
    // Stands when no pair is found, as in a 1 by 1 level; position 0 is inside in every block
    // gatherBlock fills.
    uint16_t end1 = values[0];
    // Below any real distance, so a pair of equal colours still sets the ends.
    int best = -1;
    for (int i = 0; i < 16; ++i) {
        if (!inside[i])
            continue;
        for (int j = i + 1; j < 16; ++j) {
            if (!inside[j])
                continue;
            const int dr = wide[i][0] - wide[j][0];
            const int dg = wide[i][1] - wide[j][1];
            const int db = wide[i][2] - wide[j][2];
            const int distance = dr * dr + dg * dg + db * db;
            if (distance > best) {
                end0 = values[i];
                end1 = values[j];
                best = distance;
            }
        }
    }
    // The larger value goes first because that order selects the four-colour palette in a DXT1
    // block; the other order would make index 3 transparent black.
    if (end0 < end1)
        std::swap(end0, end1);

    int c0[3];
    int c1[3];
    widen(end0, c0);
    widen(end1, c1);
    float palette[4][3];
    for (int ch = 0; ch < 3; ++ch) {
        palette[0][ch] = float(c0[ch]);
        palette[1][ch] = float(c1[ch]);
        palette[2][ch] = float(2 * c0[ch] + c1[ch]) * third;
        palette[3][ch] = float(c0[ch] + 2 * c1[ch]) * third;
    }

    uint32_t indices = 0;
    for (int k = 0; k < 16; ++k) {
        if (!inside[k])
            continue;
        uint32_t bestIndex = 0;
        uint32_t bestDistance = 0;
        for (uint32_t e = 0; e < 4; ++e) {
            float sum = 0.0f;
            for (int ch = 0; ch < 3; ++ch) {
                const float d = palette[e][ch] - float(wide[k][ch]);
                sum += d * d;
            }
            // The fraction is dropped before comparing, so sums of 0.4 and 0.9 tie and the lower
            // index stays. When both ends are equal, all pixels inside match entry 0 exactly and
            // index 3 is never written.
            const uint32_t distance = uint32_t(sum);
            if (e == 0 || distance < bestDistance) {
                bestDistance = distance;
                bestIndex = e;
            }
        }
        // Two bits a pixel, the first in the lowest: position 5 fills bits 10 and 11. Positions
        // outside keep index 0.
        indices |= bestIndex << (2 * k);
    }
    putShort(out, end0);
    putShort(out + 2, end1);
    out[4] = uint8_t(indices);
    out[5] = uint8_t(indices >> 8);
    out[6] = uint8_t(indices >> 16);
    out[7] = uint8_t(indices >> 24);
}

// Takes the lowest and highest alpha inside as ends and stores the nearest palette entry for each
// pixel. Ends of 100 and 200 give steps of 120, 140, 160 and 180, the + 2 rounding the division by
// 5 to the nearest. At least one position must be inside, or the ends stay at 255 and 0, in the
// wrong order for this palette.
void encodeDxt5AlphaBlock(const uint8_t alpha[16], const bool inside[16], uint8_t out[8])
{
    int a0 = 255;
    int a1 = 0;
    for (int k = 0; k < 16; ++k)
        if (inside[k]) {
            a0 = std::min<int>(a0, alpha[k]);
            a1 = std::max<int>(a1, alpha[k]);
        }
    // a0 <= a1 selects the six-value palette with 0 and 255 beside it.
    const int palette[8] = {
        a0, a1, (4 * a0 + a1 + 2) / 5, (3 * a0 + 2 * a1 + 2) / 5, (2 * a0 + 3 * a1 + 2) / 5, (a0 + 4 * a1 + 2) / 5,
        0,  255};
    uint64_t bits = 0;
    for (int k = 0; k < 16; ++k) {
        if (!inside[k])
            continue;
        int bestIndex = 0;
        int bestDifference = 256;
        for (int e = 0; e < 8; ++e) {
            const int difference = std::abs(palette[e] - int(alpha[k]));
            if (difference < bestDifference) {
                bestDifference = difference;
                bestIndex = e;
            }
        }
        // Three bits a pixel make 48 bits in all. Position 5 takes bits 15 to 17, across two
        // bytes, so the indices are gathered in one word and split afterwards.
        bits |= uint64_t(bestIndex) << (3 * k);
    }
    out[0] = uint8_t(a0);
    out[1] = uint8_t(a1);
    for (int i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(bits >> (8 * i));
}

void encodeDxtLevel(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t* out)
{
    uint8_t rgb[16][3];
    uint8_t alpha[16];
    bool inside[16];
    for (uint32_t y = 0; y < height; y += 4)
        for (uint32_t x = 0; x < width; x += 4) {
            gatherBlock(pixels, width, height, bytesPerPixel, x, y, rgb, alpha, inside);
            // A DXT5 block holds its alpha half first, so this must run before the colour half;
            // out moves 8 bytes after each.
            if (bytesPerPixel == 4) {
                encodeDxt5AlphaBlock(alpha, inside, out);
                out += 8;
            }
            encodeDxt1Block(rgb, inside, out);
            out += 8;
        }
}
