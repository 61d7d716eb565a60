#pragma once
// Finds, reads and writes files by directory kind. Reads of the asset folder
// (kind 0) search the override folders, then disk, then mounted archives.
// Names from outside never leave their folder: ".." components and absolute
// names are refused. A name that does not exist as written is looked up
// ignoring case, one path component at a time.
//   FileSystem.cpp       directories, opening, reading and writing, safe save, archives
//   FileSystemPaths.cpp  name checks and the path and extension helpers
//   FileSystemCase.cpp   finding a name on disk ignoring case

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/Containers.h"
#include "foundation/String.h"

class CriticalSection;
class FolderCache;
class PackedData;
class ZipArchive;
class FileInZip;

enum DirectoryKind : int {
    DirAssets = 0,
    DirSharedWritableAssets = 1,
    DirUserWritableAssets = 2,
    DirReadOnlyUser = 3,
    DirWritableUser = 4,
    DirBase = 5,
    DirFurtherAssets = 6,
    DirExpansionAssets = 11,
};

struct CalendarTime {
    int second = 0;
    int minute = 0;
    int hour = 0;
    int day = 0;
    int month = 0;  // 0 to 11
    int year = 0;   // years since 1900
};

// One open file: a disk file or a member of a mounted archive.
class GenericFile {
public:
    FILE* handle = nullptr;
    FileInZip* member = nullptr;
    void* archiveHandle = nullptr;  // the minizip reading handle of a member
    bool ownsHandle = false;
    String name;
};

// A listing that holds each name once, ignoring case. The first spelling
// added stays: listings add in read order, so it is the one a read finds. A
// later spelling that differs only in case is shadowed, and the file system
// logs that once.
class FileSystem;
class NameListing {
public:
    // Takes in the names the list already holds; shadowed names are reported
    // to the file system given.
    NameListing(Array<String>& names, FileSystem* reporter);
    // False when the name is there already (in any case).
    bool add(const String& name);

private:
    Array<String>& names_;
    FileSystem* reporter_;
    std::unordered_map<std::string, size_t> positions_;  // folded name, place in names_
};

class FileSystem {
public:
    static constexpr int kindCount = 12;

    FileSystem();
    virtual ~FileSystem();

    virtual void listDirectory(const String& folder, Array<String>& names, int kind) = 0;
    virtual void listFiles(const String& folder, const String& extension, Array<String>& names, int kind,
                           bool recursive, bool keepFolder, bool makeRelative, bool skipExpansion) = 0;
    virtual void setupFolders(const String& assetFolderName) = 0;

    static FileSystem* instance() { return instance_; }
    static void install(FileSystem* system, const String& assetFolderName);
    static void destroy();

    // Folders and paths.
    String getDirectory(int kind) const;
    String getFullPath(const String& name, int kind) const;
    void setDirectory(int kind, const String& folder);
    void printDirectories();

    // Opening and closing; null on failure. mode: 0 read, 1 write, 2 append.
    GenericFile* openFile(const String& name, int mode, bool text, int kind, bool ownArchiveHandle);
    GenericFile* openForRead(const String& name, int kind, bool ownArchiveHandle = false);
    GenericFile* openForWrite(const String& name, int kind);
    GenericFile* openForWriteText(const String& name, int kind);
    GenericFile* openForAppendText(const String& name, int kind);
    bool closeFile(GenericFile* file);

    // Reading and writing an open file.
    int getFileSize(GenericFile* file);
    // The most bytes a read of the file can give: its size on disk, or what a
    // member's stored bytes can unpack to, whatever size the member claims.
    // The size to allocate for reading a whole file.
    int getReadableSize(GenericFile* file);
    int readBytes(GenericFile* file, void* buffer, int count);
    bool readPackedData(GenericFile* file, PackedData& data);
    bool writeBytes(GenericFile* file, const void* data, int count);
    bool writeString(GenericFile* file, const String& text);
    bool writePackedData(GenericFile* file, const PackedData& data);
    bool writeInt(GenericFile* file, int32_t value);
    bool writeUnsigned(GenericFile* file, uint32_t value);
    bool writeShort(GenericFile* file, int16_t value);
    bool writeChar(GenericFile* file, char value);
    bool flush(GenericFile* file);
    // Flushes a disk file to the device (fsync).
    bool sync(GenericFile* file);

    // Whole files. The buffer is owned by the caller (delete[]).
    void readWholeFile(const String& name, char*& buffer, int& length, int kind, bool ownArchiveHandle = false);
    bool loadPackedData(const String& name, int kind, PackedData& data);
    bool writeTextFile(const String& name, int kind, const String& text);
    // Safe save: writes name.tmp, keeps the old file as name.bak while the new
    // one is renamed into place; a failure leaves the old contents under the name.
    bool savePackedData(const String& name, int kind, const PackedData& data);
    bool saveBytes(const String& name, int kind, const void* data, int count);

