#pragma once
// The software S3TC encoder of the texture tools. Every block takes the two
// colours of its pixels that lie farthest apart as its end points (all pairs
// are tried; sixteen pixels make 120 pairs, cheap next to the rest of a
// build) and never uses DXT1's transparent mode, so the decoder of
// TextureFiles.h reads the blocks back in four-colour mode.

#include <cstdint>

#include "render/TextureFiles.h"

// Bytes the blocks of a w x h level take.
int64_t dxtLevelBytes(DxtKind kind, uint32_t width, uint32_t height);

// Encodes one level of w x h pixels of 3 (DXT1) or 4 (DXT5) bytes, red,
// green, blue (alpha), rows in order; writes dxtLevelBytes bytes to out.
// Blocks at the right and bottom edges of a level narrower than four pixels
// encode only their inside pixels; the indices of the others are 0.
void encodeDxtLevel(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t* out);

// One block from up to sixteen pixels at positions 4 r + c: inside marks
// which positions are inside. Exposed for the tests of the palette rules.
void encodeDxt1Block(const uint8_t rgb[16][3], const bool inside[16], uint8_t out[8]);
void encodeDxt5AlphaBlock(const uint8_t alpha[16], const bool inside[16], uint8_t out[8]);
