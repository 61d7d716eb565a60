#pragma once
// Writing pictures of the screen: the JPEG and PNG writers, and the
// numbered screenshot files of the user folder. Pixels are 3 bytes red,
// green, blue with rows bottom-up (the first row in memory is the bottom
// of the picture), as OpenGL reads them back.

#include <cstdint>

#include "foundation/FileSystem.h"
#include "foundation/String.h"

// Each writes the whole file or reports false: the file does not open, the
// size is not one the format holds, or the library gives up. The
// libraries' errors return here; nothing ends the program.
bool writeJpeg(const uint8_t* pixels, int width, int height, const String& path, int quality,
               int folderKind = DirWritableUser);
bool writePng(const uint8_t* pixels, int width, int height, const String& path, int folderKind = DirWritableUser);

// What r_screenshotType asks for: 0 JPEG of quality 75, 1 PNG, 2 TGA, 3
// JPEG of quality 25, any other value JPEG of quality 100.
struct ScreenshotFormat {
    const char* extension = "jpg";
    // JPEG only.
    int quality = 0;
};
ScreenshotFormat screenshotFormat(int type);

// The first of Screenshots/ss0000.<ext> .. ss9999.<ext> that the user
// folder does not hold; numbers count per extension. With all of them
// taken it is ss9999 again.
String nextScreenshotName(const char* extension);

// Writes the picture under the next free name of its format; name is the
// name relative to the user folder. False when nothing was written.
bool saveScreenshot(const uint8_t* pixels, int width, int height, int type, String& name);
