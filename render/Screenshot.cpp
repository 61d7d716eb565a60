// Saving the view as a screenshot: the read-back and its message. The file
// writers are in ScreenshotFiles.cpp.

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenshotFiles.h"
#include "render/TextureBuild.h"

// saveScreenshot and writeGreyImage both reach the TGA writer through this static member.
bool GraphicsSystem::writeTga(const uint8_t* pixels, int width, int height, int bytesPerPixel, const String& name,
                              int folderKind)
{
    return writeTgaFile(pixels, width, height, bytesPerPixel, name, folderKind);
}

// Reads the view back as RGB rows and hands the copy to saveScreenshot. False means that nothing
// was saved, and a log line then gives the reason.
bool GraphicsSystem::takeScreenshot()
{
    const int x = int(std::lround(viewX_));
    const int y = int(std::lround(viewY_));
    int width = int(std::lround(viewWidth_));
    int height = int(std::lround(viewHeight_));
    // Full screen caps the size at the screen's own. A window gives up two pixels of width and
    // height while x and y stay, so a 640x480 view is read as 638x478.
    if (fullScreen_) {
        width = std::min(width, screenWidth_);
        height = std::min(height, screenHeight_);
    } else {
        width -= 2;
        height -= 2;
    }
    // A windowed view of 2x2 comes out as 0x0 here. Stopping now also keeps a negative size from
    // turning huge in the size_t casts below.
    if (width < 1 || height < 1) {
        logError("No screenshot: the view is %dx%d\n", width, height);
        return false;
    }

    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3, 0);
    // The GL calls need the context; encoding and writing work on the copy in memory, so it is
    // given back before them.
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
    logPrint("Screenshot saved at %s\n", path.c_str());
    showCenterMessage("Screenshot saved at " + path);
    return true;
}

// ---- the generated textures ----

namespace {

// A grey image of v(column, row) in 0..1, rounded to bytes.
template <typename F>
bool writeGreyImage(const char* name, int width, int height, F value)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const float v = value(column, row);
            // Adding 0.5 before the floor rounds to nearest: 0.5 gives 128. The clamp comes before
            // the cast because a float outside the byte's range has no defined conversion.
            const uint8_t byte = uint8_t(std::clamp(std::floor(255.0f * v + 0.5f), 0.0f, 255.0f));
            uint8_t* pixel = &pixels[(size_t(row) * size_t(width) + size_t(column)) * 3];
            pixel[0] = pixel[1] = pixel[2] = byte;
        }
    return GraphicsSystem::writeTga(pixels.data(), width, height, 3, name, DirWritableUser);
}

}  // namespace

// True only when all four files were written. Each later call stands left of its &&, so one
// failure does not stop the remaining files.
bool GraphicsSystem::generateTextures()
{
    // A diagonal ramp: black until i + j reaches 38, then rising to 0.7 at the far corner, where i
    // + j is 126.
    bool written = writeGreyImage("whiteSwipe.tga", 64, 64,
                                  [](int i, int j) { return std::max(0.0f, float(i + j) / 126.0f - 0.3f); });
    written = writeGreyImage("swipeSquare.tga", 64, 64, [](int, int j) { return float(j) / 63.0f; }) && written;
    written = writeGreyImage("whiteStar.tga", 16, 16,
                             [](int column, int row) {
                                 // Brightest at row 8, column 8, where a and b are both 1.
                                 // Straight out at row 0 it is 0.2, but in the corner 0.2 * 0.2 *
                                 // 0.2 = 0.008, which makes the star's points.
                                 const float a = 1.0f - 0.1f * float(std::abs(row - 8));
                                 const float b = 1.0f - 0.1f * float(std::abs(column - 8));
                                 return std::clamp(a * b * std::max(a, b), 0.0f, 1.0f);
                             }) &&
              written;
    written = writeGreyImage("noise.tga", 64, 64, [](int, int) { return Random::getFloatRange(0.5f, 1.0f); }) &&
              written;
    return written;
}
