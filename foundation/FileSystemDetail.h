#pragma once
// What the file system's own files share: small path checks, the one
// whole-file read, and the folder cache of case resolution. Not for use
// outside the file system.

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"

namespace fileDetail {

// Nothing the game reads is near this; a larger size is a damaged or hostile file.
constexpr int maxWholeFileSize = 512 * 1024 * 1024;

// A whole file read into a new buffer (the caller's, delete[]) with one
// zeroed byte more, so that a reader that runs to a terminator stops. size is
// what the file claims, room the most a read can give (a member gets no more
// than its stored bytes can fill); read(buffer, count) reads. A size above
// the limit is refused; nothing read gives no buffer.
template <typename Read>
void readWhole(const String& name, int size, int room, char*& buffer, int& length, Read read)
{
    buffer = nullptr;
    length = 0;
    if (size > maxWholeFileSize) {
        logWarning("Refused to read %s: %d bytes is too large\n", name.c_str(), size);
        return;
    }
    if (size <= 0)
        return;
    room = std::clamp(room, 0, size);
    buffer = new (std::nothrow) char[size_t(room) + 1]();
    if (!buffer) {
        logWarning("Out of memory reading %s\n", name.c_str());
        return;
    }
    length = read(buffer, room);
    if (length != size)
        logWarning("Read %d of %d bytes of %s\n", length, size, name.c_str());
    if (length <= 0) {
        delete[] buffer;
        buffer = nullptr;
        length = 0;
    }
}

inline bool pathExists(const String& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline bool isDirectoryPath(const String& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

inline String joinPath(const String& folder, const String& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The folder part and the last component of a path, split at its last "/".
inline void splitLast(const String& path, String& folder, String& leaf)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        leaf = path;
    } else {
        folder = path.substr(0, slash);
        leaf = path.substr(slash + 1);
        if (folder.empty())
            folder = "/";
    }
}

// The folder cache an installed file system keeps (FileSystemCase.cpp).
FolderCache* createFolderCache();
void destroyFolderCache(FolderCache* cache);

}
