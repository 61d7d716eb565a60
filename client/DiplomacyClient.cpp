/*
 * Fills the diplomacy menu lists, turns menu verbs into trade items and composes a covenant's
 * spoken answer. The list functions work on a DiplomacyView that currentView takes from the client
 * game and front end, so they keep no state of their own. Each command row carries text that comes
 * back as a verb. An agreement about a third covenant takes two steps: chooseOtherCovenant stores
 * kind and side in user variables and opens a menu, then addAgreementToOffer reads them together
 * with OtherCovenant. Without a player covenant or a selected covenant the lists stay empty.
 */
#include "client/DiplomacyClient.h"

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"

namespace {

// Side 0 is the player and 1 the selected covenant; 2 marks items that bind both, such as treaties
// and trade routes.
constexpr int sidePlayer = 0;
constexpr int sideBoth = 2;
constexpr int largestRoute = int(TradeRoute::Huge);

// A trade item counts only on exactly the given side, so an item for both sides is not found when
// asking for side 0 or 1.
bool inTrade(const diplomacy_client::DiplomacyView& view, int side, TradeType type)
{
    if (!view.trade)
        return false;
    for (const ClientTradeItem& item : *view.trade)
        if (item.side == side && item.type == int(type))
            return true;
    return false;
}

// A raid counts as war throughout these lists: it allows peace to be offered and rules out
// breaking a treaty.
bool atWar(CovenantTreaty treaty)
{
    return treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid;
}

// Packs both numbers into one trade item value: covenant in the upper 16 bits, kind in the lower
// 16. Kind 3 about covenant 2 gives 2 * 65536 + 3 = 131075. The duplicate check in
// appendCovenantsForAgreement compares whole values, so both places must keep using this packing.
int32_t agreementValue(int kind, int covenant)
{
    return int32_t((uint32_t(covenant) << 16) | (uint32_t(kind) & 0xffffu));
}

// An empty std::function throws when called, so the view's function is tested before the index
// range. The default view therefore yields null for every index.
CovenantClient* covenantAt(const diplomacy_client::DiplomacyView& view, int index)
{
    return view.covenant && index >= 0 && index < view.covenantCount ? view.covenant(index) : nullptr;
}

String covenantName(const CovenantClient& covenant)
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->getCovenantNameText(&covenant) : covenant.name;
}

// Whether an agreement of that kind, by the acting covenant, may name covenant i.
bool keepsCandidate(const diplomacy_client::DiplomacyView& view, int kind, CovenantClient* acting, int i)
{
    switch (CovenantTreaty(kind)) {
    case CovenantTreaty::War: {
        // Not when both covenants of the trade already fight it.
        CovenantClient* last = covenantAt(view, view.covenantCount - 1);
        CovenantClient* selected = covenantAt(view, view.selected);
        return !(last && atWar(last->getTreaty(i)) && selected && atWar(selected->getTreaty(i)));
    }
    case CovenantTreaty::Peace:
        // Peace makes sense only with a covenant the acting one is fighting; without an acting
        // covenant nobody qualifies.
        return acting && atWar(acting->getTreaty(i));
    case CovenantTreaty::BreakTreaty:
        // War, raid and plain peace are no treaty that could be broken, so only the other states
        // pass.
        return acting && !atWar(acting->getTreaty(i)) && acting->getTreaty(i) != CovenantTreaty::Peace;
    case CovenantTreaty::BreakTradeRoute:
        return acting && acting->getTradeRoute(i) != TradeRoute::None;
    // Raid ends up here, so a candidate stays in the list whatever its present relations are.
    default:
        return true;
    }
}

// Builds the candidate list only to see whether it is empty, so that no row leads to a menu
// without choices. The kind and side in the command become arguments 0 and 1 of
// chooseOtherCovenant.
void addAgreementEntry(const diplomacy_client::DiplomacyView& view, int kind, int side, const char* text,
                       Array<Info>& list)
{
    Array<Info> candidates;
    diplomacy_client::appendCovenantsForAgreement(view, kind, side, candidates);
    if (candidates.empty())
        return;
    Info entry;
    entry.text = text;
    entry.value = formatString("chooseOtherCovenant %d %d", kind, side);
    list.push_back(entry);
}

