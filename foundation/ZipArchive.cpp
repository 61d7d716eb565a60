#include "foundation/ZipArchive.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"

namespace {

// Stored names are at most this long; longer ones are skipped, since a cut
// name could stand for another member.
constexpr int maxMemberName = 511;
// Deflate never packs more than this many bytes into one.
constexpr uint64_t maxDeflateRatio = 1032;

String folderOf(const String& fullPath, bool isFolderEntry)
{
    String folder = fullPath;
    if (isFolderEntry && !folder.empty() && folder.back() == '/')
        folder.pop_back();
    size_t slash = folder.rfind('/');
    folder.resize(slash == std::string::npos ? 0 : slash);
    folder += "/";
    return folder;
}

}

ZipArchive::~ZipArchive()
{
    if (mainHandle_)
        unzClose(mainHandle_);
    if (loaderHandle_)
        unzClose(loaderHandle_);
    members_.deleteMembers();
}

bool ZipArchive::open(const String& path)
{
    FileSystem* fileSystem = FileSystem::instance();
    return open(path, fileSystem ? fileSystem->getDirectory(DirAssets) : String());
}

bool ZipArchive::open(const String& path, const String& assetFolder)
{
    path_ = path;
    struct stat fileInfo;
    fileSize_ = stat(path.c_str(), &fileInfo) == 0 ? uint64_t(fileInfo.st_size) : 0;
    mainHandle_ = unzOpen64(path.c_str());
    if (!mainHandle_) {
        logWarning("Could not open archive %s\n", path.c_str());
        return false;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(mainHandle_, &global) != UNZ_OK) {
        logWarning("Could not read the directory of archive %s\n", path.c_str());
        return false;
    }
    memberCount_ = global.number_entry;
    if (memberCount_ == 0)
        return true;
    if (unzGoToFirstFile(mainHandle_) != UNZ_OK) {
        logWarning("Could not read the directory of archive %s\n", path.c_str());
        return false;
    }

    for (uint64_t i = 0; i < memberCount_; ++i) {
        char name[maxMemberName + 1] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(mainHandle_, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
            logWarning("Archive %s is damaged after %d members; those are kept\n", path.c_str(), int(members_.size()));
            return false;
        }
        name[maxMemberName] = 0;
        unz64_file_pos position{};
        if (info.size_filename > uint64_t(maxMemberName)) {
            logWarning("Skipping a member of archive %s whose name is too long\n", path.c_str());
        } else if (unzGetFilePos64(mainHandle_, &position) == UNZ_OK) {
            auto* member = new FileInZip();
            member->fullPath = assetFolder + "/" + name;
            member->info = info;
            member->position = position;
            member->archive = this;
            member->isFolder = FileSystem::getExtension(member->fullPath).empty() && info.compressed_size == 0;
            member->folder = folderOf(member->fullPath, member->isFolder);
            member->folderHash = nameHash(member->folder);
            members_.insert({nameHash(member->fullPath), member});
        }
        if (i + 1 < memberCount_ && unzGoToNextFile(mainHandle_) != UNZ_OK) {
            logWarning("Archive %s is damaged after %d members; those are kept\n", path.c_str(), int(members_.size()));
            return false;
        }
    }
    return true;
}

FileInZip* ZipArchive::findFile(const String& fullPath) const
{
    auto range = members_.equal_range(nameHash(fullPath));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->fullPath.compareNoCase(fullPath) == 0)
            return it->second;
    return nullptr;
}

void ZipArchive::findFiles(const String& folder, const String& extension, Array<String>& names,
                           bool keepFolder) const
{
    String wanted = folder + "/";
    uint32_t wantedHash = nameHash(wanted);
    for (const auto& entry : members_) {
        const FileInZip* member = entry.second;
        if (member->isFolder || member->folderHash != wantedHash)
            continue;
        if (member->folder.compareNoCase(wanted) != 0 || !FileSystem::hasExtension(member->fullPath, extension))
            continue;
        names.push_backUnique(keepFolder ? member->fullPath : FileSystem::stripPath(member->fullPath));
    }
}

void ZipArchive::findDirectories(const String& folder, Array<String>& names) const
{
    uint32_t wantedHash = nameHash(folder);
    for (const auto& entry : members_) {
        const FileInZip* member = entry.second;
        if (!member->isFolder || member->folderHash != wantedHash || member->folder.compareNoCase(folder) != 0)
            continue;
        String name = member->fullPath;
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        name = FileSystem::stripPath(name);
        if (!name.empty())
            names.push_backUnique(name + "/");
    }
}

unzFile ZipArchive::openMember(FileInZip* member, bool ownHandle, bool loaderThread)
{
    if (!member || member->archive != this)
        return nullptr;
    unzFile handle = nullptr;
    if (ownHandle) {
        handle = unzOpen64(path_.c_str());
    } else if (loaderThread) {
        if (!loaderHandle_)
            loaderHandle_ = unzOpen64(path_.c_str());
        handle = loaderHandle_;
    } else {
        if (!mainHandle_)
            mainHandle_ = unzOpen64(path_.c_str());
        handle = mainHandle_;
    }
    if (!handle) {
        logWarning("Could not open archive %s\n", path_.c_str());
        return nullptr;
    }
    if (unzGoToFilePos64(handle, &member->position) != UNZ_OK || unzOpenCurrentFile(handle) != UNZ_OK) {
        logWarning("Could not open %s in archive %s\n", member->fullPath.c_str(), path_.c_str());
        if (ownHandle)
            unzClose(handle);
        return nullptr;
    }
    return handle;
}

uint64_t ZipArchive::getReadableSize(const FileInZip* member) const
{
    if (!member)
        return 0;
    const uint64_t stored = std::min<uint64_t>(member->info.compressed_size, fileSize_);
    const uint64_t most = member->info.compression_method == 0 ? stored : stored * maxDeflateRatio;
    return std::min<uint64_t>(member->info.uncompressed_size, most);
}

int ZipArchive::readMember(unzFile handle, void* buffer, int count)
{
    if (!handle || !buffer || count <= 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int total = 0;
    while (total < count) {
        int got = unzReadCurrentFile(handle, out + total, unsigned(count - total));
        if (got <= 0) {
            if (got < 0)
                logWarning("Could not read an archive member (error %d)\n", got);
            break;
        }
        total += got;
    }
    return total;
}

bool ZipArchive::closeMember(unzFile handle, bool ownsHandle)
{
    if (!handle)
        return true;
    const bool intact = unzCloseCurrentFile(handle) != UNZ_CRCERROR;
    if (ownsHandle)
        unzClose(handle);
    return intact;
}
