#pragma once
// A ZIP archive mounted under the asset folder: each member is seen as a file
// at the asset folder, "/", and its stored name. Members are found through a
// 64-bit hash of their names and of their folders, both ignoring case, and
// remember their place in the archive's directory, so opening one needs no
// search. An archive holds at most maxMembers members, each kept small.

#include <cstdint>

#include <minizip/unzip.h>

#include "foundation/Containers.h"
#include "foundation/LocSystem.h"
#include "foundation/String.h"

class ZipArchive;

// One member of an archive; owned by its archive.
class FileInZip {
public:
    String name;  // the stored name, as written ("Database/core.gdb")
    ZipArchive* archive = nullptr;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    unz64_file_pos position{};
    tm_unz date{};
    uint16_t method = 0;        // 0 stored, else packed
    uint16_t folderLength = 0;  // bytes of the name up to its last "/" (kept)
    bool isFolder = false;

    // The asset folder + "/" + the stored name.
    String getFullPath() const;
    // The folder holding it, under the asset folder, ending with "/".
    String getFolder() const;
};

class ZipArchive {
public:
    // More members than any real mod holds; a directory that claims more is
    // read up to here, with a line.
    static constexpr uint64_t maxMembers = 250000;

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the archive and records every member under the installed file
    // system's asset folder. An archive that cannot be opened logs a line and
    // has no members; one whose directory is damaged part way (its count
    // lies, a record is cut) keeps the members before the damage, says so in
    // its line, and gives false. Of members whose names differ only in case
    // the first is kept and each other one logs a line.
    bool open(const String& path);
    bool open(const String& path, const String& assetFolder);

    // The member whose full path equals the given one, ignoring case.
    FileInZip* findFile(const String& fullPath) const;
    // Files (not folders) directly in the folder with the extension, both
    // compared ignoring case; full paths with keepFolder, else file names.
    // A name already in names (ignoring case) is not added again.
    void findFiles(const String& folder, const String& extension, Array<String>& names, bool keepFolder) const;
    // Folder members directly in the folder, each as its last component + "/".
    void findDirectories(const String& folder, Array<String>& names) const;

    // A reading handle positioned on the member, opened for reading: a new
    // handle when ownHandle is set, else the shared handle of the calling
    // thread (the loader thread has its own). Null on failure.
    unzFile openMember(FileInZip* member, bool ownHandle, bool loaderThread);
    // The most bytes the member can unpack to: what it claims, but never more
    // than its stored bytes (which the archive's own size bounds) can hold.
    uint64_t getReadableSize(const FileInZip* member) const;
    // Reads up to count bytes of the open member; the number read.
    static int readMember(unzFile handle, void* buffer, int count);
    // Closes the member, and the handle too when it belongs to that file.
    // False when the member was read to its end and failed its checksum.
    static bool closeMember(unzFile handle, bool ownsHandle);

    const String& getPath() const { return path_; }
    const String& getAssetFolder() const { return assetFolder_; }
    uint64_t getMemberCount() const { return memberCount_; }
    int getRecordedCount() const { return int(byName_.size()); }

private:
    // A hash and the member it belongs to; kept sorted by hash.
    struct IndexEntry {
        uint64_t hash;
        uint32_t member;
        bool operator<(const IndexEntry& other) const
        {
            return hash != other.hash ? hash < other.hash : member < other.member;
        }
    };

    bool readDirectory();
    void buildIndex();
    // The part of a full path below the asset folder, or false when the path
    // is not under it.
    bool relativeName(const String& fullPath, String& relative) const;
    // The members filed under the hash, as a range of the index.
    static std::pair<const IndexEntry*, const IndexEntry*> range(const Array<IndexEntry>& index, uint64_t hash);

    String path_;
    String assetFolder_;
    unzFile mainHandle_ = nullptr;
    unzFile loaderHandle_ = nullptr;
    uint64_t memberCount_ = 0;
    uint64_t fileSize_ = 0;
    Array<FileInZip> members_;    // never grows after open, so pointers stay valid
    Array<IndexEntry> byName_;    // folded hash of the stored name
    Array<IndexEntry> byFolder_;  // folded hash of the stored folder
};
