// Casting the line-of-sight grids.

#include "client/VisibilityGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace visibility_grid {

namespace {

// A blocker seen from the grid's centre, in the centre level's frame.
struct RayBlocker {
    // The offset is in world units, not cells, to match the segment ends that castRay builds.
    Vector2 offset;
    float radiusSquared = 0.0f;
};

// Distance squared from p to the segment from the origin to end.
float distanceSquaredToSegment(const Vector2& p, const Vector2& end)
{
    // A segment of zero length skips the division and measures from the origin. For p (3, 4) and
    // end (6, 0), t is 18 / 36 = 0.5, the nearest point is (3, 0) and the result is 16.
    const float lengthSquared = end.x * end.x + end.y * end.y;
    float t = lengthSquared > 0.0f ? (p.x * end.x + p.y * end.y) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = p.x - end.x * t;
    const float dy = p.y - end.y * t;
    return dx * dx + dy * dy;
}

// Walks outward one step at a time and only ever sets cells, so rays may cross the same cell in
// any order. nearRay is scratch space lent by castRays to save an allocation per ray; its pointers
// reach into blockers, which must stay unchanged meanwhile.
void castRay(const Position& centre, float gridSize, int bx, int by, const Array<RayBlocker>& blockers,
             const CellTest& blocked, int margin, Array<bool>& strict, Array<bool>& lenient,
             Array<const RayBlocker*>& nearRay)
{
    // m is the distance along the longer axis, so that axis moves exactly one cell per step and
    // none is skipped. Towards (48, 36), m is 24 and the step is (1, 0.5); step 10 lands on (34,
    // 29), which is cell 29 x 49 + 34 = 1455.
    const int m = std::max(std::abs(bx - centreCell), std::abs(by - centreCell));
    if (m == 0)
        return;
    const float stepX = float(bx - centreCell) / float(m);
    const float stepY = float(by - centreCell) / float(m);
    // Every segment of this ray lies on one line: a blocker farther from
    // that line than its radius, or behind the centre by more, never stops it.
    const float length = std::sqrt(stepX * stepX + stepY * stepY);
    const float ux = stepX / length;
    const float uy = stepY / length;
    const float reach = float(m) * length * gridSize;
    nearRay.clear();
    for (const RayBlocker& b : blockers) {
        const float along = b.offset.x * ux + b.offset.y * uy;
        const float across = b.offset.x * uy - b.offset.y * ux;
        if (across * across >= b.radiusSquared)
            continue;
        // A blocker past the ray's end matters only if its circle extends back over that end. The
        // sign is checked before squaring, which would lose it.
        if ((along < 0.0f && along * along >= b.radiusSquared) ||
            (along > reach && (along - reach) * (along - reach) >= b.radiusSquared))
            continue;
        nearRay.push_back(&b);
    }

    bool isBlocked = false;
    int shadowed = 0;
    for (int i = 1; i <= m; ++i) {
        const float fx = float(centreCell) + stepX * float(i);
        const float fy = float(centreCell) + stepY * float(i);
        // Until the ray is stopped, each step asks the world about its own point only, but tests
        // the blockers against the whole segment from the centre, so a small blocker between two
        // steps is still found. An empty blocked function stops nothing.
        if (!isBlocked) {
            const Vector2 end((fx - float(centreCell)) * gridSize, (fy - float(centreCell)) * gridSize);
            isBlocked = blocked && blocked(centre + end);
            for (size_t k = 0; !isBlocked && k < nearRay.size(); ++k)
                isBlocked = distanceSquaredToSegment(nearRay[k]->offset, end) < nearRay[k]->radiusSquared;
            // The blocking step itself stays lit.
            continue;
        }
        // Rounds to the nearest cell with halves going up, as test does, so both agree on which
        // cell a place belongs to.
        const int column = int(std::floor(fx + 0.5f));
        const int row = int(std::floor(fy + 0.5f));
        if (column < 0 || column >= side || row < 0 || row >= side)
            continue;
        const size_t cell = size_t(row * side + column);
        strict[cell] = true;
        // Only cells on the grid are counted. With a margin of 1 and a ray stopped at step 5, step
        // 6 is set in strict alone and step 7 onward in both.
        if (++shadowed > margin)
            lenient[cell] = true;
    }
}

void castRays(const Position& centre, float gridSize, int x0, int y0, int x1, int y1, const Array<RayBlocker>& blockers,
              const CellTest& blocked, int margin, Array<bool>& strict, Array<bool>& lenient)
{
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    if (n == 0)
        return;
    // Whole-number steps reach the far end exactly for horizontal, vertical and 45 degree lines.
    const int stepX = (x1 - x0) / n;
    const int stepY = (y1 - y0) / n;
    Array<const RayBlocker*> nearRay;
    nearRay.reserve(blockers.size());
    for (int i = 0; i <= n; ++i)
        castRay(centre, gridSize, x0 + i * stepX, y0 + i * stepY, blockers, blocked, margin, strict, lenient, nearRay);
}

Array<RayBlocker> seenFrom(const Position& centre, const Array<SightBlocker>& blockers)
{
    Array<RayBlocker> seen;
    seen.reserve(blockers.size());
    for (const SightBlocker& b : blockers) {
        // centre - b converts b into the centre's level.
        const Vector2 back = centre - b.position;
        seen.push_back(RayBlocker{Vector2(-back.x, -back.y), b.radius * b.radius});
    }
    return seen;
}

}  // namespace

