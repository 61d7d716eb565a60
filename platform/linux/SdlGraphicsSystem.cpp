/*
 * Opens the game's window and OpenGL context through SDL and keeps display modes, gamma and
 * cursors in step with them. SDL's video part starts on first need, whether a window is created or
 * modes or sample counts are listed, and releasePlatform stops it after the window and cursors are
 * gone. createWindow tries a multisampled window, then a plain one, and sets displayReady_ as its
 * last step; until then applyActiveState does nothing. Failures are left as text in displayError_.
 * Gamma is to be read before it is set, so that the display's own ramps can be put back.
 */
#include "platform/linux/SdlGraphicsSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "platform/InputSystem.h"
#include "platform/SystemInfo.h"
#include "platform/linux/GlxFormatQuery.h"
#include "platform/linux/LeakSuppressions.h"

namespace {

const char* const windowTitle = "Quellmoor";

struct CursorImage {
    // Index into cursorImages_, so CursorKindCount must be above the highest kind listed, 11.
    int kind;
    const char* name;
};

// In the order they load.
const CursorImage cursorImages[] = {
    {1, "Textures/cursors/normalCursor.tga"}, {2, "Textures/cursors/attackCursor.tga"},
    {3, "Textures/cursors/lootCursor.tga"},   {4, "Textures/cursors/useCursor.tga"},
    {6, "Textures/cursors/talkCursor.tga"},   {5, "Textures/cursors/grabbedCursor.tga"},
    {7, "Textures/cursors/busyCursor.tga"},   {9, "Textures/cursors/repairCursor.tga"},
    {10, "Textures/cursors/throwCursor.tga"}, {11, "Textures/cursors/throwCursor.tga"},
};

// Sets what the next window and context are to have. SDL reads these attributes while creating
// them, so this must come before SDL_CreateWindow.
void setPixelFormat(int samples)
{
    // Drops what an earlier call asked for. Without this, the retry with 0 samples would still
    // carry the multisample request that has just failed.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The renderer draws with the fixed-function pipeline.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    if (samples > 0) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    }
}

}

SdlGraphicsSystem::SdlGraphicsSystem() = default;

SdlGraphicsSystem::~SdlGraphicsSystem()
{
    // Named with its class, since a virtual call made in a destructor does not reach a derived
    // class. After an earlier releasePlatform this finds nothing left to do.
    SdlGraphicsSystem::releasePlatform();
}

// ---- display ----

String SdlGraphicsSystem::displayDrivers(const char* x11Display, const char* waylandDisplay)
{
    // A variable that is set but empty counts as absent.
    const bool x11 = x11Display && *x11Display;
    const bool wayland = waylandDisplay && *waylandDisplay;
    if (x11 && wayland)
        return "x11,wayland";
    return x11 ? "x11" : (wayland ? "wayland" : "");
}

