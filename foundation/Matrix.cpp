/*
 * Does the arithmetic for 3x3 and 4x4 float matrices indexed as m[row][column]. The two sizes
 * treat vectors differently: a 3x3 matrix multiplies a column vector on its right, while a 4x4
 * matrix multiplies a row vector on its left, even though both are written matrix * vector.
 * Rotations from setFromQuaternion follow the 3x3 convention, so they must be transposed before
 * they go into a 4x4 matrix. Setters and transposes change the matrix in place; products and the
 * inverse return a new one.
 */
#include "foundation/Matrix.h"

#include <cmath>
#include <utility>

void Matrix3x3::setIdentity()
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

void Matrix3x3::transpose()
{
    std::swap(m[0][1], m[1][0]);
    std::swap(m[0][2], m[2][0]);
    std::swap(m[1][2], m[2][1]);
}

Vector3 Matrix3x3::operator*(const Vector3& v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Gives the result of transpose() followed by operator*, without changing the matrix. For
// orthonormal rows the transpose is the inverse, so this undoes operator*.
Vector3 Matrix3x3::transposeMultiply(const Vector3& v) const
{
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

// Row 0 keeps its direction, row 1 is bent to be perpendicular to it, and the old row 2 is never
// read, so a mirrored matrix loses its mirroring. Rows (1,0,0) and (1,1,0) give row 2 = (0,0,1)
// and then row 1 = (0,1,0). Rows 0 and 1 must not be parallel, since their cross product would
// have no direction.
void Matrix3x3::orthonormalize()
{
    Vector3 row0 = getRow(0);
    Vector3 row1 = getRow(1);
    row0.normalize();
    row1.normalize();
    Vector3 row2;
    row2.setCross(row0, row1);
    row2.normalize();
    row1.setCross(row2, row0);
    row1.normalize();
    setRow(0, row0);
    setRow(1, row1);
    setRow(2, row2);
}

// Expects a unit quaternion, as nothing here normalizes it. With z = w = 0.7071 and x = y = 0,
// m[0][1] is -1 and m[1][0] is 1, so (1,0,0) turns into (0,1,0).
void Matrix3x3::setFromQuaternion(const Quaternion& q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[0][1] = 2.0f * (x * y - z * w);
    m[0][2] = 2.0f * (x * z + y * w);
    m[1][0] = 2.0f * (x * y + z * w);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[1][2] = 2.0f * (y * z - x * w);
    m[2][0] = 2.0f * (x * z - y * w);
    m[2][1] = 2.0f * (y * z + x * w);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void Matrix4x4::setIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

void Matrix4x4::transpose()
{
    // Starting at r + 1 swaps each pair once; starting at 0 would swap it back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[r][c], m[c][r]);
}

Vector4 Matrix4x4::operator*(const Vector4& v) const
{
    float out[4];
    // Row 3 is scaled by v.w, so it acts as a translation when w is 1 and drops out when w is 0.
    for (int j = 0; j < 4; ++j)
        out[j] = v.x * m[0][j] + v.y * m[1][j] + v.z * m[2][j] + v.w * m[3][j];
    return {out[0], out[1], out[2], out[3]};
}

// With row vectors the left matrix acts first: (a * b) * v equals b * (a * v).
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const
{
    Matrix4x4 result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * b.m[k][j];
            result.m[i][j] = sum;
        }
    return result;
}

Matrix4x4 Matrix4x4::getInverse(float epsilon) const
{
    // 2x2 sub-determinants of the top two rows (s) and the bottom two (c).
    const float(*a)[4] = m;
    float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];

    float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    float determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    Matrix4x4 result;
    // The limit is absolute, so small scales count too: a uniform scale of 0.01 with 1 in the
    // corner has determinant 0.000001. At or below epsilon the caller gets a default-constructed
    // matrix and no other sign of failure.
    if (std::fabs(determinant) <= epsilon)
        return result;
    float inverse = 1.0f / determinant;

    float(*r)[4] = result.m;
    r[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inverse;
    r[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inverse;
    r[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inverse;
    r[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inverse;

    r[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inverse;
    r[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inverse;
    r[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inverse;
    r[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inverse;

    r[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inverse;
    r[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inverse;
    r[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inverse;
    r[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inverse;

    r[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inverse;
    r[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inverse;
    r[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inverse;
    r[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inverse;
    return result;
}

// Compares exactly, without tolerance; a matrix holding a NaN is not even equal to itself.
bool Matrix4x4::operator==(const Matrix4x4& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c])
                return false;
    return true;
}
