#include <gtest/gtest.h>

#include "render/GLFunctions.h"
#include "render/GLStateCache.h"

using Calls = Array<String>;

TEST(GLStateCache, BlendMakesItsCallsOnlyWhenTheStateChanges)
{
    GLRecorder gl;
    GLStateCache cache;
    cache.setBlend(true, GL_ONE, GL_ONE, false);
    cache.setBlend(true, GL_ONE, GL_ONE, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("Enable", GL_BLEND), glLine("BlendFunc", GL_ONE, GL_ONE)}));
    gl.clear();
    cache.setBlend(false, GL_SRC_ALPHA, GL_ONE, false);
    cache.setBlend(false, GL_ZERO, GL_ZERO, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("Disable", GL_BLEND)}));
    gl.clear();
    // New factors while on send both calls again.
    cache.setBlend(true, GL_ONE, GL_ONE, false);
    cache.setBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false);
    EXPECT_EQ(gl.count("Enable"), 2);
    EXPECT_EQ(gl.count("BlendFunc"), 2);
}

TEST(GLStateCache, AlphaTestIsSentAgainWhenItsReferenceChanges)
{
    GLRecorder gl;
    GLStateCache cache;
    cache.setAlphaTest(true, GL_GREATER, 0.5f, false);
    cache.setAlphaTest(true, GL_GREATER, 0.5f, false);
    EXPECT_EQ(gl.lines().size(), 2u);
    gl.clear();
    cache.setAlphaTest(true, GL_GREATER, 0.25f, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("Enable", GL_ALPHA_TEST), glLine("AlphaFunc", GL_GREATER, 0.25f)}));
}

TEST(GLStateCache, StencilOperationsWaitForTheStencilTest)
{
    GLRecorder gl;
    GLStateCache cache;
    cache.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, false);
    EXPECT_TRUE(gl.lines().empty());
    cache.setStencil(true, GL_ALWAYS, 4, false);
    gl.clear();
    cache.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("StencilOp", GL_KEEP, GL_KEEP, GL_REPLACE)}));
    gl.clear();
    cache.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, false);
    cache.setStencil(true, GL_ALWAYS, 4, false);
    EXPECT_TRUE(gl.lines().empty());
}

TEST(GLStateCache, CullFaceIgnoresTheFaceWhileCullingIsOff)
{
    GLRecorder gl;
    GLStateCache cache;
    cache.setCullFace(false, GL_FRONT, false);
    EXPECT_TRUE(gl.lines().empty());
    cache.setCullFace(true, GL_BACK, false);
    cache.setCullFace(true, GL_FRONT, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("Enable", GL_CULL_FACE), glLine("CullFace", GL_BACK),
                                 glLine("Enable", GL_CULL_FACE), glLine("CullFace", GL_FRONT)}));
}

TEST(GLStateCache, ForceMakesEverySetterCallAndTextureParametersAreNeverSkipped)
{
    GLRecorder gl;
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
    EXPECT_TRUE(gl.lines().empty());
    setAll(true);
    EXPECT_EQ(gl.lines(), (Calls{glLine("Disable", GL_CULL_FACE), glLine("Disable", GL_DEPTH_TEST),
                                 glLine("DepthMask", 0), glLine("ColorMask", 1, 1, 1, 1), glLine("DepthFunc", 0),
                                 glLine("Disable", GL_BLEND), glLine("Disable", GL_ALPHA_TEST),
                                 glLine("Disable", GL_STENCIL_TEST), glLine("StencilOp", GL_KEEP, GL_KEEP, GL_KEEP)}));
    gl.clear();
    cache.setTextureWrap(GL_REPEAT, GL_CLAMP);
    cache.setTextureWrap(GL_REPEAT, GL_CLAMP);
    cache.setTextureFilter(GL_LINEAR, GL_NEAREST);
    cache.setTextureFilter(GL_LINEAR, GL_NEAREST);
    EXPECT_EQ(gl.count("TexParameteri"), 8);
}
