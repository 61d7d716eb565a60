/*
 * Lets the player build a trade with the selected covenant entry by entry and shows both sides of
 * it as menu lists. A list provider fills each Info with a text and a command line, and that line
 * names one of the verbs, which change tradeItems in the GameClient. Adding an entry, removing one
 * or clearing the player's side sends the whole trade out again to be rated. Amounts take two
 * steps: a choose verb stores the side in the user variable TradeSide and opens a menu, and the
 * matching add verb reads side and amount back.
 */
#include "client/TradeClient.h"

#include <limits>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "items/ItemDescription.h"
#include "items/Money.h"
#include "rules/GameRules.h"

namespace {

constexpr int sidePlayer = 0;
constexpr int sideOther = 1;
// An entry with this side belongs to both parties: appendOfferEntries shows it in the list of
// either side, while clearTradeOurSide and setPartnerTradeItems leave it in place.
constexpr int sideBoth = 2;
using trade_client::offerKindRate;
constexpr int responseOfferBlank = int(CovenantResponse::OfferBlank);
// The four bags the player gives from, and the group that shows the partner's.
constexpr int firstBagGroup = 2;
constexpr int lastBagGroup = 5;
constexpr int partnerGroup = 15;
// An item of the partner's side names its place in the partner's groups.
constexpr int partnerGroupOffset = 14;

GameClient* game()
{
    return GameClient::instance();
}

PlayerCovenantClient* ownCovenant()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getPlayerCovenant() : nullptr;
}

