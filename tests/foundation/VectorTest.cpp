/*
 * Checks vector and quaternion arithmetic against results that can be worked out by hand, and the
 * reading of a Vector2 from text. Values that floats hold exactly are compared exactly; results
 * that pass through sines, cosines or roots get a tolerance. The tests share two helpers and no
 * state, so they can run in any order.
 */
#include "foundation/Vector.h"
#include "foundation/Geometry.h"
#include "foundation/Matrix.h"
#include "foundation/TextParser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares component by component, so q and -q count as different although they are the same
// rotation; a caller that accepts both has to match the sign first. A tolerance of 0 demands
// equality.
void expectQuaternion(const Quaternion& q, float x, float y, float z, float w, float tolerance = 1e-5f)
{
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

// Rotation by angle degrees about a unit axis.
Quaternion axisAngle(float ax, float ay, float az, float angle)
{
    // A quaternion holds half the angle: 90 degrees about z gives sin 45 and cos 45, so (0, 0,
    // 0.7071, 0.7071).
    float half = Math::degreesToRadians(angle) * 0.5f;
    float s = std::sin(half);
    return {ax * s, ay * s, az * s, std::cos(half)};
}

}

TEST(VectorTest, NormalizeReturnsOldLength)
{
    Vector2 v(3, 4);
    EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_FLOAT_EQ(v.length(), 1.0f);

    Vector2 zero;
    // A zero vector has no direction. It must stay as it is and return 0, where dividing by its
    // length would give NaN.
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_EQ(zero, Vector2(0, 0));

    Vector3 w(2, 3, 6);
    EXPECT_FLOAT_EQ(w.normalize(), 7.0f);
    EXPECT_FLOAT_EQ(w.z, 6.0f / 7.0f);
    Vector3 zero3;
    EXPECT_EQ(zero3.normalize(), 0.0f);
    EXPECT_EQ(zero3, Vector3(0, 0, 0));
}

TEST(VectorTest, GetAngleLiesInHalfOpenRange)
{
    struct Case {
        Vector2 v;
        float angle;
    };
    // The range is above -180 up to and including 180, so (-1, 0) gives 180 and (-1, -1) gives
    // -135, not 225. The zero vector reads as 0.
    const Case cases[] = {{{0, 0}, 0},    {{1, 0}, 0},      {{0, 5}, 90}, {{-1, 0}, 180},
                          {{0, -1}, -90}, {{-1, -1}, -135}, {{1, 1}, 45}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.v.getAngle(), c.angle, 1e-4f) << c.v.x << "," << c.v.y;
}

TEST(VectorTest, SetAngleAndRotateGiveUnitVectors)
{
    Vector2 v;
    v.setAngle(90.0f);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);

    // Rotating keeps the heading, not the length.
    Vector2 long3(3, 0);
    long3.rotate(90.0f);
    EXPECT_NEAR(long3.x, 0.0f, 1e-6f);
    EXPECT_NEAR(long3.y, 1.0f, 1e-6f);

    Vector2 back(0, -2);
    // Heading -90 turned by -90 is -180, so the unit result is (-1, 0), and the length 2 is lost.
    back.rotate(-90.0f);
    EXPECT_NEAR(back.x, -1.0f, 1e-6f);
    EXPECT_NEAR(back.y, 0.0f, 1e-6f);
}

