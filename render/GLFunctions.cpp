/*
 * Decides where the renderer's OpenGL calls go: to the driver, to an installed table, or to a
 * recorder that logs them without drawing. gl() makes the choice at each call, and a live
 * GLRecorder takes precedence over the installed table. The recording entries pass through put to
 * the current recorder, which keeps calls in order along with copies of uploaded data, and which
 * also supplies the answers for error and float queries. The choice rests on plain globals without
 * locking, so recorders and table changes belong on the thread that makes the calls.
 */
#include "render/GLFunctions.h"

#include <cstring>

#include "render/GraphicsSystem.h"

namespace {

// The extension entry points come from the platform with the context.
void compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                          GLint border, GLsizei size, const void* data)
{
    // The pointer is fetched again at every call, so the table stays valid when the graphics
    // system is created, replaced or gone; without a pointer the call is dropped.
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (graphics && graphics->compressedTexImage2D)
        graphics->compressedTexImage2D(target, level, internalFormat, width, height, border, size, data);
}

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

// When the entry point is absent the call has no effect, and later texture calls still act on the
// unit that was already active.
void activeTexture(GLenum unit)
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (graphics && graphics->activeTexture)
        graphics->activeTexture(unit);
}

void clientActiveTexture(GLenum unit)
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (graphics && graphics->clientActiveTexture)
        graphics->clientActiveTexture(unit);
}

// clang-format off
const GLFunctions realTable = {
    glEnable,      glDisable,     glClearColor, glClearDepth,   glClearStencil, glClear,       glDrawBuffer,
    glFlush,       glFinish,      glGetError,   glViewport,     glMatrixMode,   glLoadIdentity, glLoadMatrixf,
    glOrtho,       glPixelStorei, glCullFace,   glFrontFace,    glColor4f,      glColor4ub,    glTexParameteri,
    glTexEnvi,     glShadeModel,  glPolygonMode, glStencilMask, glStencilFunc,  glStencilOp,   glDepthFunc,
    glDepthMask,   glColorMask,   glAlphaFunc,  glBlendFunc,    glBindTexture,  glBegin,       glEnd,
    glVertex3f,    glTexCoord2f,  glPushMatrix, glPopMatrix,    glReadPixels,   glCopyTexSubImage2D,
    glTexParameterf, glDeleteTextures, glTexImage2D, compressedTexImage2D, glGetFloatv,
    glEnableClientState, glDisableClientState, glVertexPointer, glTexCoordPointer, glColorPointer,
    glColor3f, glDrawElements, lockArrays, unlockArrays,
    glLineWidth, glLineStipple, activeTexture, clientActiveTexture, glScissor,
};
// clang-format on

const GLFunctions* installed = &realTable;
// The newest live recorder, or null when calls are not being recorded.
GLRecorder* recorder = nullptr;

// A double holds every 32-bit integer and every float exactly, so one argument type serves all the
// entries. The null test covers a reference to the recording table that is still used after its
// recorder has gone.
void put(const char* name, std::initializer_list<double> args)
{
    if (recorder)
        recorder->record(name, args);
}

