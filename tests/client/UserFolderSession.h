#pragma once
// A local game of the starter world whose user folder is a fresh temporary
// one with an empty "chars" folder, removed at the end: for tests of what
// the client keeps of its characters.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/FileSystem.h"
#include "tests/client/LocalSession.h"

namespace quellmoor_test {

class UserFolderSession : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 11u;
        ASSERT_EQ(startSession(setup, "Tamsin"), std::vector<std::string>());
        char pattern[] = "/tmp/quellmoor-user-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
        std::filesystem::create_directories(folder / "chars");
    }

    void TearDown() override
    {
        stopSession();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
};

}  // namespace quellmoor_test
