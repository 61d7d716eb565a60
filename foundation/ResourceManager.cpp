#include "foundation/ResourceManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "foundation/CommandSystem.h"
#include "foundation/CriticalSection.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/MemorySystem.h"
#include "foundation/ZipArchive.h"
#include "platform/PlatformSystem.h"
#include "render/GraphicsSystem.h"

ResourceManager* ResourceManager::instance_ = nullptr;

namespace {

// Larger files are refused rather than read whole into memory.
constexpr int maxResourceFileSize = 512 * 1024 * 1024;

uint64_t noMemoryFigure()
{
    return 0;
}

void pause(int ms)
{
    if (PlatformSystem* platform = PlatformSystem::instance())
        platform->sleep(ms);
    else if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool onLoaderThread()
{
    PlatformSystem* platform = PlatformSystem::instance();
    return platform && platform->isLoaderThread();
}

void removeAll(LinkedList<int>& list, int value)
{
    list.remove_if([value](int x) { return x == value; });
}

// Generations are numbered across every manager of the process, so that a
// number kept from a manager that has gone never names a record of the next.
std::atomic<uint64_t> lastGeneration{0};

}

// ---------------------------------------------------------------------------
// Resource

Resource::~Resource()
{
    freeData(data_);
}

void Resource::printInfo(const ResourceHandle& /*handle*/)
{
    logPrint("This type doesn't support printInfo yet (ask a programmer if really needed)\n");
}

void Resource::setKeepData(bool keep)
{
    keepData_ = keep;
    if (!keep) {
        freeData(data_);
        data_ = nullptr;
        dataSize_ = 0;
    }
}

void Resource::adoptData(char* data, int size)
{
    if (data_ != data)
        freeData(data_);
    data_ = data;
    dataSize_ = data ? size : 0;
}

char* Resource::allocateData(int size, int memoryCategory)
{
    if (size <= 0)
        return nullptr;
    // One zero byte past the end, so that a reader that runs to a terminator stops.
    void* data = MemorySystem::allocate(size_t(size) + 1, MemoryCategory(memoryCategory));
    if (data)
        std::memset(data, 0, size_t(size) + 1);
    return static_cast<char*>(data);
}

void Resource::freeData(char* data)
{
    MemorySystem::free(data);
}

TextResource* TextResource::createFromString(const String& text)
{
    auto* resource = new TextResource();
    if (!text.empty()) {
        int size = text.length() + 1;
        if (char* data = allocateData(size, 1)) {
            std::memcpy(data, text.data(), size_t(text.length()));
            data[text.length()] = 0;
            resource->adoptData(data, size);
        }
    }
    return resource;
}

// ---------------------------------------------------------------------------
// ResourceHandle

ResourceHandle::ResourceHandle(const ResourceHandle& other)
{
    loadResource(other);
}

ResourceHandle::ResourceHandle(ResourceHandle&& other) noexcept : index_(other.index_)
{
    other.index_ = -1;
}

ResourceHandle& ResourceHandle::operator=(const ResourceHandle& other)
{
    if (this != &other)
        loadResource(other);
    return *this;
}

ResourceHandle& ResourceHandle::operator=(ResourceHandle&& other) noexcept
{
    if (this != &other) {
        release();
        index_ = other.index_;
        other.index_ = -1;
    }
    return *this;
}

void ResourceHandle::loadResource(const String& fileName, int parameter)
{
    if (ResourceManager* manager = ResourceManager::instance())
        manager->acquireResource(fileName, *this, parameter);
    else
        index_ = -1;
}

void ResourceHandle::loadResource(const ResourceHandle& other)
{
    ResourceManager* manager = ResourceManager::instance();
    int previous = index_;
    // The new reference is taken before the old one goes, so that sharing
    // the record one already holds never drops it to 0.
    if (manager && other.index_ >= 0)
        manager->addReference(other);
    index_ = manager ? other.index_ : -1;
    if (manager && previous >= 0)
        manager->releaseIndex(previous);
}

void ResourceHandle::release()
{
    if (index_ >= 0)
        if (ResourceManager* manager = ResourceManager::instance())
            manager->releaseIndex(index_);
    index_ = -1;
}

Resource* ResourceHandle::getResource() const
{
    ResourceManager* manager = ResourceManager::instance();
    return manager ? manager->getResourceByIndex(index_) : nullptr;
}

bool ResourceHandle::isLoaded() const
{
    ResourceManager* manager = ResourceManager::instance();
    return manager && manager->isLoaded(*this);
}

// ---------------------------------------------------------------------------
// Singleton and set-up

ResourceManager::ResourceManager() : memoryUseQuery_(noMemoryFigure), changeSerial_(++lastGeneration)
{
}

ResourceManager::~ResourceManager()
{
    for (ResourceData& record : records_) {
        delete record.resource;
        record.resource = nullptr;
    }
    delete lock_;
}

void ResourceManager::create()
{
    if (!instance_)
        instance_ = new ResourceManager();
}

void ResourceManager::destroy()
{
    ResourceManager* manager = instance_;
    if (!manager)
        return;
    // The loader thread uses the manager: it must end first.
    manager->stopLoaderThread();
    // Handles dropped by resources being deleted find no manager.
    instance_ = nullptr;
    delete manager;
}

void ResourceManager::init()
{
    if (threadStarted_)
        return;
    if (!lock_)
        lock_ = CriticalSection::create();

    printFilesWaitingOn_.bind("d_printFilesWaitingOn", "0");
    if (CommandSystem* commands = CommandSystem::instance()) {
        commands->addCommand("reloadExtension", reloadExtensionCommand, "s", "extension",
                             "Reloads all resources with this extension");
        commands->addCommand("printResourceInfo", printResourceInfoCommand, "s", "resourceName",
                             "Prints out the info for the named resource");
    }
    addFileProcessor("txt", loadText, makeTextPlaceholder, 1, true, "", true, nullptr);

    PlatformSystem* platform = PlatformSystem::instance();
    threadStarted_ = true;
    if (!platform || !platform->createThread(loaderThreadMain, nullptr, this)) {
        threadStarted_ = false;
        PlatformSystem::criticalError("Failed to start the resource loader thread!");
    }
    // Until the thread has recorded itself the file system cannot tell it
    // from the main thread.
    while (!threadReady_)
        pause(0);
}

void ResourceManager::addFileProcessor(const String& extension, ResourceLoadFunction loadFunction,
                                       ResourcePlaceholderFunction placeholderFunction, int memoryCategory,
                                       bool readsFile, const String& alternativeExtension, bool reloadable,
                                       ResourceDependencyFunction dependencyFunction)
{
    if (!loadFunction) {
        logError("File processor for %s has no load function\n", extension.c_str());
        return;
    }
    FileProcessorInfo info;
    info.loadFunction = loadFunction;
    info.placeholderFunction = placeholderFunction;
    info.dependencyFunction = dependencyFunction;
    info.memoryCategory = memoryCategory;
    info.alternativeExtension = alternativeExtension;
    info.readsFile = readsFile;
    info.reloadable = reloadable;
    CriticalSectionLock hold(lock_);
    processors_.emplace(extension, info);
}

bool ResourceManager::findProcessor(const String& extension, FileProcessorInfo& processor)
{
    CriticalSectionLock hold(lock_);
    auto it = processors_.find(extension);
    if (it == processors_.end())
        return false;
    processor = it->second;
    return true;
}

void ResourceManager::stopLoaderThread()
{
    if (!threadStarted_)
        return;
    stopRequested_ = true;
    if (running_) {
        // A load under way may need the GL context to finish.
        const int contextHolds = releaseGraphicsContextForLoader();
        while (running_)
            pause(0);
        reacquireGraphicsContext(contextHolds);
    }
    // A cleared running flag is not the end of the thread: its exit path
    // (thread-local clean-up) may still run while shut-down frees what it
    // touches, so nothing goes on until it is joined.
    if (loaderJoined_)
        return;
    loaderJoined_ = true;
    PlatformSystem* platform = PlatformSystem::instance();
    if (!platform || !platform->joinThread(loaderThread_))
        logWarning("The resource loader thread could not be joined\n");
}

// ---------------------------------------------------------------------------
// Records

void ResourceManager::acquireResource(const String& fileName, ResourceHandle& handle, int parameter)
{
    if (fileName.empty()) {
        handle.release();
        return;
    }
    CriticalSectionLock hold(lock_);
    const uint64_t key = nameKey(fileName);
    // The lowest live record of the name: one released before it loaded
    // leaves a newer record of the same name beside it until it is freed.
    int found = -1;
    const auto named = byName_.equal_range(key);
    for (auto it = named.first; it != named.second; ++it) {
        const ResourceData& record = records_[it->second];
        if ((found == -1 || it->second < found) && !record.free && (record.loaded || record.refCount >= 1) &&
            record.name.compareNoCase(fileName) == 0)
            found = it->second;
    }
    if (found == -1) {
        if (!freeSlots_.empty()) {
            found = freeSlots_.front();
            freeSlots_.pop_front();
        } else {
            found = int(records_.size());
            records_.emplace_back();
        }
        clearRecord(found);
        ResourceData& record = records_[found];
        record.name = fileName;
        record.nameHash = nameHash(fileName);
        record.refCount = 1;
        byName_.emplace(key, found);
        record.index = found;
        record.parameter = parameter;
        loadQueue_.push_back(found);
    } else if (++records_[found].refCount == 1) {
        removeAll(unloadQueue_, found);
    }
    int previous = handle.index_;
    handle.index_ = found;
    if (previous >= 0)
        releaseIndex(previous);
}

void ResourceManager::releaseResource(ResourceHandle& handle)
{
    releaseIndex(handle.index_);
    handle.index_ = -1;
}

void ResourceManager::releaseIndex(int index)
{
    CriticalSectionLock hold(lock_);
    if (!validIndex(index))
        return;
    ResourceData& record = records_[index];
    // A count that went below 0 would let a later acquire leave the record
    // queued for unloading while it is in use.
    if (record.free || record.refCount <= 0)
        return;
    if (--record.refCount <= 0)
        unloadQueue_.push_back(index);
}

void ResourceManager::addReference(const ResourceHandle& handle)
{
    CriticalSectionLock hold(lock_);
    if (!validIndex(handle.index_) || records_[handle.index_].free)
        return;
    if (++records_[handle.index_].refCount == 1)
        removeAll(unloadQueue_, handle.index_);
}

void ResourceManager::freeRecord(int index)
{
    ResourceData& record = records_[index];
    if (record.free)
        return;
    clearRecord(index);
    records_[index].free = true;
    freeSlots_.push_back(index);
}

uint64_t ResourceManager::nameKey(const String& name)
{
    // Names compare as C strings: nothing after a zero byte counts.
    return foldedHash(name.c_str(), std::strlen(name.c_str()));
}

void ResourceManager::clearRecord(int index)
{
    ResourceData& record = records_[index];
    if (!record.name.empty()) {
        const auto named = byName_.equal_range(nameKey(record.name));
        for (auto it = named.first; it != named.second; ++it)
            if (it->second == index) {
                byName_.erase(it);
                break;
            }
    }
    record = ResourceData();
    record.index = index;
    markChanged(record);
}

void ResourceManager::markChanged(ResourceData& record)
{
    record.generation = ++lastGeneration;
    changeSerial_.store(record.generation, std::memory_order_release);
}

uint64_t ResourceManager::getGeneration(int index)
{
    CriticalSectionLock hold(lock_);
    return validIndex(index) ? records_[index].generation : 0;
}

bool ResourceManager::isLoaded(const ResourceHandle& handle, bool /*takeLock*/)
{
    if (handle.index_ < 0)
        return false;
    CriticalSectionLock hold(lock_);
    return validIndex(handle.index_) && records_[handle.index_].loaded;
}

Resource* ResourceManager::getResource(const ResourceHandle& handle)
{
    return getResourceByIndex(handle.index_);
}

Resource* ResourceManager::getResourceByIndex(int index)
{
    if (index < 0)
        return nullptr;
    bool loaded = false;
    {
        CriticalSectionLock hold(lock_);
        if (!validIndex(index))
            return nullptr;
        const ResourceData& record = records_[index];
        loaded = record.loaded;
        // The common answer, asked many times a frame and a tick: loaded and
        // present, with nothing to report, so one lock and no copy of the name.
        if (loaded && !record.missing)
            return record.resource;
    }
    if (!loaded && !waitUntilLoaded(index))
        return nullptr;

    Resource* resource = nullptr;
    bool missing = false;
    String name;
    {
        CriticalSectionLock hold(lock_);
        const ResourceData& record = records_[index];
        resource = record.resource;
        missing = record.missing;
        name = record.name;
    }
    if (missing)
        PlatformSystem::criticalError(formatString("Critical file %s not found!", name.c_str()));
    if (!loaded && printFilesWaitingOn_.getInt() != 0 && !FileSystem::hasExtension(name, "sdr"))
        logPrint("Waited on %s\n", name.c_str());
    return resource;
}

Resource* ResourceManager::getLoadedResource(int index)
{
    if (index < 0)
        return nullptr;
    CriticalSectionLock hold(lock_);
    if (!validIndex(index) || !records_[index].loaded)
        return nullptr;
    return records_[index].resource;
}

bool ResourceManager::waitForResource(const ResourceHandle& handle, double maxSeconds)
{
    return handle.index_ >= 0 && (isLoaded(handle) || waitUntilLoaded(handle.index_, maxSeconds));
}

bool ResourceManager::waitUntilLoaded(int index, double maxSeconds)
{
    // Only the loader thread loads: it would wait for itself forever.
    if (onLoaderThread()) {
        logError("%s was asked for on the loader thread before it was loaded\n", getResourceNameByIndex(index).c_str());
        return false;
    }
    const int contextHolds = releaseGraphicsContextForLoader();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    bool loaded = false;
    String neverLoads;
    for (;;) {
        {
            CriticalSectionLock hold(lock_);
            if (!validIndex(index))
                break;
            const ResourceData& record = records_[index];
            if (record.loaded) {
                loaded = true;
                break;
            }
            // Nothing will ever load these: do not wait for them.
            if (record.free || record.refCount < 1 || stopRequested_ || !isLoaderRunning()) {
                neverLoads = record.name;
                break;
            }
            waitingFor_ = index;
        }
        if (maxSeconds >= 0.0 && std::chrono::steady_clock::now() >= deadline)
            break;
        pause(0);
    }
    reacquireGraphicsContext(contextHolds);
    if (!loaded && !neverLoads.empty())
        logError("Gave up waiting for %s: the loader will not load it\n", neverLoads.c_str());
    return loaded;
}

int ResourceManager::releaseGraphicsContextForLoader()
{
    // The loader may need the GL context to build what it loads. The lock is
    // recursive: while one hold is left, a load function that takes the
    // context waits for a thread that is waiting for it.
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!graphics)
        return 0;
    int holds = 0;
    if (graphics->ownsContext()) {
        // Read while this thread holds the lock that guards it.
        holds = graphics->getContextHolds();
        for (int i = 0; i < holds; ++i)
            graphics->releaseContext();
    }
    // The drawing thread keeps the context current without a hold: the
    // loader could not take it while this thread waits.
    graphics->handOverContext(false);
    return holds;
}

