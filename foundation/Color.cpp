/*
 * Does the arithmetic, range control and format conversion of a colour. Named colours and parsed
 * texts come from the ColorSystem instance, which is asked for on each call because it may not
 * exist. Nothing records which scale a value is in, so the caller has to pick the matching
 * conversion: toPackedRGBA and toHexString multiply by 255 first, toRGB565 does not.
 */
#include "foundation/Color.h"

#include "foundation/ColorSystem.h"
#include "foundation/LogSystem.h"

#include <algorithm>
#include <cmath>

namespace {
// A byte from a value already scaled to 0-255 units. Negative and NaN values
// give 0 so they cannot spill into a neighbouring channel of a packed value.
uint32_t toByte(float value)
{
    // Written as a negated test because NaN fails every comparison: value <= 0 would let it
    // through to the cast, which is undefined for it.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return uint32_t(value);
}

// 127.5 gives 128 here, where toByte alone gives 127.
uint32_t roundToByte(float value)
{
    return toByte(std::floor(value + 0.5f));
}
}

Color::Color(int n)
{
    setNamedColor(n);
}

void Color::setNamedColor(int n)
{
    if (const ColorSystem* colors = ColorSystem::instance())
        *this = colors->getColor(n);
}

void Color::setFromString(const String& text)
{
    const ColorSystem* colors = ColorSystem::instance();
    if (!colors) {
        logError("Color system not available yet!\n");
        return;
    }
    *this = colors->parseColor(text);
}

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

// The bounds are exclusive, so with a tolerance of 0 even equal colours are not near.
bool Color::isNear(const Color& other, float tolerance) const
{
    auto near = [tolerance](float mine, float theirs) {
        return mine > theirs - tolerance && mine < theirs + tolerance;
    };
    return near(r, other.r) && near(g, other.g) && near(b, other.b);
}

// One divisor for all three keeps their ratios: (2, 1, 0.5) becomes (1, 0.5, 0.25).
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

// The low bits lost in packing stay 0, so full white reads back as 248, 252, 248; toRGB565 makes
// the same 5-6-5 value from that again.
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

uint32_t Color::toPackedRGBA(float alpha) const
{
    // Truncated, not rounded: 0.5 packs as 127.
    return toByte(r * 255.0f) | toByte(g * 255.0f) << 8 | toByte(b * 255.0f) << 16 | toByte(alpha * 255.0f) << 24;
}

uint16_t Color::toRGB565() const
{
    return uint16_t((roundToByte(r) >> 3) << 11 | (roundToByte(g) >> 2) << 5 | roundToByte(b) >> 3);
}

String Color::toHexString() const
{
    return formatString("#%02x%02x%02x", roundToByte(r * 255.0f), roundToByte(g * 255.0f), roundToByte(b * 255.0f));
}
