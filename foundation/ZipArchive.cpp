#include "foundation/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"

namespace {

// Stored names are at most this long; longer ones are skipped, since a cut
// name could stand for another member.
constexpr int maxMemberName = 511;
// Deflate never packs more than this many bytes into one.
constexpr uint64_t maxDeflateRatio = 1032;
// Lines naming members that differ from another only in case; the rest are counted.
constexpr int maxReportedDuplicates = 10;

// Where the folder part of a stored name ends: after its last "/", not
// counting the "/" a folder entry ends with.
uint16_t folderLengthOf(const char* name, size_t length, bool isFolderEntry)
{
    if (isFolderEntry && length > 0 && name[length - 1] == '/')
        --length;
    while (length > 0 && name[length - 1] != '/')
        --length;
    return uint16_t(length);
}

uint64_t hashOf(const String& text)
{
    return foldedHash(text.data(), text.size());
}

// Archive reads through pread and a few kept windows of the file. The
// directory is read in order and a member's header and bytes lie together,
// so most reads need no call to the system, and a seek throws nothing away.
// A read that goes on where a window ends gets a large window, and so does
// one just below where a window starts (members opened in reverse order),
// the window then ending there; one elsewhere (members opened out of order)
// gets a small one. Opening a member reads its directory record and then its
// bytes, and files are opened in name order, which seldom is the archive's:
// names of several lengths sort into a few interleaved runs, each walking on
// through the archive in both places. A window for each place of each run
// keeps those walks from evicting one another, the least recently used
// making room. A file cut short while open only gives short reads.
struct ArchiveReader {
    static constexpr size_t windowSize = 64 * 1024;
    static constexpr size_t smallWindowSize = 4 * 1024;
    static constexpr int windowCount = 8;
    struct Window {
        uint64_t start = 0;
        size_t length = 0;
        uint64_t lastUse = 0;
        std::unique_ptr<char[]> bytes;  // windowSize bytes, made once: a resize would clear them on every move
    };

    int fd = -1;
    uint64_t size = 0;
    uint64_t position = 0;
    uint64_t clock = 0;
    bool failed = false;
    Window windows[windowCount];
    // The window the last read ended in, as its bytes and the file offsets
    // they cover; none while a window is being refilled.
    const char* lastBytes = nullptr;
    uint64_t lastStart = 0;
    uint64_t lastLength = 0;

    Window* windowAt(uint64_t at)
    {
        for (Window& window : windows)
            if (window.length > 0 && at >= window.start && at - window.start < window.length)
                return &window;
        return nullptr;
    }

    uLong read(char* out, uLong count)
    {
        // The archive library reads a record's fields a byte a call, millions
        // of calls in a large archive's start, nearly all from the window the
        // last read used: those take no more than a copy. That window was the
        // last one used, so its place in the reuse order stands as it is.
        const uint64_t offset = position - lastStart;  // wraps past the length when below the start
        if (count <= 8 && offset < lastLength && count <= lastLength - offset) {
            if (count == 1)
                *out = lastBytes[offset];
            else
                std::memcpy(out, lastBytes + offset, count);
            position += count;
            return count;
        }
        return readThroughWindows(out, count);
    }

