#pragma once
// A colour value: three floats, no alpha. Colours of the named table and of
// effects are in 0 to 1; one made from a 5-6-5 value is in 0 to 255 units.

#include <cstdint>

#include "foundation/String.h"

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    Color() = default;
    Color(float red, float green, float blue) : r(red), g(green), b(blue) {}
    // Entry n of the named-colour table; black while the table does not exist.
    explicit Color(int n);

    void set(float red, float green, float blue)
    {
        r = red;
        g = green;
        b = blue;
    }
    // Entry n of the named-colour table (entry 0 outside it); unchanged while
    // the table does not exist.
    void setNamedColor(int n);
    // A colour name or three numbers; unchanged, with an error line, while the
    // table does not exist.
    void setFromString(const String& text);
    // 0 r, 1 g, 2 b; any other index logs an error and is clamped into 0-2.
    float& getComponent(int n);

    Color& operator+=(const Color& other);
    Color& operator-=(const Color& other);
    Color& operator*=(float factor);
    Color& operator*=(const Color& other);
    Color operator+(const Color& other) const { return Color(*this) += other; }
    Color operator-(const Color& other) const { return Color(*this) -= other; }
    Color operator*(float factor) const { return Color(*this) *= factor; }
    Color operator*(const Color& other) const { return Color(*this) *= other; }
    bool operator==(const Color& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Color& other) const { return !(*this == other); }

    bool isBlack() const { return r == 0.0f && g == 0.0f && b == 0.0f; }
    // Each component strictly within tolerance of the other's.
    bool isNear(const Color& other, float tolerance) const;
    // Scales down so the largest component is 1, when it is 1 or more.
    void normalize();
    // raise: negatives become 0; cap: values above 1 become 1.
    void clamp(bool raise, bool cap);

    // For a colour in 0 to 1: r, g, b, alpha in bits 0-7, 8-15, 16-23, 24-31.
    uint32_t toPackedRGBA(float alpha) const;
    // For a colour in 0-255 units.
    uint16_t toRGB565() const;
    // For a colour in 0 to 1: "#rrggbb" in lower case.
    String toHexString() const;

    void setFromRGB565(uint16_t value);
    // r, g, b of a 5-6-5 value as bytes in 0-255 units, then alpha 255.
    static void rgb565ToRGBA(uint8_t out[4], uint16_t value);
};

inline Color operator*(float factor, const Color& color)
{
    return color * factor;
}
