// The town's trader in the window with real input: his shelf holds goods when
// the trade opens, quick-use places of items sold to him let go of them, and
// the world map keeps the player's own dot over the mark of his stall.

#include <gtest/gtest.h>

#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Vendor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/Game.h"
#include "items/Item.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIItemSlot.h"
#include "ui/UISystem.h"
#include "ui/UIUseSlot.h"
#include "ui/UIWidget.h"
#include "world/World.h"

namespace {

constexpr int bag1 = int(InventoryGroupIndex::Bag1);
constexpr int hand = int(EquipedLocation::HandPrimary);

// Keeps the server's and the client's view apart: held and money read the server's player, while
// the widgets and clientPlayer show what has reached the client. The tests wait for one to catch
// up with the other before they click.
class TraderShelfInWindow : public quellmoor_test::GameInWindowTest {
protected:
    // An empty place gives an empty name, so it can be printed in the stock list without a check.
    static String itemName(const ItemBase* item) { return item ? item->getEntry()->getName() : String(); }
    static const ItemBase* held(int group, int slot) { return serverPlayer()->getInventory()->getItem(group, slot); }
    static int money() { return serverPlayer()->getStat(CharacterStat::Money); }

    // Brings the town's trader beside the player and opens his shelf with a click on him.
    Vendor* openTrade()
    {
        Player* player = serverPlayer();
        Actor* actor = Game::instance()->getContext().town.npcOfType(NpcType::VendorBasic);
        Vendor* trader = Vendor::cast(actor);
        if (!trader) {
            // The fatal ASSERT macros need a void function, so this one records the failure and
            // returns null; callers must check the pointer.
            ADD_FAILURE() << "the town has no trader";
            return nullptr;
        }
        const int number = trader->entityNumber;
        Position besides;
        if (!findOpenGround(player->position, Vector2(-2.5f, 0.0f), besides)) {
            ADD_FAILURE() << "no ground beside the player";
            return nullptr;
        }
        trader->warpTo(besides);
        if (!framesUntil(
                [&] {
                    // Stopped again on each look, since he could otherwise walk off between the
                    // warp and the click.
                    trader->stopMoving(true);
                    return replica(number) && replica(number)->getPosition().getDistanceTo(besides) < 0.3f;
                },
                200)) {
            ADD_FAILURE() << "the trader never showed beside the player";
            return nullptr;
        }
        // Each try takes the screen place afresh from the replica, then waits up to 200 frames, so
        // the player may need 600 frames in all before this gives up.
        for (int attempt = 0; attempt < 3; ++attempt) {
            click(onScreen(replica(number)->getPosition()));
            if (framesUntil(
                    [&] {
                        trader->stopMoving(true);
                        return menuShown("Buy-sell");
                    },
                    200))
                return trader;
        }
        ADD_FAILURE() << "no trade after a click on the trader";
        return nullptr;
    }

    // Null both when the menu has no such widget and when the widget is of another type.
    static UIItemSlot* slotWidget(const char* menu, const char* name)
    {
        return dynamic_cast<UIItemSlot*>(UISystem::instance()->findWidgetInMenu(menu, name));
    }
};

TEST_F(TraderShelfInWindow, TheShelfOffersGoodsWhenTheTradeOpens)
{
    start();
    ASSERT_TRUE(newGame("Shopper")) << "no game after New game";
    Vendor* trader = openTrade();
    ASSERT_NE(trader, nullptr);
    frames(10);
    String stock;
    int wares = 0;
    for (int slot = 0; slot < 24; ++slot) {
        // Collected only for the failure messages, one "place:type:name" group for each place,
        // with the name left empty where nothing lies.
        stock += formatString("%d:%d:%s ", slot, int(trader->getSlotType(slot)),
                              itemName(trader->getStock(slot)).c_str());
        wares += trader->getStock(slot) ? 1 : 0;
    }
    EXPECT_GT(wares, 4) << "level " << trader->getVendorLevel() << " " << stock.c_str();
    // The count above is the server's stock; this widget shows whether the goods also reached the
    // client's menu.
    UIItemSlot* first = slotWidget("Buy-sell", "Ware0");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->getItem(), nullptr) << "the shelf's first place shows nothing; the server holds " << stock.c_str();
}

