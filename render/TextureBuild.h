#pragma once
// Building the renderer's texture files from the artists' ".tga" images:
// the ".ctx" writer (DXT levels, and the smallest levels raw at the end of a
// square texture so a loader needs no decoding for its small copies), the
// ".rtx" mip chain with its 4 x 4 filter, the TGA reader of the tools, and
// the console commands that run the conversions over the asset folders.
// The writers of TextureCtx and TextureRtx (TextureFiles.h) live here.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/String.h"

class CommandSystem;

// The ".ctx" file of a mip chain in memory; false for a side that is 0 or
// not a power of two (width checked first).
bool encodeCtx(const uint8_t* chain, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t levelCount,
               std::vector<uint8_t>& file);

// Makes the level below a w x h level: max(1, w / 2) x max(1, h / 2). Each
// channel of a new pixel (j, i) weighs the 4 x 4 source pixels of columns
// 2j - 1 .. 2j + 2 and rows 2i - 1 .. 2i + 2 by (1 2 2 1) x (1 2 2 1);
// samples outside the level drop out with their weight, and the quotient
// truncates.
void filterMipLevel(const uint8_t* source, int width, int height, int bytesPerPixel, uint8_t* target);

// Levels from w x h down to 1 x 1, halving both sides each step.
int countMipLevels(int width, int height);

// An uncompressed true-colour TGA (type 2, no colour map, 24 or 32 bits)
// read whole by plain path; the pixels follow the 18-byte header in the
// file's blue-green-red order.
class TgaImage {
public:
    // Adds ".tga" when the path has no extension. False for a missing file,
    // another kind of TGA, or a file shorter than its pixels.
    bool load(const String& path);
    void free();

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    int getBitsPerPixel() const { return bitsPerPixel_; }
    uint8_t* getPixels() { return pixels_; }

private:
    std::unique_ptr<char[]> bytes_;
    uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
};

// Writes pixels in red-green-blue(-alpha) order as an uncompressed TGA with
// rows as given (descriptor 0: bottom-up); false when the file is not
// written whole.
bool writeTgaFile(const uint8_t* pixels, int width, int height, int bytesPerPixel, const String& name, int folderKind);

// The conversion commands. Each logs what it made and what failed, and
// answers the number of files written.
namespace TextureBuild {

// Pads a 24-bit TGA in the asset folder, centred, to a larger 32-bit one of
// newWidth x newHeight and writes it over the source. Pixels of grey 170
// (all three bytes) become transparent black, as does the new border.
int convertTexture(const String& fileName, int newWidth, int newHeight);
// ".rtx" files for the ".ctx" and ".tga" files of a folder kind that are
// newer than them; the asset folder's go to the shared writable one.
int buildRtxs(int folderKind);
// ".ctx" files for the ".rtx" and ".tga" files, likewise.
int buildCtxs(int folderKind);
// ".tga" images for ".ctx" files of the asset folder that have none.
int buildTgas();
// The start-up build of the asset and expansion folders: ".ctx" files when
// compressed textures are in use, else ".rtx" files.
void buildAtStartUp(bool compressed);

// convertTexture, convertTextureDirectory, buildRtxs, buildCtxs, buildTgas
// and reloadTextures.
void registerCommands(CommandSystem& commands);

}
