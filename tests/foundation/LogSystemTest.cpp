// The log is replaced while another thread writes lines to it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/LogSystem.h"

namespace {

// A log whose lines take a moment, so that a replacement is likely to come
// while a line is being written; it marks itself dead when deleted.
class SlowLog : public LogSystemBase {
public:
    explicit SlowLog(std::atomic<int>& afterDeath) : afterDeath(afterDeath) {}
    ~SlowLog() override { alive = false; }
    void print(const String& text) override
    {
        for (int i = 0; i < 200; ++i)
            kept.fetch_add(text.length(), std::memory_order_relaxed);
        if (!alive)
            ++afterDeath;
    }

private:
    std::atomic<int>& afterDeath;
    volatile bool alive = true;
    std::atomic<size_t> kept{0};
};

TEST(LogSystem, AReplacedLogIsNeverDeletedUnderALineAnotherThreadWrites)
{
    std::atomic<int> afterDeath{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done)
            logPrint("a line from the loader %d\n", 7);
    });
    for (int i = 0; i < 2000; ++i)
        LogSystemBase::install(new SlowLog(afterDeath));
    LogSystemBase::destroy();
    done = true;
    writer.join();
    // Under the address checker a line written into a deleted log is a
    // use after free; without it the log's own mark tells.
    EXPECT_EQ(afterDeath.load(), 0);
    EXPECT_EQ(LogSystemBase::instance(), nullptr);
}

}
