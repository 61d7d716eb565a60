// The surface batch drawing through the real OpenGL driver (Mesa under
// Xvfb), read back from the frame: models that share a batch, placed in the
// world by the batch, against the same models drawn each in its own batch
// and model-view. Skipped without a display.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/Matrix.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/RenderSurface.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "tests/platform/SdlWindowFixture.h"

namespace {

constexpr int side = 256;

// The world's model-view, and each model's: its placement times the world's,
// as the renderer builds them (row vectors).
class PlacingEnvironment : public BatchEnvironment {
public:
    PlacingEnvironment()
    {
        // Turned about two axes and moved back from the eye.
        const float a = 0.6f;
        const float b = 0.35f;
        Matrix4x4 turnZ;
        turnZ.m[0][0] = std::cos(a);
        turnZ.m[0][1] = std::sin(a);
        turnZ.m[1][0] = -std::sin(a);
        turnZ.m[1][1] = std::cos(a);
        turnZ.m[2][2] = 1.0f;
        turnZ.m[3][3] = 1.0f;
        Matrix4x4 tiltX;
        tiltX.m[0][0] = 1.0f;
        tiltX.m[1][1] = std::cos(b);
        tiltX.m[1][2] = std::sin(b);
        tiltX.m[2][1] = -std::sin(b);
        tiltX.m[2][2] = std::cos(b);
        tiltX.m[3][0] = -3.7f;
        tiltX.m[3][1] = 1.3f;
        tiltX.m[3][2] = -60.0f;
        tiltX.m[3][3] = 1.0f;
        world = turnZ * tiltX;
    }

    // Each place in a light of its own.
    Color getLight(const Vector3& point) override
    {
        return Color(0.5f + point.x / 40.0f, 0.5f + point.y / 40.0f, 0.8f);
    }
    void loadWorldModelView() override { gl().LoadMatrixf(&world.m[0][0]); }
    void loadModelView(const Vector3& origin, const Matrix3x3& toWorld)
    {
        Matrix4x4 placement;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                placement.m[r][c] = toWorld.m[c][r];
        placement.m[3][0] = origin.x;
        placement.m[3][1] = origin.y;
        placement.m[3][2] = origin.z;
        placement.m[3][3] = 1.0f;
        const Matrix4x4 modelView = placement * world;
        gl().LoadMatrixf(&modelView.m[0][0]);
    }

    Matrix4x4 world;
};

// A fan of thin triangles in its own space, placed in the world as a model is.
class PlacedFan final : public RenderSurface {
public:
    void start(SurfaceBatch& batch) override
    {
        environment->loadModelView(origin, toWorld);
        place(batch);
    }
    bool loadsOwnModelView() const override { return true; }
    bool canJoin() const override { return true; }
    void place(SurfaceBatch& batch) override
    {
        batch.setLightingOrigin(origin);
        batch.setRotation(toWorld);
    }
    void draw(SurfaceBatch& batch, bool, const Shader*) override
    {
        constexpr int blades = 24;
        const size_t first = batch.growVertices(blades + 1);
        Array<Vector3>& positions = batch.getPositions();
        positions[first] = Vector3(0.1f, -0.2f, 0.3f);
        for (int i = 0; i < blades; ++i) {
            const float angle = float(i) * 0.2617994f + 0.05f;
            const float length = 4.0f + float(i % 5) * 0.77f;
            positions[first + size_t(i) + 1] = Vector3(std::cos(angle) * length, std::sin(angle) * length,
                                                       float(i % 3) * 0.9f - 1.0f);
        }
        for (int i = 0; i + 1 < blades; ++i)
            for (int corner : {0, i + 1, i + 2})
                batch.getIndices().push_back(int32_t(first) + corner);
    }

