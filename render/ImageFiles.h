#pragma once
// JPEG and PNG images read into 8-bit RGB pixels, rows bottom-up (the first
// row in memory is the bottom of the picture), as the splash images and the
// texture tools take them. A damaged or hostile file gives no image and a
// log line: the libraries' errors return to the caller, and sizes past
// 16384 pixels a side are refused before anything is allocated.

#include <cstdint>
#include <memory>

#include "foundation/String.h"

struct RgbImage {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
};

// Reads the named file in the folder kind. False, with nothing set, when the
// file does not open or does not decode.
bool readJpeg(const String& path, int folderKind, RgbImage& image);
bool readPng(const String& path, int folderKind, RgbImage& image);

// The same from bytes in memory.
bool decodeJpeg(const uint8_t* bytes, size_t size, RgbImage& image);
bool decodePng(const uint8_t* bytes, size_t size, RgbImage& image);
