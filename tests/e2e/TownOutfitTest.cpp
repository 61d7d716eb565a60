// The plain clothes a quest donates to the town: every piece the town can be
// given is in the starter content and dresses somebody (leather only the
// warmaster), and enough of one piece reaches the ordinary townsfolk after
// the town's officials.

#include <gtest/gtest.h>

#include <string>

#include "entities/Actor.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "tests/e2e/GameInWindow.h"

namespace {

class TownOutfit : public quellmoor_test::GameInWindowTest {
protected:
    static constexpr int equipment = int(InventoryGroupIndex::Equipment);

    static Item* piece(const char* name)
    {
        DatabaseEntry* base = Database::instance()->getEntry(name);
        return base ? SpawnSystem::instance()->createItemOfBaseType(1, base, ItemRarity::Normal) : nullptr;
    }

    // The town NPC wearing exactly this item in that place, null when nobody
    // does (the item is only compared: one that went to the lottery is gone).
    static Actor* wearer(const Item* item, int place)
    {
        Game* game = Game::instance();
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            if (Actor* npc = game->getContext().town.npc(slot);
                npc && npc->getInventory() && npc->getInventory()->getItem(equipment, place) == item)
                return npc;
        return nullptr;
    }
};

TEST_F(TownOutfit, ClothOutfitPiecesDressTheTownAndEnoughReachTheTownsfolk)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();

    // Every piece a quest may draw can be made and dresses somebody. Leather
    // comes first, while the warmaster's places are empty: of the town only
    // the warmaster may wear it.
    for (const char* name : {"ChestLeather1", "GreavesLeather1", "GlovesLeather1", "BootsLeather1", "ChestCloth1",
                             "GreavesCloth1", "GlovesCloth1", "BootsCloth1"}) {
        Item* item = piece(name);
        ASSERT_NE(item, nullptr) << name << " cannot be made";
        const int place = int(item->getEquipLocation());
        const bool leather = std::string(name).find("Leather") != std::string::npos;
        game->lottery.donateItem(item, false);
        const Actor* dressed = wearer(item, place);
        ASSERT_NE(dressed, nullptr) << name << " dressed nobody";
        if (leather) {
            EXPECT_EQ(dressed->getNpcType(), NpcType::Warmaster) << name;
        }
    }

    // Pieces of equal worth pass each other by: each new one goes one person
    // further down the town, until an ordinary townsperson wears one.
    Actor* townsperson = nullptr;
    for (int i = 0; i < 2 * game->getContext().town.slotCount() && !townsperson; ++i) {
        Item* item = piece("BootsCloth1");
        ASSERT_NE(item, nullptr);
        const int place = int(item->getEquipLocation());
        game->lottery.donateItem(item, true);
        Actor* dressed = wearer(item, place);
        if (dressed && dressed->getNpcType() == NpcType::Normal)
            townsperson = dressed;
    }
    EXPECT_NE(townsperson, nullptr) << "no townsperson was dressed";
}

}  // namespace