// A missing argument counts as 0, so addToOffer without arguments means side 0, the player's own,
// and type 0.
int intArg(const Array<String>& args, int index)
{
    return index < args.count() ? args[size_t(index)].toInt() : 0;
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

// Menu lines are the program's own.
void runMenuLine(const String& line)
{
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeCommand(line, CommandOrigin::Program);
}

String numberText(int value)
{
    return LocSystem::formatNumber(value);
}

String pluralEnding(int count)
{
    const LocSystem* loc = LocSystem::instance();
    return loc ? loc->getPluralEnding(count) : String();
}

Info influenceEntry(int amount)
{
    Info entry;
    entry.text = formatString("%s $$Influence$$", numberText(amount).c_str());
    return entry;
}

Info crystalsEntry(int amount)
{
    Info entry;
    entry.text = formatString("%s $$Crystal$$%s", numberText(amount).c_str(), pluralEnding(amount).c_str());
    return entry;
}

Info moneyEntry(int amount)
{
    Info entry;
    entry.text = formatMoney(amount, false);
    return entry;
}

// The item as a trade list shows it, for the local player.
void describeItem(const PlayerClient& player, const ItemBase& item, bool withCount, Info& entry)
{
    entry.text = item.getDisplayName(true);
    if (withCount && item.maxStack > 1)
        entry.text.appendFormat(" (%d)", item.count);
    ItemDescriptionFlags flags;
    appendItemDescription(item, player, nullptr, flags, entry.description);
    player.getItemComparisonText(&item, flags, entry.compareText);
}

// Turns a packed agreement into a sentence about the covenant it names. An empty result means the
// kind has no sentence, and offerEntry then leaves the item out of the list.
String agreementText(int32_t value)
{
    // The low 16 bits hold the treaty kind and the high 16 bits the covenant: 0x00030001 splits
    // into kind 1 and covenant 3. Going through uint32_t keeps the shift free of sign bits, so a
    // negative value still gives a covenant index from 0 to 65535.
    const int kind = int(uint32_t(value) & 0xffffu);
    const int covenant = int(uint32_t(value) >> 16);
    const char* key = nullptr;
    switch (CovenantTreaty(kind)) {
    case CovenantTreaty::Peace:
        key = "$$MakePeaceWith$$ %s";
        break;
    case CovenantTreaty::War:
        key = "$$DeclareWarOn$$ %s";
        break;
    case CovenantTreaty::Raid:
        key = "$$Raid$$ %s";
        break;
    case CovenantTreaty::BreakTreaty:
        key = "$$BreakTreatyWith$$ %s";
        break;
    case CovenantTreaty::BreakTradeRoute:
        key = "$$BreakTradeRouteWith$$ %s";
        break;
    default:
        return String();
    }
    GameClient* client = game();
    const CovenantClient* named = client ? client->getCovenant(covenant, false) : nullptr;
    const GameRules* rules = GameRules::instance();
    const String name = named ? (rules ? rules->getCovenantNameText(named) : named->name) : String();
    return formatString(key, name.c_str());
}

// The entry of one item of a trade; false when it has none (an item the
// local player cannot see, a kind no menu offers).
bool offerEntry(const ClientTradeItem& item, Info& entry)
{
    switch (TradeType(item.type)) {
    case TradeType::Influence:
        entry = influenceEntry(item.value);
        return true;
    case TradeType::PeaceTreaty:
    case TradeType::NonAggressionPact:
    case TradeType::MutualProtectionPact:
    case TradeType::Alliance: {
        // Trade types 2..5 name the treaties Peace, NonAggressionPact, MutualProtectionPact, Alliance.
        static constexpr CovenantTreaty treaties[] = {CovenantTreaty::Peace, CovenantTreaty::NonAggressionPact,
                                                      CovenantTreaty::MutualProtectionPact, CovenantTreaty::Alliance};
        // The case labels keep the index within 0 to 3: an Alliance, type 5, less PeaceTreaty,
        // type 2, picks the last element. The table depends on these four types staying
        // consecutive and in this order.
        GameClient::getTreatyInfo(treaties[item.type - int(TradeType::PeaceTreaty)], entry);
        return true;
    }
    case TradeType::Gold:
        entry = moneyEntry(item.value);
        return true;
    case TradeType::Item: {
        const PlayerClient* player = localPlayer();
        if (!player)
            return false;
        int group = 0, slot = 0;
        unpackItemLocation(item.value, group, slot);
        if (item.side == sideOther)
            group += partnerGroupOffset;
        const InventoryBase* inventory = player->getInventory();
        const ItemBase* found = inventory ? inventory->getItem(group, slot) : nullptr;
        if (!found)
            return false;
        describeItem(*player, *found, true, entry);
        return true;
    }
    case TradeType::Crystals:
        entry = crystalsEntry(item.value);
        return true;
    case TradeType::TradeRoute:
        GameClient::getTradeRouteInfo(item.value, entry);
        return true;
    case TradeType::Adventure:
        entry.text = "$$SharedAdventureTitle$$";
        entry.description = "$$SharedAdventureDesc$$";
        return true;
    case TradeType::Agreement:
        entry.text = agreementText(item.value);
        return !entry.text.empty();
    }
    return false;
}

// Which amounts a menu may add, with what a side holds and the refusal.
struct AmountKind {
    TradeType type;
    int (GameClient::*held)(int side);
    const char* refusal;
};

void addAmount(const AmountKind& kind, int64_t amount)
{
    GameClient* client = game();
    // Set by chooseAmount when the menu was opened, so a choose verb has to run before the add
    // verb for the side to be right.
    const int side = userInt("TradeSide");
    // The whole amount is compared, not its sum with an earlier one, because addTradeItem replaces
    // the earlier amount of that kind: a side holding 500 may go from 300 to 400.
    if (amount > (client->*kind.held)(side)) {
        client->showCenterMessage(kind.refusal, false);
        return;
    }
    // The test above already keeps the amount within an int at the upper end, so the lower end is
    // what remains to be tested before narrowing.
    if (amount < std::numeric_limits<int32_t>::min()) {
        logPrint("Refused a trade amount of %lld\n", static_cast<long long>(amount));
        return;
    }
    client->addTradeItem(side, int(kind.type), int32_t(amount));
}

// The side has to outlive this command, since the add verb runs later as a command of its own; the
// user variable carries it across.
void chooseAmount(const Array<String>& args, const char* menu)
{
    setUserVar("TradeSide", args.empty() ? String() : args[0]);
    runMenuLine(formatString("showMenu %s", menu));
}

// ---- providers

int sideMoney(int side)
{
    return game() ? game()->getTradeMoney(side) : 0;
}
int sideInfluence(int side)
{
    return game() ? game()->getTradeInfluence(side) : 0;
}
int sideCrystals(int side)
{
    return game() ? game()->getTradeCrystals(side) : 0;
}

void appendGold(int side, Array<Info>& list)
{
    Info entry = moneyEntry(sideMoney(side));
    entry.value = formatString("ChooseGoldAmount %d", side);
    list.push_back(entry);
}

void appendInfluence(int side, Array<Info>& list)
{
    Info entry = influenceEntry(sideInfluence(side));
    entry.value = formatString("ChooseInfluenceAmount %d", side);
    list.push_back(entry);
}

void appendCrystals(int side, Array<Info>& list)
{
    Info entry = crystalsEntry(sideCrystals(side));
    entry.value = formatString("ChooseCrystalsAmount %d", side);
    list.push_back(entry);
}

// The side is a template argument so that each side gives a function taking nothing but the list,
// the shape the provider table needs.
template <int side>
void gold(Array<Info>& list)
{
    appendGold(side, list);
}

template <int side>
void influence(Array<Info>& list)
{
    appendInfluence(side, list);
}

template <int side>
void crystals(Array<Info>& list)
{
    appendCrystals(side, list);
}

// Coins are left out in spite of the name; allMoney is the list that has them.
template <int side>
void moneyInfluence(Array<Info>& list)
{
    appendInfluence(side, list);
    appendCrystals(side, list);
}

template <int side>
void allMoney(Array<Info>& list)
{
    appendGold(side, list);
    appendInfluence(side, list);
    appendCrystals(side, list);
}

// The items of one group a side may still give.
void appendGroupItems(int group, int side, bool withCount, Array<Info>& list)
{
    PlayerClient* player = localPlayer();
    const InventoryBase* inventory = player ? player->getInventory() : nullptr;
    GameClient* client = game();
    if (!inventory || !client)
        return;
    for (int slot = 0; slot < inventory->getNumSlots(group); ++slot) {
        const ItemBase* item = inventory->getItem(group, slot);
        // The packed place identifies the item in the trade, so the same number serves the test
        // and the command; once offered, the item drops out of this list.
        const int32_t place = packItemLocation(group, slot);
        if (!item || !item->canDrop() || client->isInOffer(side, int(TradeType::Item), place))
            continue;
        Info entry;
        describeItem(*player, *item, withCount, entry);
        entry.value = formatString("addItemToOffer %d %d", side, place);
        list.push_back(entry);
    }
}

void playerItems(Array<Info>& list)
{
    for (int group = firstBagGroup; group <= lastBagGroup; ++group)
        appendGroupItems(group, sidePlayer, true, list);
}

void otherItems(Array<Info>& list)
{
    appendGroupItems(partnerGroup, sideOther, false, list);
}

template <int side>
void offer(Array<Info>& list)
{
    if (game())
        trade_client::appendOfferEntries(game()->getTradeItems(), side, list);
}

// A pending offer is seen from the covenant that made it: its side 0 is what
// that covenant gives, the other side of the player's screen.
template <int side>
void incomingOffer(Array<Info>& list)
{
    GameClient* client = game();
    PlayerCovenantClient* own = ownCovenant();
    if (!client || !own || !client->getSelectedCovenantReplica())
        return;
    trade_client::appendOfferEntries(own->getIncomingOffer(client->getSelectedCovenant()).items, side, list);
}

}  // namespace