    [[gnu::noinline]] uLong readThroughWindows(char* out, uLong count)
    {
        // Any window may be refilled below.
        lastLength = 0;
        uLong done = 0;
        while (done < count) {
            Window* window = windowAt(position);
            if (!window) {
                if (count - done >= windowSize) {
                    const ssize_t got = pread(fd, out + done, count - done, off_t(position));
                    if (got <= 0) {
                        failed = failed || got < 0;
                        break;
                    }
                    done += uLong(got);
                    position += uint64_t(got);
                    continue;
                }
                bool goesOn = false;
                uint64_t below = 0;  // the start of a window just above the read, when one is
                for (const Window& kept : windows) {
                    if (kept.length == 0)
                        continue;
                    goesOn = goesOn || kept.start + kept.length == position;
                    if (position < kept.start && kept.start - position < windowSize)
                        below = kept.start;
                }
                const bool goesBack = !goesOn && below > 0;
                const size_t wanted = goesOn || goesBack ? windowSize : smallWindowSize;
                const uint64_t start = goesBack && below > wanted ? below - wanted : goesBack ? 0 : position;
                window = &windows[0];
                for (Window& kept : windows)
                    if (kept.lastUse < window->lastUse)
                        window = &kept;
                if (!window->bytes)
                    window->bytes.reset(new char[windowSize]);
                const ssize_t got = pread(fd, window->bytes.get(), wanted, off_t(start));
                window->length = got > 0 ? size_t(got) : 0;
                window->start = start;
                if (got <= 0 || window->length <= position - start) {
                    window->length = 0;
                    failed = failed || got < 0;
                    break;
                }
            }
            window->lastUse = ++clock;
            lastBytes = window->bytes.get();
            lastStart = window->start;
            lastLength = window->length;
            const size_t offset = size_t(position - window->start);
            const size_t part = std::min<size_t>(window->length - offset, count - done);
            std::memcpy(out + done, window->bytes.get() + offset, part);
            done += uLong(part);
            position += part;
        }
        return done;
    }
};

voidpf ZCALLBACK openReader(voidpf, const void* filename, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !filename)
        return nullptr;
    const int fd = ::open(static_cast<const char*>(filename), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto* reader = new ArchiveReader();
    reader->fd = fd;
    reader->size = uint64_t(info.st_size);
    return reader;
}

uLong ZCALLBACK readReader(voidpf, voidpf stream, void* buffer, uLong count)
{
    return static_cast<ArchiveReader*>(stream)->read(static_cast<char*>(buffer), count);
}

uLong ZCALLBACK writeReader(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tellReader(voidpf, voidpf stream)
{
    return static_cast<ArchiveReader*>(stream)->position;
}

long ZCALLBACK seekReader(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* reader = static_cast<ArchiveReader*>(stream);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        reader->position = offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
        reader->position += offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_END:
        reader->position = reader->size + offset;
        return 0;
    default:
        return -1;
    }
}

int ZCALLBACK closeReader(voidpf, voidpf stream)
{
    auto* reader = static_cast<ArchiveReader*>(stream);
    const int result = ::close(reader->fd);
    delete reader;
    return result;
}

int ZCALLBACK errorReader(voidpf, voidpf stream)
{
    return static_cast<ArchiveReader*>(stream)->failed ? 1 : 0;
}

unzFile openHandle(const String& path)
{
    zlib_filefunc64_def functions = {openReader, readReader,  writeReader, tellReader,
                                     seekReader, closeReader, errorReader, nullptr};
    return unzOpen2_64(path.c_str(), &functions);
}

}

String FileInZip::getFullPath() const
{
    return archive->getAssetFolder() + "/" + name;
}

String FileInZip::getFolder() const
{
    return archive->getAssetFolder() + "/" + name.substr(0, folderLength);
}

ZipArchive::~ZipArchive()
{
    if (mainHandle_)
        unzClose(mainHandle_);
    if (loaderHandle_)
        unzClose(loaderHandle_);
}

bool ZipArchive::open(const String& path)
{
    FileSystem* fileSystem = FileSystem::instance();
    return open(path, fileSystem ? fileSystem->getDirectory(DirAssets) : String());
}

bool ZipArchive::open(const String& path, const String& assetFolder)
{
    path_ = path;
    assetFolder_ = assetFolder;
    struct stat fileInfo;
    fileSize_ = stat(path.c_str(), &fileInfo) == 0 ? uint64_t(fileInfo.st_size) : 0;
    mainHandle_ = openHandle(path);
    if (!mainHandle_) {
        logWarning("Could not open archive %s\n", path.c_str());
        return false;
    }
    const bool whole = readDirectory();
    buildIndex();
    return whole;
}

