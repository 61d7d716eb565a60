#pragma once
// How far a picture of the world view may stray from its reference: the mean
// channel difference and the share of differing pixels stay low where
// llvmpipe and the townspeople's wandering move a few pixels, and a quarter
// of the view changed does not pass (LightAndSightTest checks that).

#include <limits>

#include "tests/e2e/PictureCompare.h"

namespace quellmoor_test {

inline const Tolerance worldViewTolerance{8.0, 0.04, std::numeric_limits<int>::max(), 16, 8.0};

}  // namespace quellmoor_test
