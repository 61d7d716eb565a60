// The bag and the trader in the window with real input: the inventory opens
// on its key, a weapon lying beside the player is picked up and equipped (the
// damage on the sheet changes), the old one is dropped and taken again, sold
// to the trader and bought back, and a save and resume keeps all of it.

#include <gtest/gtest.h>

#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UISlotBase.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace {

constexpr int equipment = int(InventoryGroupIndex::Equipment);
constexpr int bag1 = int(InventoryGroupIndex::Bag1);
constexpr int hand = int(EquipedLocation::HandPrimary);

class InventoryInWindow : public quellmoor_test::GameInWindowTest {
protected:
    static void rightButton(const Vector2& ui, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(window());
        event.button.button = SDL_BUTTON_RIGHT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        toWindow(ui, event.button.x, event.button.y);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void rightClick(const Vector2& ui)
    {
        moveTo(ui);
        frame();
        rightButton(ui, true);
        frame();
        rightButton(ui, false);
        frames(3);
    }
    static String itemName(const ItemBase* item) { return item ? item->getEntry()->getName() : String(); }
    static const ItemBase* held(int group, int slot) { return serverPlayer()->getInventory()->getItem(group, slot); }
    // The first place of the satchel holding an item of that name, -1 none.
    static int inBag(const char* name)
    {
        for (int slot = 0; slot < serverPlayer()->getInventory()->getNumSlots(bag1); ++slot)
            if (itemName(held(bag1, slot)) == name)
                return slot;
        return -1;
    }
    static ItemGround* lyingNear(const Position& place, const char* name)
    {
        Game* game = Game::instance();
        for (int i = 0; i < Game::maxEntities; ++i) {
            Entity* e = game->getEntityTable().get(i);
            if (e && e->kind() == NetworkObjectType::ItemGround && e->position.level == place.level &&
                e->position.getDistanceTo(place) < 6.0f && itemName(static_cast<ItemGround*>(e)->getItem()) == name)
                return static_cast<ItemGround*>(e);
        }
        return nullptr;
    }
    // A click on what lies on the ground until the player holds it.
    bool pickUp(ItemGround* lying, const char* name)
    {
        const int number = lying->entityNumber;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!replica(number) && !framesUntil([&] { return replica(number) != nullptr; }, 60))
                return false;
            click(onScreen(replica(number)->getPosition()));
            if (framesUntil([&] { return inBag(name) != -1; }, 200))
                return true;
        }
        return false;
    }
    static int money() { return serverPlayer()->getStat(CharacterStat::Money); }
};

