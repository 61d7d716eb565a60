// The unlocks: their conditions in order, where each is recorded, and their
// texts.

#include <gtest/gtest.h>

#include "client/GameClient.h"
#include "client/GlobalStats.h"
#include "client/Unlocks.h"
#include "client/UserProfile.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "tests/client/RecordsSession.h"

namespace {

using quellmoor_test::RecordsSession;

// Checks how unlocks are read from the database, when their conditions hold and where a met one is
// recorded. Conditions are weighed against the records in GlobalStats when the profile is null,
// and against a UserProfile when one is given. The tests fill records through add(), or a profile
// directly, and then ask an unlock itself or run the checkUnlocks command. The two constants are
// statistic indices.
constexpr int level = 84;
constexpr int money = 96;

class UnlocksTest : public RecordsSession {
protected:
    // The match is case-sensitive. A miss marks the test as failed and returns an empty static
    // unlock, so the caller still holds a valid reference.
    static const UnlockClient& unlock(const char* name)
    {
        for (const UnlockClient* u : GameClient::instance()->getUnlocks())
            if (u->unlockName == name)
                return *u;
        ADD_FAILURE() << "no unlock " << name;
        static UnlockClient none;
        return none;
    }

    // The reference leads to the record held by GlobalStats, so what a test sets through it is
    // what the conditions read afterwards.
    static SavedPlayerStats& add(const char* name)
    {
        Stats none;
        return *GlobalStats::instance()->getCurrentRecord(name, "", none, none);
    }

    static void checkUnlocks() { CommandSystem::instance()->executeCommand("checkUnlocks", CommandOrigin::Program); }
    static bool global(const char* name) { return GlobalStats::instance()->hasUnlock(name); }
};

TEST_F(UnlocksTest, EveryUnlockEntryIsReadInDatabaseOrder)
{
    const Array<UnlockClient*>& unlocks = GameClient::instance()->getUnlocks();
    ASSERT_GE(unlocks.count(), 11);
    const UnlockClient& rich = unlock("AwardRich");
    EXPECT_TRUE(rich.statNormal);
    EXPECT_EQ(rich.stat, money);
    EXPECT_EQ(rich.statCompare, CompareFunction::GreaterOrEqual);
    // Count serves as "no usable comparison", just as -1 in the next line means that no statistic
    // is tested.
    EXPECT_EQ(unlock("AwardNoCompare").statCompare, CompareFunction::Count);
    EXPECT_EQ(unlock("AwardAnyone").stat, -1);
    EXPECT_EQ(unlock("AwardFlagged").checkFlags, (Array<int>{3, 5}));
}

TEST_F(UnlocksTest, AnUnlockWithoutConditionsIsMetAtOnceButOneOfTheProfileNeedsAProfile)
{
    EXPECT_FALSE(global("AwardAnyone"));
    checkUnlocks();
    EXPECT_TRUE(global("AwardAnyone"));
    EXPECT_TRUE(unlock("AwardAnyone").isAchieved(nullptr));
    EXPECT_FALSE(global("AwardAnyoneUser"));
    EXPECT_FALSE(unlock("AwardAnyoneUser").isConditionMet(nullptr));

    UserProfile profile;
    EXPECT_TRUE(unlock("AwardAnyoneUser").isConditionMet(&profile));
    // Given a profile, check() records the unlock there and leaves GlobalStats alone.
    unlock("AwardAnyoneUser").check(&profile);
    EXPECT_TRUE(profile.isUnlocked("AwardAnyoneUser"));
    EXPECT_FALSE(global("AwardAnyoneUser"));
}

TEST_F(UnlocksTest, AStatisticIsComparedWithTheLeadersValue)
{
    // The leader's value is the larger one, 5. A sum would be 8, and then a test for more than
    // five would hold as well.
    add("A").stats.setStat(level, 3);
    add("B").stats.setStat(level, 5);
    EXPECT_TRUE(unlock("AwardLevelFive").isConditionMet(nullptr));
    EXPECT_FALSE(unlock("AwardLevelAboveFive").isConditionMet(nullptr));
    // A comparison the table does not name never holds.
    EXPECT_FALSE(unlock("AwardNoCompare").isConditionMet(nullptr));
}

TEST_F(UnlocksTest, ATotalOverflowingTheIntegerComparesTheLargestOne)
{
    // The total of 4000000000 does not fit a 32-bit int. It is held at 2147483647; wrapping round
    // would give -294967296 and fail the comparison.
    add("A").funStats.setStat(0, 2000000000);
    add("B").funStats.setStat(0, 2000000000);
    EXPECT_EQ(unlock("AwardKills").getStatValue(nullptr), 2147483647);
    EXPECT_TRUE(unlock("AwardKills").isConditionMet(nullptr));
}

TEST_F(UnlocksTest, TheConditionsHoldInOrderAndEachCanStopTheCheck)
{
    // Requires another unlock: met only once that one is.
    EXPECT_FALSE(unlock("AwardAfterAnyone").isConditionMet(nullptr));
    GlobalStats::instance()->addUnlock("AwardAnyone");
    EXPECT_TRUE(unlock("AwardAfterAnyone").isConditionMet(nullptr));

    // A score condition is never weighed without a profile, and with one it
    // comes before the required unlock.
    EXPECT_FALSE(unlock("AwardScore").isConditionMet(nullptr));
    UserProfile profile;
    Stats stats;
    stats.setCount(135);
    stats.setStat(112, 10);
    Stats fun;
    fun.setCount(33);
    profile.recordAdventureWin("AdventureSide", stats, fun, nullptr);
    // The win supplies the score, but the required unlock is still missing: AwardAnyone was added
    // to GlobalStats above, and with a profile it is looked up in the profile's own unlocks.
    EXPECT_FALSE(unlock("AwardScore").isConditionMet(&profile));
    profile.addUnlock("AwardAnyone");
    EXPECT_TRUE(unlock("AwardScore").isConditionMet(&profile));

    // The player flags come last, over every record.
    EXPECT_FALSE(unlock("AwardFlagged").isConditionMet(nullptr));
    // The flags are indexed from 0, so these are 3 and 5, the two that AwardFlagged lists in
    // checkFlags.
    add("A").flags = {false, false, false, true, false, true};
    EXPECT_TRUE(unlock("AwardFlagged").isConditionMet(nullptr));
}

TEST_F(UnlocksTest, TheTextShowsTheTargetAsMoneyOnlyForMoney)
{
    String rich;
    // The name is found whatever its case. The 15 characters compared below are the 13 of the
    // title key, the line break and the first character of the next line.
    GameClient::instance()->getUnlockText("awardrich", false, rich);
    EXPECT_EQ(rich.substr(0, 15), "$$AwardRich$$\n$");
    EXPECT_NE(rich.find("^c"), -1) << rich;
    EXPECT_NE(rich.find("$$AchievementLocked$$"), -1) << rich;

    String kills;
    // With true the title line is left out. The target appears as the plain number 12, without the
    // colour codes that money gets.
    GameClient::instance()->getUnlockText("AwardKills", true, kills);
    EXPECT_EQ(kills.find("^c"), -1) << kills;
    EXPECT_NE(kills.find("12"), -1) << kills;
    EXPECT_EQ(kills.find("$$AwardKills$$"), -1) << kills;
}

}  // namespace
