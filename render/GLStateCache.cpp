/*
 * Filters fixed-function OpenGL state changes: the setters compare a request with the recorded
 * values, skip the calls that would change nothing, and otherwise call through gl() and record the
 * request. For a test that can be switched, its parameters count only while it is on, and
 * switching it on sends the switch and the parameters together. Texture parameters go through a
 * table indexed by texture name, which the wrap and filter setters share with resetTexture and
 * forgetTextures. The record stays true only while nothing else changes this state, or while it is
 * forced again afterwards.
 */
#include "render/GLStateCache.h"

#include "render/GLFunctions.h"

// The face counts only while culling is on, so a repeated off request with another face returns
// early. A face recorded by an off request was not sent; the later change to on sends Enable and
// CullFace together.
void GLStateCache::setCullFace(bool enabled, GLenum face, bool force)
{
    if (!force && enabled == cullEnabled_ && (!enabled || face == cullFace_))
        return;
    if (enabled) {
        gl().Enable(GL_CULL_FACE);
        gl().CullFace(face);
    } else {
        gl().Disable(GL_CULL_FACE);
    }
    cullEnabled_ = enabled;
    cullFace_ = face;
}

void GLStateCache::setDepthTest(bool enabled, bool force)
{
    if (!force && enabled == depthTestEnabled_)
        return;
    if (enabled)
        gl().Enable(GL_DEPTH_TEST);
    else
        gl().Disable(GL_DEPTH_TEST);
    depthTestEnabled_ = enabled;
}

void GLStateCache::setDepthMask(bool enabled, bool force)
{
    if (!force && enabled == depthWritesEnabled_)
        return;
    gl().DepthMask(enabled ? GL_TRUE : GL_FALSE);
    depthWritesEnabled_ = enabled;
}

void GLStateCache::setColorMask(bool enabled, bool force)
{
    if (!force && enabled == colorWritesEnabled_)
        return;
    const GLboolean value = enabled ? GL_TRUE : GL_FALSE;
    gl().ColorMask(value, value, value, value);
    colorWritesEnabled_ = enabled;
}

void GLStateCache::setDepthFunc(GLenum function, bool force)
{
    if (!force && function == depthFunction_)
        return;
    gl().DepthFunc(function);
    depthFunction_ = function;
}

void GLStateCache::setBlend(bool enabled, GLenum source, GLenum destination, bool force)
{
    if (!force && enabled == blendEnabled_ &&
        (!enabled || (source == blendSource_ && destination == blendDestination_)))
        return;
    if (enabled) {
        gl().Enable(GL_BLEND);
        gl().BlendFunc(source, destination);
    } else {
        gl().Disable(GL_BLEND);
    }
    blendEnabled_ = enabled;
    blendSource_ = source;
    blendDestination_ = destination;
}

bool GLStateCache::blendIgnoresTransparent() const
{
    // With a source alpha of 0 the incoming colour adds 0, and the destination is multiplied by 1
    // - 0 = 1 or by GL_ONE, so the pixel keeps its value.
    return blendEnabled_ && blendSource_ == GL_SRC_ALPHA &&
           (blendDestination_ == GL_ONE_MINUS_SRC_ALPHA || blendDestination_ == GL_ONE);
}

void GLStateCache::setAlphaTest(bool enabled, GLenum function, float reference, bool force)
{
    if (!force && enabled == alphaTestEnabled_ &&
        (!enabled || (function == alphaFunction_ && reference == alphaReference_)))
        return;
    if (enabled) {
        gl().Enable(GL_ALPHA_TEST);
        gl().AlphaFunc(function, reference);
    } else {
        gl().Disable(GL_ALPHA_TEST);
    }
    alphaTestEnabled_ = enabled;
    alphaFunction_ = function;
    alphaReference_ = reference;
}

void GLStateCache::setStencil(bool enabled, GLenum function, int32_t reference, bool force)
{
    if (!force && enabled == stencilEnabled_ &&
        (!enabled || (function == stencilFunction_ && reference == stencilReference_)))
        return;
    if (enabled) {
        gl().Enable(GL_STENCIL_TEST);
        gl().StencilFunc(function, reference, ~GLuint(0));
    } else {
        gl().Disable(GL_STENCIL_TEST);
    }
    stencilEnabled_ = enabled;
    stencilFunction_ = function;
    stencilReference_ = reference;
}

void GLStateCache::setStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass, bool force)
{
    // The stencil switch therefore has to be set before the operations; a forced call goes through
    // even while the test is off.
    if (!force && (!stencilEnabled_ ||
                   (fail == stencilFail_ && depthFail == stencilDepthFail_ && depthPass == stencilDepthPass_)))
        return;
    gl().StencilOp(fail, depthFail, depthPass);
    stencilFail_ = fail;
    stencilDepthFail_ = depthFail;
    stencilDepthPass_ = depthPass;
}

// The table grows to the highest name asked for: name 1500 makes 1501 entries, the new ones all 0
// and so unknown. A later growth may move the entries, so callers use the pointer at once and do
// not keep it.
GLStateCache::TextureParameters* GLStateCache::textureRecord(GLuint texture)
{
    if (texture >= keptTextureNames)
        return nullptr;
    if (texture >= textures_.size())
        textures_.resize(size_t(texture) + 1);
    return &textures_[texture];
}

void GLStateCache::setTextureWrap(GLuint texture, GLenum wrapS, GLenum wrapT, bool force)
{
    TextureParameters* record = textureRecord(texture);
    if (force || !record || record->wrapS != wrapS)
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrapS));
    if (force || !record || record->wrapT != wrapT)
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrapT));
    if (record) {
        record->wrapS = wrapS;
        record->wrapT = wrapT;
    }
}

void GLStateCache::setTextureFilter(GLuint texture, GLenum minification, GLenum magnification, bool force)
{
    TextureParameters* record = textureRecord(texture);
    if (force || !record || record->minification != minification)
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minification));
    if (force || !record || record->magnification != magnification)
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(magnification));
    if (record) {
        record->minification = minification;
        record->magnification = magnification;
    }
}

// Makes no OpenGL call: after it a request for GL_REPEAT is skipped, while GL_LINEAR as the
// minification filter is sent.
void GLStateCache::resetTexture(GLuint texture)
{
    if (TextureParameters* record = textureRecord(texture))
        *record = {GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR};
}

void GLStateCache::forgetTextures()
{
    textures_.assign(textures_.size(), TextureParameters());
}

// With vertices and colours on (1 | 4 = 5) and a request for vertices and texture coordinates (1 |
// 2 = 3), vertices are skipped, texture coordinates go on, colours go off and 3 is stored. Bits
// outside the three kinds are dropped.
void GLStateCache::setClientArrays(uint32_t arrays, bool force)
{
    struct Kind {
        uint32_t bit;
        GLenum array;
    };
    static constexpr Kind kinds[] = {{vertexArray, GL_VERTEX_ARRAY},
                                     {texCoordArray, GL_TEXTURE_COORD_ARRAY},
                                     {colorArray, GL_COLOR_ARRAY}};
    uint32_t kept = 0;
    for (const Kind& kind : kinds) {
        const bool wanted = (arrays & kind.bit) != 0;
        kept |= wanted ? kind.bit : 0u;
        if (!force && wanted == ((clientArrays_ & kind.bit) != 0))
            continue;
        if (wanted)
            gl().EnableClientState(kind.array);
        else
            gl().DisableClientState(kind.array);
    }
    clientArrays_ = kept;
}
