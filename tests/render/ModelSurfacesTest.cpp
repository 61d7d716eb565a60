// Model surfaces: what a model queues, the skinned vertices, the level of
// detail through the collapse table, the static cache and the refusals.

#include <gtest/gtest.h>

#include <algorithm>

#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/ModelSurfaces.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Ignores name and content: each .sdr load yields a fresh shader with one default stage, which a
// test can then alter through shaderHandle.
Resource* makeShader(const String&, char*, int, int)
{
    auto* shader = new Shader();
    shader->addStage(new ShaderStage());
    return shader;
}

// Stands in for the drawing side of the models: it keeps the skeleton lines and counts the
// model-view loads, which tells whether models were drawn each in its own space or together.
class LineEnvironment : public ModelDrawingEnvironment {
public:
    void loadModelView(const Position3&, const Matrix3x3&, bool, const Position3&) override { ++modelViews; }
    void drawLine3D(const Vector3& from, const Vector3& to) override { lines.push_back({from, to}); }
    std::vector<std::pair<Vector3, Vector3>> lines;
    int modelViews = 0;
};

// A two-bone model: the root at the origin, the arm 10 up; the mesh's four
// vertices sit on bone (index % 2) at (index, 0, 0) in its space.
class ModelSurfacesTest : public ModelFixture {
protected:
    // Writes the model's parts, starts the systems on that folder, then loads the model. The .mdl
    // lists its animations in the order stand, one, so tests name them as 0 and 1.
    void SetUp() override
    {
        asset("Models/m.mds", skeletonBytes({{"root", -1}, {"arm", 0}}));
        asset("Models/wide.mdm", meshBytes(3, 3));
        asset("Models/m.mdm", meshBytes(3, 2));
        // The root keeps still while the arm stands at height 10 in the first frame and 20 in the
        // second. Heights in the tests' expected positions come from these two keys.
        const TestKey still{Quaternion(), Vector3()};
        asset("Models/stand.mda",
              animationBytes({{still, {Quaternion(), Vector3(0, 0, 10)}}, {still, {Quaternion(), Vector3(0, 0, 20)}}},
                             0));
        // Has a channel for one bone only, against the skeleton's two, for the test of refused
        // models.
        asset("Models/one.mda", animationBytes({{still}}, 0));
        asset("Models/m.skn", "surface 7 a.sdr\n");
        const std::string animations = "animations\n{\n stand stand\n {\n }\n one one\n {\n }\n}\n";
        asset("Models/m.mdl", "dir Models/\nskeleton m.mds\nmesh m.mdm\nskin m.skn\n" + animations);
        asset("Models/wide.mdl", "dir Models/\nskeleton m.mds\nmesh wide.mdm\nskin m.skn\n" + animations);
        startSystems(root / "Assets");
        // The processor must be known before the first .sdr file is asked for.
        ResourceManager::instance()->addFileProcessor("sdr", makeShader, nullptr, 3, false, "", false, nullptr);
        model = loadModel("Models/m.mdl", handle);
        ASSERT_NE(model, nullptr);
        shaderHandle.loadResource("Models/a.sdr");
        // Ties the shader to surface 7, the number that m.skn gives its only surface. Waiting for
        // the load queue afterwards makes sure that tests find the resources loaded.
        model->getSkin()->setSurfaceShader(7, shaderHandle);
        ResourceManager::instance()->waitForLoadQueue();
        placement.model = model;
        placement.rotation.setIdentity();
    }

    GLRecorder gl;
    BatchEnvironment batchEnvironment;
    GLStateCache cache;
    // Members are built in declaration order, so the cache and environment must stay above the
    // batch, just as the queue and environment must stay above the drawing that takes them.
    SurfaceBatch batch{cache, batchEnvironment};
    RenderSurfaceQueue queue;
    LineEnvironment environment;
    ModelDrawing drawing{queue, environment};
    ResourceHandle handle;
    ResourceHandle shaderHandle;
    ModelResource* model = nullptr;
    ModelPlacement placement;
};

