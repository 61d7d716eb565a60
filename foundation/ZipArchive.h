#pragma once
// A ZIP archive mounted under the asset folder: each member is seen as a file
// at the asset folder, "/", and its stored name. Members are found by a hash
// of their full path and remember their place in the archive's directory, so
// opening one needs no search.

#include <cstdint>

#include <minizip/unzip.h>

#include "foundation/Containers.h"
#include "foundation/LocSystem.h"
#include "foundation/String.h"

class ZipArchive;

// One member of an archive; owned by its archive.
class FileInZip {
public:
    String fullPath;         // asset folder + "/" + the stored name
    String folder;           // the folder holding it, ending with "/"
    uint32_t folderHash = 0;
    unz_file_info64 info{};  // the directory record as minizip gives it
    unz64_file_pos position{};
    ZipArchive* archive = nullptr;
    bool isFolder = false;
};

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the archive and records every member under the installed file
    // system's asset folder. An archive that cannot be opened logs a line and
    // has no members; one whose directory is damaged part way (its count
    // lies, a record is cut) keeps the members before the damage, says so in
    // its line, and gives false.
    bool open(const String& path);
    bool open(const String& path, const String& assetFolder);

    // The member whose full path equals the given one, ignoring case.
    FileInZip* findFile(const String& fullPath) const;
    // Files (not folders) directly in the folder with the extension, both
    // compared ignoring case; full paths with keepFolder, else file names.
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
    uint64_t getMemberCount() const { return memberCount_; }
    int getRecordedCount() const { return int(members_.size()); }

private:
    String path_;
    unzFile mainHandle_ = nullptr;
    unzFile loaderHandle_ = nullptr;
    uint64_t memberCount_ = 0;
    uint64_t fileSize_ = 0;
    AssociativeMap<uint32_t, FileInZip*> members_;
};