// Two weapons from the satchel on the quick-use bar, both sold: the place of
// the kind the player holds no other of runs out (its icon under a red tint),
// the place of the kind the player holds in hand follows to the hand.
TEST_F(TraderShelfInWindow, QuickUsePlacesOfItemsSoldRunOutOrFollowTheSameKind)
{
    start();
    ASSERT_TRUE(newGame("Seller")) << "no game after New game";
    Player* player = serverPlayer();
    const ItemBase* inHand = held(int(InventoryGroupIndex::Equipment), hand);
    ASSERT_NE(inHand, nullptr) << "a new character sets out armed";
    const String handKind = itemName(inHand);
    // Whatever the character holds, the two kinds differ: a crude sword in hand gives the axe,
    // anything else gives the sword.
    const char* otherKind = handKind == "Sword1-Crude" ? "Axe1-Crude" : "Sword1-Crude";
    struct Placed {
        // Borrowed text: for the second entry it belongs to handKind, which must outlive the
        // array.
        const char* kind;
        const char* bar;
        int slot;
    };
    Placed placed[] = {{otherKind, "UseSlot1", -1}, {handKind.c_str(), "UseSlot2", -1}};
    for (Placed& p : placed) {
        Item* spare = Item::createFromEntry(Database::instance()->getEntry(p.kind));
        ASSERT_NE(spare, nullptr) << p.kind;
        ASSERT_GE(player->addItemToInventory(spare, bag1, false), 0) << "no room in the satchel";
        ASSERT_TRUE(framesUntil(
            [&] {
                // The satchel chooses the place itself, so it is found by comparing pointers. The
                // wait goes on until the client also has an item there, because the clicks below
                // act on the client's menus.
                for (int s = 0; s < player->getInventory()->getNumSlots(bag1); ++s)
                    if (held(bag1, s) == spare)
                        p.slot = s;
                return p.slot != -1 && clientPlayer()->inventory->getItem(bag1, p.slot);
            },
            60));
    }
    tap(SDL_SCANCODE_I);
    ASSERT_TRUE(framesUntil([] { return menuShown("Inventory"); }, 30)) << "I opened no inventory";
    for (const Placed& p : placed) {
        // The first click lifts the item and the second puts it on the bar. The bar's content then
        // names the satchel place, and the item itself stays in the satchel, from where it is sold
        // later.
        clickWidget("Inventory", ("PackSlot" + std::to_string(p.slot)).c_str());
        clickWidget("GameHud", p.bar);
        auto* bar = dynamic_cast<UIUseSlot*>(UISystem::instance()->findWidgetInMenu("GameHud", p.bar));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->getContent(), nullptr) << p.bar << " took nothing";
        int kind = 0, group = 0, index = 0;
        bar->getContent()->getSlotInfo(kind, group, index);
        ASSERT_EQ(kind, 0);
        ASSERT_EQ(group, bag1);
        ASSERT_EQ(index, p.slot);
    }

    // The inventory is already open, so the pack and the shelf are both on screen for the sale.
    ASSERT_NE(openTrade(), nullptr);
    for (const Placed& p : placed) {
        // Read anew for each sale, so the second one must raise the money above what the first
        // left.
        const int purse = money();
        clickWidget("Inventory", ("PackSlot" + std::to_string(p.slot)).c_str());
        clickWidget("Buy-sell", "Ware0");
        // Both conditions are needed: an empty place alone could also mean that the item is merely
        // being carried.
        ASSERT_TRUE(framesUntil([&] { return !held(bag1, p.slot) && money() > purse; }, 60)) << p.kind << " not sold";
    }
    frames(5);

    auto* ranOut = dynamic_cast<UIUseSlot*>(UISystem::instance()->findWidgetInMenu("GameHud", placed[0].bar));
    auto* followed = dynamic_cast<UIUseSlot*>(UISystem::instance()->findWidgetInMenu("GameHud", placed[1].bar));
    ASSERT_TRUE(ranOut && ranOut->getContent() && followed && followed->getContent());
    EXPECT_TRUE(ranOut->hasRunOut()) << "the bar still names the sold " << otherKind;
    int kind = 0, group = 0, index = 0, entry = 0;
    // The record has to lose the place but keep the kind: index becomes -1, while entry still
    // holds the database id of the weapon sold.
    clientPlayer()->getUseSlotInfo(1, kind, group, index, entry);
    EXPECT_EQ(index, -1) << "the record still points at (" << group << ", " << index << ")";
    EXPECT_EQ(entry, Database::instance()->getEntry(otherKind)->getId()) << "the record forgot the kind it showed";
    // With simple tips on, the empty content slot's own tip takes the text's place.
    run("setUserVar ui_showSimpleTips 0");
    String tip, second;
    ranOut->getHighlightInfo(0, 0, tip, second);
    EXPECT_NE(tip.find("$$RanOutOfThisItem$$"), -1) << tip.c_str();

    EXPECT_FALSE(followed->hasRunOut());
    // The variables are reused from the record above and now describe the second place, which
    // pointed at the satchel before the sale.
    followed->getContent()->getSlotInfo(kind, group, index);
    EXPECT_EQ(group, int(InventoryGroupIndex::Equipment));
    EXPECT_EQ(index, hand) << "the place of the " << handKind.c_str() << " does not follow the one in hand";
}

