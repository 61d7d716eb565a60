#pragma once
// A colour value: three floats, no alpha. Colours of the named table and of
// effects are in 0 to 1; one made from a 5-6-5 value is in 0 to 255 units.

#include <cstdint>

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    Color() = default;
    Color(float red, float green, float blue) : r(red), g(green), b(blue) {}

    void set(float red, float green, float blue) { r = red; g = green; b = blue; }
    // 0 r, 1 g, 2 b; any other index logs an error and is clamped into 0-2.
    float& getComponent(int n);

    Color& operator+=(const Color& other);
    Color& operator-=(const Color& other);
    Color& operator*=(float factor);
    Color& operator*=(const Color& other);
    bool operator==(const Color& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Color& other) const { return !(*this == other); }

    bool isBlack() const { return r == 0.0f && g == 0.0f && b == 0.0f; }
    // Scales down so the largest component is 1, when it is 1 or more.
    void normalize();
    // raise: negatives become 0; cap: values above 1 become 1.
    void clamp(bool raise, bool cap);

    void setFromRGB565(uint16_t value);
    // r, g, b of a 5-6-5 value as bytes in 0-255 units, then alpha 255.
    static void rgb565ToRGBA(uint8_t out[4], uint16_t value);
};
