// The bag, the trader and the quick-use bar in the window with real input:
// the inventory opens on its key, an item lying beside the player is picked
// up and equipped (the damage on the sheet changes), one is dropped and taken
// again, sold to the trader and bought back, a skill point is spent on the
// skills key's menu, a potion goes onto the bar and is drunk with its hot key,
// and a save and resume keeps all of it.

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
    // The middle of a widget, in the interface space that clicks take.
    static Vector2 centreOf(const char* menu, const char* widget)
    {
        UIWidget* w = UISystem::instance()->findWidgetInMenu(menu, widget);
        EXPECT_NE(w, nullptr) << menu << "/" << widget;
        return w ? w->getScreenPosition(false) + w->getSize() * 0.5f : Vector2();
    }
    static void clickWidget(const char* menu, const char* widget)
    {
        click(centreOf(menu, widget));
        frames(4);
    }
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
    static String widgetText(const char* menu, const char* widget)
    {
        UIWidget* w = UISystem::instance()->findWidgetInMenu(menu, widget);
        return w ? w->getTextSourceListText() : String();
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
            Entity* e = game->getEntity(i);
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
    static int potionCount()
    {
        int n = 0;
        for (int slot = 0; slot < serverPlayer()->getInventory()->getNumSlots(bag1); ++slot)
            if (itemName(held(bag1, slot)) == "PotionHealing1")
                n += held(bag1, slot)->count;
        return n;
    }
    static int money() { return serverPlayer()->getStat(CharacterStat::Money); }
};

TEST_F(InventoryInWindow, CarryEquipDropTradeSpendAndDrinkAreKeptByASave)
{
    start();
    ASSERT_TRUE(newGame("Keeper")) << "no game after New game";
    Game* game = Game::instance();
    Player* player = serverPlayer();
    ASSERT_NE(itemName(held(equipment, hand)), "") << "a new character sets out armed";
    const String startingWeapon = itemName(held(equipment, hand));

    tap(SDL_SCANCODE_I);
    ASSERT_TRUE(framesUntil([] { return menuShown("Inventory"); }, 30)) << "I opened no inventory";

    // A fine sword beside the player, taken into the satchel with a click on it.
    Position near;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(2.0f, 1.0f), near));
    Item* fine = Item::createFromEntry(Database::instance()->getEntry("Sword2-Fine"));
    ASSERT_NE(fine, nullptr);
    ItemGround* lying = ItemGround::create(near, fine, true, false, false, false);
    ASSERT_NE(lying, nullptr);
    ASSERT_TRUE(pickUp(lying, "Sword2-Fine")) << "the sword was never picked up";
    const int fineSlot = inBag("Sword2-Fine");

    // Carried from the satchel to the hand: the weapon changes and so does the damage shown.
    frames(5);
    const String minBefore = widgetText("Inventory", "MinDamage");
    const String maxBefore = widgetText("Inventory", "MaxDamage");
    clickWidget("Inventory", ("PackSlot" + std::to_string(fineSlot)).c_str());
    clickWidget("Inventory", "EquipHandPrimary");
    ASSERT_TRUE(framesUntil([&] { return itemName(held(equipment, hand)) == "Sword2-Fine"; }, 60))
        << "the sword is not in the hand: " << itemName(held(equipment, hand)).c_str();
    ASSERT_TRUE(framesUntil(
        [&] {
            return widgetText("Inventory", "MinDamage") != minBefore ||
                   widgetText("Inventory", "MaxDamage") != maxBefore;
        },
        60))
        << "the damage shown stayed " << minBefore.c_str() << "-" << maxBefore.c_str();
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
    Actor* trader = game->getTownNpcOfType(NpcType::VendorBasic);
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
    const int purse = money();
    clickWidget("Inventory", ("PackSlot" + std::to_string(inBag(startingWeapon.c_str()))).c_str());
    clickWidget("Buy-sell", "Ware0");
    ASSERT_TRUE(framesUntil([&] { return inBag(startingWeapon.c_str()) == -1 && money() > purse; }, 60))
        << "not sold: money " << money() << " was " << purse;
    const int afterSale = money();
    frames(5);
    rightClick(centreOf("Buy-sell", "BuyBack0"));
    ASSERT_TRUE(framesUntil([&] { return inBag(startingWeapon.c_str()) != -1; }, 60)) << "not bought back";
    EXPECT_LT(money(), afterSale);
    const int purseKept = money();
    trader->stopMoving(true);
    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(framesUntil([] { return !menuShown("Buy-sell"); }, 30)) << "the trade stays open";

    // A skill point spent on the skills menu, and the skill carried to the bar.
    PlayerClient* local = clientPlayer();
    ASSERT_GT(local->getStat(CharacterStat::SkillPointsLeft), 0);
    const int level = local->getSkillLevel(0, 0);
    tap(SDL_SCANCODE_K);
    ASSERT_TRUE(framesUntil([] { return menuShown("Skills"); }, 30)) << "K opened no skills menu";
    frames(3);
    clickWidget("Skills", "Increase0");
    ASSERT_TRUE(framesUntil([&] { return local->getSkillLevel(0, 0) == level + 1; }, 60)) << "no point was spent";
    clickWidget("Skills", "Skill0");
    clickWidget("GameHud", "UseSlot1");
    int kind = -1, a = -1, b = -1, c = -1;
    local->getUseSlotInfo(1, kind, a, b, c);
    EXPECT_EQ(kind, int(SlotContent::Skill)) << "the skill is not on the bar";
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    tap(SDL_SCANCODE_K);
    frames(3);

    // A potion onto the bar, drunk with its hot key by a hurt player.
    if (!menuShown("Inventory")) {
        tap(SDL_SCANCODE_I);
        ASSERT_TRUE(framesUntil([] { return menuShown("Inventory"); }, 30));
    }
    const int potionSlot = inBag("PotionHealing1");
    ASSERT_NE(potionSlot, -1);
    const int potions = potionCount();
    clickWidget("Inventory", ("PackSlot" + std::to_string(potionSlot)).c_str());
    clickWidget("GameHud", "UseSlot2");
    local->getUseSlotInfo(2, kind, a, b, c);
    EXPECT_EQ(kind, int(SlotContent::Item)) << "the potion is not on the bar";
    player->health = player->maxHealth / 2;
    tap(SDL_SCANCODE_3);
    ASSERT_TRUE(framesUntil([&] { return potionCount() == potions - 1; }, 60)) << "the hot key drank nothing";

    // Saved, left and resumed: everything above is kept.
    const int levelKept = local->getSkillLevel(0, 0);
    run("saveAndExit");
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 300)) << "no main menu after the save";
    click(Vector2(320.0f, 261.0f));  // "Resume"
    ASSERT_TRUE(framesUntil(inGame, 900)) << "the saved game did not resume";
    frames(10);
    EXPECT_EQ(itemName(held(equipment, hand)), "Sword2-Fine");
    EXPECT_NE(inBag(startingWeapon.c_str()), -1);
    EXPECT_EQ(money(), purseKept);
    EXPECT_EQ(potionCount(), potions - 1);
    local = clientPlayer();
    ASSERT_TRUE(framesUntil([&] { return local->getSkillLevel(0, 0) == levelKept; }, 60));
    local->getUseSlotInfo(1, kind, a, b, c);
    EXPECT_EQ(kind, int(SlotContent::Skill));
    local->getUseSlotInfo(2, kind, a, b, c);
    EXPECT_EQ(kind, int(SlotContent::Item));
}

}  // namespace
