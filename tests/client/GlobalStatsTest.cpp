// The statistics of all characters: the file with its older versions and
// refusals, the records' identity, the leaders and their ordering, sums and
// the player-flag test, and the hall of records' list.

#include <gtest/gtest.h>

#include <cstring>

#include "client/ClientFrontEnd.h"
#include "client/GlobalStats.h"
#include "client/PlayerClient.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/PackedData.h"
#include "tests/client/RecordsSession.h"

namespace {

using quellmoor_test::RecordsSession;

// These are indexes into a record's first statistics block, the one oldFile() writes with 135
// entries. The tests pass them to getStat() and setStat() on `stats`, and to the leader queries
// together with StatType::GlobalNormal.
constexpr int level = 84;
constexpr int xp = 85;
constexpr int score = 112;

// The tests share the one GlobalStats instance and check exact record counts, so each needs an
// empty collection at its start. Tests that loop over cases call clear() themselves before each
// case.
class GlobalStatsTest : public RecordsSession {
protected:
    static GlobalStats& global() { return *GlobalStats::instance(); }

    // Finds the record for this name and covenant or makes one. It returns a reference to the
    // stored record, so a test sets statistics and flags straight through it and later queries see
    // them.
    static SavedPlayerStats& add(const char* name, const char* covenant = "")
    {
        Stats none;
        return *global().getCurrentRecord(name, covenant, none, none);
    }
};

// A statistics file of the given version with two records; each record has
// the blocks that version holds.
PackedData oldFile(int version)
{
    PackedData file;
    file.writeInt(version);
    file.writeInt(2);
    for (int r = 0; r < 2; ++r) {
        file.writeString(r == 0 ? "Ann" : "Bob");
        file.writeString("");
        // Each block is preceded by its number of entries. The two blocks written without a
        // version check are in every file; the later ones depend on the version.
        file.writeInt(135);
        for (int i = 0; i < 135; ++i)
            file.writeInt(i == level ? 10 + r : 0);
        file.writeInt(33);
        for (int i = 0; i < 33; ++i)
            file.writeInt(i == 0 ? 7 : 0);
        // The bounds are exclusive: version 81 has neither extra block, 91 has this one but no
        // flags, and 101 has both.
        if (version > 81) {
            file.writeInt(13);
            for (int i = 0; i < 13; ++i)
                file.writeInt(i == 1 ? 50 : 0);
        }
        if (version > 91) {
            file.writeInt(2);
            file.writeBool(true);
            file.writeBool(false);
        }
    }
    return file;
}

TEST_F(GlobalStatsTest, OlderFilesLoadWithoutTheBlocksTheyLackAndSaveWhole)
{
    struct Case {
        int version;
        int maxHealth;
        int flags;
    };
    // Expected values for Bob: entry 1 of the 13-entry block is 50 when the file has that block
    // and 0 when it does not, and the flag count is 2 only for version 101.
    const Case cases[] = {{81, 0, 0}, {91, 50, 0}, {101, 50, 2}};
    for (const Case& c : cases) {
        global().clear();
        writeFile("chars/global.sts", oldFile(c.version));
        global().load();
        ASSERT_EQ(global().getRecords().count(), 2) << c.version;
        // The second record is the one to check: if the loader took the wrong number of blocks for
        // the first, everything read for Bob would be shifted. His level is 10 + 1 = 11.
        const SavedPlayerStats& bob = *global().getRecords()[1];
        EXPECT_EQ(bob.playerName, "Bob");
        EXPECT_EQ(bob.stats.getStat(level), 11) << c.version;
        EXPECT_EQ(bob.funStats.getStat(0), 7) << c.version;
        EXPECT_EQ(bob.otherStats.getStat(1), c.maxHealth) << c.version;
        EXPECT_EQ(bob.flags.count(), c.flags) << c.version;
        // Saved again as the current version with every block; a second save is the same bytes.
        ASSERT_TRUE(global().save());
        const std::string first = readFile("chars/global.sts");
        int32_t version = 0;
        std::memcpy(&version, first.data(), 4);
        EXPECT_EQ(version, 101);
        // Emptied first, so that the second save can only repeat what load() read back from the
        // file.
        global().clear();
        global().load();
        ASSERT_TRUE(global().save());
        EXPECT_EQ(readFile("chars/global.sts"), first) << c.version;
    }
}

TEST_F(GlobalStatsTest, ANewerOrDamagedFileIsRefusedAndNeverWrittenOver)
{
    const PackedData newer = oldFile(102);
    const PackedData whole = oldFile(101);
    // One version above the current 101, one file cut short by 5 bytes, and one of only 8 bytes.
    // The last passes its length because its zero bytes would otherwise end the string.
    const std::string cases[] = {
        std::string(reinterpret_cast<const char*>(newer.getData()), size_t(newer.size())),
        std::string(reinterpret_cast<const char*>(whole.getData()), size_t(whole.size()) - 5),
        std::string("\x65\0\0\0\xff\xff\xff\x0f", 8),
    };
    for (const std::string& bytes : cases) {
        global().clear();
        writeFile("chars/global.sts", bytes);
        global().load();
        EXPECT_TRUE(global().isRefused());
        EXPECT_TRUE(global().getRecords().empty());
        // With a record in memory there is something to save, yet save() must still fail and leave
        // the refused file's bytes as they were.
        add("Ann");
        EXPECT_FALSE(global().save());
        EXPECT_EQ(readFile("chars/global.sts"), bytes);
    }
}

TEST_F(GlobalStatsTest, ARecordIsTheNameAndTheCovenantTogether)
{
    add("Ann");
    add("Ann", "Reeds");
    add("Ann", "Moss");
    // A repeated pair returns the existing record, so four calls leave three records.
    add("Ann", "Reeds");
    EXPECT_EQ(global().getRecords().count(), 3);
}

TEST_F(GlobalStatsTest, TheLevelLeaderHasTheMostXpOnEqualLevelsAndTiesKeepTheFirst)
{
    struct Case {
        int levels[3];
        int xps[3];
        const char* leader;
    };
    // B wins the first case by level alone. In the second, A and B tie at level 5 and B's 20 xp
    // beats 10, while C's 99 counts for nothing at level 4. In the third all is equal and A, added
    // first, leads.
    const Case cases[] = {
        {{3, 5, 4}, {0, 0, 0}, "B"},
        {{5, 5, 4}, {10, 20, 99}, "B"},
        {{5, 5, 5}, {20, 20, 20}, "A"},
    };
    for (const Case& c : cases) {
        global().clear();
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            SavedPlayerStats& record = add(names[i]);
            record.stats.setStat(level, c.levels[i]);
            record.stats.setStat(xp, c.xps[i]);
        }
        String text;
        int value = 0;
        global().getStatLeader(StatType::GlobalNormal, level, text, value);
        EXPECT_EQ(text.substr(0, 2), std::string(c.leader) + " ") << text;
        // The ranking must put the same character first as getStatLeader() names.
        EXPECT_EQ(global().ranked(StatType::GlobalNormal, level)[0]->playerName, c.leader);
    }
}

