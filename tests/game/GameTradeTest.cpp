// Trades between two players: the request, the offers, the agreement on one
// version and the exchange in one step; forged offers refused with nothing
// moved; the netting of amounts given both ways.

#include "covenants/TradeOffer.h"
#include "foundation/Database.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {

// Two players stand side by side with known purses and known bag slots. The tests send command
// lines through fromClient as a client would, then check purses, bags, versions and the lines each
// player was told.
class GameTradeTest : public ActorFixture {
protected:
    static constexpr int bag = int(InventoryGroupIndex::Bag1);

    void SetUp() override
    {
        ActorFixture::SetUp();
        first = joinPlayer("ClassWarden", 10, 10);
        second = joinPlayer("ClassSeer", 11, 10);
        ASSERT_TRUE(first && second);
        first->stats.setStat(int(CharacterStat::Money), 500);
        second->stats.setStat(int(CharacterStat::Money), 100);
        sword = place(first, "Sword1-Crude", 1, 3);
        potions = place(second, "PotionHealing1", 3, 4);
        ASSERT_TRUE(sword && potions);
        // Later offers name slots 3 and 4 by number, so the items must really lie there before a
        // test begins.
        ASSERT_EQ(first->getInventory()->getItem(bag, 3), sword);
        ASSERT_EQ(second->getInventory()->getItem(bag, 4), potions);
        // The first player's slot 4 is emptied so that an offer naming it points at nothing,
        // though the same slot holds potions in the second player's bag.
        first->getInventory()->deleteItem(bag, 4);
    }

    // Clears the slot before filling it and sets the stack size before the item goes in. Returns
    // null, with the slot untouched, when the item can't be made.
    ItemBase* place(Player* player, const char* entryName, int count, int slot)
    {
        Item* item = Item::createFromEntry(Database::instance()->getEntry(entryName));
        if (!item)
            return nullptr;
        item->count = count;
        player->getInventory()->deleteItem(bag, slot);
        player->getInventory()->setItem(bag, slot, item);
        return item;
    }

    // How many of the entry the player holds, stacks counted.
    static int holding(Player* player, const char* entryName)
    {
        int n = 0;
        InventoryBase* inventory = player->getInventory();
        // Searches every group and not only the bag, since the tests don't fix where a received
        // item lands. An item with count 0 still counts as one.
        for (int g = 0; g < inventoryGroupIndexCount; ++g)
            for (int s = 0; s < inventory->getNumSlots(g); ++s)
                if (ItemBase* item = inventory->getItem(g, s))
                    if (item->getEntry() && item->getEntry()->getName() == entryName)
                        n += std::max(1, int(item->count));
        return n;
    }

    static int money(Player* player) { return player->getStat(CharacterStat::Money); }

    // Only the first player selects anyone. The second needs no selection, because the request
    // itself tells the server whom startTrade answers.
    void startTrade()
    {
        first->selectedEntity = second;
        ASSERT_TRUE(fromClient(first, "requestTrade"));
        ASSERT_TRUE(fromClient(second, "startTrade"));
        ASSERT_EQ(first->getTradePartner(), second);
        ASSERT_EQ(second->getTradePartner(), first);
    }

    // Each version is read just before it is sent, so both sides agree to the deal as it stands.
    // The second agreement is the one that carries out the trade.
    void agree()
    {
        fromClient(first, formatString("finalizeTrade %d", first->tradeOfferVersion));
        fromClient(second, formatString("finalizeTrade %d", second->tradeOfferVersion));
    }

    // Counts lines that contain the text anywhere, and a line holding it twice counts once. The
    // lines pile up over a test, so repeated checks must compare with an earlier count.
    static int told(const Array<String>& lines, const char* text)
    {
        int n = 0;
        for (const String& line : lines)
            n += line.find(text) >= 0 ? 1 : 0;
        return n;
    }

    Player* first = nullptr;
    Player* second = nullptr;
    ItemBase* sword = nullptr;
    ItemBase* potions = nullptr;
};

