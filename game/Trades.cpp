/*
 * Settles offers, held as lists of lines with a type, a value and a side, between two players or
 * two covenants. Side 0 is given by the first party; when the giver is chosen, any other side
 * counts as the second's. For players, executePlayerTrade does it all in one call: it nets the
 * amounts, asks canPlayersAfford and then moves gold and items. For covenants, canCovenantsAfford
 * and executeCovenantTrade are separate calls, and the second tells both sides, the other
 * covenants and the quests before it moves goods and sets treaties. Items are named by a packed
 * group and slot, not by pointer.
 */
#include "game/Trades.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "covenants/PlayerCovenant.h"
#include "covenants/TradeOffer.h"
#include "entities/Player.h"
#include "foundation/LogSystem.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/ItemBase.h"
#include "items/ItemGround.h"
#include "quests/Quest.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"

namespace {

// What trades call crystals sits in the covenant's Money stat; the number is handed to
// subtractStat as an int.
constexpr int crystalsStat = int(CovenantStat::Money);

// A place a player gives from: its own groups, never the ones that show
// other containers or a partner's bags.
bool isOwnGroup(int group)
{
    // The group comes out of a number in the offer, so its range is tested before it is used to
    // look anything up. Loot and LootBag8, the ends of the excluded run, are excluded themselves.
    return group >= 0 && group < inventoryGroupIndexCount &&
           !(group >= int(InventoryGroupIndex::Loot) && group <= int(InventoryGroupIndex::LootBag8));
}

// Adds up the lines of one type from one half of the offer: side 0 when sideZero is true, all
// other sides when it is false. The sum has 64 bits because several 32-bit values together can
// overflow an int: two lines of 2000000000 make 4000000000.
int64_t sumOf(const Array<TradeItem>& items, TradeType type, bool sideZero)
{
    int64_t sum = 0;
    for (const TradeItem& item : items)
        if (item.type == type && (item.side == 0) == sideZero)
            sum += item.value;
    return sum;
}

// An agreement of both sides about a third covenant X (its index in the high
// 16 bits, the treaty in the low 16).
void applyAgreement(ServerContext& server, const TradeItem& item, Covenant* giver, Covenant* a, Covenant* b)
{
    // The unsigned cast keeps an index with its top bit set from being shifted into a negative
    // number. A value of 0x00030001, for example, names covenant 3 and treaty number 1. An index
    // that yields no covenant makes the line do nothing.
    Covenant* x = server.covenants.get(int(uint32_t(item.value) >> 16));
    if (!x)
        return;
    // War and Raid involve both sides of the deal, while the other three cases concern the giver
    // alone. A treaty number without a case has no effect.
    switch (CovenantTreaty(item.value & 0xffff)) {
    case CovenantTreaty::War:
        // The relation is lowered to the war maximum but not raised to it: with a maximum of -20,
        // a relation of 35 becomes -20 and one of -60 stays. A side without a definition keeps its
        // relation and still gets the war treaty below.
        for (Covenant* side : {a, b})
            if (side->definition && side->getRelation(x->index) > side->definition->AgreementWarMaxRelation)
                side->setRelation(x->index, side->definition->AgreementWarMaxRelation);
        server.diplomacy.setTreaty(a->index, x->index, CovenantTreaty::War, false);
        server.diplomacy.setTreaty(b->index, x->index, CovenantTreaty::War, false);
        break;
    case CovenantTreaty::Raid:
        a->joinRaid(b, x);
        b->joinRaid(a, x);
        break;
    case CovenantTreaty::Peace:
        // The mirror of the war case: a relation below the minimum is raised to it and a higher
        // one is left alone. No treaty is set here; X is sent an offer of peace by the giver
        // instead.
        if (giver->definition && giver->getRelation(x->index) < giver->definition->AgreementPeaceMinRelation)
            giver->setRelation(x->index, giver->definition->AgreementPeaceMinRelation);
        {
            TradeOffer peace;
            peace.addToOffer(TradeType::PeaceTreaty, 2, 0);
            giver->sendOffer(x, peace);
        }
        break;
    case CovenantTreaty::BreakTreaty:
        // Peace serves as the state without a pact, so setting it overwrites whichever treaty
        // stood between the giver and X.
        server.diplomacy.setTreaty(giver->index, x->index, CovenantTreaty::Peace, false);
        break;
    case CovenantTreaty::BreakTradeRoute:
        server.diplomacy.setTradeRoute(giver->index, x->index, TradeRoute::None, false);
        break;
    default:
        break;
    }
}

}  // namespace

// An empty list passes too, since no line speaks against it.
bool Trades::isGoldAndItemsOnly(const Array<TradeItem>& items)
{
    for (const TradeItem& item : items)
        if (item.type != TradeType::Gold && item.type != TradeType::Item)
            return false;
    return true;
}

