#pragma once
// Fixed-function OpenGL state changed only through this cache. It keeps the
// last value sent for each state and skips the calls when a request asks for
// what is already set. Every setter takes a force flag that makes its calls
// whatever the cache holds; the renderer forces each state when it starts or
// resets OpenGL, which brings the driver and the cache into agreement (the
// initial values below are not the driver's own).
//
// Used only while the caller holds the graphics context.

#include <GL/gl.h>

#include <cstdint>
#include <vector>

class GLStateCache {
public:
    void setCullFace(bool enabled, GLenum face, bool force);
    void setDepthTest(bool enabled, bool force);
    void setDepthMask(bool enabled, bool force);
    void setColorMask(bool enabled, bool force);
    void setDepthFunc(GLenum function, bool force);
    void setBlend(bool enabled, GLenum source, GLenum destination, bool force);
    void setAlphaTest(bool enabled, GLenum function, float reference, bool force);
    void setStencil(bool enabled, GLenum function, int32_t reference, bool force);
    // While the stencil test is cached as off a changed triple is neither
    // sent nor kept, so the first call after the test is on again sends it.
    void setStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass, bool force);
    // Texture parameters belong to a texture object, not to the context, so
    // they are kept per texture name: the caller names the texture it has
    // bound to the active unit, and only a parameter that texture does not
    // already have is sent.
    void setTextureWrap(GLuint texture, GLenum wrapS, GLenum wrapT, bool force);
    void setTextureFilter(GLuint texture, GLenum minification, GLenum magnification, bool force);
    // A name whose texture object is new (first bound after its name was
    // handed out or deleted) has OpenGL's initial parameters.
    void resetTexture(GLuint texture);
    // Every texture's parameters unknown, so each is sent at its next use;
    // for a reset that may have changed any texture behind the cache.
    void forgetTextures();

    // The client arrays a draw reads, as bits; texture coordinates are
    // those of unit 0, so the client's active unit must be 0. The arrays are
    // switched only where they differ from the last call, and every array
    // the draw does not read is switched off: one left on from an earlier
    // batch would point at memory that batch may since have given up. The
    // caller sets the pointer of each array it asks for before the draw.
    static constexpr uint32_t vertexArray = 1u << 0;
    static constexpr uint32_t texCoordArray = 1u << 1;
    static constexpr uint32_t colorArray = 1u << 2;
    void setClientArrays(uint32_t arrays, bool force);

    bool isStencilEnabled() const { return stencilEnabled_; }
    // Whether a fragment that passes may change anything but the colour buffer.
    bool writesBesideColor() const { return (depthTestEnabled_ && depthWritesEnabled_) || stencilEnabled_; }
    // Whether blending leaves the colour buffer as it was under a fully transparent fragment.
    bool blendIgnoresTransparent() const;

private:
    // 0 is no value OpenGL has, so a parameter of 0 is always sent.
    struct TextureParameters {
        GLenum wrapS = 0;
        GLenum wrapT = 0;
        GLenum minification = 0;
        GLenum magnification = 0;
    };
    // Names above this are not kept, only sent; the renderer's own count up
    // from 1024 and are reused, so they stay far below it.
    static constexpr GLuint keptTextureNames = 1u << 16;
    TextureParameters* textureRecord(GLuint texture);

    std::vector<TextureParameters> textures_;
    // OpenGL starts with every client array off.
    uint32_t clientArrays_ = 0;
    bool cullEnabled_ = false;
    GLenum cullFace_ = 0;
    bool depthTestEnabled_ = false;
    bool depthWritesEnabled_ = false;
    GLenum depthFunction_ = 0;
    bool colorWritesEnabled_ = true;
    bool blendEnabled_ = false;
    GLenum blendSource_ = 0;
    GLenum blendDestination_ = 0;
    bool alphaTestEnabled_ = false;
    GLenum alphaFunction_ = 0;
    float alphaReference_ = 0.0f;
    bool stencilEnabled_ = false;
    GLenum stencilFunction_ = GL_ALWAYS;
    int32_t stencilReference_ = 0;
    GLenum stencilFail_ = GL_KEEP;
    GLenum stencilDepthFail_ = GL_KEEP;
    GLenum stencilDepthPass_ = GL_KEEP;
};
