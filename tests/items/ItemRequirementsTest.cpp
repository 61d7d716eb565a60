/*
 * Checks who may use an item, which slots accept it and when a right click does something. The
 * tests set the statistics, the forbidden requirement type or the game mode on a TestOwner and ask
 * the item itself, through meetsRequirements, canGoInSlot and hasRightClickAction. Owner state
 * stays in force until it is changed, so the order of statements inside a test matters. Where rows
 * must not affect each other, a table loop makes a new owner for each.
 */
#include <gtest/gtest.h>

#include "tests/items/ItemTestSupport.h"

namespace {

using quellmoor_test::ItemFixture;
using quellmoor_test::TestOwner;

class ItemRequirementsTest : public ItemFixture {};

TEST_F(ItemRequirementsTest, AttributesLevelsAndPermissions)
{
    TestOwner owner;
    auto keen = make("Sword", {"Keen"});  // Strength 10 required, +5 given
    // One below the requirement of 10, then exactly 10, so the limit itself counts as enough.
    owner.stats.setStat(int(CharacterStat::Strength), 9);
    EXPECT_FALSE(keen->meetsRequirements(&owner, false));
    owner.stats.setStat(int(CharacterStat::Strength), 10);
    EXPECT_TRUE(keen->meetsRequirements(&owner, false)) << "a bonus does not lower the requirement";

    // An item that lowers Strength by 3 needs 4, so wearing it leaves 1.
    auto blighted = make("Ring", {"Blighted"});
    // The need is one more than the loss, here 3 + 1 = 4. With 3 the ring would bring Strength
    // down to 0.
    owner.stats.setStat(int(CharacterStat::Strength), 3);
    EXPECT_FALSE(blighted->meetsRequirements(&owner, false));
    owner.stats.setStat(int(CharacterStat::Strength), 4);
    EXPECT_TRUE(blighted->meetsRequirements(&owner, false));

    owner.stats.setStat(int(CharacterStat::Level), 1);
    EXPECT_FALSE(keen->meetsRequirements(&owner, false)) << "level 2 needed";
    // Strength is still 4 from the ring checks, well below the sword's 10. With the second
    // argument true an unidentified item is thus excused from attributes as well as from its
    // level.
    EXPECT_TRUE(keen->meetsRequirements(&owner, true)) << "not yet identified: not held against the user";
    keen->identified = true;
    // Once the item is identified, the same call with the same owner refuses.
    EXPECT_FALSE(keen->meetsRequirements(&owner, true));
    owner.stats.setStat(int(CharacterStat::Level), 2);
    // Both needs are now met, so the later refusals must come from the class or from the missing
    // statistics.
    owner.stats.setStat(int(CharacterStat::Strength), 20);
    EXPECT_TRUE(keen->meetsRequirements(&owner, false));

    owner.forbidden = ItemRequirementType::WeaponSword;
    EXPECT_FALSE(keen->meetsRequirements(&owner, true)) << "the class may not use swords";
    // Moves the ban to a kind the sword does not need. The next refusal can then come only from
    // the missing statistics.
    owner.forbidden = ItemRequirementType::Cape;
    owner.withStats = false;
    EXPECT_FALSE(keen->meetsRequirements(&owner, false)) << "no statistics: the full check refuses";
    EXPECT_FALSE(keen->meetsRequirements(nullptr, false));
}

TEST_F(ItemRequirementsTest, GameModesRefuseMostEquipment)
{
    // In cursed mode the plain sword is refused, while a ring that lowers a stat, a potion and a
    // bag pass. A prima donna may wear the set and legendary items but not the plain sword. The
    // last row uses that sword without either mode, to show that the mode alone refuses it.
    const struct {
        const char* item;
        const char* modifier;
        bool cursedMode;
        bool primaDonna;
        bool allowed;
    } cases[] = {
        {"Sword", nullptr, true, false, false}, {"Ring", "Blighted", true, false, true},
        {"Potion", nullptr, true, false, true}, {"Bag", nullptr, true, false, true},
        {"Sword", nullptr, false, true, false}, {"WardenHelm", nullptr, false, true, true},
        {"Relic", nullptr, false, true, true},  {"Bag", nullptr, false, true, true},
        {"Sword", nullptr, false, false, true},
    };
    for (const auto& c : cases) {
        // A new owner for each row, so a mode switched on in one row does not carry over.
        TestOwner owner;
        owner.cursedMode = c.cursedMode;
        owner.primaDonna = c.primaDonna;
        auto item = c.modifier ? make(c.item, {c.modifier}) : make(c.item);
        item->identified = true;
        EXPECT_EQ(item->meetsRequirements(&owner, false), c.allowed)
            << c.item << (c.cursedMode ? " cursed" : "") << (c.primaDonna ? " prima donna" : "");
    }
    // A rare potion is still usable by a prima donna; a rare sword is not wearable.
    TestOwner diva;
    diva.primaDonna = true;
    auto potion = make("Potion");
    // Set directly, as the potion has no modifiers to earn the rarity. The sword below becomes
    // Rare through its three modifiers, and only the sword is refused.
    potion->rarity = ItemRarity::Rare;
    EXPECT_TRUE(potion->meetsRequirements(&diva, false));
    auto rare = make("Sword", {"Sharp", "OfBears", "Keen"});
    rare->identified = true;
    EXPECT_FALSE(rare->meetsRequirements(&diva, false));
}

TEST_F(ItemRequirementsTest, SlotKindsTakeTheirItemTypes)
{
    TestOwner owner;
    const int equipment = int(InventoryGroupIndex::Equipment);
    // clang-format off
    const struct {
        const char* item;
        int group;
        int slot;
        bool fits;
    } cases[] = {
        {"Ring", equipment, 10, true},        {"Ring", equipment, 11, true},       {"Ring", equipment, 9, false},
        {"Dagger", equipment, 14, true},      {"Dagger", equipment, 15, true},     {"Greatsword", equipment, 14, true},
        {"Greatsword", equipment, 15, false}, {"Sword", equipment, 15, false},     {"Shield", equipment, 15, true},
        {"Helm", equipment, 0, true},         {"Helm", equipment, 4, false},       {"Plate", equipment, 4, true},
        {"Ring", equipment, 17, false},       {"Sword", equipment, 30, true},      {"Bag", 0, 1, true},
        {"Sword", 0, 1, false},               {"Sword", 2, 0, true},               {"Potion", 6, 3, true},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(make(c.item)->canGoInSlot(c.group, c.slot, &owner), c.fits)
            << c.item << " in " << c.group << ":" << c.slot;

    // A sword dropped on a bag with room goes into the bag.
    owner.inventory.setNumSlots(0, 4);
    owner.inventory.setItem(0, 1, makeRaw("Bag"));
    // The same group and slot refused a sword in the table above. The answer changes because a bag
    // now lies there.
    EXPECT_TRUE(make("Sword")->canGoInSlot(0, 1, &owner));
    // The bag in slot 1 of group 0 keeps its contents in group 3. Two potions fill it, so the
    // sword has nowhere to go.
    owner.inventory.setItem(3, 0, makeRaw("Potion"));
    owner.inventory.setItem(3, 1, makeRaw("Potion"));
    EXPECT_FALSE(make("Sword")->canGoInSlot(0, 1, &owner)) << "the bag is full";
}

TEST_F(ItemRequirementsTest, RightClickActions)
{
    auto sword = make("Sword");
    // The answer depends on where the item lies, so the test moves one sword from group to group
    // instead of making several.
    sword->group = int(InventoryGroupIndex::Bag2);
    EXPECT_TRUE(sword->hasRightClickAction()) << "equip from a bag";
    sword->group = int(InventoryGroupIndex::Loot);
    EXPECT_TRUE(sword->hasRightClickAction()) << "take from a container";
    sword->group = int(InventoryGroupIndex::Backup);
    // In Backup the sword can be neither equipped from a bag nor taken from a container, so a
    // click has nothing to do.
    EXPECT_FALSE(sword->hasRightClickAction());
    auto potion = make("Potion");
    potion->group = int(InventoryGroupIndex::Bag1);
    EXPECT_TRUE(potion->hasRightClickAction()) << "usable, though not equipped from a bag";
    // Shows that the potion's action comes from being usable and not from the equip rule that
    // applied to the sword.
    EXPECT_FALSE(potion->canEquipFromBag());
}

}  // namespace
