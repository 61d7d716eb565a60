#pragma once
// The program's own graphics system over SDL on the test's display, with the
// services it reads; skipped where there is no display.

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/SdlGraphicsSystem.h"

namespace quellmoor_test {

class SdlWindowFixture : public ::testing::Test {
protected:
    // A test that goes on after this checks IsSkipped() first.
    void SetUp() override
    {
        const char* display = getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no display";
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        UserVarSystemBase::install(new UserVarSystemBase());
        SystemInfo::setInstance(new LinuxSystemInfo());
        GraphicsSystem::setInstance(graphics = new SdlGraphicsSystem());
        graphics->registerCommands();
    }

    // Also after a skip: each of these lets an instance that was never set be.
    void TearDown() override
    {
        GraphicsSystem::destroyInstance();
        SystemInfo::destroyInstance();
        UserVarSystemBase::destroy();
        PlatformSystem::destroyInstance();
    }

    SdlGraphicsSystem* graphics = nullptr;
};

}  // namespace quellmoor_test
