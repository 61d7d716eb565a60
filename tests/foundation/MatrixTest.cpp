/*
 * Pins down the conventions of the matrix classes with small cases worked by hand. The 4x4 product
 * with a vector takes the vector as a row on the left, though it is written on the right, while
 * the 3x3 product takes it as a column. Exact comparison is kept for results that floats hold
 * exactly; the others go through a tolerance.
 */
#include "foundation/Matrix.h"

#include <gtest/gtest.h>

namespace {

// Values are given row by row: the one at index 6 lands in row 1, column 2. The array reference
// makes a list of more than 16 values a compile error, but a shorter one is filled up with zeros.
Matrix4x4 makeMatrix(const float (&values)[16])
{
    Matrix4x4 result;
    for (int i = 0; i < 16; ++i)
        result.m[i / 4][i % 4] = values[i];
    return result;
}

void expectNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << r << "," << c;
}

Matrix4x4 identity4()
{
    Matrix4x4 i;
    i.setIdentity();
    return i;
}

}

TEST(MatrixTest, Matrix4x4ProductIsRowByColumn)
{
    Matrix4x4 a = makeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix4x4 b = makeMatrix({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1});
    // Element (i, j) = sum over k of a(i, k) b(k, j).
    Matrix4x4 expected = makeMatrix({5, 8, 13, 4, 13, 20, 29, 8, 21, 32, 45, 12, 29, 44, 61, 16});
    EXPECT_EQ(a * b, expected);
    EXPECT_EQ(a * identity4(), a);
    EXPECT_EQ(identity4() * a, a);
}

TEST(MatrixTest, Matrix4x4TimesVectorTreatsVectorAsRow)
{
    Matrix4x4 a = makeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    EXPECT_EQ(a * Vector4(1, 0, 0, 0), Vector4(1, 2, 3, 4));
    EXPECT_EQ(a * Vector4(0, 0, 0, 1), Vector4(13, 14, 15, 16));
    // As a row vector, (1, 1, 0, 0) adds rows 0 and 1: 1 + 5, 2 + 6, 3 + 7, 4 + 8.
    EXPECT_EQ(a * Vector4(1, 1, 0, 0), Vector4(6, 8, 10, 12));
    // A translation lives in the bottom row.
    Matrix4x4 move = identity4();
    move.m[3][0] = 5;
    move.m[3][1] = -2;
    Vector4 point;
    // The translation reaches the result only through a fourth component of 1: x is 1 + 5 and y is
    // 1 - 2.
    point.setPoint(Vector3(1, 1, 1));
    EXPECT_EQ(move * point, Vector4(6, -1, 1, 1));
}

TEST(MatrixTest, InverseTimesMatrixIsIdentity)
{
    const Matrix4x4 matrices[] = {
        makeMatrix({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 3, -1, 2, 1}),
        makeMatrix({1, 2, 0, 1, 0, 1, 3, 2, 4, 0, 1, 1, 2, 1, 0, 3}),
        makeMatrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}),
    };
    for (const Matrix4x4& a : matrices) {
        Matrix4x4 inverse = a.getInverse(1e-6f);
        // Both orders are checked, as a wrong inverse could pass for a matrix that happens to be
        // symmetric or diagonal.
        expectNear(a * inverse, identity4(), 1e-5f);
        expectNear(inverse * a, identity4(), 1e-5f);
    }
    // The scales are powers of two, so their reciprocals are exact and need no tolerance, and the
    // determinant of 4 clears an epsilon of zero.
    Matrix4x4 scale = makeMatrix({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1});
    EXPECT_EQ(scale.getInverse(0.0f), makeMatrix({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
}

TEST(MatrixTest, InverseOfSingularMatrixIsZero)
{
    Matrix4x4 zero;
    // Two equal rows.
    Matrix4x4 singular = makeMatrix({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 1, 5, 0, 2, 1});
    EXPECT_EQ(singular.getInverse(1e-6f), zero);
    // Determinant 1e-4 is within an epsilon of 1e-3.
    Matrix4x4 small = makeMatrix({0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.1f});
    EXPECT_EQ(small.getInverse(1e-3f), zero);
    EXPECT_NE(small.getInverse(1e-5f), zero);
}

TEST(MatrixTest, Transposes)
{
    Matrix4x4 a = makeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    a.transpose();
    EXPECT_EQ(a, makeMatrix({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));

    Matrix3x3 b;
    float v = 1;
    for (auto& row : b.m)
        for (float& e : row)
            e = v++;
    Vector3 x(1, 2, 3);
    // Here each row is dotted with x, the first giving 1 + 4 + 9 = 14. The transposed product
    // below uses the columns instead, the first giving 1 + 8 + 21 = 30.
    Vector3 rowProduct = b * x;
    EXPECT_EQ(rowProduct, Vector3(14, 32, 50));
    EXPECT_EQ(b.transposeMultiply(x), Vector3(30, 36, 42));
    b.transpose();
    EXPECT_EQ(b * x, Vector3(30, 36, 42));
    EXPECT_EQ(b.trace(), 15.0f);
}

TEST(MatrixTest, QuaternionToMatrixRotates)
{
    // 90 degrees about z turns +x into +y (column vector on the right).
    float s = 0.70710678f;
    Matrix3x3 m;
    // The scalar part comes last; both values are the sine and cosine of 45 degrees, half the
    // angle turned.
    m.setFromQuaternion(Quaternion(0, 0, s, s));
    Vector3 turned = m * Vector3(1, 0, 0);
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);

    Matrix3x3 identity;
    identity.setFromQuaternion(Quaternion());
    Matrix3x3 expected;
    expected.setIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(identity.m[r][c], expected.m[r][c]);
}

TEST(MatrixTest, OrthonormalizeKeepsRowZeroDirection)
{
    Matrix3x3 m;
    m.setRow(0, Vector3(2, 0, 0));
    // Without its part along row 0 this row is (0, 3, 0), which scales to (0, 1, 0). What (5, 5,
    // 5) has outside both rows is (0, 0, 5), hence the 1 expected in z.
    m.setRow(1, Vector3(1, 3, 0));
    m.setRow(2, Vector3(5, 5, 5));
    m.orthonormalize();
    EXPECT_EQ(m.getRow(0), Vector3(1, 0, 0));
    Vector3 row1 = m.getRow(1);
    Vector3 row2 = m.getRow(2);
    EXPECT_NEAR(row1.x, 0.0f, 1e-6f);
    EXPECT_NEAR(row1.y, 1.0f, 1e-6f);
    EXPECT_NEAR(row2.z, 1.0f, 1e-6f);
    EXPECT_NEAR(row1.dot(m.getRow(0)), 0.0f, 1e-6f);
    EXPECT_NEAR(row2.length(), 1.0f, 1e-6f);
}
