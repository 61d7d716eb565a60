#include "foundation/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/CriticalSection.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/ZipArchive.h"
#include "platform/PlatformSystem.h"

FileSystem* FileSystem::instance_ = nullptr;

namespace {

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

bool pathExists(const String& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool isDirectoryPath(const String& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

String joinPath(const String& folder, const String& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The entries of one folder on disk: as written, and the smallest one in
// byte order for each folded name, so the choice never depends on the
// listing order.
struct FolderEntries {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> smallest;

    bool read(const String& folder, const struct stat& info)
    {
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return false;
        device = info.st_dev;
        inode = info.st_ino;
        changed = info.st_mtim;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            String folded = name;
            folded.toLower();
            auto [place, added] = smallest.emplace(folded, name);
            if (!added && name < place->second)
                place->second = name;
            names.insert(std::move(name));
        }
        closedir(dir);
        return true;
    }

    bool isCurrent(const struct stat& info) const
    {
        return device == info.st_dev && inode == info.st_ino && changed.tv_sec == info.st_mtim.tv_sec &&
               changed.tv_nsec == info.st_mtim.tv_nsec;
    }

    String find(const String& name) const
    {
        if (names.count(name))
            return name;
        String folded = name;
        folded.toLower();
        auto found = smallest.find(folded);
        return found == smallest.end() ? String() : String(found->second);
    }
};

}

// Folder entries kept while each folder's change time shows it unchanged. A
// folder changed in the last seconds is read afresh every time, since its
// time stamp may not yet tell a further change apart.
class FolderCache {
public:
    static constexpr size_t maxNames = 1000000;
    static constexpr time_t settleSeconds = 2;

    String find(const String& folder, const String& name)
    {
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return String();
        std::lock_guard<std::mutex> hold(mutex_);
        auto cached = folders_.find(folder);
        if (cached != folders_.end() && cached->second.isCurrent(info))
            return cached->second.find(name);
        FolderEntries entries;
        if (!entries.read(folder, info))
            return String();
        String found = entries.find(name);
        if (info.st_mtim.tv_sec + settleSeconds < time(nullptr)) {
            if (cached != folders_.end()) {
                names_ -= cached->second.names.size();
                folders_.erase(cached);
            }
            if (names_ + entries.names.size() > maxNames) {
                folders_.clear();
                names_ = 0;
            }
            names_ += entries.names.size();
            folders_[folder] = std::move(entries);
        }
        return found;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, FolderEntries> folders_;
    size_t names_ = 0;
};

namespace {

// The entry of folder that equals name, as written when there is one, else
// ignoring case (the smallest in byte order); empty when none does.
String findEntry(const String& folder, const String& name)
{
    const String place = folder.empty() ? String(".") : folder;
    FileSystem* installed = FileSystem::instance();
    if (FolderCache* cache = installed ? installed->getFolderCache() : nullptr)
        return cache->find(place, name);
    struct stat info;
    FolderEntries entries;
    if (stat(place.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !entries.read(place, info))
        return String();
    return entries.find(name);
}

// The folder part and the last component of a path, split at its last "/".
void splitLast(const String& path, String& folder, String& leaf)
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

// A write goes into the folders that exist, whatever case its name gives them.
String resolveFolderCase(const String& path)
{
    String folder, leaf;
    splitLast(path, folder, leaf);
    if (folder.empty())
        return path;
    return joinPath(FileSystem::resolveCase(folder), leaf);
}

bool syncFolder(const String& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool callerIsLoaderThread()
{
    PlatformSystem* platform = PlatformSystem::instance();
    return platform && platform->isLoaderThread();
}

}

// ---------------------------------------------------------------------------
// Singleton

FileSystem::FileSystem()
{
    lock_ = CriticalSection::create();
}

FileSystem::~FileSystem()
{
    closeAllFiles();
    archives_.deleteMembers();
    delete folderCache_;
    delete lock_;
}

void FileSystem::install(FileSystem* system, const String& assetFolderName)
{
    if (instance_ != system)
        delete instance_;
    instance_ = system;
    if (!system)
        return;
    if (!system->folderCache_)
        system->folderCache_ = new FolderCache();
    system->setupFolders(assetFolderName);
    system->setDirectory(DirExpansionAssets, system->getDirectory(DirBase) + "/Expansions/Vholmrek/Assets");
}

void FileSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

void FileSystem::closeAllFiles()
{
    for (GenericFile* file : openFiles_) {
        if (file->handle)
            fileClose(file->handle);
        else if (file->member)
            ZipArchive::closeMember(file->archiveHandle, file->ownsHandle);
        delete file;
    }
    openFiles_.clear();
}

// ---------------------------------------------------------------------------
// Folders

String FileSystem::getDirectory(int kind) const
{
    switch (kind) {
    case DirAssets:
    case DirReadOnlyUser:
    case DirBase:
    case DirFurtherAssets:
    case DirExpansionAssets:
        return folders_[kind];
    case DirSharedWritableAssets:
        return folders_[DirSharedWritableAssets].empty() ? folders_[DirAssets] : folders_[DirSharedWritableAssets];
    case DirUserWritableAssets:
        return folders_[DirUserWritableAssets].empty() ? getDirectory(DirSharedWritableAssets)
                                                         : folders_[DirUserWritableAssets];
    default:
        return folders_[DirWritableUser].empty() ? folders_[DirReadOnlyUser] : folders_[DirWritableUser];
    }
}

String FileSystem::getFullPath(const String& name, int kind) const
{
    return getDirectory(kind) + separator_ + name;
}

void FileSystem::setDirectory(int kind, const String& folder)
{
    if (kind < 0 || kind >= kindCount)
        return;
    String path = folder;
    toForwardSlashes(path);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    folders_[kind] = path;
}

void FileSystem::printDirectories()
{
    logDeveloper("Asset dir - %s\n", folders_[DirAssets].c_str());
    logDeveloper("Asset writable dir - %s\n", folders_[DirSharedWritableAssets].c_str());
    logDeveloper("Asset user writable dir - %s\n", folders_[DirUserWritableAssets].c_str());
    logDeveloper("Readonly user dir - %s\n", folders_[DirReadOnlyUser].c_str());
    logDeveloper("Writable user dir - %s\n", folders_[DirWritableUser].c_str());
}

String FileSystem::translatePath(const String& path) const
{
    String translated = path;
    LocSystem* loc = LocSystem::instance();
    const size_t key = static_cast<const std::string&>(path).find("$$");
    if (!loc || key == std::string::npos)
        return translated;
    loc->translateString(translated);
    // Any key but the language marker keeps its bare name in a path, so a name
    // such as "$$..$$" passes the name check and climbs out once translated.
    // Nothing before the first key changes; what follows must stay safe.
    const size_t slash = path.rfind('/', key);
    if (!checkName(String(translated.substr(slash == std::string::npos ? 0 : slash + 1))))
        return String();
    return translated;
}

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

String FileSystem::resolveCase(const String& path)
{
    String out;
    resolveCaseOnDisk(path, out);
    return out;
}

bool FileSystem::resolveCaseOnDisk(const String& path, String& out)
{
    out = path;
    if (path.empty())
        return false;
    if (pathExists(path))
        return true;
    out.clear();
    size_t start = 0;
    if (path[0] == '/') {
        out = "/";
        start = 1;
    }
    // The longest leading folder that exists as written needs no matching.
    for (size_t end = path.size(); end > start;) {
        const size_t slash = path.rfind('/', end - 1);
        if (slash == std::string::npos || slash < start)
            break;
        if (slash > start && isDirectoryPath(path.substr(0, slash))) {
            out = path.substr(0, slash);
            start = slash + 1;
            break;
        }
        end = slash;
    }
    bool matching = true;
    while (start <= path.size()) {
        size_t slash = path.find_first_of('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        String component = path.substr(start, slash - start);
        if (component.empty()) {
            if (slash < path.size() && !out.empty() && out.back() != '/')
                out += "/";
        } else {
            String next = joinPath(out, component);
            if (matching && component != "." && component != "..") {
                String found = findEntry(out, component);
                if (found.empty())
                    matching = false;
                else
                    next = joinPath(out, found);
            }
            out = next;
        }
        start = slash + 1;
    }
    if (path.back() == '/' && (out.empty() || out.back() != '/'))
        out += "/";
    return matching;
}

// ---------------------------------------------------------------------------
// Opening and closing

GenericFile* FileSystem::openOnDisk(const String& path, int mode, const char* modeText)
{
    String diskPath;
    if (mode == 0) {
        // A read whose name matched nothing on disk needs no try to open it.
        if (!resolveCaseOnDisk(path, diskPath))
            return nullptr;
    } else {
        diskPath = resolveFolderCase(path);
    }
    FILE* handle = fileOpen(diskPath, modeText);
    if (!handle && mode != 0) {
        String folder, leaf;
        splitLast(diskPath, folder, leaf);
        if (!folder.empty())
            makeDirectories(folder, true);
        handle = fileOpen(diskPath, modeText);
    }
    if (!handle)
        return nullptr;
    // A folder opens for reading on this platform, but it is no file.
    struct stat info;
    if (fstat(fileno(handle), &info) != 0 || S_ISDIR(info.st_mode)) {
        fileClose(handle);
        return nullptr;
    }
    ++realOpens_;
    auto* file = new GenericFile();
    file->handle = handle;
    return file;
}

GenericFile* FileSystem::openFile(const String& name, int mode, bool text, int kind, bool ownArchiveHandle)
{
    CriticalSectionLock hold(lock_);
    ++totalOpens_;
    if (mode < 0 || mode > 2 || !checkName(name))
        return nullptr;
    String folder = getDirectory(kind);
    if (folder.empty())
        return nullptr;
    String path = translatePath(folder + separator_ + name);
    if (path.empty())
        return nullptr;
    const char modeText[3] = {"rwa"[mode], text ? 't' : 'b', 0};

    if (mode == 0 && kind == DirAssets) {
        for (int override : {int(DirExpansionAssets), int(DirUserWritableAssets), int(DirSharedWritableAssets)}) {
            // An override folder that does not exist (most often) holds nothing to match.
            if (folders_[override].empty() || !isDirectoryPath(folders_[override]))
                continue;
            if (GenericFile* file = openFile(name, mode, text, override, ownArchiveHandle))
                return file;
        }
    }

    GenericFile* file = openOnDisk(path, mode, modeText);
    if (!file && mode == 0 && kind == DirAssets) {
        if (FileInZip* member = findInArchives(path)) {
            if (unzFile handle = member->archive->openMember(member, ownArchiveHandle, callerIsLoaderThread())) {
                file = new GenericFile();
                file->member = member;
                file->archiveHandle = handle;
                file->ownsHandle = ownArchiveHandle;
                ++virtualOpens_;
            }
        }
    }
    if (!file)
        return nullptr;
    file->name = name;
    openFiles_.push_front(file);
    return file;
}

GenericFile* FileSystem::openForRead(const String& name, int kind, bool ownArchiveHandle)
{
    return openFile(name, 0, false, kind, ownArchiveHandle);
}

GenericFile* FileSystem::openForWrite(const String& name, int kind)
{
    return openFile(name, 1, false, kind, false);
}

GenericFile* FileSystem::openForWriteText(const String& name, int kind)
{
    return openFile(name, 1, true, kind, false);
}

GenericFile* FileSystem::openForAppendText(const String& name, int kind)
{
    return openFile(name, 2, true, kind, false);
}

bool FileSystem::closeFile(GenericFile* file)
{
    if (!file)
        return false;
    CriticalSectionLock hold(lock_);
    auto it = std::find(openFiles_.begin(), openFiles_.end(), file);
    if (it == openFiles_.end()) {
        logWarning("Closing a file that is not open\n");
        return false;
    }
    openFiles_.erase(it);
    bool ok = true;
    if (file->handle) {
        ok = fileClose(file->handle);
    } else if (file->member) {
        ok = ZipArchive::closeMember(file->archiveHandle, file->ownsHandle);
        if (!ok)
            logWarning("%s in archive %s failed its checksum and is not used\n", file->member->name.c_str(),
                       file->member->archive->getPath().c_str());
    }
    delete file;
    return ok;
}

// ---------------------------------------------------------------------------
// Reading and writing an open file

int FileSystem::getFileSize(GenericFile* file)
{
    if (!file)
        return 0;
    if (file->handle)
        return getFileLength(file->handle);
    if (file->member) {
        uint64_t size = file->member->uncompressedSize;
        return size > uint64_t(INT_MAX) ? INT_MAX : int(size);
    }
    return 0;
}

int FileSystem::getReadableSize(GenericFile* file)
{
    if (!file || !file->member)
        return getFileSize(file);
    uint64_t size = file->member->archive->getReadableSize(file->member);
    return size > uint64_t(INT_MAX) ? INT_MAX : int(size);
}

int FileSystem::readBytes(GenericFile* file, void* buffer, int count)
{
    if (!file || !buffer || count <= 0)
        return 0;
    CriticalSectionLock hold(lock_);
    int got = 0;
    if (file->handle)
        got = fileRead(file->handle, buffer, count);
    else if (file->member)
        got = ZipArchive::readMember(static_cast<unzFile>(file->archiveHandle), buffer, count);
    // What arrived, not what was asked for.
    bytesRead_ += uint64_t(std::max(got, 0));
    return got;
}

bool FileSystem::readPackedData(GenericFile* file, PackedData& data)
{
    if (!file)
        return false;
    const int size = getFileSize(file);
    char* buffer = nullptr;
    int got = 0;
    readWhole(file->name, size, getReadableSize(file), buffer, got,
              [&](char* into, int count) { return readBytes(file, into, count); });
    for (int i = 0; i < got; ++i)
        data.writeByte(int8_t(buffer[i]));
    delete[] buffer;
    return got == size && size >= 0;
}

bool FileSystem::writeBytes(GenericFile* file, const void* data, int count)
{
    if (!file || !file->handle || count < 0 || (!data && count > 0))
        return false;
    if (count == 0)
        return true;
    int written = writeBytesToFile(file->handle, data, count);
    bytesWritten_ += uint64_t(std::max(written, 0));
    return written == count;
}

bool FileSystem::writeString(GenericFile* file, const String& text)
{
    if (text.size() > size_t(INT_MAX))
        return false;
    return writeBytes(file, text.data(), int(text.size()));
}

bool FileSystem::writePackedData(GenericFile* file, const PackedData& data)
{
    return writeBytes(file, data.getData(), data.size());
}

bool FileSystem::writeInt(GenericFile* file, int32_t value)
{
    return writeBytes(file, &value, sizeof(value));
}

bool FileSystem::writeUnsigned(GenericFile* file, uint32_t value)
{
    return writeBytes(file, &value, sizeof(value));
}

bool FileSystem::writeShort(GenericFile* file, int16_t value)
{
    return writeBytes(file, &value, sizeof(value));
}

bool FileSystem::writeChar(GenericFile* file, char value)
{
    return writeBytes(file, &value, sizeof(value));
}

bool FileSystem::flush(GenericFile* file)
{
    return file && file->handle && fflush(file->handle) == 0;
}

bool FileSystem::sync(GenericFile* file)
{
    return flush(file) && fsync(fileno(file->handle)) == 0;
}

// ---------------------------------------------------------------------------
// Whole files

void FileSystem::readWholeFile(const String& name, char*& buffer, int& length, int kind, bool ownArchiveHandle)
{
    buffer = nullptr;
    length = 0;
    CriticalSectionLock hold(lock_);
    GenericFile* file = openForRead(name, kind, ownArchiveHandle);
    if (!file)
        return;
    readWhole(name, getFileSize(file), getReadableSize(file), buffer, length,
              [&](char* into, int count) { return readBytes(file, into, count); });
    // A member whose bytes fail their checksum is refused whole.
    const bool isMember = file->member != nullptr;
    if (!closeFile(file) && isMember) {
        delete[] buffer;
        buffer = nullptr;
        length = 0;
    }
}

bool FileSystem::loadPackedData(const String& name, int kind, PackedData& data)
{
    GenericFile* file = openForRead(name, kind, false);
    if (!file)
        return false;
    bool ok = readPackedData(file, data);
    return closeFile(file) && ok;
}

bool FileSystem::writeTextFile(const String& name, int kind, const String& text)
{
    GenericFile* file = openForWriteText(name, kind);
    if (!file)
        return false;
    bool ok = writeString(file, text);
    return closeFile(file) && ok;
}

bool FileSystem::savePackedData(const String& name, int kind, const PackedData& data)
{
    return saveBytes(name, kind, data.getData(), data.size());
}

bool FileSystem::renameOnDisk(const String& oldPath, const String& newPath)
{
    return renamePath(oldPath, newPath);
}

bool FileSystem::saveBytes(const String& name, int kind, const void* data, int count)
{
    if (count < 0 || (!data && count > 0) || !checkName(name))
        return false;
    String folder = getDirectory(kind);
    if (folder.empty() || name.empty() || translatePath(folder + separator_ + name).empty())
        return false;

    String tmpName = name + ".tmp";
    GenericFile* file = openForWrite(tmpName, kind);
    if (!file) {
        logWarning("Could not save %s\n", name.c_str());
        return false;
    }
    String target = resolveFolderCase(translatePath(folder + separator_ + name));
    String tmpPath = target + ".tmp";
    String bakPath = target + ".bak";
    bool written = writeBytes(file, data, count) && sync(file);
    written = closeFile(file) && written;
    if (!written) {
        removePath(tmpPath);
        logWarning("Could not save %s\n", name.c_str());
        return false;
    }

    removePath(bakPath);
    bool hadOld = pathExists(target) && !isDirectoryPath(target);
    if (hadOld && !renameOnDisk(target, bakPath)) {
        removePath(tmpPath);
        logWarning("Could not save %s: the old file could not be kept\n", name.c_str());
        return false;
    }
    if (!renameOnDisk(tmpPath, target)) {
        removePath(tmpPath);
        if (hadOld && !renameOnDisk(bakPath, target))
            logError("Could not save %s; the old file is in %s\n", name.c_str(), bakPath.c_str());
        else
            logWarning("Could not save %s\n", name.c_str());
        return false;
    }
    String targetFolder, leaf;
    splitLast(target, targetFolder, leaf);
    if (!syncFolder(targetFolder)) {
        logWarning("Could not flush the folder of %s; its backup is kept\n", name.c_str());
        return false;
    }
    removePath(bakPath);
    return true;
}

// ---------------------------------------------------------------------------
// Queries and changes

bool FileSystem::fileExists(const String& name, int kind)
{
    GenericFile* file = openForRead(name, kind, false);
    if (!file)
        return false;
    closeFile(file);
    return true;
}

int FileSystem::getExpansionKind(const String& name)
{
    return fileExists(name, DirExpansionAssets) ? DirExpansionAssets : DirAssets;
}

bool FileSystem::getModificationTime(const String& name, int kind, CalendarTime& time)
{
    time = CalendarTime();
    if (!checkName(name))
        return false;
    Array<int> kinds;
    if (kind == DirAssets) {
        kinds.push_back(DirUserWritableAssets);
        kinds.push_back(DirSharedWritableAssets);
    }
    kinds.push_back(kind);
    for (int tried : kinds) {
        String folder = getDirectory(tried);
        if (folder.empty())
            continue;
        if (getFileModificationTime(resolveCase(translatePath(folder + separator_ + name)), time))
            return true;
    }
    if (kind != DirAssets)
        return false;
    FileInZip* member = findInArchives(translatePath(getDirectory(DirAssets) + separator_ + name));
    if (!member)
        return false;
    const tm_unz& date = member->date;
    time.second = int(date.tm_sec);
    time.minute = int(date.tm_min);
    time.hour = int(date.tm_hour);
    time.day = int(date.tm_mday);
    time.month = int(date.tm_mon);
    time.year = int(date.tm_year) - 1900;
    return true;
}

bool FileSystem::isNewer(const String& name, const String& otherName, int kind)
{
    CalendarTime first, second;
    if (!getModificationTime(name, kind, first))
        return false;
    if (!getModificationTime(otherName, kind, second))
        return true;
    return isLaterTime(first, second);
}

String FileSystem::getFreeNumberedName(const String& prefix, const String& extension, int digitCount, int kind)
{
    // Ten digits would overflow the count, and nobody waits for 10^10 tries.
    digitCount = std::clamp(digitCount, 0, 9);
    int limit = Math::pow(10, digitCount);
    String name;
    for (int i = 0; i < limit; ++i) {
        name = formatString("%s%0*d.%s", prefix.c_str(), digitCount, i, extension.c_str());
        if (!checkName(name))
            return String();
        if (!fileExists(name, kind))
            return name;
    }
    return name;
}

bool FileSystem::removeFile(const String& name, int kind)
{
    if (kind == DirAssets || !checkName(name))
        return false;
    return removePath(resolveCase(translatePath(getDirectory(DirWritableUser) + separator_ + name)));
}

bool FileSystem::renameFile(const String& oldName, const String& newName, int kind)
{
    if (kind != DirWritableUser || !checkName(oldName) || !checkName(newName))
        return false;
    String folder = getDirectory(DirWritableUser);
    return renamePath(resolveCase(translatePath(folder + separator_ + oldName)),
                      resolveFolderCase(translatePath(folder + separator_ + newName)));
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
    removeExtension(path);
    appendExtension(extension, path);
}

String FileSystem::makeFileName(const String& folder, const String& name, const String& extension, bool sanitize)
{
    String cleanName;
    for (char c : name) {
        if (sanitize && c != 0 && std::strchr(".\\/?*<>:\"|", c))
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
    return slash == std::string::npos ? String() : String(result.substr(0, slash));
}

String FileSystem::makeRelativePath(const String& folder, const String& path)
{
    String prefix = folder;
    String result = path;
    toForwardSlashes(prefix);
    toForwardSlashes(result);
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

// ---------------------------------------------------------------------------
// Statistics

void FileSystem::printStats()
{
    CriticalSectionLock hold(lock_);
    logDeveloper("\nFile System Stats\n");
    logDeveloper("-----------------\n");
    logDeveloper("Total Files opened   : %d\n", int(totalOpens_));
    logDeveloper("Real Files opened    : %d\n", int(realOpens_));
    logDeveloper("Virtual Files opened : %d\n", int(virtualOpens_));
    logDeveloper("Bytes read    : %llu\n", (unsigned long long)bytesRead_);
    logDeveloper("Bytes written : %llu\n", (unsigned long long)bytesWritten_);
    if (openFiles_.empty())
        logDeveloper("No files are open\n");
    for (GenericFile* file : openFiles_)
        logDeveloper("File %s still open\n", file->name.c_str());
    logDeveloper("-----------------\n");
}

// ---------------------------------------------------------------------------
// Archives

void FileSystem::mountArchives()
{
    CriticalSectionLock hold(lock_);
    if (!archives_.empty()) {
        logWarning("Archives are already mounted\n");
        return;
    }
    Array<String> paths;
    for (int kind : {int(DirExpansionAssets), int(DirAssets), int(DirFurtherAssets)}) {
        if (folders_[kind].empty())
            continue;
        Array<String> names;
        listFiles("", "zip", names, kind, false, false, true, true);
        std::sort(names.begin(), names.end(),
                  [](const String& a, const String& b) { return a.compareNoCase(b) > 0; });
        for (const String& name : names)
            paths.push_back(getFullPath(name, kind));
    }
    for (const String& path : paths) {
        auto* archive = new ZipArchive();
        archives_.push_back(archive);
        archive->open(path, getDirectory(DirAssets));
    }
}

FileInZip* FileSystem::findInArchives(const String& fullPath)
{
    CriticalSectionLock hold(lock_);
    for (ZipArchive* archive : archives_)
        if (FileInZip* member = archive->findFile(fullPath))
            return member;
    return nullptr;
}

void FileSystem::findFilesInArchives(const String& folder, const String& extension, Array<String>& names,
                                     bool keepFolder)
{
    CriticalSectionLock hold(lock_);
    NameListing listing(names, this);
    Array<String> found;
    for (ZipArchive* archive : archives_) {
        found.clear();
        archive->findFiles(folder, extension, found, keepFolder);
        for (const String& name : found)
            listing.add(name);
    }
}

void FileSystem::reportShadowedName(const String& listed, const String& shadowed)
{
    CriticalSectionLock hold(lock_);
    if (reportedShadows_.insert(shadowed).second)
        logWarning("%s is not read: %s has the same name ignoring case and is read first\n", shadowed.c_str(),
                   listed.c_str());
}

// ---------------------------------------------------------------------------
// Listings

NameListing::NameListing(Array<String>& names, FileSystem* reporter) : names_(names), reporter_(reporter)
{
    positions_.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        String folded = names[i];
        folded.toLower();
        positions_.emplace(std::move(folded), i);
    }
}

bool NameListing::add(const String& name)
{
    String folded = name;
    folded.toLower();
    auto [place, added] = positions_.emplace(std::move(folded), names_.size());
    if (added) {
        names_.push_back(name);
        return true;
    }
    const String& listed = names_[place->second];
    if (reporter_ && listed != name)
        reporter_->reportShadowedName(listed, name);
    return false;
}

void FileSystem::listArchiveFiles(const String& folder, Array<String>& names)
{
    CriticalSectionLock hold(lock_);
    String wanted = folder + "/";
    for (ZipArchive* archive : archives_)
        archive->findDirectories(wanted, names);
}

// ---------------------------------------------------------------------------
// Free functions

FILE* fileOpen(const String& path, const char* mode)
{
    if (path.empty() || !mode)
        return nullptr;
    return fopen(path.c_str(), mode);
}

bool fileClose(FILE* handle)
{
    return handle && fclose(handle) == 0;
}

int fileRead(FILE* handle, void* buffer, int count)
{
    if (!handle || !buffer || count <= 0)
        return 0;
    return int(fread(buffer, 1, size_t(count), handle));
}

int writeBytesToFile(FILE* handle, const void* data, int count)
{
    if (!handle || !data || count <= 0)
        return 0;
    return int(fwrite(data, 1, size_t(count), handle));
}

int writeStringToFile(FILE* handle, const String& text)
{
    if (text.size() > size_t(INT_MAX))
        return 0;
    return writeBytesToFile(handle, text.data(), int(text.size()));
}

int getFileLength(FILE* handle)
{
    if (!handle)
        return 0;
    off_t position = ftello(handle);
    if (position < 0 || fseeko(handle, 0, SEEK_END) != 0)
        return 0;
    off_t end = ftello(handle);
    fseeko(handle, position, SEEK_SET);
    if (end < 0)
        return 0;
    return end > off_t(INT_MAX) ? INT_MAX : int(end);
}

bool removePath(const String& path)
{
    return !path.empty() && remove(path.c_str()) == 0;
}

bool renamePath(const String& oldPath, const String& newPath)
{
    return !oldPath.empty() && !newPath.empty() && rename(oldPath.c_str(), newPath.c_str()) == 0;
}

bool getFileModificationTime(const String& path, CalendarTime& time)
{
    time = CalendarTime();
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return false;
    struct tm local;
    if (!localtime_r(&info.st_mtime, &local))
        return false;
    time.second = local.tm_sec;
    time.minute = local.tm_min;
    time.hour = local.tm_hour;
    time.day = local.tm_mday;
    time.month = local.tm_mon;
    time.year = local.tm_year;
    return true;
}

bool isLaterTime(const CalendarTime& first, const CalendarTime& second)
{
    const int a[] = {first.year, first.month, first.day, first.hour, first.minute, first.second};
    const int b[] = {second.year, second.month, second.day, second.hour, second.minute, second.second};
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i])
            return a[i] > b[i];
    return false;
}

void readWholeFileByPath(const String& path, char*& buffer, int& length)
{
    buffer = nullptr;
    length = 0;
    FILE* handle = fileOpen(path, "rb");
    if (!handle)
        return;
    const int size = getFileLength(handle);
    readWhole(path, size, size, buffer, length, [&](char* into, int count) { return fileRead(handle, into, count); });
    fileClose(handle);
}

bool stripFileName(String& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    path.resize(slash);
    return true;
}

String getCurrentDirectory()
{
    char buffer[1024];
    if (!getcwd(buffer, sizeof(buffer)))
        return String();
    return String(buffer);
}

bool makeDirectories(const String& path, bool withParents)
{
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0770) == 0)
        return true;
    if (errno == EEXIST)
        return isDirectoryPath(path);
    if (!withParents)
        return false;
    String parent = path;
    if (!stripFileName(parent) || parent.empty() || parent == path)
        return false;
    makeDirectories(parent, true);
    if (mkdir(path.c_str(), 0770) == 0)
        return true;
    return errno == EEXIST && isDirectoryPath(path);
}

namespace Math {

int pow(int base, int exponent)
{
    float value = float(std::pow(double(float(base)), double(exponent)));
    double rounded = std::floor(double(value) + 0.5);
    if (std::isnan(rounded))
        return 0;
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

}