    // Queries and changes.
    bool fileExists(const String& name, int kind);
    int getExpansionKind(const String& name);
    bool getModificationTime(const String& name, int kind, CalendarTime& time);
    bool isNewer(const String& name, const String& otherName, int kind);
    String getFreeNumberedName(const String& prefix, const String& extension, int digitCount, int kind);
    bool removeFile(const String& name, int kind);
    bool renameFile(const String& oldName, const String& newName, int kind);

    // Whether a name given relative to a folder stays inside it.
    static bool isSafeName(const String& name);
    // isSafeName, with a warning line for a refused name.
    static bool checkName(const String& name);
    // The path on disk for a full path, matching each component that does not
    // exist as written against the folder's entries ignoring case. Components
    // from the first one that matches nothing on are kept as written. The
    // installed file system keeps the entries of folders it has matched in
    // while they stay unchanged, so many names in one folder read it once.
    static String resolveCase(const String& path);

    // Path operations.
    static void toForwardSlashes(String& path);
    static void addTrailingSlash(String& path);
    static void removeTrailingSlash(String& path);
    static void normalizeDirectory(String& path);
    static void appendExtension(const String& extension, String& path);
    static String getExtension(const String& path);
    static bool hasExtension(const String& path, const String& extension);
    static void ensureExtension(const String& extension, String& path);
    static bool removeExtension(String& path);
    static void changeExtension(const String& extension, String& path);
    static String makeFileName(const String& folder, const String& name, const String& extension, bool sanitize);
    // Whether makeFileName's cleaning keeps the name as it is. Cleaning drops
    // characters, so two names that differ only in them would share a file:
    // a name that cleaning would change is refused where it enters.
    static bool isCleanFileName(const String& name);
    static String stripPath(const String& path);
    static String getPath(const String& path);
    static String makeRelativePath(const String& folder, const String& path);
    static String prependDirectory(const String& folder, const String& path);

    void printStats();

    // Archives.
    void mountArchives();
    FileInZip* findInArchives(const String& fullPath);
    void findFilesInArchives(const String& folder, const String& extension, Array<String>& names, bool keepFolder);
    void listArchiveFiles(const String& folder, Array<String>& names);
    const Array<ZipArchive*>& getArchives() const { return archives_; }

    CriticalSection* getLock() { return lock_; }
    FolderCache* getFolderCache() { return folderCache_; }

    // Logs, once per name and run, that a listed name hides another spelling of it.
    void reportShadowedName(const String& listed, const String& shadowed);

protected:
    String folders_[kindCount];
    String separator_ = "/";
    LinkedList<GenericFile*> openFiles_;
    Array<ZipArchive*> archives_;
    uint64_t bytesRead_ = 0;
    uint64_t bytesWritten_ = 0;
    uint32_t totalOpens_ = 0;
    uint32_t realOpens_ = 0;
    uint32_t virtualOpens_ = 0;
    CriticalSection* lock_ = nullptr;
    std::unordered_set<std::string> reportedShadows_;
    FolderCache* folderCache_ = nullptr;

    // Every rename of the safe save goes through here, so that a test can make
    // one fail.
    virtual bool renameOnDisk(const String& oldPath, const String& newPath);

private:
    // The language marker of a path becomes the language's folder.
    String translatePath(const String& path) const;
    GenericFile* openOnDisk(const String& path, int mode, const char* modeText);
    // resolveCase, telling whether every component was found on disk.
    static bool resolveCaseOnDisk(const String& path, String& out);
    void closeAllFiles();

    static FileSystem* instance_;
};

// Free functions over the standard library's buffered files.
FILE* fileOpen(const String& path, const char* mode);
bool fileClose(FILE* handle);
int fileRead(FILE* handle, void* buffer, int count);
int writeBytesToFile(FILE* handle, const void* data, int count);
int writeStringToFile(FILE* handle, const String& text);
int getFileLength(FILE* handle);
bool removePath(const String& path);
bool renamePath(const String& oldPath, const String& newPath);
bool getFileModificationTime(const String& path, CalendarTime& time);
bool isLaterTime(const CalendarTime& first, const CalendarTime& second);
void readWholeFileByPath(const String& path, char*& buffer, int& length);
bool stripFileName(String& path);
String getCurrentDirectory();
bool makeDirectories(const String& path, bool withParents);

namespace Math {
int pow(int base, int exponent);
}
