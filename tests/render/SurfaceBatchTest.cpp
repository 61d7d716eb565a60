#include <gtest/gtest.h>

#include <vector>

#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/RenderSurface.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "render/TextureResource.h"
#include "tests/render/model/ModelTestSupport.h"

namespace {

// A surface that records its start and end and adds one quad.
class CountingSurface final : public RenderSurface {
public:
    void start(SurfaceBatch&) override
    {
        ++starts;
        if (ownModelView)
            matrixLoads->push_back("own");
    }
    bool shouldCull() override { return culled; }
    void draw(SurfaceBatch& batch, bool withNormals, const Shader*) override
    {
        const size_t first = batch.growVertices(4);
        for (int32_t index : {0, 2, 1, 0, 3, 2})
            batch.getIndices().push_back(int32_t(first) + index);
        if (withNormals)
            for (size_t i = 0; i < 4; ++i)
                batch.getNormals().push_back(normal);
        sawNormals = withNormals;
    }
    void end() override { ++ends; }
    EntityClient* getEntity() override { return entity; }
    bool loadsOwnModelView() const override { return ownModelView; }

    int starts = 0;
    int ends = 0;
    bool culled = false;
    bool sawNormals = false;
    Vector3 normal{0, 0, 1};
    EntityClient* entity = nullptr;
    // Loads a model-view of its own as its batch begins, into the log.
    bool ownModelView = false;
    Array<String>* matrixLoads = nullptr;
};

class LitEnvironment : public BatchEnvironment {
public:
    void getAxisColors(EntityClient*, Color colors[6]) override
    {
        for (int i = 0; i < 6; ++i)
            colors[i] = axes[i];
    }
    void markEntityCulled(EntityClient* entity) override { culled.push_back(entity); }
    void loadWorldModelView() override { matrixLoads.push_back("world"); }

    Color axes[6];
    Array<String> matrixLoads;
    std::vector<EntityClient*> culled;
};

// The recorded calls replayed as a driver keeps its client arrays: for each
// draw, the arrays that were on and whether each of them had been pointed
// at since the last batch ended (its memory may be gone after that).
struct ArrayDraw {
    uint32_t on = 0;
    uint32_t pointedSinceBatch = 0;
};
Array<ArrayDraw> replayClientArrays(const Array<GLCall>& calls)
{
    const auto bitOf = [](double array) {
        return array == GL_VERTEX_ARRAY          ? GLStateCache::vertexArray
               : array == GL_TEXTURE_COORD_ARRAY ? GLStateCache::texCoordArray
               : array == GL_COLOR_ARRAY         ? GLStateCache::colorArray
                                                 : 0u;
    };
    Array<ArrayDraw> draws;
    ArrayDraw state;
    for (const GLCall& call : calls) {
        if (call.name == "EnableClientState")
            state.on |= bitOf(call.args[0]);
        else if (call.name == "DisableClientState")
            state.on &= ~bitOf(call.args[0]);
        else if (call.name == "VertexPointer")
            state.pointedSinceBatch |= GLStateCache::vertexArray;
        else if (call.name == "TexCoordPointer")
            state.pointedSinceBatch |= GLStateCache::texCoordArray;
        else if (call.name == "ColorPointer")
            state.pointedSinceBatch |= GLStateCache::colorArray;
        else if (call.name == "UnlockArrays")
            state.pointedSinceBatch = 0;
        else if (call.name == "DrawElements")
            draws.push_back(state);
    }
    return draws;
}

class SurfaceBatchFixture : public ::testing::Test {
protected:
    Shader& makeShader(int index)
    {
        shaders.emplace_back(std::make_unique<Shader>());
        Shader& shader = *shaders.back();
        shader.index = index;
        shader.addStage(new ShaderStage());
        return shader;
    }
    CountingSurface& add(Shader& shader, float alpha = 1.0f, int pass = 0, int model = -1)
    {
        surfaces.emplace_back(std::make_unique<CountingSurface>());
        queue.addSurface(surfaces.back().get(), &shader, model, alpha, pass);
        return *surfaces.back();
    }
    void draw() { batch.drawSurfaces(queue.getSurfaces()); }

