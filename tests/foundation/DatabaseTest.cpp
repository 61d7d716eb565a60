/*
 * Tests how the database turns list files and definition files into numbered sub-databases and
 * entries, and what it logs or dies on when the input is bad. The fixture puts up the platform,
 * then the file system, then the database, and takes them down in reverse. Some tests point the
 * asset folder at fixtures or a temporary folder and run the whole path through initialize(),
 * while others hand a single file or a text in memory straight to the loader. Results are then
 * read back through entry ids, names and the captured log. Tests that load several times into the
 * same slots destroy and recreate the database in between, since it is one shared instance.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/MemorySystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

const std::string fixtures = std::string(quellmoor_test::fixturesDir()) + "/database";

// A database over one asset folder, with no override or expansion folders.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        // The tests run as if the expansion were installed, and in this setup a missing
        // databaseExp1.dbl is fatal. Tests that build their own folder and call initialize()
        // therefore write that list too, even if it holds just a comment.
        PlatformSystem::instance()->setExpansionPresent(1);
        FileSystem::install(new LinuxFileSystem(), "Assets");
        for (int kind : {DirExpansionAssets, DirUserWritableAssets, DirSharedWritableAssets, DirFurtherAssets})
            FileSystem::instance()->setDirectory(kind, String());
        Database::create();
        db = Database::instance();
    }
    void TearDown() override
    {
        Database::destroy();
        FileSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    void useAssets(const std::string& folder) { FileSystem::instance()->setDirectory(DirAssets, folder); }
    // The "<no entry>" text keeps a missing entry apart from an entry that lacks the key, which
    // reads as an empty string.
    String entryValue(const char* name, const char* key)
    {
        DatabaseEntry* entry = db->getEntry(name);
        return entry ? entry->getString(key) : String("<no entry>");
    }
    // Names come in id order, which is the order the entries were read. An unused index gives an
    // empty array. Each id below count has to resolve, because the entry is used without a null
    // check.
    Array<String> namesIn(int index)
    {
        Array<String> names;
        const SubDatabase* sub = db->getSubDatabase(index);
        for (int i = 0; sub && i < sub->count; ++i)
            names.push_back(db->getEntryById(index * 65536 + i)->getName());
        return names;
    }
    // Compares whole lines, so the expected text needs its closing newline and a partial message
    // does not match.
    bool logged(const std::string& text) const
    {
        for (const auto& line : log.lines)
            if (line.text == text)
                return true;
        return false;
    }

    quellmoor_test::CapturedLog log;
    // Points at the shared instance. A test that calls Database::destroy() and create() has to
    // fetch it again, or this is left dangling; it must also leave an instance in place for
    // TearDown.
    Database* db = nullptr;
};

TEST_F(DatabaseTest, ListFilesThenUnlistedFilesInNameOrder)
{
    useAssets(fixtures + "/listed");
    // Taken before anything is loaded, so that the checks further down compare differences and
    // don't depend on what earlier code allocated.
    const MemoryCategoryStats before = MemorySystem::instance().getStats(MemoryCategory::General);
    db->initialize();

    struct Expected {
        int index;
        const char* name;
        int companion;
        int count;
    };
    // Index 7 is the companion named by items.gdb at 3: it takes a slot of its own under the same
    // name, without entries. The unlisted files follow the highest listed index, 7, and so start
    // at 8. Their order ignores case, as plain byte order would put Beta before alpha.
    const Expected expected[] = {
        {0, "core.gdb", -1, 2},  {3, "items.gdb", 7, 2},  {5, "exp.gdb", -1, 2},  {6, "lost.gdb", -1, 0},
        {7, "items.gdb", -1, 0}, {8, "alpha.gdb", -1, 1}, {9, "Beta.gdb", -1, 1}, {10, "empty.gdb", -1, 0},
    };
    // The count is the highest index plus one, 10 + 1, with the gaps at 1, 2 and 4 included. Loops
    // over it must expect null for those.
    EXPECT_EQ(db->getSubDatabaseCount(), 11);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const SubDatabase* sub = db->getSubDatabase(e.index);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->name, e.name);
        EXPECT_EQ(sub->companionIndex, e.companion);
        EXPECT_EQ(sub->count, e.count);
    }
    for (int unused : {1, 2, 4})
        EXPECT_EQ(db->getSubDatabase(unused), nullptr);

    // A listed file found again in the folder is loaded once.
    EXPECT_EQ(db->getEntryCount(), 8);
    // alpha.gdb has index 8 and this is its first entry, so the id is 8 * 65536 + 0 = 524288.
    EXPECT_EQ(db->getEntry("AlphaEntry")->getId(), 8 * 65536);

    // Overrides and additions reach across files.
    EXPECT_EQ(entryValue("Sword", "Weight"), "0.5");
    EXPECT_EQ(entryValue("Shield", "Weight"), "1");
    // Added entries count only in lists.
    EXPECT_EQ(entryValue("Shield", "Tag"), "");
    Array<String> tags;
    db->getEntry("Shield")->getValues("Tag", tags);
    EXPECT_EQ(tags, (Array<String>{"Wooden"}));
    EXPECT_EQ(entryValue("GameSystem", "Version"), "1.025");

    EXPECT_TRUE(logged("Database file Database/lost.gdb is missing; sub-database 6 stays empty\n"));
    // Only the missing file is worth a warning; empty.gdb yields no entries either but is accepted
    // silently.
    EXPECT_EQ(log.warnings().count(), 1);
    // The files' text is counted under General: the lists' given back once
    // read, the definition files' held as long as the database (its pairs
    // view it), then given back too.
    const MemoryCategoryStats loaded = MemorySystem::instance().getStats(MemoryCategory::General);
    // The five are core, items, exp, alpha and Beta. The missing lost.gdb, empty.gdb and the
    // companion at 7 add no allocation.
    EXPECT_EQ(loaded.totalAllocations - before.totalAllocations, 7);  // two lists, five files with text
    EXPECT_EQ(loaded.totalDeallocations - before.totalDeallocations, 2);
    EXPECT_GT(loaded.bytesAllocated, before.bytesAllocated);
    // Destroyed here, not in TearDown, so the release can be measured. The figures are read before
    // create(), which keeps allocations of the new instance out of them.
    Database::destroy();
    const MemoryCategoryStats after = MemorySystem::instance().getStats(MemoryCategory::General);
    Database::create();
    db = Database::instance();
    EXPECT_EQ(after.totalDeallocations - before.totalDeallocations, after.totalAllocations - before.totalAllocations);
    EXPECT_EQ(after.bytesAllocated, before.bytesAllocated);
    // The maximum is a peak, so it stays above zero after the memory has been given back.
    EXPECT_GT(after.maxBytesAllocated, 0);
}

TEST_F(DatabaseTest, EntryIdsFollowTheSubDatabaseIndex)
{
    useAssets(fixtures + "/listed");
    db->initialize();

    DatabaseEntry* sword = db->getEntry("Sword");
    DatabaseEntry* shield = db->getEntry("Shield");
    EXPECT_EQ(sword->getId(), 196608);
    EXPECT_EQ(shield->getId(), 196609);
    EXPECT_EQ(db->getRealIndex(196609), 3);

    struct IdCase {
        int id;
        DatabaseEntry* entry;
    };
    // The ids without an entry cover each way a lookup can fail: negative, past the count, an
    // unused index, a sub-database with no entries, and an index beyond the table. All must give
    // null instead of reading outside an array.
    const IdCase cases[] = {
        {196608, sword},
        {196609, shield},
        {0, db->getEntry("ItemBase")},
        {-1, nullptr},
        {-5, nullptr},
        {196610, nullptr},  // past the file's last entry
        {3 * 65536 + 65535, nullptr},
        {1 * 65536, nullptr},    // no sub-database 1
        {6 * 65536, nullptr},    // a sub-database without entries
        {7 * 65536, nullptr},    // a companion with no run-time entries yet
        {400 * 65536, nullptr},  // past the table
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(db->getEntryById(c.id), c.entry);
        // An id that names no entry has no real index either, even where the sub-database itself
        // exists, as at 6 and 7.
        if (!c.entry) {
            EXPECT_EQ(db->getRealIndex(c.id), -1);
        }
    }
    EXPECT_EQ(db->getSubDatabaseOfEntry(shield)->name, "items.gdb");
    EXPECT_EQ(db->getSubDatabaseOfEntry(nullptr), nullptr);
}

struct ListCase {
    const char* name;
    const char* list;
    const char* files;  // one "name" per file, each holding one entry named after it
    // Written as indicesOf() prints it: name=index/companion, in index order, with -1 for no
    // companion.
    const char* expectedIndices;
};

// Flattens the table into one string so that a case can compare it at once. Unused slots are left
// out, and a companion shows up as an item of its own: the line "a.gdb 1 2" gives "a.gdb=1/2
// a.gdb=2/-1".
std::string indicesOf(Database* db)
{
    std::string text;
    for (int i = 0; i < db->getSubDatabaseCount(); ++i)
        if (const SubDatabase* sub = db->getSubDatabase(i))
            text += (text.empty() ? "" : " ") + sub->name + "=" + std::to_string(sub->index) + "/" +
                    std::to_string(sub->companionIndex);
    return text;
}

TEST_F(DatabaseTest, ListLineForms)
{
    // In the case with A.gdb, the listed file does not exist under that spelling but keeps index
    // 0, and the a.gdb found in the folder is added after it as unlisted.
    const ListCase cases[] = {
        {"name only gives index 0", "solo.gdb\n", "solo", "solo.gdb=0/-1"},
        {"index without companion", "a.gdb 4\n", "a", "a.gdb=4/-1"},
        {"index and companion", "a.gdb 1 2\n", "a", "a.gdb=1/2 a.gdb=2/-1"},
        {"unlisted file after listed", "b.gdb 2\n", "a b", "b.gdb=2/-1 a.gdb=3/-1"},
        {"same file in other case is another file", "A.gdb 0\n", "a", "A.gdb=0/-1 a.gdb=1/-1"},
        {"extra words on a line are skipped", "a.gdb 1 -1 junk\nb.gdb 2\n", "a b", "a.gdb=1/-1 b.gdb=2/-1"},
        {"comments and blank lines", "// files\n\n  a.gdb 1 // first\n/* b.gdb 5 */\n", "a", "a.gdb=1/-1"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since a file left from the case before would be picked up as
        // an unlisted one and take an index.
        filetest::TempFolder assets;
        filetest::writeFile(assets / "Database/database.dbl", c.list);
        filetest::writeFile(assets / "Database/databaseExp1.dbl", "// nothing\n");
        std::string files = c.files;
        // Splits the names at single blanks. For "a b", the first round takes 0 to 1 and moves on
        // to 2; the second finds no blank, takes "b" up to the end at 3, and at becomes 4, which
        // ends the loop.
        for (size_t at = 0; at < files.size();) {
            size_t end = files.find(' ', at);
            if (end == std::string::npos)
                end = files.size();
            std::string stem = files.substr(at, end - at);
            filetest::writeFile(assets / ("Database/" + stem + ".gdb"), "Entry_" + stem + " { X 1 }\n");
            at = end + 1;
        }
        useAssets(assets.path());
        // Indices taken by the case before would still be in use, so each case starts from an
        // empty database.
        Database::destroy();
        Database::create();
        db = Database::instance();
        db->initialize();
        EXPECT_EQ(indicesOf(db), c.expectedIndices);
    }
}

