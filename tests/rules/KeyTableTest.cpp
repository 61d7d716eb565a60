/*
 * Loads a small text database and reads its entries into a plain struct through a key table,
 * checking when a row's default replaces a value. Each test gets a fresh platform and database
 * from SetUp, read() fills one struct per entry name, and the captured log is searched afterwards
 * for complaints about the rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/KeyTable.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// The starting values of -5 appear in no expected result, so a number that the reader leaves
// untouched fails the comparison instead of passing by chance.
struct Tuned {
    int count = -5;
    float rate = -5.0f;
    bool open = false;
    int plainCount = -5;
};

const Array<KeyRow<Tuned>>& tunedRows()
{
    static const Array<KeyRow<Tuned>> rows = {
        {"Count", &Tuned::count, 3},
        {"Rate", &Tuned::rate, 1.5f},
        {"Open", &Tuned::open, true},
        {"PlainCount", &Tuned::plainCount},
    };
    return rows;
}

class KeyTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        Database::create();
        const std::string text = R"(
Absent
{
}
Empty
{
    Count ""
    Rate ""
    Open ""
    PlainCount ""
}
Given
{
    Count 0
    Rate 0
    Open 0
    PlainCount 7
}
Inherits
{
    Base Given
}
)";
        Database::instance()->loadSubDatabaseText("test.gdb", 0, -1, text.data(), int(text.size()));
    }
    void TearDown() override
    {
        Database::destroy();
        PlatformSystem::destroyInstance();
    }

    static Tuned read(const char* name)
    {
        Tuned tuned;
        const DatabaseEntry* entry = Database::instance()->getEntry(name);
        EXPECT_NE(entry, nullptr) << name;
        // With no entry the failure is already recorded and the empty entry stands in, so a wrong
        // name does not end the run with a null dereference.
        readKeyTable(tuned, entry ? *entry : key_table::emptyEntry(), tunedRows());
        return tuned;
    }

    quellmoor_test::CapturedLog log;
};

// A row's default stands only for a key the entry chain does not give a
// value; a given 0 is kept, and a row without a default reads 0.
TEST_F(KeyTableTest, DefaultsStandForAbsentOrEmptyKeysOnly)
{
    struct Case {
        const char* entry;
        int count;
        float rate;
        bool open;
        int plainCount;
    };
    // Inherits has no keys of its own: its zeros and the 7 come from Given through Base, so a 0
    // found further along the chain also beats a default.
    const Case cases[] = {
        {"Absent", 3, 1.5f, true, 0},
        {"Empty", 3, 1.5f, true, 0},
        {"Given", 0, 0.0f, false, 7},
        {"Inherits", 0, 0.0f, false, 7},
    };
    for (const Case& c : cases) {
        const Tuned tuned = read(c.entry);
        EXPECT_EQ(tuned.count, c.count) << c.entry;
        EXPECT_EQ(tuned.rate, c.rate) << c.entry;
        EXPECT_EQ(tuned.open, c.open) << c.entry;
        EXPECT_EQ(tuned.plainCount, c.plainCount) << c.entry;
    }
    for (const String& line : log.errors())
        EXPECT_EQ(line.find("Key table row"), -1) << line;
}

}  // namespace