// ---------------------------------------------------------------- the current trade

void GameClient::addTradeItem(int side, int type, int value)
{
    const TradeType kind = TradeType(type);
    // Amounts are replaced, not added up: 500 gold followed by 200 gold leaves 200. Items and
    // treaties skip this and are simply appended, so several of them can stand side by side.
    if (kind == TradeType::Influence || kind == TradeType::Gold || kind == TradeType::Crystals) {
        for (auto it = tradeItems.begin(); it != tradeItems.end(); ++it) {
            if (it->type == type && it->side == side) {
                tradeItems.erase(it);
                break;
            }
        }
    }
    tradeItems.push_back(ClientTradeItem{side, type, value});
    sendOffer(offerKindRate);
}

// Writes the full trade, not the change, as one request: the kind, the covenant, then three
// numbers for each item up to the end of the line. A single peace treaty on both sides, rated by
// covenant 3, reads "offer 4 3 2 2 0".
void GameClient::sendOffer(int kind)
{
    String line = formatString("offer %d %d", kind, selectedCovenant);
    for (const ClientTradeItem& item : tradeItems)
        line.appendFormat(" %d %d %d", item.side, item.type, item.value);
    queueRequest(line);
}

// A value of -1 stands for any value, so a caller can ask whether a kind is present at all; an
// entry that itself holds -1 cannot be singled out.
bool GameClient::isInOffer(int side, int type, int value) const
{
    for (const ClientTradeItem& item : tradeItems)
        if (item.side == side && item.type == type && (value == -1 || item.value == value))
            return true;
    return false;
}

