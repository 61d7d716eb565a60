// Skinning a crowd of starter characters on the processor at full model
// detail, and laying out and queuing a screen of coloured text, through a
// GL table that does nothing (no display).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/FontResource.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/ModelSurfaces.h"
#include "render/ScreenDrawing.h"
#include "render/SurfaceBatch.h"
#include "render/TextureResource.h"
#include "render/model/ModelProcessors.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "tests/render/model/ModelSystems.h"

namespace {

// Every entry does nothing; GetFloatv answers 16 (the largest anisotropy).
const GLFunctions silentTable = {
    .Enable = [](GLenum) {},
    .Disable = [](GLenum) {},
    .ClearColor = [](GLclampf, GLclampf, GLclampf, GLclampf) {},
    .ClearDepth = [](GLclampd) {},
    .ClearStencil = [](GLint) {},
    .Clear = [](GLbitfield) {},
    .DrawBuffer = [](GLenum) {},
    .Flush = []() {},
    .Finish = []() {},
    .GetError = []() -> GLenum { return GL_NO_ERROR; },
    .Viewport = [](GLint, GLint, GLsizei, GLsizei) {},
    .MatrixMode = [](GLenum) {},
    .LoadIdentity = []() {},
    .LoadMatrixf = [](const GLfloat*) {},
    .Ortho = [](GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {},
    .PixelStorei = [](GLenum, GLint) {},
    .CullFace = [](GLenum) {},
    .FrontFace = [](GLenum) {},
    .Color4f = [](GLfloat, GLfloat, GLfloat, GLfloat) {},
    .Color4ub = [](GLubyte, GLubyte, GLubyte, GLubyte) {},
    .TexParameteri = [](GLenum, GLenum, GLint) {},
    .TexEnvi = [](GLenum, GLenum, GLint) {},
    .ShadeModel = [](GLenum) {},
    .PolygonMode = [](GLenum, GLenum) {},
    .StencilMask = [](GLuint) {},
    .StencilFunc = [](GLenum, GLint, GLuint) {},
    .StencilOp = [](GLenum, GLenum, GLenum) {},
    .DepthFunc = [](GLenum) {},
    .DepthMask = [](GLboolean) {},
    .ColorMask = [](GLboolean, GLboolean, GLboolean, GLboolean) {},
    .AlphaFunc = [](GLenum, GLclampf) {},
    .BlendFunc = [](GLenum, GLenum) {},
    .BindTexture = [](GLenum, GLuint) {},
    .Begin = [](GLenum) {},
    .End = []() {},
    .Vertex3f = [](GLfloat, GLfloat, GLfloat) {},
    .TexCoord2f = [](GLfloat, GLfloat) {},
    .PushMatrix = []() {},
    .PopMatrix = []() {},
    .ReadPixels = [](GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) {},
    .CopyTexSubImage2D = [](GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei) {},
    .TexParameterf = [](GLenum, GLenum, GLfloat) {},
    .DeleteTextures = [](GLsizei, const GLuint*) {},
    .TexImage2D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {},
    .CompressedTexImage2D = [](GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) {},
    .GetFloatv = [](GLenum, GLfloat* values) { values[0] = 16.0f; },
    .EnableClientState = [](GLenum) {},
    .DisableClientState = [](GLenum) {},
    .VertexPointer = [](GLint, GLenum, GLsizei, const void*) {},
    .TexCoordPointer = [](GLint, GLenum, GLsizei, const void*) {},
    .ColorPointer = [](GLint, GLenum, GLsizei, const void*) {},
    .Color3f = [](GLfloat, GLfloat, GLfloat) {},
    .DrawElements = [](GLenum, GLsizei, GLenum, const void*) {},
    .LockArrays = [](GLint, GLsizei) {},
    .UnlockArrays = []() {},
    .LineWidth = [](GLfloat) {},
    .LineStipple = [](GLint, GLushort) {},
    .ActiveTexture = [](GLenum) {},
    .ClientActiveTexture = [](GLenum) {},
    .Scissor = [](GLint, GLint, GLsizei, GLsizei) {},
};

using quellmoor_test::QuietLog;

// The game's asset folder with no window; undone by the destructor.
struct AssetSystems {
    // The systems must run before the processors are registered, and both must be done before a
    // model is loaded. The benchmarks declare this object first in their block, so it is destroyed
    // last, after the handles, batches and queues that were made while the systems ran.
    AssetSystems()
    {
        quellmoor_test::startModelSystems(new QuietLog(), std::string(QUELLMOOR_SOURCE_DIR) + "/Assets");
        registerModelProcessors();
    }
    ~AssetSystems() { quellmoor_test::stopModelSystems(); }
};

// 100 starter characters, each its own entity at its own frame of "walk":
// every character's bones are posed and all its surfaces skinned.
void BM_SkinModels(benchmark::State& state)
{
    // The table goes in before anything that may call GL is made, since there is no display to
    // draw to. The inner block then destroys the drawing objects while the silent table is still
    // in place.
    installGLFunctions(&silentTable);
    {
        AssetSystems systems;
        ResourceHandle handle;
        handle.loadResource("Models/Characters/warden.mdl");
        // The model is used on the next line, so a load that was only queued has to be finished
        // first.
        ResourceManager::instance()->waitForLoadQueue();
        auto* model = dynamic_cast<ModelResource*>(handle.getResource());
        // The cast gives null both for a missing resource and for one of another kind, so this one
        // test covers a failed load and a file that is no model.
        if (!model || !model->getMesh()) {
            state.SkipWithError("the starter character did not load");
            return;
        }
        BatchEnvironment batchEnvironment;
        GLStateCache cache;
        SurfaceBatch batch(cache, batchEnvironment);
        RenderSurfaceQueue queue;
        ModelDrawingEnvironment environment;
        ModelDrawing drawing(queue, environment);
        drawing.settings.modelDetail = 1.0f;
        const int walk = model->findAnimation("walk");
        const float frames = float(model->getAnimation(walk)->getNumFrames());
        // Only the addresses of these ints matter: each stands for one character's identity. The
        // vector keeps its size, so a character has the same identity in every iteration.
        std::vector<int> entities(100);
        ModelPlacement placement;
        placement.model = model;
        placement.rotation.setIdentity();
        placement.animation = walk;
        const int surfaces = model->getMesh()->getNumSurfaces();
        // Kept outside the loop because it is reported after it. Each iteration overwrites it, so
        // the counter tells the size of one crowd and not a sum.
        size_t vertices = 0;
        for (auto _ : state) {
            // The queue and the batch start over for each crowd, so that an iteration does not
            // build on what the one before it left.
            drawing.clear();
            batch.beginBatch(nullptr);
            for (size_t i = 0; i < entities.size(); ++i) {
                // There is no EntityClient behind this pointer, only an int, so the drawing code
                // called here may compare or store it but must not read through it.
                auto* entity = reinterpret_cast<EntityClient*>(&entities[i]);
                placement.entity = entity;
                // Spreads the crowd over 17 phases of the animation. With 34 frames, character 5
                // stands at frame 10 and character 16 at frame 32, and character 17 begins again
                // at 0. The result stays below the frame count, and is a fraction when 17 does not
                // divide it.
                const float frame = float(i % 17) / 17.0f * frames;
                placement.framePosition = frame;
                // One call for each character, before its surfaces: the index returned ties the
                // surface draws below to this placement. Only the entity and the frame change
                // between characters, so the placement object is reused.
                const int index = drawing.addModel(placement);
                for (int s = 0; s < surfaces; ++s)
                    drawing.drawModelSurface(batch, entity, model, walk, frame, 1.0f, s, index, false, nullptr);
            }
            vertices = batch.getPositions().size();
            benchmark::DoNotOptimize(batch.getPositions().data());
        }
        state.counters["vertices"] = double(vertices);
        state.counters["surfaces"] = double(surfaces);
    }
    installGLFunctions(nullptr);
}
BENCHMARK(BM_SkinModels)->Unit(benchmark::kMillisecond);

// A file processor that ignores the file's bytes and returns an empty texture, so no image is
// decoded or uploaded. The caller receives a newly allocated resource.
Resource* emptyTexture(const String&, char*, int, int)
{
    return new TextureResource();
}

// 2,000 characters in 40 lines of 50, a colour code every ten characters:
// laid out, queued into the batch and flushed through the silent table.
void BM_DrawText(benchmark::State& state)
{
    installGLFunctions(&silentTable);
    {
        AssetSystems systems;
        // The glyph image only has to count as loaded.
        ResourceManager::instance()->addFileProcessor("tga", emptyTexture, nullptr, 3, false, "", false, nullptr);
        // Processors have to be known before the font is loaded below, the one for its glyph image
        // included.
        registerFontProcessor();
        ResourceHandle font;
        font.loadResource("Fonts/default.fnt");
        // Nothing is laid out before the font and its image have left the load queue.
        ResourceManager::instance()->waitForLoadQueue();
        BatchEnvironment batchEnvironment;
        GLStateCache cache;
        SurfaceBatch batch(cache, batchEnvironment);
        ScreenDrawing screen(batch, cache);
        screen.setFont(FontType::Default, font);
        std::vector<UCString> lines;
        int characters = 0;
        // The text is built and converted to wide strings here, ahead of the timed loop, which
        // therefore measures drawing alone.
        for (int line = 0; line < 40; ++line) {
            std::string text;
            for (int word = 0; word < 5; ++word) {
                text += ColorSystem::getColorCode(1 + (line + word) % 9);
                text += "Quellmoor";
                text += char('a' + word);
                // Nine letters of the word and the one added after it. The colour code is left
                // out, as it is not a visible character, so the total is 40 * 5 * 10 = 2000.
                characters += 10;
            }
            UCString wide;
            wide.setFromString(text);
            lines.push_back(wide);
        }
        for (auto _ : state) {
            // The lines stand 11 units apart from 10 downwards in the list, which puts the last of
            // the 40 at 439.
            for (size_t line = 0; line < lines.size(); ++line)
                screen.drawTextWide(FontType::Default, lines[line], 10.0f, 10.0f + 11.0f * float(line), Color(1, 1, 1),
                                    true, 1.0f);
            benchmark::DoNotOptimize(batch.counters.batches);
        }
        state.counters["characters"] = characters;
    }
    // Taken out only after the block above has destroyed the batch and the screen, whose clean-up
    // may still call GL.
    installGLFunctions(nullptr);
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

}
