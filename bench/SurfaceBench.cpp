// Sorting, batching and flushing a frame of 20,000 render surfaces, and
// reading and decoding 512 x 512 textures, through a GL table that only
// counts its calls (no display).

#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/ImageFiles.h"
#include "render/RenderSurface.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "render/TextureFiles.h"
#include "render/TextureResource.h"
#include "tests/render/model/ModelSystems.h"

namespace {

// Times two parts of the renderer without a display: queueing, sorting and flushing a fixed scene,
// and reading textures from disk. Both benchmarks install countingTable, whose functions mostly
// just add to the shared counts; the flush benchmark turns those totals into figures per frame,
// while the texture benchmark leaves them unread. Scene and texture files are built from fixed
// seeds or formulas before timing starts, so runs can be compared. The GL table and the services
// are global, so each benchmark sets up what it needs first and takes it down at its end.
struct CallCounts {
    long long stateChanges = 0;
    long long draws = 0;
    long long other = 0;
};
// Global because the GL table holds plain function pointers, which have no other way to reach a
// tally. Code that wants figures for one stretch of work must reset it first, as BM_FlushSurfaces
// does after its warm-up frame.
CallCounts counts;

// Table entries with the same parameter list share these functions: state1 serves Enable, Disable,
// CullFace and DepthFunc, so a change here changes how all four are tallied.
void state1(GLenum)
{
    ++counts.stateChanges;
}
void stateBool(GLboolean)
{
    ++counts.stateChanges;
}
void state2(GLenum, GLenum)
{
    ++counts.stateChanges;
}
// Calls tallied as other are not reported. BindTexture is among them in the table, so the
// stateChanges figure does not include texture binds.
void other0()
{
    ++counts.other;
}
void other1(GLenum)
{
    ++counts.other;
}
void other2(GLenum, GLenum)
{
    ++counts.other;
}
void otherColor(GLfloat, GLfloat, GLfloat, GLfloat)
{
    ++counts.other;
}
void otherPointer(GLint, GLenum, GLsizei, const void*)
{
    ++counts.other;
}

// Counts state changes and draws; everything else does nothing.
const GLFunctions countingTable = {
    .Enable = state1,
    .Disable = state1,
    .ClearColor = otherColor,
    .ClearDepth = [](GLclampd) { ++counts.other; },
    .ClearStencil = [](GLint) { ++counts.other; },
    .Clear = [](GLbitfield) { ++counts.other; },
    .DrawBuffer = other1,
    .Flush = other0,
    .Finish = other0,
    .GetError = []() -> GLenum { return GL_NO_ERROR; },
    .Viewport = [](GLint, GLint, GLsizei, GLsizei) { ++counts.other; },
    .MatrixMode = other1,
    .LoadIdentity = other0,
    .LoadMatrixf = [](const GLfloat*) { ++counts.other; },
    .Ortho = [](GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) { ++counts.other; },
    .PixelStorei = [](GLenum, GLint) { ++counts.other; },
    .CullFace = state1,
    .FrontFace = other1,
    .Color4f = otherColor,
    .Color4ub = [](GLubyte, GLubyte, GLubyte, GLubyte) { ++counts.other; },
    .TexParameteri = [](GLenum, GLenum, GLint) { ++counts.other; },
    .TexEnvi = [](GLenum, GLenum, GLint) { ++counts.other; },
    .ShadeModel = other1,
    .PolygonMode = other2,
    .StencilMask = [](GLuint) { ++counts.other; },
    .StencilFunc = [](GLenum, GLint, GLuint) { ++counts.stateChanges; },
    .StencilOp = [](GLenum, GLenum, GLenum) { ++counts.stateChanges; },
    .DepthFunc = state1,
    .DepthMask = stateBool,
    .ColorMask = [](GLboolean, GLboolean, GLboolean, GLboolean) { ++counts.stateChanges; },
    .AlphaFunc = [](GLenum, GLclampf) { ++counts.stateChanges; },
    .BlendFunc = state2,
    .BindTexture = [](GLenum, GLuint) { ++counts.other; },
    .Begin = other1,
    .End = other0,
    .Vertex3f = [](GLfloat, GLfloat, GLfloat) { ++counts.other; },
    .TexCoord2f = [](GLfloat, GLfloat) { ++counts.other; },
    .PushMatrix = other0,
    .PopMatrix = other0,
    .ReadPixels = [](GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) { ++counts.other; },
    .CopyTexSubImage2D = [](GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei) { ++counts.other; },
    .TexParameterf = [](GLenum, GLenum, GLfloat) { ++counts.other; },
    .DeleteTextures = [](GLsizei, const GLuint*) { ++counts.other; },
    .TexImage2D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) { ++counts.other; },
    .CompressedTexImage2D = [](GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei,
                               const void*) { ++counts.other; },
    .GetFloatv = [](GLenum, GLfloat* values) { values[0] = 16.0f; },
    .EnableClientState = other1,
    .DisableClientState = other1,
    .VertexPointer = otherPointer,
    .TexCoordPointer = otherPointer,
    .ColorPointer = otherPointer,
    .Color3f = [](GLfloat, GLfloat, GLfloat) { ++counts.other; },
    .DrawElements = [](GLenum, GLsizei, GLenum, const void*) { ++counts.draws; },
    .LockArrays = [](GLint, GLsizei) { ++counts.other; },
    .UnlockArrays = other0,
    .LineWidth = [](GLfloat) { ++counts.other; },
    .LineStipple = [](GLint, GLushort) { ++counts.other; },
    .ActiveTexture = other1,
    .ClientActiveTexture = other1,
    .Scissor = [](GLint, GLint, GLsizei, GLsizei) { ++counts.stateChanges; },
};