// The influence and crystals getters take the covenant with the highest index as the player's own.
CovenantClient* GameClient::getLastCovenant()
{
    return getCovenant(covenantCount - 1, false);
}

CovenantClient* GameClient::getSelectedCovenantReplica()
{
    return selectedCovenant < covenantCount ? getCovenant(selectedCovenant, false) : nullptr;
}

// Coins come from a different place for each side: the player's own from the character's
// statistic, the partner's from leaderMoney of the selected covenant.
int GameClient::getTradeMoney(int side)
{
    if (side == sidePlayer) {
        PlayerClient* player = localPlayer();
        return player ? player->getStat(CharacterStat::Money) : 0;
    }
    const CovenantClient* covenant = getSelectedCovenantReplica();
    return covenant ? covenant->leaderMoney : 0;
}

int GameClient::getTradeInfluence(int side)
{
    const CovenantClient* covenant = side == sidePlayer ? getLastCovenant() : getSelectedCovenantReplica();
    return covenant ? covenant->getStat(CovenantStat::AbsoluteInfluence) : 0;
}

int GameClient::getTradeCrystals(int side)
{
    // Crystals are kept in the covenant statistic the server also counts them in.
    const CovenantClient* covenant = side == sidePlayer ? getLastCovenant() : getSelectedCovenantReplica();
    // CovenantStat::Money counts crystals here, not the coins that getTradeMoney reports.
    return covenant ? covenant->getStat(CovenantStat::Money) : 0;
}

bool GameClient::removeTradeItem(int index)
{
    // The range tests come first so that the element is read with a valid index. The partner's
    // entries cannot be removed, but those of both sides can.
    if (index < 0 || index >= tradeItems.count() || tradeItems[size_t(index)].side == sideOther)
        return false;
    tradeItems.erase(tradeItems.begin() + index);
    sendOffer(offerKindRate);
    showDiplomacyText(responseOfferBlank, selectedCovenant);
    return true;
}

// Entries shared by both sides stay, as do the partner's; what is left is sent for a new rating.
void GameClient::clearTradeOurSide()
{
    std::erase_if(tradeItems, [](const ClientTradeItem& item) { return item.side == sidePlayer; });
    sendOffer(offerKindRate);
}

// Replaces the partner's half and keeps the rest. The incoming side numbers are ignored and set to
// the partner's, and the new entries go to the end of the list. Nothing is sent from here, in
// contrast to the player's own changes.
void GameClient::setPartnerTradeItems(const Array<ClientTradeItem>& items)
{
    std::erase_if(tradeItems, [](const ClientTradeItem& item) { return item.side == sideOther; });
    for (const ClientTradeItem& item : items)
        tradeItems.push_back(ClientTradeItem{sideOther, item.type, item.value});
}

// ---------------------------------------------------------------- the screen

