// The user profile: its file (layout, round trip, older and refused files),
// unlocks, adventure wins with their trophy points, kill records and the
// new-user name check.

#include <gtest/gtest.h>

#include <cstring>

#include "client/GameClient.h"
#include "client/UserProfile.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameRules.h"
#include "tests/client/RecordsSession.h"

namespace {

using quellmoor_test::RecordsSession;

// Checks the user profile in memory, on disk and as the game's current profile. The helpers build
// statistics blocks and look up database entries, and fullProfile() and handMadeProfile() supply
// whole profiles, one through the class and one byte by byte. Recording a win saves the file under
// the profile's name, so tests that rely on the file set the name first. The constants are indices
// into the character statistics.
constexpr int score = 112;
constexpr int points = 94;

// The block is sized first, so that the indices set afterwards lie inside it.
Stats characterStats(int scoreValue, int level = 1)
{
    Stats stats;
    stats.setCount(UserProfile::characterStatCount);
    stats.setStat(score, scoreValue);
    stats.setStat(84, level);
    return stats;
}

Stats funStats(int kills)
{
    Stats stats;
    stats.setCount(UserProfile::funStatCount);
    stats.setStat(0, kills);
    return stats;
}

DatabaseEntry* entry(const char* name)
{
    return Database::instance()->getEntry(name);
}

class UserProfileTest : public RecordsSession {
protected:
    // A profile with something in every field, saved as "chars/Ada.usr".
    UserProfile fullProfile()
    {
        UserProfile profile;
        // The name has to be set before recordAdventureWin below, which writes the file under it.
        profile.setName("Ada");
        profile.setDifficulty(2);
        profile.addUnlock("AwardOne");
        profile.addUnlock("AdventureSide");
        // Loading adds this unlock for a won AdventureTrial. Having it beforehand keeps the loaded
        // profile equal to the saved one; otherwise the second save would differ from the first.
        profile.addUnlock("AwardTrialWon");
        profile.getStats().setStat(points, 7);
        profile.getStats().setStat(10, 3);
        profile.recordAdventureWin("AdventureTrial", characterStats(150), funStats(4), entry("ClassWarden"));
        profile.addKill(entry("MonsterFenHoundWhelp")->getId());
        profile.addKill(entry("MonsterFenHoundWhelp")->getId());
        profile.addDeath(entry("MonsterMarshWisp")->getId());
        return profile;
    }
};

TEST_F(UserProfileTest, ASavedProfileReadsBackAndSavesTheSameBytes)
{
    UserProfile profile = fullProfile();
    ASSERT_TRUE(profile.save());
    const std::string first = readFile("chars/Ada.usr");
    // Guards the reads below: the version, the name with its closing zero and the difficulty take
    // 4 bytes each.
    ASSERT_GE(first.size(), 12u);
    int32_t version = 0;
    std::memcpy(&version, first.data(), 4);
    EXPECT_EQ(version, 101);
    // The explicit length keeps the closing zero in the expected string.
    EXPECT_EQ(first.substr(4, 4), std::string("Ada\0", 4));

    UserProfile read;
    ASSERT_TRUE(read.load("Ada"));
    EXPECT_EQ(read.getName(), "Ada");
    EXPECT_EQ(read.getDifficulty(), 2);
    EXPECT_EQ(read.getStat(10), 3);
    ASSERT_EQ(read.getNumAdventures(), 1);
    EXPECT_EQ(read.getAdventureStat(0, score, true, true), 150);
    EXPECT_TRUE(read.adventureHasName(0, "classwarden"));
    // Kills and deaths were added by monster id, yet they are read back under the monster's
    // archetype.
    EXPECT_EQ(read.getKillCount("ArchetypeFenHound"), 2);
    EXPECT_EQ(read.getDeathCount("ArchetypeMarshWisp"), 1);
    // Unlocks that come from the file do not count as new.
    EXPECT_TRUE(read.getNewUnlocks().empty());
    ASSERT_TRUE(read.save());
    EXPECT_EQ(readFile("chars/Ada.usr"), first);
    // The save goes through the safe save: no temporary file stays behind.
    EXPECT_FALSE(exists("chars/Ada.usr.tmp"));
}

TEST_F(UserProfileTest, ALoadUnlocksWhatTheWonAdventuresUnlockOnWin)
{
    UserProfile profile;
    profile.setName("Dag");
    // This call also saves the file. It does not grant the unlock in the live profile, which is
    // why a second profile has to load the file.
    profile.recordAdventureWin("AdventureTrial", characterStats(10), funStats(0), nullptr);
    EXPECT_FALSE(profile.isUnlocked("AwardTrialWon"));
    UserProfile read;
    ASSERT_TRUE(read.load("Dag"));
    EXPECT_TRUE(read.isUnlocked("AwardTrialWon"));
    // This query looks among the new unlocks. It succeeds because the load itself granted the
    // unlock instead of finding it in the file.
    EXPECT_TRUE(read.hasUnlockNoCase("awardtrialwon"));
}

// A profile file written by hand: version, name, difficulty, no unlocks, a
// statistics block of the given length, then no records.
PackedData handMadeProfile(int version, int statCount)
{
    PackedData file;
    file.writeInt(version);
    file.writeString("Bea");
    file.writeInt(1);
    file.writeInt(0);
    // The count stands in front of the block, and statistic i gets the value i + 1, so a test can
    // tell from a value which position it was read from.
    file.writeInt(statCount);
    for (int i = 0; i < statCount; ++i)
        file.writeInt(i + 1);
    file.writeInt(0);
    file.writeInt(0);
    file.writeInt(0);
    return file;
}

TEST_F(UserProfileTest, AStatisticsBlockOfAnyLengthKeepsTheFirst135Values)
{
    // One block is longer than the 135 values kept and one is shorter. With 140, statistic 134
    // reads 135 and the last five values are skipped; with 100, the statistics from index 100 on
    // stay 0. Version 90 shows that an older file is accepted.
    for (int count : {140, 100}) {
        writeFile("chars/Bea.usr", handMadeProfile(90, count));
        UserProfile profile;
        ASSERT_TRUE(profile.load("Bea")) << count;
        EXPECT_EQ(profile.getStat(0), 1) << count;
        EXPECT_EQ(profile.getStat(99), 100) << count;
        EXPECT_EQ(profile.getStat(134), count > 134 ? 135 : 0) << count;
    }
}

TEST_F(UserProfileTest, ANewerOrDamagedFileIsRefusedAndNeverWrittenOver)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // 102 is one above the version that save() writes, and the layout is otherwise valid, so the
    // version alone causes the refusal.
    const PackedData newer = handMadeProfile(102, 135);
    const PackedData whole = handMadeProfile(101, 135);
    // Cutting 6 bytes removes the last record count and half of the one before it. The huge count
    // is given with an explicit length because a plain C string would end at its first zero byte.
    const Case cases[] = {
        {"newer", std::string(reinterpret_cast<const char*>(newer.getData()), size_t(newer.size()))},
        {"cut short", std::string(reinterpret_cast<const char*>(whole.getData()), size_t(whole.size()) - 6)},
        {"huge count", std::string("\x65\0\0\0Bea\0\x01\0\0\0\xff\xff\xff\x7f", 16)},
    };
    for (const Case& c : cases) {
        writeFile("chars/Bea.usr", c.bytes);
        UserProfile profile;
        profile.setName("Bea");
        EXPECT_FALSE(profile.load("Bea")) << c.what;
        EXPECT_TRUE(profile.isRefused()) << c.what;
        // A refused profile must not save even though it has a name. Otherwise its nearly empty
        // state would replace a file that a newer program could still read.
        EXPECT_FALSE(profile.save()) << c.what;
        EXPECT_EQ(readFile("chars/Bea.usr"), c.bytes) << c.what;
    }
}