void ResourceManager::reacquireGraphicsContext(int holds)
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    for (int i = 0; graphics && i < holds; ++i)
        graphics->acquireContext(false);
}

String ResourceManager::getResourceName(const ResourceHandle& handle)
{
    return getResourceNameByIndex(handle.index_);
}

String ResourceManager::getResourceNameByIndex(int index)
{
    String name;
    getResourceNameByIndex(index, name);
    return name;
}

bool ResourceManager::getResourceNameByIndex(int index, String& name)
{
    CriticalSectionLock hold(lock_);
    if (!validIndex(index)) {
        name.clear();
        return false;
    }
    name = records_[index].name;
    return true;
}

String ResourceManager::getNameOfResource(const Resource* resource)
{
    if (!resource)
        return String();
    CriticalSectionLock hold(lock_);
    return validIndex(resource->index_) ? records_[resource->index_].name : String();
}

int ResourceManager::getRecordCount()
{
    CriticalSectionLock hold(lock_);
    return int(records_.size());
}

bool ResourceManager::recordHasExtension(int index, const String& extension)
{
    CriticalSectionLock hold(lock_);
    return validIndex(index) && records_[index].loaded &&
           FileSystem::getExtension(records_[index].name).compareNoCase(extension) == 0;
}

void ResourceManager::waitForLoadQueue()
{
    int contextHolds = -1;  // given up on the first pass that has to wait
    for (;;) {
        {
            CriticalSectionLock hold(lock_);
            if ((loadQueue_.empty() && loadsInFlight_ == 0) || stopRequested_ || !isLoaderRunning())
                break;
        }
        if (contextHolds < 0)
            contextHolds = releaseGraphicsContextForLoader();
        pause(0);
    }
    reacquireGraphicsContext(contextHolds);
}

