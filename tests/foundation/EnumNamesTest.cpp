/*
 * Checks the two-way lookup between enum values and their names, through the EnumNames table and
 * through the free functions over a plain array. A table is set up with a count and a fallback
 * value, then filled entry by entry; a failed name lookup returns the fallback and logs an error
 * unless told to be quiet. A captured log lets the tests count those errors.
 */
#include "foundation/EnumNames.h"

#include <gtest/gtest.h>

#include "tests/foundation/CapturedLog.h"

namespace {

// Unnamed sits in the middle and gets no name in fruitNames, which leaves a gap in the table.
enum class Fruit { Apple, Pear, Plum, Unnamed, Quince };

EnumNames<Fruit> fruitNames()
{
    EnumNames<Fruit> names;
    // The fallback is Pear and not the first value, so a failed lookup cannot be confused with a
    // result of zero.
    names.setup("Fruit", 5, Fruit::Pear);
    names.set(Fruit::Apple, "Apple");
    names.set(Fruit::Pear, "Pear");
    names.set(Fruit::Plum, "Plum");
    names.set(Fruit::Quince, "Quince");
    return names;
}

}

TEST(EnumNamesTest, NameToNumIgnoresCaseOnly)
{
    quellmoor_test::CapturedLog log;
    EnumNames<Fruit> names = fruitNames();
    struct Case {
        const char* name;
        Fruit expected;
        bool logged;
    };
    // The last three cases fail: a leading space is not trimmed, a longer name does not match by
    // its beginning, and an unknown one falls back to Pear. Each logs one error.
    const Case cases[] = {
        {"plum", Fruit::Plum, false},     {"PLUM", Fruit::Plum, false}, {"pLuM", Fruit::Plum, false},
        {"Quince", Fruit::Quince, false}, {" Plum", Fruit::Pear, true}, {"Plums", Fruit::Pear, true},
        {"Cherry", Fruit::Pear, true},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(names.nameToNum(c.name), c.expected) << c.name;
        EXPECT_EQ(log.errors().count(), c.logged ? 1 : 0) << c.name;
    }
    log.clear();
    names.nameToNum("Cherry");
    ASSERT_EQ(log.errors().count(), 1);
    EXPECT_EQ(log.errors()[0], "Unknown Fruit name Cherry\n");
}

TEST(EnumNamesTest, QuietLookups)
{
    quellmoor_test::CapturedLog log;
    EnumNames<Fruit> names;
    // Here the three entries all have names, so the empty name matches nothing and takes the
    // failure path.
    names.setup("Fruit", 3, Fruit::Plum);
    names.set(Fruit::Apple, "Apple");
    names.set(Fruit::Pear, "Pear");
    names.set(Fruit::Plum, "Plum");

    EXPECT_EQ(names.nameToNum("Cherry", true), Fruit::Plum);
    EXPECT_EQ(names.nameToNum("", false, true), Fruit::Plum);
    EXPECT_TRUE(log.lines.empty());
    // quietWhenEmpty covers only the empty name.
    EXPECT_EQ(names.nameToNum("Cherry", false, true), Fruit::Plum);
    // Without either quiet flag the empty name is logged too, which makes it the second error
    // after Cherry.
    EXPECT_EQ(names.nameToNum(""), Fruit::Plum);
    ASSERT_EQ(log.errors().count(), 2);
    EXPECT_EQ(log.errors()[1], "Unknown Fruit name \n");
}

TEST(EnumNamesTest, EmptyEntryMatchesTheEmptyName)
{
    quellmoor_test::CapturedLog log;
    EnumNames<Fruit> names = fruitNames();
    // Unnamed (3) was never set, so it holds the empty name.
    EXPECT_EQ(names.nameToNum(""), Fruit::Unnamed);
    EXPECT_TRUE(log.lines.empty());
}

TEST(EnumNamesTest, NumToName)
{
    EnumNames<Fruit> names = fruitNames();
    EXPECT_EQ(names.numToName(Fruit::Plum), "Plum");
    // The second argument wraps the name in $$ marks. Out of range, the result stays empty even
    // with marks asked for.
    EXPECT_EQ(names.numToName(Fruit::Plum, true), "$$Plum$$");
    EXPECT_EQ(names.numToName(Fruit(-1)), "");
    EXPECT_EQ(names.numToName(Fruit(5)), "");
    EXPECT_EQ(names.numToName(Fruit(5), true), "");
}

TEST(EnumNamesTest, SetupAndSetStayInsideTheTable)
{
    EnumNames<Fruit> names = fruitNames();
    // Valid indices are 0 to 4, so both calls are ignored: the table does not grow, and looking up
    // Fig gives the fallback.
    names.set(Fruit(5), "Fig");
    names.set(Fruit(-1), "Fig");
    EXPECT_EQ(names.getCount(), 5);
    EXPECT_EQ(names.nameToNum("Fig", true), Fruit::Pear);

    // A smaller setup drops the names beyond the new count and keeps the rest.
    names.setup("Fruit", 2, Fruit::Apple);
    EXPECT_EQ(names.getCount(), 2);
    EXPECT_EQ(names.numToName(Fruit::Pear), "Pear");
    EXPECT_EQ(names.numToName(Fruit::Plum), "");
    // The fallback comes from the latest setup, so the dropped name now gives Apple where it would
    // have given Pear.
    EXPECT_EQ(names.nameToNum("Plum", true), Fruit::Apple);
}

TEST(EnumNamesTest, FixedArrayLookups)
{
    quellmoor_test::CapturedLog log;
    const String table[] = {"Zero", "", "Two"};
    EXPECT_EQ(enumFromName("two", table, 3, 0, "Number", false), 2);
    EXPECT_EQ(enumFromName("", table, 3, 0, "Number", false), 1);
    // The fallback 7 lies outside the three entries and is returned unchanged; it is not checked
    // against the table.
    EXPECT_EQ(enumFromName("Three", table, 3, 7, "Number", true), 7);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(enumFromName("Three", table, 3, 7, "Number", false), 7);
    ASSERT_EQ(log.errors().count(), 1);
    EXPECT_EQ(log.errors()[0], "Unknown Number name Three\n");

    EXPECT_EQ(enumToName(table, 3, 2, false), "Two");
    EXPECT_EQ(enumToName(table, 3, 2, true), "$$Two$$");
    EXPECT_EQ(enumToName(table, 3, 3, false), "");
    EXPECT_EQ(enumToName(table, 3, -1, true), "");
}
