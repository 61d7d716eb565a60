#pragma once

#include <cstddef>

#include "platform/SystemInfo.h"

// The key-repeat delays, and the processor's description and features from
// /proc/cpuinfo (none on a machine that has no such file).
class LinuxSystemInfo : public SystemInfo {
public:
    void init() override;

    // Reads the first processor's block of /proc/cpuinfo text into cpu.
    // Flags that the text does not name stay clear.
    static void parseCpuInfo(const char* text, size_t length, CpuInfo& cpu);
};