// The recording table: each entry writes its call and does nothing else.
const GLFunctions recordingTable = {
    [](GLenum cap) { put("Enable", {double(cap)}); },
    [](GLenum cap) { put("Disable", {double(cap)}); },
    [](GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
        put("ClearColor", {r, g, b, a});
    },
    [](GLclampd depth) { put("ClearDepth", {depth}); },
    [](GLint s) { put("ClearStencil", {double(s)}); },
    [](GLbitfield mask) { put("Clear", {double(mask)}); },
    [](GLenum mode) { put("DrawBuffer", {double(mode)}); },
    [] { put("Flush", {}); },
    [] { put("Finish", {}); },
    []() -> GLenum { return recorder ? recorder->takeError() : GLenum(GL_NO_ERROR); },
    [](GLint x, GLint y, GLsizei w, GLsizei h) {
        put("Viewport", {double(x), double(y), double(w), double(h)});
    },
    [](GLenum mode) { put("MatrixMode", {double(mode)}); },
    [] { put("LoadIdentity", {}); },
    [](const GLfloat* m) {
        // The call is logged without arguments; the matrix values are copied separately, and only
        // the latest is kept.
        put("LoadMatrixf", {});
        if (recorder)
            recorder->setLastMatrix(m);
    },
    [](GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
        put("Ortho", {l, r, b, t, n, f});
    },
    [](GLenum pname, GLint param) {
        put("PixelStorei", {double(pname), double(param)});
    },
    [](GLenum mode) { put("CullFace", {double(mode)}); },
    [](GLenum mode) { put("FrontFace", {double(mode)}); },
    [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        put("Color4f", {r, g, b, a});
    },
    [](GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
        put("Color4ub", {double(r), double(g), double(b), double(a)});
    },
    [](GLenum target, GLenum pname, GLint param) {
        put("TexParameteri", {double(target), double(pname), double(param)});
    },
    [](GLenum target, GLenum pname, GLint param) {
        put("TexEnvi", {double(target), double(pname), double(param)});
    },
    [](GLenum mode) { put("ShadeModel", {double(mode)}); },
    [](GLenum face, GLenum mode) {
        put("PolygonMode", {double(face), double(mode)});
    },
    [](GLuint mask) { put("StencilMask", {double(mask)}); },
    [](GLenum func, GLint ref, GLuint mask) {
        put("StencilFunc", {double(func), double(ref), double(mask)});
    },
    [](GLenum fail, GLenum zfail, GLenum zpass) {
        put("StencilOp", {double(fail), double(zfail), double(zpass)});
    },
    [](GLenum func) { put("DepthFunc", {double(func)}); },
    [](GLboolean flag) { put("DepthMask", {double(flag)}); },
    [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
        put("ColorMask", {double(r), double(g), double(b), double(a)});
    },
    [](GLenum func, GLclampf ref) {
        put("AlphaFunc", {double(func), ref});
    },
    [](GLenum s, GLenum d) {
        put("BlendFunc", {double(s), double(d)});
    },
    [](GLenum target, GLuint texture) {
        put("BindTexture", {double(target), double(texture)});
    },
    [](GLenum mode) { put("Begin", {double(mode)}); },
    [] { put("End", {}); },
    [](GLfloat x, GLfloat y, GLfloat z) {
        put("Vertex3f", {x, y, z});
    },
    [](GLfloat s, GLfloat t) {
        put("TexCoord2f", {s, t});
    },
    [] { put("PushMatrix", {}); },
    [] { put("PopMatrix", {}); },
    [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid*) {
        // The destination buffer is not written, so the caller finds in it whatever was there
        // before.
        put("ReadPixels", {double(x), double(y), double(w), double(h), double(format), double(type)});
    },
    [](GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei w, GLsizei h) {
        put("CopyTexSubImage2D", {double(target), double(level), double(xOffset), double(yOffset), double(x), double(y),
                                  double(w), double(h)});
    },
    [](GLenum target, GLenum pname, GLfloat param) {
        put("TexParameterf", {double(target), double(pname), param});
    },
    [](GLsizei n, const GLuint* textures) {
        // Only the count and the first texture name are logged: deleting 7, 8 and 9 gives the
        // arguments 3 and 7. With a count of zero the array is not read and 0 stands in for the
        // name.
        put("DeleteTextures", {double(n), n > 0 ? double(textures[0]) : 0.0});
    },
    [](GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type,
       const void* pixels) {
        put("TexImage2D", {double(target), double(level), double(internalFormat), double(w), double(h), double(border),
                           double(format), double(type)});
        // The byte count is four per pixel for GL_RGBA and three for other formats: 64 by 32 gives
        // 8192 or 6144 bytes. keepUpload copies that many, so the pixels passed here must hold
        // them, tightly packed.
        if (recorder)
            recorder->keepUpload(level, w, h, format, w * h * (format == GL_RGBA ? 4 : 3), pixels);
    },
    [](GLenum target, GLint level, GLenum format, GLsizei w, GLsizei h, GLint border, GLsizei size, const void* data) {
        put("CompressedTexImage2D",
            {double(target), double(level), double(format), double(w), double(h), double(border), double(size)});
        // The caller's size is used as it is, since compressed data has no fixed byte count per
        // pixel.
        if (recorder)
            recorder->keepUpload(level, w, h, format, size, data);
    },
    [](GLenum pname, GLfloat* params) {
        // This query leaves no entry in the call log. Just the first float is written, so a caller
        // asking for a value with several components gets the rest of its array back unchanged.
        if (params)
            params[0] = recorder ? recorder->floatAnswer(pname) : 0.0f;
    },
    [](GLenum array) { put("EnableClientState", {double(array)}); },
    [](GLenum array) { put("DisableClientState", {double(array)}); },
    [](GLint size, GLenum type, GLsizei stride, const void*) {
        // The address is left out, here and in the other array and draw entries, so a logged call
        // reads the same wherever the data lies in memory.
        put("VertexPointer", {double(size), double(type), double(stride)});
    },
    [](GLint size, GLenum type, GLsizei stride, const void*) {
        put("TexCoordPointer", {double(size), double(type), double(stride)});
    },
    [](GLint size, GLenum type, GLsizei stride, const void*) {
        put("ColorPointer", {double(size), double(type), double(stride)});
    },
    [](GLfloat r, GLfloat g, GLfloat b) {
        put("Color3f", {r, g, b});
    },
    [](GLenum mode, GLsizei count, GLenum type, const void*) {
        put("DrawElements", {double(mode), double(count), double(type)});
    },
    [](GLint first, GLsizei count) {
        put("LockArrays", {double(first), double(count)});
    },
    [] { put("UnlockArrays", {}); },
    [](GLfloat width) { put("LineWidth", {width}); },
    [](GLint factor, GLushort pattern) {
        put("LineStipple", {double(factor), double(pattern)});
    },
    [](GLenum unit) { put("ActiveTexture", {double(unit)}); },
    [](GLenum unit) { put("ClientActiveTexture", {double(unit)}); },
    [](GLint x, GLint y, GLsizei w, GLsizei h) {
        put("Scissor", {double(x), double(y), double(w), double(h)});
    },
};
}

