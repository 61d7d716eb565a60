#include <gtest/gtest.h>

#include "render/GLStateCache.h"
#include "tests/render/GLCallRecorder.h"

using gltest::line;
using gltest::RecordingGL;
using Calls = std::vector<std::string>;

TEST(GLStateCache, BlendMakesItsCallsOnlyWhenTheStateChanges)
{
    RecordingGL gl;
    GLStateCache cache;
    cache.setBlend(true, GL_ONE, GL_ONE, false);
    cache.setBlend(true, GL_ONE, GL_ONE, false);
    EXPECT_EQ(gl.calls(), (Calls {line("enable", GL_BLEND), line("blendFunc", GL_ONE, GL_ONE)}));
    gl.clear();
    cache.setBlend(false, GL_SRC_ALPHA, GL_ONE, false);
    cache.setBlend(false, GL_ZERO, GL_ZERO, false);
    EXPECT_EQ(gl.calls(), (Calls {line("disable", GL_BLEND)}));
    gl.clear();
    // New factors while on send both calls again.
    cache.setBlend(true, GL_ONE, GL_ONE, false);
    cache.setBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false);
    EXPECT_EQ(gl.count("enable"), 2);
    EXPECT_EQ(gl.count("blendFunc"), 2);
}

TEST(GLStateCache, AlphaTestIsSentAgainWhenItsReferenceChanges)
{
    RecordingGL gl;
    GLStateCache cache;
    cache.setAlphaTest(true, GL_GREATER, 0.5f, false);
    cache.setAlphaTest(true, GL_GREATER, 0.5f, false);
    EXPECT_EQ(gl.calls().size(), 2u);
    gl.clear();
    cache.setAlphaTest(true, GL_GREATER, 0.25f, false);
    EXPECT_EQ(gl.calls(), (Calls {line("enable", GL_ALPHA_TEST), line("alphaFunc", GL_GREATER, 0.25f)}));
}

TEST(GLStateCache, StencilOperationsWaitForTheStencilTest)
{
    RecordingGL gl;
    GLStateCache cache;
    cache.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, false);
    EXPECT_TRUE(gl.calls().empty());
    cache.setStencil(true, GL_ALWAYS, 4, false);
    gl.clear();
    cache.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, false);
    EXPECT_EQ(gl.calls(), (Calls {line("stencilOp", GL_KEEP, GL_KEEP, GL_REPLACE)}));
    gl.clear();
    cache.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, false);
    cache.setStencil(true, GL_ALWAYS, 4, false);
    EXPECT_TRUE(gl.calls().empty());
}

TEST(GLStateCache, CullFaceIgnoresTheFaceWhileCullingIsOff)
{
    RecordingGL gl;
    GLStateCache cache;
    cache.setCullFace(false, GL_FRONT, false);
    EXPECT_TRUE(gl.calls().empty());
    cache.setCullFace(true, GL_BACK, false);
    cache.setCullFace(true, GL_FRONT, false);
    EXPECT_EQ(gl.calls(), (Calls {line("enable", GL_CULL_FACE), line("cullFace", GL_BACK), line("enable", GL_CULL_FACE),
                                  line("cullFace", GL_FRONT)}));
}

TEST(GLStateCache, ForceMakesEverySetterCallAndTextureParametersAreNeverSkipped)
{
    RecordingGL gl;
    GLStateCache cache;
    // The starting values of the cache, asked for again.
    const auto setAll = [&](bool force) {
        cache.setCullFace(false, 0, force);
        cache.setDepthTest(false, force);
        cache.setDepthMask(false, force);
        cache.setColorMask(true, force);
        cache.setDepthFunc(0, force);
        cache.setBlend(false, 0, 0, force);
        cache.setAlphaTest(false, 0, 0.0f, force);
        cache.setStencil(false, GL_ALWAYS, 0, force);
        cache.setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, force);
    };
    setAll(false);
    EXPECT_TRUE(gl.calls().empty());
    setAll(true);
    EXPECT_EQ(gl.calls(),
              (Calls {line("disable", GL_CULL_FACE), line("disable", GL_DEPTH_TEST), line("depthMask", 0),
                      line("colorMask", 1), line("depthFunc", 0), line("disable", GL_BLEND),
                      line("disable", GL_ALPHA_TEST), line("disable", GL_STENCIL_TEST),
                      line("stencilOp", GL_KEEP, GL_KEEP, GL_KEEP)}));
    gl.clear();
    cache.setTextureWrap(GL_REPEAT, GL_CLAMP);
    cache.setTextureWrap(GL_REPEAT, GL_CLAMP);
    cache.setTextureFilter(GL_LINEAR, GL_NEAREST);
    cache.setTextureFilter(GL_LINEAR, GL_NEAREST);
    EXPECT_EQ(gl.count("texParameteri"), 8);
}
