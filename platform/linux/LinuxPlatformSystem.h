#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/PlatformSystem.h"

// Process services on Linux: POSIX threads and time, SDL for the clipboard
// and the critical-error alert.
class LinuxPlatformSystem : public PlatformSystem {
public:
    void sleep(int ms) override;
    [[noreturn]] void fatalError(const String& message) override;
    void quit() override { quitRequested_ = true; }
    // Inactive and minimised; the display and the input follow.
    void minimize() override;
    bool quitRequested() const override { return quitRequested_; }
    // Threads not joined by the time this system goes are detached.
    ~LinuxPlatformSystem() override;
    bool createThread(ThreadFunction function, void* unused, void* argument) override;
    bool joinThread(ThreadId thread) override;
    void exitThread() override;
    ThreadId getCurrentThreadId() override;
    bool copyToClipboard(void* window, const String& text, bool html) override;
    bool isLinux() override { return true; }

    // Whether an alert can be shown: a display is named in the environment.
    static bool hasDisplay();

private:
    std::atomic<bool> quitRequested_{false};
    // Started and not yet joined: only these may be joined.
    std::mutex threadsLock_;
    std::vector<ThreadId> joinable_;
};
