/*
 * Does the arithmetic of two- and three-part vectors and of quaternions, and reads a Vector2 from
 * text. Angles go in and out in degrees and are turned to radians only around the trigonometric
 * calls. The 2D direction and rotation methods all build on getAngle and setAngle.
 */
#include "foundation/Vector.h"

#include "foundation/Geometry.h"
#include "foundation/Matrix.h"
#include "foundation/TextParser.h"

#include <cmath>

float Vector2::normalize()
{
    float size = length();
    // A zero vector is left as it is, and the returned 0 tells the caller so.
    if (size != 0.0f) {
        float inverse = 1.0f / size;
        x *= inverse;
        y *= inverse;
    }
    return size;
}

float Vector2::getAngle() const
{
    if (x == 0.0f && y == 0.0f)
        return 0.0f;
    float angle = Math::normalizeAngle(Math::radiansToDegrees(std::atan2(y, x)));
    // Brings the upper half turn below zero: 270 becomes -90.
    if (angle > 180.0f)
        angle -= 360.0f;
    return angle;
}

GridDirection Vector2::getDirection() const
{
    GridDirection direction;
    Math::angleToDirection(direction, getAngle());
    return direction;
}

void Vector2::setAngle(float angle)
{
    // The result has length 1; the former length is not kept.
    float radians = Math::degreesToRadians(angle);
    x = std::cos(radians);
    y = std::sin(radians);
}

void Vector2::rotate(float angle)
{
    setAngle(getAngle() + angle);
}

void Vector2::snapToGrid()
{
    const WorldGrid& grid = worldGrid();
    if (grid.cellWidth == 0.0f || grid.cellHeight == 0.0f)
        return;
    float offset = grid.gridOffset;
    // Adding 0.5 before the floor picks the nearest grid line, halves going up. With offset 8 and
    // cell width 16, an x of 25 gives floor(1.5625) = 1 and so 24.
    x = offset + std::floor((x - offset) / grid.cellWidth + 0.5f) * grid.cellWidth;
    y = offset + std::floor((y - offset) / grid.cellHeight + 0.5f) * grid.cellHeight;
}

float Vector3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

float Vector3::normalize()
{
    float size = length();
    if (size != 0.0f) {
        float inverse = 1.0f / size;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
    return size;
}

void Vector3::setCross(const Vector3& a, const Vector3& b)
{
    // Computed into locals so that a or b may be this vector.
    float cx = a.y * b.z - a.z * b.y;
    float cy = a.z * b.x - a.x * b.z;
    float cz = a.x * b.y - a.y * b.x;
    set(cx, cy, cz);
}

void Vector3::setLerp(const Vector3& a, const Vector3& b, float t)
{
    float keep = 1.0f - t;
    set(keep * a.x + t * b.x, keep * a.y + t * b.y, keep * a.z + t * b.z);
}

Quaternion Quaternion::operator*(const Quaternion& b) const
{
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
            w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
}

void Quaternion::setFromMatrix(const Matrix3x3& m)
{
    float trace = m.trace();
    // A positive trace means w is large enough to divide by. The identity has trace 3, so s is 2
    // and w is 1.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        w = s * 0.5f;
        s = 0.5f / s;
        x = (m.m[2][1] - m.m[1][2]) * s;
        y = (m.m[0][2] - m.m[2][0]) * s;
        z = (m.m[1][0] - m.m[0][1]) * s;
        return;
    }
    // Otherwise the largest diagonal entry picks the component to solve first, which keeps the
    // divisor away from zero. A half turn about x has the diagonal 1, -1, -1: i stays 0, s is 2, x
    // is 1 and w is 0.
    int i = 0;
    if (m.m[1][1] > m.m[0][0])
        i = 1;
    if (m.m[2][2] > m.m[i][i])
        i = 2;
    int j = (i + 1) % 3;
    int k = (j + 1) % 3;
    float* component[3] = {&x, &y, &z};
    float s = std::sqrt(m.m[i][i] - (m.m[j][j] + m.m[k][k]) + 1.0f);
    *component[i] = s * 0.5f;
    s = 0.5f / s;
    w = (m.m[k][j] - m.m[j][k]) * s;
    *component[j] = (m.m[j][i] + m.m[i][j]) * s;
    *component[k] = (m.m[k][i] + m.m[i][k]) * s;
}

void Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t)
{
    Quaternion target = b;
    float cosine = a.dot(b);
    // A quaternion and its negative stand for the same rotation, so flipping b takes the shorter
    // way round.
    if (cosine < 0.0f) {
        target = Quaternion(-b.x, -b.y, -b.z, -b.w);
        cosine = -cosine;
    }
    float weightA = 1.0f - t;
    float weightB = t;
    // For nearly equal rotations the sine comes close to zero, so the plain linear weights stay in
    // use instead of dividing by it.
    if (1.0f - cosine > 0.001f) {
        float angle = std::acos(cosine);
        float sine = std::sin(angle);
        weightA = std::sin((1.0f - t) * angle) / sine;
        weightB = std::sin(t * angle) / sine;
    }
    x = weightA * a.x + weightB * target.x;
    y = weightA * a.y + weightB * target.y;
    z = weightA * a.z + weightB * target.z;
    w = weightA * a.w + weightB * target.w;
}

Vector2 parseVector2(TextParser& parser)
{
    Vector2 result;
    // Two separate statements fix the order, x before y; both numbers must stand on the same line.
    result.x = parser.getFloat(false);
    result.y = parser.getFloat(false);
    return result;
}

Vector2 stringToVector2(const String& text)
{
    TextParser parser;
    parser.setBuffer(text.c_str(), text.length(), false);
    return parseVector2(parser);
}