TEST_F(GlobalStatsTest, WithoutRecordsTheLeaderIsADash)
{
    String text;
    // Starts at 7 to show that the call itself sets it to 0 when there are no records.
    int value = 7;
    global().getStatLeader(StatType::GlobalFun, 14, text, value);
    EXPECT_EQ(text, "-");
    EXPECT_EQ(value, 0);
    // Over records that all have no weakest killer the first leads with its own value.
    add("A").funStats.setStat(14, -1);
    add("B").funStats.setStat(14, -1);
    // A search that began with a best value of 0 would pass over both records, as -1 never exceeds
    // it.
    global().getStatLeader(StatType::GlobalFun, 14, text, value);
    EXPECT_EQ(text.substr(0, 2), "A ");
    EXPECT_EQ(value, -1);
}

TEST_F(GlobalStatsTest, SumsStopAtTheLargestInteger)
{
    add("A").funStats.setStat(0, 2000000000);
    add("B").funStats.setStat(0, 2000000000);
    // The true sum, 4000000000, does not fit in 32 bits, so the result stays at 2147483647 instead
    // of wrapping to a negative number.
    EXPECT_EQ(global().sumStat(StatType::GlobalFun, 0), 2147483647);
    add("C").otherStats.setStat(9, 5);
    EXPECT_EQ(global().sumStat(StatType::GlobalOther, 9), 5);
}

