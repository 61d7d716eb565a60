/*
 * Checks how MemorySystem counts, aligns and refuses blocks, how it prints its statistics and how
 * its memory limit acts. A local MemorySystem starts with all figures at zero; allocateBlock
 * raises a category and Total together, freeBlock lowers them again, and getStats gives the
 * figures to compare. The tests of the static calls work on state shared by the whole process, so
 * they compare changes, check only fixed text or put the limit back to 0 afterwards.
 */
#include "foundation/MemorySystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/ResourceManager.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// Each test counts through its own statistics, so nothing else the process
// allocates can move the figures.
struct Snapshot {
    MemoryCategoryStats total;
    MemoryCategoryStats general;
};

Snapshot snapshot(const MemorySystem& memory)
{
    return {memory.getStats(MemoryCategory::Total), memory.getStats(MemoryCategory::General)};
}

void expectCounts(const MemoryCategoryStats& stats, int64_t blocks, int64_t bytes, int64_t maxBytes,
                  int64_t allocations, int64_t deallocations)
{
    // A failure below is reported at a line of this helper, so the trace tells which category it
    // came from. EXPECT instead of ASSERT lets one call report each figure that is off.
    SCOPED_TRACE(stats.name);
    EXPECT_EQ(stats.blocks, blocks);
    EXPECT_EQ(stats.bytesAllocated, bytes);
    EXPECT_EQ(stats.maxBytesAllocated, maxBytes);
    EXPECT_EQ(stats.totalAllocations, allocations);
    EXPECT_EQ(stats.totalDeallocations, deallocations);
}