    GLRecorder gl;
    LitEnvironment environment;
    GLStateCache cache;
    SurfaceBatch batch{cache, environment};
    RenderSurfaceQueue queue;
    std::vector<std::unique_ptr<Shader>> shaders;
    std::vector<std::unique_ptr<CountingSurface>> surfaces;
};

TEST_F(SurfaceBatchFixture, SurfacesOfOneKeyAndShaderShareOneDrawPerStage)
{
    Shader& shader = makeShader(3);
    shader.addStage(new ShaderStage());
    CountingSurface& a = add(shader);
    CountingSurface& b = add(shader);
    draw();
    EXPECT_EQ(gl.count("DrawElements"), 2);
    EXPECT_EQ(gl.countLine(glLine("DrawElements", GL_TRIANGLES, 12, GL_UNSIGNED_INT)), 2);
    EXPECT_EQ(batch.counters.batches, 1);
    EXPECT_EQ(batch.counters.triangles, 4);
    EXPECT_EQ(batch.counters.trianglePasses, 8);
    // One batch: one start, one end.
    EXPECT_EQ(a.starts + b.starts, 1);
    EXPECT_EQ(a.ends + b.ends, 1);
}

TEST_F(SurfaceBatchFixture, KeyShaderOrShaderTimeChangesStartNewBatches)
{
    {
        SCOPED_TRACE("different keys");
        Shader& shader = makeShader(1);
        add(shader, 1.0f, 0, 1);
        add(shader, 1.0f, 0, 2);
        draw();
        EXPECT_EQ(batch.counters.batches, 2);
    }
    queue.clearRenderSurfaces();
    batch.counters = BatchCounters();
    {
        SCOPED_TRACE("per-surface time");
        Shader& timed = makeShader(2);
        timed.useShaderTime = true;
        add(timed);
        add(timed);
        draw();
        EXPECT_EQ(batch.counters.batches, 2);
    }
    queue.clearRenderSurfaces();
    batch.counters = BatchCounters();
    {
        SCOPED_TRACE("two shaders under one key");
        Shader& one = makeShader(4);
        Shader& other = makeShader(4);
        add(one);
        add(other);
        draw();
        EXPECT_EQ(batch.counters.batches, 2);
    }
}

TEST_F(SurfaceBatchFixture, SurfacesDrawInKeyOrderOpaqueFirst)
{
    Shader& transparent = makeShader(1);
    transparent.sort = SortType::Transparent;
    Shader& opaque = makeShader(9);
    add(transparent);
    add(opaque);
    Array<RenderSurface*>& list = queue.getSurfaces();
    draw();
    EXPECT_EQ(list[0]->shader, &opaque);
    EXPECT_EQ(list[1]->shader, &transparent);
}

TEST_F(SurfaceBatchFixture, AOneColourStageGivesItsColourToEveryVertexAlphaOneWhenOpaque)
{
    Shader& shader = makeShader(1);
    shader.stages[0]->colorGen = ColorGen::Constant;
    shader.stages[0]->colorData.constant = Color(0.25f, 0.5f, 0.75f);
    add(shader);
    add(shader);
    draw();
    EXPECT_EQ(gl.countLine(glLine("ColorPointer", 4, GL_FLOAT, 0)), 1);
    EXPECT_EQ(gl.count("Color3f"), 0);
    ASSERT_EQ(batch.getConstantColors().size(), 8u);
    for (const ConstantColor& color : batch.getConstantColors())
        EXPECT_EQ(std::vector<float>({color.r, color.g, color.b, color.a}),
                  std::vector<float>({0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(SurfaceBatchFixture, EmptyBatchDrawsNothingButEndsItsSurface)
{
    Shader& shader = makeShader(1);
    CountingSurface& culled = add(shader);
    culled.culled = true;
    culled.entity = reinterpret_cast<EntityClient*>(&culled);
    draw();
    EXPECT_EQ(gl.count("DrawElements"), 0);
    EXPECT_EQ(culled.ends, 1);
    EXPECT_EQ(environment.culled, std::vector<EntityClient*>{culled.entity});
}

TEST_F(SurfaceBatchFixture, FadedSurfaceBlendsWithItsAlphaWhateverTheStage)
{
    Shader& shader = makeShader(1);
    shader.stages[0]->blendEnabled = false;
    add(shader, 0.5f);
    draw();
    EXPECT_EQ(gl.countLine(glLine("BlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)), 1);
    // The one colour goes to every vertex, alpha and all, never as the current colour.
    EXPECT_EQ(gl.countLine(glLine("ColorPointer", 4, GL_FLOAT, 0)), 1);
    EXPECT_EQ(gl.count("Color4f") + gl.count("Color3f"), 0);
    ASSERT_EQ(batch.getConstantColors().size(), 4u);
    for (const ConstantColor& color : batch.getConstantColors())
        EXPECT_EQ(std::vector<float>({color.r, color.g, color.b, color.a}), std::vector<float>({1, 1, 1, 0.5f}));

    // Per-vertex colours carry the alpha in every vertex.
    queue.clearRenderSurfaces();
    Shader& vertexLit = makeShader(2);
    vertexLit.stages[0]->colorGen = ColorGen::Vertex;
    add(vertexLit, 0.5f);
    draw();
    ASSERT_EQ(batch.getVertexColors().size(), 4u);
    for (PackedRGBAColor color : batch.getVertexColors())
        EXPECT_EQ(color >> 24, 128u);
}

TEST_F(SurfaceBatchFixture, StencilShadowPassSetsItsOwnState)
{
    Shader& shader = makeShader(1);
    // A normal pass first culls back faces and writes depth.
    add(shader);
    add(shader, 0.5f, 3);
    draw();
    const Array<String> calls = gl.lines();
    for (const std::string& expected : {glLine("Disable", GL_CULL_FACE), glLine("StencilFunc", GL_ALWAYS, 4, ~0u),
                                        glLine("StencilOp", GL_KEEP, GL_KEEP, GL_REPLACE),
                                        glLine("ColorMask", 0, 0, 0, 0), glLine("AlphaFunc", GL_GREATER, 0.1f)})
        EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
    EXPECT_EQ(gl.countLine(glLine("DepthMask", 0)), 1);
}

// A fully transparent fragment is dropped only where it could change nothing:
// blended by its own alpha over what is there, writing neither depth nor stencil.
TEST_F(SurfaceBatchFixture, TransparentFragmentsAreDroppedOnlyWhereTheyChangeNothing)
{
    struct Case {
        const char* name;
        GLenum source;
        GLenum destination;
        bool depthTest;
        bool depthWrite;
        bool stencil;
        bool dropped;
    };
    const Case cases[] = {
        {"blended, no depth", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, true, false, true},
        {"added by alpha, depth tested only", GL_SRC_ALPHA, GL_ONE, true, false, false, true},
        {"blended but writing depth", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, true, false, false},
        {"added whatever the alpha", GL_ONE, GL_ONE, false, false, false, false},
        {"blended but marking the stencil", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, false, true, false},
    };
    int index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl.clear();
        queue.clearRenderSurfaces();
        Shader& shader = makeShader(index++);
        ShaderStage& stage = *shader.stages[0];
        stage.blendEnabled = true;
        stage.blendSource = c.source;
        stage.blendDestination = c.destination;
        shader.depthTest = c.depthTest;
        shader.depthWrite = c.depthWrite;
        shader.stencilEnabled = c.stencil;
        add(shader);
        draw();
        const bool alphaTested = gl.countLine(glLine("AlphaFunc", GL_GREATER, 0.0f)) > 0 &&
                                 gl.countLine(glLine("Enable", GL_ALPHA_TEST)) > 0;
        EXPECT_EQ(alphaTested, c.dropped);
        // The next case starts from a known state.
        cache.setAlphaTest(false, GL_ALWAYS, 0.0f, true);
    }
}

TEST_F(SurfaceBatchFixture, SecondBatchWithTheSameStateChangesNoState)
{
    Shader& shader = makeShader(1);
    add(shader, 1.0f, 0, 1);
    add(shader, 1.0f, 0, 2);
    draw();
    // Everything between the first batch's draw and the second's is array
    // pointers and the texture: no state setter call, and no client array
    // switched, as the second draw reads the same arrays.
    const Array<String> calls = gl.lines();
    auto first = std::find_if(calls.begin(), calls.end(),
                              [](const String& c) { return c.rfind("DrawElements", 0) == 0; });
    ASSERT_NE(first, calls.end());
    for (auto it = first + 1; it != calls.end(); ++it) {
        for (const char* setter : {"Enable", "Disable", "BlendFunc", "DepthFunc", "DepthMask", "ColorMask", "CullFace",
                                   "AlphaFunc", "Stencil"})
            EXPECT_NE(it->rfind(setter, 0), 0u) << *it;
    }
}

TEST_F(SurfaceBatchFixture, EveryDrawReadsOnlyArraysPointedAtInItsOwnBatch)
{
    // Two batches, each with its wireframe over it: the wireframe reads the
    // positions alone, so the stage's coordinates and colours must be off
    // for it and back on, pointed at the next batch, for that batch's stage.
    Shader& first = makeShader(1);
    Shader& second = makeShader(2);
    add(first);
    add(second);
    add(second);
    batch.settings.showTris = 1;
    draw();
    const uint32_t all = GLStateCache::vertexArray | GLStateCache::texCoordArray | GLStateCache::colorArray;
    const Array<ArrayDraw> draws = replayClientArrays(gl.calls());
    ASSERT_EQ(draws.size(), 4u);
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].on, i % 2 == 0 ? all : GLStateCache::vertexArray);
        EXPECT_EQ(draws[i].on & ~draws[i].pointedSinceBatch, 0u);
    }
}

TEST_F(SurfaceBatchFixture, ModelsLoadTheirOwnMatrixAndTheWorldsComesBackOnlyWhenNeeded)
{
    // In key order: ground, two models, ground, a model.
    const auto model = [&](int shader, int index) {
        CountingSurface& surface = add(makeShader(shader), 1.0f, 0, index);
        surface.ownModelView = true;
        surface.matrixLoads = &environment.matrixLoads;
    };
    add(makeShader(1));
    model(2, 0);
    model(3, 1);
    add(makeShader(4));
    model(5, 2);
    draw();
    EXPECT_EQ(environment.matrixLoads, (Array<String>{"own", "own", "world", "own", "world"}));
}

TEST_F(SurfaceBatchFixture, WindStopsTheDeformationListWhenDetailMovementIsOff)
{
    Shader& shader = makeShader(1);
    shader.deformsVertices = true;
    DeformVertsData wind;
    wind.type = DeformVertsType::Wind;
    wind.wave.base = 5.0f;
    DeformVertsData minZ;
    minZ.type = DeformVertsType::MinZ;
    minZ.minimumHeight = 10.0f;
    shader.deformations = {wind, minZ};
    add(shader);
    batch.settings.detailModelMovement = false;
    draw();
    for (const Vector3& p : batch.getPositions())
        EXPECT_EQ(p.z, 0.0f);

    batch.settings.detailModelMovement = true;
    draw();
    for (const Vector3& p : batch.getPositions())
        EXPECT_EQ(p.z, 10.0f);
}

TEST_F(SurfaceBatchFixture, SphereLightingFollowsNormalsUnlessAllAxesAgree)
{
    Shader& shader = makeShader(1);
    shader.sphereLit = true;
    shader.stages[0]->colorGen = ColorGen::Sphere;
    batch.settings.betterLighting = true;
    const Color axes[6] = {Color(0.1f, 0, 0), Color(0.2f, 0, 0), Color(0.3f, 0, 0),
                           Color(0.4f, 0, 0), Color(0.5f, 0, 0), Color(0.6f, 0, 0)};
    for (int i = 0; i < 6; ++i)
        environment.axes[i] = Color(0.5f, 0.5f, 0.5f);

    CountingSurface& surface = add(shader);
    surface.normal = Vector3(0, -1, 0);
    // The entity comes with the surface's start in a model batch.
    batch.beginBatch(&shader);
    batch.setEntity(reinterpret_cast<EntityClient*>(&surface));
    surface.draw(batch, true, &shader);
    batch.computeStageColors(0, *shader.stages[0], false);
    for (PackedRGBAColor color : batch.getVertexColors())
        EXPECT_EQ(color, Color(0.5f, 0.5f, 0.5f).toPackedRGBA(0.0f));

    for (int i = 0; i < 6; ++i)
        environment.axes[i] = axes[i];
    batch.computeStageColors(0, *shader.stages[0], false);
    // A normal along -y takes colour 0.
    for (PackedRGBAColor color : batch.getVertexColors())
        EXPECT_EQ(color, axes[0].toPackedRGBA(0.0f));
}

TEST_F(SurfaceBatchFixture, WireframeThroughWallsTurnsTheDepthTestOff)
{
    Shader& shader = makeShader(1);
    add(shader);
    batch.settings.showTris = 2;
    draw();
    const Array<String> calls = gl.lines();
    auto lines = std::find(calls.begin(), calls.end(), glLine("PolygonMode", GL_FRONT_AND_BACK, GL_LINE));
    ASSERT_NE(lines, calls.end());
    EXPECT_NE(std::find(calls.begin(), lines, glLine("Disable", GL_DEPTH_TEST)), lines);
    EXPECT_EQ(*std::find_if(lines, calls.end(), [](const String& c) { return c.rfind("DrawElements", 0) == 0; }),
              glLine("DrawElements", GL_TRIANGLES, 6, GL_UNSIGNED_INT));
    EXPECT_EQ(calls.back(), glLine("PolygonMode", GL_FRONT_AND_BACK, GL_FILL));
}

TEST_F(SurfaceBatchFixture, StageCoordinatesRotateAboutTheCentreAfterScaling)
{
    ShaderStage stage;
    UVModData scale;
    scale.kind = UVMod::Scale;
    scale.scale = 0.5f;
    UVModData rotate;
    rotate.kind = UVMod::Rotate;
    rotate.rotation = 90.0f;
    stage.uvMods = {scale, rotate};
    Shader& shader = makeShader(1);
    batch.beginBatch(&shader);
    batch.growVertices(1);
    batch.getTexCoords()[0] = {1.0f, 0.0f};
    batch.applyUVMods(stage);
    // (1, 0) scaled to (0.5, 0) turns a quarter about (0.5, 0.5) to (1, 0.5).
    EXPECT_NEAR(batch.getStageTexCoords()[0].u, 1.0f, 1e-6f);
    EXPECT_NEAR(batch.getStageTexCoords()[0].v, 0.5f, 1e-6f);
    EXPECT_EQ(batch.getTexCoords()[0].u, 1.0f);
}

TEST_F(SurfaceBatchFixture, FilteringFollowsTheShaderAndTheQuality)
{
    struct Case {
        bool filtering;
        bool mipMaps;
        int quality;
        GLenum minification;
        GLenum magnification;
    };
    const Case cases[] = {
        {true, true, 0, GL_LINEAR, GL_LINEAR},
        {true, true, 1, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {true, true, 2, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {true, false, 2, GL_LINEAR, GL_LINEAR},
        {false, true, 2, GL_NEAREST, GL_NEAREST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality);
        queue.clearRenderSurfaces();
        // Each case starts from a texture with no parameters sent yet.
        cache.forgetTextures();
        gl.clear();
        Shader& shader = makeShader(1);
        shader.useFiltering = c.filtering;
        shader.useMipMaps = c.mipMaps;
        add(shader);
        batch.settings.filteringQuality = c.quality;
        draw();
        EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.minification)), 1);
        EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.magnification)), 1);
    }
}

