/*
 * Hands out memory blocks with a small header in front, counts them per category, and compares the
 * process's resident memory with a limit. The header keeps each block's counted size and category,
 * so a release takes off what the allocation put on without being told either. The static
 * functions forward to one process-wide object whose counters are atomics, so threads can allocate
 * and free without a lock. The limit is tested against the operating system's figure, not against
 * these counters.
 */
#include "foundation/MemorySystem.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "foundation/CommandSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/ResourceManager.h"

namespace {

// What the header holds. It sits at the start of a header of
// MemorySystem::headerSize bytes.
struct BlockHeader {
    // Kept in the block because freeBlock receives only an address and has no other way to learn
    // the size.
    int64_t countedSize;
    int32_t category;
};
// Where int64_t is 8-aligned the struct already takes 16 bytes with its padding, so one more
// 8-byte field would not fit a 16-byte header.
static_assert(sizeof(BlockHeader) <= MemorySystem::headerSize);

// Indexed by the numeric value of MemoryCategory, so the order must follow the enum.
constexpr const char* categoryNames[MemorySystem::categoryCount] = {"Total", "General", "Sound", "Graphics", "Music"};

// Far beyond any real request, and small enough that no size sum overflows.
constexpr size_t maxRequestSize = size_t(1) << 48;

constexpr int64_t bytesPerMegabyte = 1048576;
constexpr int maxLimitMegabytes = 2000;

// The process's counters are constant-initialised, so they count from the
// first allocation of the process whatever the order of static start-up.
constinit MemorySystem processMemory;

// Blocks released after the process's statistics are gone are not counted.
struct ProcessMemoryEnd {
    // A constexpr constructor is what allows the constinit object below.
    constexpr ProcessMemoryEnd() = default;
    ~ProcessMemoryEnd() { processMemory.setEnabled(false); }
};
// Its destructor runs at exit and turns counting off. processMemory itself has nothing to destroy,
// so blocks can still be released after that.
constinit ProcessMemoryEnd processMemoryEnd;

// Maps anything that is not a real category to General. Total is turned away too, because
// allocateBlock already counts every block there: 0 and 7 both give 1, Graphics gives 3.
int categoryIndex(MemoryCategory category)
{
    int index = int(category);
    if (index <= int(MemoryCategory::Total) || index >= MemorySystem::categoryCount)
        return int(MemoryCategory::General);
    return index;
}

// Raises peak to value unless it is already as high. A failed exchange reloads seen, so the loop
// ends once this thread has stored its value or another has stored one at least as large.
void raiseTo(std::atomic<int64_t>& peak, int64_t value)
{
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {}
}

void commandPrintMem(const Array<String>&)
{
    MemorySystem::printStats();
}

// Every failure returns 0, which getProcessMemory takes as the sign to use its fallback.
uint64_t readResidentFromProc()
{
    int handle = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return 0;
    // One byte is held back from read for the terminator that strtoull needs.
    char text[128];
    ssize_t count = read(handle, text, sizeof(text) - 1);
    close(handle);
    if (count <= 0)
        return 0;
    text[count] = '\0';
    // Total program size, then resident size, both in pages.
    char* end = nullptr;
    strtoull(text, &end, 10);
    // No digit was consumed, so the text is not in the expected form.
    if (end == text)
        return 0;
    const char* residentText = end;
    unsigned long long pages = strtoull(residentText, &end, 10);
    if (end == residentText)
        return 0;
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return 0;
    // With 4096-byte pages, 2560 pages give 10485760 bytes.
    return uint64_t(pages) * uint64_t(pageSize);
}

}

// The 11 is 8 bytes of bookkeeping plus 3 for rounding up: size 0 counts 8, 4 counts 12 and 5
// counts 16. This is a reporting figure only; malloc is asked for headerSize + size.
int64_t MemorySystem::getCountedSize(size_t size)
{
    return int64_t((uint64_t(size) + 11) & ~uint64_t(3));
}

const char* MemorySystem::getCategoryName(MemoryCategory category)
{
    int index = int(category);
    if (index < 0 || index >= categoryCount)
        return "";
    return categoryNames[index];
}

// fetch_add returns the value before the addition, so now is exactly the level this thread
// produced, and the peak cannot miss it through a later read.
void MemorySystem::countAllocation(int index, int64_t bytes)
{
    Counters& counters = counters_[index];
    counters.blocks.fetch_add(1, std::memory_order_relaxed);
    counters.totalAllocations.fetch_add(1, std::memory_order_relaxed);
    int64_t now = counters.bytesAllocated.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    raiseTo(counters.maxBytesAllocated, now);
}

void MemorySystem::countFree(int index, int64_t bytes)
{
    Counters& counters = counters_[index];
    counters.blocks.fetch_sub(1, std::memory_order_relaxed);
    counters.bytesAllocated.fetch_sub(bytes, std::memory_order_relaxed);
    counters.totalDeallocations.fetch_add(1, std::memory_order_relaxed);
}