// The treaty supplies the shown text and the trade type supplies the command, so callers must pass
// the same pact in both enums.
void addTreatyEntry(CovenantTreaty treaty, TradeType type, Array<Info>& list)
{
    Info entry;
    GameClient::getTreatyInfo(treaty, entry);
    entry.value = formatString("addToOffer %d %d", sideBoth, int(type));
    list.push_back(entry);
}

int userInt(const char* name)
{
    const UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getInt(name) : 0;
}

void setUserVar(const char* name, const String& text)
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        vars->setString(name, text);
}

String argText(const Array<String>& args, int index)
{
    return index < args.count() ? args[size_t(index)] : String();
}

// One of the definition's lines for the response in that mood, else its
// line for the response in any mood.
String responseText(const CovenantClient& covenant, CovenantResponse response, const String& mood)
{
    GameRules* rules = GameRules::instance();
    const CovenantDefinition* definition = rules && covenant.definitionIndex >= 0
                                               ? rules->getCovenantDefinition(covenant.definitionIndex)
                                               : nullptr;
    const DatabaseEntry* entry = definition ? definition->getEntry() : nullptr;
    const int r = int(response);
    // The response arrives as a cast integer, so its range is checked before it is used to look up
    // a name.
    if (!entry || r < 0 || r >= covenantResponseCount)
        return String();
    Array<String> values;
    entry->getValues("DiplomacyTextResponse" + covenantResponseNames().numToName(response) + mood, values, true, false);
    // The retry passes an empty mood, and an empty mood never retries, so the recursion goes one
    // level deep at most.
    if (values.empty())
        return mood.empty() ? String() : responseText(covenant, response, String());
    const int at = Random::getInt(values.count());
    const String text = at >= 0 && at < values.count() ? values[size_t(at)] : String();
    const ColorType color = covenantResponseColor(response);
    // An empty line is returned as it is; otherwise the answer would be a bare colour code and no
    // longer test as empty.
    if (color == ColorType::None || text.empty())
        return text;
    return ColorSystem::getColorCode(color) + text;
}

// A provider receives nothing but the list, so the side is fixed as a template argument, giving
// one function per side.
template <int side>
void agreements(Array<Info>& list)
{
    diplomacy_client::appendAgreements(diplomacy_client::currentView(), side, list);
}

void covenantsForAgreement(Array<Info>& list)
{
    diplomacy_client::appendCovenantsForAgreement(diplomacy_client::currentView(), userInt("AgreementType"),
                                                  userInt("TradeSide"), list);
}

void currentTreaties(Array<Info>& list)
{
    diplomacy_client::appendCurrentTreaties(diplomacy_client::currentView(), list);
}

}  // namespace

// Writes text and description but leaves the value alone; callers fill that in with their own
// command or tag.
void GameClient::getTreatyInfo(CovenantTreaty treaty, Info& info)
{
    const GameRules* rules = GameRules::instance();
    info.text = rules ? rules->getTreatyText(treaty) : String();
    info.description = rules ? rules->getTreatyDescription(treaty) : String();
}

void GameClient::getTradeRouteInfo(int size, Info& info)
{
    const GameRules* rules = GameRules::instance();
    // A size outside the table must not be cast and looked up; it leaves just the trade route
    // suffix as text.
    const bool known = rules && size >= 0 && size < tradeRouteCount;
    info.text = (known ? rules->getTradeRouteText(TradeRoute(size)) : String()) + " $$TradeRoute$$";
    info.description = known ? rules->getTradeRouteDescription(TradeRoute(size)) : String();
}

