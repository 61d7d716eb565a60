/*
 * Checks how a SafeClass object holds a database entry: setting, replacing and clearing it, and
 * reading fields through it. The fixture builds a two-entry database from text before each test
 * and takes it down afterwards. Record overrides load, the hook that runs when the held entry
 * changes, so the tests can count reloads and see what was read.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/SafePtr.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// Counts its reloads and remembers what the last one read.
class Record : public SafeClass {
public:
    // The new entry is already held when this runs, so getInt reads from it. Clearing calls it
    // too, with a null entry, and the weight then becomes 0.
    void load(DatabaseEntry* entry) override
    {
        ++loads;
        lastLoaded = entry;
        weight = getInt("Weight");
    }
    int loads = 0;
    DatabaseEntry* lastLoaded = nullptr;
    // Differs from the 0 that a reading without an entry gives, so a record that never loaded can
    // be told apart.
    int weight = -1;
};

class SimpleDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        Database::create();
        const std::string text = "Sword\n{\n  Type Item\n  Weight 7\n  Sharpness 0.5\n}\n"
                                 "Shield\n{\n  Type Item\n  Weight 12\n}\n";
        // The text goes in at index 0, with -1 for no companion.
        Database::instance()->loadSubDatabaseText("core.gdb", 0, -1, text.data(), int(text.size()));
    }
    void TearDown() override
    {
        // Reverse of SetUp: the database goes while the platform system still exists.
        Database::destroy();
        PlatformSystem::destroyInstance();
    }
    quellmoor_test::CapturedLog log;
};

TEST_F(SimpleDataTest, LoadsOnlyOnARealChangeOfEntry)
{
    Record record;
    DatabaseEntry* sword = Database::instance()->getEntry("Sword");
    ASSERT_NE(sword, nullptr);

    record.setEntry(sword);
    record.setEntry(sword);  // same entry: no reload
    EXPECT_EQ(record.loads, 1);
    EXPECT_EQ(record.weight, 7);
    EXPECT_FLOAT_EQ(record.getFloat("Sharpness"), 0.5f);
    EXPECT_EQ(record.getEntryName(), "Sword");
    EXPECT_EQ(record.getEntryType(), DatabaseEntryType::Item);

    // The entry is written "Shield"; the lookup by name ignores case.
    record.setEntryByName("shield");
    EXPECT_EQ(record.loads, 2);
    EXPECT_EQ(record.weight, 12);

    // An id of -1 stands for no entry, so this drops the shield and counts as a change.
    record.setEntryById(-1);
    EXPECT_EQ(record.loads, 3);
    EXPECT_EQ(record.lastLoaded, nullptr);
    record.clearEntry();  // nothing held: no reload
    EXPECT_EQ(record.loads, 3);
}

TEST_F(SimpleDataTest, WithoutAnEntryEveryReadingIsNeutral)
{
    Record record;
    record.setEntryByName("NoSuchEntry");
    EXPECT_EQ(record.loads, 0);  // null to null is no change
    EXPECT_EQ(record.getEntryId(), -1);
    EXPECT_EQ(record.getEntryName(), "");
    EXPECT_EQ(record.getEntryType(), DatabaseEntryType::None);
    EXPECT_EQ(record.getInt("Weight"), 0);
    EXPECT_FALSE(record.getBool("Weight"));
    EXPECT_FLOAT_EQ(record.getFloat("Weight"), 0.0f);
}

TEST_F(SimpleDataTest, EntryIdFindsTheSameEntryBack)
{
    Record first;
    first.setEntryByName("Shield");
    Record second;
    second.setEntryById(first.getEntryId());
    EXPECT_EQ(second.getEntry(), first.getEntry());
    // Finding the entry by id runs load as well, or the weight would still be -1.
    EXPECT_EQ(second.weight, 12);
}

}
