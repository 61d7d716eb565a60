#pragma once
// The OpenGL entry points the surface batching, the state cache and the
// texture uploads call, as one table of function pointers. The real table
// calls the driver; a test installs a table of its own that records the
// calls, so state changes and uploads are checked with no display.
//
// LATER(graphics system): one GL table serves the whole renderer; these
// entries join it and this table goes.

#include <GL/gl.h>
#include <GL/glext.h>

struct GLCalls {
    void (*enable)(GLenum cap);
    void (*disable)(GLenum cap);
    void (*cullFace)(GLenum face);
    void (*depthMask)(GLboolean flag);
    void (*colorMask)(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
    void (*depthFunc)(GLenum func);
    void (*blendFunc)(GLenum source, GLenum destination);
    void (*alphaFunc)(GLenum func, GLclampf reference);
    void (*stencilFunc)(GLenum func, GLint reference, GLuint mask);
    void (*stencilOp)(GLenum fail, GLenum depthFail, GLenum depthPass);
    void (*texParameteri)(GLenum target, GLenum name, GLint value);
    void (*texParameterf)(GLenum target, GLenum name, GLfloat value);
    void (*bindTexture)(GLenum target, GLuint texture);
    void (*pixelStorei)(GLenum name, GLint value);
    void (*deleteTextures)(GLsizei count, const GLuint* textures);
    void (*texImage2D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                       GLint border, GLenum format, GLenum type, const void* pixels);
    void (*compressedTexImage2D)(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                 GLsizei height, GLint border, GLsizei size, const void* data);
    GLenum (*getError)();
    void (*getFloatv)(GLenum name, GLfloat* values);
    void (*enableClientState)(GLenum array);
    void (*disableClientState)(GLenum array);
    void (*vertexPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*texCoordPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*colorPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*color3f)(GLfloat r, GLfloat g, GLfloat b);
    void (*color4f)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void (*drawElements)(GLenum mode, GLsizei count, GLenum type, const void* indices);
    void (*polygonMode)(GLenum face, GLenum mode);
    // Compiled vertex arrays; the real ones do nothing when the driver lacks them.
    void (*lockArrays)(GLint first, GLsizei count);
    void (*unlockArrays)();

    // The table in use: the real one unless a test installed another.
    static const GLCalls& current() { return *current_; }
    static const GLCalls& real();
    // Null puts the real table back.
    static void install(const GLCalls* table);

private:
    static const GLCalls* current_;
};

// Internal to each file: the graphics system's own gl() (GLFunctions.h)
// has the same linker name, so an external one here would replace it.
static inline const GLCalls& gl()
{
    return GLCalls::current();
}
