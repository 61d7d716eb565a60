/*
 * Copies a rectangle of the root window into packed 24-bit values, whatever channel layout the
 * image's masks describe. Output is emptied first, so a refused rectangle or failed fetch leaves
 * no stale pixels.
 */
#include "tests/e2e/ScreenArea.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quellmoor_test {

namespace {

// A channel of a pixel under its mask, scaled to a byte.
uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit for the shift search below to stop at.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0)
        ++shift;
    int bits = 0;
    while (shift + bits < 64 && ((mask >> (shift + bits)) & 1ul) != 0)
        ++bits;
    const uint32_t value = uint32_t((pixel & mask) >> shift);
    // Mask 0xF800 gives shift 11 and 5 bits, so a full channel of 31 becomes 248, not 255; a
    // 10-bit 1023 becomes 255.
    return bits >= 8 ? value >> (bits - 8) : value << (8 - bits);
}

// An error from the server fails the read; Xlib's own handler would end the process.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

bool ScreenReader::read(int left, int top, int width, int height, std::vector<uint32_t>& pixels)
{
    pixels.clear();
    if (width <= 0 || height <= 0 || left < 0 || top < 0)
        return false;
    // A failed open leaves the pointer null, so the next read tries again.
    if (!display_)
        display_ = XOpenDisplay(nullptr);
    Display* display = static_cast<Display*>(display_);
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    if (left + width > DisplayWidth(display, screen) || top + height > DisplayHeight(display, screen))
        return false;
    // The handler is process-wide; XGetImage waits for its reply, so its error arrives before the
    // old handler returns.
    XErrorHandler before = XSetErrorHandler(ignoreError);
    XImage* image = XGetImage(display, RootWindow(display, screen), left, top, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    XSetErrorHandler(before);
    if (!image)
        return false;
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            pixels[size_t(y) * size_t(width) + size_t(x)] = channel(p, image->red_mask) << 16 |
                                                            channel(p, image->green_mask) << 8 |
                                                            channel(p, image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

void ScreenReader::close()
{
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
    // Null makes a repeated close harmless and lets a later read reconnect.
    display_ = nullptr;
}

}  // namespace quellmoor_test
