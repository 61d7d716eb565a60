#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "tests/foundation/CapturedLog.h"

namespace {

class DatabaseEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        Database::create();
        db = Database::instance();
    }
    void TearDown() override
    {
        Database::destroy();
        PlatformSystem::destroyInstance();
    }

    void load(const std::string& name, int index, int companion, const std::string& text)
    {
        db->loadSubDatabaseText(name, index, companion, text.data(), int(text.size()));
    }
    DatabaseEntry* entry(const char* name)
    {
        DatabaseEntry* found = db->getEntry(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    quellmoor_test::CapturedLog log;
    Database* db = nullptr;
};

String textOf(std::string_view view)
{
    return String(view.data(), view.size());
}

std::string join(const Array<String>& values)
{
    std::string text;
    for (const String& value : values)
        text += (text.empty() ? "" : ",") + value;
    return text;
}

// Single values and lists along overrides, added entries and bases.
const char* const chainText = R"(
Root { Type Item  Power 5  Tags r1  Speed 2  BaseOnly 1 }
RootOver overrides Root { Speed 4 }
Mid { Base Root  Power 3  Tags m1 }
Leaf
{
    Base Mid
    Tags l1
    Tags l2
}
LeafOver overrides Leaf { Other x }
Plain { Power 1  Tags p1 }
PlainOver overrides Plain { Power 7  Tags o1 }
Counted { Base Mid  Count 0 }
CountedAdd addsTo Counted { Count 1  Count 2 }
StyleBase { Color blue }
Styled { Color red  Tags s1 }
StyledOver overrides Styled { Base StyleBase }
)";

struct ChainCase {
    const char* entry;
    const char* key;
    const char* single;      // getString
    const char* list;        // getValues
    const char* onlyIfNone;  // getValues with onlyIfNone
};

const ChainCase chainCases[] = {
    {"Mid", "Power", "3", "3,5", "3"},               // own value before the base's
    {"Leaf", "Power", "3", "3,5", "3"},              // an overriding entry without the key changes nothing
    {"Leaf", "power", "3", "3,5", "3"},              // keys ignore case
    {"Leaf", "Tags", "l1", "l1,l2,m1,r1", "l1,l2"},  // every level in turn
    {"Leaf", "Other", "x", "x", "x"},                // the overriding entry's own key
    {"Plain", "Power", "7", "7", "7"},               // the overriding value hides the own one
    {"Plain", "Tags", "o1", "o1", "o1"},
    {"Counted", "Count", "0", "1,2,0", "1,2,0"},  // added values come first, only in lists
    {"Counted", "Power", "3", "3,5", "3"},
    {"Leaf", "Speed", "4", "4", "4"},  // an override of a base reaches its heirs
    {"Root", "Speed", "4", "4", "4"},
    {"Styled", "Color", "blue", "blue", "blue"},  // the overriding entry's own base wins
    {"Styled", "Tags", "s1", "s1", "s1"},
    {"Leaf", "Missing", "", "", ""},
};

TEST_F(DatabaseEntryTest, LookupChainThroughOverridesAddsToAndBase)
{
    load("chain.gdb", 0, -1, chainText);
    for (const ChainCase& c : chainCases) {
        SCOPED_TRACE(std::string(c.entry) + "." + c.key);
        DatabaseEntry* e = entry(c.entry);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getString(c.key), c.single);
        EXPECT_EQ(e->hasValue(c.key), *c.single != 0);
        Array<String> values;
        e->getValues(c.key, values);
        EXPECT_EQ(join(values), c.list);
        e->getValues(c.key, values, true, true);
        EXPECT_EQ(join(values), c.onlyIfNone);
        // A key made once and asked again finds what its text finds.
        const DatabaseKey key{String(c.key)};
        EXPECT_EQ(e->getString(key), c.single);
        EXPECT_EQ(e->findValue(key) != nullptr, *c.single != 0);
        e->getValues(key, values);
        EXPECT_EQ(join(values), c.list);
        e->getValues(key, values, true, true);
        EXPECT_EQ(join(values), c.onlyIfNone);
    }
    EXPECT_TRUE(log.warnings().empty());
}

// Each override whose base is overridden again leaves a place to come back
// to: a chain deeper than a lookup keeps at hand still reaches every entry,
// the deeper ones first, and comes back to the start.
TEST_F(DatabaseEntryTest, DeepChainOfOverriddenBasesIsWalkedInOrder)
{
    constexpr int depth = 12;
    // A base is named only once it exists: the deepest entries come first.
    std::string text;
    for (int i = depth; i >= 1; --i) {
        const std::string n = std::to_string(i);
        text += "B" + n + " { Key" + n + " v" + n + (i == 3 || i == 9 ? "  Pair b" + n : "") + " }\n";
        if (i < depth)
            text += "B" + n + "Over overrides B" + n + " { Base B" + std::to_string(i + 1) + " }\n";
    }
    text += "A0 { Own a0  Pair a0 }\nA0Over overrides A0 { Base B1 }\n";
    load("deep.gdb", 0, -1, text);
    DatabaseEntry* start = entry("A0");
    ASSERT_NE(start, nullptr);
    for (int i = 1; i <= depth; ++i) {
        const std::string number = std::to_string(i);
        EXPECT_EQ(start->getString(String("Key" + number)), "v" + number) << i;
    }
    EXPECT_EQ(start->getString("Own"), "a0");
    EXPECT_EQ(start->getString("Pair"), "b9");
    EXPECT_TRUE(log.warnings().empty());
}

