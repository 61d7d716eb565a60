/*
 * Runs the resource manager and its real loader thread on files in a temporary folder, and checks
 * loading, reference counts, waiting, unloading and reloading. The fixture registers small load
 * functions by extension; most of them note the name in a shared Probe and return a ProbeResource,
 * so a test can ask what was loaded, in which order and how often. Tests control the timing with
 * gate files, whose load keeps the loader busy until the test opens the gate, waits for a resource
 * or asks for a stop. Log and Probe are used by both threads and therefore rely on locks and
 * atomics.
 */
#include "foundation/ResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/MemorySystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/GraphicsSystem.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/platform/QuietGraphics.h"

using namespace filetest;

namespace {

// The loader thread logs too, so lines are kept under a lock.
class SharedLog : public LogSystemBase {
public:
    void print(const String& text) override { add(text); }
    void printDeveloper(const String& text) override { add(text); }
    void printWarning(const String& text) override { add(text); }
    void printError(const String& text) override { add(text); }

    // Compares the whole line, so the text must include the newline that ends it.
    bool has(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const String& line : lines_)
            if (line == text)
                return true;
        return false;
    }
    // For lines whose end varies or does not matter to the test; a line shorter than the text does
    // not match.
    bool hasPrefix(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const String& line : lines_)
            if (line.compare(0, text.size(), text) == 0)
                return true;
        return false;
    }

private:
    void add(const String& text)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(text);
    }

    std::mutex mutex_;
    std::vector<String> lines_;
};

// What the test processors did, shared with the loader thread.
struct Probe {
    // Guards loads only; the other members are atomics and are used without it.
    std::mutex mutex;
    std::vector<std::string> loads;  // names in load order
    // Counted by the ProbeResource destructor, so placeholders are included and AdoptingResource
    // objects are not.
    std::atomic<int> deleted{0};
    // Set by the load functions that block, so a test can tell that the loader is inside a load
    // and no longer taking records off the queue.
    std::atomic<bool> gateEntered{false};
    std::atomic<bool> gateOpen{false};
    // The record modelDependency() names as the skeleton; -1 stands for no dependency.
    std::atomic<int> skeletonIndex{-1};
    std::atomic<uint64_t> memoryUse{0};

    void loaded(const String& name)
    {
        std::lock_guard<std::mutex> hold(mutex);
        loads.push_back(name);
    }
    // Returns a copy made under the lock, because the loader may append while the caller compares.
    std::vector<std::string> loadsSoFar()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return loads;
    }
    int loadCount(const std::string& name)
    {
        std::lock_guard<std::mutex> hold(mutex);
        int count = 0;
        for (const std::string& load : loads)
            count += load == name;
        return count;
    }
};

// The load functions get no argument that leads to the test, so they reach its Probe through this
// global. It must be set while the loader runs and while a ProbeResource can still be deleted.
Probe* probe = nullptr;

class ProbeResource : public Resource {
public:
    ProbeResource(const char* kind, const String& name, int subType) : kind(kind), name(name), subType(subType) {}
    ~ProbeResource() override { ++probe->deleted; }
    int getSubType() const override { return subType; }

    std::string kind;
    std::string name;
    std::string contents;  // a copy, for processors that drop the buffer
    int subType;
};

// Copies the bytes and lets the manager free the buffer.
Resource* loadCopy(const String& name, char* data, int size, int parameter)
{
    probe->loaded(name);
    auto* resource = new ProbeResource("q", name, parameter);
    // A null buffer must not reach assign(), so it is replaced by an empty string; the size has to
    // be 0 in that case.
    resource->contents.assign(data ? data : "", size_t(size));
    resource->setKeepData(false);
    return resource;
}

// Keeps the buffer as the resource's data.
Resource* loadKept(const String& name, char* /*data*/, int /*size*/, int parameter)
{
    probe->loaded(name);
    // setKeepData() is not called, so the default applies and the buffer stays with the resource.
    return new ProbeResource("kept", name, parameter);
}

// The kind tells which load function ran, while the name stays the one passed in. The test of
// alternative extensions tells the two image loaders apart by it.
Resource* loadImage(const String& name, char* /*data*/, int /*size*/, int /*parameter*/)
{
    probe->loaded(name);
    return new ProbeResource("tga", name, -1);
}

Resource* loadRtx(const String& name, char* /*data*/, int /*size*/, int /*parameter*/)
{
    probe->loaded(name);
    return new ProbeResource("rtx", name, -1);
}

// Serves both image types and does not touch the list of loads, so a placeholder never counts as a
// file load.
Resource* makeImagePlaceholder(const String& name)
{
    return new ProbeResource("placeholder", name, -1);
}

// Returning null is not the same as a missing file: the record must end up loaded, not missing,
// and without a resource.
Resource* loadNothing(const String& name, char*, int, int)
{
    probe->loaded(name);
    return nullptr;
}

