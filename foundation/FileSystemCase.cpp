#include "foundation/FileSystemDetail.h"

#include <dirent.h>

#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace fileDetail;

namespace {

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
// folder changed in the last moments is read afresh every time: time stamps
// move in clock ticks, so a further change within the same tick would not
// show. Once the folder is older than a few ticks, any change moves it.
class FolderCache {
public:
    static constexpr size_t maxNames = 1000000;
    static constexpr int64_t settleNanoseconds = 50 * 1000 * 1000;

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
        if (isSettled(info.st_mtim)) {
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
    static bool isSettled(const timespec& changed)
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const int64_t age = (int64_t(now.tv_sec) - int64_t(changed.tv_sec)) * 1000000000 +
                            (int64_t(now.tv_nsec) - int64_t(changed.tv_nsec));
        return age > settleNanoseconds;
    }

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

}

FolderCache* fileDetail::createFolderCache()
{
    return new FolderCache();
}

void fileDetail::destroyFolderCache(FolderCache* cache)
{
    delete cache;
}

// ---------------------------------------------------------------------------
// Case resolution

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
