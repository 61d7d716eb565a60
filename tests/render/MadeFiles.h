#pragma once
// The content programs write files that are also committed: what a program
// made against what the tree holds, file for file.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/foundation/FileTestSupport.h"

namespace quellmoor_test {

// Relative path -> bytes of every file under the folder.
inline std::map<std::string, std::string> readTree(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = filetest::readFile(entry.path().string());
    return files;
}

// Every file made is committed with the same bytes, and every committed file is still made.
inline void expectMadeFilesAreCommitted(const std::map<std::string, std::string>& made,
                                        const std::map<std::string, std::string>& committed)
{
    for (const auto& [name, bytes] : made) {
        auto it = committed.find(name);
        ASSERT_NE(it, committed.end()) << name << " is made but not committed";
        EXPECT_TRUE(it->second == bytes) << name << " differs from the committed file";
    }
    for (const auto& [name, bytes] : committed)
        EXPECT_TRUE(made.count(name)) << name << " is committed but no longer made";
}

}  // namespace quellmoor_test