// Holds the loader until the test opens it, the main thread waits for
// something, or a stop is asked for (bounded, so a broken test cannot hang).
Resource* loadGate(const String& name, char* data, int size, int)
{
    probe->gateEntered = true;
    // Gates are registered with false as the fifth argument, so no file is read for them. Tests
    // need not create one, and no "Couldn't find" case arises.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    ResourceManager* manager = ResourceManager::instance();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // getWaitingFor() is -1 while nobody waits for a record. Leaving on a wait lets getResource()
    // on a later record get through although the test never opened the gate, and leaving on a stop
    // lets stopLoaderThread() finish.
    while (!probe->gateOpen && manager->getWaitingFor() == -1 && !manager->isStopRequested() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    probe->loaded(name);
    return new ProbeResource("gate", name, -1);
}

// A display that exists only in memory; counts the times the last hold on
// the GL context was let go.
class ContextOnlyGraphics : public quellmoor_test::QuietGraphics {
public:
    void clearContext() override { ++cleared; }
    bool hasHardwareCursor(int) override { return false; }

    // Atomic because the waiting thread counts up while the loader polls it.
    std::atomic<int> cleared{0};
};

// The outcome of the latest loadWithContext(); it stays false if the context was not let go in
// time, so a test must reset it before each load.
std::atomic<bool> contextTaken{false};

// Takes the GL context as a texture load does. Gives up after a while
// rather than hang when the waiting thread keeps the context.
Resource* loadWithContext(const String& name, char*, int, int)
{
    probe->gateEntered = true;
    auto* graphics = static_cast<ContextOnlyGraphics*>(GraphicsSystem::instance());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (graphics->cleared == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The context is tried only once the count shows that the last hold is gone. On a timeout the
    // load still completes, and the test fails on contextTaken instead of hanging.
    if (graphics->cleared > 0) {
        graphics->acquireContext(false);
        contextTaken = graphics->ownsContext();
        graphics->releaseContext();
    }
    probe->loaded(name);
    return new ProbeResource("gl", name, -1);
}

// Takes the file buffer it is handed as its own data.
class AdoptingResource : public Resource {
public:
    explicit AdoptingResource(char* data, int size) { adoptData(data, size); }
};

Resource* loadAdopting(const String& /*name*/, char* data, int size, int /*parameter*/)
{
    return new AdoptingResource(data, size);
}

// A model needs its skeleton first.
int modelDependency(const String& /*name*/, int /*parameter*/)
{
    ResourceData skeleton;
    int index = probe->skeletonIndex;
    // Once the skeleton is loaded the answer must change to -1, or the model would go on waiting
    // for a record that is already done.
    if (index >= 0 && ResourceManager::instance()->getRecord(index, skeleton) && !skeleton.loaded)
        return index;
    return -1;
}

// Stands in for a real memory figure, so a test can cross the limit by setting one number.
uint64_t probeMemoryUse()
{
    return probe->memoryUse;
}

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty());
        // Set before the loader thread starts, since load functions use it without checking for
        // null.
        probe = &probeData;
        log = new SharedLog();
        LogSystemBase::install(log);
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        FileSystem* files = quellmoor_test::installAssetFileSystem(root / "Assets");
        files->setDirectory(DirBase, root.path());
        files->setDirectory(DirExpansionAssets, root / "Expansion");
        files->setDirectory(DirReadOnlyUser, root / "User");
        files->setDirectory(DirWritableUser, root / "Data");
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());

        ResourceManager::create();
        manager = ResourceManager::instance();
        // This starts the loader thread, so the processors below are added while it runs. No
        // record has been asked for yet, so none of them can be needed early.
        manager->init();
        // After the load function come the placeholder maker, a number, whether the file is read
        // first, the alternative extension, whether reloadExtension accepts the type without
        // force, and the dependency function.
        manager->addFileProcessor("q", loadCopy, nullptr, 1, true, "", true, nullptr);
        manager->addFileProcessor("kept", loadKept, nullptr, 1, true, "", false, nullptr);
        manager->addFileProcessor("tga", loadImage, makeImagePlaceholder, 3, true, "", false, nullptr);
        manager->addFileProcessor("rtx", loadRtx, makeImagePlaceholder, 3, true, "tga", false, nullptr);
        // Without a placeholder maker a model that cannot be found is marked missing, and
        // getResource() on it ends the program.
        manager->addFileProcessor("mdl", loadKept, nullptr, 3, true, "", false, modelDependency);
        manager->addFileProcessor("skl", loadKept, nullptr, 3, true, "", false, nullptr);
        manager->addFileProcessor("sdr", loadKept, nullptr, 3, true, "", false, nullptr);
        manager->addFileProcessor("nul", loadNothing, nullptr, 1, true, "", false, nullptr);
        manager->addFileProcessor("gate", loadGate, nullptr, 1, false, "", false, nullptr);
        manager->addFileProcessor("gl", loadWithContext, nullptr, 3, false, "", false, nullptr);
        manager->addFileProcessor("own", loadAdopting, nullptr, 1, true, "", false, nullptr);
    }

    void TearDown() override
    {
        // Goes first, while the log, the file system and the Probe that the loader uses still
        // exist. Handles are locals of the test bodies, so they have already given back their
        // references.
        ResourceManager::destroy();
        GraphicsSystem::destroyInstance();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        FileSystem::destroy();
        PlatformSystem::destroyInstance();
        LogSystemBase::destroy();
        // Only now, because deleting the remaining ProbeResource objects above still counts
        // through it.
        probe = nullptr;
    }

    void asset(const std::string& name, const std::string& contents) { writeFile(root / ("Assets/" + name), contents); }

    // Works on a copy, so the values checked cannot change under the test while the loader goes
    // on.
    ResourceData record(int index)
    {
        ResourceData copy;
        EXPECT_TRUE(manager->getRecord(index, copy)) << index;
        return copy;
    }

    // Bounded waits on the loader thread.
    template <typename Condition>
    bool eventually(Condition condition)
    {
        // Ten seconds outlast the five after which loadGate() gives up, so even a gate nobody
        // opened ends before this wait does.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void waitLoaded(const ResourceHandle& handle)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(eventually([&] { return manager->isLoaded(handle); })) << handle.getIndex();
    }
    // Starts a gate and waits until the loader is inside it.
    void holdLoader(ResourceHandle& gate, const String& name)
    {
        // Both flags are reset before the request, because the loader may enter the gate at once.
        // A true left from an earlier gate would end the wait too soon, and an open gate would
        // hold nothing.
        probe->gateEntered = false;
        probe->gateOpen = false;
        manager->acquireResource(name, gate);
        // The conversion is needed because an atomic cannot be returned by value.
        ASSERT_TRUE(eventually([&] { return bool(probe->gateEntered); }));
    }
    void run(const String& line) { EXPECT_TRUE(CommandSystem::instance()->executeCommand(line, false)) << line; }

    TempFolder root;
    Probe probeData;
    // Used only to look at the lines; LogSystemBase::destroy() ends it, so the fixture must not.
    SharedLog* log = nullptr;
    ResourceManager* manager = nullptr;
};

