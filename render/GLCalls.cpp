/*
 * Supplies the function table behind gl() and the means to swap it. Plain OpenGL functions stand
 * in the real table directly, while the extension calls go through small wrappers that ask the
 * graphics system for their pointer at each call. Since install turns null into the real table,
 * current_ always has a table to point at.
 */
#include "render/GLCalls.h"

#include "render/GraphicsSystem.h"

namespace {

// The compressed upload is an extension entry point that the platform looks
// up with the context; without it nothing is uploaded.
void compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                          GLint border, GLsizei size, const void* data)
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (graphics && graphics->compressedTexImage2D)
        graphics->compressedTexImage2D(target, level, internalFormat, width, height, border, size, data);
}

// The compiled-vertex-array entry points, present only with the extension.
void lockArrays(GLint first, GLsizei count)
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (graphics && graphics->lockArrays)
        graphics->lockArrays(first, count);
}

void unlockArrays()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (graphics && graphics->unlockArrays)
        graphics->unlockArrays();
}

// The entries are matched to the members of GLCalls by position. Two neighbours of the same type,
// such as glEnable and glDisable, would swap without a compile error, so keep both lists in step.
const GLCalls realTable = {
    glEnable,
    glDisable,
    glCullFace,
    glDepthMask,
    glColorMask,
    glDepthFunc,
    glBlendFunc,
    glAlphaFunc,
    glStencilFunc,
    glStencilOp,
    glTexParameteri,
    glTexParameterf,
    glBindTexture,
    glPixelStorei,
    glDeleteTextures,
    glTexImage2D,
    compressedTexImage2D,
    glGetError,
    glGetFloatv,
    glEnableClientState,
    glDisableClientState,
    glVertexPointer,
    glTexCoordPointer,
    glColorPointer,
    glColor3f,
    glColor4f,
    glDrawElements,
    glPolygonMode,
    lockArrays,
    unlockArrays,
};

}

const GLCalls* GLCalls::current_ = &realTable;

const GLCalls& GLCalls::real()
{
    return realTable;
}

// Only the address is kept, so the installed table must live until another replaces it.
void GLCalls::install(const GLCalls* table)
{
    current_ = table ? table : &realTable;
}