TEST_F(DatabaseEntryTest, TypedListsConvertEveryValueAndAppendWithoutClear)
{
    load("lists.gdb", 0, -1, R"(
Parent { Numbers 5 }
Thing { Base Parent  Numbers 3  Numbers x7  Numbers -2.5e1  Numbers 0 }
)");
    DatabaseEntry* thing = entry("Thing");
    Array<int> ints{99};
    thing->getIntValues("Numbers", ints, false);
    EXPECT_EQ(ints, (Array<int>{99, 3, 0, -2, 0, 5}));
    Array<float> floats;
    thing->getFloatValues("Numbers", floats);
    EXPECT_EQ(floats, (Array<float>{3.0f, 0.0f, -25.0f, 0.0f, 5.0f}));
    const DatabaseKey numbers{String("numbers")};
    thing->getIntValues(numbers, ints);
    EXPECT_EQ(ints, (Array<int>{3, 0, -2, 0, 5}));
    thing->getFloatValues(numbers, floats);
    EXPECT_EQ(floats, (Array<float>{3.0f, 0.0f, -25.0f, 0.0f, 5.0f}));
    Array<bool> bools;
    thing->getBoolValues("Numbers", bools);
    EXPECT_EQ(bools, (Array<bool>{true, false, true, false, true}));
}

TEST_F(DatabaseEntryTest, EntryValuesNameEntriesOrNull)
{
    load("refs.gdb", 0, -1, R"(
Apple { Kind fruit }
Basket { Holds Apple  Holds Nothing  Holds apple }
)");
    Array<DatabaseEntry*> found{nullptr};
    entry("Basket")->getEntryValues("Holds", found);
    ASSERT_EQ(found.count(), 3);
    EXPECT_EQ(found[0], db->getEntry("Apple"));
    EXPECT_EQ(found[1], nullptr);
    EXPECT_EQ(found[2], db->getEntry("Apple"));
}

struct ScalarCase {
    const char* value;
    int intDefault9;
    float floatDefault9;
    bool boolean;
};

// The default is only for a missing or empty value; anything else is read, 0 when it holds no number.
const ScalarCase scalarCases[] = {
    {"12", 12, 12.0f, true},     {"-3xyz", -3, -3.0f, true},
    {"abc", 0, 0.0f, false},     {"", 9, 9.0f, false},
    {"1.5e2x", 1, 150.0f, true}, {"0x10", 0, 0.0f, false},
    {"nan", 0, 0.0f, false},     {"inf", 0, 0.0f, false},
    {"+.5", 0, 0.5f, false},     {"99999999999", 2147483647, 99999999999.0f, true},
};

TEST_F(DatabaseEntryTest, TypedSingleValues)
{
    std::string text = "Values {\n";
    for (size_t i = 0; i < std::size(scalarCases); ++i)
        text += "  K" + std::to_string(i) + " \"" + scalarCases[i].value + "\"\n";
    text += "}\n";
    load("values.gdb", 0, -1, text);
    DatabaseEntry* values = entry("Values");
    for (size_t i = 0; i < std::size(scalarCases); ++i) {
        const ScalarCase& c = scalarCases[i];
        String key = "K";
        key += std::to_string(i);
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(values->hasValue(key));
        EXPECT_EQ(values->getString(key), c.value);
        EXPECT_EQ(values->getInt(key, 9), c.intDefault9);
        EXPECT_FLOAT_EQ(values->getFloat(key, 9.0f), c.floatDefault9);
        EXPECT_EQ(values->getBool(key), c.boolean);
        const DatabaseKey made(key);
        EXPECT_EQ(values->getInt(made, 9), c.intDefault9);
        EXPECT_FLOAT_EQ(values->getFloat(made, 9.0f), c.floatDefault9);
        EXPECT_EQ(values->getBool(made), c.boolean);
    }
    EXPECT_FALSE(values->hasValue("Absent"));
    EXPECT_EQ(values->getInt("Absent", 9), 9);
    EXPECT_FLOAT_EQ(values->getFloat("Absent", 2.5f), 2.5f);
    const DatabaseKey absent{String("Absent")};
    EXPECT_EQ(values->getInt(absent, 9), 9);
    EXPECT_FLOAT_EQ(values->getFloat(absent, 2.5f), 2.5f);
}