// ---------------------------------------------------------------- records and references

TEST_F(ResourceManagerTest, ReleasedRecordIsTakenAgainWithoutReading)
{
    asset("Notes/a.q", "alpha");
    ResourceHandle first, second;
    manager->acquireResource("Notes/a.q", first);
    // Names match without regard to case, so this shares the first record, which keeps the
    // spelling it was first asked for with.
    manager->acquireResource("NOTES/A.q", second);
    ASSERT_GE(first.getIndex(), 0);
    EXPECT_EQ(second.getIndex(), first.getIndex());
    const int index = first.getIndex();
    EXPECT_EQ(record(index).refCount, 2);

    // getResource() waits for the loader, so the contents can be checked right away.
    auto* resource = static_cast<ProbeResource*>(manager->getResource(first));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->contents, "alpha");
    EXPECT_EQ(resource->getData(), nullptr);  // dropped with setKeepData(false)
    EXPECT_EQ(resource->getIndex(), index);
    EXPECT_EQ(manager->getNameOfResource(resource), "Notes/a.q");
    EXPECT_EQ(manager->getResourceName(second), "Notes/a.q");
    // Case is ignored here, unlike in the choice of a processor, where TXT and txt differ.
    EXPECT_TRUE(manager->recordHasExtension(index, "Q"));

    manager->releaseResource(first);
    EXPECT_EQ(first.getIndex(), -1);
    EXPECT_EQ(record(index).refCount, 1);
    // A record joins the unload queue only when its last reference goes, and one is still held by
    // second.
    EXPECT_TRUE(manager->getUnloadQueue().empty());
    second.release();
    EXPECT_EQ(record(index).refCount, 0);
    EXPECT_EQ(manager->getUnloadQueue(), Array<int>({index}));
    EXPECT_TRUE(record(index).loaded);  // kept until memory runs short

    ResourceHandle again;
    manager->acquireResource("notes/a.q", again);
    EXPECT_EQ(again.getIndex(), index);
    EXPECT_EQ(record(index).refCount, 1);
    // Taking the record again must also take it off the queue, or it could be unloaded while in
    // use.
    EXPECT_TRUE(manager->getUnloadQueue().empty());
    EXPECT_EQ(manager->getResource(again), resource);
    // The list of loads has the first spelling, so one entry covers all three requests.
    EXPECT_EQ(probe->loadCount("Notes/a.q"), 1);
    EXPECT_EQ(probe->deleted, 0);
    EXPECT_EQ(manager->getRecordCount(), 1);
}

TEST_F(ResourceManagerTest, HandlesCountTheirReferences)
{
    asset("Notes/a.q", "a");
    asset("Notes/b.q", "b");
    ResourceHandle a, b;
    a.loadResource("Notes/a.q");
    b.loadResource("Notes/b.q");
    const int ia = a.getIndex(), ib = b.getIndex();
    {
        ResourceHandle copy(a);
        EXPECT_EQ(copy.getIndex(), ia);
        EXPECT_EQ(record(ia).refCount, 2);
        copy = b;  // drops a, shares b
        EXPECT_EQ(record(ia).refCount, 1);
        EXPECT_EQ(record(ib).refCount, 2);
        ResourceHandle& alias = copy;
        // Assigning a handle to itself, or loading the record it already holds, must leave the
        // count at 2: neither a lost nor an extra reference.
        copy = alias;
        copy.loadResource(b);  // the record it already holds
        EXPECT_EQ(record(ib).refCount, 2);
        EXPECT_TRUE(manager->getUnloadQueue().empty());
        // A move hands over the reference without counting, so the source is left at -1 and the
        // count stays at 2. The scope's end then drops moved and brings it to 1.
        ResourceHandle moved(std::move(copy));
        EXPECT_EQ(copy.getIndex(), -1);
        EXPECT_EQ(record(ib).refCount, 2);
    }
    EXPECT_EQ(record(ib).refCount, 1);

    // Taking another name drops the previous one; "" only drops it.
    a.loadResource("Notes/b.q");
    EXPECT_EQ(record(ia).refCount, 0);
    EXPECT_EQ(record(ib).refCount, 2);
    a.loadResource("");
    EXPECT_EQ(a.getIndex(), -1);
    EXPECT_EQ(record(ib).refCount, 1);

    // Only the record that fell to zero is queued; b still holds the other one.
    EXPECT_EQ(manager->getUnloadQueue(), Array<int>({ia}));
}

// ---------------------------------------------------------------- loading