bool ZipArchive::readDirectory()
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(mainHandle_, &global) != UNZ_OK) {
        logWarning("Could not read the directory of archive %s\n", path_.c_str());
        return false;
    }
    memberCount_ = global.number_entry;
    if (memberCount_ == 0)
        return true;
    if (unzGoToFirstFile(mainHandle_) != UNZ_OK) {
        logWarning("Could not read the directory of archive %s\n", path_.c_str());
        return false;
    }
    uint64_t count = memberCount_;
    if (count > maxMembers) {
        logWarning("Archive %s claims %llu members; only the first %llu are read\n", path_.c_str(),
                   (unsigned long long)count, (unsigned long long)maxMembers);
        count = maxMembers;
    }
    // Each directory record takes at least 46 bytes, so the archive's size
    // bounds what a lying count can make us reserve.
    members_.reserve(size_t(std::min<uint64_t>(count, fileSize_ / 46 + 1)));

    for (uint64_t i = 0; i < count; ++i) {
        char name[maxMemberName + 1] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(mainHandle_, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
            logWarning("Archive %s is damaged after %d members; those are kept\n", path_.c_str(), members_.count());
            return false;
        }
        name[maxMemberName] = 0;
        unz64_file_pos position{};
        if (info.size_filename > uint64_t(maxMemberName)) {
            logWarning("Skipping a member of archive %s whose name is too long\n", path_.c_str());
        } else if (unzGetFilePos64(mainHandle_, &position) == UNZ_OK) {
            FileInZip member;
            member.name = name;
            member.archive = this;
            member.compressedSize = info.compressed_size;
            member.uncompressedSize = info.uncompressed_size;
            member.position = position;
            member.date = info.tmu_date;
            member.method = uint16_t(info.compression_method);
            member.isFolder = FileSystem::getExtension(member.name).empty() && info.compressed_size == 0;
            member.folderLength = folderLengthOf(member.name.data(), member.name.size(), member.isFolder);
            members_.push_back(std::move(member));
        }
        if (i + 1 < count && unzGoToNextFile(mainHandle_) != UNZ_OK) {
            logWarning("Archive %s is damaged after %d members; those are kept\n", path_.c_str(), members_.count());
            return false;
        }
    }
    return true;
}

void ZipArchive::buildIndex()
{
    byName_.clear();
    byName_.reserve(members_.size());
    for (size_t i = 0; i < members_.size(); ++i)
        byName_.push_back({hashOf(members_[i].name), uint32_t(i)});
    std::sort(byName_.begin(), byName_.end());

    // Of names equal ignoring case the first in the directory stays; the
    // others would only ever read as it. Equal names sit together in the
    // sorted index, so each is compared with its neighbours only.
    Array<IndexEntry> kept;
    kept.reserve(byName_.size());
    int shadowed = 0;
    for (size_t i = 0; i < byName_.size(); ++i) {
        const FileInZip& member = members_[byName_[i].member];
        const FileInZip* same = nullptr;
        for (size_t j = i; j-- > 0 && byName_[j].hash == byName_[i].hash && !same;) {
            const FileInZip& other = members_[byName_[j].member];
            if (equalsNoCase(other.name.data(), other.name.size(), member.name.data(), member.name.size()))
                same = &other;
        }
        if (!same) {
            kept.push_back(byName_[i]);
        } else if (++shadowed <= maxReportedDuplicates) {
            logWarning("%s in archive %s has the name of %s ignoring case; it is not used\n", member.name.c_str(),
                       path_.c_str(), same->name.c_str());
        }
    }
    if (shadowed > maxReportedDuplicates)
        logWarning("Archive %s: %d more members named like others ignoring case are not used\n", path_.c_str(),
                   shadowed - maxReportedDuplicates);
    byName_.swap(kept);

    byFolder_.clear();
    byFolder_.reserve(byName_.size());
    for (const IndexEntry& entry : byName_) {
        const FileInZip& member = members_[entry.member];
        byFolder_.push_back({foldedHash(member.name.data(), member.folderLength), entry.member});
    }
    std::sort(byFolder_.begin(), byFolder_.end());
}

bool ZipArchive::relativeName(const String& fullPath, String& relative) const
{
    const size_t prefix = assetFolder_.size() + 1;
    if (fullPath.size() < prefix || !fullPath.startsWithNoCase(assetFolder_) || fullPath[prefix - 1] != '/')
        return false;
    relative = fullPath.substr(prefix);
    return true;
}

