#include "foundation/LogSystem.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <shared_mutex>

#include "foundation/DebugSystem.h"

std::atomic<LogSystemBase*> LogSystemBase::instance_{nullptr};

namespace {

// Other threads (the resource loader) log while the log may be replaced: a
// line being written holds the log shared, a replacement holds it alone, so
// a log is never deleted under a line. The old log is deleted after the lock
// is let go, in case its destructor logs.
std::shared_mutex& logLock()
{
    static std::shared_mutex lock;
    return lock;
}

}

void LogSystemBase::install(LogSystemBase* system)
{
    LogSystemBase* old = nullptr;
    {
        std::unique_lock<std::shared_mutex> alone(logLock());
        old = instance_.exchange(system);
        if (old == system)
            old = nullptr;
    }
    delete old;
}

void LogSystemBase::destroy()
{
    install(nullptr);
}

void LogSystem::print(const String& text)
{
    if (DebugSystem* debug = DebugSystem::instance())
        debug->print(text);
}

void LogSystem::printDeveloper(const String& text)
{
    if (DebugSystem* debug = DebugSystem::instance())
        debug->printDeveloper(text);
}

void LogSystem::printWarning(const String& text)
{
    if (DebugSystem* debug = DebugSystem::instance())
        debug->printWarning(text);
}

void LogSystem::printError(const String& text)
{
    if (DebugSystem* debug = DebugSystem::instance())
        debug->printError(text);
}

namespace {

std::atomic<uint64_t> loggedLines{0};

// Formats once and hands the text to one of the log's outputs.
void logFormatted(void (LogSystemBase::*output)(const String&), const char* format, va_list args)
{
    loggedLines.fetch_add(1, std::memory_order_relaxed);
    if (!LogSystemBase::instance())
        return;
    const String text = formatStringV(format, args);
    std::shared_lock<std::shared_mutex> writing(logLock());
    if (LogSystemBase* log = LogSystemBase::instance())
        (log->*output)(text);
}

}

#define QM_LOG_FUNCTION(function, output)                                                                              \
    void function(const char* format, ...)                                                                             \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        logFormatted(&LogSystemBase::output, format, args);                                                            \
        va_end(args);                                                                                                  \
    }

QM_LOG_FUNCTION(logPrint, print)
QM_LOG_FUNCTION(logDeveloper, printDeveloper)
QM_LOG_FUNCTION(logWarning, printWarning)
QM_LOG_FUNCTION(logError, printError)

uint64_t loggedLineCount()
{
    return loggedLines.load(std::memory_order_relaxed);
}
