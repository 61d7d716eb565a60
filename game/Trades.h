#pragma once
// Trades as the world carries them out: netting what both sides give of the
// same kind, checking that each side holds what it gives, and moving it all
// in one step, between two players or between two covenants.

#include "foundation/Containers.h"

class Covenant;
class Player;
struct ServerContext;
struct TradeItem;

class Trades {
public:
    explicit Trades(ServerContext& context) : server(context) {}
    Trades(const Trades&) = delete;
    Trades& operator=(const Trades&) = delete;

    static bool isGoldAndItemsOnly(const Array<TradeItem>& items);
    // Only the difference of each amount kind given both ways stays.
    static void netTradeAmounts(Array<TradeItem>& items);

    // Whether the giver holds every line of its side, each place once.
    bool isPlayerOfferHeld(const Array<TradeItem>& items, int side, Player* giver) const;
    bool canPlayersAfford(const Array<TradeItem>& items, Player* first, Player* second) const;
    // All or nothing: false, with nothing moved, when a side cannot give or take its part.
    bool executePlayerTrade(Array<TradeItem> items, Player* first, Player* second);

    bool canCovenantsAfford(const Array<TradeItem>& items, Covenant* first, Covenant* second) const;
    void executeCovenantTrade(Array<TradeItem> items, Covenant* first, Covenant* second);

private:
    ServerContext& server;
};
