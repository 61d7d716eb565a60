#pragma once
// The renderer singleton. A portable base whose platform half opens the
// display and the OpenGL context, lists display modes and anti-aliasing
// formats, sets gamma and keeps the system cursor. So far it holds what the
// platform layer and the frame need: the display, the context lock, the view
// rectangle, the display settings and the frame wait. The drawing grows here.

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "platform/PlatformSystem.h"

class CriticalSection;
struct Info;

struct DisplayFormat {
    int32_t bitsPerPixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    // 0 when the display does not report one.
    int32_t refreshRate = 0;
};

struct AntiAliasingPixelFormat {
    int32_t platformWord = 0;
    int32_t samples = 0;
};

class GraphicsSystem {
public:
    // Cursor kinds 0 to 11; 0 and 8 have no image.
    static constexpr int CursorKindCount = 12;

    virtual ~GraphicsSystem();

    // Platform half.
    // Opens the window or full-screen display and the context for the chosen
    // size, refresh rate, r_fullscreen and r_antiAliasingSamples. On success
    // it sets the display-ready flag, the view rectangle, the window origin
    // and the extension entry points, and keeps one forced hold on the
    // context; on failure the flag stays clear and the display error says why.
    virtual void createWindow() = 0;
    virtual void shutDownDisplay() = 0;
    // What the clipboard needs of the window; may be null.
    virtual void* getWindowHandle() = 0;
    virtual void makeContextCurrent() = 0;
    virtual void clearContext() = 0;
    // Follows the application's active flag: a full-screen display is given
    // up while the application is inactive and taken back when it returns.
    virtual void applyActiveState() = 0;
    virtual void setPlatformCursor(int kind) = 0;
    virtual bool hasHardwareCursor(int kind) = 0;
    // The software cursor image of a kind; an empty handle when there is none.
    virtual ResourceHandle getCursorTexture(int kind) = 0;
    virtual void showCursor() { cursorHidden_ = false; }
    virtual void hideCursor() { cursorHidden_ = true; }
    virtual void swapBuffers() = 0;
    // Applies monitorSync.
    virtual void setSwapInterval() = 0;
    // Fills the display-mode list once; a filled list is kept.
    virtual void listDisplayModes() = 0;
    virtual void listAntiAliasingFormats() = 0;
    virtual void getGamma() = 0;
    virtual void setGamma(float gamma) = 0;
    virtual void restoreGamma() = 0;
    virtual void loadCursors() = 0;
    // Last platform clean-up before deletion.
    virtual void releasePlatform() = 0;

    static GraphicsSystem* instance() { return instance_; }
    // Installs system, deleting any previous one.
    static void setInstance(GraphicsSystem* system);
    // releasePlatform, then deletes the system.
    static void destroyInstance();

    // Binds the display settings and registers the settings lists.
    void registerCommands();
    // Opens the display and sets up the context. A display that cannot be
    // opened ends the program through the critical-error path.
    void initGL(void* displayContext);
    // Restores the gamma and closes the display.
    void shutDown();

    // The size and refresh rate to open: mode r_mode (1-based) of the list
    // when it names one, which then moves into r_width and r_height, else
    // r_width by r_height; r_freq.
    void chooseDisplaySize();

    // The context lock. The lock stays entered until the matching release;
    // the context is made current when nobody held it or when forced.
    void acquireContext(bool force);
    void releaseContext();
    bool ownsContext() const;
    int getContextHolds() const { return contextHolds_; }

    void setViewport(float x, float y, float width, float height, bool remember);
    void setWindowPosition(int x, int y);
    // (0, 0) in full screen.
    void getWindowPosition(int* x, int* y) const;
    int getViewWidth() const;
    int getViewHeight() const;
    bool isCursorHidden() const { return cursorHidden_; }

    // Milliseconds to sleep at the end of this frame to keep to maxFps: 0
    // when maxFps is below 1; else 1000 / maxFps less this frame's work (the
    // frame delta less the previous wait), never below 0. The delta is the
    // frame clock's, which the program's frame keeps.
    int getFrameWaitTime(uint32_t frameDeltaMs);

    // Whether the name occurs in the OpenGL extension text (or, when second
    // is set, in the platform's own extension text).
    bool hasExtension(const String& name, bool second) const;

    bool isInitialised() const { return initialised_; }
    bool isDisplayReady() const { return displayReady_; }
    bool isFullScreen() const { return fullScreen_; }
    bool isFullScreenSuspended() const { return fullScreenSuspended_; }
    bool isMultisampleActive() const { return multisampleActive_; }
    bool isAntiAliasingAvailable() const { return antiAliasingAvailable_; }
    bool isGammaChanged() const { return gammaChanged_; }
    int getScreenWidth() const { return screenWidth_; }
    int getScreenHeight() const { return screenHeight_; }
    int getRefreshRate() const { return refreshRate_; }
    const String& getDisplayError() const { return displayError_; }
    const String& getExtensions() const { return extensions_; }
    const Array<DisplayFormat>& getDisplayModes() const { return displayModes_; }
    const Array<AntiAliasingPixelFormat>& getAntiAliasingFormats() const { return antiAliasingFormats_; }

    // The settings lists.
    static void getAvailableDisplayModes(Array<Info>& list);
    static void getAvailableScreenFrequencies(Array<Info>& list);
    static void getAntiAliasingModes(Array<Info>& list);

    // Optional extension entry points, null when absent.
    PFNGLLOCKARRAYSEXTPROC lockArrays = nullptr;
    PFNGLUNLOCKARRAYSEXTPROC unlockArrays = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D = nullptr;

protected:
    GraphicsSystem();

    bool displayReady_ = false;
    bool fullScreen_ = false;
    bool fullScreenSuspended_ = false;
    int screenWidth_ = 800;
    int screenHeight_ = 600;
    int refreshRate_ = 0;
    UserVarHandle fullScreenVar_;
    UserVarHandle widthVar_;
    UserVarHandle heightVar_;
    UserVarHandle freqVar_;
    UserVarHandle modeVar_;
    UserVarHandle maxFpsVar_;
    UserVarHandle monitorSyncVar_;
    UserVarHandle antiAliasingSamplesVar_;
    UserVarHandle gammaVar_;
    Array<DisplayFormat> displayModes_;
    Array<AntiAliasingPixelFormat> antiAliasingFormats_;
    bool antiAliasingAvailable_ = false;
    bool multisampleActive_ = false;
    bool gammaRead_ = false;
    bool gammaChanged_ = false;
    bool cursorHidden_ = false;
    String extensions_;
    String platformExtensions_;
    // Why the display could not be opened.
    String displayError_;

private:
    static ThreadId currentThread();

    bool initialised_ = false;
    void* displayContext_ = nullptr;
    int windowX_ = 0;
    int windowY_ = 0;
    float viewX_ = 0.0f;
    float viewY_ = 0.0f;
    float viewWidth_ = 0.0f;
    float viewHeight_ = 0.0f;
    int frameWait_ = 0;

    CriticalSection* contextLock_ = nullptr;
    // Written under the lock; read by ownsContext from any thread.
    std::atomic<bool> contextOwned_ {false};
    std::atomic<ThreadId> contextOwner_ {0};
    int contextHolds_ = 0;

    static GraphicsSystem* instance_;
};