TEST_F(ModelSurfacesTest, AlphaDecidesThePassesEachModelGetsItsOwnKey)
{
    // A model that can't be seen gets -1 and takes no number: the next one added is still 0.
    placement.alpha = 0.0f;
    EXPECT_EQ(drawing.addModel(placement), -1);
    EXPECT_TRUE(queue.getSurfaces().empty());

    placement.alpha = 0.5f;
    EXPECT_EQ(drawing.addModel(placement), 0);
    // A faded model is queued twice, as passes 1 and 2, and a solid one once, as pass 0. With one
    // faded and two solid models the queue below holds 2 + 1 + 1 = 4 surfaces.
    ASSERT_EQ(queue.getSurfaces().size(), 2u);
    EXPECT_EQ(queue.getSurfaces()[0]->pass, 1);
    EXPECT_EQ(queue.getSurfaces()[1]->pass, 2);

    placement.alpha = 1.0f;
    EXPECT_EQ(drawing.addModel(placement), 1);
    EXPECT_EQ(drawing.addModel(placement), 2);
    ASSERT_EQ(queue.getSurfaces().size(), 4u);
    EXPECT_EQ(queue.getSurfaces()[2]->pass, 0);
    // Same shader, different models: each starts its own batch.
    EXPECT_NE(queue.getSurfaces()[2]->sortKey, queue.getSurfaces()[3]->sortKey);
    // One entry for each model that got a number; the invisible one left none.
    EXPECT_EQ(drawing.getModelBones().size(), 3u);

    // Masking out the only surface queues nothing, but the model still counts and gets the next
    // number, 3.
    Array<bool> mask{false};
    placement.surfaceMask = &mask;
    EXPECT_EQ(drawing.addModel(placement), 3);
    EXPECT_EQ(queue.getSurfaces().size(), 4u);
}

TEST_F(ModelSurfacesTest, AHighlightShaderSkipsTheSurfacesTheSkinKeepsUnhighlighted)
{
    Loaded skin(&Skin::load, "surface 7 a.sdr noHighlight\n");
    Shader highlight;
    highlight.addStage(new ShaderStage());
    placement.shaderOverride = &highlight;
    placement.skin = skin.as<Skin>();
    // The surface is dropped only if the shader highlights and the skin in use says noHighlight.
    // In the last row the placement has no skin, so the model's own, which lacks that word,
    // applies.
    const struct {
        bool highlights;
        bool withSkin;
        size_t surfaces;
    } cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 1}};
    for (const auto& c : cases) {
        // Emptied for each case so that the size counts this model's surfaces alone.
        queue.clearRenderSurfaces();
        highlight.highlightsSurface = c.highlights;
        placement.skin = c.withSkin ? skin.as<Skin>() : nullptr;
        drawing.addModel(placement);
        EXPECT_EQ(queue.getSurfaces().size(), c.surfaces) << c.highlights << " " << c.withSkin;
    }
}

// A hovered model queues itself again with the outline's shader: drawn in
// key order, the outline must come after the body it covers, solid or
// faded (a fade-in near its end drew a body that hid the outline).
TEST_F(ModelSurfacesTest, AnOverlayIsDrawnAfterItsBodyAtAnyAlpha)
{
    Shader outline;
    outline.addStage(new ShaderStage());
    outline.sort = SortType::Transparent;
    // 1.0 queues the body as one solid surface; 0.99 is barely faded but already takes the
    // two-pass route, like 0.5.
    for (float alpha : {1.0f, 0.99f, 0.5f}) {
        queue.clearRenderSurfaces();
        placement.alpha = alpha;
        // The round before left the outline's shader in the placement, and the body must be queued
        // with its own.
        placement.shaderOverride = nullptr;
        ASSERT_GE(drawing.addModel(placement), 0);
        const size_t bodySurfaces = queue.getSurfaces().size();
        placement.shaderOverride = &outline;
        ASSERT_GE(drawing.addModel(placement), 0);
        ASSERT_GT(queue.getSurfaces().size(), bodySurfaces);
        // The queue is still in the order of adding here, so keys are compared instead of
        // positions. Each overlay key must exceed the highest body key, as a faded body has two
        // surfaces.
        uint32_t lastOfBody = 0;
        for (size_t i = 0; i < bodySurfaces; ++i)
            lastOfBody = std::max(lastOfBody, queue.getSurfaces()[i]->sortKey);
        for (size_t i = bodySurfaces; i < queue.getSurfaces().size(); ++i)
            EXPECT_GT(queue.getSurfaces()[i]->sortKey, lastOfBody) << "alpha " << alpha << ", overlay surface " << i;
    }
}