TEST_F(ResourceManagerTest, FilesThatCannotBeLoadedGetPlaceholdersOrAreMissing)
{
    asset("Notes/a.TXT", "capital extension");
    asset("Notes/n.nul", "made into nothing");
    asset("Tex/real.png", "an image no loader reads");
    struct Case {
        const char* name;
        const char* kind;  // of the resource given, "" for none
        bool missing;
        const char* error;  // the error line, "" for none
    };
    const Case cases[] = {
        {"Notes/none.txt", "text", false, "Couldn't find Notes/none.txt\n"},
        {"Tex/none.tga", "placeholder", false, "Couldn't find Tex/none.tga\n"},
        {"Models/none.mdl", "", true, "Couldn't find Models/none.mdl\n"},
        // Processors match the extension exactly; the file is there.
        {"Notes/a.TXT", "", true, "No loader reads Notes/a.TXT (files of type TXT)\n"},
        {"Tex/real.png", "", true, "No loader reads Tex/real.png (files of type png)\n"},
        {"Notes/n.nul", "", false, ""},
        {"../outside.txt", "text", false, "Couldn't find ../outside.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceHandle handle;
        manager->acquireResource(c.name, handle);
        // A record that failed also counts as loaded, in the sense that the loader is done with
        // it. Waiting this way avoids getResource(), which would end the program for the missing
        // model.
        waitLoaded(handle);
        ResourceData data = record(handle.getIndex());
        EXPECT_EQ(data.missing, c.missing);
        if (*c.error) {
            EXPECT_TRUE(log->has(c.error));
        }
        // The prefix test on the expected error makes both sides agree, so a file that exists but
        // has no loader must not be reported as not found as well.
        EXPECT_EQ(log->hasPrefix(formatString("Couldn't find %s", c.name)),
                  std::string(c.error).rfind("Couldn't find", 0) == 0);
        if (c.missing) {
            EXPECT_EQ(data.resource, nullptr);
            continue;
        }
        Resource* resource = manager->getResource(handle);
        // A text file that is not found yields an empty TextResource, not a null pointer.
        if (std::string(c.kind) == "text") {
            auto* text = dynamic_cast<TextResource*>(resource);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->getData(), nullptr);
            EXPECT_EQ(text->getDataSize(), 0);
        } else if (std::string(c.kind) == "placeholder") {
            auto* image = dynamic_cast<ProbeResource*>(resource);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->kind, "placeholder");
            EXPECT_EQ(image->name, c.name);
        } else {
            EXPECT_EQ(resource, nullptr);
        }
    }
}

TEST_F(ResourceManagerTest, KeptResourcesOwnTheFileBytes)
{
    asset("Notes/a.txt", "hello");
    asset("Notes/empty.txt", "");
    // The length is given because the contents include a zero byte, which must survive loading.
    asset("Things/b.kept", std::string("x\0y", 3));
    ResourceHandle text, empty, kept;
    manager->acquireResource("Notes/a.txt", text);
    manager->acquireResource("Notes/empty.txt", empty);
    manager->acquireResource("Things/b.kept", kept);

    Resource* resource = manager->getResource(text);
    ASSERT_NE(dynamic_cast<TextResource*>(resource), nullptr);
    // Exactly the file's bytes: no terminator is counted, unlike in a text made by
    // createFromString().
    ASSERT_EQ(resource->getDataSize(), 5);
    EXPECT_EQ(std::string(resource->getData(), 5), "hello");

    resource = manager->getResource(empty);
    ASSERT_NE(resource, nullptr);
    // An empty file is a valid resource without data, and its record is not marked missing.
    EXPECT_EQ(resource->getData(), nullptr);
    EXPECT_FALSE(record(empty.getIndex()).missing);

    resource = manager->getResource(kept);
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(resource->getDataSize(), 3);
    EXPECT_EQ(std::string(resource->getData(), 3), std::string("x\0y", 3));
}

TEST_F(ResourceManagerTest, BufferTheLoadFunctionAdoptsIsNotFreed)
{
    asset("Things/a.own", "owned bytes");
    ResourceHandle handle;
    manager->acquireResource("Things/a.own", handle);
    Resource* resource = manager->getResource(handle);
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(resource->getDataSize(), 11);
    // If the manager freed the buffer after the load function returned, these bytes would be read
    // from freed memory.
    EXPECT_EQ(std::string(resource->getData(), 11), "owned bytes");
}

// A 1 KB archive whose member claims 500 MB: the buffer is sized by what
// the archive can hold, not by the claim.
TEST_F(ResourceManagerTest, ArchiveMemberClaimingHugeSizeGetsOnlyWhatItHolds)
{
    ASSERT_TRUE(makeZip(root / "src.zip", {{"Notes/big.own", "twenty-three bytes here", true}}));
    std::string patched = readFile(root / "src.zip");
    // In the zip format the uncompressed size sits at offset 22 of a local file header and at
    // offset 24 of a central directory entry. Both are patched, so the two records agree on the
    // false size.
    patchRecords(patched, 0x04034b50, 22, 500u * 1024 * 1024);
    patchRecords(patched, 0x02014b50, 24, 500u * 1024 * 1024);
    writeFile(root / "Assets/a.zip", patched);
    // The archive is written after SetUp() installed the file system, so it has to be mounted
    // explicitly.
    FileSystem::instance()->mountArchives();

    // The statistic is a high-water mark: even a 500 MB buffer that was freed again at once would
    // show in it. The test allows 1 MB of growth.
    const int64_t before = MemorySystem::instance().getStats(MemoryCategory::General).maxBytesAllocated;
    ResourceHandle handle;
    manager->acquireResource("Notes/big.own", handle);
    Resource* resource = manager->getResource(handle);
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(resource->getDataSize(), 23);
    EXPECT_EQ(std::string(resource->getData(), 23), "twenty-three bytes here");
    EXPECT_LT(MemorySystem::instance().getStats(MemoryCategory::General).maxBytesAllocated, before + 1024 * 1024);
}

