#include "render/GraphicsSystem.h"

#include <cmath>
#include <cstdint>

#include "foundation/CommandSystem.h"
#include "foundation/CriticalSection.h"
#include "foundation/LogSystem.h"

GraphicsSystem* GraphicsSystem::instance_ = nullptr;

namespace {

// Larger than any display; sizes beyond it come from a damaged setting.
constexpr int maxScreenSide = 16384;

// What the settings menus offer: true-colour modes of at least 800 by 600.
bool isListedMode(const DisplayFormat& mode)
{
    return mode.bitsPerPixel >= 24 && mode.width > 799 && mode.height > 599;
}

}

GraphicsSystem::GraphicsSystem() : contextLock_(CriticalSection::create())
{
}

GraphicsSystem::~GraphicsSystem()
{
    delete contextLock_;
}

void GraphicsSystem::setInstance(GraphicsSystem* system)
{
    if (instance_ != system)
        delete instance_;
    instance_ = system;
}

void GraphicsSystem::destroyInstance()
{
    if (!instance_)
        return;
    instance_->releasePlatform();
    delete instance_;
    instance_ = nullptr;
}

void GraphicsSystem::registerCommands()
{
    fullScreenVar_.bind("r_fullscreen", "0");
    widthVar_.bind("r_width", "800");
    heightVar_.bind("r_height", "600");
    freqVar_.bind("r_freq", "0");
    modeVar_.bind("r_mode", "-1");
    maxFpsVar_.bind("maxFps", "0");
    monitorSyncVar_.bind("monitorSync", "1");
    antiAliasingSamplesVar_.bind("r_antiAliasingSamples", "0");
    gammaVar_.bind("r_gamma", "1.0");

    if (CommandSystem* commands = CommandSystem::instance()) {
        commands->addInfoProc("getAvailableDisplayModes", getAvailableDisplayModes);
        commands->addInfoProc("getAvailableScreenFrequencies", getAvailableScreenFrequencies);
        commands->addInfoProc("getAntiAliasingModes", getAntiAliasingModes);
    }
}

void GraphicsSystem::chooseDisplaySize()
{
    const int mode = modeVar_.getInt();
    if (mode >= 1 && mode <= int(displayModes_.size())) {
        const DisplayFormat& chosen = displayModes_[size_t(mode - 1)];
        screenWidth_ = chosen.width;
        screenHeight_ = chosen.height;
        modeVar_.setString("-1");
        widthVar_.setString(formatString("%d", screenWidth_));
        heightVar_.setString(formatString("%d", screenHeight_));
    } else {
        screenWidth_ = widthVar_.getInt();
        screenHeight_ = heightVar_.getInt();
    }
    if (screenWidth_ < 1 || screenHeight_ < 1 || screenWidth_ > maxScreenSide || screenHeight_ > maxScreenSide) {
        logWarning("Screen size %dx%d is not usable; using 800x600\n", screenWidth_, screenHeight_);
        screenWidth_ = 800;
        screenHeight_ = 600;
    }
    refreshRate_ = freqVar_.getInt();
    if (refreshRate_ < 0)
        refreshRate_ = 0;
}

void GraphicsSystem::initGL(void* displayContext)
{
    displayContext_ = displayContext;
    listDisplayModes();
    listAntiAliasingFormats();
    chooseDisplaySize();

    createWindow();
    if (!displayReady_) {
        String reason = displayError_.empty() ? String("unknown error") : displayError_;
        if (PlatformSystem* platform = PlatformSystem::instance())
            platform->fatalError("Couldn't open a window: " + reason);
        logError("Couldn't open a window: %s\n", reason.c_str());
        return;
    }

    if (multisampleActive_)
        glEnable(GL_MULTISAMPLE);
    else if (antiAliasingAvailable_)
        glDisable(GL_MULTISAMPLE);

    // Both buffers start black, so nothing stale shows before the first frame.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 2; ++i) {
        glDrawBuffer(GL_BACK);
        glClear(GL_COLOR_BUFFER_BIT);
        swapBuffers();
    }
    glFlush();
    setSwapInterval();

    getGamma();
    setGamma(gammaVar_.isValid(false) ? gammaVar_.getFloat() : 1.0f);

    // The hold createWindow took.
    releaseContext();

    loadCursors();
    initialised_ = true;
}

void GraphicsSystem::shutDown()
{
    initialised_ = false;
    restoreGamma();
    shutDownDisplay();
}

ThreadId GraphicsSystem::currentThread()
{
    PlatformSystem* platform = PlatformSystem::instance();
    return platform ? platform->getCurrentThreadId() : 0;
}

void GraphicsSystem::acquireContext(bool force)
{
    contextLock_->enter();
    if (contextHolds_ == 0 || force)
        makeContextCurrent();
    contextOwner_ = currentThread();
    contextOwned_ = true;
    ++contextHolds_;
}

