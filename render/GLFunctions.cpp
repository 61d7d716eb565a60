#include "render/GLFunctions.h"

#include <cstring>

namespace {

const GLFunctions realTable = {
    glEnable,      glDisable,     glClearColor, glClearDepth,   glClearStencil, glClear,       glDrawBuffer,
    glFlush,       glFinish,      glGetError,   glViewport,     glMatrixMode,   glLoadIdentity, glLoadMatrixf,
    glOrtho,       glPixelStorei, glCullFace,   glFrontFace,    glColor4f,      glColor4ub,    glTexParameteri,
    glTexEnvi,     glShadeModel,  glPolygonMode, glStencilMask, glStencilFunc,  glStencilOp,   glDepthFunc,
    glDepthMask,   glColorMask,   glAlphaFunc,  glBlendFunc,    glBindTexture,  glBegin,       glEnd,
    glVertex3f,    glTexCoord2f,  glPushMatrix, glPopMatrix,    glReadPixels,
};

GLRecorder* recorder = nullptr;

void put(const char* name, std::initializer_list<double> args)
{
    if (recorder)
        recorder->record(name, args);
}

// The recording table: each entry writes its call and does nothing else.
const GLFunctions recordingTable = {
    [](GLenum cap) { put("Enable", {double(cap)}); },
    [](GLenum cap) { put("Disable", {double(cap)}); },
    [](GLclampf r, GLclampf g, GLclampf b, GLclampf a) { put("ClearColor", {r, g, b, a}); },
    [](GLclampd depth) { put("ClearDepth", {depth}); },
    [](GLint s) { put("ClearStencil", {double(s)}); },
    [](GLbitfield mask) { put("Clear", {double(mask)}); },
    [](GLenum mode) { put("DrawBuffer", {double(mode)}); },
    [] { put("Flush", {}); },
    [] { put("Finish", {}); },
    []() -> GLenum { return recorder ? recorder->takeError() : GLenum(GL_NO_ERROR); },
    [](GLint x, GLint y, GLsizei w, GLsizei h) { put("Viewport", {double(x), double(y), double(w), double(h)}); },
    [](GLenum mode) { put("MatrixMode", {double(mode)}); },
    [] { put("LoadIdentity", {}); },
    [](const GLfloat* m) {
        put("LoadMatrixf", {});
        if (recorder)
            recorder->setLastMatrix(m);
    },
    [](GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) { put("Ortho", {l, r, b, t, n, f}); },
    [](GLenum pname, GLint param) { put("PixelStorei", {double(pname), double(param)}); },
    [](GLenum mode) { put("CullFace", {double(mode)}); },
    [](GLenum mode) { put("FrontFace", {double(mode)}); },
    [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) { put("Color4f", {r, g, b, a}); },
    [](GLubyte r, GLubyte g, GLubyte b, GLubyte a) { put("Color4ub", {double(r), double(g), double(b), double(a)}); },
    [](GLenum target, GLenum pname, GLint param) { put("TexParameteri", {double(target), double(pname), double(param)}); },
    [](GLenum target, GLenum pname, GLint param) { put("TexEnvi", {double(target), double(pname), double(param)}); },
    [](GLenum mode) { put("ShadeModel", {double(mode)}); },
    [](GLenum face, GLenum mode) { put("PolygonMode", {double(face), double(mode)}); },
    [](GLuint mask) { put("StencilMask", {double(mask)}); },
    [](GLenum func, GLint ref, GLuint mask) { put("StencilFunc", {double(func), double(ref), double(mask)}); },
    [](GLenum fail, GLenum zfail, GLenum zpass) { put("StencilOp", {double(fail), double(zfail), double(zpass)}); },
    [](GLenum func) { put("DepthFunc", {double(func)}); },
    [](GLboolean flag) { put("DepthMask", {double(flag)}); },
    [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
        put("ColorMask", {double(r), double(g), double(b), double(a)});
    },
    [](GLenum func, GLclampf ref) { put("AlphaFunc", {double(func), ref}); },
    [](GLenum s, GLenum d) { put("BlendFunc", {double(s), double(d)}); },
    [](GLenum target, GLuint texture) { put("BindTexture", {double(target), double(texture)}); },
    [](GLenum mode) { put("Begin", {double(mode)}); },
    [] { put("End", {}); },
    [](GLfloat x, GLfloat y, GLfloat z) { put("Vertex3f", {x, y, z}); },
    [](GLfloat s, GLfloat t) { put("TexCoord2f", {s, t}); },
    [] { put("PushMatrix", {}); },
    [] { put("PopMatrix", {}); },
    [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid*) {
        put("ReadPixels", {double(x), double(y), double(w), double(h), double(format), double(type)});
    },
};

}

const GLFunctions& gl()
{
    return recorder ? recordingTable : realTable;
}

const GLFunctions& realGLFunctions()
{
    return realTable;
}

GLRecorder::GLRecorder() : previous_(recorder)
{
    recorder = this;
}

GLRecorder::~GLRecorder()
{
    recorder = previous_;
}

GLRecorder* GLRecorder::current()
{
    return recorder;
}

void GLRecorder::record(const char* name, std::initializer_list<double> args)
{
    GLCall call;
    call.name = name;
    call.args.assign(args.begin(), args.end());
    calls_.push_back(std::move(call));
}

void GLRecorder::note(const String& step)
{
    GLCall call;
    call.name = step;
    calls_.push_back(std::move(call));
}

Array<String> GLRecorder::names() const
{
    Array<String> list;
    for (const GLCall& call : calls_)
        list.push_back(call.name);
    return list;
}

int GLRecorder::find(const String& name, int from) const
{
    for (int i = from < 0 ? 0 : from; i < int(calls_.size()); ++i)
        if (calls_[size_t(i)].name == name)
            return i;
    return -1;
}

int GLRecorder::count(const String& name) const
{
    int n = 0;
    for (const GLCall& call : calls_)
        n += call.name == name ? 1 : 0;
    return n;
}

GLenum GLRecorder::takeError()
{
    if (queuedErrors_.empty())
        return GL_NO_ERROR;
    GLenum error = queuedErrors_.front();
    queuedErrors_.erase(queuedErrors_.begin());
    return error;
}

void GLRecorder::setLastMatrix(const GLfloat* m)
{
    if (m)
        std::memcpy(lastMatrix_, m, sizeof lastMatrix_);
}