TEST(TextResourceTest, CreatedFromAStringWithATerminator)
{
    std::unique_ptr<TextResource> text(TextResource::createFromString("abc"));
    // Three characters and the terminator make 4.
    ASSERT_EQ(text->getDataSize(), 4);
    EXPECT_STREQ(text->getData(), "abc");
    std::unique_ptr<TextResource> empty(TextResource::createFromString(""));
    // An empty string gives no buffer at all, not one that holds a lone terminator.
    EXPECT_EQ(empty->getData(), nullptr);
    EXPECT_EQ(empty->getDataSize(), 0);
    // It was never given a record, so it has no index.
    EXPECT_EQ(empty->getIndex(), -1);
}

TEST_F(ResourceManagerTest, MissingTextureLoadsFromItsAlternativeExtension)
{
    asset("Tex/wall.tga", "tga bytes");
    asset("Tex/floor.rtx", "rtx bytes");
    ResourceHandle wall, floor, none;
    // Only wall.tga exists, so the rtx request has to fall back to the tga file and the tga load
    // function.
    manager->acquireResource("Tex/wall.rtx", wall);
    manager->acquireResource("Tex/floor.rtx", floor);
    manager->acquireResource("Tex/none.rtx", none);

    auto* resource = static_cast<ProbeResource*>(manager->getResource(wall));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->kind, "tga");
    EXPECT_EQ(resource->name, "Tex/wall.rtx");  // the name as asked
    ASSERT_EQ(resource->getDataSize(), 9);
    EXPECT_EQ(std::string(resource->getData(), 9), "tga bytes");
    // The fallback succeeded, so the first failed lookup must stay out of the log.
    EXPECT_FALSE(log->hasPrefix("Couldn't find Tex/wall"));

    resource = static_cast<ProbeResource*>(manager->getResource(floor));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->kind, "rtx");

    resource = static_cast<ProbeResource*>(manager->getResource(none));
    ASSERT_NE(resource, nullptr);
    // Neither extension exists, so the placeholder is used and the error gives the name as it was
    // asked for.
    EXPECT_EQ(resource->kind, "placeholder");
    EXPECT_TRUE(log->has("Couldn't find Tex/none.rtx\n"));
}

TEST_F(ResourceManagerTest, CriticalMissingFileEndsTheProgram)
{
    // A plain fork copies only the calling thread, so the child would have no loader. This style
    // starts the test binary again and runs up to the statement, which gives the child a loader
    // thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            // The child ends without the fixture's clean-up; the file is missing either way.
            std::error_code ignored;
            std::filesystem::remove_all(root.path(), ignored);
            FileSystem::instance()->setDirectory(DirWritableUser, String());  // no log.txt either
            ResourceHandle model;
            manager->acquireResource("Models/none.mdl", model);
            manager->getResource(model);
        },
        ::testing::ExitedWithCode(1), "Critical Error: Critical file Models/none.mdl not found!");
}

// A platform that cannot start threads.
class NoThreadPlatform : public LinuxPlatformSystem {
public:
    bool createThread(ThreadFunction, void*, void*) override { return false; }
};

TEST(ResourceManagerStartTest, FailedLoaderThreadStartIsFatal)
{
    // Without a loader nothing would ever be loaded, so init() must end the program and not
    // return. The child builds only the platform and the manager, which is why no fixture is used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            PlatformSystem::setInstance(new NoThreadPlatform());
            ResourceManager::create();
            ResourceManager::instance()->init();
        },
        ::testing::ExitedWithCode(1), "Critical Error: Failed to start the resource loader thread!");
}

// ---------------------------------------------------------------- waiting

TEST_F(ResourceManagerTest, WaitedForResourceJumpsTheQueueAfterItsDependency)
{
    for (const char* name : {"Notes/a1.q", "Notes/a2.q", "Models/m.mdl", "Skel/s.skl"})
        asset(name, name);
    UserVarSystemBase::instance()->setString("d_printFilesWaitingOn", "1");
    ResourceHandle gate, a1, a2, model, skeleton;
    // With the loader held, the four requests below queue up in a known order before any of them
    // is loaded.
    holdLoader(gate, "first.gate");
    manager->acquireResource("Notes/a1.q", a1);
    manager->acquireResource("Notes/a2.q", a2);
    manager->acquireResource("Models/m.mdl", model);
    manager->acquireResource("Skel/s.skl", skeleton);
    // Set while the loader is still in the gate, so the model's dependency is known before the
    // model is considered.
    probe->skeletonIndex = skeleton.getIndex();

    // Waiting makes loadGate() return without gateOpen. The model then overtakes both notes, and
    // its skeleton overtakes the model although it was requested last.
    auto* resource = static_cast<ProbeResource*>(manager->getResource(model));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->name, "Models/m.mdl");
    EXPECT_TRUE(manager->isLoaded(skeleton));
    EXPECT_TRUE(log->has("Waited on Models/m.mdl\n"));

    manager->waitForLoadQueue();
    ASSERT_TRUE(eventually([&] { return manager->isLoaded(a2); }));
    const std::vector<std::string> expected = {"first.gate", "Skel/s.skl", "Models/m.mdl", "Notes/a1.q", "Notes/a2.q"};
    // The notes keep their request order behind the two that were moved ahead.
    EXPECT_EQ(probe->loadsSoFar(), expected);  // the skeleton is not loaded twice
    EXPECT_EQ(manager->getWaitingFor(), -1);
}

