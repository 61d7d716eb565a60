/*
 * Encodes bottom-up RGB pixels as JPEG or PNG in memory and then writes the finished bytes to a
 * file in one go, so a failed encoding opens no file. Saving a screenshot turns the type number
 * into a format, finds a free name for its extension and calls the matching writer. An error
 * inside either library jumps back into the encoding function, which destroys the library's state
 * and returns false.
 */
#include "render/ScreenshotFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "foundation/LogSystem.h"
#include "render/GraphicsSystem.h"

namespace {

// JPEG and PNG both keep sides below 65536.
bool sizeAllowed(const uint8_t* pixels, int width, int height)
{
    // 65500 is libjpeg's own limit for a side; PNG is held to the same one.
    return pixels && width >= 1 && height >= 1 && width <= 65500 && height <= 65500;
}

bool writeBytes(const String& path, int folderKind, const void* bytes, size_t size)
{
    FileSystem* files = FileSystem::instance();
    // The count is passed on as an int, so a larger size is refused before the file is opened.
    if (!files || size > size_t(INT32_MAX))
        return false;
    GenericFile* file = files->openForWrite(path, folderKind);
    if (!file)
        return false;
    const bool written = files->writeBytes(file, bytes, int(size));
    // closeFile stands first so that the file is closed even after a failed write; both must
    // succeed.
    return files->closeFile(file) && written;
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegError {
    // Must stay the first member: jpegErrorExit gets a pointer to the manager and casts it to the
    // whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect this handler to return, and its default one ends the process. The jump
// lands at the setjmp in encodeJpeg.
void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Replaces the default handler, which prints to stderr.
void jpegQuiet(j_common_ptr /*info*/)
{
}

// Only plain data lives in this frame, so the jump back skips no destructor.
// The encoded bytes are the library's (free them with std::free).
bool encodeJpeg(const uint8_t* pixels, int width, int height, int quality, unsigned char** bytes, unsigned long* size)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegQuiet;
    // Returns 0 when set and 1 after a jump. It is set before jpeg_create_compress because that
    // call can already raise an error.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, bytes, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality follows because the
    // defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(width) * 3;
    // jpeg_write_scanlines advances next_scanline, which ends the loop. With a height of 480,
    // scanline 0 takes memory row 479.
    while (info.next_scanline < info.image_height) {
        // The file's first row is the top of the picture: the buffer's last.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * size_t(height - 1 - int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// ---------------------------------------------------------------------------
// PNG

void pngWrite(png_structp png, png_bytep data, png_size_t count)
{
    // The pointer is the vector that encodePng gave to png_set_write_fn; the output grows in it
    // piece by piece.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void pngFlush(png_structp /*png*/)
{
}

// libpng requires that its error function never returns; this one jumps to the setjmp in
// encodePng.
void pngError(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp /*png*/, png_const_charp /*message*/)
{
}

// The row pointers and the output belong to the caller, so the jump back
// skips no destructor here.
bool encodePng(int width, int height, png_bytep* rows, std::vector<uint8_t>* out)
{
    // The header's own version: the library refuses a version it was not built as.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Set once both structures exist, so the cleanup can destroy both whichever later call fails.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 significant{};
    significant.red = 8;
    significant.green = 8;
    significant.blue = 8;
    // Has to come before png_write_info, which writes the chunks that precede the image data.
    png_set_sBIT(png, info, &significant);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}

bool writeJpeg(const uint8_t* pixels, int width, int height, const String& path, int quality, int folderKind)
{
    if (!sizeAllowed(pixels, width, height))
        return false;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool encoded = encodeJpeg(pixels, width, height, quality, &bytes, &size);
    const bool written = encoded && writeBytes(path, folderKind, bytes, size);
    // Runs whether or not encoding and writing succeeded; freeing null does nothing.
    std::free(bytes);
    return written;
}

bool writePng(const uint8_t* pixels, int width, int height, const String& path, int folderKind)
{
    if (!sizeAllowed(pixels, width, height))
        return false;
    const size_t rowBytes = size_t(width) * 3;
    // The picture is flipped through pointers, without copying pixels: with a height of 480,
    // rows[0] points at memory row 479.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int j = 0; j < height; ++j)
        rows[size_t(j)] = const_cast<png_bytep>(pixels + rowBytes * size_t(height - 1 - j));
    std::vector<uint8_t> out;
    return encodePng(width, height, rows.data(), &out) && writeBytes(path, folderKind, out.data(), out.size());
}

ScreenshotFormat screenshotFormat(int type)
{
    switch (type) {
    case 0:
        return {"jpg", 75};
    case 1:
        return {"png", 0};
    case 2:
        return {"tga", 0};
    case 3:
        return {"jpg", 25};
    default:
        return {"jpg", 100};
    }
}

// Empty without a file system, which saveScreenshot takes as failure.
String nextScreenshotName(const char* extension)
{
    FileSystem* files = FileSystem::instance();
    return files ? files->getFreeNumberedName("Screenshots/ss", extension, 4, DirWritableUser) : String();
}

bool saveScreenshot(const uint8_t* pixels, int width, int height, int type, String& name)
{
    const ScreenshotFormat format = screenshotFormat(type);
    // The format comes first because the name is searched by extension. The name stays set when
    // the writer fails, so the caller can still report it.
    name = nextScreenshotName(format.extension);
    if (name.empty())
        return false;
    if (type == 1)
        return writePng(pixels, width, height, name, DirWritableUser);
    if (type == 2)
        return GraphicsSystem::writeTga(pixels, width, height, 3, name, DirWritableUser);
    // Takes every type but 1 and 2, as screenshotFormat does: type 7 is a JPEG of quality 100.
    return writeJpeg(pixels, width, height, name, format.quality, DirWritableUser);
}
