#pragma once
// Float vectors and quaternions: plain values, no allocation, passed by
// reference. Angles are in degrees.

#include <cmath>

#include "foundation/String.h"

class TextParser;
struct Matrix3x3;
enum class GridDirection : int;

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float xValue, float yValue) : x(xValue), y(yValue) {}

    // Inline: every distance test in the spatial searches comes through here.
    float length() const { return std::sqrt(x * x + y * y); }
    // Returns the old length; a zero vector stays as it is.
    float normalize();

    // atan2 in degrees, in (-180, 180]; 0 for the zero vector.
    float getAngle() const;
    GridDirection getDirection() const;
    void setAngle(float angle);
    // Turns by angle and leaves a unit vector, whatever the length was.
    void rotate(float angle);
    // Moves each coordinate to its nearest grid line of the world grid.
    void snapToGrid();

    float dot(const Vector2& other) const { return x * other.x + y * other.y; }

    Vector2& operator+=(const Vector2& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    Vector2& operator*=(float factor)
    {
        x *= factor;
        y *= factor;
        return *this;
    }
    Vector2 operator+(const Vector2& other) const { return {x + other.x, y + other.y}; }
    Vector2 operator-(const Vector2& other) const { return {x - other.x, y - other.y}; }
    Vector2 operator-() const { return {-x, -y}; }
    Vector2 operator*(float factor) const { return {x * factor, y * factor}; }
    bool operator==(const Vector2& other) const { return x == other.x && y == other.y; }
};

inline Vector2 operator*(float factor, const Vector2& v)
{
    return v * factor;
}

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    void set(float xValue, float yValue, float zValue)
    {
        x = xValue;
        y = yValue;
        z = zValue;
    }
    float length() const;
    float normalize();
    void setCross(const Vector3& a, const Vector3& b);
    void setLerp(const Vector3& a, const Vector3& b, float t);

    float dot(const Vector3& other) const { return x * other.x + y * other.y + z * other.z; }

    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float f) const { return {x * f, y * f, z * f}; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
};

inline Vector3 operator*(float factor, const Vector3& v)
{
    return v * factor;
}

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    Vector4() = default;
    Vector4(float xValue, float yValue, float zValue, float wValue) : x(xValue), y(yValue), z(zValue), w(wValue) {}

    // A point: w = 1.
    void setPoint(const Vector3& v)
    {
        x = v.x;
        y = v.y;
        z = v.z;
        w = 1.0f;
    }
    bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// A rotation; w is the scalar part. A new one is the identity.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    Quaternion() = default;
    Quaternion(float xValue, float yValue, float zValue, float wValue) : x(xValue), y(yValue), z(zValue), w(wValue) {}

    // Hamilton product this * b.
    Quaternion operator*(const Quaternion& b) const;
    void setFromMatrix(const Matrix3x3& m);
    // Not renormalised: close quaternions are mixed linearly.
    void slerp(const Quaternion& a, const Quaternion& b, float t);

    float dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Two floats from the rest of the current line; a missing one is 0.
Vector2 parseVector2(TextParser& parser);
Vector2 stringToVector2(const String& text);
