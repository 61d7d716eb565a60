/*
 * Opens, reads, writes and saves files addressed by a directory kind and a relative name, whether
 * they lie on disk or in a mounted zip archive. An open checks the name, builds the full path and
 * yields a GenericFile holding either a stdio handle or an archive member; later calls branch on
 * which one is set. install must set the folders before mountArchives can look in them for
 * archives. Open files, archives and counters are shared under one lock, which a thread may take
 * again while holding it. The whole-file helpers count a failed close as a failed operation.
 */
#include "foundation/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <new>

#include "foundation/CriticalSection.h"
#include "foundation/FileSystemDetail.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/ZipArchive.h"
#include "platform/PlatformSystem.h"

using namespace fileDetail;

FileSystem* FileSystem::instance_ = nullptr;

namespace {

// A write goes into the folders that exist, whatever case its name gives them.
String resolveFolderCase(const String& path)
{
    String folder, leaf;
    splitLast(path, folder, leaf);
    // A bare name has no folder to match, so it goes back unchanged. The leaf keeps the caller's
    // spelling in either case, because the file may not exist yet.
    if (folder.empty())
        return path;
    return joinPath(FileSystem::resolveCase(folder), leaf);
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
    // The order matters: closing an open member goes through its archive's handle, so files close
    // before the archives are deleted. The lock goes last.
    closeAllFiles();
    archives_.deleteMembers();
    destroyFolderCache(folderCache_);
    delete lock_;
}

void FileSystem::install(FileSystem* system, const String& assetFolderName)
{
    // The file system takes ownership of the object given. Installing the same object again keeps
    // it and only sets its folders up anew; installing null deletes the current one and leaves
    // none.
    if (instance_ != system)
        delete instance_;
    instance_ = system;
    if (!system)
        return;
    if (!system->folderCache_)
        system->folderCache_ = createFolderCache();
    // instance_ is already set here, so code called from setupFolders can reach the new system.
    // The expansion folder comes afterwards because it is built from DirBase as setupFolders
    // leaves it.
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
    // Frees the GenericFile objects themselves, so pointers still held by callers are dead after
    // this. Close results, including a member's checksum result, are dropped here, unlike in
    // closeFile.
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
    // Unset writable folders fall back step by step: user writable, then shared writable, then
    // assets. With only DirAssets set to "/game", kind 2 therefore gives "/game". Kinds without a
    // case of their own, such as 7, share the default with DirWritableUser, which falls back to
    // the read-only user folder.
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
    // getFullPath and the open calls add their own separator, so trailing slashes are dropped:
    // "/data//" is stored as "/data". The size test keeps the root "/" from becoming empty, which
    // would read as an unset folder.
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
    // Without a "$$" key or a LocSystem the path passes through as it is. An empty result from
    // this method means the translated path was refused, and openFile and saveBytes test for it.
    if (!loc || key == std::string::npos)
        return translated;
    loc->translateString(translated);
    // Any key but the language marker keeps its bare name in a path, so a name
    // such as "$$..$$" passes the name check and climbs out once translated.
    // Nothing before the first key changes; what follows must stay safe.
    const size_t slash = path.rfind('/', key);
    // The check starts at the component that holds the key. In "/base/snd_$$/a.ogg" the key is at
    // 10 and the slash before it at 5, so checking starts at 6, with "snd_". Skipping that slash
    // matters, since a name starting with one would count as absolute.
    if (!checkName(String(translated.substr(slash == std::string::npos ? 0 : slash + 1))))
        return String();
    return translated;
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
        // A write may create the file, so only its folder is matched against the disk.
        diskPath = resolveFolderCase(path);
    }
    FILE* handle = fileOpen(diskPath, modeText);
    // The usual cause is a missing folder, so the parents are made and the open is tried once
    // more. Making them only after a failure spares the common case the extra work. Reads never
    // create folders.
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
    // Counted only once the handle has proved to be a file, so failed tries and folders do not
    // show up as real opens.
    ++realOpens_;
    auto* file = new GenericFile();
    file->handle = handle;
    return file;
}

