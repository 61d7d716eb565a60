#pragma once
// The trade screen: the verbs its menus run to build the current trade item
// by item (amounts of money, influence and crystals, items, treaties) and the
// list providers that show what each side holds and offers. The current
// trade itself lives in the GameClient (TradeClient.cpp holds both halves).

#include <cstdint>

#include "client/ClientCommands.h"
#include "foundation/CommandSystem.h"
#include "foundation/Containers.h"

namespace trade_client {

// What the other covenant is asked to do with a sent trade: 0 trade, 1 demand,
// 2 gift, 3 suggest a trade (its answer replaces the current trade), 4 rate it.
inline constexpr int offerKindSuggestion = 3;
inline constexpr int offerKindRate = 4;

// The copper the three coin amounts make; false when it does not fit a
// 32-bit amount (no side holds that much).
bool moneyAmount(int64_t gold, int64_t silver, int64_t copper, int32_t& amount);

// One entry for every item of the trade on that side or on both (side 2),
// in the trade's order, each removed by its index in the trade.
void appendOfferEntries(const Array<ClientTradeItem>& items, int side, Array<Info>& list);

// The verbs.
void chooseGoldAmount(const Array<String>& args);
void chooseInfluenceAmount(const Array<String>& args);
void chooseCrystalsAmount(const Array<String>& args);
void addGoldToOffer(const Array<String>& args);
void addInfluenceToOffer(const Array<String>& args);
void addCrystalsToOffer(const Array<String>& args);
void addItemToOffer(const Array<String>& args);
void addToOffer(const Array<String>& args);
void removeFromOffer(const Array<String>& args);
void clearOffer(const Array<String>& args);
void clearTradeOurSide(const Array<String>& args);

// The list providers, by the names the menus use.
struct Provider {
    const char* name;
    InfoProc proc;
};
const Array<Provider>& providers();

}  // namespace trade_client
