/*
 * Holds the one process-wide platform object and the helpers that need no operating system code of
 * their own. The byte-order helpers and the float, double and vector readers all ask the virtual
 * needsByteSwap, so a platform changes them by overriding that one method. The clock, fatal error
 * and network version functions are static, and the last two also work before an instance is set.
 */
#include "platform/PlatformSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

PlatformSystem* PlatformSystem::instance_ = nullptr;

// Takes ownership: the previous system is deleted, and setting the same pointer again keeps it
// alive.
void PlatformSystem::setInstance(PlatformSystem* system)
{
    if (instance_ != system)
        delete instance_;
    instance_ = system;
}

void PlatformSystem::criticalError(const String& message)
{
    if (instance_)
        instance_->fatalError(message);
    // Reached only without an instance, since fatalError does not return.
    fprintf(stderr, "Critical Error: %s\n", message.c_str());
    std::exit(1);
}

void PlatformSystem::destroyInstance()
{
    delete instance_;
    instance_ = nullptr;
}

int32_t PlatformSystem::littleToHostInt32(int32_t v)
{
    // Swapping is its own inverse, so the hostToLittle functions reuse this one; on a swapping
    // host 0x01020304 becomes 0x04030201.
    return needsByteSwap() ? int32_t(__builtin_bswap32(uint32_t(v))) : v;
}

uint32_t PlatformSystem::littleToHostUInt32(uint32_t v)
{
    return needsByteSwap() ? __builtin_bswap32(v) : v;
}

int16_t PlatformSystem::littleToHostInt16(int16_t v)
{
    return needsByteSwap() ? int16_t(__builtin_bswap16(uint16_t(v))) : v;
}

uint16_t PlatformSystem::littleToHostUInt16(uint16_t v)
{
    return needsByteSwap() ? __builtin_bswap16(v) : v;
}

uint32_t PlatformSystem::swap32(uint32_t v)
{
    return needsByteSwap() ? __builtin_bswap32(v) : v;
}

uint64_t PlatformSystem::swap64(uint64_t v)
{
    return needsByteSwap() ? __builtin_bswap64(v) : v;
}

float PlatformSystem::readFloat(const void* p)
{
    uint32_t bits;
    // Copying the bytes lets p be unaligned, and the swap works on an integer, so swapped bits are
    // never held as a float.
    std::memcpy(&bits, p, sizeof bits);
    bits = swap32(bits);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double PlatformSystem::readDouble(const void* p)
{
    uint64_t bits;
    std::memcpy(&bits, p, sizeof bits);
    bits = swap64(bits);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Converts in place, so on a swapping host a second call would undo the first.
void PlatformSystem::readVector3(float v[3])
{
    for (int i = 0; i < 3; ++i)
        v[i] = readFloat(&v[i]);
}

void PlatformSystem::readVector4(float v[4])
{
    for (int i = 0; i < 4; ++i)
        v[i] = readFloat(&v[i]);
}

int PlatformSystem::toTwelveHour(int hour)
{
    if (hour == 0)
        return 12;
    return hour > 12 ? hour - 12 : hour;
}

void PlatformSystem::getClockTime(int* hour, int* minute, int* second)
{
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    if (hour)
        *hour = toTwelveHour(local.tm_hour);
    if (minute)
        *minute = local.tm_min;
    if (second)
        *second = local.tm_sec;
}

String PlatformSystem::formatClockText(int hour24, int minute, int second, bool withSeconds)
{
    // The hour is padded with a space and the minute with a zero: 15 and 5 give " 3:05".
    String text = formatString("%2d:%02d", toTwelveHour(hour24), minute);
    if (withSeconds)
        text.appendFormat(":%02d", second);
    return text;
}

String PlatformSystem::getClockText(bool withSeconds)
{
    int hour = 0, minute = 0, second = 0;
    getClockTime(&hour, &minute, &second);
    // getClockTime already gives the 12-hour hour, which toTwelveHour keeps.
    return formatClockText(hour, minute, second, withSeconds);
}

// Must run on the loader thread itself, because it records the caller's id.
void PlatformSystem::setLoaderThread()
{
    loaderThreadId_ = getCurrentThreadId();
    loaderThreadSet_ = true;
}

bool PlatformSystem::isLoaderThread()
{
    return loaderThreadSet_ && getCurrentThreadId() == loaderThreadId_;
}

void PlatformSystem::setExpansionPresent(int expansion)
{
    // Other numbers are ignored, and nothing here clears the flag again.
    if (expansion == 1)
        expansionPresent_ = true;
}

bool PlatformSystem::isExpansionPresent(int expansion) const
{
    return expansion == 1 && expansionPresent_;
}

int32_t PlatformSystem::getNetworkVersion()
{
    // 21: server updates carry a check of their bytes, which a client of 20
    // cannot strip; the version tells either side why they cannot play.
    // 22: the game state carries the world's quests and actors the quests
    // they offer, which a client of 21 refuses.
    int32_t version = 22;
    // Bit 30 marks the expansion, so 22 becomes 1073741846 and differs from the version without
    // it.
    if (instance_ && instance_->isExpansionPresent(1))
        version |= 1 << 30;
    return version;
}