// Pairs view their text: a number is read up to the view's end, never into
// the bytes after it, and reads as String::toInt reads the same text.
TEST_F(DatabaseEntryTest, WholeNumbersEndWithTheirView)
{
    const char* const texts[] = {"12345",        " -7 ", "+42x", "2147483647", "2147483648", "-2147483648",
                                 "-99999999999", "",     "-",    "abc",        "\t\n 8"};
    for (const char* text : texts) {
        const std::string whole = std::string(text) + "987";
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            const std::string_view view(whole.data(), cut);
            SCOPED_TRACE(std::string(view));
            EXPECT_EQ(DatabaseEntry::toWholeNumber(view), textOf(view).toInt());
            EXPECT_EQ(DatabaseEntry::toDecimal(view), parseDecimal(textOf(view)));
        }
    }
    const std::string withZero("4\0"
                               "5",
                               3);
    EXPECT_EQ(DatabaseEntry::toWholeNumber(withZero), 4);
}

// Values read from text the caller then drops, values an escape changed (read
// through one scratch text), values stored at run time from temporaries, and
// values of a file read after them: each must still read as it was given.
TEST_F(DatabaseEntryTest, ValuesOutliveTheTextTheyWereReadFrom)
{
    std::string text =
        "Gem { Shine \"a \\\"bright\\\" one\"  Shine \"a \\\"dull\\\" one\"  Cut a-long-plain-value-of-the-gem"
        "  \"Odd\\\"Key\" 3 }\n";
    load("gems.gdb", 3, 7, text);
    text.assign(text.size(), '#');
    text.clear();
    text.shrink_to_fit();
    DatabaseEntry* gem = entry("Gem");
    const String& cut = gem->getString("Cut");
    Array<String> shines;
    gem->getValues("Shine", shines);
    EXPECT_EQ(join(shines), "a \"bright\" one,a \"dull\" one");
    EXPECT_EQ(gem->getInt("odd\"key"), 3);

    DatabaseEntry* made = db->addEntry("GemCopy", gem);
    ASSERT_NE(made, nullptr);
    for (int i = 0; i < 20; ++i)
        made->setEntryValue(String("Facet") + std::to_string(i % 3), String(40, char('a' + i)));
    made->setEntryValue("Base", "Gem");
    gem->setEntryValue("Cut", String("a run-time cut that replaces nothing"));

    // A later file that overrides the entry, in text of its own.
    load("gemsExp.gdb", 4, -1, "GemExp overrides Gem { Cut short  Shine \"a new \\\"glow\\\"\" }\n");
    EXPECT_EQ(cut, "a-long-plain-value-of-the-gem");
    EXPECT_EQ(gem->getString("Cut"), "short");
    gem->getValues("Shine", shines);
    EXPECT_EQ(join(shines), "a new \"glow\"");
    Array<String> facets;
    made->getValues("facet1", facets);
    EXPECT_EQ(join(facets), String(40, 'b') + "," + String(40, 'e') + "," + String(40, 'h') + "," + String(40, 'k') +
                                "," + String(40, 'n') + "," + String(40, 'q') + "," + String(40, 't'));
    EXPECT_EQ(made->getString("Cut"), "short");  // through its base, which is overridden
    Array<String> cuts;
    gem->getValues("Cut", cuts);
    EXPECT_EQ(join(cuts), "short");

    // Read again into a new database, the values are the new file's.
    Database::destroy();
    Database::create();
    db = Database::instance();
    load("gems.gdb", 3, 7, "Gem { Cut another-long-value-of-the-new-gem }\n");
    EXPECT_EQ(entry("Gem")->getString("Cut"), "another-long-value-of-the-new-gem");
}

TEST_F(DatabaseEntryTest, HugeDecimalsSaturateAndNeverGiveNaN)
{
    load("big.gdb", 0, -1, "Big { Up 1e999  Down -1e999  Tiny 1e-999  Long " + std::string(300, '1') + " }\n");
    DatabaseEntry* big = entry("Big");
    EXPECT_TRUE(std::isinf(big->getFloat("Up")) && big->getFloat("Up") > 0);
    EXPECT_TRUE(std::isinf(big->getFloat("Down")) && big->getFloat("Down") < 0);
    EXPECT_EQ(big->getFloat("Tiny"), 0.0f);
    EXPECT_TRUE(std::isinf(big->getFloat("Long")));
}

TEST_F(DatabaseEntryTest, KeyGivenTwiceKeepsBothValuesInOrder)
{
    load("twice.gdb", 0, -1, "Twice { Step a  Other z  step b }\n");
    DatabaseEntry* twice = entry("Twice");
    EXPECT_EQ(twice->getString("Step"), "a");
    Array<String> steps;
    twice->getValues("STEP", steps);
    EXPECT_EQ(join(steps), "a,b");
}