using quellmoor_test::QuietLog;

// 40 ground shaders, 8 particle shaders (blended, code-coloured) and 4
// transparent model-like shaders with two stages.
std::vector<std::unique_ptr<Shader>> makeShaders()
{
    // Held by unique_ptr so that the raw pointers taken with get() stay valid when the vector
    // grows or is returned.
    std::vector<std::unique_ptr<Shader>> shaders;
    for (int i = 0; i < 52; ++i) {
        auto shader = std::make_unique<Shader>();
        shader->index = i;
        auto* stage = new ShaderStage();
        // BM_FlushSurfaces has these same bounds (40 and 48) written into its random picks, so the
        // two must change together.
        if (i >= 40 && i < 48) {
            shader->sort = SortType::Additive;
            stage->blendEnabled = true;
            stage->colorGen = ColorGen::CodeGenerated;
            stage->alphaGen = AlphaGen::CodeGenerated;
        } else if (i >= 48) {
            shader->sort = SortType::Transparent;
            stage->colorGen = ColorGen::Vertex;
            // Added before the vertex-coloured stage below, which makes the plain stage the first
            // of the two.
            shader->addStage(new ShaderStage());
        }
        shader->addStage(stage);
        shaders.push_back(std::move(shader));
    }
    return shaders;
}

void BM_FlushSurfaces(benchmark::State& state)
{
    // Installed before the cache and the batch are made, so that any GL call of theirs lands in
    // the counters.
    installGLFunctions(&countingTable);
    std::vector<std::unique_ptr<Shader>> shaders = makeShaders();
    BatchEnvironment environment;
    GLStateCache cache;
    SurfaceBatch batch(cache, environment);
    RenderSurfaceQueue queue;
    // The fixed seed gives the same sequence on every run, so one build always times the same
    // scene.
    std::mt19937 random(5);
    struct Placed {
        int kind;
        // Borrowed from shaders, which has to outlive placed.
        Shader* shader;
        Vector3 at;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < 20000; ++i) {
        const int pick = int(random() % 100);
        // Picks 0 to 79 give a ground tile, 80 to 94 a particle and 95 to 99 a small transparent
        // box, or roughly 16,000, 3,000 and 1,000 of the 20,000.
        const int kind = pick < 80 ? 0 : pick < 95 ? 1 : 2;
        Shader* shader = kind == 0   ? shaders[random() % 40].get()
                         : kind == 1 ? shaders[40 + random() % 8].get()
                                     : shaders[48 + random() % 4].get();
        placed.push_back({kind, shader, Vector3(float(random() % 1000), float(random() % 1000), 0.0f)});
    }
    // The queue is emptied and refilled inside the frame, so the reported time covers adding the
    // surfaces as well as sorting and drawing them.
    const auto frame = [&]() {
        queue.clearRenderSurfaces();
        for (const Placed& p : placed) {
            if (p.kind == 0)
                queue.addTileSurface(p.at, p.at + Vector3(32, 32, 0), p.shader, false, false, Color(), 1.0f);
            else if (p.kind == 1)
                queue.addParticleSurface(Position3(0, p.at), 15.0f, 8, 8, Color(1, 0.5f, 0), 0.5f, p.shader, 0, false);
            else
                queue.addTileSurface(p.at, p.at + Vector3(4, 4, 2), p.shader, false, false, Color(), 1.0f);
        }
        // Reset each frame so that the batches figure describes the last frame alone. The GL
        // counts run on over all timed frames and are divided by their number instead.
        batch.counters = BatchCounters();
        batch.drawSurfaces(queue.getSurfaces());
    };
    // One frame to grow the pools and the arrays.
    frame();
    counts = CallCounts();
    long long allocations = 0;
    for (auto _ : state) {
        // Read directly around frame(), which keeps allocations made by the benchmark loop itself
        // out of the sum.
        const long long before = allocationsSoFar();
        frame();
        allocations += allocationsSoFar() - before;
    }
    const double frames = double(state.iterations());
    state.counters["surfaces"] = double(queue.getSurfaces().size());
    state.counters["batches"] = double(batch.counters.batches);
    state.counters["drawCalls"] = double(counts.draws) / frames;
    state.counters["stateChanges"] = double(counts.stateChanges) / frames;
    state.counters["allocationsPerFrame"] = double(allocations) / frames;
    installGLFunctions(nullptr);
}
BENCHMARK(BM_FlushSurfaces)->Unit(benchmark::kMillisecond);

