#pragma once
// The in-process session as a test fixture: the starter world of a seed with
// its server and client started for each test, and everything stopped after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/client/LocalSession.h"

namespace quellmoor_test {

class LocalSessionTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override { startSeeded(7u); }
    void TearDown() override { stopSession(); }

    void startSeeded(uint32_t seed)
    {
        StarterWorldSetup setup;
        setup.seed = seed;
        ASSERT_EQ(startSession(setup), std::vector<std::string>());
    }
};

}  // namespace quellmoor_test
