#pragma once
// Every OpenGL call of the renderer goes through one table of function
// pointers. The real table points at the driver; a recording table writes
// each call with its arguments into a GLRecorder, so tests check the order
// and arguments of the calls with no display. gl() is the table in use.

#include <GL/gl.h>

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
};

// The table in use: the real one unless a recorder is installed.
const GLFunctions& gl();
// The driver's own entry points.
const GLFunctions& realGLFunctions();

// One recorded call: its name without the "gl" prefix and its arguments as
// numbers (enums and bit masks as their values, pointers as 0). A step of a
// system outside GL can note itself in the same list, name only.
struct GLCall {
    String name;
    Array<double> args;
};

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
    void clear() { calls_.clear(); }

    const Array<GLCall>& calls() const { return calls_; }
    // The names in order. GetError is answered, never recorded: debug
    // builds ask it after every stage.
    Array<String> names() const;
    // The first call of that name at or after from; -1 when none.
    int find(const String& name, int from = 0) const;
    int count(const String& name) const;

    // What GetError answers next; it answers GL_NO_ERROR after that.
    void queueError(GLenum error) { queuedErrors_.push_back(error); }
    GLenum takeError();

    // What LoadMatrixf was last given (16 values, GL order).
    const float* lastMatrix() const { return lastMatrix_; }
    void setLastMatrix(const GLfloat* m);

private:
    Array<GLCall> calls_;
    Array<GLenum> queuedErrors_;
    float lastMatrix_[16] = {};
    GLRecorder* previous_ = nullptr;
};
