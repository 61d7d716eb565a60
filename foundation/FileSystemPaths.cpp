/*
 * Checks, splits and builds path names purely as text, without asking whether anything exists.
 * Parsing takes only "/" as a separator: isSafeName, stripPath, getPath and makeRelativePath
 * convert copies first, while the trailing-slash and extension functions take the string as it
 * comes, so a path with backslashes must go through toForwardSlashes before them. The functions
 * that read or cut an extension rely on extensionDot, directly or through one another, so they
 * agree on where it starts.
 */
#include "foundation/FileSystem.h"

#include <algorithm>
#include <cstring>

#include "foundation/LogSystem.h"

// ---------------------------------------------------------------------------
// Names

bool FileSystem::isSafeName(const String& name)
{
    String path = name;
    toForwardSlashes(path);
    if (!path.empty() && path[0] == '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find_first_of('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        // Only a whole component of two dots is refused: "a/../b" fails, while "a..b" passes
        // because its component is four characters long.
        if (slash - start == 2 && path.compare(start, 2, "..") == 0)
            return false;
        start = slash + 1;
    }
    return true;
}

bool FileSystem::checkName(const String& name)
{
    if (isSafeName(name))
        return true;
    logWarning("Refused the file name %s: it leaves its folder\n", name.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Path operations

void FileSystem::toForwardSlashes(String& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

void FileSystem::addTrailingSlash(String& path)
{
    if (path.empty() || path.back() != '/')
        path += "/";
}

void FileSystem::removeTrailingSlash(String& path)
{
    if (!path.empty() && path.back() == '/')
        path.pop_back();
}

void FileSystem::normalizeDirectory(String& path)
{
    // An empty path stays empty, since addTrailingSlash would turn it into "/", the root.
    if (path.empty())
        return;
    toForwardSlashes(path);
    addTrailingSlash(path);
}

void FileSystem::appendExtension(const String& extension, String& path)
{
    path += ".";
    path += extension;
}

namespace {

// The position of the dot that starts a path's extension, or npos.
size_t extensionDot(const String& path)
{
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The first dot of the last component counts, so "a.tar.gz" has the extension "tar.gz".
    // Searching from nameStart keeps a dot in a folder name, as in "maps.d/readme", from being
    // taken for one.
    return path.find_first_of('.', nameStart);
}

}

String FileSystem::getExtension(const String& path)
{
    size_t dot = extensionDot(path);
    return dot == std::string::npos ? String() : String(path.substr(dot + 1));
}

bool FileSystem::hasExtension(const String& path, const String& extension)
{
    return getExtension(path).compareNoCase(extension) == 0;
}

void FileSystem::ensureExtension(const String& extension, String& path)
{
    if (!hasExtension(path, extension))
        appendExtension(extension, path);
}

bool FileSystem::removeExtension(String& path)
{
    size_t dot = extensionDot(path);
    if (dot == std::string::npos)
        return false;
    path.resize(dot);
    return true;
}

void FileSystem::changeExtension(const String& extension, String& path)
{
    // The result can be ignored: a path without an extension simply gains one, and "a.tar.gz"
    // changed to "txt" becomes "a.txt".
    removeExtension(path);
    appendExtension(extension, path);
}

namespace {

// The characters a path gives meaning to, dropped from names made into files.
const char* const fileNameDropped = ".\\/?*<>:\"|";

}  // namespace

bool FileSystem::isCleanFileName(const String& name)
{
    for (char c : name)
        if (c == 0 || std::strchr(fileNameDropped, c))
            return false;
    return true;
}

String FileSystem::makeFileName(const String& folder, const String& name, const String& extension, bool sanitize)
{
    String cleanName;
    for (char c : name) {
        // strchr also matches the string's terminator, so without the test for 0 a zero character
        // would be dropped too. Dots are in the dropped set: folder "save", name "a.b:c" and
        // extension "dat" give "save/abc.dat".
        if (sanitize && c != 0 && std::strchr(fileNameDropped, c))
            continue;
        cleanName += c;
    }
    String result = folder;
    // An empty folder gives a plain name rather than one rooted at "/".
    if (!result.empty() && result.back() != '/')
        result += "/";
    result += cleanName;
    result += ".";
    result += extension;
    return result;
}

String FileSystem::stripPath(const String& path)
{
    String result = path;
    toForwardSlashes(result);
    size_t slash = result.rfind('/');
    return slash == std::string::npos ? result : String(result.substr(slash + 1));
}

String FileSystem::getPath(const String& path)
{
    String result = path;
    toForwardSlashes(result);
    size_t slash = result.rfind('/');
    // The slash itself is left out, so "/a" gives an empty folder, just as "a" does.
    return slash == std::string::npos ? String() : String(result.substr(0, slash));
}

String FileSystem::makeRelativePath(const String& folder, const String& path)
{
    String prefix = folder;
    String result = path;
    toForwardSlashes(prefix);
    toForwardSlashes(result);
    // The slash makes the match end at a folder boundary: "maps" takes "Maps/a" to "a" but leaves
    // "maps2/a" whole.
    addTrailingSlash(prefix);
    if (result.startsWithNoCase(prefix))
        result = result.substr(prefix.size());
    return result;
}

String FileSystem::prependDirectory(const String& folder, const String& path)
{
    String result = path;
    toForwardSlashes(result);
    String prefix = folder;
    addTrailingSlash(prefix);
    if (!result.startsWithNoCase(prefix))
        result = prefix + result;
    return result;
}
