#include "platform/linux/LinuxFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/LogSystem.h"
#include "platform/PlatformSystem.h"

namespace {

// Deeper than any asset tree; a folder link that points back up stops here.
constexpr int maxListingDepth = 32;

enum class EntryType { Other, File, Folder };

EntryType entryType(const String& folder, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return EntryType::Folder;
    if (entry->d_type == DT_REG)
        return EntryType::File;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return EntryType::Other;
    struct stat info;
    String path = folder + "/" + entry->d_name;
    if (stat(path.c_str(), &info) != 0)
        return EntryType::Other;
    if (S_ISDIR(info.st_mode))
        return EntryType::Folder;
    return S_ISREG(info.st_mode) ? EntryType::File : EntryType::Other;
}

// The names of one type in a folder on disk, in byte order so that every
// machine lists (and so loads) them in the same order.
Array<String> readFolder(const String& folder, EntryType wanted)
{
    Array<String> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (entryType(folder, entry) == wanted)
            names.push_back(String(entry->d_name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

String joinFolder(const String& folder, const String& name)
{
    if (folder.empty())
        return name;
    if (name.empty())
        return folder;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

String withoutTrailingSlashes(const String& path)
{
    String result = path;
    while (!result.empty() && result.back() == '/')
        result.pop_back();
    return result;
}

// makeRelativePath's folder prefix, made once for a whole listing.
String relativePrefix(const String& folder)
{
    String prefix = folder;
    FileSystem::toForwardSlashes(prefix);
    FileSystem::addTrailingSlash(prefix);
    return prefix;
}

// makeRelativePath(folder, path) in place, given relativePrefix(folder): a
// name that holds no backslash and lies outside the folder is left untouched.
void makeRelativeInPlace(const String& prefix, String& path)
{
    std::string& text = path;
    if (text.find('\\') != std::string::npos)
        FileSystem::toForwardSlashes(path);
    if (path.startsWithNoCase(prefix))
        text.erase(0, prefix.size());
}

bool expansionPresent()
{
    // Without a platform system (tools, tests) the expansion counts as present,
    // as it always is in the game.
    PlatformSystem* platform = PlatformSystem::instance();
    return !platform || platform->isExpansionPresent(1);
}

// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither names a folder.
String userDataFolder()
{
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return String(data);
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return joinFolder(String(home), ".local/share");
    return String();
}

}

void LinuxFileSystem::setupFolders(const String& assetFolderName)
{
    String base = getCurrentDirectory();
    // Started from the desktop: the game's files are beside the program.
    if (base.empty() || base.compareNoCase("/") == 0) {
        char program[1024];
        ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
        if (length > 0) {
            program[length] = 0;
            String folder = program;
            if (stripFileName(folder))
                base = folder.empty() ? String("/") : folder;
        }
        if (base.empty())
            base = "/";
    }
    setDirectory(DirBase, base);
    setDirectory(DirAssets, joinFolder(base, assetFolderName));
    setDirectory(DirReadOnlyUser, joinFolder(base, "User"));
    setDirectory(DirFurtherAssets, String());

    // Files made from the assets (compressed textures and the like) go to the
    // user's data folder: the asset folder belongs to the installation, and
    // a cache written into it would change what the next start reads.
    String data = userDataFolder();
    if (data.empty()) {
        setDirectory(DirWritableUser, getDirectory(DirReadOnlyUser));
        setDirectory(DirUserWritableAssets, String());
        setDirectory(DirSharedWritableAssets, String());
    } else {
        setDirectory(DirWritableUser, joinFolder(data, "Quellmoor/User"));
        setDirectory(DirUserWritableAssets, joinFolder(data, "Quellmoor/Assets"));
        setDirectory(DirSharedWritableAssets, joinFolder(data, "Quellmoor/Assets"));
    }
}

void LinuxFileSystem::listDirectory(const String& folder, Array<String>& names, int kind)
{
    if (!checkName(folder))
        return;
    String top = getDirectory(kind);
    if (top.empty())
        return;
    String place = joinFolder(top, withoutTrailingSlashes(folder));
    // Folders that differ only in case are one folder to every lookup.
    NameListing listing(names, nullptr);
    for (const String& name : readFolder(resolveCase(place), EntryType::Folder))
        listing.add(name);

    // Archive folders come back with a trailing "/"; listed like those on disk
    // so that one folder in both places is named once.
    Array<String> archived;
    listArchiveFiles(place, archived);
    for (String name : archived) {
        removeTrailingSlash(name);
        if (!name.empty())
            listing.add(name);
    }
}

void LinuxFileSystem::listFiles(const String& folder, const String& extension, Array<String>& names, int kind,
                                bool recursive, bool keepFolder, bool makeRelative, bool skipExpansion)
{
    // Each name is listed once ignoring case, in read order: the expansion,
    // then disk, then the archives.
    NameListing listing(names, this);
    listFilesAt(folder, extension, listing, names, kind, recursive, keepFolder, makeRelative, skipExpansion, 0);
}

void LinuxFileSystem::listFilesAt(const String& folderName, const String& extension, NameListing& listing,
                                  Array<String>& names, int kind, bool recursive, bool keepFolder, bool makeRelative,
                                  bool skipExpansion, int depth)
{
    if (!checkName(folderName))
        return;
    if (depth > maxListingDepth) {
        logWarning("Stopped listing %s: its folders nest too deep\n", folderName.c_str());
        return;
    }
    String top = getDirectory(kind);
    if (top.empty())
        return;
    String folder = withoutTrailingSlashes(folderName);
    size_t first = names.size();

    if (kind == DirAssets && !skipExpansion && expansionPresent())
        listFilesAt(folder, extension, listing, names, DirExpansionAssets, recursive, keepFolder, false, false, depth);

    for (const String& name : readFolder(resolveCase(joinFolder(top, folder)), EntryType::File)) {
        if (hasExtension(name, extension))
            listing.add(keepFolder ? joinFolder(folder, name) : name);
    }

    // Members listed in the same form as files on disk: with their folder
    // below the base, or as bare names, which the archive gives at once (a
    // listing of a large folder would otherwise build each full path only to
    // cut it down again).
    String archiveBase = kind == DirReadOnlyUser ? getDirectory(DirReadOnlyUser)
                         : kind == DirAssets     ? getDirectory(DirAssets)
                                                 : getDirectory(DirWritableUser);
    String archiveFolder = joinFolder(archiveBase, folder);
    Array<String> members;
    findFilesInArchives(archiveFolder, extension, members, keepFolder);
    const String basePrefix = relativePrefix(archiveBase);
    for (String& member : members) {
        if (keepFolder)
            makeRelativeInPlace(basePrefix, member);
        else if (static_cast<const std::string&>(member).find('\\') != std::string::npos)
            member = stripPath(member);
        listing.add(member);
    }

    if (recursive) {
        Array<String> subFolders;
        listDirectory(folder, subFolders, kind);
        // The expansion's own listing above already went down its sub-folders.
        for (const String& sub : subFolders)
            listFilesAt(joinFolder(folder, sub), extension, listing, names, kind, true, keepFolder, false, true,
                        depth + 1);
    }

    if (makeRelative) {
        const String folderPrefix = relativePrefix(archiveFolder);
        for (size_t i = first; i < names.size(); ++i)
            makeRelativeInPlace(folderPrefix, names[i]);
    }
}