TEST_F(InventoryInWindow, CarryEquipDropAndTradeAreKeptByASave)
{
    start();
    ASSERT_TRUE(newGame("Keeper")) << "no game after New game";
    Game* game = Game::instance();
    Player* player = serverPlayer();
    ASSERT_NE(itemName(held(equipment, hand)), "") << "a new character sets out armed";
    const String startingWeapon = itemName(held(equipment, hand));

    tap(SDL_SCANCODE_I);
    ASSERT_TRUE(framesUntil([] { return menuShown("Inventory"); }, 30)) << "I opened no inventory";

    // A keener weapon of the same kind beside the player, taken into the satchel with a click on it.
    Position near;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(2.0f, 1.0f), near));
    // Each weapon rolls its own damage, so the keen one is the starting weapon as rolled with two damage
    // modifiers: a fifth more damage on the same roll always shows. Copying the marked-up copy once more
    // applies its modifiers the way a loaded item gets them.
    const ItemBase* starting = held(equipment, hand);
    Item keen;
    ASSERT_TRUE(keen.copyFrom(*starting));
    ASSERT_TRUE(keen.addMagicModifier(Database::instance()->getEntry("ModifierKeen"), 1.0f, true));
    ASSERT_TRUE(keen.addMagicModifier(Database::instance()->getEntry("ModifierTempered"), 1.0f, true));
    Item* fine = Item::createFromEntry(starting->getEntry());
    ASSERT_NE(fine, nullptr);
    ASSERT_TRUE(fine->copyFrom(keen));
    ASSERT_GT(fine->getMaxDamage(7), starting->getMaxDamage(7)) << "the copy is no keener than the weapon in hand";
    ItemGround* lying = ItemGround::create(near, fine, true, false, false, false);
    ASSERT_NE(lying, nullptr);
    ASSERT_TRUE(pickUp(lying, startingWeapon.c_str())) << "the weapon was never picked up";
    const int fineSlot = inBag(startingWeapon.c_str());

    // Carried from the satchel to the hand: the weapon changes and so does the damage shown.
    frames(5);
    const int serverMinBefore = player->getStat(CharacterStat::MinDamage);
    const int serverMaxBefore = player->getStat(CharacterStat::MaxDamage);
    const String minBefore = widgetText("Inventory", "MinDamage");
    const String maxBefore = widgetText("Inventory", "MaxDamage");
    clickWidget("Inventory", ("PackSlot" + std::to_string(fineSlot)).c_str());
    ASSERT_NE(UISystem::instance()->getHeldWidget(), nullptr)
        << "a press on the weapon carried nothing; slot " << fineSlot << " at "
        << centreOf("Inventory", ("PackSlot" + std::to_string(fineSlot)).c_str()).x << ","
        << centreOf("Inventory", ("PackSlot" + std::to_string(fineSlot)).c_str()).y;
    clickWidget("Inventory", "EquipHandPrimary");
    ASSERT_TRUE(framesUntil([&] { return held(equipment, hand) == fine; }, 60))
        << "the keen weapon is not in the hand: " << itemName(held(equipment, hand)).c_str();
    ASSERT_TRUE(framesUntil(
        [&] {
            return widgetText("Inventory", "MinDamage") != minBefore ||
                   widgetText("Inventory", "MaxDamage") != maxBefore;
        },
        200))
        << "the damage shown stayed " << minBefore.c_str() << "-" << maxBefore.c_str() << "; the server's "
        << player->getStat(CharacterStat::MinDamage) << "-" << player->getStat(CharacterStat::MaxDamage) << " from "
        << serverMinBefore << "-" << serverMaxBefore << ", the client's "
        << clientPlayer()->getStat(CharacterStat::MinDamage) << "-"
        << clientPlayer()->getStat(CharacterStat::MaxDamage);
    // The old weapon is carried now; it goes into the satchel's first free place.
    int freeSlot = 0;
    while (held(bag1, freeSlot))
        ++freeSlot;
    if (UISystem::instance()->getHeldWidget()) {
        clickWidget("Inventory", ("PackSlot" + std::to_string(freeSlot)).c_str());
    }
    ASSERT_TRUE(framesUntil([&] { return inBag(startingWeapon.c_str()) != -1; }, 60))
        << "the old weapon is not in the satchel";

    // Dropped on the ground and taken again.
    clickWidget("Inventory", ("PackSlot" + std::to_string(inBag(startingWeapon.c_str()))).c_str());
    click(onScreen(near) + Vector2(-40.0f, 30.0f));
    ASSERT_TRUE(framesUntil([&] { return inBag(startingWeapon.c_str()) == -1; }, 60)) << "nothing was dropped";
    ItemGround* dropped = nullptr;
    ASSERT_TRUE(framesUntil([&] { return (dropped = lyingNear(player->position, startingWeapon.c_str())); }, 60));
    ASSERT_TRUE(pickUp(dropped, startingWeapon.c_str())) << "the dropped weapon was not taken again";

    // Sold to the trader and bought back: the money moves both ways.
    Actor* trader = game->getContext().town.npcOfType(NpcType::VendorBasic);
    ASSERT_NE(trader, nullptr);
    const int traderNumber = trader->entityNumber;
    Position besides;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(-2.5f, 0.0f), besides));
    trader->warpTo(besides);
    ASSERT_TRUE(framesUntil(
        [&] {
            trader->stopMoving(true);
            return replica(traderNumber) && replica(traderNumber)->getPosition().getDistanceTo(besides) < 0.3f;
        },
        200));
    bool trading = false;
    for (int attempt = 0; attempt < 3 && !trading; ++attempt) {
        click(onScreen(replica(traderNumber)->getPosition()));
        trading = framesUntil(
            [&] {
                trader->stopMoving(true);
                return menuShown("Buy-sell");
            },
            200);
    }
    ASSERT_TRUE(trading) << "no trade after the click on the trader";
    // Enough money to buy back at the trader's price, which is above what he pays.
    player->stats.setStat(int(CharacterStat::Money), 500);
    ASSERT_TRUE(framesUntil([] { return clientPlayer()->getStat(CharacterStat::Money) == 500; }, 60));
    const int purse = money();
    clickWidget("Inventory", ("PackSlot" + std::to_string(inBag(startingWeapon.c_str()))).c_str());
    clickWidget("Buy-sell", "Ware0");
    ASSERT_TRUE(framesUntil([&] { return inBag(startingWeapon.c_str()) == -1 && money() > purse; }, 60))
        << "not sold: money " << money() << " was " << purse;
    const int afterSale = money();
    frames(5);
    // The newest sale is the second buy-back place.
    rightClick(centreOf("Buy-sell", "BuyBack1"));
    ASSERT_TRUE(framesUntil([&] { return inBag(startingWeapon.c_str()) != -1; }, 60)) << "not bought back";
    EXPECT_LT(money(), afterSale);
    const int purseKept = money();
    trader->stopMoving(true);
    // Walking off ends the trade.
    click(onScreen(player->position) + Vector2(-120.0f, 60.0f));
    ASSERT_TRUE(framesUntil([] { return !menuShown("Buy-sell"); }, 200)) << "the trade stays open";

    // Saved, left and resumed: everything above is kept.
    run("saveAndExit");
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 300)) << "no main menu after the save";
    click(Vector2(320.0f, 261.0f));  // "Resume"
    ASSERT_TRUE(framesUntil(inGame, 900)) << "the saved game did not resume";
    frames(10);
    ASSERT_NE(held(equipment, hand), nullptr);
    ASSERT_NE(inBag(startingWeapon.c_str()), -1);
    EXPECT_GT(held(equipment, hand)->modifiers.count(), held(bag1, inBag(startingWeapon.c_str()))->modifiers.count())
        << "the keen weapon is not in the hand";
    EXPECT_EQ(money(), purseKept);
}

}  // namespace
