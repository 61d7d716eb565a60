#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <variant>

#include "foundation/Database.h"
#include "rules/KeyTable.h"
#include "skills/StatusEffectDefinition.h"
#include "tests/items/ItemTestSupport.h"

// An item's definition is read once and kept; these compare what a load gives
// with a read of every key table row straight from the entry, which is what a
// load did before anything was kept.
namespace {

using quellmoor_test::ItemFixture;
using quellmoor_test::TestItem;

void put(std::ostream& out, int value)
{
    out << value;
}
void put(std::ostream& out, float value)
{
    out << value;
}
void put(std::ostream& out, bool value)
{
    out << value;
}
void put(std::ostream& out, const String& value)
{
    out << '"' << value.c_str() << '"';
}
void put(std::ostream& out, const Color& value)
{
    out << value.r << ',' << value.g << ',' << value.b;
}
void put(std::ostream& out, const DatabaseEntry* value)
{
    out << (value ? value->getName().c_str() : "-");
}
void put(std::ostream& out, const StatusEffectBase* value)
{
    put(out, value ? value->getEntry() : nullptr);
    out << '@' << (value ? value->getLevel() : 0);
}
template <typename T>
void put(std::ostream& out, const T& values)
{
    if constexpr (std::is_enum_v<T>) {
        out << int(values);
    } else if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_same_v<Pointee, DatabaseEntry> || std::is_same_v<Pointee, StatusEffectBase>)
            put(out, static_cast<const Pointee*>(values));
        else  // shared definitions (attachments, chats): the same object on every load
            out << static_cast<const void*>(values);
    } else {
        out << '[';
        for (const auto& value : values) {
            put(out, value);
            out << ' ';
        }
        out << ']';
    }
}

// Every member a key table row names, and every field the other rows and the
// rest of a load write, as text.
std::string describe(const ItemBase& item)
{
    std::ostringstream out;
    for (const KeyRow<ItemBase>& row : ItemBase::keyRows()) {
        std::visit(
            [&](auto member) {
                if constexpr (std::is_member_object_pointer_v<decltype(member)>) {
                    out << row.key << '=';
                    put(out, item.*member);
                    out << '\n';
                }
            },
            row.member);
    }
    out << "type=" << int(item.itemType) << " requirement=" << int(item.itemRequirement)
        << " rarity=" << int(item.rarity) << " timer=" << int(item.itemTimer) << '\n';
    out << "gains=" << item.minHealthGain << ',' << item.maxHealthGain << ',' << item.minPowerGain << ','
        << item.maxPowerGain << " levelRequirement=" << item.levelRequirement << " maxDurability=" << item.maxDurability
        << '\n';
    out << "attributes=";
    put(out, item.attributeRequirements);
    out << " magic=";
    put(out, item.magicRequirements);
    out << " sounds=";
    put(out, item.attackSounds);
    out << '\n';
    out << "chances=" << item.damageChanceOnHit << ',' << item.damageChanceOnHardMiss << ',' << item.damageChanceWhenHit
        << ',' << item.damageChanceWhenSpecialHit << '\n';
    out << "color=";
    put(out, item.color);
    out << " effect=" << item.statusEffectName.c_str() << ' ';
    put(out, item.statusEffect);
    out << ' ';
    put(out, item.statusEffectPerLevel);
    out << '\n';
    out << "set=";
    put(out, item.itemSetEntry);
    out << ' ' << item.partialBonusCount << ' ' << item.partialBonusCount2 << ' ' << item.setItemCount << ' ';
    put(out, item.partialBonusEffect);
    out << ' ';
    put(out, item.partialBonusEffect2);
    out << ' ';
    put(out, item.fullBonusEffect);
    out << '\n';
    out << "modifiers=";
    for (const ItemModifier& modifier : item.modifiers) {
        put(out, modifier.entry);
        out << ':' << modifier.quality << ' ';
    }
    out << " affixes=" << item.prefixCount << ',' << item.suffixCount << ',' << item.prefixName.c_str() << ','
        << item.suffixName.c_str() << '\n';
    out << "base=" << item.baseName.c_str() << " armor=" << item.armor << " defense=" << item.defense
        << " speed=" << item.speed << " damage=" << item.minDamage[0] << '-' << item.maxDamage[0] << '\n';
    return out.str();
}

