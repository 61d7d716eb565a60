#include "platform/linux/LinuxSystemInfo.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The kernel's name of each feature bit, in bit order.
const char* const kernelFlagNames[CpuInfo::FeatureCount] = {
    "fpu", "mmx", "sse",   "sse2", "clflush", "3dnow", "3dnowext", "tsc", "cx8",  "cmov",
    "vme", "de",  "pse",   "msr",  "pae",     "mce",   "apic",     "sep", "mtrr", "pge",
    "mca", "pat", "pse36", "fxsr", "dts",     "ss",    "ht",       "tm",  "mp",   "pni",
};

// More than any real machine's file; the first block is all that is read.
constexpr size_t maxCpuInfoBytes = 1 << 20;

std::string trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

void setFlags(const std::string& words, CpuInfo& cpu)
{
    size_t pos = 0;
    while (pos < words.size()) {
        size_t end = words.find(' ', pos);
        if (end == std::string::npos)
            end = words.size();
        std::string word = words.substr(pos, end - pos);
        for (int bit = 0; bit < CpuInfo::FeatureCount; ++bit)
            if (word == kernelFlagNames[bit])
                cpu.features.set(bit);
        pos = end + 1;
    }
}

}

void LinuxSystemInfo::parseCpuInfo(const char* text, size_t length, CpuInfo& cpu)
{
    cpu = CpuInfo();
    if (!text)
        return;
    std::string all(text, strnlen(text, length));
    size_t pos = 0;
    bool inBlock = false;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(pos, end - pos);
        pos = end + 1;

        if (trim(line).empty()) {
            // A blank line ends a processor's block.
            if (inBlock)
                break;
            continue;
        }
        inBlock = true;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, colon));
        std::string value = trim(line.substr(colon + 1));
        if (key == "vendor_id")
            cpu.vendor = value;
        else if (key == "model name")
            cpu.model = value;
        else if (key == "cpu MHz")
            cpu.speed = value;
        else if (key == "flags")
            setFlags(value, cpu);
    }
}

void LinuxSystemInfo::init()
{
    // X11 and Wayland keep their own repeat settings out of reach of a plain
    // SDL program; these are the delays the game was tuned with.
    keyRepeatDelay_ = 0.5f;
    keyRepeatInterval_ = 1.0f / 30.0f;

    FILE* file = fopen("/proc/cpuinfo", "r");
    if (!file)
        return;
    // Files under /proc report no size: read until the end or the cap.
    std::string text;
    char chunk[4096];
    size_t count;
    while (text.size() < maxCpuInfoBytes && (count = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, count);
    fclose(file);
    parseCpuInfo(text.data(), text.size(), cpu_);
}