TEST_F(DatabaseTest, MissingListFilesAreFatal)
{
    // In this style the child process runs the test again from its start up to the checked
    // statement, so the set-up before each EXPECT_EXIT has to be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    filetest::TempFolder assets;
    useAssets(assets.path());
    // The block runs in the child alone: this process keeps its DISPLAY and its db stays
    // uninitialized, ready for the second check. The message is matched as a regular expression
    // against the child's error output.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            db->initialize();
        },
        ::testing::ExitedWithCode(1), "Critical Error: Couldn't find Database/database.dbl!");

    // With the first list in place, loading gets as far as the second, which shows that both are
    // required and that database.dbl is looked for first.
    filetest::writeFile(assets / "Database/database.dbl", "// nothing\n");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            db->initialize();
        },
        ::testing::ExitedWithCode(1), "Critical Error: Couldn't find Database/databaseExp1.dbl!");
}

struct FatalListCase {
    const char* list;
    // The text after "Critical Error: ", which the test puts in front.
    const char* message;
};

TEST_F(DatabaseTest, BadSubDatabaseIndicesAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A companion index is claimed like any other, so b.gdb clashes with the 5 that a.gdb named as
    // its companion. Range checks apply to both numbers of a line. None of these definition files
    // exists in the folder, so a bad index is fatal whether or not its file is there.
    const FatalListCase cases[] = {
        {"a.gdb 3\nb.gdb 3\n", "SubDatabase b.gdb has a duplicate index 3!"},
        {"a.gdb 3 5\nb.gdb 5\n", "SubDatabase b.gdb has a duplicate index 5!"},
        {"a.gdb 10000\n", "SubDatabase a.gdb index 10000 out of range!"},
        {"a.gdb -4\n", "SubDatabase a.gdb index -4 out of range!"},
        {"a.gdb 1 12345\n", "SubDatabase a.gdb index 12345 out of range!"},
    };
    for (const FatalListCase& c : cases) {
        SCOPED_TRACE(c.list);
        filetest::TempFolder assets;
        filetest::writeFile(assets / "Database/database.dbl", c.list);
        filetest::writeFile(assets / "Database/databaseExp1.dbl", "// nothing\n");
        useAssets(assets.path());
        EXPECT_EXIT(
            {
                unsetenv("DISPLAY");
                db->initialize();
            },
            ::testing::ExitedWithCode(1), std::string("Critical Error: ") + c.message);
    }
}

