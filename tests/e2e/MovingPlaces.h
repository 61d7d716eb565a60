#pragma once
// Where something moved in the view between two pictures of the window, as
// a player's eye finds a creature or another player that walks.

#include <algorithm>
#include <vector>

#include "tests/e2e/PictureCompare.h"

namespace quellmoor_test {

// A point of the 640 by 480 interface space.
struct Point {
    double x = 0.0, y = 0.0;
};

// The player's own figure at the view's centre, which moves as it stands (interface space).
constexpr int playerLeft = 292, playerRight = 348, playerTop = 180, playerBottom = 252;

// What moved in the view between two pictures, apart from the player's own
// figure and the pointer's resting place: the middle of each patch of
// change, largest first, in interface space. Sampled every fourth pixel in
// cells of eight samples a side. share: the share of samples that changed
// (most of them while the view follows a walking player).
template <class Window>
std::vector<Point> movingPlaces(const Window& a, const Window& b, double& share)
{
    int samples = 0, changedSamples = 0;
    constexpr int step = 4, cell = 8;
    const int columns = a.width / (step * cell) + 1, rows = a.height * 410 / 480 / (step * cell) + 1;
    std::vector<int> changed(size_t(columns * rows), 0);
    std::vector<double> sumX(changed.size(), 0.0), sumY(changed.size(), 0.0);
    // By night creatures are dark on dark ground: a smaller step counts.
    double brightness = 0.0;
    int counted = 0;
    for (int y = 0; y < a.height * 410 / 480; y += 4 * step)
        for (int x = 0; x < a.width; x += 4 * step, ++counted)
            brightness += largestChannelDifference(b.at(x, y), 0);
    const int threshold = counted > 0 && brightness / counted < 60.0 ? 14 : 24;
    for (int y = 0; y < a.height * 410 / 480; y += step)
        for (int x = 0; x < a.width; x += step) {
            const double uiX = x * 640.0 / a.width, uiY = y * 480.0 / a.height;
            if ((uiX >= playerLeft && uiX <= playerRight && uiY >= playerTop && uiY <= playerBottom) ||
                (uiX >= 600 && uiY >= 80 && uiY <= 140))
                continue;
            ++samples;
            if (largestChannelDifference(a.at(x, y), b.at(x, y)) <= threshold)
                continue;
            ++changedSamples;
            const size_t at = size_t(y / (step * cell) * columns + x / (step * cell));
            ++changed[at];
            sumX[at] += uiX;
            sumY[at] += uiY;
        }
    share = samples > 0 ? double(changedSamples) / samples : 0.0;
    // Cells with a few changed samples, joined to their neighbours.
    std::vector<int> patch(changed.size(), -1);
    struct Patch {
        int samples = 0;
        double x = 0.0, y = 0.0;
    };
    std::vector<Patch> patches;
    for (size_t start = 0; start < changed.size(); ++start) {
        if (changed[start] < 3 || patch[start] >= 0)
            continue;
        Patch found;
        std::vector<size_t> open{start};
        patch[start] = int(patches.size());
        while (!open.empty()) {
            const size_t at = open.back();
            open.pop_back();
            found.samples += changed[at];
            found.x += sumX[at];
            found.y += sumY[at];
            const int cx = int(at) % columns, cy = int(at) / columns;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= columns || ny >= rows)
                        continue;
                    const size_t next = size_t(ny * columns + nx);
                    if (changed[next] >= 3 && patch[next] < 0) {
                        patch[next] = int(patches.size());
                        open.push_back(next);
                    }
                }
        }
        patches.push_back(found);
    }
    std::sort(patches.begin(), patches.end(), [](const Patch& p, const Patch& q) { return p.samples > q.samples; });
    std::vector<Point> places;
    for (const Patch& p : patches)
        places.push_back(Point{p.x / p.samples, p.y / p.samples});
    return places;
}

}  // namespace quellmoor_test