// What a load does, with every row read from the entry.
void readStraight(ItemBase& item, DatabaseEntry* entry)
{
    readKeyTable(item, *entry, ItemBase::keyRows());
    const DatabaseEntry* baseEntry = item.isSetOrBetter() ? ItemBase::getRarityBaseEntry(entry, item.rarity) : nullptr;
    item.baseName = baseEntry ? baseEntry->getString("Name") : item.name;
    item.readBaseCombatValues(entry, item.itemLevel, item.armor, item.defense, item.speed, item.minDamage[0],
                              item.maxDamage[0]);
}

class ItemDefinitionReadTest : public ItemFixture {
protected:
    // Each definition loaded through setEntry (the second time from what the
    // first kept) and read straight, over the same item history.
    void expectSameReads(std::initializer_list<const char*> names)
    {
        TestItem first;
        TestItem again;
        TestItem straight;
        for (const char* name : names) {
            SCOPED_TRACE(name);
            first.setEntry(entry(name));
            again.setEntry(entry(name));
            readStraight(straight, entry(name));
            EXPECT_EQ(describe(first), describe(straight));
            EXPECT_EQ(describe(again), describe(straight));
        }
    }
};

TEST_F(ItemDefinitionReadTest, AKeptReadingGivesWhatAStraightReadGives)
{
    // Weapons and armour at several levels, levelled gains, flags, sets,
    // fixed modifiers and status effects, each on a new item.
    for (const char* name :
         {"Sword", "Greatsword", "Shield", "Plate", "Helm", "Ring", "Bag", "Potion", "Scroll", "Dagger", "Idol",
          "Heirloom", "Coins", "Charm", "OddLevel", "Relic", "Fang", "Tonic", "WardenHelm"})
        expectSameReads({name});
}

TEST_F(ItemDefinitionReadTest, AnItemReadOverAnotherKeepsWhatTheRowsLeaveAsTheyWere)
{
    // A rarity flag, a set and fixed modifiers act on what the item holds: a
    // later definition without them leaves them, one with them adds to them.
    expectSameReads({"Relic", "Sword"});
    expectSameReads({"WardenHelm", "Tonic", "Plate"});
    expectSameReads({"Charm", "Fang", "Idol"});
    expectSameReads({"Tonic", "Potion", "Fang", "Charm"});
}

TEST_F(ItemDefinitionReadTest, AChangedOrPatchedDefinitionIsReadAfresh)
{
    auto before = make("Greatsword");
    ASSERT_EQ(before->itemLevel, 3);
    ASSERT_EQ(before->desc, "");

    // Keys added to the entry and to its base after a reading was kept.
    entry("Greatsword")->setEntryValue("ItemLevel", "9");
    entry("Sword")->setEntryValue("Desc", "Honed");
    auto changed = make("Greatsword");
    EXPECT_EQ(changed->itemLevel, 9);
    EXPECT_EQ(changed->desc, "Honed");
    EXPECT_GT(changed->maxDamage[0], before->maxDamage[0]) << "the levelled damage follows the new level";
    TestItem straight;
    readStraight(straight, entry("Greatsword"));
    TestItem loaded;
    loaded.setEntry(entry("Greatsword"));
    EXPECT_EQ(describe(loaded), describe(straight));

    // A later file that overrides the definition.
    auto plain = make("Ring");
    ASSERT_EQ(plain->name, "RingName");
    load("RingPatch overrides Ring { Name PatchedRingName  Unique 1 }", 1, -1, "patch.gdb");
    auto patched = make("Ring");
    EXPECT_EQ(patched->name, "PatchedRingName");
    EXPECT_EQ(patched->rarity, ItemRarity::Unique);
}

}  // namespace