// The counted size is (request + 8) rounded up to a multiple of 4: 5 + 8 = 13 counts 16, 20 + 8 =
// 28 stays 28 and 21 + 8 = 29 counts 32. getCountedSize and the figures of a real allocation are
// held against the same table, so the two cannot drift apart unnoticed.
TEST(MemorySystem, CountsTheRequestPlusEightBytesRoundedUpToFour)
{
    const struct {
        size_t request;
        int64_t counted;
    } cases[] = {{0, 8}, {1, 12}, {4, 12}, {5, 16}, {20, 28}, {21, 32}, {1000, 1008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(MemorySystem::getCountedSize(c.request), c.counted);
        // A new object for each row keeps the earlier rows out of bytesAllocated. Even the request
        // for 0 bytes must give a real block.
        MemorySystem memory;
        void* block = memory.allocateBlock(c.request, MemoryCategory::Graphics);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(memory.getStats(MemoryCategory::Total).bytesAllocated, c.counted);
        EXPECT_EQ(memory.getStats(MemoryCategory::Graphics).bytesAllocated, c.counted);
        memory.freeBlock(block);
    }
}

// Freeing takes back blocks and bytes but leaves the history: the peak stays at 12 and
// totalAllocations at 1.
TEST(MemorySystem, OneByteInGeneralCountsInTotalAndGeneralAndFreeingReturnsThem)
{
    MemorySystem memory;
    void* block = memory.allocateBlock(1, MemoryCategory::General);
    ASSERT_NE(block, nullptr);
    Snapshot held = snapshot(memory);
    expectCounts(held.total, 1, 12, 12, 1, 0);
    expectCounts(held.general, 1, 12, 12, 1, 0);
    for (MemoryCategory other : {MemoryCategory::Sound, MemoryCategory::Graphics, MemoryCategory::Music})
        expectCounts(memory.getStats(other), 0, 0, 0, 0, 0);

    memory.freeBlock(block);
    Snapshot freed = snapshot(memory);
    expectCounts(freed.total, 0, 0, 12, 1, 1);
    expectCounts(freed.general, 0, 0, 12, 1, 1);
}

TEST(MemorySystem, EachCategoryCountsItsOwnAndTotalCountsAll)
{
    MemorySystem memory;
    // 20, 21 and 1 bytes count 28, 32 and 12, so Music holds 44 and Total 72.
    void* sound = memory.allocateBlock(20, MemoryCategory::Sound);
    void* music = memory.allocateBlock(21, MemoryCategory::Music);
    void* music2 = memory.allocateBlock(1, MemoryCategory::Music);
    expectCounts(memory.getStats(MemoryCategory::Sound), 1, 28, 28, 1, 0);
    expectCounts(memory.getStats(MemoryCategory::Music), 2, 44, 44, 2, 0);
    expectCounts(memory.getStats(MemoryCategory::Total), 3, 72, 72, 3, 0);

    // Gives back 32 bytes, which leaves 44 - 32 = 12 in Music and 72 - 32 = 40 in Total.
    memory.freeBlock(music);
    // The peak stays where it was.
    expectCounts(memory.getStats(MemoryCategory::Music), 1, 12, 44, 2, 1);
    expectCounts(memory.getStats(MemoryCategory::Total), 2, 40, 72, 3, 1);
    memory.freeBlock(sound);
    memory.freeBlock(music2);
    // Null is accepted and is not a deallocation: the count below is 3, for the three real blocks.
    memory.freeBlock(nullptr);
    expectCounts(memory.getStats(MemoryCategory::Total), 0, 0, 72, 3, 3);
}

// Total already takes in each block, so one filed under Total itself would count there twice. Such
// a request, like one with an unknown value such as 9, goes to General: two one-byte blocks give 2
// x 12 = 24 in both places.
TEST(MemorySystem, TotalOrAnUnknownCategoryCountsAsGeneralNotTwiceInTotal)
{
    MemorySystem memory;
    void* asTotal = memory.allocateBlock(1, MemoryCategory::Total);
    void* unknown = memory.allocateBlock(1, MemoryCategory(9));
    expectCounts(memory.getStats(MemoryCategory::Total), 2, 24, 24, 2, 0);
    expectCounts(memory.getStats(MemoryCategory::General), 2, 24, 24, 2, 0);
    memory.freeBlock(asTotal);
    memory.freeBlock(unknown);
    expectCounts(memory.getStats(MemoryCategory::General), 0, 0, 24, 2, 2);
}

TEST(MemorySystem, BlocksAreAlignedForAnyTypeAndWholeUsable)
{
    MemorySystem memory;
    // The blocks are held until all are filled, so a fill that spoils a neighbour's bookkeeping
    // can still show when they are freed.
    std::vector<void*> blocks;
    for (size_t size : {size_t(1), size_t(3), size_t(8), size_t(13), size_t(64), size_t(1021)}) {
        void* block = memory.allocateBlock(size, MemoryCategory::General);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
        std::memset(block, 0xAB, size);
        blocks.push_back(block);
    }
    for (void* block : blocks)
        memory.freeBlock(block);
    EXPECT_EQ(memory.getStats(MemoryCategory::Total).blocks, 0);
}

// Switching off stops the counting of frees as well as of allocations. The block counted earlier
// is handed back below, yet the figures stay at 1 block and 12 bytes, so a switch between an
// allocation and its free leaves them too high.
TEST(MemorySystem, WhileDisabledBlocksComeAndGoUncounted)
{
    MemorySystem memory;
    void* counted = memory.allocateBlock(1, MemoryCategory::General);
    memory.setEnabled(false);
    void* uncounted = memory.allocateBlock(100, MemoryCategory::General);
    ASSERT_NE(uncounted, nullptr);
    memory.freeBlock(counted);
    memory.freeBlock(uncounted);
    expectCounts(memory.getStats(MemoryCategory::General), 1, 12, 12, 1, 0);
}

TEST(MemorySystem, RefusesAnImpossibleRequestWithALogLine)
{
    quellmoor_test::CapturedLog log;
    MemorySystem memory;
    // Adding 8 to the largest size_t wraps round to 7, which must not end in a tiny block. The
    // caller gets null, nothing is counted and one error is logged.
    EXPECT_EQ(memory.allocateBlock(size_t(-1), MemoryCategory::General), nullptr);
    expectCounts(memory.getStats(MemoryCategory::Total), 0, 0, 0, 0, 0);
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST(MemorySystem, CountsFromTwoThreadsLoseNothing)
{
    MemorySystem memory;
    constexpr int rounds = 20000;
    // A thread holds one block of 0 to 6 bytes at a time, so at most 16 counted bytes: 6 + 8 = 14
    // rounds up to 16.
    auto work = [&memory](MemoryCategory category) {
        for (int i = 0; i < rounds; ++i) {
            void* block = memory.allocateBlock(size_t(i % 7), category);
            memory.freeBlock(block);
        }
    };
    std::thread loader(work, MemoryCategory::Graphics);
    work(MemoryCategory::General);
    loader.join();
    // The peak depends on how the two threads happened to meet, so this call is handed the peak it
    // reads and really tests the other four figures. The last line of the test bounds the peak.
    expectCounts(memory.getStats(MemoryCategory::Total), 0, 0, memory.getStats(MemoryCategory::Total).maxBytesAllocated,
                 2 * rounds, 2 * rounds);
    EXPECT_EQ(memory.getStats(MemoryCategory::General).totalDeallocations, rounds);
    EXPECT_EQ(memory.getStats(MemoryCategory::Graphics).totalAllocations, rounds);
    EXPECT_LE(memory.getStats(MemoryCategory::Total).maxBytesAllocated, 2 * 16);
}

TEST(MemorySystem, PrintsTheTableOfEveryCategoryAsDeveloperLines)
{
    quellmoor_test::CapturedLog log;
    MemorySystem memory;
    void* block = memory.allocateBlock(20, MemoryCategory::Sound);
    memory.printTable();
    memory.freeBlock(block);

    std::vector<std::string> lines;
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.kind, 'd') << line.text;
        lines.push_back(line.text);
    }
    ASSERT_EQ(lines.size(), 2u + 5u * 6u + 2u);
    EXPECT_EQ(lines[0], "\nMemory System Stats\n");
    EXPECT_EQ(lines[1], "-----------------\n");
    const char* names[] = {"Total", "General", "Sound", "Graphics", "Music"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[2 + 6 * i], std::string("Type - ") + names[i] + "\n");
    // The Sound block: 20 bytes count 28.
    const std::vector<std::string> sound(lines.begin() + 14, lines.begin() + 20);
    const std::vector<std::string> expected = {
        "Type - Sound\n",          "Bytes allocated : 28\n",    "Max bytes allocated : 28\n",
        "Total allocations : 1\n", "Total deallocations : 0\n", "# blocks : 1\n\n"};
    EXPECT_EQ(sound, expected);
    EXPECT_EQ(lines[26], "Type - Music\n");
    EXPECT_EQ(lines[27], "Bytes allocated : 0\n");
    EXPECT_EQ(lines[32], "-----------------\n");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix is 15 characters long and the number follows it.
    ASSERT_EQ(lines[33].rfind("total memory - ", 0), 0u);
    EXPECT_GT(std::stoll(lines[33].substr(15)), 0);
}