    PlacingEnvironment* environment = nullptr;
    Vector3 origin;
    Matrix3x3 toWorld;
};

class SurfaceBatchGLTest : public quellmoor_test::SdlWindowFixture {
protected:
    void SetUp() override
    {
        SdlWindowFixture::SetUp();
        if (IsSkipped())
            return;
        graphics->initGL(nullptr);
        ASSERT_TRUE(graphics->isDisplayReady());
        // Models that cross each other at odd angles, at places off the grid.
        for (int i = 0; i < 12; ++i) {
            auto fan = std::make_unique<PlacedFan>();
            fan->environment = &environment;
            fan->origin = Vector3(float(i % 4) * 5.3f - 8.1f, float(i / 4) * 4.7f - 5.2f, float(i % 3) * 1.1f);
            const float turn = float(i) * 0.83f + 0.1f;
            fan->toWorld.setIdentity();
            fan->toWorld.m[0][0] = std::cos(turn);
            fan->toWorld.m[0][1] = -std::sin(turn);
            fan->toWorld.m[1][0] = std::sin(turn);
            fan->toWorld.m[1][1] = std::cos(turn);
            fans.push_back(std::move(fan));
        }
        for (int i = 0; i < 12; ++i) {
            shaders.push_back(std::make_unique<Shader>());
            shaders.back()->index = 1;
            shaders.back()->addStage(new ShaderStage());
            shaders.back()->stages[0]->colorGen = ColorGen::Origin;
        }
    }

    // The fans drawn, each under its own shader or all under one, read back.
    std::vector<uint8_t> drawFans(bool oneShader)
    {
        graphics->acquireContext(false);
        GLStateCache cache;
        SurfaceBatch batch(cache, environment);
        cache.setDepthFunc(GL_LEQUAL, true);
        cache.setDepthMask(true, true);
        cache.setDepthTest(true, true);
        cache.setColorMask(true, true);
        cache.setAlphaTest(false, GL_ALWAYS, 0.0f, true);
        cache.setCullFace(false, GL_BACK, true);
        cache.setBlend(false, GL_ONE, GL_ZERO, true);
        cache.setStencil(false, GL_ALWAYS, 0, true);
        cache.setClientArrays(0, true);
        glViewport(0, 0, side, side);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1.0, 1.0, -1.0, 1.0, 4.0, 200.0);
        glMatrixMode(GL_MODELVIEW);
        environment.loadWorldModelView();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        RenderSurfaceQueue queue;
        for (size_t i = 0; i < fans.size(); ++i)
            queue.addSurface(fans[i].get(), shaders[oneShader ? 0 : i].get(), int32_t(i), 1.0f, 0);
        batch.drawSurfaces(queue.getSurfaces());
        placedSurfaces = batch.getPlacedSurfaceCount();

        std::vector<uint8_t> pixels(size_t(side * side * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        graphics->releaseContext();
        return pixels;
    }

    PlacingEnvironment environment;
    std::vector<std::unique_ptr<PlacedFan>> fans;
    std::vector<std::unique_ptr<Shader>> shaders;
    size_t placedSurfaces = 0;
};

TEST_F(SurfaceBatchGLTest, ModelsSharingABatchLeaveThePictureAsTheirOwnBatchesDo)
{
    const std::vector<uint8_t> apart = drawFans(false);
    EXPECT_EQ(placedSurfaces, 0u);
    const std::vector<uint8_t> joined = drawFans(true);
    EXPECT_EQ(placedSurfaces, fans.size());

    // The picture holds the fans in more than one colour.
    size_t lit = 0;
    for (size_t i = 0; i < apart.size(); i += 4)
        lit += apart[i] | apart[i + 1] | apart[i + 2] ? 1 : 0;
    EXPECT_GT(lit, size_t(side * side / 8));

    size_t differing = 0;
    for (size_t i = 0; i < apart.size(); i += 4)
        differing += apart[i] != joined[i] || apart[i + 1] != joined[i + 1] || apart[i + 2] != joined[i + 2] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

}  // namespace
