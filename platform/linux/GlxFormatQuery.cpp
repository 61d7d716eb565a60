#include "platform/linux/GlxFormatQuery.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <GL/glx.h>

GlxFormatQuery::GlxFormatQuery()
{
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
        return;
    // A plain hidden window is the way to SDL's connection to the display.
    window_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    // SDL has libX11 loaded already; the configurations must go back to it.
    x11_ = SDL_LoadObject("libX11.so.6");
    if (x11_)
        free_ = reinterpret_cast<int (*)(void*)>(SDL_LoadFunction(x11_, "XFree"));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window_ && free_ && SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
        display_ = info.info.x11.display;
}

GlxFormatQuery::~GlxFormatQuery()
{
    if (window_)
        SDL_DestroyWindow(window_);
    if (x11_)
        SDL_UnloadObject(x11_);
}

int GlxFormatQuery::samplesFor(int samples) const
{
    if (!display_)
        return 0;
    Display* display = static_cast<Display*>(display_);
    // clang-format off
    const int attributes[] = {
        GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24,
        GLX_STENCIL_SIZE, 8, GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, samples, None,
    };
    // clang-format on
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    int found = 0;
    // Sorted best first, and the best has the fewest samples.
    if (configs && count > 0 && glXGetFBConfigAttrib(display, configs[0], GLX_SAMPLES, &found) != Success)
        found = 0;
    if (configs)
        free_(configs);
    return found;
}