void castLine(const Position& centre, float gridSize, int x0, int y0, int x1, int y1,
              const Array<SightBlocker>& blockers, const CellTest& blocked, int margin, Array<bool>& strict,
              Array<bool>& lenient)
{
    // Clears a grid only when its size is wrong, so shadows from earlier calls stay and several
    // lines add up.
    if (strict.size() != size_t(cellCount))
        strict.assign(size_t(cellCount), false);
    if (lenient.size() != size_t(cellCount))
        lenient.assign(size_t(cellCount), false);
    castRays(centre, gridSize, x0, y0, x1, y1, seenFrom(centre, blockers), blocked, margin, strict, lenient);
}

void build(const Position& centre, float gridSize, const Array<SightBlocker>& blockers, const CellTest& blocked,
           Array<bool>& strict, Array<bool>& lenient)
{
    strict.assign(size_t(cellCount), false);
    lenient.assign(size_t(cellCount), false);
    const Array<RayBlocker> seen = seenFrom(centre, blockers);
    const int last = side - 1;
    // The two full rows already hold the corners, so the side columns run from row 47 to row 1: 49
    // + 47 + 47 + 49 = 192 rays, one for each border cell.
    castRays(centre, gridSize, 0, last, last, last, seen, blocked, 1, strict, lenient);
    castRays(centre, gridSize, 0, last - 1, 0, 1, seen, blocked, 1, strict, lenient);
    castRays(centre, gridSize, last, last - 1, last, 1, seen, blocked, 1, strict, lenient);
    castRays(centre, gridSize, 0, 0, last, 0, seen, blocked, 1, strict, lenient);
}

bool test(const Position& position, const Array<bool>& grid, const Position& centre, float gridSize)
{
    if (grid.size() != size_t(cellCount) || gridSize <= 0.0f)
        return false;
    const Vector2 d = position - centre;
    // With a gridSize of 2 and d.x of 4.5, this is 2.25 + 24.5 = 26.75, so column 26.
    const float fx = std::floor(d.x / gridSize + float(centreCell) + 0.5f);
    const float fy = std::floor(d.y / gridSize + float(centreCell) + 0.5f);
    // Two cells or more beyond the edge: no cell of the block is on the grid.
    if (!(fx >= -1.0f && fx <= float(side) && fy >= -1.0f && fy <= float(side)))
        return false;
    // The conversion must follow the range check, since a huge or NaN float has no defined int
    // value. Column and row can still be -1 or 49 here; the loop bounds then cut the block down to
    // the cells along the edge.
    const int column = int(fx);
    const int row = int(fy);
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, side - 1); ++r)
        for (int c = std::max(column - 1, 0); c <= std::min(column + 1, side - 1); ++c)
            if (!grid[size_t(r * side + c)])
                return true;
    return false;
}

}  // namespace visibility_grid
