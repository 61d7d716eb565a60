#pragma once

struct SDL_Window;

// Reads the X11 display's OpenGL framebuffer configurations directly, so
// that listing the multisampled formats makes no window or context per
// sample count. Available only while SDL runs on X11. Kept apart because the
// X11 headers' names (Time, None, Bool ...) clash with the engine's.
class GlxFormatQuery {
public:
    GlxFormatQuery();
    ~GlxFormatQuery();
    GlxFormatQuery(const GlxFormatQuery&) = delete;
    GlxFormatQuery& operator=(const GlxFormatQuery&) = delete;

    bool isAvailable() const { return display_ != nullptr; }
    // The samples of the best double-buffered format with 8-bit colour
    // channels, 24-bit depth and 8-bit stencil that has at least samples
    // samples: the fewest such. 0 when there is none.
    int samplesFor(int samples) const;

private:
    SDL_Window* window_ = nullptr;
    void* x11_ = nullptr;
    int (*free_)(void*) = nullptr;
    void* display_ = nullptr;
};