bool ResourceManager::getRecord(int index, ResourceData& copy)
{
    CriticalSectionLock hold(lock_);
    if (!validIndex(index))
        return false;
    copy = records_[index];
    return true;
}

Array<int> ResourceManager::getUnloadQueue()
{
    CriticalSectionLock hold(lock_);
    return Array<int>(unloadQueue_.begin(), unloadQueue_.end());
}

int ResourceManager::getWaitingFor()
{
    CriticalSectionLock hold(lock_);
    return waitingFor_;
}

void ResourceManager::setMemoryUseQuery(MemoryUseQuery query)
{
    memoryUseQuery_ = query ? query : noMemoryFigure;
}

bool ResourceManager::isOverMemoryLimit() const
{
    uint64_t limit = memoryLimit_;
    return limit > 0 && memoryUseQuery_.load()() > limit;
}

// ---------------------------------------------------------------------------
// Reloading and information

void ResourceManager::reloadExtension(const String& extension, bool force, int subType)
{
    if (!force) {
        FileProcessorInfo processor;
        if (!findProcessor(extension, processor) || !processor.reloadable) {
            logPrint("Can't reload extension %s through this method!\n", extension.c_str());
            return;
        }
    }
    Array<Resource*> doomed;
    {
        CriticalSectionLock hold(lock_);
        Array<int> reloaded;
        for (int i = 0; i < int(records_.size()); ++i) {
            ResourceData& record = records_[i];
            if (record.free || !record.loaded || FileSystem::getExtension(record.name).compareNoCase(extension) != 0)
                continue;
            if (subType != -1 && (!record.resource || record.resource->getSubType() != subType))
                continue;
            doomed.push_back(record.resource);
            record.resource = nullptr;
            record.loaded = false;
            record.missing = false;
            markChanged(record);
            reloaded.push_back(i);
        }
        // Ahead of everything queued, in record order.
        for (auto it = reloaded.rbegin(); it != reloaded.rend(); ++it)
            loadQueue_.push_front(*it);
    }
    // Nothing points at them any more, so they go without the lock.
    doomed.deleteMembers();
}