// Takes the smaller of the two totals off both sides, line after line. If side 0 gives gold in
// lines of 20 and 50 and the other side gives 30, m is 30: the 20 becomes 0 with 10 left to take,
// the 50 becomes 40 and the 30 becomes 0. Spent lines stay in the list with the value 0, so code
// that runs later has to accept zeros.
void Trades::netTradeAmounts(Array<TradeItem>& items)
{
    for (TradeType type : {TradeType::Influence, TradeType::Gold, TradeType::Crystals}) {
        const int64_t m = std::min(sumOf(items, type, true), sumOf(items, type, false));
        int64_t left[2] = {m, m};
        for (TradeItem& item : items) {
            if (item.type != type)
                continue;
            // Each half works off its own remainder, so the order in which the sides' lines are
            // mixed does not matter.
            int64_t& running = left[item.side == 0 ? 0 : 1];
            if (running > item.value) {
                running -= item.value;
                item.value = 0;
            } else {
                item.value = int32_t(item.value - running);
                running = 0;
            }
        }
    }
}

// Gold and crystals are judged by their sums after the loop, so two lines of 60 fail against a
// purse of 100 though each would pass alone. Items are judged line by line, and influence only has
// to be 0 or more here. A missing giver fails even with an empty offer.
bool Trades::isPlayerOfferHeld(const Array<TradeItem>& items, int side, Player* giver) const
{
    if (!giver)
        return false;
    InventoryBase* inventory = giver->getInventory();
    const bool sideZero = side == 0;
    // Holds the packed places already named; a second line for the same place fails, since one
    // item cannot be given twice.
    std::set<int32_t> places;
    for (const TradeItem& item : items) {
        if ((item.side == 0) != sideZero)
            continue;
        switch (item.type) {
        case TradeType::Gold:
            // Netting leaves lines of 0; a client never offers less than 1.
            if (item.value < 0)
                return false;
            break;
        case TradeType::Item: {
            int group = 0, slot = 0;
            unpackItemLocation(item.value, group, slot);
            if (!isOwnGroup(group) || !inventory || !inventory->getItem(group, slot) ||
                !places.insert(item.value).second)
                return false;
            // A bag with things in it would leave them behind.
            const int bag = InventoryBase::getBagGroup(group, slot);
            if (bag != InventoryBase::noGroup && inventory->countItems(bag) > 0)
                return false;
            break;
        }
        case TradeType::Influence:
        case TradeType::Crystals:
            if (item.value < 0)
                return false;
            break;
        default:
            // Kinds without an amount, such as the treaties, pass as long as their number lies
            // within the enum's range from Influence to Agreement.
            if (int(item.type) < int(TradeType::Influence) || int(item.type) > int(TradeType::Agreement))
                return false;
            break;
        }
    }
    if (sumOf(items, TradeType::Gold, sideZero) > int64_t(giver->getStat(CharacterStat::Money)))
        return false;
    // Crystals belong to the player's covenant.
    const Covenant* covenant = giver->getCovenant();
    // A player without a covenant counts as having 0 crystals, so a total above 0 fails and a
    // total of 0 still passes.
    const int crystals = covenant ? covenant->getStat(CovenantStat::Money) : 0;
    return sumOf(items, TradeType::Crystals, sideZero) <= int64_t(crystals);
}

// Needs two different players, because the sums below treat the purses as separate. Both offers
// must be held before the room in the purses is looked at.
bool Trades::canPlayersAfford(const Array<TradeItem>& items, Player* first, Player* second) const
{
    if (!first || !second || first == second)
        return false;
    if (!isPlayerOfferHeld(items, 0, first) || !isPlayerOfferHeld(items, 1, second))
        return false;
    // The purse that receives must hold it all: money past the cap would be lost.
    const int cap = GameRules::instance()->MaxMoney;
    // A cap below 1 means that purses have no limit.
    if (cap >= 1) {
        const int64_t toFirst = sumOf(items, TradeType::Gold, false);
        const int64_t toSecond = sumOf(items, TradeType::Gold, true);
        // What a player gives makes room for what it gets. With a cap of 1000, a purse of 950 that
        // gives 100 and gets 140 ends at 990 and passes; one that gives nothing and gets 100 would
        // reach 1050 and fails.
        if (first->getStat(CharacterStat::Money) - toSecond + toFirst > cap ||
            second->getStat(CharacterStat::Money) - toFirst + toSecond > cap)
            return false;
    }
    return true;
}