std::pair<const ZipArchive::IndexEntry*, const ZipArchive::IndexEntry*>
ZipArchive::range(const Array<IndexEntry>& index, uint64_t hash)
{
    const IndexEntry* begin = index.data();
    const IndexEntry* end = begin + index.size();
    const IndexEntry* first = std::lower_bound(begin, end, IndexEntry{hash, 0});
    const IndexEntry* last = first;
    while (last != end && last->hash == hash)
        ++last;
    return {first, last};
}

FileInZip* ZipArchive::findFile(const String& fullPath) const
{
    String relative;
    if (!relativeName(fullPath, relative))
        return nullptr;
    auto [first, last] = range(byName_, hashOf(relative));
    for (const IndexEntry* entry = first; entry != last; ++entry) {
        const FileInZip& member = members_[entry->member];
        if (equalsNoCase(member.name.data(), member.name.size(), relative.data(), relative.size()))
            return const_cast<FileInZip*>(&member);
    }
    return nullptr;
}

namespace {

// The folded forms of the names a list already holds.
std::unordered_set<std::string> foldedNames(const Array<String>& names)
{
    std::unordered_set<std::string> folded;
    folded.reserve(names.size());
    for (String name : names) {
        name.toLower();
        folded.insert(std::move(name));
    }
    return folded;
}

bool addOnce(std::unordered_set<std::string>& seen, Array<String>& names, const String& name)
{
    String folded = name;
    folded.toLower();
    if (!seen.insert(std::move(folded)).second)
        return false;
    names.push_back(name);
    return true;
}

}

void ZipArchive::findFiles(const String& folder, const String& extension, Array<String>& names, bool keepFolder) const
{
    String wanted;
    if (!relativeName(folder + "/", wanted))
        return;
    // The archive's own names are unique ignoring case; only names the list
    // held before need checking against.
    const bool checkNames = !names.empty();
    std::unordered_set<std::string> seen = foldedNames(names);
    auto [first, last] = range(byFolder_, hashOf(wanted));
    for (const IndexEntry* entry = first; entry != last; ++entry) {
        const FileInZip& member = members_[entry->member];
        if (member.isFolder || !equalsNoCase(member.name.data(), member.folderLength, wanted.data(), wanted.size()))
            continue;
        if (!FileSystem::hasExtension(member.name, extension))
            continue;
        String name = keepFolder ? member.getFullPath() : String(member.name.substr(member.folderLength));
        if (checkNames)
            addOnce(seen, names, name);
        else
            names.push_back(std::move(name));
    }
}

void ZipArchive::findDirectories(const String& folder, Array<String>& names) const
{
    String wanted;
    if (!relativeName(folder, wanted))
        return;
    std::unordered_set<std::string> seen = foldedNames(names);
    auto [first, last] = range(byFolder_, hashOf(wanted));
    for (const IndexEntry* entry = first; entry != last; ++entry) {
        const FileInZip& member = members_[entry->member];
        if (!member.isFolder || !equalsNoCase(member.name.data(), member.folderLength, wanted.data(), wanted.size()))
            continue;
        String name = member.name.substr(member.folderLength);
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        if (!name.empty())
            addOnce(seen, names, name + "/");
    }
}

unzFile ZipArchive::openMember(FileInZip* member, bool ownHandle, bool loaderThread)
{
    if (!member || member->archive != this)
        return nullptr;
    unzFile handle = nullptr;
    if (ownHandle) {
        handle = openHandle(path_);
    } else if (loaderThread) {
        if (!loaderHandle_)
            loaderHandle_ = openHandle(path_);
        handle = loaderHandle_;
    } else {
        if (!mainHandle_)
            mainHandle_ = openHandle(path_);
        handle = mainHandle_;
    }
    if (!handle) {
        logWarning("Could not open archive %s\n", path_.c_str());
        return nullptr;
    }
    if (unzGoToFilePos64(handle, &member->position) != UNZ_OK || unzOpenCurrentFile(handle) != UNZ_OK) {
        logWarning("Could not open %s in archive %s\n", member->name.c_str(), path_.c_str());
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
    const uint64_t stored = std::min<uint64_t>(member->compressedSize, fileSize_);
    const uint64_t most = member->method == 0 ? stored : stored * maxDeflateRatio;
    return std::min<uint64_t>(member->uncompressedSize, most);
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
