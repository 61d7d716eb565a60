#pragma once
// Every OpenGL call of the renderer goes through one table of function
// pointers. The real table points at the driver; a recording table writes
// each call with its arguments into a GLRecorder, so tests check the order
// and arguments of the calls with no display. gl() is the table in use.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <sstream>

#include "foundation/Containers.h"
#include "foundation/String.h"

struct GLFunctions {
    void (*Enable)(GLenum cap);
    void (*Disable)(GLenum cap);
    void (*ClearColor)(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
    void (*ClearDepth)(GLclampd depth);
    void (*ClearStencil)(GLint s);
    void (*Clear)(GLbitfield mask);
    void (*DrawBuffer)(GLenum mode);
    void (*Flush)();
    void (*Finish)();
    GLenum (*GetError)();
    void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*MatrixMode)(GLenum mode);
    void (*LoadIdentity)();
    void (*LoadMatrixf)(const GLfloat* m);
    void (*Ortho)(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar);
    void (*PixelStorei)(GLenum pname, GLint param);
    void (*CullFace)(GLenum mode);
    void (*FrontFace)(GLenum mode);
    void (*Color4f)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
    void (*Color4ub)(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha);
    void (*TexParameteri)(GLenum target, GLenum pname, GLint param);
    void (*TexEnvi)(GLenum target, GLenum pname, GLint param);
    void (*ShadeModel)(GLenum mode);
    void (*PolygonMode)(GLenum face, GLenum mode);
    void (*StencilMask)(GLuint mask);
    void (*StencilFunc)(GLenum func, GLint ref, GLuint mask);
    void (*StencilOp)(GLenum fail, GLenum zfail, GLenum zpass);
    void (*DepthFunc)(GLenum func);
    void (*DepthMask)(GLboolean flag);
    void (*ColorMask)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
    void (*AlphaFunc)(GLenum func, GLclampf ref);
    void (*BlendFunc)(GLenum sfactor, GLenum dfactor);
    void (*BindTexture)(GLenum target, GLuint texture);
    void (*Begin)(GLenum mode);
    void (*End)();
    void (*Vertex3f)(GLfloat x, GLfloat y, GLfloat z);
    void (*TexCoord2f)(GLfloat s, GLfloat t);
    void (*PushMatrix)();
    void (*PopMatrix)();
    void (*ReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
    void (*CopyTexSubImage2D)(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei width,
                              GLsizei height);
    // Texture uploads and parameters.
    void (*TexParameterf)(GLenum target, GLenum pname, GLfloat param);
    void (*DeleteTextures)(GLsizei n, const GLuint* textures);
    void (*TexImage2D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                       GLenum format, GLenum type, const void* pixels);
    // An extension entry point the platform looks up with the context; without it nothing is uploaded.
    void (*CompressedTexImage2D)(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                                 GLint border, GLsizei size, const void* data);
    void (*GetFloatv)(GLenum pname, GLfloat* params);
    // Client arrays and the batched draw.
    void (*EnableClientState)(GLenum array);
    void (*DisableClientState)(GLenum array);
    void (*VertexPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*ColorPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*Color3f)(GLfloat red, GLfloat green, GLfloat blue);
    void (*DrawElements)(GLenum mode, GLsizei count, GLenum type, const void* indices);
    // Compiled vertex arrays; they do nothing when the driver lacks the extension.
    void (*LockArrays)(GLint first, GLsizei count);
    void (*UnlockArrays)();
    // Debug and outline lines.
    void (*LineWidth)(GLfloat width);
    void (*LineStipple)(GLint factor, GLushort pattern);
    // Texture units beyond the first (the ground's one-pass layers); they
    // do nothing when the driver has no multitexturing.
    void (*ActiveTexture)(GLenum unit);
    void (*ClientActiveTexture)(GLenum unit);
    // The rectangle of the window a draw may touch while GL_SCISSOR_TEST is on.
    void (*Scissor)(GLint x, GLint y, GLsizei width, GLsizei height);
};

// The table in use: the real one unless a recorder is installed.
const GLFunctions& gl();
// The driver's own entry points.
const GLFunctions& realGLFunctions();
// Puts a table of the caller's own in place of the driver's (a benchmark
// that only counts calls); null puts the driver's back. A recorder still
// comes first while one exists.
void installGLFunctions(const GLFunctions* table);

// One recorded call: its name without the "gl" prefix and its arguments as
// numbers (enums and bit masks as their values, pointers as 0). A step of a
// system outside GL can note itself in the same list, name only.
struct GLCall {
    String name;
    Array<double> args;
};

// One texture level that reached TexImage2D or CompressedTexImage2D, with a
// copy of its bytes (width x height x 3 or 4 for plain uploads).
struct GLUpload {
    int level = 0;
    int width = 0;
    int height = 0;
    GLenum format = 0;
    int size = 0;
    const void* address = nullptr;
    Array<uint8_t> bytes;
};

// A call as GLRecorder::lines() writes it: glLine("Enable", GL_BLEND).
template <typename... Args>
String glLine(const char* name, Args... args)
{
    std::ostringstream out;
    out << name;
    ((out << ' ' << double(args)), ...);
    return out.str();
}

// Installs the recording table while it lives; the previous table comes
// back on destruction. One recorder at a time, on the thread that draws.
class GLRecorder {
public:
    GLRecorder();
    ~GLRecorder();
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    static GLRecorder* current();

    void record(const char* name, std::initializer_list<double> args);
    void note(const String& step);
    void clear()
    {
        calls_.clear();
        uploads_.clear();
    }

    const Array<GLCall>& calls() const { return calls_; }
    // The names in order. GetError is answered, never recorded: debug
    // builds ask it after every stage.
    Array<String> names() const;
    // The first call of that name at or after from; -1 when none.
    int find(const String& name, int from = 0) const;
    int count(const String& name) const;

    // Each call as one line of text, "Name arg arg", numbers printed the
    // way glLine() prints them, so a test compares whole calls.
    Array<String> lines() const;
    int countLine(const String& text) const;

    const Array<GLUpload>& uploads() const { return uploads_; }
    void keepUpload(int level, int width, int height, GLenum format, int size, const void* data);

    // What GetFloatv answers for that name; 0 for any other.
    void answerFloat(GLenum name, float value);
    float floatAnswer(GLenum name) const;

    // What GetError answers next; it answers GL_NO_ERROR after that.
    void queueError(GLenum error) { queuedErrors_.push_back(error); }
    GLenum takeError();

    // What LoadMatrixf was last given (16 values, GL order).
    const float* lastMatrix() const { return lastMatrix_; }
    void setLastMatrix(const GLfloat* m);

private:
    Array<GLCall> calls_;
    Array<GLUpload> uploads_;
    Array<std::pair<GLenum, float>> floatAnswers_;
    Array<GLenum> queuedErrors_;
    float lastMatrix_[16] = {};
    GLRecorder* previous_ = nullptr;
};