// The list is a copy, so netting leaves the caller's offer as it was. The check sees the netted
// lines: a player who gives 100 gold and gets 80 needs only 20 in the purse. It also comes before
// the first message, so neither player hears of a refused trade.
bool Trades::executePlayerTrade(Array<TradeItem> items, Player* first, Player* second)
{
    netTradeAmounts(items);
    if (!canPlayersAfford(items, first, second))
        return false;
    for (Player* player : {first, second}) {
        server.messages.sendMessage(player, "$$TradeExecuted$$", 2, true);
        server.messages.playSound("Sounds/gamblingSuccess.ogg", player->entityNumber, player->position, 0.0f, 100,
                                  nullptr);
    }
    // Every item leaves its giver before any arrives, so a place given up
    // on one side is free for what the other side sends.
    struct Moving {
        ItemBase* item;
        Player* giver;
        Player* receiver;
        int group, slot;
    };
    Array<Moving> moving;
    for (const TradeItem& item : items) {
        Player* giver = item.side == 0 ? first : second;
        Player* receiver = item.side == 0 ? second : first;
        if (item.type == TradeType::Gold && item.value > 0) {
            giver->stats.changeStat(int(CharacterStat::Money), -item.value);
            receiver->addMoney(item.value);
        } else if (item.type == TradeType::Item) {
            int group = 0, slot = 0;
            unpackItemLocation(item.value, group, slot);
            InventoryBase* inventory = giver->getInventory();
            if (ItemBase* held = inventory->getItem(group, slot)) {
                // From here until the second loop only the moving list knows the item, so each
                // entry must end up stored, on the ground or deleted. The old group and slot are
                // kept for the way back.
                inventory->removeItem(group, slot);
                moving.push_back({held, giver, receiver, group, slot});
            }
        }
    }
    for (const Moving& move : moving) {
        // A result of 1 is taken as no room; after any other result the item counts as stored.
        if (move.receiver->addItemToInventory(move.item, int(InventoryGroupIndex::Bag1), true) != 1)
            continue;
        // No room: it lies at the receiver's feet, kept for the receiver.
        if (ItemGround* ground = ItemGround::create(move.receiver->position, move.item, false, true, true, false)) {
            ground->setSpecificPlayer(move.receiver);
            server.messages.sendMessage(move.receiver, "$$TradeItemDropped$$", 2, true);
            continue;
        }
        // Nowhere to lie either: it goes back to its giver rather than vanish.
        InventoryBase* back = move.giver->getInventory();
        // The old place may have been filled by an item that arrived earlier in this loop; the
        // giver's bags are then tried before the item is given up.
        if (!back->getItem(move.group, move.slot))
            back->setItem(move.group, move.slot, move.item);
        else if (move.giver->addItemToInventory(move.item, int(InventoryGroupIndex::Bag1), true) == 1) {
            logWarning("A traded item found no place at all and was lost\n");
            delete move.item;
        }
    }
    // Called after the last item has settled, so that neither player is told of a half-finished
    // exchange.
    first->inventoryChanged();
    second->inventoryChanged();
    return true;
}

// ---------------------------------------------------------------- covenants

bool Trades::canCovenantsAfford(const Array<TradeItem>& items, Covenant* first, Covenant* second) const
{
    if (!first || !second)
        return false;
    for (const TradeItem& item : items) {
        // A line no offer may hold makes one that cannot be delivered.
        const int type = int(item.type);
        // Sides 0, 1 and 2 are accepted, and both 1 and 2 take the second covenant as giver.
        if (item.side < 0 || item.side > 2 || type < int(TradeType::Influence) || type > int(TradeType::Agreement))
            return false;
        Covenant* giver = item.side == 0 ? first : second;
        switch (item.type) {
        case TradeType::Gold:
            // Amounts are looked up where executeCovenantTrade takes them from: gold from the
            // leader, influence from the covenant's influence total and crystals from its Money
            // stat.
            if (item.value < 0 || giver->getLeaderGold() < item.value)
                return false;
            break;
        case TradeType::Influence:
            if (item.value < 0 || giver->influence.getTotal() < item.value)
                return false;
            break;
        case TradeType::Crystals:
            if (item.value < 0 || giver->getStat(CovenantStat::Money) < item.value)
                return false;
            break;
        case TradeType::Item: {
            int group = 0, slot = 0;
            unpackItemLocation(item.value, group, slot);
            if (!giver->getTradeItem(group, slot))
                return false;
            break;
        }
        default:
            break;
        }
    }
    // Gold goes to the receiving leader's purse: without a leader, or past
    // the purse's cap, it would be lost.
    const int64_t net = sumOf(items, TradeType::Gold, true) - sumOf(items, TradeType::Gold, false);
    // A positive net flows to the second covenant, a negative one to the first. If the first gives
    // 100 and the second 30, the net is 70, and the second's leader must exist and have room for
    // 70 more. With a net of 0 no leader is needed here.
    if (net != 0) {
        Sentient* purse = (net > 0 ? second : first)->getLeader();
        const int cap = GameRules::instance()->MaxMoney;
        if (!purse || (cap >= 1 && int64_t(purse->getStat(CharacterStat::Money)) + std::abs(net) > cap))
            return false;
    }
    return true;
}

