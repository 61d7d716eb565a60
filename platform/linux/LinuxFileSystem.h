#pragma once
// The Linux half of the file system: finds the folders of the directory kinds
// and lists folders on disk (the archive part of each listing is portable).

#include "foundation/FileSystem.h"

class LinuxFileSystem : public FileSystem {
public:
    void listDirectory(const String& folder, Array<String>& names, int kind) override;
    void listFiles(const String& folder, const String& extension, Array<String>& names, int kind, bool recursive,
                   bool keepFolder, bool makeRelative, bool skipExpansion) override;
    void setupFolders(const String& assetFolderName) override;

private:
    void listFilesAt(const String& folder, const String& extension, NameListing& listing, Array<String>& names,
                     int kind, bool recursive, bool keepFolder, bool makeRelative, bool skipExpansion, int depth);
};