TEST_F(SurfaceBatchFixture, ABatchSendsOnlyTheTextureParametersItsTextureLacks)
{
    Shader& first = makeShader(1);
    add(first);
    draw();
    EXPECT_EQ(gl.count("TexParameteri"), 4);

    // A second batch of the same texture and settings sends none.
    queue.clearRenderSurfaces();
    gl.clear();
    batch.counters = BatchCounters();
    Shader& same = makeShader(2);
    add(same);
    draw();
    EXPECT_EQ(batch.counters.batches, 1);
    EXPECT_EQ(gl.count("TexParameteri"), 0);

    // One that clamps its u and filters by nearest sends just those.
    queue.clearRenderSurfaces();
    gl.clear();
    Shader& changed = makeShader(3);
    changed.stages[0]->clampU = GL_CLAMP_TO_EDGE;
    changed.useFiltering = false;
    add(changed);
    draw();
    EXPECT_EQ(gl.count("TexParameteri"), 3);
    EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)), 1);
    EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)), 1);
    EXPECT_EQ(gl.countLine(glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)), 1);
}

TEST_F(SurfaceBatchFixture, BlendedGroundStageIsDrawnOnlyOnTheQuadsItShowsOn)
{
    // Ground, and two layers blended over it by the corners' alphas.
    Shader& ground = makeShader(4);
    ground.subType = 1;
    for (int layer = 1; layer < 3; ++layer) {
        auto* stage = new ShaderStage();
        stage->blendEnabled = true;
        stage->blendSource = GL_SRC_ALPHA;
        stage->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
        stage->alphaGen = AlphaGen::StageGenerated;
        ground.addStage(stage);
    }
    // The first layer shows on one quad of three (one corner is enough); the second on none.
    GroundTile plain, touched;
    for (int corner = 0; corner < 4; ++corner) {
        plain.cornerWeights[corner] = {255, 0, 0};
        touched.cornerWeights[corner] = {255, uint8_t(corner == 2 ? 90 : 0), 0};
    }
    queue.addBlendedTileSurface(Vector3(0, 0, 0), Vector3(1, 1, 0), &plain, &ground, false);
    queue.addBlendedTileSurface(Vector3(1, 0, 0), Vector3(2, 1, 0), &touched, &ground, false);
    queue.addBlendedTileSurface(Vector3(2, 0, 0), Vector3(3, 1, 0), &plain, &ground, false);
    draw();
    EXPECT_EQ(gl.count("DrawElements"), 2);
    EXPECT_EQ(gl.countLine(glLine("DrawElements", GL_TRIANGLES, 18, GL_UNSIGNED_INT)), 1);
    EXPECT_EQ(gl.countLine(glLine("DrawElements", GL_TRIANGLES, 6, GL_UNSIGNED_INT)), 1);

    // Any other shader draws every quad in every stage.
    queue.clearRenderSurfaces();
    gl.clear();
    ground.subType = 0;
    queue.addBlendedTileSurface(Vector3(0, 0, 0), Vector3(1, 1, 0), &plain, &ground, false);
    draw();
    EXPECT_EQ(gl.countLine(glLine("DrawElements", GL_TRIANGLES, 6, GL_UNSIGNED_INT)), 3);
}