TEST_F(UserProfileTest, UnlocksAddExactlyAndAnswerWithoutCase)
{
    UserProfile profile;
    profile.addUnlock("AwardOne");
    // The same spelling again is ignored, in the full list as well as in the new one. Another
    // case, as below, makes a separate unlock, although isUnlocked ignores case.
    profile.addUnlock("AwardOne");
    EXPECT_EQ(profile.getUnlocks().count(), 1);
    EXPECT_EQ(profile.getNewUnlocks().count(), 1);
    profile.addUnlock("awardone");
    EXPECT_EQ(profile.getUnlocks().count(), 2);
    EXPECT_TRUE(profile.isUnlocked("AWARDONE"));
    profile.clearNewUnlocks();
    // Both spellings are still unlocked, but the list of new ones was just cleared, and that is
    // the one this query reads.
    EXPECT_FALSE(profile.hasUnlockNoCase("AwardOne"));
    profile.addUnlock("AdventureTwo");
    EXPECT_TRUE(profile.hasUnlockContaining("Two"));
    EXPECT_FALSE(profile.hasUnlockContaining("two"));
    // The latest match wins and the prefix ignores case. removeUnlock takes away the exact
    // spelling only, so the older "AwardOne" is found next.
    EXPECT_EQ(profile.findLastUnlockWithPrefix("award"), "awardone");
    profile.removeUnlock("awardone");
    EXPECT_EQ(profile.findLastUnlockWithPrefix("award"), "AwardOne");
}