struct DamagedCase {
    const char* file;
    const char* problem;  // the warning line after "Database file Database/<file>: "
    const char* present;  // an entry read before the damage, with Power 4
    const char* absent;   // an entry lost to the damage, or null
};

// The files are loaded one by one into the same database without initialize(), so no list is
// needed. Damage costs at most some entries of the file: what was read before it stays usable.
TEST_F(DatabaseTest, DamagedFilesAreLoggedAndReadAsFarAsPossible)
{
    useAssets(fixtures + "/damaged");
    const DamagedCase cases[] = {
        {"unclosed_brace.gdb", "entry Open has no closing brace", "Good", nullptr},
        {"unclosed_quote.gdb", "key     Power 6 of entry Broken has no value on its line; the entry ends there", "Good",
         "After"},
        {"missing_value.gdb", "key Power of entry First has no value on its line; the entry ends there", "Good",
         nullptr},
        {"long_name.gdb",
         "entry name LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL... is longer than 255 characters; the entry is skipped",
         "Good", nullptr},
        // The control bytes read as blanks; the high bytes after them make a name that swallows After.
        {"binary.gdb", "control byte 0x00 on line 2 and 4 more are read as blanks", "Good", "After"},
    };
    // Counts up with the table, so a file's index is its row. The checks after the loop rely on
    // this, and reordering the rows means changing their ids.
    int index = 0;
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.file);
        // Drops the warnings of the file before, so that a match can only come from this one.
        log.clear();
        db->loadSubDatabase(c.file, index, -1);
        const std::string expected = std::string("Database file Database/") + c.file + ": " + c.problem + "\n";
        EXPECT_TRUE(logged(expected)) << (log.lines.empty() ? "" : log.lines[0].text);
        Array<String> names = namesIn(index);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names[0], c.present);
        EXPECT_EQ(db->getEntryById(index * 65536)->getInt("Power"), 4);
        if (c.absent) {
            EXPECT_EQ(names.find(c.absent), -1);
        }
        ++index;
    }
    // What the format makes of them: the cut entry keeps what it read, and a
    // value on the next line starts an entry of its own.
    EXPECT_EQ(db->getEntryById(0 * 65536 + 1)->getInt("Power"), 5);
    EXPECT_EQ(db->getEntryById(1 * 65536 + 1)->getString("Title"), "never closed");
    // The entry First ends at the key without a value, and the 3 on the next line is then taken as
    // the name of a new entry.
    EXPECT_EQ(namesIn(2), (Array<String>{"Good", "First", "3"}));
    EXPECT_FALSE(db->getEntryById(2 * 65536 + 1)->hasValue("Power"));
    // Skipping the overlong name does not stop the reading: the entry behind it is still found,
    // and takes the next id.
    EXPECT_EQ(namesIn(3), (Array<String>{"Good", "After"}));
}