// A texture the driver would hold: the base ground's is GL name 11, the
// first layer's 12, the second's 13; all opaque.
Resource* makeDriverTexture(const String& fileName, char*, int, int)
{
    auto* texture = new TextureResource();
    texture->glTexture = fileName.find("base") != -1 ? 11 : fileName.find("upper") != -1 ? 13 : 12;
    texture->header.bitsPerPixel = 24;
    return texture;
}

// Blended ground shaders as the shader system builds them: a lit base and
// two layers over it by the corners' alphas, with loaded textures. The
// tiles: the base alone, the first layer on one corner, the second layer
// covering the quad whole, and both layers on a corner each.
class GroundLayersFixture : public modeltest::ModelFixture {
protected:
    void SetUp() override
    {
        asset("Textures/base.tga", "x");
        asset("Textures/layer.tga", "x");
        asset("Textures/upper.tga", "x");
        startSystems(root / "Assets");
        ResourceManager::instance()->addFileProcessor("tga", makeDriverTexture, nullptr, 3, false, "", false, nullptr);
        batch.settings.textureUnits = 3;
        for (int corner = 0; corner < 4; ++corner) {
            plain.cornerWeights[corner] = {255, 0, 0};
            touched.cornerWeights[corner] = {255, uint8_t(corner == 1 ? 120 : 0), 0};
            covered.cornerWeights[corner] = {255, 0, 255};
            mixed.cornerWeights[corner] = {255, uint8_t(corner == 0 ? 80 : 0), uint8_t(corner == 3 ? 200 : 0)};
        }
    }
    void TearDown() override
    {
        // The stages' textures go before the resource manager.
        for (const std::unique_ptr<Shader>& shader : shaders)
            for (ShaderStage* stage : shader->stages)
                stage->texture.release();
        ModelFixture::TearDown();
    }
    Shader& makeGround()
    {
        shaders.emplace_back(std::make_unique<Shader>());
        Shader& ground = *shaders.back();
        ground.subType = 1;
        ground.cullEnabled = false;
        const char* textures[3] = {"Textures/base.tga", "Textures/layer.tga", "Textures/upper.tga"};
        for (int s = 0; s < 3; ++s) {
            auto* stage = new ShaderStage();
            stage->texture.loadResource(textures[s]);
            if (s == 0) {
                stage->colorGen = ColorGen::Vertex;
            } else {
                stage->blendEnabled = true;
                stage->blendSource = GL_SRC_ALPHA;
                stage->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
                stage->alphaGen = AlphaGen::StageGenerated;
                stage->colorGen = ColorGen::SameAsPreviousStage;
            }
            ground.addStage(stage);
        }
        ResourceManager::instance()->waitForLoadQueue();
        return ground;
    }
    void drawGround(Shader& ground, std::initializer_list<const GroundTile*> tiles)
    {
        queue.clearRenderSurfaces();
        gl.clear();
        batch.counters = BatchCounters();
        float x = 0.0f;
        for (const GroundTile* tile : tiles) {
            queue.addBlendedTileSurface(Vector3(x, 0, 0), Vector3(x + 1.0f, 1, 0), tile, &ground, false);
            x += 1.0f;
        }
        batch.drawSurfaces(queue.getSurfaces());
    }
    void drawGround(Shader& ground) { drawGround(ground, {&plain, &touched, &covered}); }
    int lineAt(const std::string& line) const
    {
        const Array<String> lines = gl.lines();
        const auto at = std::find(lines.begin(), lines.end(), line);
        return at == lines.end() ? -1 : int(at - lines.begin());
    }
    // Each draw's index count and the textures bound on its units, unit 0 first.
    struct Draw {
        int indices;
        std::vector<int> textures;
        bool operator==(const Draw&) const = default;
    };
    std::vector<Draw> draws() const
    {
        int active = 0;
        int bound[8] = {};
        bool enabled[8] = {true};
        std::vector<Draw> result;
        for (const GLCall& call : gl.calls()) {
            if (call.name == "ActiveTexture")
                active = int(call.args[0]) - GL_TEXTURE0;
            else if (call.name == "BindTexture")
                bound[active] = int(call.args[1]);
            else if ((call.name == "Enable" || call.name == "Disable") && call.args[0] == GL_TEXTURE_2D && active > 0)
                enabled[active] = call.name == "Enable";
            else if (call.name == "DrawElements") {
                Draw draw{int(call.args[1]), {}};
                for (int unit = 0; unit < 8 && enabled[unit]; ++unit)
                    draw.textures.push_back(bound[unit]);
                result.push_back(draw);
            }
        }
        return result;
    }
    // The alpha the batch gave a quad's corners in its last flush.
    std::vector<int> cornerAlphas(size_t quad)
    {
        std::vector<int> alphas;
        for (size_t i = quad * 4; i < quad * 4 + 4; ++i)
            alphas.push_back(int(batch.getVertexColors()[i] >> 24));
        return alphas;
    }