void ResourceManager::printResourceInfo(const String& fileName)
{
    FileSystem* files = FileSystem::instance();
    if (fileName.empty() || !files || !files->fileExists(fileName, DirAssets)) {
        logPrint("%s file doesn't exist\n", fileName.c_str());
        return;
    }
    ResourceHandle handle;
    acquireResource(fileName, handle, 0);
    if (!isLoaded(handle) && !waitUntilLoaded(handle.index_))
        return;
    Resource* resource = nullptr;
    {
        CriticalSectionLock hold(lock_);
        // A file no processor reads is missing; a typed line must not end
        // the program, and the loader has already said it could not load it.
        if (!records_[handle.index_].missing)
            resource = records_[handle.index_].resource;
    }
    if (resource)
        resource->printInfo(handle);
}

void ResourceManager::reloadExtensionCommand(const Array<String>& args)
{
    if (instance_ && !args.empty())
        instance_->reloadExtension(args[0], false, -1);
}

void ResourceManager::printResourceInfoCommand(const Array<String>& args)
{
    if (instance_ && !args.empty())
        instance_->printResourceInfo(args[0]);
}

Resource* ResourceManager::loadText(const String& /*fileName*/, char* /*data*/, int /*size*/, int /*parameter*/)
{
    // The manager hands the file buffer over as the resource's data.
    return new TextResource();
}