GenericFile* FileSystem::openFile(const String& name, int mode, bool text, int kind, bool ownArchiveHandle)
{
    // The lock must allow re-entry by the same thread: this method calls itself for the override
    // folders, findInArchives locks again, and readWholeFile already holds the lock when it gets
    // here.
    CriticalSectionLock hold(lock_);
    // Counts calls, not successes. A read from DirAssets that finds its file in the asset folder
    // after trying three existing override folders adds four.
    ++totalOpens_;
    if (mode < 0 || mode > 2 || !checkName(name))
        return nullptr;
    String folder = getDirectory(kind);
    if (folder.empty())
        return nullptr;
    String path = translatePath(folder + separator_ + name);
    if (path.empty())
        return nullptr;
    // The range check above keeps the index inside "rwa". Mode 0 without text gives "rb"; mode 2
    // with text gives "at".
    const char modeText[3] = {"rwa"[mode], text ? 't' : 'b', 0};

    if (mode == 0 && kind == DirAssets) {
        // The first folder that has the file wins, so expansion files hide user writable ones, and
        // those hide shared ones. The recursion is one level deep, because an override kind is not
        // DirAssets, and for the same reason it does not search the archives.
        for (int override : {int(DirExpansionAssets), int(DirUserWritableAssets), int(DirSharedWritableAssets)}) {
            // An override folder that does not exist (most often) holds nothing to match.
            if (folders_[override].empty() || !isDirectoryPath(folders_[override]))
                continue;
            if (GenericFile* file = openFile(name, mode, text, override, ownArchiveHandle))
                return file;
        }
    }

    GenericFile* file = openOnDisk(path, mode, modeText);
    // Archives come last, so a loose file in the asset folder hides a packed one of the same path.
    // They are searched by the full asset path because mountArchives opens each archive with the
    // asset folder as its base.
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
    // The name is kept as the caller gave it, for messages and statistics. Being in openFiles_ is
    // what lets closeFile accept the pointer.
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
    // The pointer is looked up by value before it is dereferenced, so a pointer no longer in the
    // list gets a warning instead of a second delete.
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
        // For a member, the close is where a checksum failure shows. Bytes read earlier can be
        // relied on only after this returns true.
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
        // This is the size the archive claims for the member, cut to INT_MAX because sizes are int
        // throughout the interface.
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
    // Null arguments and counts of zero or less read nothing and leave the counters alone.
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
    // The claimed size and the readable bound are passed separately, so the claim alone need not
    // decide how much memory is taken.
    readWhole(file->name, size, getReadableSize(file), buffer, got,
              [&](char* into, int count) { return readBytes(file, into, count); });
    // Whatever arrived is appended to data, even when it is short. On false, data may hold part of
    // the file.
    for (int i = 0; i < got; ++i)
        data.writeByte(int8_t(buffer[i]));
    delete[] buffer;
    return got == size && size >= 0;
}

bool FileSystem::writeBytes(GenericFile* file, const void* data, int count)
{
    // A member has no stdio handle, so writing to one fails here. Null data is accepted only with
    // a count of zero, which succeeds without touching the file.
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
    // writeBytes takes an int count, so a longer text has to be refused before the cast would
    // change its length.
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
    // Writes the bytes as they lie in memory, so the file has the byte order of the machine that
    // wrote it. The other fixed-size writers do the same.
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
    // The flush has to come first: fsync covers only what the kernel already has, not what still
    // sits in the stdio buffer.
    return flush(file) && fsync(fileno(file->handle)) == 0;
}

// ---------------------------------------------------------------------------
// Whole files

void FileSystem::readWholeFile(const String& name, char*& buffer, int& length, int kind, bool ownArchiveHandle)
{
    // The outputs are cleared before anything can fail, so a file that does not open leaves null
    // and 0 rather than the caller's old values.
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
    // closeFile deletes the GenericFile, which is why isMember was taken beforehand. A disk file
    // keeps its bytes even if its close reports a failure.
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
    // The close stands first in the condition so that it runs even when the read failed; swapped,
    // a failed read would leave the file open. By now data is already filled, so callers should
    // drop it on false. writeTextFile uses the same order.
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
    // Everything that can be refused is refused before the temporary file is created, so a bad
    // name or folder leaves the disk untouched.
    if (count < 0 || (!data && count > 0) || !checkName(name))
        return false;
    String folder = getDirectory(kind);
    if (folder.empty() || name.empty() || translatePath(folder + separator_ + name).empty())
        return false;

    // Saving "a.cfg" writes a.cfg.tmp, renames a.cfg to a.cfg.bak, renames a.cfg.tmp to a.cfg and
    // then removes a.cfg.bak. The temporary file lies beside the target, so the renames stay
    // within one folder.
    String tmpName = name + ".tmp";
    GenericFile* file = openForWrite(tmpName, kind);
    if (!file) {
        logWarning("Could not save %s\n", name.c_str());
        return false;
    }
    // The folder goes through the same case matching as in the open, so that tmpPath names the
    // file just created. Since the open has made missing folders by now, they are there to be
    // matched.
    String target = resolveFolderCase(translatePath(folder + separator_ + name));
    String tmpPath = target + ".tmp";
    String bakPath = target + ".bak";
    // The sync must succeed before any rename; otherwise the new name could reach the disk ahead
    // of its contents.
    bool written = writeBytes(file, data, count) && sync(file);
    written = closeFile(file) && written;
    if (!written) {
        removePath(tmpPath);
        logWarning("Could not save %s\n", name.c_str());
        return false;
    }

    // A .bak left by an earlier save is cleared, so one found after this point holds the contents
    // this save is replacing.
    removePath(bakPath);
    bool hadOld = pathExists(target) && !isDirectoryPath(target);
    // If the old file cannot be moved aside, it is still under its own name, so dropping the
    // temporary file is all the undoing needed.
    if (hadOld && !renameOnDisk(target, bakPath)) {
        removePath(tmpPath);
        logWarning("Could not save %s: the old file could not be kept\n", name.c_str());
        return false;
    }
    if (!renameOnDisk(tmpPath, target)) {
        removePath(tmpPath);
        // The old file is moved back under its name. Only when that fails too does the message
        // become an error, as the old contents are then left in the .bak.
        if (hadOld && !renameOnDisk(bakPath, target))
            logError("Could not save %s; the old file is in %s\n", name.c_str(), bakPath.c_str());
        else
            logWarning("Could not save %s\n", name.c_str());
        return false;
    }
    // One flush per file: the new bytes reached the device before the renames,
    // and each rename is atomic, so a crash from here on leaves a whole file,
    // old (under the name or as the .bak) or new, never a torn one. The folder
    // is not flushed: at worst a crash undoes the save with the last seconds
    // before it.
    removePath(bakPath);
    return true;
}

