#pragma once
// The geometry of the covenant relations page: where each covenant's crest
// stands on the circle, the colour of a relation line, and which recorded
// history snapshots the power and influence graphs read for their points.

#include "foundation/Containers.h"
#include "foundation/Vector.h"

namespace relations_graph {

// A graph line has at most this many segments, however long the history.
inline constexpr int maxSegments = 20;
// The graph's box in UI units.
inline constexpr float left = 100.0f, top = 100.0f, width = 440.0f, height = 280.0f;
// A point that reads the covenants' current values instead of a snapshot.
inline constexpr int currentValues = -1;

// The snapshot each point of a covenant's line reads, from the first point to
// the last, which reads the current values; empty without snapshots.
Array<int> samplePoints(int snapshotCount);
// Point g of a line of `segments` segments for a value, within the range low..high.
Vector2 point(int g, int segments, float value, float low, float high);

// The player's covenant stands at place 0, straight above the centre; the
// others keep their order around it. Without a player covenant (-1) each
// covenant takes its own index.
int circlePlace(int index, int playerIndex);
Vector2 circlePosition(int place, int count, const Vector2& centre, float radius);
// Green at or above the top of the colouring range, red at or below its
// bottom, blended between.
Vector3 relationColor(float relation, float minRelation, float maxRelation);

}  // namespace relations_graph