Resource* ResourceManager::makeTextPlaceholder(const String& /*fileName*/)
{
    return new TextResource();
}

// ---------------------------------------------------------------------------
// The loader thread

void ResourceManager::loaderThreadMain(void* argument)
{
    static_cast<ResourceManager*>(argument)->runLoader();
}

void ResourceManager::runLoader()
{
    if (PlatformSystem* platform = PlatformSystem::instance()) {
        platform->setLoaderThread();
        loaderThread_ = platform->getCurrentThreadId();
    }
    threadReady_ = true;
    for (;;) {
        bool stopping = stopRequested_;
        bool loaded = loadNext();
        bool unloaded = unloadNext();
        if (stopping && !unloaded)
            break;
        if (!stopRequested_)
            pause(loaded || unloaded ? 0 : 10);
    }
    // The caller may delete the manager as soon as this is seen, so nothing
    // follows it; returning ends the thread.
    running_ = false;
}

int ResourceManager::chooseNextToLoad()
{
    int waited = -1;
    String name;
    int parameter = 0;
    {
        CriticalSectionLock hold(lock_);
        if (!validIndex(waitingFor_))
            waitingFor_ = -1;
        if (waitingFor_ == -1) {
            if (loadQueue_.empty())
                return -1;
            int index = loadQueue_.front();
            loadQueue_.pop_front();
            ++loadsInFlight_;
            return index;
        }
        waited = waitingFor_;
        name = records_[waited].name;
        parameter = records_[waited].parameter;
    }

    // The dependency function runs without the lock, like every processor function.
    int dependency = -1;
    FileProcessorInfo processor;
    if (findProcessor(FileSystem::getExtension(name), processor) && processor.dependencyFunction)
        dependency = processor.dependencyFunction(name, parameter);

    CriticalSectionLock hold(lock_);
    // A dependency that is loaded or will never load would be chosen again
    // on every pass: take the waited-for record instead.
    if (dependency != waited && validIndex(dependency)) {
        const ResourceData& record = records_[dependency];
        if (!record.free && !record.loaded && record.refCount >= 1) {
            ++loadsInFlight_;
            return dependency;
        }
    }
    if (waitingFor_ == waited)
        waitingFor_ = -1;
    ++loadsInFlight_;
    return waited;
}