TEST_F(ResourceManagerTest, WaitingForTheLoadQueueWaitsForTheRecordBeingLoaded)
{
    // The loader has taken the only record off the queue and is loading it.
    ResourceHandle gate;
    holdLoader(gate, "slow.gate");
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        manager->waitForLoadQueue();
        returned = true;
    });
    // Gives the other thread time to return too early. A slow machine can only hide such a return,
    // not cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // loadGate() also leaves when getWaitingFor() is no longer -1, so this holds only if waiting
    // for the queue does not name a record there.
    EXPECT_FALSE(returned);
    // Has to come before join(), or the gate would hold both threads until its own time limit.
    probe->gateOpen = true;
    waiter.join();
    EXPECT_TRUE(manager->isLoaded(gate));
}

TEST_F(ResourceManagerTest, WaitsAreLoggedOnRequestExceptForShaders)
{
    asset("Tex/a.tga", "t");
    asset("Shaders/x.sdr", "s");
    asset("Notes/early.q", "e");
    struct Case {
        const char* name;
        const char* setting;
        bool logged;
    };
    const Case cases[] = {
        {"Tex/a.tga", "1", true},
        {"Shaders/x.sdr", "1", false},
        {"Notes/early.q", "0", false},
    };
    int gateNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserVarSystemBase::instance()->setString("d_printFilesWaitingOn", c.setting);
        ResourceHandle gate, handle;
        // Each gate needs a new name, since a record that is already loaded would not run
        // loadGate() again. The gate keeps the loader busy, so the request below really has to
        // wait.
        holdLoader(gate, formatString("%d.gate", ++gateNumber));
        manager->acquireResource(c.name, handle);
        EXPECT_NE(manager->getResource(handle), nullptr);
        EXPECT_EQ(log->has(formatString("Waited on %s\n", c.name)), c.logged);
    }
    // Already loaded: no wait, no line.
    UserVarSystemBase::instance()->setString("d_printFilesWaitingOn", "1");
    // The handles of the loop are gone, but the released record is still loaded. Its earlier
    // request ran with the setting at 0, so a line in the log could only come from this one.
    ResourceHandle again;
    manager->acquireResource("Notes/early.q", again);
    EXPECT_NE(manager->getResource(again), nullptr);
    EXPECT_FALSE(log->has("Waited on Notes/early.q\n"));
}

TEST_F(ResourceManagerTest, WaitsGiveTheLoaderEveryHoldOnTheGraphicsContext)
{
    asset("Notes/after.q", "a");
    enum class Wait { Resource, Bounded, LoadQueue, Stop };
    const struct {
        const char* name;
        Wait wait;
        int holds;
    } cases[] = {
        {"getResource, one hold", Wait::Resource, 1},
        {"getResource, nested holds", Wait::Resource, 2},
        // A level's area file, waited for inside a client's frame.
        {"waitForResource, nested holds", Wait::Bounded, 2},
        {"waitForLoadQueue", Wait::LoadQueue, 2},
        {"stopLoaderThread", Wait::Stop, 1},
    };
    int number = 0;
    // The stop case has to be the last one, because no load runs after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* graphics = new ContextOnlyGraphics();
        GraphicsSystem::setInstance(graphics);
        contextTaken = false;
        probe->gateEntered = false;
        // The test thread takes the context several times over, so letting go of one hold is not
        // enough for the loader to get it.
        for (int i = 0; i < c.holds; ++i)
            graphics->acquireContext(false);

        ResourceHandle texture, after;
        // A new number for each case makes a new record, so the load function runs every time.
        // These names need no file.
        manager->acquireResource(formatString("Tex/%d.gl", ++number), texture);
        if (c.wait == Wait::Resource) {
            EXPECT_NE(manager->getResource(texture), nullptr);
        } else if (c.wait == Wait::Bounded) {
            // The limit of 20 seconds outlasts the 3 that loadWithContext() is willing to wait, so
            // a kept context shows up as contextTaken staying false.
            EXPECT_TRUE(manager->waitForResource(texture, 20.0));
        } else {
            // The loader is inside the load, with a file queued behind it.
            manager->acquireResource("Notes/after.q", after);
            // A stop requested before the load began could skip it, and contextTaken would stay
            // false for the wrong reason.
            ASSERT_TRUE(eventually([&] { return bool(probe->gateEntered); }));
            if (c.wait == Wait::LoadQueue)
                manager->waitForLoadQueue();
            else
                manager->stopLoaderThread();
        }
        EXPECT_TRUE(contextTaken);
        // Taken back as it was.
        EXPECT_TRUE(graphics->ownsContext());
        // The wait must restore the same number of holds, or the releases below would not balance.
        EXPECT_EQ(graphics->getContextHolds(), c.holds);
        for (int i = 0; i < c.holds; ++i)
            graphics->releaseContext();
        // The loader must be finished with this graphics object before the next case replaces it.
        // After a stop the texture may never count as loaded, so a loader that has ended is
        // accepted too.
        ASSERT_TRUE(eventually([&] { return manager->isLoaded(texture) || !manager->isLoaderRunning(); }));
    }
}

// ---------------------------------------------------------------- unloading

