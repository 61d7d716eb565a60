/*
 * Checks which setter calls of GLStateCache reach OpenGL and which are held back as repeats. Each
 * test creates a GLRecorder and then a new cache, so it begins from the cache's own starting
 * values. It calls setters and compares the recorded lines, with gl.clear() dropping the lines of
 * the steps before. The last argument of the setters is force, which sends the calls even if
 * nothing changed. State carries over from step to step within a test, so the order of the calls
 * is part of what is checked.
 */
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
    // Turning blending off sends Disable without factors. Different factors passed while it stays
    // off send nothing, since they have no effect until blending is on.
    cache.setBlend(false, GL_SRC_ALPHA, GL_ONE, false);
    cache.setBlend(false, GL_ZERO, GL_ZERO, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("Disable", GL_BLEND)}));
    gl.clear();
    // New factors while on send both calls again.
    cache.setBlend(true, GL_ONE, GL_ONE, false);
    cache.setBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false);
    // One pair comes from switching blending on and one from the new factors, which repeat Enable
    // although it is already on.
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
    // Only the reference differs, yet Enable goes out with it: the setter sends the switch and the
    // function as a pair.
    cache.setAlphaTest(true, GL_GREATER, 0.25f, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("Enable", GL_ALPHA_TEST), glLine("AlphaFunc", GL_GREATER, 0.25f)}));
}

TEST(GLStateCache, StencilOperationsWaitForTheStencilTest)
{
    GLRecorder gl;
    GLStateCache cache;
    // With the stencil test off the operations are neither sent nor remembered as sent. That is
    // why the same call goes out once the test is on, and is held back only after that.
    cache.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, false);
    EXPECT_TRUE(gl.lines().empty());
    cache.setStencil(true, GL_ALWAYS, 4, false);
    // Drops the lines of setStencil itself, so that the next comparison sees the operations alone.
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
    // GL_FRONT is not the face the cache starts with, but a face matters only while culling is on,
    // so nothing is sent.
    cache.setCullFace(false, GL_FRONT, false);
    EXPECT_TRUE(gl.lines().empty());
    cache.setCullFace(true, GL_BACK, false);
    cache.setCullFace(true, GL_FRONT, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("Enable", GL_CULL_FACE), glLine("CullFace", GL_BACK),
                                 glLine("Enable", GL_CULL_FACE), glLine("CullFace", GL_FRONT)}));
}

TEST(GLStateCache, ForceMakesEverySetterCall)
{
    GLRecorder gl;
    GLStateCache cache;
    // The starting values of the cache, asked for again.
    const auto setAll = [&](bool force) {
        // These are the cache's starting values, not OpenGL's. A new context has depth writes on,
        // for example, while the cache starts with them off. The unforced pass sends nothing in
        // spite of that, so it takes a forced one to make the context agree with the cache.
        cache.setCullFace(false, 0, force);
        cache.setDepthTest(false, force);
        cache.setDepthMask(false, force);
        cache.setColorMask(true, force);
        cache.setDepthFunc(0, force);
        cache.setBlend(false, 0, 0, force);
        cache.setAlphaTest(false, 0, 0.0f, force);
        cache.setStencil(false, GL_ALWAYS, 0, force);
        cache.setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, force);
        cache.setClientArrays(0, force);
    };
    setAll(false);
    EXPECT_TRUE(gl.lines().empty());
    setAll(true);
    // Even when forced, a feature that is off sends its Disable alone, with no factors, function
    // or face. StencilOp is different: force sends it with the stencil test off.
    EXPECT_EQ(gl.lines(),
              (Calls{glLine("Disable", GL_CULL_FACE), glLine("Disable", GL_DEPTH_TEST), glLine("DepthMask", 0),
                     glLine("ColorMask", 1, 1, 1, 1), glLine("DepthFunc", 0), glLine("Disable", GL_BLEND),
                     glLine("Disable", GL_ALPHA_TEST), glLine("Disable", GL_STENCIL_TEST),
                     glLine("StencilOp", GL_KEEP, GL_KEEP, GL_KEEP), glLine("DisableClientState", GL_VERTEX_ARRAY),
                     glLine("DisableClientState", GL_TEXTURE_COORD_ARRAY),
                     glLine("DisableClientState", GL_COLOR_ARRAY)}));
}

