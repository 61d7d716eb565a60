#pragma once
// The diplomacy menus: what each side can still add to the current trade
// beyond goods (treaties, trade routes, a shared adventure, agreements about
// a third covenant), the choice of that third covenant, the treaty and trade
// route in force with the selected covenant, and the covenant's answer.

#include <functional>

#include "client/ClientCommands.h"
#include "foundation/CommandSystem.h"
#include "foundation/Containers.h"

class CovenantClient;

namespace diplomacy_client {

// What the lists are built from: the covenant list as the client holds it,
// the player covenant's index (-1 without a player covenant), the selected
// covenant and the current trade.
struct DiplomacyView {
    int playerCovenant = -1;
    int selected = -1;
    int covenantCount = 0;
    // Null for an index the client does not hold.
    std::function<CovenantClient*(int index)> covenant;
    const Array<ClientTradeItem>* trade = nullptr;
};

// The view of this moment, from the client game and the front end.
DiplomacyView currentView();

// The agreements side 0 (the player's) or 1 (the selected covenant's) can add.
void appendAgreements(const DiplomacyView& view, int side, Array<Info>& list);
// The third covenants an agreement of that kind on that side may name.
void appendCovenantsForAgreement(const DiplomacyView& view, int kind, int side, Array<Info>& list);
// The treaty (above peace) and the trade route in force with the selected covenant.
void appendCurrentTreaties(const DiplomacyView& view, Array<Info>& list);

// The verbs.
void chooseOtherCovenant(const Array<String>& args);
void addAgreementToOffer(const Array<String>& args);
void addTradeRouteToOffer(const Array<String>& args);
void addAdventureToOffer(const Array<String>& args);

// The list providers, by the names the menus use.
struct Provider {
    const char* name;
    InfoProc proc;
};
const Array<Provider>& providers();

}  // namespace diplomacy_client