// Writes the lowest byte first whatever the machine's own order: 512, or 0x200, becomes the bytes
// 00 02 00 00.
void putWord(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

// A 512 x 512 DXT1 file with its full chain and tail, random blocks.
std::string ctxFile()
{
    std::mt19937 random(7);
    std::string out;
    putWord(out, 512);
    putWord(out, 512);
    putWord(out, 3);
    // Must agree with the number of levels the loop below writes.
    putWord(out, 10);
    out += "DXT1";
    for (int level = 0; level < 10; ++level) {
        const int side = std::max(1, 512 >> level);
        // DXT1 packs 4 x 4 pixels into 8 bytes, and a level rounds up to whole blocks. Side 512
        // gives 128 x 128 = 16,384 blocks, or 131,072 bytes; sides 4, 2 and 1 take one block each.
        const int blocks = (side + 3) / 4 * ((side + 3) / 4);
        for (int b = 0; b < blocks * 8; ++b)
            out.push_back(char(random()));
    }
    out.append(21 * 3, char(100));
    return out;
}

std::string tgaFile()
{
    // The 18-byte TGA header stays zero except for the fields set below. Type 2 is uncompressed
    // true colour, so the pixels can follow as plain bytes.
    std::string out(18, '\0');
    out[2] = 2;
    // Width and height are stored low byte first, so 512 becomes 0 and then 2.
    out[12] = char(512 & 0xff);
    out[13] = char(512 >> 8);
    out[14] = char(512 & 0xff);
    out[15] = char(512 >> 8);
    out[16] = 24;
    for (int i = 0; i < 512 * 512 * 3; ++i)
        out.push_back(char(i * 7));
    return out;
}

std::string pngFile()
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over its output in pieces; the callback appends them to the string given as the
    // io pointer, so no file is needed here.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    // The image header has to be set before png_write_info writes it, and all 512 rows have to
    // follow before png_write_end.
    png_set_IHDR(png, info, 512, 512, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(512 * 3);
    for (int y = 0; y < 512; ++y) {
        // Row 0 is all zero and later rows climb faster, wrapping at 256: at x = 100, y = 8 the
        // byte is 800 >> 4 = 50.
        for (int x = 0; x < 512 * 3; ++x)
            row[size_t(x)] = uint8_t((x * y) >> 4);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// 0: .ctx loaded for a driver with S3TC; 1: .ctx decoded in software; 2:
// .tga; 3: .png. Each reads the file from disk first.
void BM_LoadTexture(benchmark::State& state)
{
    const int kind = int(state.range(0));
    LogSystemBase::install(new QuietLog());
    installGLFunctions(&countingTable);
    GLStateCache cache;
    TextureUploader::create();
    TextureUploader::instance()->setStateCache(&cache);
    // Kinds 0 and 1 load identical bytes, so this switch is what separates their times.
    TextureUploader::instance()->setCompressedTextures(kind != 1);
    const std::string file = kind <= 1 ? ctxFile() : kind == 2 ? tgaFile() : pngFile();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("quellmoor_bench_texture" + std::to_string(kind))).string();
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    for (auto _ : state) {
        char* buffer = nullptr;
        int length = 0;
        readWholeFileByPath(path.c_str(), buffer, length);
        // A PNG is only decoded into an image here, while the other kinds go through a reader that
        // returns a Resource, so the times do not cover quite the same work.
        if (kind == 3) {
            RgbImage image;
            benchmark::DoNotOptimize(decodePng(reinterpret_cast<const uint8_t*>(buffer), size_t(length), image));
        } else {
            Resource* texture = kind <= 1 ? readCtx("bench.ctx", buffer, length, 0)
                                          : readTga("bench.tga", buffer, length, 0);
            benchmark::DoNotOptimize(texture);
            delete texture;
        }
        // The buffer from readWholeFileByPath belongs to the caller and is freed in each pass, so
        // memory does not grow with the iterations.
        delete[] buffer;
    }
    std::filesystem::remove(path);
    // The uploader was given the address of the local cache, so it is destroyed before that cache
    // goes out of scope.
    TextureUploader::destroy();
    installGLFunctions(nullptr);
    LogSystemBase::destroy();
}
BENCHMARK(BM_LoadTexture)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}