bool ResourceManager::loadNext()
{
    int index = chooseNextToLoad();
    if (index < 0)
        return false;
    struct Landed {
        ResourceManager& manager;
        ~Landed()
        {
            CriticalSectionLock hold(manager.lock_);
            --manager.loadsInFlight_;
        }
    } landed{*this};
    String name;
    int parameter = 0;
    {
        CriticalSectionLock hold(lock_);
        if (!validIndex(index))
            return true;
        ResourceData& record = records_[index];
        if (record.free || record.loaded)
            return true;
        if (record.refCount < 1) {
            // Released before it was loaded: nothing can reach it any more.
            freeRecord(index);
            removeAll(unloadQueue_, index);
            return true;
        }
        if (stopRequested_)
            return true;
        name = record.name;
        parameter = record.parameter;
    }
    loadRecord(index, name, parameter);
    return true;
}

bool ResourceManager::readAssetFile(const String& name, int category, char*& buffer, int& size)
{
    buffer = nullptr;
    size = 0;
    FileSystem* files = FileSystem::instance();
    if (!files)
        return false;
    // Held across the whole read, so that no other reader moves the file between steps.
    CriticalSectionLock hold(files->getLock());
    GenericFile* file = files->openForRead(name, DirAssets);
    if (!file)
        return false;
    int length = files->getFileSize(file);
    if (length < 0 || length > maxResourceFileSize) {
        logError("Refused to load %s: %d bytes is too large\n", name.c_str(), length);
        files->closeFile(file);
        return false;
    }
    if (length > 0) {
        // A member that claims more than its stored bytes can hold gets no more room than they fill.
        const int room = std::min(length, files->getReadableSize(file));
        buffer = room > 0 ? Resource::allocateData(room, category) : nullptr;
        if (!buffer && room > 0) {
            logError("Out of memory loading %s\n", name.c_str());
            files->closeFile(file);
            return false;
        }
        size = buffer ? files->readBytes(file, buffer, room) : 0;
        if (size != length)
            logWarning("Read %d of %d bytes of %s\n", size, length, name.c_str());
    }
    // A member whose bytes fail their checksum is refused; the file system names it.
    const bool isMember = file->member != nullptr;
    const bool intact = files->closeFile(file) || !isMember;
    if (size <= 0 || !intact) {
        Resource::freeData(buffer);
        buffer = nullptr;
        size = 0;
    }
    return intact;
}

