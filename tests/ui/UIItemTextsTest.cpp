// The item texts of the interface in a game: the broken and worn items the
// player wears, the price of repairing them all and of identifying the
// inventory, and the tomes on the bookshelf.

#include <gtest/gtest.h>

#include "client/GameClient.h"
#include "client/ItemClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "items/Money.h"
#include "rules/GameRules.h"
#include "tests/client/LocalSessionTest.h"
#include "ui/UIWidget.h"

namespace quellmoor_test {
namespace {

// Checks the texts an unattached widget builds from a running local game: the list of damaged
// equipment, the repair and identify prices, and the bookshelf count. SetUp starts the game and
// waits until the player is in it, since the texts depend on the player's inventory. The tests
// then change that inventory directly on the client and ask text() again. Expected strings keep
// their $$ keys untranslated, and prices are taken from the items and rules, so no amount of money
// is fixed here.
class UIItemTextsTest : public LocalSessionTest {
protected:
    void SetUp() override
    {
        LocalSessionTest::SetUp();
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame(200, 0.25f));
        player = client->getPlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->inventory, nullptr);
    }

    // A client item of the entry worn at the place, with its durability.
    ItemBase* wear(const char* entry, EquipedLocation place, int durability)
    {
        auto* item = new ItemClient();
        item->load(Database::instance()->getEntry(entry));
        item->validate();
        const int equipment = int(InventoryGroupIndex::Equipment);
        // Empties the place first, as the player may already wear something there.
        player->inventory->deleteItem(equipment, int(place));
        player->inventory->setItem(equipment, int(place), item);
        // Set last, so that neither load nor validate can overwrite it.
        item->durability = durability;
        return item;
    }

    std::string text(UITextSource source) { return widget.getTextSourceText(source, 0, "").c_str(); }

    PlayerClient* player = nullptr;
    UIWidget widget;
};

TEST_F(UIItemTextsTest, BrokenAndWornItemsAreListedInTheirColoursAndRepairCostsTheirSum)
{
    const int equipment = int(InventoryGroupIndex::Equipment);
    // Starting equipment left on could add its own lines and costs.
    for (int slot = 0; slot < equipedLocationCount; ++slot)
        player->inventory->deleteItem(equipment, slot);
    EXPECT_EQ(text(UITextSource::BrokenItemList), "") << "nothing worn, nothing listed";
    // With nothing to repair the sentence still appears, with a price of 0.
    EXPECT_EQ(text(UITextSource::RepairAll), std::string("$$RepairAllYourItemsFor$$ ") + formatMoney(0, true).c_str());

    ItemBase* sword = wear("Sword1-Crude", EquipedLocation::HandPrimary, 0);
    ItemBase* cap = wear("Cap1-Leather", EquipedLocation::Head, 1);
    ASSERT_GT(sword->getMaxDurability(), 4) << "the starter sword wears";
    ASSERT_GT(cap->getMaxDurability(), 4) << "the starter cap wears";
    // Settles the two states first: 0 is broken, 1 is worn but not broken. A failure here lies in
    // the items, not in the text.
    ASSERT_TRUE(sword->isBroken());
    ASSERT_TRUE(!cap->isBroken() && cap->isDurabilityLow());

    // Equipment order: the head comes before the hands.
    const std::string red = ColorSystem::getColorCode(ColorType::Red).c_str();
    const std::string yellow = ColorSystem::getColorCode(ColorType::Yellow).c_str();
    const std::string pop = ColorSystem::getColorCode(ColorType::Pop).c_str();
    // The sword was put on first, yet the cap leads. Pop after each line break ends that line's
    // colour before the next begins.
    EXPECT_EQ(text(UITextSource::BrokenItemList), yellow + cap->getDisplayName(true).c_str() + " ($$ItemWorn$$)\n" +
                                                      pop + red + sword->getDisplayName(true).c_str() +
                                                      " ($$ItemBroken$$)\n" + pop);
    EXPECT_EQ(text(UITextSource::RepairAll),
              std::string("$$RepairAllYourItemsFor$$ ") +
                  formatMoney(sword->getRepairCost() + cap->getRepairCost(), true).c_str());
    // At a price of 0 the sum above would match even with the sword left out.
    EXPECT_GT(sword->getRepairCost(), 0);

    // Mended, the cap leaves the list.
    cap->durability = cap->getMaxDurability();
    EXPECT_EQ(text(UITextSource::BrokenItemList).find("ItemWorn"), std::string::npos);
}

TEST_F(UIItemTextsTest, IdentifyAllAndTheBookshelfCountTheInventory)
{
    const GameRules* rules = GameRules::instance();
    EXPECT_EQ(text(UITextSource::IdentifyAll),
              std::string("$$IdentifyAllYourItemsFor$$ ") +
                  formatMoney(rules->getIdentifyAllCost(player->inventory), true).c_str());

    const int shelf = rules->BookshelfSize;
    const int group = int(InventoryGroupIndex::Bookshelf);
    for (int slot = 0; slot < shelf; ++slot)
        player->inventory->deleteItem(group, slot);
    EXPECT_EQ(text(UITextSource::TomesOnBookshelf), LocSystem::buildKey("TomesXOfY", "%d %d", 0, shelf).c_str());
    if (shelf < 1 || player->inventory->getNumSlots(group) < 1)
        return;  // content without a shelf has nothing more to show
    auto* tome = new ItemClient();
    tome->load(Database::instance()->getEntry("PotionHealing1"));
    // A healing potion serves as the tome: the count goes by what lies in the shelf's group, not
    // by the kind of item, and rises from 0 to 1.
    player->inventory->setItem(group, 0, tome);
    EXPECT_EQ(text(UITextSource::TomesOnBookshelf), LocSystem::buildKey("TomesXOfY", "%d %d", 1, shelf).c_str());
}

}  // namespace
}  // namespace quellmoor_test
