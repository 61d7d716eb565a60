#include "foundation/LogSystem.h"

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

void logPrint(const char* format, ...)
{
    LogSystemBase* log = LogSystemBase::instance();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    const String text = formatStringV(format, args);
    va_end(args);
    log->print(text);
}

void logDeveloper(const char* format, ...)
{
    LogSystemBase* log = LogSystemBase::instance();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    const String text = formatStringV(format, args);
    va_end(args);
    log->printDeveloper(text);
}

void logWarning(const char* format, ...)
{
    LogSystemBase* log = LogSystemBase::instance();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    const String text = formatStringV(format, args);
    va_end(args);
    log->printWarning(text);
}

void logError(const char* format, ...)
{
    LogSystemBase* log = LogSystemBase::instance();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    const String text = formatStringV(format, args);
    va_end(args);
    log->printError(text);
}
