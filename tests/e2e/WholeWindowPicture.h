#pragma once
// The black-box tests' loose comparison of a whole window picture with its
// reference. A new world differs from run to run (its hour tints the light,
// a walk ends on other cobbles), so the picture is scaled down to blocks of
// 40 pixels, larger than the cobbles, and each channel of the view scaled to
// the mean of the reference's view; the interface bar below it stays as it
// is. What must not pass is a picture with a part of it gone: a quarter of
// the window black, grey or white fails (LightAndSightTest checks that).

#include <algorithm>
#include <limits>

#include "tests/e2e/PictureCompare.h"

namespace quellmoor_test {

inline Picture evenedOut(const Picture& picture, const Picture& reference)
{
    Picture small = scaleDown(picture, 40);
    if (small.width != reference.width || small.height != reference.height)
        return small;
    const size_t viewPixels = size_t(small.width) * size_t(small.height * 410 / 480);
    for (int shift : {16, 8, 0}) {
        double mine = 0.0, theirs = 0.0;
        for (size_t i = 0; i < viewPixels; ++i) {
            mine += double(small.rgb[i] >> shift & 0xffu);
            theirs += double(reference.rgb[i] >> shift & 0xffu);
        }
        const double factor = mine > 0.0 ? theirs / mine : 1.0;
        for (size_t i = 0; i < viewPixels; ++i) {
            uint32_t& value = small.rgb[i];
            const uint32_t channel = uint32_t(std::clamp(double(value >> shift & 0xffu) * factor, 0.0, 255.0));
            value = (value & ~(0xffu << shift)) | channel << shift;
        }
    }
    return small;
}

inline const Tolerance wholeWindowTolerance{16.0, 1.0, std::numeric_limits<int>::max(), 16, 8.0};

// The view above the interface bar, in blocks of 5 x 5 scaled pixels (200
// pixels of the window a side): at most one of them far off. A painted
// quarter covers two or more whatever its colour, while the mean alone let a
// black quarter of a dark town through; fresh towns stay near 10.
inline const Tolerance viewBlockTolerance{255.0, 1.0, 1, 5, 20.0};

inline Picture viewOf(const Picture& small)
{
    return crop(small, 0, 0, small.width, small.height * 410 / 480);
}

// Both measures of an evened-out picture against its reference.
inline bool wholeWindowMatches(const Picture& evened, const Picture& reference, PictureDifference& whole,
                               PictureDifference& view)
{
    whole = comparePictures(evened, reference, wholeWindowTolerance);
    view = comparePictures(viewOf(evened), viewOf(reference), viewBlockTolerance);
    return withinTolerance(whole, wholeWindowTolerance) && withinTolerance(view, viewBlockTolerance);
}

}  // namespace quellmoor_test