TEST(VectorTest, CrossAndLerp)
{
    Vector3 c;
    c.setCross(Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_EQ(c, Vector3(0, 0, 1));
    // 3*7 - 4*6 = -3, 4*5 - 2*7 = 6, 2*6 - 3*5 = -3.
    c.setCross(Vector3(2, 3, 4), Vector3(5, 6, 7));
    EXPECT_EQ(c, Vector3(-3, 6, -3));
    // The result may be one of the operands.
    Vector3 a(0, 1, 0);
    // All three parts must be computed before one is stored. With x already overwritten by 1, y
    // would come out as 0*0 - 1*1 = -1 instead of 0.
    a.setCross(a, Vector3(0, 0, 1));
    EXPECT_EQ(a, Vector3(1, 0, 0));

    Vector3 l;
    // A quarter of the way: 0 + 2.5, 10 + 2.5 and -4 + 2. These are exact in binary, so plain
    // equality works.
    l.setLerp(Vector3(0, 10, -4), Vector3(10, 20, 4), 0.25f);
    EXPECT_EQ(l, Vector3(2.5f, 12.5f, -2));

    Vector4 point;
    point.setPoint(Vector3(1, 2, 3));
    EXPECT_EQ(point, Vector4(1, 2, 3, 1));
}

TEST(VectorTest, QuaternionProductComposesRotations)
{
    Quaternion quarterZ = axisAngle(0, 0, 1, 90);
    Quaternion half = quarterZ * quarterZ;
    expectQuaternion(half, 0, 0, 1, 0);

    // i * j = k, j * i = -k.
    expectQuaternion(Quaternion(1, 0, 0, 0) * Quaternion(0, 1, 0, 0), 0, 0, 1, 0);
    expectQuaternion(Quaternion(0, 1, 0, 0) * Quaternion(1, 0, 0, 0), 0, 0, -1, 0);
    // A default quaternion is the identity, so the product is the other factor.
    expectQuaternion(Quaternion() * quarterZ, quarterZ.x, quarterZ.y, quarterZ.z, quarterZ.w);
}

TEST(VectorTest, QuaternionFromMatrixRoundTrips)
{
    // Each branch of the conversion: positive trace, and the largest diagonal
    // element at 0, 1 and 2 (half turns about x, y and z).
    const Quaternion rotations[] = {
        axisAngle(0, 0, 1, 30),
        axisAngle(1, 0, 0, 180),
        axisAngle(0, 1, 0, 180),
        axisAngle(0, 0, 1, 180),
        axisAngle(0.48f, 0.6f, 0.64f, 170),
    };
    // The last rotation has trace 1 + 2 cos 170, about -0.97, so it takes a diagonal branch with
    // no component zero, unlike the half turns. The round trip shows that both conversions agree
    // with each other, not which way they turn.
    for (const Quaternion& q : rotations) {
        Matrix3x3 m;
        m.setFromQuaternion(q);
        // Filled with 9 so that a component the conversion fails to set shows up.
        Quaternion back(9, 9, 9, 9);
        back.setFromMatrix(m);
        // q and -q are the same rotation.
        float sign = back.dot(q) < 0.0f ? -1.0f : 1.0f;
        expectQuaternion(back, sign * q.x, sign * q.y, sign * q.z, sign * q.w);
    }
}

TEST(VectorTest, Slerp)
{
    Quaternion a = axisAngle(0, 0, 1, 0);
    Quaternion b = axisAngle(0, 0, 1, 90);
    Quaternion mid;
    mid.slerp(a, b, 0.5f);
    Quaternion expected = axisAngle(0, 0, 1, 45);
    expectQuaternion(mid, expected.x, expected.y, expected.z, expected.w);

    // The same quaternion: linear weights give it back unchanged.
    Quaternion same;
    // The angle between the ends is 0, so the usual weights would divide by sin 0. The tolerance
    // of 0 in the check allows no rounding drift.
    same.slerp(b, b, 0.5f);
    expectQuaternion(same, b.x, b.y, b.z, b.w, 0.0f);

    // The negated end is the same rotation: the short way is taken.
    Quaternion negated(-b.x, -b.y, -b.z, -b.w);
    Quaternion viaNegated;
    // The dot product with a is negative, about -0.71. Without flipping one end, the half-way
    // point would be a turn of -135 degrees instead of 45.
    viaNegated.slerp(a, negated, 0.5f);
    expectQuaternion(viaNegated, expected.x, expected.y, expected.z, expected.w);

    Quaternion end;
    end.slerp(a, b, 1.0f);
    expectQuaternion(end, b.x, b.y, b.z, b.w);
}

TEST(VectorTest, ParseVector2ReadsOneLine)
{
    String text = "1.5 -2\n3 4";
    TextParser parser;
    parser.setBuffer(text.c_str(), text.length(), false);
    // Stops at the line end; the next read, told to cross lines, starts with the 3.
    EXPECT_EQ(parseVector2(parser), Vector2(1.5f, -2.0f));
    EXPECT_EQ(parser.getFloat(true), 3.0f);

    // One number on the line: y is 0 and the next line stays unread.
    String single = "7\n8 9";
    parser.setBuffer(single.c_str(), single.length(), false);
    EXPECT_EQ(parseVector2(parser), Vector2(7.0f, 0.0f));
    EXPECT_EQ(parser.getFloat(true), 8.0f);

    EXPECT_EQ(stringToVector2("0.25 0.75"), Vector2(0.25f, 0.75f));
    EXPECT_EQ(stringToVector2(""), Vector2(0.0f, 0.0f));
    // A word reads as 0 but still uses up its place, so 2 becomes y and not x.
    EXPECT_EQ(stringToVector2("abc 2"), Vector2(0.0f, 2.0f));
}