TEST_F(DatabaseTest, StrayControlBytesReadAsBlanksAndOnly0xFFEndsTheText)
{
    struct Case {
        const char* file;
        std::string text;
        const char* warning;    // after "Database file Database/<file>: "
        const char* lastPower;  // Power of the last entry, "" when it is lost
    };
    // The glued case has no other blank between key and value, so it passes only if control bytes
    // separate words. Its literals are split because a hex escape runs on over following hex
    // digits: "\x01" and "40" in one piece would be a single escape. In the ended case the lines
    // before 0xFF take 11 + 2 + 16 + 12 + 2 = 43 bytes, so the byte named is counted from 0.
    const Case cases[] = {
        {"formfeed.gdb", "GameSystem\n{\n    MaxLevel 40\f\n    Power 3\n}\nLast { Power 9 }\n",
         "control byte 0x0C on line 3 is read as a blank", "9"},
        {"glued.gdb",
         "GameSystem\n{\n    MaxLevel\x01"
         "40\n    Power\x02\x03"
         "3\n}\nLast { Power 9 }\n",
         "control byte 0x01 on line 3 and 2 more are read as blanks", "9"},
        {"ended.gdb", "GameSystem\n{\n    MaxLevel 40\n    Power 3\n}\n\xFFLast { Power 9 }\n",
         "byte 43 is not text; reading stops there", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Database::destroy();
        Database::create();
        db = Database::instance();
        log.clear();
        const int index = 0;
        db->loadSubDatabaseText(c.file, index, -1, c.text.data(), int(c.text.size()));
        // Stops the test here if there is no warning, as the next line reads the first one.
        ASSERT_EQ(log.warnings().count(), 1);
        EXPECT_EQ(log.warnings()[0], std::string("Database file Database/") + c.file + ": " + c.warning + "\n");
        DatabaseEntry* system = db->getEntryById(index * 65536);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->getInt("MaxLevel"), 40);
        EXPECT_EQ(system->getInt("Power"), 3);
        DatabaseEntry* last = db->getEntryById(index * 65536 + 1);
        // A lost entry is turned into an empty string, so that one comparison serves both
        // outcomes.
        EXPECT_EQ(last ? last->getString("Power") : String(), c.lastPower);
    }
}

