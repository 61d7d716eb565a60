#pragma once
// The game's own cursor images as the files hold them, and how much of one
// a picture of the window shows where the pointer stands: the game draws
// its pointer, so a picture taken from outside shows which one it chose.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/PictureCompare.h"
#include "tests/e2e/ProgramRun.h"

namespace quellmoor_test {

// A 32-bit uncompressed image file, stored from the bottom row up.
struct CursorImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // top row first

    uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
    bool solid(int x, int y) const { return (at(x, y) >> 24) == 0xff; }
};

inline bool readCursorImage(const std::string& path, CursorImage& image)
{
    const std::string data = readProgramFile(path);
    if (data.size() < 18 || data[2] != 2 || uint8_t(data[16]) != 32)
        return false;
    image.width = uint8_t(data[12]) | uint8_t(data[13]) << 8;
    image.height = uint8_t(data[14]) | uint8_t(data[15]) << 8;
    const size_t start = 18 + uint8_t(data[0]);
    if (data.size() < start + size_t(image.width) * size_t(image.height) * 4)
        return false;
    image.argb.assign(size_t(image.width) * size_t(image.height), 0);
    for (int row = 0; row < image.height; ++row)
        for (int x = 0; x < image.width; ++x) {
            const size_t at = start + (size_t(row) * size_t(image.width) + size_t(x)) * 4;
            const uint32_t b = uint8_t(data[at]), g = uint8_t(data[at + 1]), r = uint8_t(data[at + 2]),
                           a = uint8_t(data[at + 3]);
            image.argb[size_t(image.height - 1 - row) * size_t(image.width) + size_t(x)] = a << 24 | r << 16 | g << 8 |
                                                                                           b;
        }
    return true;
}

// The share of the image's inner pixels (solid, with solid neighbours of
// nearly the same colour, so scaling does not blur them) that the window
// shows in their colour when the image stands at (left, top) of the
// 640 by 480 interface space, 32 units on a side. Any picture with a
// width, a height and at(x, y) will do.
template <class Window>
float shownShare(const Window& window, const CursorImage& image, int left, int top)
{
    const float sx = float(window.width) / 640.0f;
    const float sy = float(window.height) / 480.0f;
    const float unit = 32.0f / float(image.width);
    int inner = 0;
    int shown = 0;
    for (int y = 1; y + 1 < image.height; ++y)
        for (int x = 1; x + 1 < image.width; ++x) {
            bool even = true;
            for (int dy = -1; dy <= 1 && even; ++dy)
                for (int dx = -1; dx <= 1 && even; ++dx)
                    even = image.solid(x + dx, y + dy) && largestChannelDifference(image.at(x + dx, y + dy) & 0xffffff,
                                                                                   image.at(x, y) & 0xffffff) < 24;
            if (!even)
                continue;
            const int wx = int((float(left) + (float(x) + 0.5f) * unit) * sx);
            const int wy = int((float(top) + (float(y) + 0.5f) * unit) * sy);
            if (wx < 0 || wy < 0 || wx >= window.width || wy >= window.height)
                continue;
            ++inner;
            shown += largestChannelDifference(window.at(wx, wy), image.at(x, y) & 0xffffff) < pixelThreshold;
        }
    return inner > 0 ? float(shown) / float(inner) : 0.0f;
}

}  // namespace quellmoor_test
