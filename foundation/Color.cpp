#include "foundation/Color.h"

#include "foundation/LogSystem.h"

#include <algorithm>

float& Color::getComponent(int n)
{
    if (n < 0 || n > 2) {
        logError("Color component %d out of range\n", n);
        n = n < 0 ? 0 : 2;
    }
    if (n == 0)
        return r;
    return n == 1 ? g : b;
}

Color& Color::operator+=(const Color& other)
{
    r += other.r;
    g += other.g;
    b += other.b;
    return *this;
}

Color& Color::operator-=(const Color& other)
{
    r -= other.r;
    g -= other.g;
    b -= other.b;
    return *this;
}

Color& Color::operator*=(float factor)
{
    r *= factor;
    g *= factor;
    b *= factor;
    return *this;
}

Color& Color::operator*=(const Color& other)
{
    r *= other.r;
    g *= other.g;
    b *= other.b;
    return *this;
}

void Color::normalize()
{
    float largest = std::max(r, std::max(g, b));
    if (largest >= 1.0f) {
        r /= largest;
        g /= largest;
        b /= largest;
    }
}

void Color::clamp(bool raise, bool cap)
{
    float* components[3] = {&r, &g, &b};
    for (float* component : components) {
        if (raise && *component < 0.0f)
            *component = 0.0f;
        if (cap && *component > 1.0f)
            *component = 1.0f;
    }
}

void Color::setFromRGB565(uint16_t value)
{
    r = float((value >> 11) << 3);
    g = float(((value >> 5) & 63) << 2);
    b = float((value & 31) << 3);
}

void Color::rgb565ToRGBA(uint8_t out[4], uint16_t value)
{
    out[0] = uint8_t((value >> 11) << 3);
    out[1] = uint8_t(((value >> 5) & 63) << 2);
    out[2] = uint8_t((value & 31) << 3);
    out[3] = 255;
}
