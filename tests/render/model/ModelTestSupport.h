#pragma once
// Helpers of the model tests: binary model files built in memory, and a
// resource manager with the model processors over an asset folder, no
// display and no window.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/model/ModelProcessors.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/render/model/ModelSystems.h"

namespace modeltest {

// Little-endian words, as the model files hold them.
class FileBytes {
public:
    FileBytes& word(int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char(uint32_t(value) >> (8 * i)));
        return *this;
    }
    FileBytes& real(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        return word(bits);
    }
    FileBytes& text(const std::string& s)
    {
        bytes += s;
        bytes.push_back(0);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    void set(size_t offset, int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = char(uint32_t(value) >> (8 * i));
    }
    int size() const { return int(bytes.size()); }

    std::string bytes;
};

struct TestBone {
    std::string name;
    int parent;
};

inline std::string skeletonBytes(const std::vector<TestBone>& bones)
{
    FileBytes f;
    f.word(0).word(1).word(int32_t(bones.size()));
    int32_t nameOffset = 12 + int32_t(bones.size()) * 8;
    for (const TestBone& bone : bones) {
        f.word(bone.parent).word(nameOffset);
        nameOffset += int32_t((bone.name.size() + 4) / 4 * 4);
    }
    for (const TestBone& bone : bones)
        f.text(bone.name);
    return f.bytes;
}

struct TestKey {
    Quaternion rotation;
    Vector3 position;
};

// keys[frame][bone]; every frame moves rootMotion along x. Version 2 files
// carry one bounds record per frame.
inline std::string animationBytes(const std::vector<std::vector<TestKey>>& keys, float rootMotion, int version = 2)
{
    const int frames = int(keys.size());
    const int bones = frames > 0 ? int(keys[0].size()) : 0;
    const int keyOffset = 28;
    const int rootOffset = keyOffset + frames * bones * 28;
    const int boundsOffset = rootOffset + frames * 12;
    FileBytes f;
    f.word(0).word(version).word(frames).word(bones).word(keyOffset).word(rootOffset).word(boundsOffset);
    for (const auto& frame : keys)
        for (const TestKey& k : frame)
            // clang-format off
            f.real(k.rotation.x).real(k.rotation.y).real(k.rotation.z).real(k.rotation.w)
                .real(k.position.x).real(k.position.y).real(k.position.z);
    // clang-format on
    for (int i = 0; i < frames; ++i)
        f.real(rootMotion).real(0).real(0);
    if (version > 1)
        for (int i = 0; i < frames; ++i)
            f.real(-1).real(-2).real(0).real(1).real(2).real(3 + float(i)).real(4);
    return f.bytes;
}

// One surface (id 7) of four vertices and two triangles, each vertex on
// bone (vertex index % boneCount); version 3 adds the collapse table.
inline std::string meshBytes(int version = 3, int boneCount = 2)
{
    const bool collapse = version >= 3;
    const int header = collapse ? 40 : 36;
    const int surfaceOffset = header;
    const int triOffset = surfaceOffset + (collapse ? 24 : 20);
    const int vertOffset = triOffset + 2 * 12;
    const int weightOffset = vertOffset + 4 * 28;
    const int collapseOffset = weightOffset + 4 * 20;
    FileBytes f;
    // clang-format off
    f.word(0).word(version).word(1).word(2).word(4).word(surfaceOffset).word(triOffset).word(vertOffset)
        .word(weightOffset);
    // clang-format on
    if (collapse)
        f.word(collapseOffset);
    if (version <= 1)
        f.word(7).word(2).word(4).word(triOffset).word(vertOffset);
    else
        f.word(7).word(4).word(2).word(vertOffset).word(triOffset);
    if (collapse)
        f.word(collapseOffset);
    f.word(0).word(1).word(2).word(0).word(2).word(3);
    for (int v = 0; v < 4; ++v)
        f.real(0).real(0).real(0).real(0).real(1).word(1).word(v);
    for (int v = 0; v < 4; ++v)
        f.word(v % boneCount).real(float(v)).real(0).real(0).real(1);
    if (collapse)
        f.word(0).word(0).word(1).word(0);
    return f.bytes;
}

// A load function's result over a copy of bytes in a buffer of exactly
// their size, as the manager gives it; the buffer lives as long as this.
struct Loaded {
    Loaded(ResourceLoadFunction load, const std::string& bytes)
    {
        buffer = Resource::allocateData(int(bytes.size()), 3);
        if (buffer)
            std::memcpy(buffer, bytes.data(), bytes.size());
        resource = load("test", buffer, int(bytes.size()), 0);
    }
    ~Loaded()
    {
        delete resource;
        Resource::freeData(buffer);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    template <typename T>
    T* as() const
    {
        return dynamic_cast<T*>(resource);
    }

    char* buffer = nullptr;
    Resource* resource = nullptr;
};

// Log lines from both threads, kept under a lock.
class ModelLog : public LogSystemBase {
public:
    void print(const String& text) override { add('p', text); }
    void printDeveloper(const String& text) override { add('d', text); }
    void printWarning(const String& text) override { add('w', text); }
    void printError(const String& text) override { add('e', text); }

    std::vector<std::string> errors()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return errors_;
    }
    bool hasError(const std::string& prefix)
    {
        for (const std::string& line : errors())
            if (line.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

private:
    void add(char kind, const String& text)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (kind == 'e')
            errors_.push_back(text);
    }

    std::mutex mutex_;
    std::vector<std::string> errors_;
};

// The systems a model needs, with no display: files under assetFolder.
class ModelFixture : public ::testing::Test {
protected:
    void startSystems(const std::string& assetFolder)
    {
        log = new ModelLog();
        quellmoor_test::startModelSystems(log, assetFolder);
        FileSystem::instance()->setDirectory(DirBase, root.path());
        FileSystem::instance()->setDirectory(DirWritableUser, root / "User");
        registerModelProcessors();
    }

    void TearDown() override { quellmoor_test::stopModelSystems(); }

    void asset(const std::string& name, const std::string& contents)
    {
        filetest::writeFile(root / ("Assets/" + name), contents);
    }

    // The model's resource, waiting for it and everything it names.
    ModelResource* loadModel(const std::string& name, ResourceHandle& handle)
    {
        handle.loadResource(name);
        ResourceManager::instance()->waitForLoadQueue();
        return dynamic_cast<ModelResource*>(handle.getResource());
    }

    filetest::TempFolder root;
    ModelLog* log = nullptr;
};

}
