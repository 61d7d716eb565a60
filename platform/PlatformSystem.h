#pragma once
// The portable interface to the operating system's process-level services.
// Portable code reaches it only through the singleton and its virtual operations.

#include <cstdint>

#include "foundation/String.h"

using ThreadId = uint64_t;
using ThreadFunction = void (*)(void* argument);

class PlatformSystem {
public:
    virtual ~PlatformSystem() = default;

    virtual void init() {}
    virtual void sleep(int ms) = 0;
    // Shows the message (unless the display is full screen) and ends the process with status 1.
    [[noreturn]] virtual void fatalError(const String& message) = 0;
    virtual bool isActive() { return true; }
    virtual void quit() = 0;
    virtual void minimize() {}
    virtual bool hasRegistry() { return false; }
    // The thread is joinable: its id is what getCurrentThreadId gives inside it.
    virtual bool createThread(ThreadFunction function, void* unused, void* argument) = 0;
    // Waits until a thread started by createThread has ended, its exit path
    // (thread-local clean-up) included. False for the calling thread, an id
    // this system did not start or one already joined.
    virtual bool joinThread(ThreadId thread) = 0;
    virtual void exitThread() = 0;
    virtual ThreadId getCurrentThreadId() = 0;
    virtual bool copyToClipboard(void* window, const String& text, bool html) = 0;
    virtual bool needsByteSwap() { return false; }
    virtual bool isWindows() { return false; }
    virtual bool isMac() { return false; }
    virtual bool isLinux() { return false; }

    // Whether the event loop has been told to end (see quit).
    virtual bool quitRequested() const = 0;

    int32_t littleToHostInt32(int32_t v);
    uint32_t littleToHostUInt32(uint32_t v);
    int16_t littleToHostInt16(int16_t v);
    uint16_t littleToHostUInt16(uint16_t v);
    int32_t hostToLittleInt32(int32_t v) { return littleToHostInt32(v); }
    uint32_t hostToLittleUInt32(uint32_t v) { return littleToHostUInt32(v); }
    int16_t hostToLittleInt16(int16_t v) { return littleToHostInt16(v); }
    uint16_t hostToLittleUInt16(uint16_t v) { return littleToHostUInt16(v); }
    float readFloat(const void* p);
    uint32_t swap32(uint32_t v);
    double readDouble(const void* p);
    uint64_t swap64(uint64_t v);
    void readVector3(float v[3]);
    void readVector4(float v[4]);

    static void getClockTime(int* hour, int* minute, int* second);
    // The 12-hour clock for a 24-hour hour: 0 becomes 12, 13..23 become 1..11.
    static int toTwelveHour(int hour);
    static String formatClockText(int hour24, int minute, int second, bool withSeconds);
    String getClockText(bool withSeconds);

    void setLoaderThread();
    bool isLoaderThread();
    void setExpansionPresent(int expansion);
    bool isExpansionPresent(int expansion) const;
    static int32_t getNetworkVersion();

    static PlatformSystem* instance() { return instance_; }
    // The fatal error of code that may run without a platform system (tests,
    // tools): through fatalError when one exists, else to stderr, status 1.
    [[noreturn]] static void criticalError(const String& message);
    static void setInstance(PlatformSystem* system);
    static void destroyInstance();

private:
    static PlatformSystem* instance_;
    ThreadId loaderThreadId_ = 0;
    bool loaderThreadSet_ = false;
    bool expansionPresent_ = false;
};