// Starts SDL's video part once; later calls return true at once. After a failure videoStarted_
// stays false, so the next call tries again.
bool SdlGraphicsSystem::startVideo()
{
    if (videoStarted_)
        return true;
    // Without a display SDL would fall back to drawing off screen, where
    // nobody sees the game: only a display the environment names is used,
    // unless SDL_VIDEODRIVER asks for a driver.
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (!asked || !*asked) {
        String drivers = displayDrivers(getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"));
        if (drivers.empty()) {
            displayError_ = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            return false;
        }
        // SDL reads this hint while it starts, and tries the listed drivers from left to right.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // Losing the foreground is handled by applyActiveState.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        displayError_ = SDL_GetError();
        return false;
    }
    videoStarted_ = true;
    return true;
}

// Opens the window and readies what depends on it. The window stays hidden until the viewport and
// extensions are set up. Any early return leaves displayReady_ false and the reason in
// displayError_.
void SdlGraphicsSystem::createWindow()
{
    displayReady_ = false;
    displayError_.clear();
    fullScreen_ = fullScreenVar_.getBool();
    fullScreenSuspended_ = false;
    multisampleActive_ = false;
    if (!startVideo())
        return;

    const int samples = antiAliasingSamplesVar_.getInt();
    // Samples are asked for only when antiAliasingAvailable_ is set, which listAntiAliasingFormats
    // does once it finds an exact count.
    const bool multisample = antiAliasingAvailable_ && samples > 0;
    if (!openWindow(multisample ? samples : 0)) {
        // The first try was already without samples, so a second would ask for the same thing.
        if (!multisample)
            return;
        // A sample count the display does not offer must not keep the game
        // from starting.
        logWarning("Couldn't open a window with %d samples (%s); trying without anti-aliasing\n", samples,
                   displayError_.c_str());
        if (!openWindow(0))
            return;
    }

    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    acquireContext(true);
    if (fullScreen_) {
        setViewport(0.0f, 0.0f, float(screenWidth_), float(screenHeight_), true);
    } else {
        // The viewport is measured in pixels of the drawable, which can differ from the window
        // size that the pointer's coordinates use.
        int drawableWidth = 0;
        int drawableHeight = 0;
        SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
        setViewport(0.0f, 0.0f, float(drawableWidth), float(drawableHeight), true);
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        setWindowPosition(x, y);
    }
    // The driver may grant something other than what was asked, so the flag follows the context
    // that was really made.
    int sampleBuffers = 0;
    if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &sampleBuffers) == 0)
        multisampleActive_ = sampleBuffers > 0;
    setUpExtensions();
    SDL_ShowWindow(window_);

    // Pointer events arrive in window coordinates, whose origin is the
    // window's top-left corner.
    if (InputSystem* input = InputSystem::instance()) {
        input->setWindowSize(0, 0, windowWidth, windowHeight);
        input->setDisplaySize(screenWidth_, screenHeight_, fullScreen_);
    }
    displayReady_ = true;
}

// Creates the window and its context, or leaves neither behind and says why in displayError_. In
// full screen it also replaces the wanted size and refresh rate with those of the mode found.
bool SdlGraphicsSystem::openWindow(int samples)
{
    setPixelFormat(samples);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullScreen_) {
        SDL_DisplayMode wanted{};
        wanted.format = SDL_PIXELFORMAT_RGB888;
        wanted.w = screenWidth_;
        wanted.h = screenHeight_;
        // To SDL a rate of 0 means that any will do, so a setting below 1 puts no demand on the
        // mode.
        wanted.refresh_rate = refreshRate_ >= 1 ? refreshRate_ : 0;
        // SDL picks the closest mode that is at least as large as the one wanted. If 1000x700 is
        // asked for and 1024x768 is the nearest, the game runs at 1024x768.
        if (!SDL_GetClosestDisplayMode(0, &wanted, &gameMode_)) {
            displayError_ = formatString("no display mode for %dx%d: %s", screenWidth_, screenHeight_, SDL_GetError());
            return false;
        }
        haveGameMode_ = true;
        window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                   gameMode_.w, gameMode_.h, flags);
        if (window_ && (SDL_SetWindowDisplayMode(window_, &gameMode_) != 0 ||
                        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0)) {
            // The text is copied before closeWindow, whose own SDL calls could replace it.
            displayError_ = SDL_GetError();
            closeWindow();
            return false;
        }
        // The viewport and the input system's display size are taken from these, so they must
        // match the mode in use.
        screenWidth_ = gameMode_.w;
        screenHeight_ = gameMode_.h;
        refreshRate_ = gameMode_.refresh_rate;
    } else {
        window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth_,
                                   screenHeight_, flags);
    }
    if (!window_) {
        displayError_ = SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        displayError_ = SDL_GetError();
        closeWindow();
        return false;
    }
    keepGraphicsDriverLoaded();
    return true;
}