// Each stored pair carries the hash a lookup works out for its key, whatever
// the case of its letters or its bytes above 127.
TEST_F(DatabaseEntryTest, StoredKeyHashesAreTheLookupHashes)
{
    load("hashes.gdb", 0, -1, "Hashed { MixedCase 1  lower 2  UPPER_9 3  caf\xE9 4  \xC4\xD6 5 }\n");
    DatabaseEntry* hashed = entry("Hashed");
    const std::span<const KeyValue> pairs = hashed->getKeyValues();
    ASSERT_EQ(pairs.size(), 5u);
    ASSERT_EQ(hashed->getKeyHashes().size(), 5u);
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(hashed->getKeyHashes()[i], nameHash(textOf(pairs[i].key()))) << pairs[i].key();
    EXPECT_EQ(hashed->getInt("mixedCASE"), 1);
    EXPECT_EQ(hashed->getInt("upper_9"), 3);
    EXPECT_EQ(hashed->getInt("CAF\xE9"), 4);
    EXPECT_EQ(hashed->getInt("\xC4\xD6"), 5);
}

// The forms of an entry's first line: a relation in any case of letters, a
// relation that names no entry, a wrong token where the brace belongs.
TEST_F(DatabaseEntryTest, EntryHeaderForms)
{
    load("head.gdb", 0, -1,
         "Target { Power 1  Tags t }\n"
         "Over OVERRIDES Target { Power 2 }\n"
         "Add addsto Target { Tags a }\n"
         "NoTarget overrides\n{ Power 3 }\n"
         "Paren ( Power 4 }\n");
    DatabaseEntry* target = entry("Target");
    EXPECT_EQ(target->getInt("Power"), 2);
    Array<String> tags;
    target->getValues("Tags", tags);
    EXPECT_EQ(join(tags), "a,t");
    EXPECT_EQ(entry("NoTarget")->getInt("Power"), 3);
    EXPECT_EQ(entry("Paren")->getInt("Power"), 4);
    EXPECT_EQ(log.warnings(),
              (Array<String>{"Database file Database/head.gdb: entry NoTarget names no entry after overrides\n",
                             "Database file Database/head.gdb: expected { after entry Paren but found (\n"}));
}

// Small entries and rule tables of hundreds of keys are stored alike: the
// first value of a key wins, lists keep the order of the file, and a key the
// entry lacks is asked of its base.
TEST_F(DatabaseEntryTest, RepeatedKeysKeepTheirOrderInSmallAndLargeEntries)
{
    load("tables.gdb", 0, -1, "TableBase { Inherited yes  Step base }\n");
    for (int fillers : {1, 40, 300}) {
        SCOPED_TRACE(fillers);
        // Step is given before, among and after the fillers, so that in a
        // large entry it is stored both before and after the entry grows past a scan.
        std::string text = "Table" + std::to_string(fillers) + " { Base TableBase  Step first\n";
        for (int i = 0; i < fillers; ++i) {
            text += "    Filler" + std::to_string(i) + " " + std::to_string(i) + "\n";
            if (i == fillers / 2)
                text += "    step middle\n";
        }
        text += "    STEP last\n}\n";
        load("table" + std::to_string(fillers) + ".gdb", -1, -1, text);
        DatabaseEntry* table = entry(("Table" + std::to_string(fillers)).c_str());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->getString("Step"), "first");
        EXPECT_EQ(table->getString(DatabaseKey("sTeP")), "first");
        Array<String> steps;
        table->getValues("Step", steps);
        EXPECT_EQ(join(steps), "first,middle,last,base");
        table->getValues("Step", steps, true, true);
        EXPECT_EQ(join(steps), "first,middle,last");
        EXPECT_EQ(table->getInt("Filler0"), 0);
        EXPECT_EQ(table->getInt(DatabaseKey(("filler" + std::to_string(fillers - 1)).c_str()), -1), fillers - 1);
        EXPECT_EQ(table->getString("Inherited"), "yes");
        EXPECT_FALSE(table->hasValue("Filler" + std::to_string(fillers)));
    }
}

// Read pairs are kept in shared blocks of a fixed size: entries of every size,
// one larger than a block among them, fill several blocks and cross their
// edges, and every entry must read back exactly its own pairs in order.
TEST_F(DatabaseEntryTest, EveryEntryKeepsItsOwnPairsAcrossTheSharedBlocks)
{
    constexpr int entryCount = 300;
    auto pairCount = [](int e) { return e == 150 ? 2500 : (e * 7) % 23; };
    auto valueOf = [](int e, int p) {
        // Long values (kept outside the pair) and short ones alike.
        std::string value = "v";
        value += std::to_string(e) + "_" + std::to_string(p);
        if (p % 3 == 0)
            value += "_a-value-past-any-short-text";
        return value;
    };
    std::string text;
    for (int e = 0; e < entryCount; ++e) {
        text += "Sized" + std::to_string(e) + "\n{\n";
        for (int p = 0; p < pairCount(e); ++p) {
            text += "    K";
            text += std::to_string(p % 5) + " " + valueOf(e, p) + "\n";
        }
        text += "}\n";
    }
    load("sized.gdb", 0, -1, text);
    ASSERT_EQ(db->getEntryCount(), entryCount);
    for (int e = 0; e < entryCount; ++e) {
        const DatabaseEntry* sized = db->getEntryAt(e);
        ASSERT_EQ(sized->getName(), "Sized" + std::to_string(e));
        const std::span<const KeyValue> pairs = sized->getKeyValues();
        ASSERT_EQ(pairs.size(), size_t(pairCount(e))) << sized->getName();
        ASSERT_EQ(sized->getKeyHashes().size(), pairs.size());
        for (size_t p = 0; p < pairs.size(); ++p) {
            ASSERT_EQ(pairs[p].key(), "K" + std::to_string(p % 5)) << sized->getName();
            ASSERT_EQ(pairs[p].value(), valueOf(e, int(p))) << sized->getName();
            ASSERT_EQ(sized->getKeyHashes()[p], nameHash(textOf(pairs[p].key()))) << sized->getName();
        }
        if (pairCount(e) > 4) {
            Array<String> fours;
            sized->getValues("k4", fours);
            ASSERT_EQ(fours.size(), size_t(pairCount(e) / 5)) << sized->getName();
            EXPECT_EQ(fours.back(), valueOf(e, pairCount(e) - 1 - (pairCount(e) - 1 - 4) % 5));
        }
    }
}

