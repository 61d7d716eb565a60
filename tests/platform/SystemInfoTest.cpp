/*
 * Checks the system-information object and the parser that fills a CpuInfo from text in the format
 * of Linux's /proc/cpuinfo. The state tests use a directly built LinuxSystemInfo and the shared
 * instance, which setInstance replaces and destroyInstance clears. The parser tests hand their own
 * text to parseCpuInfo, so the results do not depend on the machine that runs them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/linux/LinuxSystemInfo.h"

namespace {

TEST(SystemInfo, StartsActiveAndTakesKeyRepeatDelaysFromInit)
{
    LinuxSystemInfo info;
    EXPECT_TRUE(info.isActive());
    EXPECT_FALSE(info.isMinimized());
    // Nothing may rely on the delays before start-up has run init.
    EXPECT_EQ(info.getKeyRepeatDelay(), 0.0f);
    EXPECT_EQ(info.getKeyRepeatInterval(), 0.0f);
    info.init();
    EXPECT_FLOAT_EQ(info.getKeyRepeatDelay(), 0.5f);
    EXPECT_FLOAT_EQ(info.getKeyRepeatInterval(), 1.0f / 30.0f);
}

TEST(SystemInfo, InstallReplacesAndDestroyClears)
{
    SystemInfo::setInstance(new LinuxSystemInfo());
    // Marks the first object inactive, so that the active flag read further down can only come
    // from the second one.
    SystemInfo::instance()->setActive(false);
    SystemInfo::setInstance(new LinuxSystemInfo());  // the first is deleted
    EXPECT_TRUE(SystemInfo::instance()->isActive());
    SystemInfo::destroyInstance();
    EXPECT_EQ(SystemInfo::instance(), nullptr);
    // Destroying again when no instance is left must be accepted.
    SystemInfo::destroyInstance();
}

TEST(SystemInfo, FeatureNamesInBitOrder)
{
    EXPECT_STREQ(CpuInfo::getFeatureName(0), "FPU");
    EXPECT_STREQ(CpuInfo::getFeatureName(4), "CLFL");
    EXPECT_STREQ(CpuInfo::getFeatureName(6), "3DNOW+");
    EXPECT_STREQ(CpuInfo::getFeatureName(26), "HTT");
    EXPECT_STREQ(CpuInfo::getFeatureName(29), "SSE3");
    // A bit without a name gives an empty string and not a null pointer, also for a negative
    // number.
    EXPECT_STREQ(CpuInfo::getFeatureName(30), "");
    EXPECT_STREQ(CpuInfo::getFeatureName(-1), "");
}

// Compares the whole name and gives -1 when no bit has it, so the tests can speak of features by
// name instead of by number.
int bitOf(const char* name)
{
    for (int bit = 0; bit < CpuInfo::FeatureCount; ++bit)
        if (std::strcmp(CpuInfo::getFeatureName(bit), name) == 0)
            return bit;
    return -1;
}

TEST(SystemInfo, ReadsTheFirstProcessorOfCpuInfo)
{
    const char* text =
        "processor\t: 0\n"
        "vendor_id\t: AuthenticAMD\n"
        "model name\t: Example Processor 3000\n"
        "cpu MHz\t\t: 2199.998\n"
        "flags\t\t: fpu vme de tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush mmx fxsr "
        "sse sse2 ht syscall nx pni 3dnowext 3dnow\n"
        "\n"
        "processor\t: 1\n"
        "vendor_id\t: SomethingElse\n"
        "flags\t\t: ss tm dts\n";
    CpuInfo cpu;
    LinuxSystemInfo::parseCpuInfo(text, std::strlen(text), cpu);
    EXPECT_EQ(cpu.vendor, "AuthenticAMD");
    EXPECT_EQ(cpu.model, "Example Processor 3000");
    EXPECT_EQ(cpu.speed, "2199.998");
    // The kernel's words differ from the names used here: pni stands for SSE3, clflush for CLFL,
    // 3dnowext for 3DNOW+ and ht for HTT.
    for (const char* present : {"FPU", "MMX", "SSE", "SSE2", "SSE3", "CLFL", "3DNOW", "3DNOW+", "HTT", "PSE36"})
        EXPECT_TRUE(cpu.hasFeature(bitOf(present))) << present;
    // Only the first block counts; "pse" is not "pse36".
    for (const char* absent : {"SS", "TM1", "DTES", "PSE", "MP"})
        EXPECT_FALSE(cpu.hasFeature(bitOf(absent))) << absent;
    EXPECT_EQ(cpu.features.size(), CpuInfo::FeatureCount);
}

TEST(SystemInfo, OddCpuInfoTextLeavesFlagsClear)
{
    // The last text is built with its length, 30, because a plain C string would end at the zero
    // byte: 13 characters, the zero, then 16 more.
    const std::string cases[] = {
        "",
        "\n\n\n",
        // Another architecture's names.
        "processor\t: 0\nFeatures\t: fp asimd evtstrm aes\nCPU implementer\t: 0x41\n",
        // No colon, a colon only, an endless line, and a zero byte before the flags.
        "garbage without a colon\n:\nflags\n" + std::string(100000, 'x') + "\n",
        std::string("vendor_id : A\0flags : fpu sse\n", 30),
    };
    for (const std::string& text : cases) {
        CpuInfo cpu;
        // A leftover value shows whether the parser replaces the vendor even when the text names
        // none.
        cpu.vendor = "stale";
        LinuxSystemInfo::parseCpuInfo(text.data(), text.size(), cpu);
        EXPECT_FALSE(cpu.features.any());
        EXPECT_NE(cpu.vendor, "stale");
    }
}

}