    GLRecorder gl;
    BatchEnvironment environment;
    GLStateCache cache;
    SurfaceBatch batch{cache, environment};
    RenderSurfaceQueue queue;
    std::vector<std::unique_ptr<Shader>> shaders;
    GroundTile plain, touched, covered, mixed;
};

// Each ground pixel is filled once, sampling only the layers that show on
// its quad: the base alone where none does, else the quad's first layer
// (by its corner alpha) on unit 0, laid over the base on unit 1, lit on the
// last unit, which holds the base but samples none.
TEST_F(GroundLayersFixture, QuadsAreDrawnInGroupsByTheLayersThatShowOnThem)
{
    drawGround(makeGround());
    const std::vector<Draw> expected = {{6, {11}}, {6, {12, 11, 11}}, {6, {13, 11, 11}}};
    EXPECT_EQ(draws(), expected);
    EXPECT_EQ(batch.counters.trianglePasses, 6);
    EXPECT_EQ(cornerAlphas(0), std::vector<int>({255, 255, 255, 255}));
    EXPECT_EQ(cornerAlphas(1), std::vector<int>({0, 120, 0, 0}));
    EXPECT_EQ(cornerAlphas(2), std::vector<int>({255, 255, 255, 255}));
    // The base alone is lit on its own unit; a layer takes its corner alpha, then lies over the base.
    const int unit1 = lineAt(glLine("ActiveTexture", GL_TEXTURE1));
    EXPECT_LT(lineAt(glLine("TexEnvi", GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR)), unit1);
    EXPECT_LT(lineAt(glLine("TexEnvi", GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE)), unit1);
    EXPECT_GT(lineAt(glLine("TexEnvi", GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE)), unit1);

    // Everything after draws with unit 0 alone, modulating, as before.
    int lastUnit = GL_TEXTURE0, lastClientUnit = GL_TEXTURE0, lastMode = -1;
    for (const GLCall& call : gl.calls()) {
        if (call.name == "ActiveTexture")
            lastUnit = int(call.args[0]);
        if (call.name == "ClientActiveTexture")
            lastClientUnit = int(call.args[0]);
        if (call.name == "TexEnvi" && call.args[1] == GL_TEXTURE_ENV_MODE && lastUnit == GL_TEXTURE0)
            lastMode = int(call.args[2]);
    }
    EXPECT_EQ(lastUnit, GL_TEXTURE0);
    EXPECT_EQ(lastClientUnit, GL_TEXTURE0);
    EXPECT_EQ(lastMode, GL_MODULATE);
    EXPECT_EQ(gl.countLine(glLine("Enable", GL_TEXTURE_2D)), gl.countLine(glLine("Disable", GL_TEXTURE_2D)));
}

