#pragma once

#include <SDL.h>

#include <cstdint>

#include "render/GraphicsSystem.h"

// The graphics system's platform half on SDL: one window (or a full-screen
// display) with a double-buffered OpenGL compatibility context of 8-bit
// colour channels, a 24-bit depth buffer and an 8-bit stencil buffer,
// multisampled when asked. Gamma goes through the window's gamma ramps and
// the cursors are the system's own. X11 is used when DISPLAY is set,
// Wayland when WAYLAND_DISPLAY is; SDL_VIDEODRIVER overrides both.
class SdlGraphicsSystem : public GraphicsSystem {
public:
    SdlGraphicsSystem();
    ~SdlGraphicsSystem() override;

    void createWindow() override;
    void shutDownDisplay() override;
    void* getWindowHandle() override { return window_; }
    void makeContextCurrent() override;
    void clearContext() override;
    void applyActiveState() override;
    void setPlatformCursor(int kind) override;
    bool hasHardwareCursor(int kind) override;
    ResourceHandle getCursorTexture(int kind) override;
    void showCursor() override;
    void hideCursor() override;
    void swapBuffers() override;
    void setSwapInterval() override;
    void listDisplayModes() override;
    void listAntiAliasingFormats() override;
    void getGamma() override;
    void setGamma(float gamma) override;
    void restoreGamma() override;
    void loadCursors() override;
    void releasePlatform() override;

    SDL_Window* getWindow() const { return window_; }
    SDL_GLContext getContext() const { return context_; }
    // The ramp of one channel (0 red, 1 green, 2 blue) that setGamma last made.
    const uint16_t* getGammaRamp(int channel) const;

    // The exponent of a gamma value: 1 / gamma, with gamma kept within 0.5
    // to 3 (2 below, one third above).
    static float gammaExponent(float gamma);
    // minimum + (maximum - minimum) * (i / 255) ^ exponent, on 0..65535.
    static void buildGammaRamp(float minimum, float maximum, float exponent, uint16_t ramp[256]);
    // The system cursor of a cursor kind; false for kinds that leave the
    // cursor as it is (0, 8 and any unknown kind).
    static bool systemCursorForKind(int kind, SDL_SystemCursor& cursor);
    // The SDL video drivers for the displays named in the environment, most
    // wanted first; "" when neither names one.
    static String displayDrivers(const char* x11Display, const char* waylandDisplay);

protected:
    // Giving up a full-screen display while inactive, and taking it back.
    // Leaving full screen puts the desktop's own mode back.
    virtual void suspendFullScreen();
    virtual void resumeFullScreen();

private:
    bool startVideo();
    bool openWindow(int samples);
    void closeWindow();
    void setUpExtensions();
    // The sample count of the best format that has at least samples; 0 when
    // there is none.
    int probeSamples(int samples);
    bool usesSystemCursor(int kind, bool hardwareSetting) const;
    bool useHardwareCursorSetting();
    void loadCursorImage(int kind, const String& name);
    void freeSystemCursors();

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool videoStarted_ = false;
    SDL_DisplayMode gameMode_{};
    bool haveGameMode_ = false;

    // The display's ramps as read, kept to put back; and the formula's ends.
    uint16_t savedRamp_[3][256] = {};
    bool rampSaved_ = false;
    float gammaMinimum_[3] = {0.0f, 0.0f, 0.0f};
    float gammaMaximum_[3] = {1.0f, 1.0f, 1.0f};
    uint16_t appliedRamp_[3][256] = {};

    Array<ResourceHandle> cursorImages_;
    SDL_Cursor* systemCursors_[SDL_NUM_SYSTEM_CURSORS] = {};
    int platformCursorKind_ = 0;
    UserVarHandle hardwareCursorVar_;
};
