/*
 * Builds a gtest fixture on top of LocalSession. SetUp starts the world with the entries of
 * recordsEntries() added, points the writable user directory at a fresh temporary folder and only
 * then creates GlobalStats; TearDown takes GlobalStats down first, then the session, then the
 * folder. The file helpers resolve names against that same folder, so a test can plant a file
 * there or look at the bytes left in it.
 */
#pragma once
// A local session of the starter world with a user folder of its own and a
// few records of the tests' own: an official adventure with trophies, a
// second one, an unofficial class and unlocks of each kind. For the tests of
// the user profile, the unlocks and the statistics of all characters.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/GlobalStats.h"
#include "foundation/FileSystem.h"
#include "foundation/PackedData.h"
#include "tests/client/LocalSession.h"

namespace quellmoor_test {

// Some entries differ, names aside, in a single setting, which lets a test see the effect of that
// setting alone: the two level unlocks share StatValue 5 and part only in "=" and ">".
inline const char* recordsEntries()
{
    return R"(
AdventureTrial
{
    Type Adventure
    Name "Trial"
    OfficialAdventure 1
    AwardTrophy 1
    BronzeTrophyMinScore 100
    SilverTrophyMinScore 200
    GoldTrophyMinScore 300
    UnlockOnWin AwardTrialWon
}
AdventureSide
{
    Type Adventure
    Name "Side"
    OfficialAdventure 1
    BronzeTrophyMinScore 10
    SilverTrophyMinScore 20
    GoldTrophyMinScore 30
}
UnlockAnyone
{
    Type Unlock
    UnlockName AwardAnyone
    UnlockDesc AwardAnyoneDesc
}
UnlockAnyoneUser
{
    Type Unlock
    UnlockName AwardAnyoneUser
    UnlockDesc AwardAnyoneDesc
    UseUser 1
}
UnlockLevelFive
{
    Type Unlock
    UnlockName AwardLevelFive
    UnlockDesc AwardLevelDesc
    StatName Level
    StatNormal 1
    StatValue 5
    StatCompareFunction "="
}
UnlockLevelAboveFive
{
    Type Unlock
    UnlockName AwardLevelAboveFive
    UnlockDesc AwardLevelDesc
    StatName Level
    StatNormal 1
    StatValue 5
    StatCompareFunction ">"
}
UnlockRich
{
    Type Unlock
    UnlockName AwardRich
    UnlockDesc AwardRichDesc
    StatName Money
    StatNormal 1
    StatValue 12345
    StatCompareFunction ">="
}
UnlockKills
{
    Type Unlock
    UnlockName AwardKills
    UnlockDesc AwardKillsDesc
    StatName Kills
    StatValue 12345
    StatTotal 1
    StatCompareFunction ">="
}
UnlockNoCompare
{
    Type Unlock
    UnlockName AwardNoCompare
    StatName Kills
    StatValue 0
}
UnlockAfterAnyone
{
    Type Unlock
    UnlockName AwardAfterAnyone
    RequiresUnlock AwardAnyone
}
UnlockScore
{
    Type Unlock
    UnlockName AwardScore
    TotalScore 10
    RequiresUnlock AwardAnyone
}
UnlockFlagged
{
    Type Unlock
    UnlockName AwardFlagged
    CheckFlag 3
    CheckFlag 5
}
)";
}

class RecordsSession : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 5u;
        setup.extraText = recordsEntries();
        ASSERT_EQ(startSession(setup, "Tamsin"), std::vector<std::string>());
        // mkdtemp writes the chosen name over the six X in place, so this has to be a writable
        // array.
        char pattern[] = "/tmp/quellmoor-records-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
        std::filesystem::create_directories(folder / "chars");
        GlobalStats::create();
    }

    void TearDown() override
    {
        GlobalStats::destroy();
        stopSession();
        // With an error_code, remove_all reports a failure instead of throwing out of TearDown.
        // gtest runs TearDown even after a failed assertion in SetUp; folder may then still be
        // empty, and nothing is removed.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A file that cannot be opened reads as an empty string; exists() tells a missing file from an
    // empty one.
    std::string readFile(const std::string& name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Replaces a file of that name. The parent folder must exist already: "chars/..." works
    // because SetUp made it.
    void writeFile(const std::string& name, const PackedData& data) const
    {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.getData()), data.size());
    }

    void writeFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(folder / name, std::ios::binary);
        out << bytes;
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }

    std::filesystem::path folder;
};

}  // namespace quellmoor_test
