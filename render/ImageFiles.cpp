/*
 * Turns the bytes of JPEG and PNG files into RgbImage pixels. The read functions load a whole file
 * through readFile and pass it to the decode functions, which empty the image, run the library on
 * a DecodeState and, on success, have adopt copy the result out. Both libraries report an error by
 * a long jump back into runJpeg or runPng, so the pixel memory is plain malloc memory reachable
 * from DecodeState, where the landing code can free it. The state also carries the error text that
 * the decode functions log.
 */
#include "render/ImageFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"

namespace {

// At this limit an RGB image takes 16384 * 16384 * 3 = 805306368 bytes, which is why the byte
// counts below are worked out in size_t.
constexpr int maxSide = 16384;
// The decoders' own working memory; a stream that asks for more is refused.
constexpr long maxDecoderMemory = 256L * 1024 * 1024;

// The state one decode keeps outside the library's jumps: only plain data,
// so that a jump back skips no destructor.
struct DecodeState {
    // Memory from malloc that no destructor releases: each failure path has to free it, and after
    // a success adopt does.
    uint8_t* pixels = nullptr;
    uint8_t** rows = nullptr;
    int width = 0;
    int height = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

// On true the caller owns the buffer and releases it with delete[]; on false there is nothing left
// to release.
bool readFile(const String& path, int folderKind, char*& buffer, int& length)
{
    buffer = nullptr;
    length = 0;
    FileSystem* files = FileSystem::instance();
    if (!files)
        return false;
    files->readWholeFile(path, buffer, length, folderKind);
    if (buffer && length > 0)
        return true;
    delete[] buffer;
    buffer = nullptr;
    return false;
}

bool sizeAllowed(long width, long height)
{
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide;
}

// The pixels are copied, not handed over, because the image's unique_ptr releases with delete[]
// and the decoders' block comes from malloc. It runs once the library is finished, when no jump
// can skip a destructor.
void adopt(DecodeState& state, RgbImage& image)
{
    image.pixels.reset(new uint8_t[size_t(state.width) * size_t(state.height) * 3]);
    std::memcpy(image.pixels.get(), state.pixels, size_t(state.width) * size_t(state.height) * 3);
    image.width = state.width;
    image.height = state.height;
    std::free(state.pixels);
    state.pixels = nullptr;
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegError {
    // Must stay the first member: the library holds a pointer to this part only, and jpegErrorExit
    // casts it back to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    DecodeState* state;
};

// The library's own handler ends the process; this one returns to the caller.
void jpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    // The library may write up to JMSG_LENGTH_MAX characters here, which is the size of the
    // message array.
    info->err->format_message(info, error->state->message);
    std::longjmp(error->jump, 1);
}

void jpegOutputMessage(j_common_ptr /*info*/)
{
    // Warnings about a damaged stream; the decode goes on, and a result that
    // the caller cannot use is reported by the error path.
}

bool runJpeg(const uint8_t* bytes, size_t size, DecodeState& state)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegOutputMessage;
    error.state = &state;
    // Armed before the first call that can fail; jpegErrorExit comes back here with 1. The pixel
    // pointer is kept in the caller's state because a local variable changed after setjmp has no
    // dependable value after the jump.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(state.pixels);
        state.pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = maxDecoderMemory;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !sizeAllowed(long(info.image_width), long(info.image_height))) {
        std::snprintf(state.message, sizeof(state.message), "image of %ux%u", info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Grey and colour images alike come out as three channels.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The rows below are laid out by the output size and three bytes a pixel, so both are checked
    // again after the start.
    if (info.output_components != 3 || !sizeAllowed(long(info.output_width), long(info.output_height))) {
        std::snprintf(state.message, sizeof(state.message), "%d channels", info.output_components);
        jpeg_destroy_decompress(&info);
        return false;
    }
    state.width = int(info.output_width);
    state.height = int(info.output_height);
    const size_t rowBytes = size_t(state.width) * 3;
    state.pixels = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(state.height)));
    if (!state.pixels) {
        std::snprintf(state.message, sizeof(state.message), "out of memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // The library delivers the top row first, so the block is filled from its end: with a
        // height of 4, scanline 0 goes to row 3 and scanline 3 to row 0.
        JSAMPROW row = state.pixels + rowBytes * size_t(state.height - 1 - int(info.output_scanline));
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// ---------------------------------------------------------------------------
// PNG

struct PngSource {
    const uint8_t* bytes;
    size_t size;
    // Bytes handed out so far; it stays at or below size, so the subtraction in pngRead cannot
    // wrap.
    size_t offset;
};

void pngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->offset) {
        png_error(png, "read past the end of the file");
        return;
    }
    std::memcpy(out, source->bytes + source->offset, count);
    source->offset += count;
}

// libpng requires that its error handler does not return, so this one keeps the text and jumps to
// the setjmp in runPng.
void pngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<DecodeState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof(state->message), "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp /*png*/, png_const_charp /*message*/)
{
}

bool runPng(const uint8_t* bytes, size_t size, DecodeState& state)
{
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        std::snprintf(state.message, sizeof(state.message), "not a PNG file");
        return false;
    }
    // The header's own version: the library refuses any other.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    PngSource source{bytes, size, 0};
    // A null info is tested first, before a jump target exists. The landing code may free both
    // blocks however far the decode got, since free ignores null.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(state.rows);
        state.rows = nullptr;
        std::free(state.pixels);
        state.pixels = nullptr;
        return false;
    }
    png_set_user_limits(png, maxSide, maxSide);
    png_set_chunk_malloc_max(png, png_alloc_size_t(maxDecoderMemory));
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    // These steps bring the PNG layouts to 8-bit RGB: expand widens palettes and small grey depths
    // and turns a transparency chunk into alpha, strip_16 shortens 16-bit samples, and strip_alpha
    // drops the alpha again.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Lets png_read_image run the passes of an interlaced file. The update that follows makes the
    // row size asked for below that of the converted pixels.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    state.width = int(png_get_image_width(png, info));
    state.height = int(png_get_image_height(png, info));
    if (!sizeAllowed(state.width, state.height) || png_get_rowbytes(png, info) != size_t(state.width) * 3)
        png_error(png, "unexpected image layout");
    const size_t rowBytes = size_t(state.width) * 3;
    state.pixels = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(state.height)));
    state.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(state.height)));
    if (!state.pixels || !state.rows)
        png_error(png, "out of memory");
    // PNG rows also come top first; the table points them at the block in reverse.
    for (int j = 0; j < state.height; ++j)
        state.rows[j] = state.pixels + rowBytes * size_t(state.height - 1 - j);
    png_read_image(png, state.rows);
    // Reads on to the end chunk, so a file cut off behind its pixels fails too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(state.rows);
    state.rows = nullptr;
    return true;
}

}