TEST_F(ResourceManagerTest, RecordReleasedBeforeLoadingIsFreed)
{
    asset("Notes/b.q", "b");
    asset("Notes/c.q", "c");
    ResourceHandle gate, b;
    holdLoader(gate, "hold.gate");
    manager->acquireResource("Notes/b.q", b);
    const int index = b.getIndex();
    b.release();
    // The record is queued for unloading although it was never loaded, since its last reference is
    // gone.
    EXPECT_EQ(manager->getUnloadQueue(), Array<int>({index}));
    probe->gateOpen = true;

    // The loader does the freeing once it is out of the gate, so the test has to wait for it.
    ASSERT_TRUE(eventually([&] { return record(index).free; }));
    EXPECT_EQ(probe->loadCount("Notes/b.q"), 0);
    EXPECT_TRUE(manager->getUnloadQueue().empty());
    ResourceHandle c;
    manager->acquireResource("Notes/c.q", c);
    EXPECT_EQ(c.getIndex(), index);  // the slot is used again
    auto* resource = static_cast<ProbeResource*>(manager->getResource(c));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->contents, "c");

    // A later acquire of the name makes a new record and loads it.
    manager->acquireResource("Notes/b.q", b);
    // The old slot now belongs to c, which is still held.
    EXPECT_NE(b.getIndex(), index);
    resource = static_cast<ProbeResource*>(manager->getResource(b));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->contents, "b");
}

TEST_F(ResourceManagerTest, ANameFindsItsOwnLiveRecordAmongNamesThatSumAlike)
{
    // "ab" and "ba" have the same bytes: a sum of them cannot tell them apart.
    asset("Notes/ab.q", "ab");
    asset("Notes/ba.q", "ba");
    ResourceHandle gate, ab, ba, again;
    holdLoader(gate, "hold.gate");
    manager->acquireResource("Notes/ab.q", ab);
    // Differs from the first name in the order of its letters as well as in case; only the order
    // may make it another record.
    manager->acquireResource("Notes/BA.Q", ba);
    ASSERT_GE(ab.getIndex(), 0);
    EXPECT_NE(ba.getIndex(), ab.getIndex());
    manager->acquireResource("notes/AB.q", again);
    EXPECT_EQ(again.getIndex(), ab.getIndex());

    // Released before it loaded, a record is not found while it waits to be
    // freed: the name gets a second record, and freeing the first leaves the
    // second to be found.
    const int first = ba.getIndex();
    ba.release();
    ResourceHandle second, third;
    manager->acquireResource("Notes/ba.q", second);
    EXPECT_NE(second.getIndex(), first);
    probe->gateOpen = true;
    ASSERT_TRUE(eventually([&] { return record(first).free; }));
    manager->acquireResource("NOTES/ba.q", third);
    EXPECT_EQ(third.getIndex(), second.getIndex());
    auto* resource = static_cast<ProbeResource*>(manager->getResource(third));
    ASSERT_NE(resource, nullptr);
    // The contents show that both names still lead to their own files after the first record was
    // freed.
    EXPECT_EQ(resource->contents, "ba");
    EXPECT_EQ(static_cast<ProbeResource*>(manager->getResource(again))->contents, "ab");
}

TEST_F(ResourceManagerTest, ReleasedResourcesUnloadOnlyOverTheMemoryLimit)
{
    asset("Notes/a.q", "a");
    asset("Notes/b.q", "b");
    asset("Notes/c.q", "c");
    manager->setMemoryLimit(1000);
    EXPECT_FALSE(manager->isOverMemoryLimit());  // no memory figure yet
    manager->setMemoryUseQuery(probeMemoryUse);
    probe->memoryUse = 500;

    ResourceHandle a, b;
    manager->acquireResource("Notes/a.q", a);
    manager->acquireResource("Notes/b.q", b);
    ASSERT_NE(manager->getResource(a), nullptr);
    ASSERT_NE(manager->getResource(b), nullptr);
    const int index = a.getIndex();
    a.release();
    // A few idle passes of the loader: under the limit nothing goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(probe->deleted, 0);
    EXPECT_TRUE(record(index).loaded);
    EXPECT_EQ(manager->getUnloadQueue(), Array<int>({index}));

    // One over the limit of 1000 is enough to start unloading.
    probe->memoryUse = 1001;
    ASSERT_TRUE(manager->isOverMemoryLimit());
    // Unloading is done by the loader in its own time. Exactly one resource may go, because b is
    // still referenced.
    ASSERT_TRUE(eventually([&] { return probe->deleted == 1; }));
    EXPECT_TRUE(record(index).free);
    EXPECT_TRUE(manager->getUnloadQueue().empty());
    EXPECT_TRUE(record(b.getIndex()).loaded);  // still held

    ResourceHandle c;
    manager->acquireResource("Notes/c.q", c);
    // The freed slot is handed to the next new record.
    EXPECT_EQ(c.getIndex(), index);
    ASSERT_NE(manager->getResource(c), nullptr);

    manager->setMemoryLimit(0);  // no limit
    EXPECT_FALSE(manager->isOverMemoryLimit());
}

TEST_F(ResourceManagerTest, StoppingUnloadsReleasedAndLoadsNothingMore)
{
    asset("Notes/e.q", "e");
    asset("Notes/c.q", "c");
    asset("Notes/d.q", "d");
    ResourceHandle e;
    manager->acquireResource("Notes/e.q", e);
    ASSERT_NE(manager->getResource(e), nullptr);
    const int released = e.getIndex();
    // No memory limit has been passed, so the resource stays loaded in the unload queue until the
    // stop.
    e.release();

    ResourceHandle gate, c, d;
    holdLoader(gate, "stop.gate");
    manager->acquireResource("Notes/c.q", c);
    manager->acquireResource("Notes/d.q", d);
    // The stop request makes loadGate() return, so the gate need not be opened. The two records
    // queued behind it must then be left alone.
    manager->stopLoaderThread();

    EXPECT_FALSE(manager->isLoaderRunning());
    // Only e was released; the gate's resource is still held and must survive the stop.
    EXPECT_EQ(probe->deleted, 1);
    EXPECT_TRUE(record(released).free);
    EXPECT_FALSE(manager->isLoaded(c));
    EXPECT_FALSE(manager->isLoaded(d));
    EXPECT_EQ(probe->loadCount("Notes/c.q"), 0);
    EXPECT_EQ(probe->loadCount("Notes/d.q"), 0);
    // Asking for one now gives nothing instead of waiting forever.
    EXPECT_EQ(manager->getResource(c), nullptr);
    EXPECT_TRUE(log->hasPrefix("Gave up waiting for Notes/c.q"));
    manager->waitForLoadQueue();
    manager->stopLoaderThread();  // a second stop returns at once
}