// A pair stored on an entry read from a file, small or past the scan limit,
// joins its read pairs: they all stay, in order, and the entry read after it
// keeps its own.
TEST_F(DatabaseEntryTest, APairStoredOnAReadEntryJoinsItsReadPairs)
{
    std::string large = "Large { Base Small";
    for (int i = 0; i < 30; ++i)
        large += "  Row" + std::to_string(i) + " " + std::to_string(i);
    load("read.gdb", 0, -1,
         "Small { Kind old  Note a-note-longer-than-a-short-text }\n" + large + " }\nAfter { Kind next }\n");
    DatabaseEntry* small = entry("Small");
    DatabaseEntry* largeEntry = entry("Large");
    small->setEntryValue("Kind", "new");
    small->setEntryValue("Note", small->getString("Note"));
    largeEntry->setEntryValue("row3", "again");
    largeEntry->setEntryValue("Extra", "1");

    Array<String> kinds;
    small->getValues("Kind", kinds);
    EXPECT_EQ(join(kinds), "old,new");
    small->getValues("Note", kinds);
    EXPECT_EQ(join(kinds), "a-note-longer-than-a-short-text,a-note-longer-than-a-short-text");
    ASSERT_EQ(largeEntry->getKeyValues().size(), 32u);
    largeEntry->getValues("Row3", kinds);
    EXPECT_EQ(join(kinds), "3,again");
    EXPECT_EQ(largeEntry->getInt("Row29", -1), 29);
    EXPECT_EQ(largeEntry->getInt("Extra"), 1);
    EXPECT_EQ(largeEntry->getString("Kind"), "old");  // from its base
    EXPECT_EQ(entry("After")->getString("Kind"), "next");
    ASSERT_EQ(entry("After")->getKeyValues().size(), 1u);
}

TEST_F(DatabaseEntryTest, TypesComeFromTheBaseChainAndWalksSkipBaseOnlyEntries)
{
    load("types.gdb", 0, -1, R"(
ItemBase { Type Item  BaseOnly 1 }
Sword { Base ItemBase }
Note { Type info }
Axe { Base Sword }
QuietBase { Base ItemBase  BaseOnly 1 }
Cleared { Base ItemBase  BaseOnly yes }
Odd { Type Weapon }
)");
    DatabaseEntry* sword = entry("Sword");
    EXPECT_EQ(sword->getType(), DatabaseEntryType::Item);
    EXPECT_EQ(sword->getOwnType(), DatabaseEntryType::None);
    EXPECT_EQ(entry("Axe")->getType(), DatabaseEntryType::Item);
    EXPECT_EQ(entry("Note")->getType(), DatabaseEntryType::Info);
    EXPECT_FALSE(entry("Cleared")->isBaseOnly());

    Array<String> walk;
    for (DatabaseEntry* e = db->getFirstEntryOfType(DatabaseEntryType::Item); e; e = db->getNextEntryOfType(e))
        walk.push_back(e->getName());
    EXPECT_EQ(join(walk), "Sword,Axe,Cleared");
    EXPECT_EQ(db->getFirstEntryOfType(DatabaseEntryType::Quest), nullptr);
    EXPECT_EQ(db->getNextEntryOfType(nullptr), nullptr);

    EXPECT_EQ(entry("Odd")->getType(), DatabaseEntryType::None);
    EXPECT_EQ(log.errors(), (Array<String>{"Unknown DatabaseEntryType name Weapon\n"}));

    EXPECT_TRUE(entry("Axe")->inheritsFrom(sword));
    EXPECT_TRUE(entry("Axe")->inheritsFrom(entry("ItemBase")));
    EXPECT_FALSE(sword->inheritsFrom(sword));
    EXPECT_FALSE(sword->inheritsFrom(nullptr));
}

