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

namespace {

// A folder and what its entries were read under: the same stamp means the
// same entries.
struct FolderStamp {
    String path;
    bool cached = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};

    void take(const struct stat& info)
    {
        cached = true;
        device = info.st_dev;
        inode = info.st_ino;
        changed = info.st_mtim;
    }

    bool matches(const struct stat& info) const
    {
        return device == info.st_dev && inode == info.st_ino && changed.tv_sec == info.st_mtim.tv_sec &&
               changed.tv_nsec == info.st_mtim.tv_nsec;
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

    // The folder's entry of name. kept is set to whether the folder's
    // entries are now cached, and to the folder's stamp when they are.
    String find(const String& folder, const String& name, FolderStamp* kept = nullptr)
    {
        if (kept)
            kept->cached = false;
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return String();
        std::lock_guard<std::mutex> hold(mutex_);
        auto cached = folders_.find(folder);
        if (cached != folders_.end() && cached->second.isCurrent(info)) {
            if (kept)
                kept->take(info);
            return cached->second.find(name);
        }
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
            if (kept)
                kept->take(info);
        }
        return found;
    }

    // A folder name as written that was resolved before through cached
    // folders, each still as it was then: it resolves the same way, to the
    // last of them. Gives that folder and its entry of name (empty when
    // none); false when this is not known.
    bool findThroughKnownFolder(const String& written, const String& name, String& resolved, String& entry)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto known = resolvedFolders_.find(written);
        if (known == resolvedFolders_.end())
            return false;
        const FolderEntries* last = nullptr;
        for (const FolderStamp& step : known->second) {
            struct stat info;
            auto cached = folders_.find(step.path);
            if (stat(step.path.c_str(), &info) != 0 || !step.matches(info) || cached == folders_.end() ||
                !cached->second.isCurrent(info)) {
                resolvedFolders_.erase(known);
                return false;
            }
            last = &cached->second;
        }
        resolved = known->second.back().path;
        entry = last->find(name);
        return true;
    }

    // Remembers how a folder name as written resolved: the cached folders
    // the walk read, from the first that exists as written to the result.
    void rememberFolder(const String& written, Array<FolderStamp> steps)
    {
        if (steps.empty())
            return;
        std::lock_guard<std::mutex> hold(mutex_);
        if (resolvedFolders_.size() >= maxResolvedFolders)
            resolvedFolders_.clear();
        resolvedFolders_[written] = std::move(steps);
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

    static constexpr size_t maxResolvedFolders = 4096;

    std::mutex mutex_;
    std::unordered_map<std::string, FolderEntries> folders_;
    size_t names_ = 0;
    // Folder names that exist only ignoring case, and the folders read to resolve each.
    std::unordered_map<std::string, Array<FolderStamp>> resolvedFolders_;
};

namespace {

// The entry of folder that equals name, as written when there is one, else
// ignoring case (the smallest in byte order); empty when none does. stamp, if
// given, is filled as FolderCache::find fills it.
String findEntry(const String& folder, const String& name, FolderStamp* stamp)
{
    const String place = folder.empty() ? String(".") : folder;
    if (stamp) {
        stamp->path = place;
        stamp->cached = false;
    }
    FileSystem* installed = FileSystem::instance();
    if (FolderCache* cache = installed ? installed->getFolderCache() : nullptr)
        return cache->find(place, name, stamp);
    struct stat info;
    FolderEntries entries;
    if (stat(place.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !entries.read(place, info))
        return String();
    return entries.find(name);
}

FolderCache* installedFolderCache()
{
    FileSystem* installed = FileSystem::instance();
    return installed ? installed->getFolderCache() : nullptr;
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
    // A file looked for in a folder resolved before needs no new walk, nor a
    // look at the path as written: the unchanged folders of that walk tell
    // whether it exists, since an entry added as written would change one.
    FolderCache* cache = installedFolderCache();
    const size_t lastSlash = path.rfind('/');
    const bool hasLeaf = lastSlash != std::string::npos && lastSlash > 0 && lastSlash + 1 < path.size();
    String written, leaf;
    if (hasLeaf) {
        written = path.substr(0, lastSlash);
        leaf = path.substr(lastSlash + 1);
    }
    if (cache && hasLeaf && leaf != "." && leaf != "..") {
        String folder, entry;
        if (cache->findThroughKnownFolder(written, leaf, folder, entry)) {
            out = joinPath(folder, entry.empty() ? leaf : entry);
            return !entry.empty();
        }
    }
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
    // The cached folders each step read; kept for the folder when every step
    // below the leading folder read one.
    Array<FolderStamp> steps;
    bool rememberable = cache && hasLeaf;
    while (start <= path.size()) {
        size_t slash = path.find_first_of('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        String component = path.substr(start, slash - start);
        if (component.empty()) {
            rememberable = false;
            if (slash < path.size() && !out.empty() && out.back() != '/')
                out += "/";
        } else {
            String next = joinPath(out, component);
            if (matching && component != "." && component != "..") {
                FolderStamp stamp;
                String found = findEntry(out, component, rememberable ? &stamp : nullptr);
                if (rememberable) {
                    rememberable = stamp.cached;
                    steps.push_back(std::move(stamp));
                }
                if (found.empty())
                    matching = false;
                else
                    next = joinPath(out, found);
            } else {
                rememberable = false;
            }
            out = next;
        }
        start = slash + 1;
    }
    // A folder that matched nothing leaves the leaf unread and the walk
    // unremembered; else the last step is the leaf's folder.
    if (rememberable && !steps.empty())
        cache->rememberFolder(written, std::move(steps));
    if (path.back() == '/' && (out.empty() || out.back() != '/'))
        out += "/";
    return matching;
}
