/*
 * Keeps the one SystemInfo object the program shares and owns it: installing another or destroying
 * it deletes the old one.
 */
#include "platform/SystemInfo.h"

SystemInfo* SystemInfo::instance_ = nullptr;

namespace {

const char* const featureNames[CpuInfo::FeatureCount] = {
    "FPU", "MMX", "SSE",   "SSE2", "CLFL", "3DNOW", "3DNOW+", "TSC", "CX8",  "CMOV",
    "VME", "DE",  "PSE",   "MSR",  "PAE",  "MCE",   "APIC",   "SEP", "MTRR", "PGE",
    "MCA", "PAT", "PSE36", "FXSR", "DTES", "SS",    "HTT",    "TM1", "MP",   "SSE3",
};

}

const char* CpuInfo::getFeatureName(int bit)
{
    return bit >= 0 && bit < FeatureCount ? featureNames[bit] : "";
}

void SystemInfo::setInstance(SystemInfo* info)
{
    // Installing the object already held must not delete it, or instance_ would dangle.
    if (instance_ != info)
        delete instance_;
    instance_ = info;
}

void SystemInfo::destroyInstance()
{
    delete instance_;
    instance_ = nullptr;
}
