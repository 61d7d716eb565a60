// Trades over the network under load: two scripted guests over UDP on
// 127.0.0.1 trade with each other a thousand times while the host's client
// keeps sending forged offers and trade commands. No money and no item is
// made or lost.

#include <gtest/gtest.h>

#include "covenants/TradeOffer.h"
#include "foundation/Database.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "tests/client/LocalSessionTest.h"
#include "tests/entities/JoinRecord.h"
#include "tests/net/ScriptedClient.h"

namespace quellmoor_test {
namespace {

// The inventory group both guests trade from, kept as an int because the inventory calls and
// packItemLocation are given plain numbers here.
constexpr int bag = int(InventoryGroupIndex::Bag1);

class GameTradeLoadTest : public LocalSessionTest {
protected:
    // Calls tick throughout the handshake so the server can answer, then finds the player through
    // the guest's own address. WarpConfirm repeats the level and position the server gave the
    // player. Returns null if the handshake fails or no player belongs to that address, so callers
    // must check.
    Player* joinGuest(ScriptedClient& guest, const char* name, const std::function<void()>& tick)
    {
        PackedData joinRecord;
        joinRecord.setBitPacked(true);
        writeNewGameJoin(joinRecord, name, GameRules::instance()->getClassIndex("ClassWarden"));
        if (!guest.playHandshake(name, joinRecord, tick))
            return nullptr;
        ClientData* data = server->findClientByAddress(guest.getOwnAddress());
        Player* player = data ? data->getPlayer() : nullptr;
        if (player)
            guest.queueCommand(formatString("WarpConfirm %d %f %f", player->position.level, double(player->position.x),
                                            double(player->position.y)));
        return player;
    }

    // Whatever lay in the slot is deleted first, so totals such as worldItems must be taken after
    // the last give. If the item can't be made, the slot is left as it was.
    static ItemBase* give(Player* player, const char* entryName, int slot)
    {
        Item* item = Item::createFromEntry(Database::instance()->getEntry(entryName));
        if (!item)
            return nullptr;
        player->getInventory()->deleteItem(bag, slot);
        player->getInventory()->setItem(bag, slot, item);
        return item;
    }

    // Every item the players carry, stacks counted, and every item lying about.
    static int64_t worldItems()
    {
        Game* game = Game::instance();
        int64_t n = 0;
        for (int i = 0; i < Game::maxEntities; ++i) {
            Entity* e = game->getEntityTable().get(i);
            if (!e)
                continue;
            // An item on the ground adds one whatever its stack, while a carried stack of 3 adds 3
            // and a carried item with count 0 still adds 1.
            if (e->kind() == NetworkObjectType::ItemGround)
                ++n;
            if (Player* player = Player::cast(e)) {
                InventoryBase* inventory = player->getInventory();
                for (int g = 0; g < inventoryGroupIndexCount; ++g)
                    for (int s = 0; s < inventory->getNumSlots(g); ++s)
                        if (ItemBase* item = inventory->getItem(g, s))
                            n += std::max(1, int(item->count));
            }
        }
        return n;
    }

    // Sums only the players passed in, so money that reached anyone else would show up as a loss.
    static int64_t worldMoney(const std::initializer_list<Player*>& players)
    {
        int64_t n = 0;
        for (Player* player : players)
            n += player->getStat(CharacterStat::Money);
        return n;
    }

