#pragma once
// A graphics system with no platform under it: every window, context, cursor
// and gamma call does nothing, so that a test overrides only what it watches.

#include "render/GraphicsSystem.h"

namespace quellmoor_test {

class QuietGraphics : public GraphicsSystem {
public:
    void createWindow() override {}
    void shutDownDisplay() override {}
    void* getWindowHandle() override { return nullptr; }
    void makeContextCurrent() override {}
    void clearContext() override {}
    void applyActiveState() override {}
    void setPlatformCursor(int) override {}
    bool hasHardwareCursor(int) override { return true; }
    ResourceHandle getCursorTexture(int) override { return ResourceHandle(); }
    void swapBuffers() override {}
    void setSwapInterval() override {}
    void listDisplayModes() override {}
    void listAntiAliasingFormats() override {}
    void getGamma() override {}
    void setGamma(float) override {}
    void restoreGamma() override {}
    void loadCursors() override {}
    void releasePlatform() override {}
};

}  // namespace quellmoor_test