// Only Base, Type and BaseOnly spelled exactly set fields; a key that looks
// like one (the same length, another case, a letter more or less) is a pair.
TEST_F(DatabaseEntryTest, OnlyTheExactFieldKeysSetFields)
{
    load("fields.gdb", 0, -1, R"(
Root { Type Item }
Near
{
    base Root
    TYPE Quest
    Bases Root
    Typo Item
    BaseOnlY 1
    BaseOnl 1
    BaseOnlys 1
    Icon a.png
}
Exact { Base Root  BaseOnly 1  Type Quest }
)");
    DatabaseEntry* near = entry("Near");
    EXPECT_EQ(near->getBase(), nullptr);
    EXPECT_EQ(near->getOwnType(), DatabaseEntryType::None);
    EXPECT_FALSE(near->isBaseOnly());
    Array<String> keys;
    for (const KeyValue& pair : near->getKeyValues())
        keys.push_back(textOf(pair.key()));
    EXPECT_EQ(join(keys), "base,TYPE,Bases,Typo,BaseOnlY,BaseOnl,BaseOnlys,Icon");

    DatabaseEntry* exact = entry("Exact");
    EXPECT_EQ(exact->getBase(), entry("Root"));
    EXPECT_EQ(exact->getOwnType(), DatabaseEntryType::Quest);
    EXPECT_TRUE(exact->isBaseOnly());
    EXPECT_TRUE(exact->getKeyValues().empty());
}

TEST_F(DatabaseEntryTest, EntryTypeNamesHoldAll37)
{
    const EnumNames<DatabaseEntryType>& names = Database::getEntryTypeNames();
    EXPECT_EQ(names.getCount(), 37);
    EXPECT_EQ(names.getLabel(), "DatabaseEntryType");
    EXPECT_EQ(names.numToName(DatabaseEntryType::None), "None");
    EXPECT_EQ(names.numToName(DatabaseEntryType::MonsterEnhancement), "MonsterEnhancement");
    EXPECT_EQ(names.numToName(DatabaseEntryType::Crime), "Crime");
    EXPECT_EQ(names.nameToNum("covenanttrait"), DatabaseEntryType::CovenantTrait);
    EXPECT_EQ(int(names.nameToNum("Crime")), 36);
    for (int i = 0; i < databaseEntryTypeCount; ++i) {
        const String name = names.numToName(DatabaseEntryType(i));
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_EQ(int(names.nameToNum(name)), i) << name;
    }
}

TEST_F(DatabaseEntryTest, NamesAreFoundIgnoringCaseAndWithPrefix)
{
    load("names.gdb", 0, -1, "FireBolt { Mana 3 }\n");
    DatabaseEntry* bolt = entry("FireBolt");
    EXPECT_EQ(db->getEntry("FIREBOLT"), bolt);
    EXPECT_EQ(db->getEntry("Bolt", "Fire"), bolt);
    EXPECT_EQ(db->getEntry(""), nullptr);
    EXPECT_EQ(db->getEntry("", ""), nullptr);
    EXPECT_EQ(db->getEntry("FireBol"), nullptr);
    EXPECT_EQ(db->getEntryString("firebolt", "mana"), "3");
    EXPECT_EQ(db->getEntryString("Nobody", "Mana"), "");
}

TEST_F(DatabaseEntryTest, DuplicateNamesResolveFromTheLastHitsFileAndAreLogged)
{
    load("one.gdb", 1, -1, "Dup { From one }\nOnlyOne { X 1 }\n");
    load("two.gdb", 2, -1, "Dup { From two }\nOnlyTwo { X 1 }\n");
    EXPECT_EQ(log.warnings(),
              (Array<String>{"Database file Database/two.gdb: entry Dup has the same name as an earlier entry\n"}));

    entry("OnlyTwo");
    EXPECT_EQ(entry("Dup")->getString("From"), "two");
    entry("OnlyOne");
    EXPECT_EQ(entry("dup")->getString("From"), "one");
}

TEST_F(DatabaseEntryTest, EntryNamedLikeItsTargetOverridesTheEarlierEntry)
{
    load("base.gdb", 0, -1, "Thing { Power 1  Kind old }\n");
    load("mod.gdb", 1, -1, "Thing overrides Thing { Power 2 }\n");
    DatabaseEntry* original = db->getEntryById(0);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->getInt("Power"), 2);
    EXPECT_EQ(original->getOverridingEntries().count(), 1);
    EXPECT_EQ(original->getOverridingEntries()[0]->getId(), 1 << 16);
}

TEST_F(DatabaseEntryTest, OverrideThatWouldLoopIsRefusedAndLookupsEnd)
{
    load("loop.gdb", 0, -1, R"(
Target { Power 1 }
Child overrides Target { Base Target  Extra 2 }
Other { Power 3 }
Adder addsTo Other { Base Other  Power 4 }
)");
    EXPECT_EQ(log.warnings().count(), 2);
    EXPECT_EQ(log.warnings()[0], "Database file Database/loop.gdb: \"Child overrides Target\" would make lookups go "
                                 "round in a loop; Child stays an ordinary entry\n");
    DatabaseEntry* target = entry("Target");
    EXPECT_TRUE(target->getOverridingEntries().empty());
    EXPECT_EQ(target->getInt("Power"), 1);
    EXPECT_EQ(entry("Child")->getInt("Power"), 1);
    Array<int> powers;
    entry("Other")->getIntValues("Power", powers);
    EXPECT_EQ(powers, (Array<int>{3}));
}

