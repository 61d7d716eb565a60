#pragma once
// Row-major 3x3 and 4x4 float matrices: m[row][column].

#include "foundation/Vector.h"

struct Matrix3x3 {
    // Zero-filled; callers fill every element.
    float m[3][3] = {};

    void setIdentity();
    float trace() const { return m[0][0] + m[1][1] + m[2][2]; }
    void transpose();
    // Each row dotted with v (column vector on the right).
    Vector3 operator*(const Vector3& v) const;
    // Each column dotted with v: the transpose times v.
    Vector3 transposeMultiply(const Vector3& v) const;
    // Rows 0 and 1 normalised; rows 2 and 1 rebuilt by cross products.
    void orthonormalize();
    // The rotation of a unit quaternion.
    void setFromQuaternion(const Quaternion& q);

    Vector3 getRow(int row) const { return {m[row][0], m[row][1], m[row][2]}; }
    void setRow(int row, const Vector3& v)
    {
        m[row][0] = v.x;
        m[row][1] = v.y;
        m[row][2] = v.z;
    }
};

struct Matrix4x4 {
    float m[4][4] = {};

    void setIdentity();
    void transpose();
    // The vector as a row, times the matrix.
    Vector4 operator*(const Vector4& v) const;
    Matrix4x4 operator*(const Matrix4x4& b) const;
    // All zeros when |determinant| <= epsilon.
    Matrix4x4 getInverse(float epsilon) const;
    bool operator==(const Matrix4x4& other) const;
};