TEST_F(GlobalStatsTest, FlagsMustAllBeSetInOneRecord)
{
    add("A").flags = {false, false, false, true, false, false};
    add("B").flags = {false, false, false, false, false, true};
    // A has flag 3 and B has flag 5, but flags are not pooled across records.
    EXPECT_FALSE(global().anyRecordHasFlags({3, 5}, nullptr));
    // This list ends at index 3, so flag 5 lies past its end and must count as not set.
    add("C").flags = {false, false, false, true};
    EXPECT_FALSE(global().anyRecordHasFlags({3, 5}, nullptr));
    add("D").flags = {false, false, false, true, false, true};
    EXPECT_TRUE(global().anyRecordHasFlags({3, 5}, nullptr));
    // An empty list asks for nothing, so it is met.
    EXPECT_TRUE(global().anyRecordHasFlags({}, nullptr));
}

TEST_F(GlobalStatsTest, TheHallOfRecordsListsEveryCharacterBestScoreFirst)
{
    const struct {
        const char* name;
        int level;
        int score;
    } heroes[] = {{"Ann", 3, 40}, {"Bob", 9, 900}, {"Cat", 5, 40}};
    // Ann and Cat tie at 40 and stay in the order they were added, although Cat has the higher
    // level.
    for (const auto& hero : heroes) {
        SavedPlayerStats& record = add(hero.name);
        record.stats.setStat(level, hero.level);
        record.stats.setStat(score, hero.score);
    }
    Array<Info> list;
    GlobalStats::hallOfRecords(list);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list[0].text, "Bob - $$Level$$ 9 - $$Score$$ 900");
    // The text is the line to show, with its $$ keys still in place; the value holds the bare
    // name.
    EXPECT_EQ(list[1].value, "Ann");
    EXPECT_EQ(list[2].value, "Cat");
}

// A game of the starter world: the player's state keeps its record, the save
// writes the file, and the exports write their pages.
TEST_F(GlobalStatsTest, ARunningGameKeepsTheRecordSavesItAndExportsTheCharacter)
{
    ASSERT_TRUE(client->loadGame(false));
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame());
    Player* player = joinedPlayer();
    ASSERT_NE(player, nullptr);
    player->stats.setStat(xp, 321);
    player->setPlayerFlag(3, true);
    // The changes were made on the joined player; the record only follows as frames run.
    for (int i = 0; i < 5; ++i)
        frame();
    ASSERT_EQ(global().getRecords().count(), 1);
    const SavedPlayerStats& record = *global().getRecords()[0];
    EXPECT_EQ(record.playerName, "Tamsin");
    EXPECT_EQ(record.stats.getStat(xp), 321);
    EXPECT_GT(record.otherStats.getStat(1), 0) << "the maximum health";
    // Stops the test here if the list is too short for the index below.
    ASSERT_GT(record.flags.count(), 3);
    EXPECT_TRUE(record.flags[3]);

    client->saveGame(false);
    EXPECT_TRUE(exists("chars/global.sts"));

    auto run = [](const char* line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); };
    run("exportHtml Character");
    const std::string page = readFile("Tamsin.htm");
    EXPECT_NE(page.find("<h1><center>Tamsin</center></h1>"), std::string::npos) << page;
    EXPECT_EQ(page.substr(page.size() - 14), "</body></html>");
    run("exportVbulletin");
    EXPECT_NE(readFile("Tamsin.txt").find("[CENTER]Tamsin[/CENTER]"), std::string::npos);
    run("exportHtml GlobalStats");
    // The first 26 characters, line breaks included, must match exactly.
    EXPECT_EQ(readFile("globalStats.htm").substr(0, 26), "<html>\n<head>\n<title>blah<");
}

}  // namespace