bool decodeJpeg(const uint8_t* bytes, size_t size, RgbImage& image)
{
    image = RgbImage();
    if (!bytes || size == 0)
        return false;
    DecodeState state;
    if (!runJpeg(bytes, size, state)) {
        logError("JPEG image not read: %s\n", state.message);
        return false;
    }
    adopt(state, image);
    return true;
}

bool decodePng(const uint8_t* bytes, size_t size, RgbImage& image)
{
    image = RgbImage();
    if (!bytes || size == 0)
        return false;
    DecodeState state;
    if (!runPng(bytes, size, state)) {
        logError("PNG image not read: %s\n", state.message);
        return false;
    }
    adopt(state, image);
    return true;
}

// The decoder keeps no pointer into the buffer, so it is released whatever the result.
bool readJpeg(const String& path, int folderKind, RgbImage& image)
{
    image = RgbImage();
    char* buffer = nullptr;
    int length = 0;
    if (!readFile(path, folderKind, buffer, length))
        return false;
    const bool read = decodeJpeg(reinterpret_cast<const uint8_t*>(buffer), size_t(length), image);
    delete[] buffer;
    return read;
}

bool readPng(const String& path, int folderKind, RgbImage& image)
{
    image = RgbImage();
    char* buffer = nullptr;
    int length = 0;
    if (!readFile(path, folderKind, buffer, length))
        return false;
    const bool read = decodePng(reinterpret_cast<const uint8_t*>(buffer), size_t(length), image);
    delete[] buffer;
    return read;
}
