/*
 * Puts a recording table in the place of the GL functions, so rendering code can run with no
 * driver behind it. A RecordingGL owns the Recording and publishes its address through
 * recording(), the one pointer the table's entries share, and then installs the table. Code under
 * test calls through GLCalls, and the entries append lines and uploads to that Recording for the
 * test to read. Keep one RecordingGL alive at a time: a second takes over the pointer, and the
 * first to be destroyed clears it for both. Nothing is locked, so calls must not come from several
 * threads at once.
 */
#pragma once
// A table of GL entry points that records each call as a line of text
// ("enable 2884"), installed for one test. Uploads keep a copy of their
// pixels so a test can check what reached the driver.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "render/GLCalls.h"

namespace gltest {

// address is the caller's own pointer, good for comparing but possibly dangling once the upload
// returns. The pixels are to be read from bytes, which is a copy.
struct Upload {
    int level = 0;
    int width = 0;
    int height = 0;
    GLenum format = 0;
    int size = 0;
    const void* address = nullptr;
    std::vector<uint8_t> bytes;
};

struct Recording {
    std::vector<std::string> calls;
    std::vector<Upload> uploads;
    // The answer given to the float query. A test can change it through RecordingGL::data before
    // the code under test asks.
    float maxAnisotropy = 16.0f;
};

// Returns a reference so that RecordingGL can set the pointer. The static in an inline function is
// one object for the whole program, shared by all sources that include this header. It is null
// while no RecordingGL exists.
inline Recording*& recording()
{
    static Recording* current = nullptr;
    return current;
}

// Joins the name and arguments with single spaces, using stream output. Enums therefore appear as
// decimal numbers, while an 8-bit value would print as a character, which is why the table turns
// GLboolean into int first.
template <typename... Args>
std::string line(const char* name, Args... args)
{
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    return out.str();
}

// Needs a live RecordingGL, because the pointer is followed without a check.
template <typename... Args>
void record(const char* name, Args... args)
{
    recording()->calls.push_back(line(name, args...));
}

inline void keepUpload(int level, int width, int height, GLenum format, int size, const void* data)
{
    Upload upload {level, width, height, format, size, data, {}};
    // An upload without pixels, such as one that only reserves storage, is still listed, with
    // empty bytes.
    if (data && size > 0)
        upload.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    recording()->uploads.push_back(std::move(upload));
}

// Counts tightly packed rows, with 3 bytes a pixel for any format but GL_RGBA: 4 by 2 pixels give
// 32 bytes as GL_RGBA and 24 otherwise.
inline int uncompressedSize(int width, int height, GLenum format)
{
    return width * height * (format == GL_RGBA ? 4 : 3);
}

inline const GLCalls& recordingTable()
{
    // Entries match the members of GLCalls by position, so a new or moved member needs the same
    // change here. A line holds only the arguments passed to record: colorMask, for one, writes
    // just the red flag.
    static const GLCalls table = {
        [](GLenum cap) { record("enable", cap); },
        [](GLenum cap) { record("disable", cap); },
        [](GLenum face) { record("cullFace", face); },
        [](GLboolean flag) { record("depthMask", int(flag)); },
        [](GLboolean r, GLboolean, GLboolean, GLboolean) { record("colorMask", int(r)); },
        [](GLenum func) { record("depthFunc", func); },
        [](GLenum s, GLenum d) { record("blendFunc", s, d); },
        [](GLenum func, GLclampf ref) { record("alphaFunc", func, ref); },
        [](GLenum func, GLint ref, GLuint mask) { record("stencilFunc", func, ref, mask); },
        [](GLenum a, GLenum b, GLenum c) { record("stencilOp", a, b, c); },
        [](GLenum, GLenum name, GLint value) { record("texParameteri", name, value); },
        [](GLenum, GLenum name, GLfloat value) { record("texParameterf", name, value); },
        [](GLenum, GLuint texture) { record("bindTexture", texture); },
        [](GLenum name, GLint value) { record("pixelStorei", name, value); },
        [](GLsizei count, const GLuint* textures) { record("deleteTextures", count, count > 0 ? textures[0] : 0); },
        [](GLenum, GLint level, GLint, GLsizei w, GLsizei h, GLint, GLenum format, GLenum, const void* pixels) {
            record("texImage2D", level, w, h, format);
            keepUpload(level, w, h, format, uncompressedSize(w, h, format), pixels);
        },
        [](GLenum, GLint level, GLenum format, GLsizei w, GLsizei h, GLint, GLsizei size, const void* data) {
            record("compressedTexImage2D", level, w, h, format, size);
            keepUpload(level, w, h, format, size, data);
        },
        []() -> GLenum { return GL_NO_ERROR; },
        [](GLenum, GLfloat* values) { values[0] = recording()->maxAnisotropy; },
        [](GLenum array) { record("enableClientState", array); },
        [](GLenum array) { record("disableClientState", array); },
        [](GLint size, GLenum, GLsizei stride, const void*) { record("vertexPointer", size, stride); },
        [](GLint size, GLenum, GLsizei stride, const void*) { record("texCoordPointer", size, stride); },
        [](GLint size, GLenum, GLsizei stride, const void*) { record("colorPointer", size, stride); },
        [](GLfloat r, GLfloat g, GLfloat b) { record("color3f", r, g, b); },
        [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) { record("color4f", r, g, b, a); },
        [](GLenum mode, GLsizei count, GLenum, const void*) { record("drawElements", mode, count); },
        [](GLenum face, GLenum mode) { record("polygonMode", face, mode); },
        [](GLint first, GLsizei count) { record("lockArrays", first, count); },
        []() { record("unlockArrays"); },
    };
    return table;
}

// Installs the recording table for its lifetime.
class RecordingGL {
public:
    RecordingGL()
    {
        // The pointer is set before the table goes in, and the destructor undoes the two in
        // reverse, so the table is never installed while the pointer is null.
        recording() = &data;
        GLCalls::install(&recordingTable());
    }
    ~RecordingGL()
    {
        GLCalls::install(nullptr);
        recording() = nullptr;
    }
    // A copy's destructor would uninstall the table while the first object still relies on it.
    RecordingGL(const RecordingGL&) = delete;
    RecordingGL& operator=(const RecordingGL&) = delete;

    std::vector<std::string>& calls() { return data.calls; }
    std::vector<Upload>& uploads() { return data.uploads; }
    // Matches by prefix, so "enable" also counts "enableClientState" lines. Pass "enable " with
    // the space to count the one call.
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& call : data.calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                ++n;
        return n;
    }
    // Empties the lists but leaves the table installed and maxAnisotropy as set, so recording goes
    // on.
    void clear()
    {
        data.calls.clear();
        data.uploads.clear();
    }

    Recording data;
};

}