TEST_F(DatabaseEntryTest, VeryLongChainsAreWalkedWithoutRunningOutOfStack)
{
    // Each entry overrides (or adds to) the one before it, across files as a
    // file holds at most 65536 entries; a lookup on the first walks them all.
    const int length = 200000;
    const int perFile = 50000;
    for (const char* relation : {"overrides", "addsTo"}) {
        const std::string prefix = relation[0] == 'o' ? "O" : "A";
        for (int file = 0; file * perFile < length; ++file) {
            std::string text;
            for (int i = file * perFile; i < (file + 1) * perFile && i < length; ++i) {
                text += prefix + std::to_string(i);
                if (i > 0)
                    text += std::string(" ") + relation + " " + prefix + std::to_string(i - 1);
                text += i + 1 == length ? " { Tag last  Power 2 }\n" : " { Tag t }\n";
            }
            load(prefix + std::to_string(file) + ".gdb", file + (relation[0] == 'o' ? 0 : 10), -1, text);
        }
    }
    ASSERT_TRUE(log.warnings().empty());

    DatabaseEntry* overridden = entry("O0");
    EXPECT_EQ(overridden->getString("Power"), "2");
    EXPECT_FALSE(overridden->hasValue("Missing"));
    Array<String> tags;
    overridden->getValues("Tag", tags);
    EXPECT_EQ(tags, (Array<String>{"last"}));

    DatabaseEntry* added = entry("A0");
    EXPECT_EQ(added->getString("Power"), "");
    added->getValues("Tag", tags);
    ASSERT_EQ(tags.count(), length);
    EXPECT_EQ(tags[0], "last");
    added->getValues("Tag", tags, true, true);
    EXPECT_EQ(tags.count(), length);
}

TEST_F(DatabaseEntryTest, OverrideOfUnknownTargetStaysAnOrdinaryEntry)
{
    load("late.gdb", 0, -1, "Early overrides Later { Power 2 }\nLater { Power 1 }\n");
    EXPECT_EQ(entry("Later")->getInt("Power"), 1);
    EXPECT_EQ(entry("Early")->getInt("Power"), 2);
    EXPECT_TRUE(entry("Later")->getOverridingEntries().empty());
    EXPECT_TRUE(log.warnings().empty());
}

TEST_F(DatabaseEntryTest, RunTimeEntriesGoToTheCompanionSubDatabase)
{
    load("plain.gdb", 1, -1, "Rock { Weight 9 }\n");
    load("items.gdb", 3, 7, "Sword { Damage 5 }\nAxe { Damage 6 }\n");
    const int entriesBefore = db->getEntryCount();

    EXPECT_EQ(db->addEntry("RockCopy", entry("Rock")), nullptr);
    EXPECT_EQ(db->addEntry("Orphan", nullptr), nullptr);
    EXPECT_EQ(db->getEntryCount(), entriesBefore);

    DatabaseEntry* made = db->addEntry("SwordOfFire", entry("Sword"));
    ASSERT_NE(made, nullptr);
    made->setEntryValue("Base", "Sword");
    made->setEntryValue("Fire", "2");
    DatabaseEntry* second = db->addEntry("AxeOfIce", entry("Axe"));
    ASSERT_NE(second, nullptr);

    EXPECT_TRUE(made->isMadeAtRunTime());
    EXPECT_FALSE(entry("Sword")->isMadeAtRunTime());
    EXPECT_EQ(made->getId(), 7 * 65536);
    EXPECT_EQ(second->getId(), 7 * 65536 + 1);
    EXPECT_EQ(db->getEntryById(7 * 65536), made);
    EXPECT_EQ(db->getEntryById(7 * 65536 + 1), second);
    EXPECT_EQ(db->getEntry("swordoffire"), made);
    EXPECT_EQ(made->getInt("Damage"), 5);
    EXPECT_EQ(made->getInt("Fire"), 2);
    const SubDatabase* companion = db->getSubDatabaseOfEntry(made);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->index, 7);
    EXPECT_EQ(companion->name, "items.gdb");
    EXPECT_EQ(companion->companionIndex, -1);
    EXPECT_EQ(companion->count, 2);
}