// ---------------------------------------------------------------------------
// Queries and changes

bool FileSystem::fileExists(const String& name, int kind)
{
    // Existence means that an open for reading succeeds, so for DirAssets the override folders and
    // archives count as well. Each query also adds to the open statistics.
    GenericFile* file = openForRead(name, kind, false);
    if (!file)
        return false;
    closeFile(file);
    return true;
}

int FileSystem::getExpansionKind(const String& name)
{
    // DirAssets is the answer for a file found nowhere too, so this result does not show that the
    // file exists.
    return fileExists(name, DirExpansionAssets) ? DirExpansionAssets : DirAssets;
}

bool FileSystem::getModificationTime(const String& name, int kind, CalendarTime& time)
{
    time = CalendarTime();
    if (!checkName(name))
        return false;
    Array<int> kinds;
    // The writable folders are asked before the asset folder, so a changed copy gives its own time
    // rather than that of the file it overrides.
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
    // minizip gives the full year while CalendarTime counts from 1900, so 2015 becomes 115. Months
    // run from 0 to 11 in both and need no change.
    time.year = int(date.tm_year) - 1900;
    return true;
}

bool FileSystem::isNewer(const String& name, const String& otherName, int kind)
{
    CalendarTime first, second;
    // A missing first file is never newer, even if both are missing; an existing one is newer than
    // a missing one.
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
    // Three digits give 1000 tries, such as shot000.png to shot999.png. Zero digits give a limit
    // of 1 and the single try shot0.png.
    int limit = Math::pow(10, digitCount);
    String name;
    for (int i = 0; i < limit; ++i) {
        name = formatString("%s%0*d.%s", prefix.c_str(), digitCount, i, extension.c_str());
        // fileExists is also false for a refused name, so without this check such a name would be
        // returned as free.
        if (!checkName(name))
            return String();
        if (!fileExists(name, kind))
            return name;
    }
    // With every number taken, the last name tried is returned, so the result can name an existing
    // file.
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
    // The old name is matched in full because it must exist, while the new leaf keeps its
    // spelling. That lets a rename change only the case, as from "A.sav" to "a.sav".
    return renamePath(resolveCase(translatePath(folder + separator_ + oldName)),
                      resolveFolderCase(translatePath(folder + separator_ + newName)));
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
    // The order of mounting is the order of searching, so expansion archives hide those of the
    // asset folder, which hide those of the further asset folder.
    for (int kind : {int(DirExpansionAssets), int(DirAssets), int(DirFurtherAssets)}) {
        if (folders_[kind].empty())
            continue;
        Array<String> names;
        listFiles("", "zip", names, kind, false, false, true, true);
        // Sorting is descending and ignores case, so patch2.zip is searched before patch1.zip. It
        // compares text, not numbers: patch9.zip comes before patch10.zip.
        std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.compareNoCase(b) > 0; });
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
    // The first archive with the path wins. The member returned belongs to its archive, so callers
    // do not delete it.
    for (ZipArchive* archive : archives_)
        if (FileInZip* member = archive->findFile(fullPath))
            return member;
    return nullptr;
}

void FileSystem::findFilesInArchives(const String& folder, const String& extension, Array<String>& names,
                                     bool keepFolder)
{
    CriticalSectionLock hold(lock_);
    // One archive's names are unique ignoring case already: into an empty
    // list they go as they are, with no second set of folded names.
    if (archives_.size() == 1 && names.empty()) {
        archives_[0]->findFiles(folder, extension, names, keepFolder);
        return;
    }
    // The listing starts from the names already present, so those found earlier keep their
    // spelling and hide archive names that differ only in case.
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
    // insert reports true only the first time a name goes in, so repeated listings do not repeat
    // the warning.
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
        // emplace keeps an existing entry, so when the list already holds two spellings, the first
        // one's place is remembered. The places are indexes into the caller's list, which must not
        // be reordered while the listing is in use.
        positions_.emplace(std::move(folded), i);
    }
}

bool NameListing::add(const String& name)
{
    String folded = name;
    folded.toLower();
    // The size before the push is the index the new name will get. After "Map.txt" goes in at 0,
    // adding "map.txt" finds place 0 and is reported, while adding "Map.txt" again is turned away
    // silently.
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
    // Each archive gets the same list in turn, and no NameListing stands between, so this method
    // itself filters out no repeated names.
    for (ZipArchive* archive : archives_)
        archive->findDirectories(wanted, names);
}
