/*
 * Checks that an item survives being written to a packed record and read back, both in file form
 * and in wire form. Most tests write an item with recordOf, read it into a fresh TestItem and
 * compare the two, through expectSame where the whole item matters. Records that no item would
 * write are put together by fileRecord, whose order of fields must match what the reader expects.
 * Several tests plant a value that the record does not carry, to tell a refreshed item from a
 * rebuilt one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/PackedData.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/items/ItemTestSupport.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::ItemFixture;
using quellmoor_test::TestItem;

class ItemRecordTest : public ItemFixture {
protected:
    // Returns the stream rewound, ready for reading. Reading moves its position, so the tests make
    // a new record for each read.
    static PackedData recordOf(const ItemBase& item, bool toFile, bool bitPacked)
    {
        PackedData stream;
        // Chosen before the first write, so that the whole record is in one layout.
        stream.setBitPacked(bitPacked);
        item.write(stream, toFile);
        stream.rewind();
        return stream;
    }

    // Everything a record should bring back, compared field by field.
    static void expectSame(const ItemBase& a, const ItemBase& b)
    {
        // Definitions are compared by pointer, since both items take theirs from the same
        // database.
        EXPECT_EQ(a.getEntry(), b.getEntry());
        EXPECT_EQ(a.rarity, b.rarity);
        // Fatal on purpose: with different counts the loop below would index past the end of the
        // shorter list.
        ASSERT_EQ(a.modifiers.count(), b.modifiers.count());
        for (int i = 0; i < a.modifiers.count(); ++i) {
            EXPECT_EQ(a.modifiers[size_t(i)].entry, b.modifiers[size_t(i)].entry) << i;
            EXPECT_EQ(a.modifiers[size_t(i)].quality, b.modifiers[size_t(i)].quality) << i;
        }
        EXPECT_EQ(a.prefixName, b.prefixName);
        EXPECT_EQ(a.suffixName, b.suffixName);
        for (int s = 0; s < ItemBase::statCount; ++s)
            EXPECT_EQ(a.stats.getStat(s), b.stats.getStat(s)) << "stat " << s;
        for (int t = 0; t < damageTypeCount; ++t) {
            EXPECT_EQ(a.minDamage[t], b.minDamage[t]);
            EXPECT_EQ(a.maxDamage[t], b.maxDamage[t]);
        }
        EXPECT_EQ(a.armor, b.armor);
        EXPECT_EQ(a.defense, b.defense);
        EXPECT_EQ(a.durability, b.durability);
        EXPECT_EQ(a.maxDurability, b.maxDurability);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.identified, b.identified);
        EXPECT_EQ(a.levelRequirement, b.levelRequirement);
        // The value is worked out from other fields, so this also catches a difference in
        // something not compared above.
        EXPECT_EQ(a.getValue(true), b.getValue(true));
    }

    // A hand-made record in file form, for what no item would write.
    static PackedData fileRecord(const char* definition, std::initializer_list<std::pair<const char*, float>> mods,
                                 int count, int durability, int maxDurability)
    {
        PackedData stream;
        stream.writeString(definition);
        stream.writeBool(true);
        // The number of modifiers goes first, then a name and a quality for each. The reader
        // learns the count before any content, which lets it refuse too many.
        stream.beginSubObject(int(mods.size()));
        for (const auto& mod : mods) {
            stream.writeString(mod.first);
            stream.writeFloat(mod.second);
        }
        stream.endSubObjectWrite();
        // Only the last number, the count, varies between tests; the others are fixed filler.
        for (int v : {0, 0, 8, 13, count})
            stream.writeInt(v);
        stream.writeString("");
        stream.writeInt(durability);
        stream.writeInt(maxDurability);
        stream.writeBool(false);
        // The ego level closes the record. A reader told that the file is version 92 does not
        // expect it.
        stream.writeInt(0);
        stream.rewind();
        return stream;
    }
};

TEST_F(ItemRecordTest, EveryRaritySurvivesWriteAndRead)
{
    // For the sword the rarity follows the number of random modifiers, from none for Normal up to
    // four for VeryRare. The items in the last four rows bring their rarity with their definition
    // and get no random modifiers.
    const struct {
        const char* item;
        std::initializer_list<const char*> random;
        ItemRarity rarity;
    } cases[] = {
        {"Sword", {}, ItemRarity::Normal},
        {"Sword", {"Sharp"}, ItemRarity::Common},
        {"Sword", {"Sharp", "OfBears"}, ItemRarity::Uncommon},
        {"Sword", {"Sharp", "OfBears", "Keen"}, ItemRarity::Rare},
        {"Sword", {"Sharp", "OfBears", "Keen", "OfFlame"}, ItemRarity::VeryRare},
        {"WardenHelm", {}, ItemRarity::Set},
        {"Fang", {}, ItemRarity::Unique},  // four fixed modifiers, none written
        {"Idol", {}, ItemRarity::Artifact},
        {"Relic", {}, ItemRarity::Legendary},
    };
    for (const auto& c : cases) {
        for (bool toFile : {true, false}) {
            SCOPED_TRACE(std::string(c.item) + " " + itemRarityToName(c.rarity) + (toFile ? " file" : " wire"));
            auto original = make(c.item, c.random, -1.0f);  // rolled qualities
            ASSERT_EQ(original->rarity, c.rarity);
            // Half the maximum, so a reader that simply restored full durability would be noticed.
            original->durability = original->maxDurability / 2;
            original->identified = true;
            // The file form is written without bit packing and the wire form with it, so the two
            // passes cover both layouts.
            PackedData record = recordOf(*original, toFile, !toFile);
            // A fresh item for each pass, so a field that was not read cannot pass by keeping an
            // older value.
            TestItem copy;
            ASSERT_TRUE(copy.read(record, toFile, GameRules::saveFormatVersion));
            EXPECT_FALSE(record.hasReadError());
            expectSame(*original, copy);
        }
    }
}

TEST_F(ItemRecordTest, OnlyTheRandomModifiersTravel)
{
    auto fang = make("Fang");
    ASSERT_EQ(fang->modifiers.count(), 4);
    PackedData record = recordOf(*fang, false, false);
    // Equal sizes show that the four fixed modifiers take no room in the record. The reader gets
    // them back from the definition.
    EXPECT_EQ(record.size(), recordOf(*make("Sword"), false, false).size()) << "n = 0, like a plain sword";

    // The wire numbers the definition; a file names it, the empty name for none.
    PackedData wire = recordOf(*fang, false, false);
    EXPECT_EQ(wire.readInt(32), entry("Fang")->getId());
    PackedData file = recordOf(*fang, true, false);
    EXPECT_EQ(file.readString(), "Fang");
}

TEST_F(ItemRecordTest, AMatchingItemIsRefreshedNotRebuilt)
{
    // Written with a negative quality, so the qualities are rolled. They must match in the second
    // record for the copy to be refreshed and not rebuilt.
    auto original = make("Sword", {"Sharp", "OfBears"}, -1.0f);
    TestItem copy;
    PackedData first = recordOf(*original, false, false);
    ASSERT_TRUE(copy.read(first, false, 0));
    copy.onHitSkillChance = 7.0f;  // a rebuild would reset it

    original->count = 1;
    // Durability may change without a rebuild: the second read takes over the 3 and leaves the
    // planted chance alone.
    original->durability = 3;
    PackedData second = recordOf(*original, false, false);
    ASSERT_TRUE(copy.read(second, false, 0));
    EXPECT_FLOAT_EQ(copy.onHitSkillChance, 7.0f) << "not rebuilt";
    EXPECT_EQ(copy.durability, 3);

    // A changed count alone resets the value cache.
    auto potions = make("Potion");
    TestItem held;
    PackedData one = recordOf(*potions, false, false);
    ASSERT_TRUE(held.read(one, false, 0));
    ASSERT_EQ(held.getValue(false), 15);
    // Plants a wrong cached value. If the next read kept the cache, the price would come out as
    // 999.
    held.value = 999;
    held.onHitSkillChance = 7.0f;
    potions->count = 6;
    PackedData six = recordOf(*potions, false, false);
    ASSERT_TRUE(held.read(six, false, 0));
    // -1 marks the value as not worked out yet, so the next getValue computes it again: six
    // potions at 15 each make 90.
    EXPECT_EQ(held.value, -1);
    EXPECT_FLOAT_EQ(held.onHitSkillChance, 7.0f);
    EXPECT_EQ(held.getValue(true), 90);

    // Fixed modifiers on an item that is neither set nor better: rebuilt on every read.
    auto charm = make("Charm");
    TestItem other;
    PackedData charmRecord = recordOf(*charm, false, false);
    ASSERT_TRUE(other.read(charmRecord, false, 0));
    other.onHitSkillChance = 7.0f;
    PackedData again = recordOf(*charm, false, false);
    ASSERT_TRUE(other.read(again, false, 0));
    // The planted 7 is gone, which shows that the second, identical record rebuilt the charm.
    EXPECT_FLOAT_EQ(other.onHitSkillChance, 0.0f);
}

TEST_F(ItemRecordTest, AMissingDefinitionDiscardsTheItem)
{
    // Must exist before the read, as it can collect only what is logged during its lifetime.
    CapturedLog log;
    PackedData record = fileRecord("NoSuchItem", {}, 1, 0, 0);
    TestItem item;
    EXPECT_FALSE(item.read(record, true, GameRules::saveFormatVersion));
    EXPECT_EQ(item.getEntry(), nullptr);
    bool logged = false;
    for (const auto& line : log.lines)
        logged |= line.text.find("discarded") >= 0;
    EXPECT_TRUE(logged);

    // In an inventory record the slot stays empty and the rest is read.
    PackedData inventoryRecord;
    // Layout of an inventory record: the number of groups, then for each group its number of
    // slots, then for each slot a flag and, if set, the item's record.
    inventoryRecord.writeInt(2, 32);
    inventoryRecord.writeInt(1, 32);  // Main: one slot, an item nobody knows
    inventoryRecord.writeBool(true);
    PackedData ghost = fileRecord("NoSuchItem", {}, 1, 0, 0);
    inventoryRecord.append(ghost);
    inventoryRecord.writeInt(1, 32);  // Equipment: one slot, a sword
    inventoryRecord.writeBool(true);
    PackedData sword = fileRecord("Sword", {}, 1, 10, 40);
    inventoryRecord.append(sword);
    inventoryRecord.rewind();
    quellmoor_test::TestOwner owner;
    ASSERT_TRUE(owner.inventory.read(inventoryRecord, false, true, GameRules::saveFormatVersion));
    EXPECT_EQ(owner.inventory.getItem(0, 0), nullptr);
    ASSERT_NE(owner.inventory.getItem(1, 0), nullptr);
    // The sword comes out right only if the reader consumed the unknown item's whole record.
    // Stopping at the bad name would leave it reading the rest of that item as the next group.
    EXPECT_EQ(owner.inventory.getItem(1, 0)->durability, 10);

    // An unknown modifier is dropped; the item stays.
    PackedData withGhost = fileRecord("Sword", {{"NoSuchModifier", 0.5f}}, 1, 10, 40);
    TestItem kept;
    EXPECT_TRUE(kept.read(withGhost, true, GameRules::saveFormatVersion));
    // Only the modifier that could not be found is dropped; the read itself still succeeds.
    EXPECT_EQ(kept.modifiers.count(), 0);
}

TEST_F(ItemRecordTest, OutsideNumbersAreBoundedAndClamped)
{
    const int version = GameRules::saveFormatVersion;
    // More modifiers than any rarity carries: refused before anything is built.
    PackedData many = fileRecord(
        "Sword", {{"Sharp", 0.5f}, {"Keen", 0.5f}, {"OfBears", 0.5f}, {"OfFlame", 0.5f}, {"Wolfbane", 0.5f}}, 1, 0, 0);
    TestItem refused;
    EXPECT_FALSE(refused.read(many, true, version));
    // The refusal also marks the stream as failed, so code reading further can tell that its
    // position no longer means anything.
    EXPECT_TRUE(many.hasReadError());

    // Quality is kept within 0 up to, but not including, 1: 7.5 becomes the largest float below 1,
    // and both -3 and NaN become 0. Durability is held between 0 and the maximum, so 999 of 40
    // becomes 40, and with a maximum of -40 it becomes 0. Counts are at least 1 and follow the
    // item's kind: a sword's 5 becomes 1 and a potion's 500 becomes 10, while 123456 coins and 40
    // scrolls are kept.
    const struct {
        const char* item;
        float quality;
        int count;
        int durability;
        int maxDurability;
        float expectQuality;
        int expectCount;
        int expectDurability;
    } cases[] = {
        {"Sword", 7.5f, 1, 999, 40, std::nextafter(1.0f, 0.0f), 1, 40},
        {"Sword", -3.0f, 5, -4, 40, 0.0f, 1, 0},
        {"Sword", std::nanf(""), 0, 10, -40, 0.0f, 1, 0},
        {"Potion", 0.25f, 500, 0, 0, 0.25f, 10, 0},
        {"Potion", 0.25f, -3, 0, 0, 0.25f, 1, 0},
        {"Coins", 0.25f, 123456, 0, 0, 0.25f, 123456, 0},
        {"Scroll", 0.25f, 40, 0, 0, 0.25f, 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.count));
        // Only the sword rows carry a modifier, so the quality column has no effect for the
        // others.
        const bool magic = std::string(c.item) == "Sword";
        PackedData record = magic ? fileRecord(c.item, {{"Sharp", c.quality}}, c.count, c.durability, c.maxDurability)
                                  : fileRecord(c.item, {}, c.count, c.durability, c.maxDurability);
        TestItem item;
        ASSERT_TRUE(item.read(record, true, version));
        if (magic) {
            ASSERT_EQ(item.modifiers.count(), 1);
            // Compared exactly, since a tolerant comparison would accept 1.0 in place of the float
            // just below it.
            EXPECT_EQ(item.modifiers[0].quality, c.expectQuality);
        }
        EXPECT_EQ(item.count, c.expectCount);
        EXPECT_EQ(item.durability, c.expectDurability);
        EXPECT_GE(item.maxDurability, 0);
    }
}

TEST_F(ItemRecordTest, OldFilesCarryNoEgoLevel)
{
    auto sword = make("Sword");
    // Set by hand on a sword without modifiers, so the 9 can reach the copy only through the
    // record.
    sword->egoLevelRequirement = 9;
    PackedData current = recordOf(*sword, true, false);
    TestItem copy;
    ASSERT_TRUE(copy.read(current, true, 93));
    EXPECT_EQ(copy.egoLevelRequirement, 9);

    // Version 92: the record ends after the lost flag.
    PackedData old = recordOf(*sword, true, false);
    // The bytes are those of a current record; only the version passed in differs. The reader must
    // therefore stop before the last number by itself.
    TestItem older;
    ASSERT_TRUE(older.read(old, true, 92));
    EXPECT_EQ(older.egoLevelRequirement, 0) << "as the rebuild left it: no ego modifier";
}

TEST_F(ItemRecordTest, CopyFromGoesThroughTheRecord)
{
    auto original = make("Sword", {"Sharp", "OfFlame"}, -1.0f);
    original->identified = true;
    TestItem copy;
    // Rolled qualities and the identified flag make the comparison strict: a copy that rolled
    // again would differ.
    ASSERT_TRUE(copy.copyFrom(*original));
    expectSame(*original, copy);
}

}  // namespace
