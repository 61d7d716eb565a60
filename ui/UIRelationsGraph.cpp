/*
 * Pure functions that turn counts, values and covenant numbers into points and colours. They keep
 * no state, so any call order works, and degenerate input such as an empty range still gives a
 * usable result.
 */
#include "ui/UIRelationsGraph.h"

#include <algorithm>
#include <cmath>

namespace relations_graph {

Array<int> samplePoints(int snapshotCount)
{
    Array<int> points;
    const int segments = std::min(std::max(snapshotCount, 0), maxSegments);
    if (segments == 0)
        return points;
    // Spread over the history, leaving room for the current values at the end.
    const int step = snapshotCount / (segments + 1);
    // With 100 snapshots the step is 100 / 21 = 4, so the points read 0, 4, up to 76, then the
    // current values.
    for (int g = 0; g < segments; ++g)
        points.push_back(g * step);
    points.push_back(currentValues);
    return points;
}

Vector2 point(int g, int segments, float value, float low, float high)
{
    const float lo = std::min(low, 0.0f);
    // Screen y grows downwards, hence the flip: value 50 in 0..200 gives 0.75, so y is 310.
    const float f = high > 0.0f && high != lo ? 1.0f - (value - lo) / (high - lo) : 1.0f;
    const float x = segments > 0 ? left + float(g) / float(segments) * width : left;
    return Vector2(x, top + f * height);
}

int circlePlace(int index, int playerIndex)
{
    if (playerIndex < 0)
        return index;
    if (index == playerIndex)
        return 0;
    return index < playerIndex ? index + 1 : index;
}

Vector2 circlePosition(int place, int count, const Vector2& centre, float radius)
{
    if (count <= 0)
        return centre;
    // Places run counter-clockwise: of four, place 1 lies at -180 degrees, left of the centre.
    const double degrees = -360.0 / count * place - 90.0;
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    return Vector2(centre.x + radius * float(std::cos(radians)), centre.y + radius * float(std::sin(radians)));
}

Vector3 relationColor(float relation, float minRelation, float maxRelation)
{
    if (relation >= maxRelation)
        return Vector3(0.0f, 1.0f, 0.0f);
    if (relation <= minRelation)
        return Vector3(1.0f, 0.0f, 0.0f);
    const float span = maxRelation - minRelation;
    return Vector3((maxRelation - relation) / span, (relation - minRelation) / span, 0.0f);
}

}  // namespace relations_graph