TEST_F(UserProfileTest, AWinKeepsTheBestAndWorstAndPaysOnlyForARiseInTrophy)
{
    const GameRules* rules = GameRules::instance();
    // The table needs the two amounts to differ, or the rise from Bronze to Gold would not show in
    // the points.
    ASSERT_GT(rules->GoldTrophyPoints, rules->BronzeTrophyPoints);
    UserProfile profile;
    profile.setName("Cid");
    // Without any recorded win the best value is -1, while an adventure index out of range gives
    // 0.
    EXPECT_EQ(profile.getBestAdventureStat(score, true, true), -1);
    EXPECT_EQ(profile.getAdventureStat(-1, score, true, true), 0);

    struct Win {
        int score;
        int highest;
        int lowest;
        int points;
    };
    // The points are running totals. 150 pays Bronze and 120 adds nothing; 350 lifts the total to
    // Gold, not to Bronze plus Gold, so only the difference is paid. 250 is worth Silver by itself
    // but takes nothing back.
    const Win wins[] = {
        {150, 150, 150, rules->BronzeTrophyPoints},
        {120, 150, 120, rules->BronzeTrophyPoints},
        {350, 350, 120, rules->GoldTrophyPoints},
        {250, 350, 120, rules->GoldTrophyPoints},
    };
    for (const Win& win : wins) {
        profile.recordAdventureWin("AdventureTrial", characterStats(win.score), funStats(1), entry("ClassWarden"));
        EXPECT_EQ(profile.getAdventureStat(0, score, true, true), win.highest) << win.score;
        // The third argument chooses between the highest value, true, and the lowest, false.
        EXPECT_EQ(profile.getAdventureStat(0, score, false, true), win.lowest) << win.score;
        EXPECT_EQ(profile.getStat(points), win.points) << win.score;
    }
    EXPECT_TRUE(profile.hasAdventureTrophy("AdventureTrial", "Gold", ""));
    // The last argument names the next trophy up. The best score of 350 has passed Gold, so Silver
    // no longer counts as the trophy held.
    EXPECT_FALSE(profile.hasAdventureTrophy("AdventureTrial", "Silver", "Gold"));
    // The win saved the profile.
    EXPECT_TRUE(exists("chars/Cid.usr"));
}

TEST_F(UserProfileTest, TrophyLevelsStandBetweenTheirMinimumAndTheNext)
{
    struct Case {
        int score;
        const char* trophy;
        int points;
    };
    const GameRules* rules = GameRules::instance();
    // Each minimum is inclusive: 99 earns nothing and 100 is Bronze, 199 is still Bronze and 200
    // is Silver. Gold has no level above it, hence the empty next name in the check below.
    const Case cases[] = {
        {99, "", 0},
        {100, "Bronze", rules->BronzeTrophyPoints},
        {199, "Bronze", rules->BronzeTrophyPoints},
        {200, "Silver", rules->SilverTrophyPoints},
        {300, "Gold", rules->GoldTrophyPoints},
    };
    for (const Case& c : cases) {
        UserProfile profile;
        profile.recordAdventureWin("AdventureTrial", characterStats(c.score), funStats(0), nullptr);
        EXPECT_EQ(profile.getTrophyPoints("AdventureTrial"), c.points) << c.score;
        EXPECT_EQ(profile.isTrophyLevel(0, "Bronze", "Silver"), std::string(c.trophy) == "Bronze") << c.score;
        EXPECT_EQ(profile.isTrophyLevel(0, "Gold", ""), std::string(c.trophy) == "Gold") << c.score;
    }
}

TEST_F(UserProfileTest, OnlyOfficialAdventuresAndClassesAreRecorded)
{
    UserProfile profile;
    profile.recordAdventureWin("World", characterStats(500), funStats(0), entry("ClassWarden"));
    EXPECT_EQ(profile.getNumAdventures(), 0);
    // The adventure counts even when the class does not: the win is stored without the class name.
    profile.recordAdventureWin("AdventureSide", characterStats(5), funStats(0), entry("ClassMonsterGeneric"));
    ASSERT_EQ(profile.getNumAdventures(), 1);
    EXPECT_FALSE(profile.adventureHasName(0, "ClassMonsterGeneric"));
}

