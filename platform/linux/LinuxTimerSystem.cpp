/*
 * Milliseconds from the monotonic clock, so setting the wall clock does not disturb intervals.
 */
#include "platform/linux/LinuxTimerSystem.h"

#include <ctime>

uint32_t LinuxTimerSystem::getMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms);
}