// printmem prints the statistics of the process, so only the fixed text of the first and last
// lines is compared; the figures between them depend on what ran before.
TEST(MemorySystem, PrintmemIsRegisteredAndPrintsTheProcessTable)
{
    quellmoor_test::CapturedLog log;
    CommandSystem::create();
    MemorySystem::registerCommands();
    const CommandInfo* info = CommandSystem::instance()->findCommand("printmem");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->description, "Prints out all memory stats");
    EXPECT_FALSE(info->internal);

    // Typed at the console, as a player would.
    EXPECT_TRUE(CommandSystem::instance()->executeCommand("printmem", false));
    CommandSystem::destroy();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].text, "\nMemory System Stats\n");
    EXPECT_EQ(log.lines[0].kind, 'd');
    EXPECT_EQ(log.lines.back().text.rfind("total memory - ", 0), 0u);
}

// The whole process shares this instance, so the test compares changes and not absolute figures:
// 21 + 8 = 29 counts 32.
TEST(MemorySystem, TheProcessStatisticsCountTheEngineCalls)
{
    const MemoryCategoryStats before = MemorySystem::instance().getStats(MemoryCategory::Music);
    void* block = MemorySystem::allocate(21, MemoryCategory::Music);
    ASSERT_NE(block, nullptr);
    const MemoryCategoryStats held = MemorySystem::instance().getStats(MemoryCategory::Music);
    EXPECT_EQ(held.totalAllocations - before.totalAllocations, 1);
    EXPECT_EQ(held.bytesAllocated - before.bytesAllocated, 32);
    MemorySystem::free(block);
    const MemoryCategoryStats after = MemorySystem::instance().getStats(MemoryCategory::Music);
    EXPECT_EQ(after.totalDeallocations - before.totalDeallocations, 1);
    EXPECT_EQ(after.bytesAllocated, before.bytesAllocated);
}

// A megabyte is 1048576 bytes. Anything over 2000 is cut to 2000, which gives 2097152000 and still
// fits a signed 32-bit integer. Zero and negative numbers both give 0, which means no limit.
TEST(MemorySystem, LimitInMegabytesCappedAtTwoThousand)
{
    const struct {
        int megabytes;
        int64_t bytes;
    } cases[] = {{128, 134217728}, {1, 1048576}, {2000, 2097152000}, {2001, 2097152000}, {5000, 2097152000},
                 {0, 0},           {-3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabytes);
        MemorySystem memory;
        memory.setLimitMegabytes(c.megabytes);
        EXPECT_EQ(memory.getLimit(), c.bytes);
    }
}

// The limit is held against the memory of the whole process: this object allocates nothing, yet 1
// MB is passed. The ASSERT makes sure the process does use more than that.
TEST(MemorySystem, OverTheLimitOnlyWhenALimitIsSetAndPassed)
{
    ASSERT_GT(getProcessMemory(), uint64_t(1048576));
    MemorySystem memory;
    EXPECT_FALSE(memory.isOverLimit());
    memory.setLimitMegabytes(1);
    EXPECT_TRUE(memory.isOverLimit());
    memory.setLimitMegabytes(0);
    EXPECT_FALSE(memory.isOverLimit());
}

TEST(MemorySystem, TheLimitReachesTheResourceManager)
{
    ResourceManager::create();
    ResourceManager* resources = ResourceManager::instance();
    EXPECT_FALSE(resources->isOverMemoryLimit());
    MemorySystem::setMemoryLimit(1);
    EXPECT_EQ(MemorySystem::getMemoryLimit(), 1048576);
    EXPECT_TRUE(MemorySystem::isOverMemoryLimit());
    EXPECT_TRUE(resources->isOverMemoryLimit());
    // Lifts the limit again; left at 1 MB it would still hold for the tests that run later in this
    // process.
    MemorySystem::setMemoryLimit(0);
    EXPECT_FALSE(resources->isOverMemoryLimit());
    ResourceManager::destroy();
}

}
