/*
 * Checks how world surfaces travel from a queue into vertex arrays. A test adds tiles, beams,
 * swipes or particles to the queue, which drops the unusable or culled ones and gives each kept
 * surface a sort key. The surfaces are then drawn into a batch begun with the fixture's shader,
 * and the test reads back positions, indices, colours and texture coordinates. The batch must be
 * begun before a surface is drawn into it, and queue, batch and tests share one environment, whose
 * eye and camera have to be set before drawing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Random.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/RenderSurface.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"

namespace {

struct KeyCase {
    int32_t sortType;
    int32_t shaderIndex;
    int32_t modelIndex;
    float alpha;
    int32_t pass;
    uint32_t key;
    int32_t keptSortType;
};

// An environment whose culling and camera a test sets.
class TestEnvironment : public BatchEnvironment {
public:
    // Only the lower corner's x counts, so a test has a box culled by giving it a negative x and
    // kept by starting it at 0 or above.
    bool isBoxOutsideView(const Vector3& lower, const Vector3&) override { return lower.x < 0.0f; }
    Matrix3x3 getCameraRotation() override { return camera; }
    Vector3 getEyePosition() override { return eye; }

    Matrix3x3 camera;
    Vector3 eye;
};

class RenderSurfaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paired with the destroy in TearDown, so no test inherits random state from the one
        // before.
        Random::create();
        environment.camera.setIdentity();
        shader.index = 7;
        shader.addStage(new ShaderStage());
        queue.setCulling(&environment, true);
    }
    void TearDown() override { Random::destroy(); }

    // The queued surfaces drawn into a fresh batch with the shader.
    void drawAll()
    {
        batch.beginBatch(&shader);
        for (RenderSurface* surface : queue.getSurfaces())
            surface->draw(batch, false, &shader);
    }

    GLRecorder gl;
    TestEnvironment environment;
    GLStateCache cache;
    // Built from the cache and the environment, which therefore have to be declared above it:
    // members are constructed in declaration order.
    SurfaceBatch batch{cache, environment};
    RenderSurfaceQueue queue;
    Shader shader;
};

TEST(RenderSurfaceKey, KeysFollowSortTypeShaderModelAlphaAndPass)
{
    // Two layouts appear. At alpha 1 the shader sits at bit 12 above twelve model bits; below 1
    // the model moves up to bit 17, the pass to bit 15 and the shader to the bottom. Values too
    // wide for their field are cut: in the last row model 0x1003 becomes 3 and pass 7 becomes 3.
    const KeyCase cases[] = {
        // Opaque and transparent tiles: model -1 gives all twelve bits.
        {0, 5, -1, 1.0f, 0, 5u << 12 | 0xfffu, 0},
        {3, 5, -1, 1.0f, 0, 3u << 29 | 5u << 12 | 0xfffu, 3},
        // Shader indices keep fifteen bits.
        {0, 0x8001, 2, 1.0f, 0, 1u << 12 | 2u, 0},
        // A faded opaque surface is drawn as advanced transparent.
        {0, 5, 9, 0.9f, 0, 4u << 29 | 9u << 17 | 5u, 4},
        {3, 5, 9, 0.5f, 2, 3u << 29 | 9u << 17 | 2u << 15 | 5u, 3},
        {5, 1, 0x1003, 0.5f, 7, 5u << 29 | 3u << 17 | 3u << 15 | 1u, 5},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sort " << c.sortType << " model " << c.modelIndex << " alpha " << c.alpha);
        const SortKey key = makeSortKey(c.sortType, c.shaderIndex, c.modelIndex, c.alpha, c.pass);
        EXPECT_EQ(key.key, c.key);
        EXPECT_EQ(key.sortType, c.keptSortType);
    }
    // Every opaque key, whatever its shader, sorts below every transparent one.
    EXPECT_LT(makeSortKey(0, 0x7fff, -1, 1.0f, 0).key, makeSortKey(3, 0, 0, 1.0f, 0).key);
}

TEST_F(RenderSurfaceFixture, QueuingSkipsMissingShadersTilesAndCulledBoxesAndReusesThePools)
{
    // Four calls, each dropped for a reason of its own: no shader, a box at x -5 that the
    // environment culls, no ground tile, and a particle without a shader.
    queue.addTileSurface(Vector3(0, 0, 0), Vector3(1, 1, 0), nullptr, false, false, Color(), 1.0f);
    queue.addTileSurface(Vector3(-5, 0, 0), Vector3(1, 1, 0), &shader, false, false, Color(), 1.0f);
    queue.addBlendedTileSurface(Vector3(0, 0, 0), Vector3(1, 1, 0), nullptr, &shader, false);
    queue.addParticleSurface(Position3(), 0, 1, 1, Color(), 1, nullptr, 0, false);
    EXPECT_TRUE(queue.getSurfaces().empty());

    queue.addTileSurface(Vector3(0, 0, 0), Vector3(1, 1, 0), &shader, false, false, Color(), 1.0f);
    queue.addTileSurface(Vector3(1, 0, 0), Vector3(2, 1, 0), &shader, false, false, Color(), 1.0f);
    ASSERT_EQ(queue.getSurfaces().size(), 2u);
    // Two tiles of one shader have one key, so they share a batch.
    EXPECT_EQ(queue.getSurfaces()[0]->sortKey, queue.getSurfaces()[1]->sortKey);
    // Kept only to compare addresses: after the clear, the next tile must come back in this same
    // object, so a surface pointer must not be relied on across a clear.
    RenderSurface* first = queue.getSurfaces()[0];

    queue.clearRenderSurfaces();
    EXPECT_TRUE(queue.getSurfaces().empty());
    queue.addTileSurface(Vector3(0, 0, 0), Vector3(1, 1, 0), &shader, false, false, Color(), 1.0f);
    EXPECT_EQ(queue.getSurfaces()[0], first);
}

TEST_F(RenderSurfaceFixture, TileGivesFourCornersTwoTrianglesAndItsColours)
{
    queue.addTileSurface(Vector3(0, 0, 1), Vector3(2, 3, 4), &shader, false, true, Color(1, 0, 0), 0.5f);
    batch.beginBatch(&shader);
    queue.getSurfaces()[0]->draw(batch, true, &shader);
    // A corner's z goes with its y, not its x: both corners at y 3 have z 4 and both at y 0 have z
    // 1, so the tile slopes.
    EXPECT_EQ(batch.getPositions(), (Array<Vector3>{{0, 3, 4}, {2, 3, 4}, {2, 0, 1}, {0, 0, 1}}));
    EXPECT_EQ(batch.getIndices(), (Array<int32_t>{0, 2, 1, 0, 3, 2}));
    // The normals point straight up even though this tile rises from z 1 to z 4.
    EXPECT_EQ(batch.getNormals(), Array<Vector3>(4, Vector3(0, 0, 1)));
    EXPECT_EQ(batch.getCodeColors(), Array<PackedRGBAColor>(4, Color(1, 0, 0).toPackedRGBA(0.5f)));
    EXPECT_EQ(batch.getTexCoords()[0].v, 1.0f);
    EXPECT_EQ(batch.getTexCoords()[2].u, 1.0f);
}

TEST_F(RenderSurfaceFixture, BlendedTileTakesEachStagesAlphaFromItsCorners)
{
    shader.addStage(new ShaderStage());
    GroundTile tile;
    for (int corner = 0; corner < 4; ++corner)
        tile.cornerWeights[corner] = {uint8_t(10 + corner), uint8_t(20 + corner)};
    // Two tiles in one batch show that the second one's alphas are appended after the first one's,
    // giving eight entries for each stage.
    queue.addBlendedTileSurface(Vector3(0, 0, 0), Vector3(1, 1, 0), &tile, &shader, false);
    queue.addBlendedTileSurface(Vector3(1, 0, 0), Vector3(2, 1, 0), &tile, &shader, false);
    drawAll();
    EXPECT_EQ(batch.getStageAlpha(0), (Array<uint8_t>{10, 11, 12, 13, 10, 11, 12, 13}));
    EXPECT_EQ(batch.getStageAlpha(1), (Array<uint8_t>{20, 21, 22, 23, 20, 21, 22, 23}));
}

TEST_F(RenderSurfaceFixture, BeamOfOneSegmentRunsFromStartWidthToEndWidth)
{
    // The eye above the beam's line makes the side vector the y axis.
    environment.eye = Vector3(5, 0, 100);
    // The 1 and 2 before the shader are offsets to either side of the line, not full widths: the
    // edges end up at y 1 and -1 at the start, and at 2 and -2 at the end.
    queue.addBeamSurface(Position3(0, Vector3(0, 0, 0)), Position3(0, Vector3(10, 0, 0)), 1, 9, 0, 5, 1, 2, &shader,
                         Color(1, 1, 1), 1, 42);
    drawAll();
    const Array<Vector3>& p = batch.getPositions();
    ASSERT_EQ(p.size(), 4u);
    // Stored b, c, d, a of the quad (start minus, start plus, end plus, end minus).
    for (const Vector3& v : p)
        EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    // Compared without sign, since which side counts as plus depends on the direction of the side
    // vector.
    EXPECT_NEAR(std::fabs(p[0].y), 1.0f, 1e-5f);
    EXPECT_NEAR(p[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(p[1].y), 2.0f, 1e-5f);
    EXPECT_NEAR(p[1].x, 10.0f, 1e-5f);
}

TEST_F(RenderSurfaceFixture, BeamWithoutJitterKeepsItsPointsOnTheLineAndSharesCorners)
{
    environment.eye = Vector3(5, 0, 100);
    queue.addBeamSurface(Position3(0, Vector3(0, 0, 0)), Position3(0, Vector3(12, 0, 0)), 3, 1, 0, 0, 1, 1, &shader,
                         Color(1, 1, 1), 1, 42);
    drawAll();
    const Array<Vector3>& p = batch.getPositions();
    ASSERT_EQ(p.size(), 12u);
    for (size_t q = 0; q < 3; ++q) {
        // Quad q: b = start plus, c = end plus, d = end minus, a = start minus.
        EXPECT_NEAR(p[q * 4 + 1].x, 4.0f * float(q + 1), 1e-4f);
        // Opposite y values cancel out, so the midpoint of the two end corners lies on the line.
        EXPECT_NEAR(p[q * 4 + 1].y + p[q * 4 + 2].y, 0.0f, 1e-4f);
        if (q > 0) {
            // Exact equality, not nearness: neighbouring segments must meet in identical corners,
            // or a crack could open between them.
            EXPECT_EQ(p[q * 4 + 0], p[(q - 1) * 4 + 1]);
            EXPECT_EQ(p[q * 4 + 3], p[(q - 1) * 4 + 2]);
        }
    }
}

TEST_F(RenderSurfaceFixture, SwipeOfOneLineDrawsNothingAndLinesFadeAlongU)
{
    Array<Line3d> lines(1);
    queue.addSwipeSurface(&shader, &lines, Color(1, 1, 1));
    drawAll();
    EXPECT_TRUE(batch.getIndices().empty());

    // The surface queued above is drawn again without being queued anew, so it reads the lines
    // through its pointer at draw time. The array must outlive the drawing.
    lines.resize(4);
    for (size_t k = 0; k < lines.size(); ++k) {
        lines[k].start = Position3(0, Vector3(float(k), 0, 0));
        lines[k].end = Position3(0, Vector3(float(k), 0, 10));
        lines[k].alpha = 0.5f;
    }
    drawAll();
    // Four lines bound three quads of six indices.
    EXPECT_EQ(batch.getIndices().size(), 18u);
    const Array<TexCoords>& t = batch.getTexCoords();
    // Quad 1 stores previous start, current start, current end, previous end.
    EXPECT_FLOAT_EQ(t[4].u, 0.75f);
    EXPECT_FLOAT_EQ(t[4].v, 1.0f);
    EXPECT_FLOAT_EQ(t[5].u, 0.5f);
    EXPECT_FLOAT_EQ(t[6].v, 0.0f);
    // The line's alpha of 0.5 darkens the white colour and is also packed as the alpha.
    EXPECT_EQ(batch.getCodeColors()[4], Color(0.5f, 0.5f, 0.5f).toPackedRGBA(0.5f));
}

TEST_F(RenderSurfaceFixture, FlatParticleLiesOnTheGroundWhateverTheCamera)
{
    Vector3 forward;
    Vector3 right;
    Vector3 up;
    Math::anglesToVectors(forward, right, up, 30.0f, 50.0f, 10.0f);
    environment.camera.setRow(0, forward);
    environment.camera.setRow(1, right);
    environment.camera.setRow(2, up);
    queue.addParticleSurface(Position3(0, Vector3(1, 2, 3)), 25.0f, 4, 2, Color(1, 1, 1), 1, &shader, 0.75f, true);
    queue.addParticleSurface(Position3(0, Vector3(1, 2, 3)), 25.0f, 4, 2, Color(1, 1, 1), 1, &shader, 0.75f, false);
    drawAll();
    const Array<Vector3>& p = batch.getPositions();
    ASSERT_EQ(p.size(), 8u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(p[i].z, 3.0f, 1e-4f);
    // The camera-facing one stands in the camera's right-up plane.
    bool tilted = false;
    for (size_t i = 4; i < 8; ++i) {
        EXPECT_NEAR((p[i] - Vector3(1, 2, 3)).dot(forward), 0.0f, 1e-4f);
        // Guards against a particle that ignores the camera: at least one corner must leave the
        // ground plane by more than 0.1.
        tilted = tilted || std::fabs(p[i].z - 3.0f) > 0.1f;
    }
    EXPECT_TRUE(tilted);
}

TEST_F(RenderSurfaceFixture, ScreenQuadsPutTheirFirstCornerAtTheTopOfTheTexture)
{
    batch.beginBatch(&shader);
    batch.addScreenQuadUV(10, 20, 30, 40, Color(1, 1, 1), 1, 0.25f, 0.5f, 0.75f, 1.0f);
    const Array<Vector3>& p = batch.getPositions();
    const Array<TexCoords>& t = batch.getTexCoords();
    ASSERT_EQ(p.size(), 4u);
    // Stored from p0's corner round to (p0 x, p1 y).
    EXPECT_EQ(p[0], Vector3(10, 20, 0));
    EXPECT_EQ(t[0].u, 0.25f);
    // The v values are given as 0.5 and 1 but are swapped over the corners: the first corner takes
    // the second value.
    EXPECT_EQ(t[0].v, 1.0f);
    EXPECT_EQ(p[2], Vector3(30, 40, 0));
    EXPECT_EQ(t[2].v, 0.5f);
    EXPECT_EQ(batch.getIndices(), (Array<int32_t>{0, 2, 1, 0, 3, 2}));

    Vertex a{Vector3(0, 0, 0), 0, 0, 1, Color(1, 1, 1)};
    Vertex b{Vector3(1, 0, 0), 1, 0, 0.5f, Color(1, 1, 1)};
    Vertex c{Vector3(0, 1, 0), 0, 1, 1, Color(1, 1, 1)};
    batch.addScreenTriangle(a, b, c);
    EXPECT_EQ(batch.getIndices().size(), 9u);
    // The quad used vertices 0 to 3, so the triangle's are 4, 5 and 6. Its second index is 6, the
    // last vertex, which reverses the winding just as the quad's indices do.
    EXPECT_EQ(batch.getIndices()[7], 6);
    // The top byte is the alpha. Vertex 5 is b, whose 0.5 gives 127.5, cut to 127.
    EXPECT_EQ(batch.getCodeColors()[5] >> 24, 127u);
}

}  // namespace