// A layer that would put more layers on some quad than the units hold is
// its own pass after the others, and the quads it covers whole are left to it.
TEST_F(GroundLayersFixture, ALayerThatDoesNotFitIsItsOwnPassOverTheOthers)
{
    drawGround(makeGround(), {&plain, &touched, &covered, &mixed});
    const std::vector<Draw> expected = {{6, {11}}, {12, {12, 11, 11}}, {12, {13}}};
    EXPECT_EQ(draws(), expected);
    EXPECT_EQ(batch.counters.trianglePasses, 2 * 8);
}

// With units enough, a quad's further layer reads its corner alphas from
// the ramp (its coordinates are the alphas) and lays its texture over by them.
TEST_F(GroundLayersFixture, FurtherLayersJoinThePassThroughTheAlphaRamp)
{
    TextureUploader::create();
    batch.settings.textureUnits = 8;
    Shader& ground = makeGround();
    drawGround(ground);
    // No quad shows two layers: no ramp.
    EXPECT_EQ(gl.uploads().size(), 0u);
    EXPECT_EQ(gl.countLine(glLine("ActiveTexture", GL_TEXTURE3)), 0);

    drawGround(ground, {&plain, &mixed});
    TextureUploader::destroy();
    ASSERT_EQ(gl.uploads().size(), 1u);
    EXPECT_EQ(gl.uploads()[0].width, 256);
    // The ramp on unit 2, the second layer on unit 3 blended by the ramp's alpha, the light on unit 4.
    const std::vector<Draw> got = draws();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[1].textures.size(), 5u);
    const int ramp = got[1].textures[2];
    EXPECT_TRUE(ramp != 0 && ramp != 11 && ramp != 12 && ramp != 13);
    const std::vector<Draw> expected = {{6, {11}}, {6, {12, 11, ramp, 13, 11}}};
    EXPECT_EQ(got, expected);
    EXPECT_GT(lineAt(glLine("TexEnvi", GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE2)),
              lineAt(glLine("ActiveTexture", GL_TEXTURE3)));
    EXPECT_EQ(cornerAlphas(1), std::vector<int>({80, 0, 0, 0}));
    EXPECT_EQ(batch.counters.trianglePasses, 4);
}