void GraphicsSystem::releaseContext()
{
    // A release without a hold would leave a lock it never entered.
    if (!ownsContext() || contextHolds_ < 1) {
        logError("Released the OpenGL context without holding it\n");
        return;
    }
    if (--contextHolds_ == 0) {
        contextOwned_ = false;
        clearContext();
    }
    contextLock_->leave();
}

bool GraphicsSystem::ownsContext() const
{
    return contextOwned_ && contextOwner_ == currentThread();
}

void GraphicsSystem::setViewport(float x, float y, float width, float height, bool remember)
{
    glViewport(GLint(std::lround(x)), GLint(std::lround(y)), GLsizei(std::lround(width)),
               GLsizei(std::lround(height)));
    if (remember) {
        viewX_ = x;
        viewY_ = y;
        viewWidth_ = width;
        viewHeight_ = height;
    }
}

void GraphicsSystem::setWindowPosition(int x, int y)
{
    windowX_ = x;
    windowY_ = y;
}

void GraphicsSystem::getWindowPosition(int* x, int* y) const
{
    if (x)
        *x = fullScreen_ ? 0 : windowX_;
    if (y)
        *y = fullScreen_ ? 0 : windowY_;
}

int GraphicsSystem::getViewWidth() const
{
    return fullScreen_ ? screenWidth_ : int(std::lround(viewWidth_));
}

int GraphicsSystem::getViewHeight() const
{
    return fullScreen_ ? screenHeight_ : int(std::lround(viewHeight_));
}

int GraphicsSystem::getFrameWaitTime(uint32_t frameDeltaMs)
{
    const int maxFps = maxFpsVar_.isValid(false) ? maxFpsVar_.getInt() : 0;
    if (maxFps < 1) {
        frameWait_ = 0;
        return 0;
    }
    const double target = 1000.0 / maxFps;
    // The delta holds the previous wait; what is left is this frame's work.
    // A delta shorter than the wait (a clock that stepped) counts as no work,
    // so the wait never exceeds one frame's time.
    int64_t work = int64_t(frameDeltaMs) - frameWait_;
    if (work < 0)
        work = 0;
    frameWait_ = double(work) > target ? 0 : int(target - double(work));
    return frameWait_;
}

bool GraphicsSystem::hasExtension(const String& name, bool second) const
{
    if (name.empty())
        return false;
    return (second ? platformExtensions_ : extensions_).find(name) != -1;
}

void GraphicsSystem::getAvailableDisplayModes(Array<Info>& list)
{
    GraphicsSystem* graphics = instance();
    if (!graphics)
        return;
    Info current;
    current.text = formatString("%dx%d", graphics->widthVar_.getInt(), graphics->heightVar_.getInt());
    current.value = "0";
    list.push_back(current);

    // The current size at the top does not hide its mode further down.
    const size_t firstListed = list.size();
    const Array<DisplayFormat>& modes = graphics->displayModes_;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (!isListedMode(modes[i]))
            continue;
        String text = formatString("%dx%d", modes[i].width, modes[i].height);
        bool shown = false;
        for (size_t j = firstListed; j < list.size() && !shown; ++j)
            shown = list[j].text == text;
        if (shown)
            continue;
        Info entry;
        entry.text = text;
        entry.value = formatString("%d", int(i + 1));
        list.push_back(entry);
    }
}

void GraphicsSystem::getAvailableScreenFrequencies(Array<Info>& list)
{
    GraphicsSystem* graphics = instance();
    if (!graphics)
        return;
    Info automatic;
    automatic.text = "$$FreqDefault$$";
    automatic.value = "0";
    list.push_back(automatic);

    const Array<DisplayFormat>& modes = graphics->displayModes_;
    int width = graphics->widthVar_.getInt();
    int height = graphics->heightVar_.getInt();
    const int mode = graphics->modeVar_.getInt();
    if (mode >= 1 && mode <= int(modes.size())) {
        width = modes[size_t(mode - 1)].width;
        height = modes[size_t(mode - 1)].height;
    }

    Array<int> rates;
    for (const DisplayFormat& format : modes) {
        if (format.bitsPerPixel < 24 || format.width != width || format.height != height)
            continue;
        if (format.refreshRate <= 0 || !rates.push_backUnique(format.refreshRate))
            continue;
        Info entry;
        entry.text = formatString("%d $$FreqHz$$", format.refreshRate);
        entry.value = formatString("%d", format.refreshRate);
        list.push_back(entry);
    }
}

void GraphicsSystem::getAntiAliasingModes(Array<Info>& list)
{
    Info none;
    none.text = "$$AntiAliasingNone$$";
    none.value = "0";
    list.push_back(none);

    GraphicsSystem* graphics = instance();
    if (!graphics)
        return;
    for (const AntiAliasingPixelFormat& format : graphics->antiAliasingFormats_) {
        Info entry;
        entry.text = formatString("%d $$AntiAliasingSamples$$", format.samples);
        entry.value = formatString("%d", format.samples);
        list.push_back(entry);
    }
}
