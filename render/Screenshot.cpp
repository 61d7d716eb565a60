// Saving the view as a screenshot: the read-back and its message. The file
// writers are in ScreenshotFiles.cpp.

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenshotFiles.h"
#include "render/TextureBuild.h"

bool GraphicsSystem::writeTga(const uint8_t* pixels, int width, int height, int bytesPerPixel, const String& name,
                              int folderKind)
{
    return writeTgaFile(pixels, width, height, bytesPerPixel, name, folderKind);
}

bool GraphicsSystem::takeScreenshot()
{
    const int x = int(std::lround(viewX_));
    const int y = int(std::lround(viewY_));
    int width = int(std::lround(viewWidth_));
    int height = int(std::lround(viewHeight_));
    if (fullScreen_) {
        width = std::min(width, screenWidth_);
        height = std::min(height, screenHeight_);
    } else {
        width -= 2;
        height -= 2;
    }
    if (width < 1 || height < 1) {
        logError("No screenshot: the view is %dx%d\n", width, height);
        return false;
    }

    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3, 0);
    acquireContext(false);
    // Rows of three-byte pixels are packed, whatever the width.
    gl().PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl().ReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    releaseContext();

    String name;
    const bool saved = saveScreenshot(pixels.data(), width, height, screenshotTypeVar_.getInt(), name);
    FileSystem* files = FileSystem::instance();
    const String path = files ? files->getDirectory(DirWritableUser) + "/" + name : name;
    if (!saved) {
        logError("Screenshot could not be saved at %s\n", path.c_str());
        return false;
    }
    // LATER(text events): the same text as a centre message (showCenterMessage).
    logPrint("Screenshot saved at %s\n", path.c_str());
    return true;
}
