#include "foundation/LogSystem.h"

#include <atomic>
#include <cstdarg>

#include "foundation/DebugSystem.h"

LogSystemBase* LogSystemBase::instance_ = nullptr;

void LogSystemBase::install(LogSystemBase* system)
{
    if (instance_ && instance_ != system) {
        LogSystemBase* old = instance_;
        instance_ = nullptr;
        delete old;
    }
    instance_ = system;
}

void LogSystemBase::destroy()
{
    LogSystemBase* old = instance_;
    instance_ = nullptr;
    delete old;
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
    LogSystemBase* log = LogSystemBase::instance();
    if (!log)
        return;
    const String text = formatStringV(format, args);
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