// The reference reflects the state at this moment. Fetch it anew for each use, because one held
// across the creation or end of a recorder would keep pointing at the earlier table.
const GLFunctions& gl()
{
    return recorder ? recordingTable : *installed;
}

const GLFunctions& realGLFunctions()
{
    return realTable;
}

// The table is kept by address and must outlive its use. While a recorder is live the change has
// no visible effect; it shows once the last recorder has gone.
void installGLFunctions(const GLFunctions* table)
{
    installed = table ? table : &realTable;
}

// Recorders nest: with A and then B alive, calls go to B alone, and A resumes when B ends. Each
// remembers its predecessor and puts it back unconditionally, so they must be destroyed in the
// reverse order of their creation, as scoped objects are.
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
    // The arguments are copied because the array behind an initializer_list does not outlive the
    // call.
    call.args.assign(args.begin(), args.end());
    calls_.push_back(std::move(call));
}

// Places a marker without arguments in the same sequence as the calls, so the order of a program
// step relative to them can be checked. The searches treat it like any call of that name.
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

// Gives the position of the first match at or after from, or -1. After Enable, Clear, Enable, a
// search for Enable from 0 gives 0 and from 1 gives 2; passing the last result plus one steps
// through the matches. A negative start counts as 0.
int GLRecorder::find(const String& name, int from) const
{
    for (int i = from < 0 ? 0 : from; i < int(calls_.size()); ++i)
        if (calls_[size_t(i)].name == name)
            return i;
    return -1;
}

// Compares names only, whatever the arguments; countLine is the one that takes arguments into
// account.
int GLRecorder::count(const String& name) const
{
    int n = 0;
    for (const GLCall& call : calls_)
        n += call.name == name ? 1 : 0;
    return n;
}

// Hands out queued errors oldest first, one per call, then GL_NO_ERROR, so a loop that reads until
// no error is left comes to an end.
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
    // A null matrix leaves the previous copy in place; any other must supply as many bytes as
    // lastMatrix_ holds.
    if (m)
        std::memcpy(lastMatrix_, m, sizeof lastMatrix_);
}

// Writes each call as its name and arguments separated by spaces, such as "Viewport 0 0 640 480".
// Enums appear as decimal numbers, so enabling GL_BLEND reads "Enable 3042". The stream's default
// of six significant digits applies: 1234567 becomes 1.23457e+06.
Array<String> GLRecorder::lines() const
{
    Array<String> list;
    for (const GLCall& call : calls_) {
        std::ostringstream out;
        out << call.name;
        for (double arg : call.args)
            out << ' ' << arg;
        list.push_back(out.str());
    }
    return list;
}

// The text must match a whole line exactly as lines() formats it. Every call builds all the lines
// again, so keep one result of lines() when checking many texts against a long log.
int GLRecorder::countLine(const String& text) const
{
    int n = 0;
    for (const String& each : lines())
        n += each == text ? 1 : 0;
    return n;
}

void GLRecorder::keepUpload(int level, int width, int height, GLenum format, int size, const void* data)
{
    GLUpload upload;
    upload.level = level;
    upload.width = width;
    upload.height = height;
    upload.format = format;
    upload.size = size;
    upload.address = data;
    // The bytes are copied because the caller may free or reuse its buffer after the upload; the
    // address only tells where they came from and must not be read through later. Null data, which
    // in OpenGL reserves a texture without filling it, leaves bytes empty while size keeps its
    // value.
    if (data && size > 0)
        upload.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    uploads_.push_back(std::move(upload));
}

// Sets what a later float query for this name returns. A second answer for the same name replaces
// the first, so the list holds one entry per name.
void GLRecorder::answerFloat(GLenum name, float value)
{
    for (auto& answer : floatAnswers_)
        if (answer.first == name) {
            answer.second = value;
            return;
        }
    floatAnswers_.push_back({name, value});
}

float GLRecorder::floatAnswer(GLenum name) const
{
    for (const auto& answer : floatAnswers_)
        if (answer.first == name)
            return answer.second;
    // Names without a prepared answer read as zero, so a test must set any limit the code under
    // test depends on.
    return 0.0f;
}