TEST_F(GameTradeTest, TwoPlayersExchangeItemsAndMoneyOnceBothAgree)
{
    const int swords = holding(first, "Sword1-Crude") + holding(second, "Sword1-Crude");
    const int draughts = holding(first, "PotionHealing1") + holding(second, "PotionHealing1");
    // A player may join with potions of its own, so the test expects three more than this and not
    // exactly three.
    const int firstDraughts = holding(first, "PotionHealing1");
    startTrade();
    // After the leading numbers an offer is a run of triples: side, type, value. Here side 0 gives
    // 200 of type 6, gold, and the type 7 item in slot 3. The partner's updateTrade line repeats
    // type and value without the side.
    EXPECT_TRUE(fromClient(first, formatString("offer 0 -1 0 6 200 0 7 %d", packItemLocation(bag, 3))));
    EXPECT_TRUE(fromClient(second, formatString("offer 0 -1 0 6 50 0 7 %d", packItemLocation(bag, 4))));
    // The partner is shown what the other side gives.
    EXPECT_EQ(told(linesTo(second), formatString("updateTrade 6 200 7 %d", packItemLocation(bag, 3)).c_str()), 1);

    // One agreement alone moves nothing.
    fromClient(first, formatString("finalizeTrade %d", first->tradeOfferVersion));
    EXPECT_EQ(money(first), 500);
    EXPECT_EQ(first->getInventory()->getItem(bag, 3), sword);
    fromClient(second, formatString("finalizeTrade %d", second->tradeOfferVersion));

    // Only the difference of the gold changes hands; the items cross.
    EXPECT_EQ(money(first), 350);
    // The first gives 200 and gets 50, a difference of 150, so 500 becomes 350 and 100 becomes
    // 250.
    EXPECT_EQ(money(second), 250);
    EXPECT_EQ(holding(second, "Sword1-Crude") + holding(first, "Sword1-Crude"), swords);
    // findItem leaves slot at -1 when the item isn't held. Searching by pointer shows that the
    // same sword object moved, not that a like one was made.
    int group = 0, slot = -1;
    first->getInventory()->findItem(sword, group, slot);
    EXPECT_EQ(slot, -1) << "the sword left the first player";
    second->getInventory()->findItem(sword, group, slot);
    EXPECT_GE(slot, 0) << "the sword is the second player's";
    EXPECT_EQ(holding(first, "PotionHealing1") + holding(second, "PotionHealing1"), draughts);
    EXPECT_EQ(holding(first, "PotionHealing1"), firstDraughts + 3);
    EXPECT_EQ(told(linesTo(first), "TradeExecuted"), 1);
    EXPECT_EQ(told(linesTo(second), "TradeExecuted"), 1);
    // The trade is over on both sides.
    EXPECT_FALSE(first->hasTradePartner());
    EXPECT_FALSE(second->hasTradePartner());
}

TEST_F(GameTradeTest, AForgedOfferIsRefusedAndNothingMoves)
{
    const int own = packItemLocation(bag, 3);
    const int theirs = packItemLocation(bag, 4);  // empty in the first player's bag
    const int partnerBag = packItemLocation(int(InventoryGroupIndex::LootBag1), 4);
    struct Case {
        const char* name;
        String lines;
    };
    // The purse holds 500, so 501 is one too many, while 300 and 300 each fit and only their sum
    // of 600 does not. The two sums must therefore be added up before they are checked.
    const Case cases[] = {
        {"the other player's item through the partner's bags", formatString("0 7 %d", partnerBag)},
        {"the other player's place in its own bag", formatString("0 7 %d", theirs)},
        {"money past the purse", "0 6 501"},
        {"two sums of money past the purse", "0 6 300 0 6 300"},
        {"negative money", "0 6 -50"},
        {"negative crystals", "0 8 -5"},
        {"crystals without a covenant", "0 8 5"},
        {"negative influence", "0 1 -5"},
        {"a place named twice", formatString("0 7 %d 0 7 %d", own, own)},
        {"a type that does not exist", "0 12 1"},
        {"a side that does not exist", "5 6 10"},
    };
    // Each case opens its own trade and cancels it at the end, so nothing from one refused offer
    // can reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startTrade();
        // An honest offer from the partner stands throughout.
        ASSERT_TRUE(fromClient(second, formatString("offer 0 -1 0 6 20 0 7 %d", theirs)));
        // Taken after the partner's valid offer has raised the version, so any further change
        // would have to come from the refused one.
        const int versions[2] = {first->tradeOfferVersion, second->tradeOfferVersion};
        const int badBefore = told(linesTo(first), "BadTrade");
        // The command is handled, so the answer is true even for a refused offer. The refusal
        // shows only in one more BadTrade line.
        EXPECT_TRUE(fromClient(first, "offer 0 -1 " + c.lines));
        EXPECT_EQ(told(linesTo(first), "BadTrade"), badBefore + 1);
        EXPECT_EQ(first->tradeOfferVersion, versions[0]) << "the refused offer changed the deal";
        EXPECT_EQ(second->tradeOfferVersion, versions[1]);
        // The first player made no other offer in this trade, so no line of side 0 may stand.
        // Lines of the other side are the partner's and may stay.
        for (const TradeItem& item : first->tradeOffer.items)
            EXPECT_NE(item.side, 0) << "a line of the refused offer was kept";
        fromClient(first, "cancelTrade");
        EXPECT_FALSE(second->hasTradePartner());
        EXPECT_EQ(money(first), 500);
        EXPECT_EQ(money(second), 100);
        EXPECT_EQ(first->getInventory()->getItem(bag, 3), sword);
        EXPECT_EQ(second->getInventory()->getItem(bag, 4), potions);
    }
}

