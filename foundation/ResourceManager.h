#pragma once
// Shared assets loaded from files. The manager keeps one record per file
// name with a reference count; a background loader thread makes each
// resource with the file processor registered for the name's extension and
// unloads released ones when memory runs short or the program ends. Callers
// get a handle at once and wait only when they ask for the object.

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "foundation/Containers.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"

class CriticalSection;
class ResourceHandle;

// The base of every loaded asset. Made by a processor's load function,
// deleted by the manager.
class Resource {
public:
    Resource() = default;
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual void printInfo(const ResourceHandle& handle);
    // Tells resources of one extension apart when reloading; -1 for none.
    virtual int getSubType() const { return -1; }

    const char* getData() const { return data_; }
    int getDataSize() const { return dataSize_; }
    bool getKeepData() const { return keepData_; }
    // A resource that does not use its file's bytes after loading passes
    // false; its data is dropped and the manager frees the file buffer.
    void setKeepData(bool keep);
    // The index of its record, -1 until loaded.
    int getIndex() const { return index_; }

    static char* allocateData(int size, int memoryCategory);
    static void freeData(char* data);

protected:
    // Takes ownership of data (allocated with allocateData).
    void adoptData(char* data, int size);

private:
    char* data_ = nullptr;
    int dataSize_ = 0;
    bool keepData_ = true;
    int index_ = -1;

    friend class ResourceManager;
};

// The bytes of a text file, not terminated.
class TextResource : public Resource {
public:
    // A copy of the text with a terminating zero byte; no data for "".
    static TextResource* createFromString(const String& text);
};

// A counted reference to a resource record: the record's index, -1 for none.
// Copies add a reference; destruction drops it.
class ResourceHandle {
public:
    ResourceHandle() = default;
    ResourceHandle(const ResourceHandle& other);
    ResourceHandle(ResourceHandle&& other) noexcept;
    ResourceHandle& operator=(const ResourceHandle& other);
    ResourceHandle& operator=(ResourceHandle&& other) noexcept;
    ~ResourceHandle() { release(); }

    // Points the handle at the named file's record; "" only drops the reference.
    void loadResource(const String& fileName, int parameter = 0);
    // Shares other's record.
    void loadResource(const ResourceHandle& other);
    // Drops the reference and becomes -1.
    void release();

    Resource* getResource() const;
    bool isLoaded() const;
    bool isValid() const { return index_ >= 0; }
    int getIndex() const { return index_; }

private:
    int32_t index_ = -1;

    friend class ResourceManager;
};

using ResourceLoadFunction = Resource* (*)(const String& fileName, char* data, int size, int parameter);
using ResourcePlaceholderFunction = Resource* (*)(const String& fileName);
// The index of a record that must be loaded before this one, -1 for none.
using ResourceDependencyFunction = int (*)(const String& fileName, int parameter);

struct FileProcessorInfo {
    ResourceLoadFunction loadFunction = nullptr;
    ResourcePlaceholderFunction placeholderFunction = nullptr;
    ResourceDependencyFunction dependencyFunction = nullptr;
    // 1 General, 2 Sound, 3 Graphics, 4 Music.
    int32_t memoryCategory = 1;
    // Tried with this extension's processor when the file is missing.
    String alternativeExtension;
    bool readsFile = true;
    bool reloadable = false;
};

struct ResourceData {
    Resource* resource = nullptr;
    String name;
    uint32_t nameHash = 0;
    // The loader has dealt with it; the resource may still be null.
    bool loaded = false;
    int32_t refCount = 0;
    int32_t index = -1;
    // Not found and no placeholder.
    bool missing = false;
    int32_t parameter = 0;
    // On the free-slot list.
    bool free = false;
    // Changes whenever the slot's resource or name does (loaded, reloaded,
    // unloaded, slot freed or given to another file), and never comes back:
    // an answer kept with it is stale once it differs.
    uint64_t generation = 0;
};

class ResourceManager {
public:
    static void create();
    // Stops the loader thread if it still runs, then deletes every resource.
    static void destroy();
    static ResourceManager* instance() { return instance_; }

    // Creates the lock, starts the loader thread, registers the commands,
    // the "txt" processor and d_printFilesWaitingOn.
    void init();
    // The first registration of an extension stays; extensions match exactly.
    void addFileProcessor(const String& extension, ResourceLoadFunction loadFunction,
                          ResourcePlaceholderFunction placeholderFunction, int memoryCategory, bool readsFile,
                          const String& alternativeExtension, bool reloadable,
                          ResourceDependencyFunction dependencyFunction);
    // Unloads every released resource, then ends the loader thread and
    // waits for it to be gone.
    void stopLoaderThread();