    // Builds one offer line: side 0, type 7 for an item, then its packed place. The place is
    // looked up on each call because a traded item may land in another slot. An item the holder
    // lacks leaves slot at -1.
    static String itemLine(Player* holder, ItemBase* item)
    {
        int group = 0, slot = -1;
        holder->getInventory()->findItem(item, group, slot);
        return formatString("0 7 %d", packItemLocation(group, slot));
    }
};

TEST_F(GameTradeLoadTest, TwoGuestsTradeAThousandTimesWhileTheHostForgesOffers)
{
    ASSERT_TRUE(startBoth(true));
    ASSERT_TRUE(frameUntilInGame(200, 0.05f, false));
    Player* host = joinedPlayer();
    ASSERT_NE(host, nullptr);
    const NetworkAddress serverAt = loopback(NetworkSystem::getPort(server->getSocket().boundAddress));
    ScriptedClient alice(ScriptedClient::loopbackAddress(0), serverAt);
    ScriptedClient bob(ScriptedClient::loopbackAddress(0), serverAt);
    const auto tick = [&] {
        frame(0.05f, false);
        alice.poll();
        bob.poll();
    };
    Player* a = joinGuest(alice, "Alice", tick);
    Player* b = joinGuest(bob, "Bob", tick);
    ASSERT_TRUE(a && b);
    // Each guest selects the other from the start.
    ClientInput aliceInput, bobInput;
    // Both positions start where the server placed the player, so the repeated updates ask for no
    // movement.
    aliceInput.position = aliceInput.gridPosition = a->position;
    bobInput.position = bobInput.gridPosition = b->position;
    aliceInput.target = b->entityNumber;
    bobInput.target = a->entityNumber;
    const auto exchange = [&] {
        alice.sendUpdate(aliceInput);
        bob.sendUpdate(bobInput);
        tick();
    };
    // The updates need a few rounds before the server knows each guest's target, and requestTrade
    // depends on that selection.
    for (int i = 0; i < 10; ++i)
        exchange();
    ASSERT_EQ(a->getSelectedEntity(), b);
    a->stats.setStat(int(CharacterStat::Money), 10000);
    b->stats.setStat(int(CharacterStat::Money), 10000);
    host->stats.setStat(int(CharacterStat::Money), 50);
    ItemBase* sword = give(a, "Sword1-Crude", 3);
    ItemBase* axe = give(b, "Axe1-Crude", 4);
    ASSERT_TRUE(sword && axe);
    const int64_t money = worldMoney({host, a, b});
    const int64_t items = worldItems();

    // The host has 50, so 51 is one more than it owns. The other offers try a negative sum, a loot
    // bag place, one place named twice and money on side 1. The last four are trade commands from
    // a player who is in no trade.
    const String forgeries[] = {
        "offer 0 -1 0 6 51",
        "offer 0 -1 0 6 -500",
        formatString("offer 0 -1 0 7 %d", packItemLocation(int(InventoryGroupIndex::LootBag1), 0)),
        formatString("offer 0 -1 0 7 %d 0 7 %d", packItemLocation(bag, 0), packItemLocation(bag, 0)),
        "offer 0 -1 1 6 5000",
        "requestTrade",
        "startTrade",
        "finalizeTrade 0",
        "cancelTrade",
    };
    constexpr int trades = 1000;
    int completed = 0;
    alice.queueCommand("requestTrade");
    exchange();
    for (int i = 0; i < trades; ++i) {
        // The two items change hands every trade.
        ItemBase* alicesItem = i % 2 == 0 ? sword : axe;
        ItemBase* bobsItem = i % 2 == 0 ? axe : sword;
        // Bob starts the trade Alice asked for and offers; then Alice offers,
        // both agree to the version the start and the two offers lead to,
        // and Alice asks for the next trade.
        const int version = std::max(a->tradeOfferVersion, b->tradeOfferVersion) + 3;
        bob.queueCommand("startTrade");
        bob.queueCommand("offer 0 -1 0 6 3 " + itemLine(b, bobsItem));
        // The two forgeries of a round differ: round 7 sends number 7 here and number 2 after
        // Alice's offer. Over nine rounds each forgery hits both halves of a trade. The 9 must
        // match the length of the array.
        client->queueCommand(forgeries[i % 9]);
        exchange();
        alice.queueCommand("offer 0 -1 0 6 7 " + itemLine(a, alicesItem));
        alice.queueCommand(formatString("finalizeTrade %d", version));
        alice.queueCommand("requestTrade");
        bob.queueCommand(formatString("finalizeTrade %d", version));
        client->queueCommand(forgeries[(i + 4) % 9]);
        exchange();
        int group = 0, slot = -1;
        // The trade counts only once Bob holds Alice's item. Stopping at the first failure keeps
        // the swapping of sword and axe in step and leaves completed at the failing round.
        b->getInventory()->findItem(alicesItem, group, slot);
        if (slot < 0)
            break;
        ++completed;
    }
    EXPECT_EQ(completed, trades);
    EXPECT_EQ(worldMoney({host, a, b}), money);
    EXPECT_EQ(worldItems(), items);
    // Alice gives 7 and gets 3, so each trade costs her 4, and a thousand trades take her from
    // 10000 to 6000.
    EXPECT_EQ(a->getStat(CharacterStat::Money), 10000 - 4 * completed);
    EXPECT_EQ(host->getStat(CharacterStat::Money), 50);
    // Alice's last request is still open here, but a request alone makes no partners.
    EXPECT_FALSE(a->hasTradePartner());
    EXPECT_FALSE(host->hasTradePartner());
}

}  // namespace
}  // namespace quellmoor_test