TEST_F(ModelSurfacesTest, VerticesAreSkinnedFromTheBonesAndShareOneBoneEntry)
{
    // Any non-null pointer serves as the entity here. It isn't a real EntityClient, so nothing may
    // read through it.
    placement.entity = reinterpret_cast<EntityClient*>(&placement);  // not cached
    const int index = drawing.addModel(placement);
    batch.beginBatch(nullptr);
    drawing.drawModelSurface(batch, placement.entity, model, 0, 0.0f, 2.0f, 0, index, true, nullptr);
    const Array<Vector3>& positions = batch.getPositions();
    ASSERT_EQ(positions.size(), 4u);
    // Bone offset plus vertex, then the scale of 2. Vertex 1 hangs on the arm: (1, 0, 0) + (0, 0,
    // 10) = (1, 0, 10), doubled to (2, 0, 20). Even vertices follow the root and stay at height 0.
    const Vector3 expected[4] = {{0, 0, 0}, {2, 0, 20}, {4, 0, 0}, {6, 0, 20}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(positions[size_t(i)], expected[i]) << i;
    EXPECT_EQ(batch.getIndices(), (Array<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(batch.getNormals().size(), 4u);

    // A second surface of the same model reuses the bones and follows the first.
    drawing.drawModelSurface(batch, placement.entity, model, 0, 1.0f, 1.0f, 0, index, false, nullptr);
    // Still two bones after two surfaces. The second call asks for frame 1.0, but the arm stays at
    // the 10 worked out for the first. Its vertices start at 4, so its first index is 4 as well.
    EXPECT_EQ(drawing.getBoneCache().size(), 2u);
    EXPECT_EQ(batch.getPositions()[5], Vector3(1, 0, 10));
    EXPECT_EQ(batch.getIndices()[6], 4);
}

TEST_F(ModelSurfacesTest, DetailDropsTheLastVerticesAndTheirCollapsedTriangles)
{
    // The count stays between 1 and the full number: a detail of 0 still leaves one vertex, and
    // factors of 2 and 5 don't go beyond 100.
    EXPECT_EQ(detailVertexCount(100, 0.5f, 1.0f), 50);
    EXPECT_EQ(detailVertexCount(100, 0.0f, 1.0f), 1);
    EXPECT_EQ(detailVertexCount(100, 1.0f, 0.25f), 25);
    EXPECT_EQ(detailVertexCount(100, 2.0f, 5.0f), 100);

    // Collapse table 0 0 1 0: at three vertices 3 folds into 0 and the
    // second triangle (0 2 3) becomes a line; at two both go.
    const MeshResource* mesh = model->getMesh();
    const MeshSurface* surface = mesh->getSurface(0);
    Array<BoneCache> bones(2);
    Array<int> scratch;
    struct Case {
        int vertices;
        Array<int32_t> indices;
    };
    // With two vertices left, 2 folds into 1 and the first triangle (0 1 2) becomes 0 1 1, a line
    // too. With one left, everything ends at vertex 0. Collapsed triangles must be left out of the
    // indices, not written as degenerate ones.
    const Case cases[] = {{4, {0, 1, 2, 0, 2, 3}}, {3, {0, 1, 2}}, {2, {}}, {1, {}}};
    for (const Case& c : cases) {
        batch.beginBatch(nullptr);
        skinMeshSurface(*mesh, *surface, bones.data(), c.vertices, false, 1.0f, batch, scratch);
        EXPECT_EQ(batch.getPositions().size(), size_t(c.vertices));
        EXPECT_EQ(batch.getIndices(), c.indices) << c.vertices;
    }

    // The same rule through the whole path: half of the mesh's 4 vertices are 2. The entity keeps
    // the model out of the static cache.
    drawing.settings.modelDetail = 0.5f;
    placement.entity = reinterpret_cast<EntityClient*>(&placement);
    const int index = drawing.addModel(placement);
    batch.beginBatch(nullptr);
    drawing.drawModelSurface(batch, placement.entity, model, 0, 0.0f, 1.0f, 0, index, false, nullptr);
    EXPECT_EQ(batch.getPositions().size(), 2u);
}

TEST_F(ModelSurfacesTest, StaticModelIsSkinnedOnceAndReplayedAfterTheBatch)
{
    int index = drawing.addModel(placement);
    batch.beginBatch(nullptr);
    // A null entity marks the model as static, so the skinned vertices are also kept in the
    // model's own geometry cache.
    drawing.drawModelSurface(batch, nullptr, model, 0, 0.0f, 1.0f, 0, index, false, nullptr);
    ASSERT_EQ(model->getGeometryCache().positions.size(), 4u);

    // Next frame, another pose: the cache answers, placed after what the batch holds.
    drawing.clear();
    index = drawing.addModel(placement);
    // The batch isn't begun again, so the first copy's four vertices are still in it. Vertex 1 of
    // the second copy is therefore position 5, and its last index is 4 + 3 = 7.
    drawing.drawModelSurface(batch, nullptr, model, 0, 1.0f, 1.0f, 0, index, false, nullptr);
    ASSERT_EQ(batch.getPositions().size(), 8u);
    EXPECT_EQ(batch.getPositions()[5], Vector3(1, 0, 10));
    EXPECT_EQ(batch.getIndices()[11], 7);
    // No bones were worked out after clear(), which shows that the vertices came from the cache
    // and not from a second skinning.
    EXPECT_TRUE(drawing.getBoneCache().empty());
}

TEST_F(ModelSurfacesTest, RefusedModelsDrawNothingAndAreLoggedOnce)
{
    // An animation of another bone count: reported each time it is met, once in the log.
    placement.entity = reinterpret_cast<EntityClient*>(&placement);
    // The second animation, one.mda, with its single bone channel.
    placement.animation = 1;
    for (int i = 0; i < 2; ++i) {
        const int index = drawing.addModel(placement);
        batch.beginBatch(nullptr);
        drawing.drawModelSurface(batch, placement.entity, model, 1, 0.0f, 1.0f, 0, index, false, nullptr);
        EXPECT_TRUE(batch.getPositions().empty());
    }
    // Two rounds, one message. The draw is refused each time, but the log isn't filled frame after
    // frame.
    ASSERT_EQ(log->errors().size(), 1u);
    EXPECT_EQ(log->errors()[0], "Number of bones mismatch: model - m.mds, anim - one.mda\n");

    // An animation outside the list: nothing, and nothing said.
    drawing.drawModelSurface(batch, placement.entity, model, 9, 0.0f, 1.0f, 0, 0, false, nullptr);
    EXPECT_TRUE(batch.getPositions().empty());
    EXPECT_EQ(log->errors().size(), 1u);

    // A mesh that names a bone the skeleton lacks is never queued.
    ResourceHandle wideHandle;
    // Copies the placement so that only the model differs. Here addModel itself refuses with -1,
    // unlike the animation mismatch, which only shows when drawing.
    ModelPlacement wide = placement;
    wide.model = loadModel("Models/wide.mdl", wideHandle);
    ASSERT_NE(wide.model, nullptr);
    EXPECT_EQ(drawing.addModel(wide), -1);
    EXPECT_EQ(drawing.addModel(wide), -1);
    // The earlier mismatch plus one message for this mesh, although it was refused twice.
    EXPECT_EQ(log->errors().size(), 2u);
}

TEST_F(ModelSurfacesTest, SkeletonLinesDrawEvenWithModelsOff)
{
    drawing.settings.drawModel = false;
    drawing.settings.showSkel = true;
    placement.entity = reinterpret_cast<EntityClient*>(&placement);
    const int index = drawing.addModel(placement);
    batch.beginBatch(nullptr);
    drawing.drawModelSurface(batch, placement.entity, model, 0, 0.0f, 1.0f, 0, index, false, nullptr);
    EXPECT_TRUE(batch.getPositions().empty());
    // Two bones give one line, since the root has no parent to be joined to. It ends at the arm,
    // 10 above the origin.
    ASSERT_EQ(environment.lines.size(), 1u);
    EXPECT_EQ(environment.lines[0].second, Vector3(0, 0, 10));
}

// Records where the batch samples the lights.
class LightProbe : public BatchEnvironment {
public:
    // The answer is plain white, as the tests look only at the places asked about.
    Color getLight(const Vector3& point) override
    {
        points.push_back(point);
        return Color(1.0f, 1.0f, 1.0f);
    }
    std::vector<Vector3> points;
};

TEST_F(ModelSurfacesTest, AModelTakesTheLightWhereItStandsNotAtTheLevelsCorner)
{
    // A batch of its own, because the fixture's batch asks another environment for light.
    LightProbe probe;
    SurfaceBatch lit{cache, probe};
    // Changes the loaded shader itself; the queued surface uses it, so this has to come before the
    // drawing.
    dynamic_cast<Shader*>(shaderHandle.getResource())->stages[0]->colorGen = ColorGen::Vertex;
    // Turned a quarter: its x axis points along the world's y.
    placement.position = Position3(Position(0, Vector2(300.0f, 200.0f)));
    // Each row is where one model axis points in the world: x goes to +y and y to -x.
    placement.rotation.setRow(0, Vector3(0, 1, 0));
    placement.rotation.setRow(1, Vector3(-1, 0, 0));
    placement.rotation.setRow(2, Vector3(0, 0, 1));
    placement.entity = reinterpret_cast<EntityClient*>(&placement);  // skinned, not cached
    ASSERT_EQ(drawing.addModel(placement), 0);

    // One colour for the whole model, sampled at its place.
    lit.drawSurfaces(queue.getSurfaces());
    ASSERT_FALSE(probe.points.empty());
    // All samples must be at the model's place. Points left in the model's own space would lie
    // near (0, 0, 0) and take the light of the level's corner.
    for (const Vector3& point : probe.points)
        EXPECT_EQ(point, Vector3(300.0f, 200.0f, 0.0f));

    // Vertex by vertex, each where it stands turned with the model: the vertex at
    // (3, 0, 0) of the model lies 3 along the world's y from it.
    probe.points.clear();
    lit.settings.betterLighting = true;
    lit.drawSurfaces(queue.getSurfaces());
    ASSERT_EQ(probe.points.size(), 4u);
    // Vertex 3 is odd and so hangs on the arm, which adds the height: (3, 0, 10) turns into (0, 3,
    // 10) and moves by (300, 200, 0).
    EXPECT_EQ(probe.points[3], Vector3(300.0f, 203.0f, 10.0f));
}

TEST_F(ModelSurfacesTest, TheFirstFrameOfAnAnimationBlendsFromWhereTheLastOneWas)
{
    // Frame 0.5 is halfway into the first frame. Blending from animation 0 at frame 1.0, where the
    // arm is at 20, gives (20 + 10) / 2 = 15; from frame 0.0 it gives 10. With -1, or with 7,
    // which is outside the list, there is no blend and the arm stays at 10.
    const struct {
        int blendAnimation;
        float blendFrame;
        float armHeight;
    } cases[] = {{-1, 0.0f, 10.0f}, {0, 1.0f, 15.0f}, {0, 0.0f, 10.0f}, {7, 1.0f, 10.0f}};
    placement.entity = reinterpret_cast<EntityClient*>(&placement);
    for (const auto& c : cases) {
        // Forgets the bones of the case before, which would otherwise be reused and hide the new
        // blend.
        drawing.clear();
        const int index = drawing.addModel(placement);
        batch.beginBatch(nullptr);
        drawing.drawModelSurface(batch, placement.entity, model, 0, 0.5f, 1.0f, 0, index, false, nullptr,
                                 c.blendAnimation, c.blendFrame);
        ASSERT_EQ(batch.getPositions().size(), 4u);
        EXPECT_EQ(batch.getPositions()[1], Vector3(1, 0, c.armHeight)) << c.blendAnimation << " " << c.blendFrame;
    }
}

// A light that differs from place to place.
class PlaceLight : public BatchEnvironment {
public:
    // The colour encodes the place: (300, 200) gives red 0.3 and green 0.2, so a test can read
    // back where the light was taken.
    Color getLight(const Vector3& point) override { return Color(point.x / 1000.0f, point.y / 1000.0f, 0.5f); }
};

TEST_F(ModelSurfacesTest, ModelsOfOneShaderShareABatchPlacedInTheWorldEachInItsOwnLight)
{
    PlaceLight light;
    SurfaceBatch lit{cache, light};
    dynamic_cast<Shader*>(shaderHandle.getResource())->stages[0]->colorGen = ColorGen::Origin;
    placement.entity = reinterpret_cast<EntityClient*>(&placement);  // skinned, not cached
    // One turned a quarter (its x along the world's y), one as it is.
    placement.position = Position3(Position(0, Vector2(300.0f, 200.0f)));
    placement.rotation.setRow(0, Vector3(0, 1, 0));
    placement.rotation.setRow(1, Vector3(-1, 0, 0));
    placement.rotation.setRow(2, Vector3(0, 0, 1));
    ASSERT_EQ(drawing.addModel(placement), 0);
    // The first model keeps its place and turn although the same placement is now changed, so
    // addModel must copy these values and not hold on to the placement.
    placement.position = Position3(Position(0, Vector2(100.0f, 50.0f)));
    placement.rotation.setIdentity();
    ASSERT_EQ(drawing.addModel(placement), 1);

    lit.drawSurfaces(queue.getSurfaces());
    // One draw, no model-view of either model's own.
    EXPECT_EQ(gl.count("DrawElements"), 1);
    // A single model-view can't serve two models, so the batch must move the vertices into the
    // world itself, and none is loaded for a model.
    EXPECT_EQ(environment.modelViews, 0);
    EXPECT_EQ(lit.getPlacedSurfaceCount(), 2u);

    const Array<Vector3>& own = lit.getPositions();
    const Array<Vector3>& placed = lit.getPlacedPositions();
    const Array<ConstantColor>& colors = lit.getConstantColors();
    ASSERT_EQ(own.size(), 8u);
    ASSERT_EQ(placed.size(), 8u);
    ASSERT_EQ(colors.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Vector3& p = own[i];
        // The quarter turn written out: x goes to +y and y to -x, then the model's place is added.
        // Vertex 3 at (3, 0, 10) lands on (300, 203, 10).
        EXPECT_EQ(placed[i], Vector3(300.0f - p.y, 200.0f + p.x, p.z));
        EXPECT_FLOAT_EQ(colors[i].r, 0.3f);
        EXPECT_FLOAT_EQ(colors[i].g, 0.2f);
        // The second model's four vertices follow the first's. It isn't turned, so only its place
        // is added, and its colours come from (100, 50).
        const Vector3& q = own[i + 4];
        EXPECT_EQ(placed[i + 4], Vector3(100.0f + q.x, 50.0f + q.y, q.z));
        EXPECT_FLOAT_EQ(colors[i + 4].r, 0.1f);
        EXPECT_FLOAT_EQ(colors[i + 4].g, 0.05f);
    }
    // The turn is the model's, not its inverse: a vertex off the model's origin moves along the world's y.
    EXPECT_NE(own[3].x, 0.0f);
}

TEST_F(ModelSurfacesTest, ModelsThatNeedTheirOwnModelViewDrawAlone)
{
    // Each row breaks one condition for sharing a batch; otherwise the two models have the same
    // shader and would be merged.
    const struct {
        const char* name;
        bool showSkel;
        int showTris;
        float secondAlpha;
    } cases[] = {
        {"skeletons drawn in each model's space", true, 0, 1.0f},
        {"wireframe over each model", false, 1, 1.0f},
        {"one model faded", false, 0, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings and counters outlive a round, so surfaces, bones, model-view count and
        // recorded GL calls all start afresh for each case.
        queue.clearRenderSurfaces();
        drawing.clear();
        environment.modelViews = 0;
        gl.clear();
        drawing.settings.showSkel = c.showSkel;
        batch.settings.showTris = c.showTris;
        placement.alpha = 1.0f;
        drawing.addModel(placement);
        placement.alpha = c.secondAlpha;
        drawing.addModel(placement);
        batch.drawSurfaces(queue.getSurfaces());
        EXPECT_EQ(batch.getPlacedSurfaceCount(), 0u);
        // One model-view for each surface drawn: two solid models need 2, while a solid and a
        // faded one need 1 + 2 = 3, as the faded model is drawn in two passes.
        EXPECT_EQ(environment.modelViews, c.secondAlpha == 1.0f ? 2 : 3);
    }
}

}  // namespace
