#pragma once
// Building planes and testing boxes against them: the view planes of the
// camera and the ground plane of projected shadows.

#include "foundation/Geometry.h"

namespace PlaneMath {

// The plane with that normal through point (the normal is used as given).
Plane buildFromVectors(const Vector3& normal, const Vector3& point);
// The plane through a, b and c, its unit normal (b - a) x (c - a): seen from
// the side it points to, the points run counter-clockwise. Points on one
// line give a zero normal.
Plane buildFromPoints(const Vector3& a, const Vector3& b, const Vector3& c);
// True when the whole box lies on the side the normal points to.
bool cullBox(const Plane& plane, const Vector3& min, const Vector3& max);

}