// An unknown covenant returns early and leaves the previous diplomacyResponse standing, while an
// unknown response replaces it with empty text.
void GameClient::showDiplomacyText(int response, int covenant)
{
    CovenantClient* speaker = covenant < covenantCount ? getCovenant(covenant, false) : nullptr;
    if (!speaker)
        return;
    ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerCovenantClient* own = front ? front->getPlayerCovenant() : nullptr;
    // Without a covenant of the player's there is no mood towards it: the plain answer.
    const String mood = own ? speaker->getRelationText(own->index) : String();
    diplomacyResponse = responseText(*speaker, CovenantResponse(response), mood);
}

namespace diplomacy_client {

// The view borrows the client's trade list and captures the client pointer, so it should be used
// at once and not stored.
DiplomacyView currentView()
{
    DiplomacyView view;
    GameClient* client = GameClient::instance();
    ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerCovenantClient* own = front ? front->getPlayerCovenant() : nullptr;
    if (!client)
        return view;
    view.playerCovenant = own ? own->index : -1;
    view.selected = client->getSelectedCovenant();
    view.covenantCount = client->getCovenantCount();
    view.covenant = [client](int index) { return client->getCovenant(index, false); };
    view.trade = &client->getTradeItems();
    return view;
}

void appendAgreements(const DiplomacyView& view, int side, Array<Info>& list)
{
    CovenantClient* selected = covenantAt(view, view.selected);
    if (view.playerCovenant < 0 || !selected)
        return;
    const CovenantTreaty treaty = selected->getTreaty(view.playerCovenant);
    // While the two fight, peace is the sole offer: the return skips pacts, adventure, agreements
    // and trade routes.
    if (atWar(treaty)) {
        if (!inTrade(view, sideBoth, TradeType::PeaceTreaty))
            addTreatyEntry(CovenantTreaty::Peace, TradeType::PeaceTreaty, list);
        return;
    }
    // One pact per trade: any of the three already on the table hides them all.
    const bool pactInTrade = inTrade(view, sideBoth, TradeType::NonAggressionPact) ||
                             inTrade(view, sideBoth, TradeType::MutualProtectionPact) ||
                             inTrade(view, sideBoth, TradeType::Alliance);
    if (!pactInTrade) {
        // Each pact is offered only above the one in force.
        const bool peace = treaty == CovenantTreaty::Peace;
        const bool nonAggression = treaty == CovenantTreaty::NonAggressionPact;
        const bool protection = treaty == CovenantTreaty::MutualProtectionPact;
        // With a non-aggression pact in force, for example, the list gets mutual protection and
        // alliance; with an alliance it gets none.
        if (peace)
            addTreatyEntry(CovenantTreaty::NonAggressionPact, TradeType::NonAggressionPact, list);
        if (peace || nonAggression)
            addTreatyEntry(CovenantTreaty::MutualProtectionPact, TradeType::MutualProtectionPact, list);
        if (peace || nonAggression || protection)
            addTreatyEntry(CovenantTreaty::Alliance, TradeType::Alliance, list);
    }
    if (!inTrade(view, sideBoth, TradeType::Adventure)) {
        Info entry;
        entry.text = "$$SharedAdventureTitle$$";
        entry.description = "$$SharedAdventureDesc$$";
        entry.value = "addAdventureToOffer";
        list.push_back(entry);
    }
    addAgreementEntry(view, int(CovenantTreaty::War), sideBoth, "$$DeclareWarOn$$...", list);
    addAgreementEntry(view, int(CovenantTreaty::Raid), sideBoth, "$$Raid$$...", list);
    addAgreementEntry(view, int(CovenantTreaty::Peace), side, "$$MakePeaceWith$$...", list);
    addAgreementEntry(view, int(CovenantTreaty::BreakTreaty), side, "$$BreakTreatyWith$$...", list);
    addAgreementEntry(view, int(CovenantTreaty::BreakTradeRoute), side, "$$BreakTradeRouteWith$$...", list);
    if (inTrade(view, sideBoth, TradeType::TradeRoute))
        return;
    // Starts one above the present route, so only larger ones are offered, and a Huge route leaves
    // the loop without a pass.
    for (int size = int(selected->getTradeRoute(view.playerCovenant)) + 1; size <= largestRoute; ++size) {
        Info entry;
        GameClient::getTradeRouteInfo(size, entry);
        // getTradeRouteInfo has filled in the description too; these rows show the text alone.
        entry.description.clear();
        entry.value = formatString("addTradeRouteToOffer %d", size);
        list.push_back(entry);
    }
}

void appendCovenantsForAgreement(const DiplomacyView& view, int kind, int side, Array<Info>& list)
{
    CovenantClient* selected = covenantAt(view, view.selected);
    if (view.playerCovenant < 0 || !selected)
        return;
    CovenantClient* acting = side != sidePlayer ? selected : covenantAt(view, view.covenantCount - 1);
    for (int i = 0; i < view.covenantCount; ++i) {
        CovenantClient* candidate = covenantAt(view, i);
        if (i == view.playerCovenant || i == view.selected || !candidate || candidate->destroyed)
            continue;
        if (!keepsCandidate(view, kind, acting, i))
            continue;
        // Only the same kind about the same covenant on the same side hides a candidate; the other
        // side may still promise the same thing.
        bool named = false;
        if (view.trade)
            for (const ClientTradeItem& item : *view.trade)
                named = named || (item.side == side && item.type == int(TradeType::Agreement) &&
                                  item.value == agreementValue(kind, i));
        if (named)
            continue;
        Info entry;
        entry.text = covenantName(*candidate);
        // The row's value is the covenant's index as plain text, not a command.
        entry.value = formatString("%d", i);
        list.push_back(entry);
    }
}

void appendCurrentTreaties(const DiplomacyView& view, Array<Info>& list)
{
    CovenantClient* selected = covenantAt(view, view.selected);
    if (view.playerCovenant < 0 || !selected)
        return;
    const CovenantTreaty treaty = selected->getTreaty(view.playerCovenant);
    // War, raid and peace are left out, so the list shows only a pact above peace.
    if (treaty == CovenantTreaty::NonAggressionPact || treaty == CovenantTreaty::MutualProtectionPact ||
        treaty == CovenantTreaty::Alliance) {
        Info entry;
        GameClient::getTreatyInfo(treaty, entry);
        entry.value = "MainTreaty";
        list.push_back(entry);
    }
    const TradeRoute route = selected->getTradeRoute(view.playerCovenant);
    if (route != TradeRoute::None) {
        Info entry;
        GameClient::getTradeRouteInfo(int(route), entry);
        entry.value = "TradeRoute";
        list.push_back(entry);
    }
}

void chooseOtherCovenant(const Array<String>& args)
{
    // Both variables must be set before the menu opens, because its list provider reads them to
    // filter the candidates.
    setUserVar("AgreementType", argText(args, 0));
    setUserVar("TradeSide", argText(args, 1));
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeCommand("showMenu ChooseOtherCovenant", CommandOrigin::Program);
}

// Needs a client game, and AgreementType, TradeSide and OtherCovenant set beforehand; a variable
// system that is absent makes all three read as 0.
void addAgreementToOffer(const Array<String>&)
{
    const int value = agreementValue(userInt("AgreementType"), userInt("OtherCovenant"));
    GameClient::instance()->addTradeItem(userInt("TradeSide"), int(TradeType::Agreement), value);
}

void addTradeRouteToOffer(const Array<String>& args)
{
    const int size = args.empty() ? 0 : args[0].toInt();
    GameClient::instance()->addTradeItem(sideBoth, int(TradeType::TradeRoute), size);
}

void addAdventureToOffer(const Array<String>&)
{
    GameClient::instance()->addTradeItem(sideBoth, int(TradeType::Adventure), 0);
}

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid.
const Array<Provider>& providers()
{
    static const Array<Provider> table = {
        {"getTradePlayerTreaties", agreements<0>},
        {"getTradeOtherTreaties", agreements<1>},
        {"getCovenantsForAgreement", covenantsForAgreement},
        {"getCurrentTreaties", currentTreaties},
    };
    return table;
}

}  // namespace diplomacy_client