// The size check comes before headerSize is added, so the sum cannot wrap to a small allocation.
void* MemorySystem::allocateBlock(size_t size, MemoryCategory category)
{
    if (size > maxRequestSize) {
        logError("Refused to allocate %zu bytes\n", size);
        return nullptr;
    }
    char* block = static_cast<char*>(std::malloc(headerSize + size));
    if (!block) {
        logError("Out of memory allocating %zu bytes\n", size);
        return nullptr;
    }
    const int index = categoryIndex(category);
    const int64_t counted = getCountedSize(size);
    if (enabled_) {
        countAllocation(int(MemoryCategory::Total), counted);
        countAllocation(index, counted);
    }
    // The category stored is the mapped index, so the release reaches the same counter the
    // allocation used.
    BlockHeader header{counted, index};
    std::memcpy(block, &header, sizeof(header));
    return block + headerSize;
}

// The address must come from allocateBlock: the header is read from just below it, and std::free
// needs the start of the block, headerSize bytes earlier.
void MemorySystem::freeBlock(void* address)
{
    if (!address)
        return;
    char* block = static_cast<char*>(address) - headerSize;
    BlockHeader header;
    std::memcpy(&header, block, sizeof(header));
    if (enabled_) {
        const int index = categoryIndex(MemoryCategory(header.category));
        countFree(int(MemoryCategory::Total), header.countedSize);
        countFree(index, header.countedSize);
    }
    std::free(block);
}

// A category out of range gives an empty name and zeros. The counters are loaded one by one, so
// while other threads allocate, the numbers may belong to slightly different moments.
MemoryCategoryStats MemorySystem::getStats(MemoryCategory category) const
{
    MemoryCategoryStats stats;
    int index = int(category);
    if (index < 0 || index >= categoryCount)
        return stats;
    const Counters& counters = counters_[index];
    stats.name = categoryNames[index];
    stats.blocks = counters.blocks.load(std::memory_order_relaxed);
    stats.bytesAllocated = counters.bytesAllocated.load(std::memory_order_relaxed);
    stats.maxBytesAllocated = counters.maxBytesAllocated.load(std::memory_order_relaxed);
    stats.totalAllocations = counters.totalAllocations.load(std::memory_order_relaxed);
    stats.totalDeallocations = counters.totalDeallocations.load(std::memory_order_relaxed);
    return stats;
}

void MemorySystem::printTable() const
{
    logDeveloper("\nMemory System Stats\n");
    logDeveloper("-----------------\n");
    for (int index = 0; index < categoryCount; ++index) {
        const MemoryCategoryStats stats = getStats(MemoryCategory(index));
        logDeveloper("Type - %s\n", stats.name.c_str());
        logDeveloper("Bytes allocated : %lld\n", (long long)stats.bytesAllocated);
        logDeveloper("Max bytes allocated : %lld\n", (long long)stats.maxBytesAllocated);
        logDeveloper("Total allocations : %lld\n", (long long)stats.totalAllocations);
        logDeveloper("Total deallocations : %lld\n", (long long)stats.totalDeallocations);
        logDeveloper("# blocks : %lld\n\n", (long long)stats.blocks);
    }
    logDeveloper("-----------------\n");
    logDeveloper("total memory - %llu\n", (unsigned long long)getProcessMemory());
}

// 512 gives 536870912 bytes; 2000 and 3000 both give 2097152000; 0 and -1 switch the limit off.
void MemorySystem::setLimitMegabytes(int megabytes)
{
    if (megabytes <= 0)
        memoryLimit_ = 0;
    else if (megabytes < maxLimitMegabytes + 1)
        memoryLimit_ = int64_t(megabytes) * bytesPerMegabyte;
    else
        memoryLimit_ = int64_t(maxLimitMegabytes) * bytesPerMegabyte;
}

bool MemorySystem::isOverLimit() const
{
    // One load serves both tests, so a limit changed meanwhile cannot mix two values. With no
    // limit set, the process's memory is not read at all.
    const int64_t limit = memoryLimit_;
    return limit > 0 && getProcessMemory() > uint64_t(limit);
}

MemorySystem& MemorySystem::instance()
{
    return processMemory;
}

void* MemorySystem::allocate(size_t size, MemoryCategory category)
{
    return processMemory.allocateBlock(size, category);
}

void MemorySystem::free(void* address)
{
    processMemory.freeBlock(address);
}

void MemorySystem::registerCommands()
{
    if (CommandSystem* commands = CommandSystem::instance())
        commands->addCommand("printmem", commandPrintMem, "", "", "Prints out all memory stats", false);
}

void MemorySystem::printStats()
{
    processMemory.printTable();
}

void MemorySystem::setMemoryLimit(int megabytes)
{
    // Set first, because the resource manager below is given the clamped byte value and not the
    // megabytes passed in.
    processMemory.setLimitMegabytes(megabytes);
    // The resource manager decides its unloading by the same figure.
    if (ResourceManager* resources = ResourceManager::instance()) {
        resources->setMemoryUseQuery(getProcessMemory);
        resources->setMemoryLimit(uint64_t(processMemory.getLimit()));
    }
}

int64_t MemorySystem::getMemoryLimit()
{
    return processMemory.getLimit();
}

bool MemorySystem::isOverMemoryLimit()
{
    return processMemory.isOverLimit();
}

uint64_t getProcessMemory()
{
    if (uint64_t resident = readResidentFromProc())
        return resident;
    // Without /proc: the peak resident size is the nearest figure there is.
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss <= 0)
        return 0;
    // Linux reports ru_maxrss in kilobytes: 20480 becomes 20971520 bytes.
    return uint64_t(usage.ru_maxrss) * 1024;
}