// Takes down whatever exists of the context and window, so it also serves after a half-finished
// openWindow. The context goes first, while the window it is bound to still exists.
void SdlGraphicsSystem::closeWindow()
{
    if (context_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    if (window_) {
        // Leaving full screen puts the desktop's own mode back.
        if (fullScreen_)
            SDL_SetWindowFullscreen(window_, 0);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    haveGameMode_ = false;
}

// Looks up the optional OpenGL functions. A context must be current, as both the extension list
// and the function addresses come from it.
void SdlGraphicsSystem::setUpExtensions()
{
    const GLubyte* text = glGetString(GL_EXTENSIONS);
    // Without a current context glGetString gives null; the empty list then leaves the optional
    // functions unset.
    extensions_ = text ? reinterpret_cast<const char*>(text) : "";
    // Pointers from an earlier context may not hold for this one, so all are cleared before the
    // lookups. A null pointer and a single texture unit mean the feature is absent.
    lockArrays = nullptr;
    unlockArrays = nullptr;
    compressedTexImage2D = nullptr;
    activeTexture = nullptr;
    clientActiveTexture = nullptr;
    textureUnits = 1;
    if (extensions_.find("GL_EXT_compiled_vertex_array") != -1) {
        lockArrays = reinterpret_cast<PFNGLLOCKARRAYSEXTPROC>(SDL_GL_GetProcAddress("glLockArraysEXT"));
        unlockArrays = reinterpret_cast<PFNGLUNLOCKARRAYSEXTPROC>(SDL_GL_GetProcAddress("glUnlockArraysEXT"));
    }
    if (extensions_.find("GL_ARB_texture_compression") != -1) {
        compressedTexImage2D = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DPROC>(
            SDL_GL_GetProcAddress("glCompressedTexImage2D"));
        // A driver may offer the function only under its older extension name.
        if (!compressedTexImage2D)
            compressedTexImage2D = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DPROC>(
                SDL_GL_GetProcAddress("glCompressedTexImage2DARB"));
    }
    // Texture units with their combine modes: the blended ground's layers in one pass.
    if (extensions_.find("GL_ARB_multitexture") != -1 && extensions_.find("GL_ARB_texture_env_combine") != -1) {
        using UnitFunction = void (*)(GLenum);
        activeTexture = reinterpret_cast<UnitFunction>(SDL_GL_GetProcAddress("glActiveTexture"));
        clientActiveTexture = reinterpret_cast<UnitFunction>(SDL_GL_GetProcAddress("glClientActiveTexture"));
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        // The two functions are kept as a pair or not at all, so textureUnits above 1 means that
        // both can be called. A driver reporting 4 units gives 4, but 1 if either function is
        // missing.
        if (activeTexture && clientActiveTexture) {
            textureUnits = std::max(1, int(units));
        } else {
            activeTexture = nullptr;
            clientActiveTexture = nullptr;
        }
    }
}

// Closes the window and forgets the functions found through its context. SDL's video part keeps
// running, so createWindow can follow directly.
void SdlGraphicsSystem::shutDownDisplay()
{
    closeWindow();
    lockArrays = nullptr;
    unlockArrays = nullptr;
    compressedTexImage2D = nullptr;
    activeTexture = nullptr;
    clientActiveTexture = nullptr;
    textureUnits = 1;
    displayReady_ = false;
    fullScreenSuspended_ = false;
}

void SdlGraphicsSystem::makeContextCurrent()
{
    if (window_ && context_)
        SDL_GL_MakeCurrent(window_, context_);
}

// Lets go of the context on the calling thread. OpenGL allows a context to be current on one
// thread at a time, so this must come before another thread takes it.
void SdlGraphicsSystem::clearContext()
{
    if (context_)
        SDL_GL_MakeCurrent(window_, nullptr);
}

void SdlGraphicsSystem::swapBuffers()
{
    if (window_)
        SDL_GL_SwapWindow(window_);
}

void SdlGraphicsSystem::setSwapInterval()
{
    if (!context_)
        return;
    // -1 asks for adaptive sync where the driver has it; beyond a few
    // frames per swap the setting is damaged.
    const int interval = std::clamp(monitorSyncVar_.getInt(), -1, 4);
    // The swap interval belongs to the current context, so the context is held while it is set and
    // read back.
    acquireContext(false);
    // Sync counts as taken only if the driver accepted the interval and reports one other than 0.
    // An interval of 0, or adaptive sync that is refused, gives false.
    const bool taken = SDL_GL_SetSwapInterval(interval) == 0 && SDL_GL_GetSwapInterval() != 0;
    releaseContext();
    SDL_DisplayMode mode;
    // A rate of 0 stands for unknown.
    const int rate = window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
    setSwapSync(taken, rate);
}

// ---- activation ----

void SdlGraphicsSystem::applyActiveState()
{
    // A windowed game gives nothing up when it loses the foreground.
    if (!displayReady_ || !fullScreen_)
        return;
    SystemInfo* info = SystemInfo::instance();
    // Without a SystemInfo the game counts as active.
    const bool active = !info || info->isActive();
    // fullScreenSuspended_ records what was done last, so repeated calls in the same state do not
    // switch the mode again.
    if (active && fullScreenSuspended_) {
        resumeFullScreen();
        fullScreenSuspended_ = false;
    } else if (!active && !fullScreenSuspended_) {
        suspendFullScreen();
        fullScreenSuspended_ = true;
    }
}

void SdlGraphicsSystem::suspendFullScreen()
{
    if (!window_)
        return;
    // Full screen is left before minimizing, so the desktop has its own mode back while the game
    // is away.
    SDL_SetWindowFullscreen(window_, 0);
    SDL_MinimizeWindow(window_);
}

void SdlGraphicsSystem::resumeFullScreen()
{
    if (!window_)
        return;
    // The context stays with its window throughout; only the mode changes.
    SDL_RestoreWindow(window_);
    // The mode must be in place before full screen is entered, as SDL switches the display to the
    // mode stored for the window.
    if (haveGameMode_)
        SDL_SetWindowDisplayMode(window_, &gameMode_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
}

// ---- modes ----

void SdlGraphicsSystem::listDisplayModes()
{
    // The list is read once and then kept. If it came out empty, the next call tries again.
    if (!displayModes_.empty() || !startVideo())
        return;
    const int count = SDL_GetNumDisplayModes(0);
    // SDL reports an error as a negative count, which skips the loop.
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        DisplayFormat format;
        // Counts colour bits, not storage: SDL_PIXELFORMAT_RGB888 gives 24, although each pixel
        // takes 32.
        format.bitsPerPixel = int32_t(SDL_BITSPERPIXEL(mode.format));
        format.width = mode.w;
        format.height = mode.h;
        format.refreshRate = mode.refresh_rate;
        displayModes_.push_back(format);
    }
}

// ---- gamma ----

float SdlGraphicsSystem::gammaExponent(float gamma)
{
    // Written so that a value that is not a number takes the low end.
    if (!(gamma >= 0.5f))
        return 2.0f;
    if (gamma > 3.0f)
        return 1.0f / 3.0f;
    return 1.0f / gamma;
}

void SdlGraphicsSystem::buildGammaRamp(float minimum, float maximum, float exponent, uint16_t ramp[256])
{
    for (int i = 0; i < 256; ++i) {
        // With ends 0 and 1 and an exponent of 0.5 (gamma 2), entry 64 is the root of 64/255,
        // about 0.501, and is stored as 32832.
        const double value = minimum + (maximum - minimum) * std::pow(i / 255.0, double(exponent));
        // The clamp keeps the result within 16 bits, and adding 0.5 makes the cast below round to
        // nearest. Full scale becomes 65535.5 and is cut to 65535.
        const double scaled = std::clamp(value, 0.0, 1.0) * 65535.0 + 0.5;
        ramp[i] = uint16_t(scaled);
    }
}

const uint16_t* SdlGraphicsSystem::getGammaRamp(int channel) const
{
    // A channel out of range gets the nearest one, so 5 reads blue.
    return appliedRamp_[std::clamp(channel, 0, 2)];
}

// Saves the display's ramps and takes their first and last entries as the ends for setGamma. Call
// it before setGamma, or the ramps saved would be the game's own.
void SdlGraphicsSystem::getGamma()
{
    gammaRead_ = true;
    rampSaved_ = false;
    for (int c = 0; c < 3; ++c) {
        gammaMinimum_[c] = 0.0f;
        gammaMaximum_[c] = 1.0f;
    }
    // If the ramps can't be read, the ends stay 0 and 1, and restoreGamma has nothing to put back.
    if (!window_ || SDL_GetWindowGammaRamp(window_, savedRamp_[0], savedRamp_[1], savedRamp_[2]) != 0)
        return;
    rampSaved_ = true;
    for (int c = 0; c < 3; ++c) {
        gammaMinimum_[c] = savedRamp_[c][0] / 65535.0f;
        gammaMaximum_[c] = savedRamp_[c][255] / 65535.0f;
    }
}

void SdlGraphicsSystem::setGamma(float gamma)
{
    // A gamma of 1 leaves an untouched display alone, keeping its own curve. Once the ramps have
    // been changed, 1 is applied like any other value, as a straight line between the ends.
    if (!gammaChanged_ && gamma == 1.0f)
        return;
    const float exponent = gammaExponent(gamma);
    for (int c = 0; c < 3; ++c)
        buildGammaRamp(gammaMinimum_[c], gammaMaximum_[c], exponent, appliedRamp_[c]);
    // Without a window the ramps are still computed, and getGammaRamp returns them.
    if (window_)
        SDL_SetWindowGammaRamp(window_, appliedRamp_[0], appliedRamp_[1], appliedRamp_[2]);
    gammaChanged_ = true;
}

void SdlGraphicsSystem::restoreGamma()
{
    if (!gammaChanged_ || !gammaRead_)
        return;
    // Ramps that could not be read are not written back, since savedRamp_ does not hold the
    // display's values then.
    if (rampSaved_ && window_)
        SDL_SetWindowGammaRamp(window_, savedRamp_[0], savedRamp_[1], savedRamp_[2]);
    gammaChanged_ = false;
}

// ---- cursors ----

bool SdlGraphicsSystem::systemCursorForKind(int kind, SDL_SystemCursor& cursor)
{
    switch (kind) {
    case 1:   // normal
    case 2:   // attack
    case 10:  // throw
    case 11:
        cursor = SDL_SYSTEM_CURSOR_ARROW;
        return true;
    case 3:  // loot
    case 4:  // use
    case 5:  // grabbed
    case 9:  // repair
        cursor = SDL_SYSTEM_CURSOR_HAND;
        return true;
    case 6:  // talk
        cursor = SDL_SYSTEM_CURSOR_CROSSHAIR;
        return true;
    case 7:  // busy
        cursor = SDL_SYSTEM_CURSOR_WAIT;
        return true;
    default:
        return false;
    }
}

bool SdlGraphicsSystem::hasHardwareCursor(int kind)
{
    // Tells only that the kind is in range. Kinds 0 and 8 pass too, although they have no system
    // cursor of their own.
    return kind >= 0 && kind < CursorKindCount;
}

ResourceHandle SdlGraphicsSystem::getCursorTexture(int kind)
{
    // Before loadCursors the array is empty, so every kind gets an empty handle.
    if (kind < 0 || kind >= int(cursorImages_.size()))
        return ResourceHandle();
    return cursorImages_[size_t(kind)];
}

bool SdlGraphicsSystem::useHardwareCursorSetting()
{
    // The interface owns this setting; bound here with its default too, as
    // the cursor is set before the interface exists.
    if (!hardwareCursorVar_.isValid(false))
        hardwareCursorVar_.bind("ui_hardwareCursor", "1");
    // If the setting can't be bound, the system cursor is used.
    return !hardwareCursorVar_.isValid(false) || hardwareCursorVar_.getBool();
}

bool SdlGraphicsSystem::usesSystemCursor(int kind, bool hardwareSetting) const
{
    // A kind without an image keeps the system cursor, so the pointer never
    // disappears for want of a picture.
    const bool haveImage = kind >= 0 && kind < int(cursorImages_.size()) && cursorImages_[size_t(kind)].isValid();
    // With the setting off, kind 1 uses its image once that is loaded, while kind 8, which has
    // none, still uses the system cursor. A kind out of range gives false.
    return kind >= 0 && kind < CursorKindCount && (hardwareSetting || !haveImage);
}

void SdlGraphicsSystem::setPlatformCursor(int kind)
{
    // Kept even before video starts, because showCursor decides by it later.
    platformCursorKind_ = kind;
    if (!videoStarted_)
        return;
    if (!usesSystemCursor(kind, useHardwareCursorSetting())) {
        // The system pointer is hidden, or it would show beside the cursor image. SDL is asked
        // first, so nothing is sent when it is hidden already.
        if (SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE)
            SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SystemCursor id;
    if (systemCursorForKind(kind, id)) {
        // Each system cursor is made on first use and kept until freeSystemCursors.
        if (!systemCursors_[id])
            systemCursors_[id] = SDL_CreateSystemCursor(id);
        // The interface names its cursor every frame; setting it again would
        // send the display server the same cursor and a flush each time.
        if (systemCursors_[id] && SDL_GetCursor() != systemCursors_[id])
            SDL_SetCursor(systemCursors_[id]);
    }
    // A pointer hidden on purpose stays hidden when the kind changes. For kinds 0 and 8 the shape
    // set before is the one shown.
    if (!cursorHidden_ && SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE)
        SDL_ShowCursor(SDL_ENABLE);
}

void SdlGraphicsSystem::showCursor()
{
    GraphicsSystem::showCursor();
    if (!videoStarted_)
        return;
    // When an image stands for the current kind, the system pointer stays off.
    if (usesSystemCursor(platformCursorKind_, useHardwareCursorSetting()))
        SDL_ShowCursor(SDL_ENABLE);
}

void SdlGraphicsSystem::hideCursor()
{
    GraphicsSystem::hideCursor();
    if (videoStarted_)
        SDL_ShowCursor(SDL_DISABLE);
}

// Fills one slot of cursorImages_, which must already have its full size. A missing file leaves
// the handle invalid, and usesSystemCursor then falls back to the system's cursor.
void SdlGraphicsSystem::loadCursorImage(int kind, const String& name)
{
    FileSystem* files = FileSystem::instance();
    ResourceManager* resources = ResourceManager::instance();
    if (!files || !resources || !files->fileExists(name, DirAssets))
        return;
    resources->acquireResource(name, cursorImages_[size_t(kind)]);
}

void SdlGraphicsSystem::loadCursors()
{
    cursorImages_.clear();
    // Sized before loading, as loadCursorImage writes by index without a check.
    cursorImages_.resize(CursorKindCount);
    for (const CursorImage& image : cursorImages)
        loadCursorImage(image.kind, image.name);
    bool any = false;
    for (const ResourceHandle& handle : cursorImages_)
        any = any || handle.isValid();
    if (!any)
        logDeveloper("No cursor images under Textures/cursors: the system cursor stands in\n");
}

void SdlGraphicsSystem::freeSystemCursors()
{
    for (SDL_Cursor*& cursor : systemCursors_) {
        if (cursor)
            SDL_FreeCursor(cursor);
        // Cleared so that a second call frees nothing twice and setPlatformCursor can make the
        // cursor anew.
        cursor = nullptr;
    }
}

// Releases in reverse order of creation: window and context, then cursors, and SDL's video part
// last, since the others belong to it. Each step checks or clears its own state, so calling this
// again does no harm.
void SdlGraphicsSystem::releasePlatform()
{
    if (window_ || context_)
        shutDownDisplay();
    cursorImages_.clear();
    freeSystemCursors();
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted_ = false;
    }
}

// ---- anti-aliasing formats ----

int SdlGraphicsSystem::probeSamples(int samples)
{
    // Wherever the display's formats cannot be read directly, a hidden
    // window with a context of its own answers.
    setPixelFormat(samples);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return 0;
    // Stays 0 if no context can be made or it has no sample buffers, which the search in
    // listAntiAliasingFormats takes as its end.
    int found = 0;
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        int buffers = 0;
        if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers) == 0 && buffers > 0)
            SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &found);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    return found;
}

