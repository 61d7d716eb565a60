/*
 * Builds the bytes of small texture files and single DXT blocks in memory, so that tests can hand
 * them to the readers or write them to disk. Two little-endian helpers append the numbers, the
 * block builders use them, and the ".ctx" builder repeats those blocks through its levels. The
 * file builders write a header from their arguments and then a predictable body, without checking
 * that the values make sense, so malformed files can be made as well.
 */
#pragma once
// Texture files built in memory for the texture tests.

#include <cstdint>
#include <string>
#include <vector>

namespace texturetest {

// The pointer leads into the string's own storage, so the string must outlive it and stay
// unchanged meanwhile.
inline const uint8_t* bytesOf(const std::string& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

// Lowest byte first on any host: 256 becomes 0, 1, 0, 0.
inline void putWord(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

inline void putShort(std::string& out, uint16_t value)
{
    out.push_back(char(value & 0xff));
    out.push_back(char(value >> 8));
}

// Two index bits a pixel, pixel 0 in the lowest. The order of c0 and c1 matters: DXT1 has four
// opaque colours when c0 is greater, otherwise three and a transparent one.
inline std::vector<uint8_t> dxt1Block(uint16_t c0, uint16_t c1, uint32_t indices)
{
    std::string b;
    putShort(b, c0);
    putShort(b, c1);
    putWord(b, indices);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Rows 0 and 1 carry the given alpha word; the colour block is one colour.
inline std::vector<uint8_t> dxt3Block(uint16_t alphaRow, uint16_t color)
{
    std::string b;
    // One word for each of the four rows, four bits a pixel.
    for (int r = 0; r < 4; ++r)
        putShort(b, alphaRow);
    putShort(b, color);
    putShort(b, color);
    putWord(b, 0);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Every pixel takes alpha index 'index'.
inline std::vector<uint8_t> dxt5Block(uint8_t a0, uint8_t a1, int index, uint16_t color)
{
    std::string b;
    b.push_back(char(a0));
    b.push_back(char(a1));
    uint64_t bits = 0;
    // Sixteen 3-bit indices fill 48 bits, the six bytes written below. The mask keeps a larger
    // index from spilling into the next pixel. Index 1 gives 0x49 as the first byte.
    for (int k = 0; k < 16; ++k)
        bits |= uint64_t(index & 7) << (3 * k);
    for (int i = 0; i < 6; ++i)
        b.push_back(char(bits >> (8 * i)));
    putShort(b, color);
    putShort(b, color);
    putWord(b, 0);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Every block red at both ends (opaque for DXT5 and DXT3); the tail of a
// square texture holds bytes counting up from 0.
inline std::string ctxFile(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t levels,
                           const std::string& fourCC)
{
    std::string out;
    // Height comes before width here, the reverse of rtxFile.
    putWord(out, height);
    putWord(out, width);
    putWord(out, bytesPerPixel);
    putWord(out, levels);
    out += fourCC.substr(0, 4);
    const bool dxt1 = fourCC == "DXT1";
    // A zero side writes no blocks; the clamp to 1 below would otherwise turn it into a real
    // level.
    for (uint32_t i = 0; i < levels && width > 0 && height > 0; ++i) {
        const uint32_t w = std::max<uint32_t>(1, width >> i);
        const uint32_t h = std::max<uint32_t>(1, height >> i);
        // Sides round up to whole 4 x 4 blocks: a 2 x 2 level still takes one block, a 64 x 64
        // level 16 * 16 = 256.
        for (uint32_t b = 0; b < (w + 3) / 4 * ((h + 3) / 4); ++b) {
            const std::vector<uint8_t> block = dxt1               ? dxt1Block(0xF800, 0xF800, 0)
                                               : fourCC == "DXT3" ? dxt3Block(0xFFFF, 0xF800)
                                                                  : dxt5Block(255, 255, 0, 0xF800);
            out.append(block.begin(), block.end());
        }
    }
    if (width == height && levels > 0) {
        // The pixels of the last levels, three at most: 1, 4 + 1 or 16 + 4 + 1.
        const uint32_t pixels = levels == 1 ? 1 : levels == 2 ? 5 : 21;
        for (uint32_t i = 0; i < pixels * bytesPerPixel; ++i)
            out.push_back(char(i));
    }
    return out;
}

// Pixel bytes count up (mod 256) through the whole chain.
inline std::string rtxFile(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t levels)
{
    std::string out;
    putWord(out, width);
    putWord(out, height);
    putWord(out, bytesPerPixel);
    putWord(out, levels);
    uint32_t n = 0;
    // A 4 x 2 image of 3 bytes a pixel and 3 levels gives 24 + 6 + 3 bytes after the 16-byte
    // header.
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t w = std::max<uint32_t>(1, width >> i);
        const uint32_t h = std::max<uint32_t>(1, height >> i);
        for (uint32_t b = 0; b < w * h * bytesPerPixel; ++b)
            out.push_back(char(n++));
    }
    return out;
}

// The body length is pixelBytes whatever the sizes say, so a file cut short is made by passing
// less.
inline std::string tgaFile(int imageType, int colorMapType, int bitsPerPixel, int width, int height, int pixelBytes,
                           const std::vector<uint8_t>& pixels = {})
{
    std::string out;
    out.push_back(0);
    out.push_back(char(colorMapType));
    out.push_back(char(imageType));
    putShort(out, 0);
    putShort(out, 0);
    out.push_back(0);
    putShort(out, 0);
    putShort(out, 0);
    // Through int16_t a negative size keeps its bit pattern: -1 is stored as 0xFF 0xFF.
    putShort(out, uint16_t(int16_t(width)));
    putShort(out, uint16_t(int16_t(height)));
    out.push_back(char(bitsPerPixel));
    out.push_back(0);
    // Bytes past the end of the given pixels count up by position instead.
    for (int i = 0; i < pixelBytes; ++i)
        out.push_back(char(size_t(i) < pixels.size() ? pixels[size_t(i)] : uint8_t(i)));
    return out;
}

}
