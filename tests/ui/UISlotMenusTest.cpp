// The slot widgets as menu files name them: the keys they read, the numbers
// they refuse when the menu is read, and the starter menus that use them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client/PlayerClient.h"
#include "tests/TestPaths.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIItemSlot.h"
#include "ui/UISkillSlot.h"
#include "ui/UIUseSlot.h"

namespace quellmoor_test {
namespace {

// Reads slot widgets from menu text and checks the numbers, groups and types they end up with,
// along with the lines the reading logs. Small menus written in the tests cover good and refused
// keys; the shipped menu files are then read from the source tree to show that they use the slot
// classes with keys that are accepted. The log gathers over a whole test, so the tests that look
// for a line of one case clear it before each load.
class UISlotMenusTest : public UiFixture {
protected:
    UIMenu* starter(const std::string& file)
    {
        std::ifstream in(std::string(quellmoor_test::sourceDir()) + "/Assets/UI/" + file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return load(file, text.str());
    }

    template <class T>
    T* widget(UIMenu* menu, const char* name)
    {
        // Gives null for a null menu, for a name the menu lacks and for a widget of another class,
        // so one null check in the test covers all three.
        return menu ? dynamic_cast<T*>(menu->findWidget(name)) : nullptr;
    }
};

// A use slot's number indexes the player's records: a number outside them is
// refused when the menu is read, never grown into.
TEST_F(UISlotMenusTest, AUseSlotIndexOutsideThePlayersRecordsIsRefusedWhenTheMenuIsRead)
{
    struct Case {
        const char* index;
        int expected;
        bool logged;
    };
    // The accepted range is 0 to 255, with both ends tried. A refused number leaves the slot at -1
    // and is logged; "-1" itself also counts as refused here, although the result looks the same.
    const Case cases[] = {
        {"0", 0, false},  {"9", 9, false},   {"255", 255, false},
        {"-1", -1, true}, {"256", -1, true}, {"2147483647", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Without this, a refusal logged for an earlier case could satisfy the check for this one.
        logLines.clear();
        UIMenu* menu = load("bar.mnu",
                            std::string("name Bar\nUseSlot\n{\n    internalName Slot\n    index ") + c.index + "\n}\n",
                            true);
        UIUseSlot* slot = widget<UIUseSlot>(menu, "Slot");
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->getIndex(), c.expected);
        EXPECT_EQ(logged("index " + std::string(c.index) + " refused"), c.logged);
    }
}

TEST_F(UISlotMenusTest, AnItemSlotReadsItsGroupAndPlaceByNameOrNumber)
{
    struct Case {
        const char* key;
        int group, index;
        const char* logLine;  // "" for none
    };
    // Group and place are judged separately. An unknown group falls back to 0 but keeps its place
    // 2; a number too large gives -1 but keeps its group. "Loot -1" is accepted without a
    // complaint, unlike -1 for a use slot. "Tail" is not taken as the name of a place: it is
    // logged, and the place reads 17.
    const Case cases[] = {
        {"Equipment HandPrimary", 1, 14, ""},
        {"Bag1 3", 2, 3, ""},
        {"Loot -1", 15, -1, ""},
        {"Nowhere 2", 0, 2, "Unknown InventoryGroupIndex name Nowhere"},
        {"Bag1 99999999999", 2, -1, "refused"},
        {"Equipment Tail", 1, 17, "Unknown EquipedLocation name Tail"},
        {"Main 5000", 0, -1, "index 5000 refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        logLines.clear();
        UIMenu* menu = load("slots.mnu",
                            std::string("name Slots\nItemSlot\n{\n    internalName Slot\n    inventorySlot ") + c.key +
                                "\n    itemSlotType Tail\n}\n",
                            true);
        UIItemSlot* slot = widget<UIItemSlot>(menu, "Slot");
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->getGroup(), c.group);
        EXPECT_EQ(slot->getIndex(), c.index);
        // Each case also gives "Tail" as its slot type, which must be refused by name and leave
        // the type at None.
        EXPECT_EQ(slot->getSlotType(), ItemSlotType::None);
        EXPECT_TRUE(logged("Unknown ItemSlotType name Tail"));
        // An empty entry means that nothing further is asked of the log, not that the log must be
        // silent.
        if (*c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
        }
    }
}

// The shipped menus make the slot classes, each with a sound place: the bar's
// ten slots on their own records, the equipment on its places, the shelf for sale.
TEST_F(UISlotMenusTest, TheStarterMenusAreMadeOfSlots)
{
    UIMenu* hud = starter("GameHud.mnu");
    for (int i = 0; i < 10; ++i) {
        UIUseSlot* slot = widget<UIUseSlot>(hud, formatString("UseSlot%d", i).c_str());
        ASSERT_NE(slot, nullptr) << i;
        // Each slot's number must match the one in its name, or a slot would show another record.
        EXPECT_EQ(slot->getIndex(), i);
    }
    UIMenu* inventory = starter("Inventory.mnu");
    UIItemSlot* weapon = widget<UIItemSlot>(inventory, "EquipHandPrimary");
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->getGroup(), int(InventoryGroupIndex::Equipment));
    EXPECT_EQ(weapon->getIndex(), int(EquipedLocation::HandPrimary));
    EXPECT_EQ(weapon->getSlotType(), ItemSlotType::HandPrimary);
    UIItemSlot* bag = widget<UIItemSlot>(inventory, "BagSlot2");
    ASSERT_NE(bag, nullptr);
    // The widget names count from 0 and the bag groups from 1, so BagSlot2 opens Bag3.
    EXPECT_EQ(bag->getBagGroup(), int(InventoryGroupIndex::Bag3));
    UIItemSlot* ware = widget<UIItemSlot>(starter("Buy-sell.mnu"), "Ware0");
    ASSERT_NE(ware, nullptr);
    EXPECT_TRUE(ware->isVendorSlot());
    UIMenu* skills = starter("Skills.mnu");
    EXPECT_NE(widget<UISkillSlot>(skills, "Skill1"), nullptr);
    EXPECT_NE(widget<UISkillSlotIncrease>(skills, "Increase1"), nullptr);
    EXPECT_NE(widget<UISkillSlotDecrease>(skills, "Decrease1"), nullptr);
    // The log was not cleared between the loads, so this covers all four menus at once.
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.find("Unknown widget parm"), std::string::npos) << line;
        EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace quellmoor_test
