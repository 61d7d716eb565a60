#pragma once
// Memory statistics: blocks taken through the engine's own allocation calls,
// counted per category, printed by `printmem`, and the process's memory use
// compared with a limit that lets the resource manager unload released
// resources.
//
// Only the engine's calls are counted; the process's operator new is left
// alone. The counters live for the whole process: they are ready before the
// program's entry function runs, so create and destroy do nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/String.h"

enum class MemoryCategory : int32_t {
    Total = 0,
    General = 1,
    Sound = 2,
    Graphics = 3,
    Music = 4,
};

// A snapshot of one category's counters.
struct MemoryCategoryStats {
    String name;
    int64_t blocks = 0;
    int64_t bytesAllocated = 0;
    int64_t maxBytesAllocated = 0;
    int64_t totalAllocations = 0;
    int64_t totalDeallocations = 0;
};

class MemorySystem {
public:
    static constexpr int categoryCount = 5;
    // The header in front of every block; the size keeps the caller's
    // address aligned for any type.
    static constexpr size_t headerSize = alignof(std::max_align_t);

    constexpr MemorySystem() = default;
    MemorySystem(const MemorySystem&) = delete;
    MemorySystem& operator=(const MemorySystem&) = delete;

    // Counting through one object: the process's own (below) or a test's.
    // Null when the request is too large or the allocator has no memory;
    // nothing is counted then. A category outside General..Music counts as General.
    void* allocateBlock(size_t size, MemoryCategory category);
    // Null does nothing.
    void freeBlock(void* address);
    MemoryCategoryStats getStats(MemoryCategory category) const;
    // While disabled, blocks are still handed out and released but not counted.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // The `printmem` table, as developer lines.
    void printTable() const;
    void setLimitMegabytes(int megabytes);
    int64_t getLimit() const { return memoryLimit_; }
    bool isOverLimit() const;

    // What a request of size bytes counts: the size plus a 4-byte size and a
    // 4-byte category, rounded up to a multiple of 4.
    static int64_t getCountedSize(size_t size);
    static const char* getCategoryName(MemoryCategory category);

    // The process's statistics.
    static MemorySystem& instance();
    static void create() {}
    static void destroy() {}
    static void* allocate(size_t size, MemoryCategory category);
    static void free(void* address);
    // Registers `printmem`; the first of all command registrations.
    static void registerCommands();
    static void printStats();
    // Limit = megabytes x 1048576 below 2001 megabytes, else 2000 megabytes;
    // 0 or less means no limit. Also hands the limit to the resource manager
    // when it exists.
    static void setMemoryLimit(int megabytes);
    static int64_t getMemoryLimit();
    static bool isOverMemoryLimit();

private:
    struct Counters {
        std::atomic<int64_t> blocks{0};
        std::atomic<int64_t> bytesAllocated{0};
        std::atomic<int64_t> maxBytesAllocated{0};
        std::atomic<int64_t> totalAllocations{0};
        std::atomic<int64_t> totalDeallocations{0};
    };

    void countAllocation(int index, int64_t bytes);
    void countFree(int index, int64_t bytes);

    Counters counters_[categoryCount];
    std::atomic<bool> enabled_{true};
    std::atomic<int64_t> memoryLimit_{0};
};

// The process's resident memory in bytes as the operating system reports
// it; 0 when it cannot be read.
uint64_t getProcessMemory();