// The world map marks the trader's place of business where he keeps his
// stall; a player standing there still sees the own dot over that mark.
TEST_F(TraderShelfInWindow, OnTheWorldMapThePlayersDotStaysOverTheTradersMark)
{
    start();
    ASSERT_TRUE(newGame("Mapper")) << "no game after New game";
    Player* player = serverPlayer();
    const World* world = World::instance();
    const Array<int32_t>& types = GameClient::instance()->getNpcTypes();
    int stall = -1;
    // The position in the type list is also the number the world knows the person by, so the first
    // trader with a marked position gives the stall.
    for (int i = 0; i < int(types.size()) && stall == -1; ++i)
        if (types[size_t(i)] == int(NpcType::VendorBasic) && world->hasNpcPosition(i))
            stall = i;
    ASSERT_NE(stall, -1) << "the map marks no trader";
    const Position mark = world->getNpcPosition(stall);
    // The trader himself steps aside, so that the player can stand on his mark.
    Actor* trader = Game::instance()->getContext().town.npcOfType(NpcType::VendorBasic);
    ASSERT_NE(trader, nullptr);
    Position aside;
    // The other side is tried only when the first has no open ground.
    ASSERT_TRUE(findOpenGround(mark, Vector2(6.0f, 0.0f), aside) || findOpenGround(mark, Vector2(-6.0f, 0.0f), aside));
    trader->warpTo(aside);
    Position away;
    // Well off the mark and along the other axis than the trader's step aside, so the first count
    // is of a dot that neither covers.
    ASSERT_TRUE(findOpenGround(mark, Vector2(0.0f, 14.0f), away) || findOpenGround(mark, Vector2(0.0f, -14.0f), away));

    // Green: the player's own dot.
    const auto green = [](uint32_t c) { return ((c >> 8) & 255) > 150 && ((c >> 16) & 255) < 100 && (c & 255) < 100; };
    // Puts the player on the place, opens the map, counts the green pixels of the whole window and
    // closes the map again, so that the next call starts from the same state. It returns a number,
    // hence EXPECT rather than ASSERT inside.
    const auto greenSeenAt = [&](const Position& place) {
        player->warpTo(place);
        framesUntil([&] { return clientPlayer()->position.getDistanceTo(place) < 0.1f; }, 100);
        trader->stopMoving(true);
        // The pointer rests in the same corner for both pictures, so it cannot make the counts
        // differ.
        moveTo(Vector2(4.0f, 4.0f));
        tap(SDL_SCANCODE_M);
        frames(3);
        quellmoor_test::Picture picture;
        EXPECT_TRUE(pictureOfWindow(picture));
        int count = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                count += green(picture.at(x, y)) ? 1 : 0;
        tap(SDL_SCANCODE_M);
        frames(3);
        return count;
    };
    // The baseline is measured first: it shows that the dot is drawn at all and how many pixels it
    // has, including any other green in the window.
    const int alone = greenSeenAt(away);
    ASSERT_GT(alone, 0) << "no dot for the player on open ground";
    const int onTheMark = greenSeenAt(mark);
    // Up to about a fifth may be lost to small differences in drawing: with 50 green pixels in the
    // open, 40 on the mark still pass and 39 fail.
    EXPECT_GE(onTheMark, alone * 8 / 10) << "green pixels " << onTheMark << " of " << alone
                                         << ": the player's dot is hidden under the trader's mark";
}

}  // namespace