// One pass only where it gives what the stage passes give; otherwise each stage its own pass.
TEST_F(GroundLayersFixture, StagePassesWhereOnePassWouldDiffer)
{
    struct Case {
        const char* name;
        void (*change)(Shader&, SurfaceBatch&);
    };
    const Case cases[] = {
        {"two texture units", [](Shader&, SurfaceBatch& b) { b.settings.textureUnits = 2; }},
        {"a layer with its own colour", [](Shader& g, SurfaceBatch&) { g.stages[1]->colorGen = ColorGen::Identity; }},
        {"a scrolling layer",
         [](Shader& g, SurfaceBatch&) {
             g.stages[1]->uvMods.push_back(UVModData{UVMod::Scroll, 0.5f});
         }},
        {"a blended base", [](Shader& g, SurfaceBatch&) { g.stages[0]->blendEnabled = true; }},
        {"an alpha-tested layer", [](Shader& g, SurfaceBatch&) { g.stages[1]->alphaTestEnabled = true; }},
        {"a base without a texture", [](Shader& g, SurfaceBatch&) { g.stages[0]->texture.release(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        batch.settings.textureUnits = 3;
        Shader& ground = makeGround();
        c.change(ground, batch);
        drawGround(ground);
        EXPECT_EQ(gl.count("ActiveTexture"), 0);
        EXPECT_EQ(gl.countLine(glLine("TexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)), 0);
        EXPECT_EQ(gl.count("DrawElements"), 3);
    }
}

}  // namespace