namespace trade_client {

// Works in 64 bits so that large coin counts are tested before narrowing. 2 gold, 5 silver and 7
// copper make 20000 + 500 + 7 = 20507; the most that fits is 214748 gold, 36 silver and 47 copper.
// On failure amount is left as it was.
bool moneyAmount(int64_t gold, int64_t silver, int64_t copper, int32_t& amount)
{
    const int64_t total = gold * 10000 + silver * 100 + copper;
    if (total < std::numeric_limits<int32_t>::min() || total > std::numeric_limits<int32_t>::max())
        return false;
    amount = int32_t(total);
    return true;
}

void appendOfferEntries(const Array<ClientTradeItem>& items, int side, Array<Info>& list)
{
    // The index counts skipped items as well, since removeTradeItem works on the full trade: with
    // sides 1, 0, 0 the player's list gets removeFromOffer 1 and removeFromOffer 2.
    for (int i = 0; i < items.count(); ++i) {
        const ClientTradeItem& item = items[size_t(i)];
        if (item.side != side && item.side != sideBoth)
            continue;
        Info entry;
        if (!offerEntry(item, entry))
            continue;
        entry.value = formatString("removeFromOffer %d", i);
        list.push_back(entry);
    }
}

void chooseGoldAmount(const Array<String>& args)
{
    chooseAmount(args, "ChooseGoldAmount");
}
void chooseInfluenceAmount(const Array<String>& args)
{
    chooseAmount(args, "ChooseInfluenceAmount");
}
void chooseCrystalsAmount(const Array<String>& args)
{
    chooseAmount(args, "ChooseCrystalsAmount");
}

void addGoldToOffer(const Array<String>&)
{
    int32_t amount = 0;
    // An amount past 32 bits is more than any side holds.
    if (!moneyAmount(userInt("GoldAmount"), userInt("SilverAmount"), userInt("CopperAmount"), amount)) {
        game()->showCenterMessage("$$NotEnoughMoney$$", false);
        return;
    }
    addAmount({TradeType::Gold, &GameClient::getTradeMoney, "$$NotEnoughMoney$$"}, amount);
}

void addInfluenceToOffer(const Array<String>&)
{
    addAmount({TradeType::Influence, &GameClient::getTradeInfluence, "$$NotEnoughInfluence$$"},
              userInt("InfluenceAmount"));
}

void addCrystalsToOffer(const Array<String>&)
{
    addAmount({TradeType::Crystals, &GameClient::getTradeCrystals, "$$NotEnoughCrystals$$"}, userInt("CrystalsAmount"));
}

void addItemToOffer(const Array<String>& args)
{
    game()->addTradeItem(intArg(args, 0), int(TradeType::Item), intArg(args, 1));
}

// For kinds that need no value of their own, such as the treaties; the value is stored as 0.
void addToOffer(const Array<String>& args)
{
    game()->addTradeItem(intArg(args, 0), intArg(args, 1), 0);
}

void removeFromOffer(const Array<String>& args)
{
    game()->removeTradeItem(intArg(args, 0));
}

void clearOffer(const Array<String>&)
{
    GameClient* client = game();
    client->clearTradeItems();
    client->showDiplomacyText(responseOfferBlank, client->getSelectedCovenant());
}

void clearTradeOurSide(const Array<String>&)
{
    game()->clearTradeOurSide();
}

const Array<Provider>& providers()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The two incoming rows cross over: side 0 of a pending offer is what its maker gives,
    // so it fills the Other list.
    static const Array<Provider> table = {
        {"getTradePlayerGold", gold<sidePlayer>},
        {"getTradeOtherGold", gold<sideOther>},
        {"getTradePlayerInfluence", influence<sidePlayer>},
        {"getTradeOtherInfluence", influence<sideOther>},
        {"getTradePlayerCrystals", crystals<sidePlayer>},
        {"getTradeOtherCrystals", crystals<sideOther>},
        {"getTradePlayerMoneyInfluence", moneyInfluence<sidePlayer>},
        {"getTradeOtherMoneyInfluence", moneyInfluence<sideOther>},
        {"getTradePlayerAllMoney", allMoney<sidePlayer>},
        {"getTradeOtherAllMoney", allMoney<sideOther>},
        {"getTradePlayerItems", playerItems},
        {"getTradeOtherItems", otherItems},
        {"getTradePlayerOffer", offer<sidePlayer>},
        {"getTradeOtherOffer", offer<sideOther>},
        {"getIncomingTradeOtherOffer", incomingOffer<0>},
        {"getIncomingTradePlayerOffer", incomingOffer<1>},
    };
    return table;
}

}  // namespace trade_client