TEST_F(UserProfileTest, KillsCountUnderTheArchetype)
{
    UserProfile profile;
    profile.addKill(entry("MonsterFenHoundWhelp")->getId());
    EXPECT_EQ(profile.getKillCount("ArchetypeFenHound"), 1);
    // Asking by the monster's own name gives 0, because the count is kept under the archetype
    // alone.
    EXPECT_EQ(profile.getKillCount("MonsterFenHoundWhelp"), 0);
    EXPECT_EQ(profile.getDeathCount("ArchetypeFenHound"), 0);
}

TEST_F(UserProfileTest, TheNewUserNameMustBeGivenAndFree)
{
    // One byte is no valid profile, so it is the existence of the file that makes the name taken.
    writeFile("chars/Ada.usr", std::string("x"));
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    struct Case {
        const char* name;
        bool accepted;
        const char* error;
    };
    const Case cases[] = {
        {"", false, "$$ErrorUserNameEmpty$$"},
        {"Ada", false, "$$ErrorUserNameUsed$$"},
        {"some/folder/Ada.usr", false, "$$ErrorUserNameUsed$$"},
        {"Zed", true, ""},
    };
    // The path row shows that folder and extension are stripped before the check, leaving "Ada".
    // LastError is emptied for each row, so the empty text expected for "Zed" cannot be hidden by
    // an earlier error.
    for (const Case& c : cases) {
        vars->setString("NewUserName", c.name);
        vars->setString("LastError", "");
        EXPECT_EQ(UserProfile::verifyNewUserName(), c.accepted) << c.name;
        EXPECT_EQ(vars->getString("LastError"), c.error) << c.name;
    }
}

TEST_F(UserProfileTest, TheNewUnlocksTextNamesEachKind)
{
    UserProfile profile;
    String text;
    profile.checkUnlocks(text);
    EXPECT_EQ(text, "$$NoNewUnlocks$$\n");
    profile.addUnlock("AdventureSide");
    profile.addUnlock("Anyone");  // found as "UnlockAnyone", whose name holds "Award"
    profile.addUnlock("NoSuchThing");
    // Emptied so that the searches below see the second call's text alone.
    text.clear();
    profile.checkUnlocks(text);
    EXPECT_NE(text.find("NextAdventureUnlock"), -1) << text;
    EXPECT_NE(text.find("AwardUnlock"), -1) << text;
    // An unlock whose name matches no entry is passed over without a line of its own.
    EXPECT_EQ(text.find("NoSuchThing"), -1) << text;
}

TEST_F(UserProfileTest, TheCurrentProfileTakesUnlocksAndGoesWithItsUser)
{
    auto run = [](const char* line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); };
    GameClient* game = GameClient::instance();
    // Without a current profile the lines change nothing and nothing breaks.
    run("unlock AwardNone");
    run("checkUnlocks");
    EXPECT_EQ(game->getUserName(), "");

    auto profile = std::make_unique<UserProfile>();
    profile->setName("Eve");
    // Saved first, so that deleteUser has a file to remove at the end.
    ASSERT_TRUE(profile->save());
    // Ownership passes to the game, so from here on the profile is reached through getUserProfile.
    game->setUserProfile(std::move(profile));
    run("unlock AwardGiven");
    EXPECT_TRUE(game->getUserProfile()->isUnlocked("AwardGiven"));
    run("cheat_lock AwardGiven");
    EXPECT_FALSE(game->getUserProfile()->isUnlocked("AwardGiven"));
    // AwardAnyoneUser has no condition besides needing a profile, so the command that left it
    // locked before now grants it.
    run("checkUnlocks");
    EXPECT_TRUE(game->getUserProfile()->isUnlocked("AwardAnyoneUser"));

    // The name is given in another case on purpose: deleteUser must still match the profile "Eve",
    // drop it as the current one and remove its file.
    UserVarSystemBase::instance()->setString("UserName", "eve");
    run("deleteUser");
    EXPECT_EQ(game->getUserProfile(), nullptr);
    EXPECT_FALSE(exists("chars/Eve.usr"));
    EXPECT_EQ(UserVarSystemBase::instance()->getString("UserName"), "");
}

}  // namespace
