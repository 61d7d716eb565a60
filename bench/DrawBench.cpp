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
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/FontResource.h"
#include "render/GLCalls.h"
#include "render/GLStateCache.h"
#include "render/ModelSurfaces.h"
#include "render/ScreenDrawing.h"
#include "render/SurfaceBatch.h"
#include "render/TextureResource.h"
#include "render/model/ModelProcessors.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"

namespace {

const GLCalls silentTable = {
    [](GLenum) {}, [](GLenum) {}, [](GLenum) {}, [](GLboolean) {},
    [](GLboolean, GLboolean, GLboolean, GLboolean) {}, [](GLenum) {}, [](GLenum, GLenum) {},
    [](GLenum, GLclampf) {}, [](GLenum, GLint, GLuint) {}, [](GLenum, GLenum, GLenum) {},
    [](GLenum, GLenum, GLint) {}, [](GLenum, GLenum, GLfloat) {}, [](GLenum, GLuint) {}, [](GLenum, GLint) {},
    [](GLsizei, const GLuint*) {}, [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {},
    [](GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) {},
    []() -> GLenum { return GL_NO_ERROR; }, [](GLenum, GLfloat* values) { values[0] = 16.0f; }, [](GLenum) {},
    [](GLenum) {}, [](GLint, GLenum, GLsizei, const void*) {}, [](GLint, GLenum, GLsizei, const void*) {},
    [](GLint, GLenum, GLsizei, const void*) {}, [](GLfloat, GLfloat, GLfloat) {},
    [](GLfloat, GLfloat, GLfloat, GLfloat) {}, [](GLenum, GLsizei, GLenum, const void*) {},
    [](GLenum, GLenum) {}, [](GLint, GLsizei) {}, []() {},
};

class QuietLog : public LogSystemBase {
public:
    void print(const String&) override {}
    void printDeveloper(const String&) override {}
    void printWarning(const String&) override {}
    void printError(const String&) override {}
};

// The game's asset folder with no window; undone by the destructor.
struct AssetSystems {
    AssetSystems()
    {
        LogSystemBase::install(new QuietLog());
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        FileSystem::install(new LinuxFileSystem(), "Assets");
        for (int kind = 0; kind < FileSystem::kindCount; ++kind)
            FileSystem::instance()->setDirectory(kind, String());
        FileSystem::instance()->setDirectory(DirAssets, std::string(QUELLMOOR_SOURCE_DIR) + "/Assets");
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        ColorSystem::create();
        Random::create();
        GameRules::setupEnumNames();
        createModelProcessors();
        ResourceManager::create();
        ResourceManager::instance()->init();
        registerModelProcessors();
    }
    ~AssetSystems()
    {
        ResourceManager::destroy();
        destroyModelProcessors();
        Random::destroy();
        ColorSystem::destroy();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        FileSystem::destroy();
        PlatformSystem::destroyInstance();
        LogSystemBase::destroy();
    }
};

// 100 starter characters, each its own entity at its own frame of "walk":
// every character's bones are posed and all its surfaces skinned.
void BM_SkinModels(benchmark::State& state)
{
    GLCalls::install(&silentTable);
    {
        AssetSystems systems;
        ResourceHandle handle;
        handle.loadResource("Models/Characters/warden.mdl");
        ResourceManager::instance()->waitForLoadQueue();
        auto* model = dynamic_cast<ModelResource*>(handle.getResource());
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
        std::vector<int> entities(100);
        ModelPlacement placement;
        placement.model = model;
        placement.rotation.setIdentity();
        placement.animation = walk;
        const int surfaces = model->getMesh()->getNumSurfaces();
        size_t vertices = 0;
        for (auto _ : state) {
            drawing.clear();
            batch.beginBatch(nullptr);
            for (size_t i = 0; i < entities.size(); ++i) {
                auto* entity = reinterpret_cast<EntityClient*>(&entities[i]);
                placement.entity = entity;
                const float frame = float(i % 17) / 17.0f * frames;
                placement.framePosition = frame;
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
    GLCalls::install(nullptr);
}
BENCHMARK(BM_SkinModels)->Unit(benchmark::kMillisecond);

Resource* emptyTexture(const String&, char*, int, int)
{
    return new TextureResource();
}

// 2,000 characters in 40 lines of 50, a colour code every ten characters:
// laid out, queued into the batch and flushed through the silent table.
void BM_DrawText(benchmark::State& state)
{
    GLCalls::install(&silentTable);
    {
        AssetSystems systems;
        // The glyph image only has to count as loaded.
        ResourceManager::instance()->addFileProcessor("tga", emptyTexture, nullptr, 3, false, "", false, nullptr);
        registerFontProcessor();
        ResourceHandle font;
        font.loadResource("Fonts/default.fnt");
        ResourceManager::instance()->waitForLoadQueue();
        BatchEnvironment batchEnvironment;
        GLStateCache cache;
        SurfaceBatch batch(cache, batchEnvironment);
        ScreenDrawing screen(batch, cache);
        screen.setFont(FontType::Default, font);
        std::vector<UCString> lines;
        int characters = 0;
        for (int line = 0; line < 40; ++line) {
            std::string text;
            for (int word = 0; word < 5; ++word) {
                text += ColorSystem::getColorCode(1 + (line + word) % 9);
                text += "Quellmoor";
                text += char('a' + word);
                characters += 10;
            }
            UCString wide;
            wide.setFromString(text);
            lines.push_back(wide);
        }
        for (auto _ : state) {
            for (size_t line = 0; line < lines.size(); ++line)
                screen.drawTextWide(FontType::Default, lines[line], 10.0f, 10.0f + 11.0f * float(line),
                                    Color(1, 1, 1), true, 1.0f);
            benchmark::DoNotOptimize(batch.counters.batches);
        }
        state.counters["characters"] = characters;
    }
    GLCalls::install(nullptr);
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

}