void Trades::executeCovenantTrade(Array<TradeItem> items, Covenant* first, Covenant* second)
{
    // This method does not ask canCovenantsAfford, so what the givers hold has to be checked
    // before the call.
    if (!first || !second || first == second || first->destroyed || second->destroyed)
        return;
    netTradeAmounts(items);
    // Both sides weigh what they agreed to and every other covenant hears of it.
    TradeOffer deal;
    // The netted lines move into the deal, so everything below must read deal.items and no longer
    // the parameter.
    deal.items = std::move(items);
    // The number tells each covenant which side of the deal is its own. Both are called before any
    // goods move, so they weigh the deal against their holdings from before it.
    first->dealConcluded(deal, 0, second);
    second->dealConcluded(deal, 1, first);
    // Most bystanders are at war with neither side: a look at their sets,
    // asked first, spares them the call.
    const TradeOfferKind kind = deal.kind;
    const uint32_t firstBit = CovenantBase::covenantBit(first->index);
    const uint32_t secondBit = CovenantBase::covenantBit(second->index);
    for (int i = 0; i < server.covenants.count(); ++i)
        if (Covenant* other = server.covenants.get(i); other && other->mayHearDeal(kind, firstBit, secondBit) &&
                                                       !other->destroyed && other != first && other != second)
            other->dealBetweenOthers(deal, first, second);
    // The quests also hear of the trade before goods and treaties change, and are handed the first
    // covenant only.
    for (int i = 0; i < server.questBoard.slots().count(); ++i)
        if (Quest* quest = server.questBoard.getQuest(i))
            quest->onCovenantTrade(first);
    for (const TradeItem& item : deal.items) {
        Covenant* giver = item.side == 0 ? first : second;
        Covenant* receiver = item.side == 0 ? second : first;
        switch (item.type) {
        case TradeType::Influence:
            if (item.value > 0)
                giver->influence.transferTo(receiver->influence, item.value);
            break;
        case TradeType::PeaceTreaty:
            // A pact binds both covenants alike, so the line's side and value play no part in this
            // case and the three that follow.
            server.diplomacy.setTreaty(second->index, first->index, CovenantTreaty::Peace, false);
            break;
        case TradeType::NonAggressionPact:
            server.diplomacy.setTreaty(second->index, first->index, CovenantTreaty::NonAggressionPact, false);
            break;
        case TradeType::MutualProtectionPact:
            server.diplomacy.setTreaty(second->index, first->index, CovenantTreaty::MutualProtectionPact, false);
            break;
        case TradeType::Alliance:
            server.diplomacy.setTreaty(second->index, first->index, CovenantTreaty::Alliance, false);
            break;
        case TradeType::Gold:
            if (item.value > 0) {
                giver->takeLeaderGold(item.value);
                receiver->addLeaderGold(item.value);
            }
            break;
        case TradeType::Crystals:
            if (item.value > 0) {
                giver->stats.subtractStat(crystalsStat, item.value, 0);
                receiver->addMoney(item.value);
            }
            break;
        case TradeType::TradeRoute:
            // The value is a plain number about to be cast to the enum, so anything outside None
            // to Huge is dropped. None is allowed, which lets a deal end a route.
            if (item.value >= int(TradeRoute::None) && item.value <= int(TradeRoute::Huge))
                server.diplomacy.setTradeRoute(first->index, second->index, TradeRoute(item.value), false);
            break;
        case TradeType::Adventure:
            first->startSharedAdventure(second);
            break;
        case TradeType::Agreement:
            applyAgreement(server, item, giver, first, second);
            break;
        case TradeType::Item: {
            // The item leaves the giver's hands before the receiver stores it,
            // so no two places hold it; what the receiver cannot store it sells.
            int group = 0, slot = 0;
            unpackItemLocation(item.value, group, slot);
            ItemBase* goods = giver->getTradeItem(group, slot);
            auto* givingTown = dynamic_cast<ActorCovenant*>(giver);
            // A line whose item is gone, or whose giver is neither player controlled nor an
            // ActorCovenant, is passed over before anything is removed.
            if (!goods || (!giver->playerControlled() && !givingTown))
                break;
            // After the test above, a giver that is no ActorCovenant must be player controlled,
            // and the static_cast relies on that.
            if (givingTown)
                givingTown->removeTradeItem(group, slot);
            else
                static_cast<PlayerCovenant*>(giver)->removeTradeItem(group, slot);
            // Nobody holds the goods at this point. A computer-run receiver that answers false has
            // not taken them, so they are deleted here.
            if (receiver->playerControlled())
                static_cast<PlayerCovenant*>(receiver)->addItem(goods);
            else if (!receiver->addItem(goods))
                delete goods;
            break;
        }
        default:
            break;
        }
    }
}