TEST(GLStateCache, ClientArraysSwitchOnlyWhereTheDrawNeedsAnother)
{
    GLRecorder gl;
    GLStateCache cache;
    // The arrays are bits of one mask that names the whole wanted set, so a bit left out means
    // that array is to be off.
    const uint32_t all = GLStateCache::vertexArray | GLStateCache::texCoordArray | GLStateCache::colorArray;
    cache.setClientArrays(all, false);
    cache.setClientArrays(all, false);
    EXPECT_EQ(gl.lines(),
              (Calls{glLine("EnableClientState", GL_VERTEX_ARRAY), glLine("EnableClientState", GL_TEXTURE_COORD_ARRAY),
                     glLine("EnableClientState", GL_COLOR_ARRAY)}));
    gl.clear();
    // A draw of positions alone turns the others off, and they come back when asked for.
    cache.setClientArrays(GLStateCache::vertexArray, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("DisableClientState", GL_TEXTURE_COORD_ARRAY),
                                 glLine("DisableClientState", GL_COLOR_ARRAY)}));
    gl.clear();
    // The vertex array stayed on from the draw before, so only the colour array is switched.
    cache.setClientArrays(GLStateCache::vertexArray | GLStateCache::colorArray, false);
    EXPECT_EQ(gl.lines(), (Calls{glLine("EnableClientState", GL_COLOR_ARRAY)}));
}

TEST(GLStateCache, TextureParametersAreKeptPerTexture)
{
    GLRecorder gl;
    GLStateCache cache;
    cache.setTextureWrap(1030, GL_REPEAT, GL_CLAMP_TO_EDGE, false);
    cache.setTextureFilter(1030, GL_LINEAR, GL_NEAREST, false);
    // Two wrap and two filter parameters. GL_REPEAT goes out too, although it is OpenGL's initial
    // value, because the cache assumes nothing about a texture it has not met.
    EXPECT_EQ(gl.count("TexParameteri"), 4);
    gl.clear();
    // The same texture asking again sends nothing; one changed value sends only itself.
    cache.setTextureWrap(1030, GL_REPEAT, GL_CLAMP_TO_EDGE, false);
    cache.setTextureFilter(1030, GL_LINEAR, GL_NEAREST, false);
    EXPECT_TRUE(gl.lines().empty());
    cache.setTextureFilter(1030, GL_LINEAR, GL_LINEAR, false);
    // The line names the target and not the texture. The number given to the setter selects the
    // kept values, while OpenGL changes whichever texture is bound, so the caller has to have 1030
    // bound.
    EXPECT_EQ(gl.lines(), (Calls{glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)}));
    gl.clear();
    // Another texture has nothing of the first one's; the first keeps its own.
    cache.setTextureWrap(1031, GL_REPEAT, GL_CLAMP_TO_EDGE, false);
    EXPECT_EQ(gl.count("TexParameteri"), 2);
    gl.clear();
    cache.setTextureWrap(1030, GL_REPEAT, GL_CLAMP_TO_EDGE, false);
    EXPECT_TRUE(gl.lines().empty());
    // Forced, both go out whatever was kept.
    cache.setTextureWrap(1030, GL_REPEAT, GL_CLAMP_TO_EDGE, true);
    EXPECT_EQ(gl.count("TexParameteri"), 2);
}

TEST(GLStateCache, ANewTextureObjectStartsFromOpenGLsInitialParameters)
{
    GLRecorder gl;
    GLStateCache cache;
    cache.setTextureWrap(1024, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, false);
    cache.setTextureFilter(1024, GL_LINEAR, GL_LINEAR, false);
    // Deleted and made again under the same name: the clamp and the linear
    // minification it had are gone, the initial repeat and magnification are there.
    cache.resetTexture(1024);
    gl.clear();
    cache.setTextureWrap(1024, GL_CLAMP_TO_EDGE, GL_REPEAT, false);
    cache.setTextureFilter(1024, GL_LINEAR, GL_LINEAR, false);
    // After the reset the cache holds OpenGL's initial values: repeat both ways, a mipmapped
    // minification and linear magnification. Wrap S and minification differ from these and are
    // sent, while wrap T and magnification match and are not. Had the old clamp been kept, T would
    // have gone out instead of S.
    EXPECT_EQ(gl.lines(), (Calls{glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
                                 glLine("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)}));
    // After a reset behind the cache's back every parameter goes out again.
    cache.forgetTextures();
    gl.clear();
    cache.setTextureWrap(1024, GL_CLAMP_TO_EDGE, GL_REPEAT, false);
    cache.setTextureFilter(1024, GL_LINEAR, GL_LINEAR, false);
    // The values are the same as in the step before, yet all four are sent. forgetTextures leaves
    // the parameters unknown, whereas resetTexture puts known initial values in their place.
    EXPECT_EQ(gl.count("TexParameteri"), 4);
}
