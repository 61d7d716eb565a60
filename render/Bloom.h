#pragma once
// The bloom pass: the frame is copied into a texture, drawn small into a
// square power-of-two corner of the framebuffer, darkened by multiplying it
// with itself, blurred there in two separable passes, and added back over
// the frame. GraphicsSystem::drawBloom (Bloom.cpp) runs it; the sums it
// uses are here so that they can be checked on their own.

#include "foundation/Containers.h"

// The smallest power of two not below value (1 for values below 1).
int nextPowerOfTwo(int value);

struct BloomTap {
    int offset = 0;
    float weight = 0.0f;
};

// The taps of one blur pass, offsets -taps..taps in order: weight
// intensity / (2 taps + 1) x (1 - offset^2 / taps^2), leaving out weights
// below 0.01. No taps for taps below 1.
Array<BloomTap> bloomBlurTaps(int taps, float intensity);

// The rows under a pixel, in a view that many rows high, whose colours the
// bloom adds to it: the small square's filtering on the way down, the blur
// down the picture (taps of distance rows each) and the filtering on the way
// back. A few rows more than the exact reach, never fewer.
int bloomReachRows(int viewHeight, int textureSize, int blurTaps, float blurDistance);