    void acquireResource(const String& fileName, ResourceHandle& handle, int parameter = 0);
    // Drops the handle's reference and sets it to -1, so that it cannot be
    // released twice.
    void releaseResource(ResourceHandle& handle);
    void addReference(const ResourceHandle& handle);
    // The lock is always taken: the records may move while another thread adds one.
    bool isLoaded(const ResourceHandle& handle, bool takeLock = true);
    // Waits for the loader when the resource is not loaded yet; a record
    // that is missing ends the program.
    Resource* getResource(const ResourceHandle& handle);
    Resource* getResourceByIndex(int index);
    // Waits up to that many seconds for the loader to load the record, giving
    // it the graphics context meanwhile as every wait does; whether it loaded.
    bool waitForResource(const ResourceHandle& handle, double maxSeconds);
    // The resource when its record has loaded, else null; never waits, copies
    // nothing and never ends the program (a missing record answers null).
    Resource* getLoadedResource(int index);
    String getResourceName(const ResourceHandle& handle);
    String getResourceNameByIndex(int index);
    // The same written into name, whose storage is used again; false (and
    // name emptied) outside the table.
    bool getResourceNameByIndex(int index, String& name);
    String getNameOfResource(const Resource* resource);
    int getRecordCount();
    // Rises with every change of any record's generation; while it stays
    // the same, every generation read before does too. Lock-free.
    uint64_t getChangeSerial() const { return changeSerial_.load(std::memory_order_acquire); }
    // The record's generation; 0 outside the table.
    uint64_t getGeneration(int index);
    bool recordHasExtension(int index, const String& extension);
    void waitForLoadQueue();
    void reloadExtension(const String& extension, bool force, int subType);
    void printResourceInfo(const String& fileName);

    // Snapshots for tools and tests, taken under the lock.
    bool getRecord(int index, ResourceData& copy);
    Array<int> getUnloadQueue();
    int getWaitingFor();
    bool isStopRequested() const { return stopRequested_; }
    bool isLoaderRunning() const { return threadStarted_ && running_; }

    // Released resources are unloaded only while memory use is above the limit.
    // The memory statistics install the figure with the limit; until then it is 0 bytes, never over.
    using MemoryUseQuery = uint64_t (*)();
    void setMemoryUseQuery(MemoryUseQuery query);
    // Bytes; 0 means no limit.
    void setMemoryLimit(uint64_t bytes) { memoryLimit_ = bytes; }
    bool isOverMemoryLimit() const;

private:
    ResourceManager();
    ~ResourceManager();

    static void loaderThreadMain(void* argument);
    void runLoader();
    bool loadNext();
    bool unloadNext();
    int chooseNextToLoad();
    void loadRecord(int index, const String& name, int parameter);
    bool readAssetFile(const String& name, int category, char*& buffer, int& size);
    bool findProcessor(const String& extension, FileProcessorInfo& processor);
    void releaseIndex(int index);
    void freeRecord(int index);
    // A negative limit waits as long as the loader may still load the record.
    bool waitUntilLoaded(int index, double maxSeconds = -1.0);
    bool validIndex(int index) const { return index >= 0 && index < int(records_.size()); }
    // Under the lock, after the record changed.
    void markChanged(ResourceData& record);
    // Puts back an empty record in the slot, with a new generation.
    void clearRecord(int index);
    // The key a name is found by, alike for names equal ignoring case.
    static uint64_t nameKey(const String& name);

    // The OpenGL context belongs to the graphics system. While the main
    // thread waits it gives the context to the loader so
    // that load functions can make textures, and takes it back afterwards.
    // Gives up every hold this thread has (a nested one would keep the lock)
    // and returns how many; takes that many back.
    int releaseGraphicsContextForLoader();
    void reacquireGraphicsContext(int holds);

    static void reloadExtensionCommand(const Array<String>& args);
    static void printResourceInfoCommand(const Array<String>& args);
    static Resource* loadText(const String& fileName, char* data, int size, int parameter);
    static Resource* makeTextPlaceholder(const String& fileName);

    AssociativeUniqueMap<String, FileProcessorInfo> processors_;
    Array<ResourceData> records_;
    // Every named record by nameKey: a name is found without walking all the
    // records (thousands once a level's ground and figures are in).
    std::unordered_multimap<uint64_t, int> byName_;
    LinkedList<int> loadQueue_;
    LinkedList<int> unloadQueue_;
    LinkedList<int> freeSlots_;
    int waitingFor_ = -1;
    // Records taken off the load queue and not yet loaded: the queue empties
    // before its last record has loaded.
    int loadsInFlight_ = 0;
    std::atomic<bool> running_{true};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> threadStarted_{false};
    std::atomic<bool> threadReady_{false};
    // The loader's own id, written by it before threadReady_; joined at the stop.
    uint64_t loaderThread_ = 0;
    bool loaderJoined_ = false;
    CriticalSection* lock_ = nullptr;
    UserVarHandle printFilesWaitingOn_;
    std::atomic<MemoryUseQuery> memoryUseQuery_;
    std::atomic<uint64_t> memoryLimit_{0};
    std::atomic<uint64_t> changeSerial_{0};

    static ResourceManager* instance_;

    friend class ResourceHandle;
};