TEST_F(DatabaseEntryTest, RunTimeEntryCannotBecomeItsOwnBase)
{
    load("items.gdb", 3, 7, "Blade { Damage 5 }\n");
    DatabaseEntry* made = db->addEntry("Blade", entry("Blade"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(log.warnings(), (Array<String>{"Run-time database entry Blade has the same name as an earlier entry\n"}));
    ASSERT_NE(db->addEntry("Marker", entry("Blade")), nullptr);
    // With the last hit in the companion, the name finds the new entry itself.
    EXPECT_NE(db->getEntry("Marker"), nullptr);
    EXPECT_EQ(db->getEntry("Blade"), made);
    made->setEntryValue("Base", "Blade");
    EXPECT_EQ(made->getBase(), nullptr);
    EXPECT_EQ(log.errors().count(), 1);
    EXPECT_EQ(made->getInt("Damage", -1), -1);
}

TEST_F(DatabaseEntryTest, RunTimeEntriesOfOneCompanionMustStandTogether)
{
    load("a.gdb", 1, 11, "A { X 1 }\n");
    load("b.gdb", 2, 12, "B { X 1 }\n");
    ASSERT_NE(db->addEntry("A1", entry("A")), nullptr);
    ASSERT_NE(db->addEntry("B1", entry("B")), nullptr);
    EXPECT_EQ(db->addEntry("A2", entry("A")), nullptr);
    EXPECT_EQ(log.errors().count(), 1);
    EXPECT_EQ(db->getEntryById(11 * 65536 + 1), nullptr);
    EXPECT_NE(db->getEntryById(12 * 65536), nullptr);
}

TEST_F(DatabaseEntryTest, RenamedEntryIsFoundUnderItsNewName)
{
    load("names.gdb", 0, -1, "Before { X 1 }\n");
    DatabaseEntry* e = entry("Before");
    e->setName("After");
    EXPECT_EQ(db->getEntry("Before"), nullptr);
    EXPECT_EQ(db->getEntry("after"), e);
}

// A pair may be stored from the entry's own value: the text must be taken
// before the pairs grow and move (short values sit inside the pairs).
TEST_F(DatabaseEntryTest, AValueCopiedFromTheSameEntrySurvivesThePairsGrowing)
{
    load("items.gdb", 3, 7, "Gem { Short s  Long a-value-longer-than-any-short-string }\n");
    DatabaseEntry* made = db->addEntry("GemCopy", entry("Gem"));
    ASSERT_NE(made, nullptr);
    made->setEntryValue("Short", "s");
    made->setEntryValue("Long", "a-value-longer-than-any-short-string");
    for (int i = 0; i < 40; ++i) {
        const size_t from = size_t(i % 2);  // 0: the short value, 1: the long one
        made->setEntryValue(from ? "Long" : "Short", made->getKeyValues()[from].valueText());
    }
    Array<String> shorts;
    Array<String> longs;
    made->getValues("Short", shorts);
    made->getValues("Long", longs);
    EXPECT_EQ(shorts, Array<String>(21, "s"));
    EXPECT_EQ(longs, Array<String>(21, "a-value-longer-than-any-short-string"));
}

// Renames take names out of the index and put others in, in a table full
// enough that names share probe runs: every entry must stay findable under
// its name of the moment, by any case, and no old name may linger.
TEST_F(DatabaseEntryTest, ManyRenamesKeepEveryNameFindable)
{
    constexpr int count = 3000;
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Name" + std::to_string(i) + " { X " + std::to_string(i) + " }\n";
    load("many.gdb", 0, -1, text);
    ASSERT_EQ(db->getEntryCount(), count);

    Array<String> current(count);
    for (int i = 0; i < count; ++i)
        current[i] = "Name" + std::to_string(i);
    auto expectAllFound = [&](int round) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(db->getEntry(current[i]), db->getEntryAt(i)) << "round " << round << ": " << current[i];
            String upper = current[i];
            upper.toUpper();
            ASSERT_EQ(db->getEntry(upper), db->getEntryAt(i)) << "round " << round << ": " << upper;
        }
    };
    // Round 1 renames every third entry, round 2 every other one (some of
    // them again), round 3 gives every renamed entry its first name back.
    for (int round = 1; round <= 3; ++round) {
        Array<String> gone;
        for (int i = 0; i < count; ++i) {
            const bool renamed = round == 1   ? i % 3 == 0
                                 : round == 2 ? i % 2 == 0
                                              : current[i] != "Name" + std::to_string(i);
            if (!renamed)
                continue;
            gone.push_back(current[i]);
            current[i] = round == 3 ? String("Name" + std::to_string(i))
                                    : String("Re" + std::to_string(round) + "_" + std::to_string(i));
            db->getEntryAt(i)->setName(current[i]);
        }
        expectAllFound(round);
        for (const String& name : gone) {
            if (current.find(name) == -1) {
                ASSERT_EQ(db->getEntry(name), nullptr) << "round " << round << ": " << name;
            }
        }
    }
    EXPECT_EQ(log.warnings().count(), 0);
}

TEST_F(DatabaseEntryTest, MissingBaseIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            load("bad.gdb", 0, -1, "Known { X 1 }\nFoo { Base Nope }\n");
        },
        ::testing::ExitedWithCode(1), "Critical Error: Couldn't find base Nope referenced in Foo");
}

}