// Text is tested for stray bytes many at a time: every byte is judged the
// same wherever it stands in a block, and the first one found is the one named.
TEST_F(DatabaseTest, EveryByteIsJudgedAlikeWhereverItStands)
{
    // Ten bytes long with its newline. The comment added after it starts with three more, so the
    // tested byte stands at 13 + at, from 13 to 82.
    const std::string entry = "E { P 1 }\n";
    for (unsigned char byte : {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x7F, 0x80, 0xFE, 0xFF}) {
        // Seventy places in a row put the byte at each position of a block of up to 70 bytes,
        // whatever the block's alignment in the text.
        for (size_t at = 0; at < 70; ++at) {
            SCOPED_TRACE(testing::Message() << "byte " << int(byte) << " after " << at << " blanks");
            Database::destroy();
            Database::create();
            db = Database::instance();
            log.clear();
            // In a comment, so that a text byte is no token. A second stray
            // byte further on must not be the one named.
            const std::string text = entry + "// " + std::string(at, ' ') + char(byte) + std::string(20, ' ') +
                                     "\x01\n";
            db->loadSubDatabaseText("bytes.gdb", 0, -1, text.data(), int(text.size()));
            ASSERT_EQ(db->getEntryCount(), 1);
            EXPECT_EQ(db->getEntry("E")->getInt("P"), 1);
            ASSERT_EQ(log.warnings().count(), 1);
            // Tab, line feed and carriage return are the control codes that count as text. Bytes
            // from 0x7F to 0xFE are text too.
            const bool control = byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0D;
            const std::string expected =
                byte == 0xFF ? formatString("byte %d is not text; reading stops there", int(entry.size() + 3 + at))
                : control    ? formatString("control byte 0x%02X on line 2 and 1 more are read as blanks", byte)
                             : formatString("control byte 0x01 on line %d is read as a blank", byte == 0x0A ? 3 : 2);
            EXPECT_EQ(log.warnings()[0], "Database file Database/bytes.gdb: " + expected + "\n");
        }
    }
}

TEST_F(DatabaseTest, ProblemsOfOneFileAreCappedInTheLog)
{
    useAssets(fixtures + "/damaged");
    std::string text;
    // Each entry has a key without a value and so causes one problem. The number of entries has to
    // stay above Database::maxProblemsLogged, or the cap is never reached.
    for (int i = 0; i < 50; ++i) {
        text += "E";
        text += std::to_string(i) + " { Key\n}\n";
    }
    db->loadSubDatabaseText("many.gdb", 0, -1, text.data(), int(text.size()));
    Array<String> warnings = log.warnings();
    // The one on top is the closing line that says the rest is not shown.
    ASSERT_EQ(warnings.count(), Database::maxProblemsLogged + 1);
    EXPECT_EQ(warnings.back(), "Database file Database/many.gdb: further problems are not shown\n");
}

// One entry more than fits. The limit follows from the ids: in sub-database 2, an entry at place
// 65536 would get 2 * 65536 + 65536 = 196608, which is the first id of sub-database 3.
TEST_F(DatabaseTest, AFileHoldsAtMost65536Entries)
{
    std::string text;
    for (int i = 0; i < 65537; ++i) {
        text += "E";
        text += std::to_string(i) + " { }\n";
    }
    db->loadSubDatabaseText("full.gdb", 2, -1, text.data(), int(text.size()));
    EXPECT_EQ(db->getSubDatabase(2)->count, 65536);
    EXPECT_EQ(db->getEntry("E65535")->getId(), 2 * 65536 + 65535);
    EXPECT_EQ(db->getEntry("E65536"), nullptr);
    // Comparing the whole list also proves that the limit is reported once and that nothing else
    // is logged.
    EXPECT_EQ(log.warnings(),
              (Array<String>{"Database file Database/full.gdb: more than 65536 entries; the rest are skipped\n"}));
}

}