void ResourceManager::loadRecord(int index, const String& name, int parameter)
{
    FileProcessorInfo processor;
    bool hasProcessor = findProcessor(FileSystem::getExtension(name), processor);
    int category = hasProcessor ? processor.memoryCategory : 1;
    char* buffer = nullptr;
    int size = 0;
    bool opened = false;
    if (hasProcessor && processor.readsFile)
        opened = readAssetFile(name, category, buffer, size);
    if (hasProcessor && !opened && !processor.alternativeExtension.empty()) {
        FileProcessorInfo alternative;
        if (findProcessor(processor.alternativeExtension, alternative)) {
            String alternativeName = name;
            FileSystem::changeExtension(processor.alternativeExtension, alternativeName);
            processor = alternative;
            category = alternative.memoryCategory;
            if (processor.readsFile)
                opened = readAssetFile(alternativeName, category, buffer, size);
        }
    }

    Resource* resource = nullptr;
    bool missing = false;
    if (hasProcessor && (opened || !processor.readsFile)) {
        resource = processor.loadFunction(name, buffer, size, parameter);
    } else {
        FileSystem* files = FileSystem::instance();
        if (!hasProcessor && files && files->fileExists(name, DirAssets))
            logError("No loader reads %s (files of type %s)\n", name.c_str(), FileSystem::getExtension(name).c_str());
        else if (!hasProcessor || !files || !files->fileExists(name, DirAssets))
            logError("Couldn't find %s\n", name.c_str());
        if (hasProcessor && processor.placeholderFunction)
            resource = processor.placeholderFunction(name);
        else
            missing = true;
    }

    bool kept = false;
    if (resource && buffer && resource->keepData_ && !resource->data_) {
        resource->adoptData(buffer, size);
        kept = true;
    } else if (resource && buffer && resource->data_ == buffer) {
        // The load function adopted the buffer itself.
        kept = true;
    }
    {
        CriticalSectionLock hold(lock_);
        ResourceData& record = records_[index];
        record.resource = resource;
        record.loaded = true;
        record.missing = missing;
        markChanged(record);
        if (resource)
            resource->index_ = index;
    }
    if (!kept)
        Resource::freeData(buffer);
}

bool ResourceManager::unloadNext()
{
    if (!stopRequested_ && !isOverMemoryLimit())
        return false;
    Resource* doomed = nullptr;
    {
        CriticalSectionLock hold(lock_);
        if (unloadQueue_.empty())
            return false;
        int index = unloadQueue_.front();
        unloadQueue_.pop_front();
        if (validIndex(index)) {
            ResourceData& record = records_[index];
            // A record released before it was loaded is freed too, or its
            // slot would never be used again.
            if (!record.free && record.refCount < 1) {
                doomed = record.resource;
                record.resource = nullptr;
                freeRecord(index);
            }
        }
    }
    delete doomed;
    return true;
}
