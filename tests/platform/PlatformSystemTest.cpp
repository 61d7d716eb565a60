/*
 * Checks the Linux platform layer: clock text, expansion flags, byte order, threads, the fatal
 * exit and the quit flag. Tests of the shared instance install it first and destroy it at the end,
 * while the others use a local object. The thread test talks to its worker through the atomics in
 * this file, which the main thread polls and then reads again after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/linux/LinuxPlatformSystem.h"

namespace {

TEST(PlatformSystem, TwelveHourClockText)
{
    // Hours wrap at twelve and zero shows as 12, so 0:30 and 12:30 give the same text. A one-digit
    // hour is padded with a space, as 13:05 becomes " 1:05".
    const struct {
        int hour, minute, second;
        bool withSeconds;
        const char* text;
    } cases[] = {
        {0, 30, 0, false, "12:30"}, {12, 30, 0, false, "12:30"},   {13, 5, 0, false, " 1:05"},
        {9, 5, 0, false, " 9:05"},  {23, 59, 7, true, "11:59:07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformSystem::formatClockText(c.hour, c.minute, c.second, c.withSeconds), c.text);
}

TEST(PlatformSystem, ExpansionFlagAndNetworkVersion)
{
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    PlatformSystem* platform = PlatformSystem::instance();
    EXPECT_EQ(PlatformSystem::getNetworkVersion(), 22);
    platform->setExpansionPresent(2);
    EXPECT_FALSE(platform->isExpansionPresent(1));
    platform->setExpansionPresent(1);
    EXPECT_TRUE(platform->isExpansionPresent(1));
    EXPECT_FALSE(platform->isExpansionPresent(2));
    // The version 22 is 0x16, and expansion 1 adds bit 30 on top: 0x40000000 + 0x16.
    EXPECT_EQ(PlatformSystem::getNetworkVersion(), 0x40000016);
    PlatformSystem::destroyInstance();
    EXPECT_EQ(PlatformSystem::instance(), nullptr);
    PlatformSystem::destroyInstance();  // harmless when already gone
}

TEST(PlatformSystem, LittleEndianDataReadsAsIs)
{
    LinuxPlatformSystem platform;
    const unsigned char bytes[4] = {0x00, 0x00, 0x80, 0x3f};  // 1.0f
    EXPECT_FALSE(platform.needsByteSwap());
    EXPECT_FLOAT_EQ(platform.readFloat(bytes), 1.0f);
    EXPECT_EQ(platform.littleToHostInt16(int16_t(-2)), int16_t(-2));
    EXPECT_EQ(platform.swap32(0x11223344u), 0x11223344u);
}

std::atomic<int> threadValue{0};

// The thread's thread-local clean-up, slow enough that only a real wait sees it done.
std::atomic<bool> cleanUpDone{false};
std::atomic<ThreadId> startedThread{0};

// The destructor of a thread-local object runs when its thread ends, after setValue has returned.
// Only a thread that set armed sleeps and reports, so other threads that own a copy leave
// cleanUpDone alone.
struct SlowCleanUp {
    bool armed = false;
    ~SlowCleanUp()
    {
        if (!armed)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cleanUpDone = true;
    }
};

thread_local SlowCleanUp slowCleanUp;

void setValue(void* argument)
{
    PlatformSystem* platform = PlatformSystem::instance();
    platform->setLoaderThread();
    startedThread = platform->getCurrentThreadId();
    slowCleanUp.armed = true;
    // Stored last: once the main thread sees 42, the thread id and the armed flag are already set.
    threadValue = *static_cast<int*>(argument);
}

TEST(PlatformSystem, ThreadRunsItsFunctionIsRecordedAsLoaderAndIsJoinedOnceAfterItsCleanUp)
{
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    PlatformSystem* platform = PlatformSystem::instance();
    int value = 42;
    cleanUpDone = false;
    ASSERT_TRUE(platform->createThread(setValue, nullptr, &value));
    // Waits at least a second in all, 500 rounds of 2 ms, so a thread that never runs fails the
    // test instead of hanging it.
    for (int i = 0; i < 500 && threadValue != 42; ++i)
        platform->sleep(2);
    EXPECT_EQ(threadValue, 42);
    EXPECT_FALSE(platform->isLoaderThread());  // the main thread is not the loader

    const ThreadId thread = startedThread;
    ASSERT_NE(thread, 0u);
    EXPECT_TRUE(platform->joinThread(thread));
    EXPECT_TRUE(cleanUpDone) << "the join returned before the thread's exit path ended";
    // Ids that are not a started, unjoined thread are refused rather than
    // handed to the system.
    EXPECT_FALSE(platform->joinThread(thread));
    EXPECT_FALSE(platform->joinThread(platform->getCurrentThreadId()));
    EXPECT_FALSE(platform->joinThread(0));
    PlatformSystem::destroyInstance();
}

TEST(PlatformSystemDeathTest, FatalErrorWithoutDisplayExitsWithStatusOne)
{
    // The statement runs in a child process, so neither the exit nor the removed variables reach
    // the other tests. The message is matched against the child's error output.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            LinuxPlatformSystem platform;
            platform.fatalError("Critical file Shaders/none.sdr not found!");
        },
        ::testing::ExitedWithCode(1), "Critical Error: Critical file Shaders/none.sdr not found!");
}

TEST(PlatformSystem, QuitIsRemembered)
{
    LinuxPlatformSystem platform;
    EXPECT_FALSE(platform.quitRequested());
    platform.quit();
    EXPECT_TRUE(platform.quitRequested());
}

}
