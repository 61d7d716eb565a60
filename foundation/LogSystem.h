#pragma once
// The logging interface every part of the program calls. Texts carry their
// own line ends. Lines logged before the debug console is initialised wait
// there and are printed when it is.

#include <atomic>
#include <cstdint>

#include "foundation/String.h"

class LogSystemBase {
public:
    virtual ~LogSystemBase() = default;
    virtual void open() {}
    virtual void print(const String&) {}
    virtual void printDeveloper(const String&) {}
    virtual void printWarning(const String&) {}
    virtual void printError(const String&) {}
    virtual void close() {}

    static LogSystemBase* instance() { return instance_.load(std::memory_order_acquire); }
    static void install(LogSystemBase* system);
    static void destroy();

private:
    static std::atomic<LogSystemBase*> instance_;
};

// Hands every line to the debug console.
class LogSystem : public LogSystemBase {
public:
    void print(const String& text) override;
    void printDeveloper(const String& text) override;
    void printWarning(const String& text) override;
    void printError(const String& text) override;
};

void logPrint(const char* format, ...) QM_PRINTF(1, 2);
void logDeveloper(const char* format, ...) QM_PRINTF(1, 2);
void logWarning(const char* format, ...) QM_PRINTF(1, 2);
void logError(const char* format, ...) QM_PRINTF(1, 2);
// How many lines have been logged so far, by any of the functions above: work
// that is kept and used again is kept only when making it logged nothing.
uint64_t loggedLineCount();