// Finds the sample counts the display offers exactly, in rising order and without repeats.
void SdlGraphicsSystem::listAntiAliasingFormats()
{
    antiAliasingFormats_.clear();
    antiAliasingAvailable_ = false;
    if (!startVideo())
        return;
    // A probe's new context becomes current in place of the caller's, so the caller's is noted
    // here and made current again at the end.
    SDL_Window* currentWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext currentContext = SDL_GL_GetCurrentContext();
    GlxFormatQuery glx;

    // The format for n samples is the one with the fewest samples not below
    // n, so one answer covers every count up to what it found, and a count
    // nothing reaches ends the search.
    for (int samples = 2; samples <= 32;) {
        // On a display offering 2, 4 and 8, asking for 2 finds 2 and lists it. Asking for 3 finds
        // 4, so 4 is asked next and listed. 5 leads to 8 in the same way, and 9 finds nothing,
        // which ends the search.
        const int found = glx.isAvailable() ? glx.samplesFor(samples) : probeSamples(samples);
        if (found < samples)
            break;
        if (found == samples) {
            AntiAliasingPixelFormat format;
            format.samples = samples;
            antiAliasingFormats_.push_back(format);
            antiAliasingAvailable_ = true;
            ++samples;
        } else {
            // Found is above samples here, so the search moves forward on each pass and must end.
            samples = found;
        }
    }

    if (currentContext)
        SDL_GL_MakeCurrent(currentWindow, currentContext);
}