TEST_F(GameTradeTest, WhatIsGoneByTheAgreementRefusesTheWholeTrade)
{
    startTrade();
    ASSERT_TRUE(fromClient(first, formatString("offer 0 -1 0 7 %d", packItemLocation(bag, 3))));
    ASSERT_TRUE(fromClient(second, "offer 0 -1 0 6 80"));
    // The second player agrees while the sword is still in place, so the first player's agreement
    // is what sets off the exchange and meets the empty slot.
    fromClient(second, formatString("finalizeTrade %d", second->tradeOfferVersion));
    // The sword leaves the offered place before the first player agrees.
    first->getInventory()->removeItem(bag, 3);
    fromClient(first, formatString("finalizeTrade %d", first->tradeOfferVersion));
    EXPECT_EQ(told(linesTo(first), "BadTrade"), 1);
    EXPECT_EQ(told(linesTo(second), "BadTrade"), 1);
    // The second player's 80 was covered by its purse of 100, yet it stays put: one missing item
    // stops the whole exchange before any part of it happens.
    EXPECT_EQ(money(first), 500);
    EXPECT_EQ(money(second), 100);
    EXPECT_EQ(second->getInventory()->getItem(bag, 4), potions);
    // removeItem took the sword out without destroying it, so it goes back and an inventory holds
    // it again when the test ends.
    first->getInventory()->setItem(bag, 3, sword);
    EXPECT_FALSE(first->hasTradePartner()) << "a failed trade still ends";
    EXPECT_FALSE(second->hasTradePartner());
}

TEST_F(GameTradeTest, ANewOfferMakesAnEarlierAgreementStale)
{
    startTrade();
    ASSERT_TRUE(fromClient(first, "offer 0 -1 0 6 100"));
    // The second player agrees to the deal worth 100. The offer of 10 that follows raises the
    // version, so this number no longer fits and the agreement must be given again.
    const int agreedTo = second->tradeOfferVersion;
    fromClient(second, formatString("finalizeTrade %d", agreedTo));
    ASSERT_TRUE(fromClient(first, "offer 0 -1 0 6 10"));
    fromClient(first, formatString("finalizeTrade %d", first->tradeOfferVersion));
    EXPECT_EQ(money(first), 500) << "the second player agreed to an older deal";
    EXPECT_TRUE(first->hasTradePartner());
    // With the current version agreed on both sides the newer sum moves: 10, not 100.
    fromClient(second, formatString("finalizeTrade %d", second->tradeOfferVersion));
    EXPECT_EQ(money(first), 490);
    EXPECT_EQ(money(second), 110);
}

TEST_F(GameTradeTest, AStartedTradeIsNotStartedAgainAndTheRequestStays)
{
    Player* third = joinPlayer("ClassWarden", 12, 10);
    ASSERT_NE(third, nullptr);
    startTrade();
    third->selectedEntity = second;
    // The second player is already trading, so this request can only be stored. The startTrade
    // that follows must neither replace the partner nor use the request up.
    fromClient(third, "requestTrade");
    fromClient(second, "startTrade");
    EXPECT_EQ(second->getTradePartner(), first);
    EXPECT_EQ(second->getTradeRequester(), third) << "the request waits";
    EXPECT_FALSE(third->hasTradePartner());
}

TEST_F(GameTradeTest, NettingLeavesOnlyTheDifferenceOfEachAmount)
{
    auto line = [](int side, TradeType type, int value) {
        TradeItem item;
        item.side = side;
        item.type = type;
        item.value = value;
        return item;
    };
    Array<TradeItem> items;
    items.push_back(line(0, TradeType::Gold, 60));
    items.push_back(line(0, TradeType::Gold, 40));
    items.push_back(line(1, TradeType::Gold, 30));
    items.push_back(line(1, TradeType::Crystals, 5));
    items.push_back(line(0, TradeType::Crystals, 5));
    items.push_back(line(1, TradeType::Item, 7));
    Trades::netTradeAmounts(items);
    // Side 0 gives 60 and 40 gold, side 1 gives 30. The smaller total, 30, comes off both sides,
    // starting with the first line: 60 becomes 30, 40 stays and 30 becomes 0. Five crystals each
    // way cancel out.
    EXPECT_EQ(items[0].value, 30);
    EXPECT_EQ(items[1].value, 40);
    EXPECT_EQ(items[2].value, 0);
    EXPECT_EQ(items[3].value, 0);
    EXPECT_EQ(items[4].value, 0);
    EXPECT_EQ(items[5].value, 7) << "items are not amounts";
    // The crystal lines stay in the list with value 0, and their type alone is enough to make the
    // answer false.
    EXPECT_FALSE(Trades::isGoldAndItemsOnly(items));
}

TEST_F(GameTradeTest, EqualGoldBothWaysStillTradesTheItems)
{
    startTrade();
    ASSERT_TRUE(fromClient(first, formatString("offer 0 -1 0 6 50 0 7 %d", packItemLocation(bag, 3))));
    ASSERT_TRUE(fromClient(second, "offer 0 -1 0 6 50"));
    // Netting brings both gold lines to 0, so the purses stay at 500 and 100. The trade must still
    // go through for the sword's sake.
    agree();
    EXPECT_EQ(money(first), 500);
    EXPECT_EQ(money(second), 100);
    int group = 0, slot = -1;
    second->getInventory()->findItem(sword, group, slot);
    EXPECT_GE(slot, 0);
}

}  // namespace quellmoor_test