// Set by the loader thread's thread-local clean-up, which takes its time, so
// that a stop that does not wait for the thread's end returns before it.
std::atomic<bool> loaderCleanUpDone{false};

struct SlowThreadCleanUp {
    // Set only in the copy of the thread that ran loadArmingCleanUp(), so the end of some other
    // thread cannot raise the flag.
    bool armed = false;
    ~SlowThreadCleanUp()
    {
        if (!armed)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        loaderCleanUpDone = true;
    }
};

// Each thread that uses it gets its own copy, which is destroyed when that thread ends.
thread_local SlowThreadCleanUp slowThreadCleanUp;

Resource* loadArmingCleanUp(const String& name, char*, int, int)
{
    // Using the variable also creates the loader thread's copy; without that there would be no
    // destructor to run at its end.
    slowThreadCleanUp.armed = true;
    probe->loaded(name);
    return new ProbeResource("exit", name, -1);
}

TEST_F(ResourceManagerTest, StoppingReturnsOnlyOnceTheLoaderThreadIsGone)
{
    manager->addFileProcessor("exit", loadArmingCleanUp, nullptr, 1, false, "", false, nullptr);
    loaderCleanUpDone = false;
    ResourceHandle handle;
    manager->acquireResource("a.exit", handle);
    // Waits until the load function has run on the loader thread, so the slow clean-up is armed
    // before the stop.
    ASSERT_NE(manager->getResource(handle), nullptr);
    handle.release();
    manager->stopLoaderThread();
    EXPECT_TRUE(loaderCleanUpDone) << "the loader thread was still leaving when the stop returned";
    EXPECT_FALSE(log->has("The resource loader thread could not be joined\n"));
}

// ---------------------------------------------------------------- reloading and info

TEST_F(ResourceManagerTest, ReloadExtensionReadsTheFilesAgain)
{
    asset("Notes/r.q", "one");
    asset("Shaders/x.sdr", "s");
    ResourceHandle text, shader;
    manager->acquireResource("Notes/r.q", text);
    manager->acquireResource("Shaders/x.sdr", shader);
    ASSERT_EQ(static_cast<ProbeResource*>(manager->getResource(text))->contents, "one");
    Resource* shaderBefore = manager->getResource(shader);

    asset("Notes/r.q", "two");
    run("reloadExtension q");
    // Waits for the second load, so the old contents cannot be seen here.
    auto* reloaded = static_cast<ProbeResource*>(manager->getResource(text));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->contents, "two");
    EXPECT_EQ(probe->loadCount("Notes/r.q"), 2);
    // The resource that was replaced is deleted exactly once, while the handle keeps its record.
    EXPECT_EQ(probe->deleted, 1);

    // All three are refused: sdr is registered as not reloadable, zzz has no processor, and Q
    // differs from q in case.
    for (const char* extension : {"sdr", "zzz", "Q"}) {
        run(formatString("reloadExtension %s", extension));
        EXPECT_TRUE(log->has(formatString("Can't reload extension %s through this method!\n", extension)));
    }
    // The same pointer as before shows that the refused reloads left the shader alone.
    EXPECT_EQ(manager->getResource(shader), shaderBefore);
    EXPECT_EQ(probe->loadCount("Notes/r.q"), 2);
}

TEST_F(ResourceManagerTest, ForcedReloadPicksTheSubType)
{
    asset("Things/a.kept", "a");
    asset("Things/b.kept", "b");
    ResourceHandle a, b;
    // The third argument reaches the load function as its parameter, and loadKept() stores it as
    // the sub-type.
    manager->acquireResource("Things/a.kept", a, 1);
    manager->acquireResource("Things/b.kept", b, 2);
    Resource* first = manager->getResource(a);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(manager->getResource(b), nullptr);

    // With force the upper-case extension is accepted too, unlike in the console command.
    manager->reloadExtension("KEPT", true, 2);  // not reloadable, but forced
    Resource* second = manager->getResource(b);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getSubType(), 2);
    // Sub-type 1 does not match the 2 asked for, so this resource must not even be replaced by an
    // equal one.
    EXPECT_EQ(manager->getResource(a), first);
    EXPECT_EQ(probe->loadCount("Things/a.kept"), 1);
    EXPECT_EQ(probe->loadCount("Things/b.kept"), 2);
}

TEST_F(ResourceManagerTest, PrintResourceInfo)
{
    asset("Notes/a.txt", "hello");
    asset("Notes/b.TXT", "no processor");
    run("printResourceInfo Notes/a.txt");
    // The file loads, but TextResource has no details of its own to print, so the general answer
    // is given.
    EXPECT_TRUE(log->has("This type doesn't support printInfo yet (ask a programmer if really needed)\n"));
    run("printResourceInfo Notes/none.txt");
    // The command must report the absent file instead of describing the empty text that a normal
    // request would yield.
    EXPECT_TRUE(log->has("Notes/none.txt file doesn't exist\n"));
    // A typed name with no processor must not end the program.
    run("printResourceInfo Notes/b.TXT");
    EXPECT_TRUE(log->has("No loader reads Notes/b.TXT (files of type TXT)\n"));
}

}
