// Offers between covenants: the pending offer every covenant keeps per other
// covenant, and how a computer covenant answers, completes, proposes,
// resends and withdraws offers and how concluded or cancelled deals move its
// relations.

#include <algorithm>
#include <bit>
#include <cmath>

#include "covenants/CovenantMind.h"
#include "entities/Sentient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"

namespace {

ServerContext* server()
{
    // Null while no server runs, so callers test it before use.
    return ServerContext::running();
}

bool isWarOrRaid(CovenantTreaty treaty)
{
    return treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid;
}

// The pact one step above the treaty; None above an alliance or outside the ladder.
CovenantTreaty nextPact(CovenantTreaty treaty)
{
    switch (treaty) {
    case CovenantTreaty::Peace:
        return CovenantTreaty::NonAggressionPact;
    case CovenantTreaty::NonAggressionPact:
        return CovenantTreaty::MutualProtectionPact;
    case CovenantTreaty::MutualProtectionPact:
        return CovenantTreaty::Alliance;
    default:
        return CovenantTreaty::None;
    }
}

TradeType treatyLine(CovenantTreaty treaty)
{
    switch (treaty) {
    case CovenantTreaty::NonAggressionPact:
        return TradeType::NonAggressionPact;
    case CovenantTreaty::MutualProtectionPact:
        return TradeType::MutualProtectionPact;
    case CovenantTreaty::Alliance:
        return TradeType::Alliance;
    default:
        return TradeType::PeaceTreaty;
    }
}

bool chance(float p)
{
    // The comparison is strict, so a p of 0 or less cannot succeed.
    return p > Random::getFloat(1.0f);
}

float tradeAdditionPercent()
{
    Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntry("GameSystem") : nullptr;
    // Without a database or the entry the extra is 0, and items trade at their plain sale
    // percentage.
    return entry ? entry->getFloat("TradeAdditionPercent", 0.0f) : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- every covenant's pending offers

Covenant::PendingOffer* Covenant::pendingAt(int otherIndex)
{
    // The bounds check for the fixed array; callers treat null as no such partner.
    return otherIndex >= 0 && otherIndex < maxCovenants ? &pendingOffers[otherIndex] : nullptr;
}

// There is one slot for each partner, so a new offer silently replaces the one before it.
void Covenant::setPendingOffer(int otherIndex, const TradeOffer& offer, float timeout, int resends)
{
    PendingOffer* pending = pendingAt(otherIndex);
    if (!pending)
        return;
    pending->offer = offer;
    pending->timeout = timeout;
    pending->resends = resends;
    pending->timer.start(timeout);
}

void Covenant::clearPendingOffer(int otherIndex, bool notice)
{
    PendingOffer* pending = pendingAt(otherIndex);
    if (!pending)
        return;
    // Remembered before the emptying, so that the other side gets a notice only when there was
    // something to take back.
    const bool had = !pending->offer.isEmpty();
    // Emptied in place: the lines keep their room for the next offer.
    pending->offer.items.clear();
    pending->offer.kind = TradeOfferKind::Trade;
    pending->offer.goodsOnly = false;
    pending->offer.extra = 0;
    pending->timer.stop();
    pending->resends = 0;
    Covenant* other = server() ? server()->covenants.get(otherIndex) : nullptr;
    // An empty offer is the sign that the earlier one is gone. Computer covenants ignore it in
    // receiveOffer().
    if (notice && had && other && other != this)
        other->receiveOffer(this, TradeOffer());
}

bool Covenant::hasPendingOffer(int otherIndex) const
{
    return otherIndex >= 0 && otherIndex < maxCovenants && !pendingOffers[otherIndex].offer.isEmpty();
}

const TradeOffer* Covenant::getPendingOffer(int otherIndex) const
{
    // The pointer leads into the slot itself, so clearPendingOffer() empties what it shows. Read
    // what is needed before clearing.
    return hasPendingOffer(otherIndex) ? &pendingOffers[otherIndex].offer : nullptr;
}

void Covenant::sendOffer(Covenant* to, const TradeOffer& offer)
{
    if (!to || to == this || offer.isEmpty())
        return;
    // Recorded before delivery, because a computer covenant answers within receiveOffer() and
    // receiveResponse() then looks for this pending offer.
    setPendingOffer(to->index, offer, offerTimeout, offerResends);
    to->receiveOffer(this, offer);
}

// ---------------------------------------------------------------- answering

CovenantResponse ActorCovenant::judgeOffer(TradeOfferKind kind, float gain, float loss, bool& accepted)
{
    // An even deal is good enough.
    const bool good = gain >= loss;
    accepted = false;
    switch (kind) {
    case TradeOfferKind::Trade:
        accepted = good;
        return good ? CovenantResponse::TradeAccepted : CovenantResponse::TradeRejected;
    case TradeOfferKind::Gift:
        accepted = good;
        return good ? CovenantResponse::GiftAccepted : CovenantResponse::TradeRejected;
    case TradeOfferKind::Demand:
        accepted = good;
        return good ? CovenantResponse::DemandAccepted : CovenantResponse::DemandRejected;
    default:
        // The remaining kinds are only appraised, so accepted stays false even for a good one.
        // With a gain of 100, a loss of 110 is close and a loss of 130 is bad.
        if (good)
            return CovenantResponse::OfferGood;
        // In double: 1.2f is a shade above 1.2, which would make 120 close to 100.
        return double(loss) < double(gain) * 1.2 ? CovenantResponse::OfferClose : CovenantResponse::OfferBad;
    }
}

CovenantResponse ActorCovenant::answerOffer(Covenant* from, TradeOffer& offer, bool& accepted)
{
    accepted = false;
    ServerContext* g = server();
    if (!g || !from)
        return CovenantResponse::None;
    // Checked before anything is valued, since lines that cannot be paid make the rest pointless.
    if (!g->trades.canCovenantsAfford(offer.items, from, this))
        return int(offer.kind) > int(TradeOfferKind::Gift) ? CovenantResponse::OfferBad
                                                           : CovenantResponse::TradeRejected;
    if (offer.kind == TradeOfferKind::CounterOffer) {
        // Completed from this covenant's side, then handed back as the sender sees it.
        offer.flip();
        // The margin of 1.2 tilts the completion in this covenant's favour; proposals of its own
        // use 1.0.
        const CovenantResponse r = completeOffer(from, offer, 1.2f);
        offer.flip();
        return r;
    }
    float gain = 0.0f;
    float loss = 0.0f;
    // In an offer, side 0 is the sender, side 1 the receiver and side 2 both. This covenant
    // received it and so values side 1.
    valueTradeOffer(offer, from, 1, 0, gain, loss);
    if (!offer.goodsOnly && definition) {
        float theirGain = 0.0f;
        float theirLoss = 0.0f;
        // The sender's side of the same offer, by this covenant's own valuation.
        valueTradeOffer(offer, this, 0, 0, theirGain, theirLoss);
        float d = theirGain - theirLoss;
        // Only a surplus of the sender raises the bonus; a loss counts like an even trade. With a
        // base of 5, a gain of 50 against a loss of 20 gives 35, and the reverse gives 5. The
        // attitude's trade factor then scales it into the gain.
        d = d > 0.0f ? d + definition->RelationChangeEqualTrade : definition->RelationChangeEqualTrade;
        const AttitudeRecord& a = attitude(from->index);
        gain += d * a.tradeFactor;
        // The random part means the same demand may be met one time and refused the next.
        if (offer.kind == TradeOfferKind::Demand)
            gain += Random::getFloat(definition->BaseDemandValue * a.demandFactor);
    }
    return judgeOffer(offer.kind, gain, loss, accepted);
}

void ActorCovenant::receiveOffer(Covenant* from, const TradeOffer& offer)
{
    // Empty offers end here, which also stops the exchange of notices between two covenants.
    if (!from || from == this || offer.isEmpty() || destroyed)
        return;
    // While a player deals with this covenant, only a player's covenant is heard.
    if (ServerContext* g = ServerContext::running();
        g && g->diplomacy.isCovenantInUse(this) && !from->playerControlled())
        return;
    bool accepted = false;
    // Worked on as a copy, because answerOffer() flips a counter-offer and adds lines to it, while
    // the announcement below needs the offer as it was sent.
    TradeOffer reply = offer;
    const CovenantResponse response = answerOffer(from, reply, accepted);
    ++offersAnswered;
    // Refusing a demand changes this covenant's relation to the sender, and the sender is told the
    // same amount.
    if (!accepted && offer.kind == TradeOfferKind::Demand && definition) {
        const float amount = definition->getRelationChangeDemand(true);
        changeRelation(from->index, amount, false);
        from->relationChanged(index, amount);
    }
    from->receiveResponse(this, reply, accepted, response);
    // A counter-offer or an appraisal turns nothing down: only a refused offer is news.
    if (!accepted && server())
        server()->diplomacy.announcePeaceRejected(from, this, offer, offer.kind >= TradeOfferKind::CounterOffer);
}

void ActorCovenant::receiveResponse(Covenant* from, const TradeOffer& offer, bool accepted, CovenantResponse response)
{
    (void)response;
    if (!from)
        return;
    // Stands when the answer fits no pending offer, for instance because that offer was withdrawn
    // or replaced in the meantime.
    CovenantResponse confirmation = CovenantResponse::OfferExpired;
    const TradeOffer* pending = getPendingOffer(from->index);
    if (pending && pending->sameShape(offer)) {
        const bool demand = offer.kind == TradeOfferKind::Demand;
        // Cleared before the trade runs, so a stash change during the trade cannot find the offer
        // still pending and withdraw it. The pending pointer must not be read for its lines after
        // this.
        clearPendingOffer(from->index, false);
        if (accepted) {
            if (ServerContext* g = server())
                g->trades.executeCovenantTrade(offer.items, this, from);
        } else if (demand && definition) {
            // The one who made the demand also resents the refusal, on top of the change made by
            // the one refusing.
            const float amount = definition->getRelationChangeDemandRejected();
            changeRelation(from->index, amount, false);
            from->relationChanged(index, amount);
        }
        if (demand)
            confirmation = accepted ? CovenantResponse::DemandAcceptedConfirmation
                                    : CovenantResponse::DemandRejectedConfirmation;
        else
            confirmation = accepted ? CovenantResponse::TradeAcceptedConfirmation
                                    : CovenantResponse::TradeRejectedConfirmation;
    }
    from->receiveConfirmation(this, confirmation);
    // The offer was cleared above when it matched, so the clearing's own
    // notice would stay silent: the other side is told in any case, or a
    // player's page keeps showing an offer already answered.
    clearPendingOffer(from->index, false);
    from->receiveOffer(this, TradeOffer());
}

// ---------------------------------------------------------------- completing

int ActorCovenant::findStashItemWorth(int most)
{
    // Looks for the most valuable stash item that does not exceed the limit, or -1. With a limit
    // of 50 and items worth 20, 45 and 60, the 45 is taken.
    int best = -1;
    int bestValue = -1;
    for (int slot = 0; slot < stashSlots; ++slot) {
        ItemBase* item = inventory ? inventory->getItem(stashGroup, slot) : nullptr;
        if (!item)
            continue;
        // Rounded up just as completeOffer() does when it subtracts the item, so the remainder
        // there cannot fall below 0.
        const int value = int(std::ceil(getItemTradeValue(item, true)));
        if (value <= most && value > bestValue) {
            best = slot;
            bestValue = value;
        }
    }
    return best;
}

// Balances an offer in which this covenant is side 0 and the other is side 1. Both sides are
// valued, then whoever comes out ahead adds a payment: gold for pure goods, otherwise crystals
// and, if those fall short, influence. OfferGood means the offer is ready to send; other results
// say why no balance was reached.
CovenantResponse ActorCovenant::completeOffer(Covenant* other, TradeOffer& offer, float margin)
{
    if (offer.isEmpty())
        return CovenantResponse::OfferBlank;
    if (!other)
        return CovenantResponse::NoTradePossible;
    float g = 0.0f;
    float l = 0.0f;
    valueTradeOffer(offer, other, 0, 0, g, l);
    // Both branches work in this covenant's favour. With a margin of 1.5, a gain of 150 counts as
    // 100, so against a loss of 80 it owes 20 and not 70. A small gain can even become a claim:
    // 110 against 100 counts as about 73, and the other side has to pay.
    if (g >= l)
        g /= margin;
    else
        l *= margin;
    // Decided from the lines as they stand, before a payment is added.
    offer.goodsOnly = offer.allGoods();
    if (offer.goodsOnly) {
        if (l > g) {
            // Rounding favours this covenant too: a gap of 12.3 asks for 13 gold here, but is paid
            // with 12 in the branch below.
            const int n = int(std::ceil(l - g));
            if (other->getLeaderGold() < n)
                return CovenantResponse::NoTradePossible;
            offer.addToOffer(TradeType::Gold, 1, n);
        } else if (g > l) {
            int n = int(std::floor(g - l));
            // Short of gold, it adds the largest stash item that fits and pays the rest in gold.
            // Owing 100 with 40 gold in hand, an item worth 70 leaves 30 to pay. With only 20 gold
            // the deal fails.
            if (getLeaderGold() < n) {
                const int slot = findStashItemWorth(n);
                if (slot < 0)
                    return CovenantResponse::CantAfford;
                n -= int(std::ceil(getItemTradeValue(inventory->getItem(stashGroup, slot), true)));
                if (getLeaderGold() < n)
                    return CovenantResponse::CantAfford;
                offer.addToOffer(TradeType::Item, 0, packItemLocation(offerItemGroup, slot));
            }
            offer.addToOffer(TradeType::Gold, 0, n);
        } else {
            // For pure goods an exact balance leaves nothing to ask or pay and is turned down,
            // while a balanced offer with other lines passes as good below.
            return CovenantResponse::DontWant;
        }
        return CovenantResponse::OfferGood;
    }
    if (l > g) {
        const int h = int(std::ceil(l - g));
        // A negative result means that crystals alone will not cover the gap.
        const int n = findCrystalsFor(other, false, h, offer, 1);
        if (n >= 0) {
            offer.addToOffer(TradeType::Crystals, 1, n);
        } else {
            // At most three quarters of the other's crystals go in, and influence has to cover
            // what remains. From a store of 200 that is 150 crystals.
            const int m = int(std::floor(0.75 * double(other->getStat(CovenantStat::Money))));
            // The value received is rounded down, so the influence asked for covers the whole gap.
            const int rest = h - int(std::floor(valueCrystals(m, false)));
            const int k = findInfluenceFor(other, false, rest, offer, 1);
            if (k < 0)
                return CovenantResponse::NoTradePossible;
            offer.addToOffer(TradeType::Crystals, 1, m);
            offer.addToOffer(TradeType::Influence, 1, k);
        }
    } else if (g > l) {
        const int h = int(std::floor(g - l));
        const int n = findCrystalsFor(this, true, h, offer, 0);
        if (n >= 0) {
            offer.addToOffer(TradeType::Crystals, 0, n);
        } else {
            const int m = int(std::floor(0.75 * double(getStat(CovenantStat::Money))));
            // Paid crystals are measured by size whatever their sign, and rounded up so that the
            // rest in influence is not overpaid.
            const int rest = h - int(std::ceil(std::fabs(valueCrystals(m, true))));
            const int k = findInfluenceFor(this, true, rest, offer, 0);
            if (k < 0)
                return CovenantResponse::CantAfford;
            offer.addToOffer(TradeType::Crystals, 0, m);
            offer.addToOffer(TradeType::Influence, 0, k);
        }
    }
    return CovenantResponse::OfferGood;
}

// ---------------------------------------------------------------- pending offers

void ActorCovenant::updatePendingOffers(float seconds)
{
    ServerContext* g = server();
    if (!g)
        return;
    for (int i = 0; i < maxCovenants; ++i) {
        PendingOffer& pending = pendingOffers[i];
        if (pending.offer.isEmpty())
            continue;
        Covenant* other = g->covenants.get(i);
        // The timer stands still for a missing or destroyed partner, and its offer is neither
        // resent nor withdrawn here.
        if (!other || other->destroyed)
            continue;
        pending.timer.update(seconds);
        if (!pending.timer.isExpired())
            continue;
        // An offer with two resends is delivered three times, counting the first sending, and
        // withdrawn when the timer runs out after the third.
        if (pending.resends <= 0) {
            withdrawOffer(i, true);
            continue;
        }
        --pending.resends;
        pending.timer.start(pending.timeout);
        // The receiver may answer at once, and that empties the pending offer in place. The copy
        // keeps the lines intact while they are being read.
        const TradeOffer copy = pending.offer;
        other->receiveOffer(this, copy);
    }
}

void ActorCovenant::withdrawOffer(int otherIndex, bool expired)
{
    const TradeOffer* pending = getPendingOffer(otherIndex);
    if (!pending)
        return;
    if (definition) {
        // The kind is read before the clearing below resets it. An expired demand costs both
        // amounts, the one for a refusal and the one for being ignored.
        if (pending->kind == TradeOfferKind::Demand)
            changeRelation(otherIndex, definition->getRelationChangeDemandRejected(), false);
        if (expired)
            changeRelation(otherIndex, definition->getRelationChangeTradeIgnored(), false);
    }
    // Clears with a notice, so the other side also drops the offer, and then tells it of the
    // expiry.
    clearPendingOffer(otherIndex, true);
    if (Covenant* other = server() ? server()->covenants.get(otherIndex) : nullptr)
        other->offerExpired(this);
}

void ActorCovenant::withdrawOffersWithItem(int slot)
{
    for (int i = 0; i < maxCovenants; ++i) {
        const TradeOffer* pending = getPendingOffer(i);
        if (!pending)
            continue;
        bool names = false;
        for (const TradeItem& line : pending->items) {
            int group = 0;
            int itemSlot = 0;
            unpackItemLocation(line.value, group, itemSlot);
            // Only side 0 lines are this covenant's own items. The group is not compared, so the
            // slot alone decides whether a line names the item.
            if (line.side == 0 && line.type == TradeType::Item && itemSlot == slot)
                names = true;
        }
        // Done after the loop over the lines, because withdrawing empties the very list being
        // walked. The change is this covenant's own doing, so it does not count as an ignored
        // offer.
        if (names)
            withdrawOffer(i, false);
    }
}

// ---------------------------------------------------------------- proposing

bool ActorCovenant::wantsToMakeOffer(Covenant* other)
{
    // One offer at a time to each partner: the next waits until the last is answered or withdrawn.
    if (!other || !definition || hasPendingOffer(other->index))
        return false;
    // No offers while a player deals with this covenant.
    if (ServerContext* g = ServerContext::running(); g && g->diplomacy.isCovenantInUse(this))
        return false;
    const float p = definition->TotalTradeChance * getStatMult(CovenantMultiplierType::Trading);
    return p > 0.0f && chance(p);
}

int ActorCovenant::chooseOfferKind(Covenant* other)
{
    if (!definition || !other)
        return 1;
    // Fear is added to the relation through its own multiplier, so it shifts all three chances.
    const float x = getRelation(other->index) + attitude(other->index).fear * definition->TradeRelationFearMult;
    const float dm = std::max(0.0f, definition->getDemandChance(x) * getStatMult(CovenantMultiplierType::Demands));
    const float t = std::max(0.0f, definition->getTradeChance(x));
    const float gf = std::max(0.0f, definition->getGiftChance(x) * getStatMult(CovenantMultiplierType::Gifts));
    // The weights form bands on one line, and clamping them at 0 keeps a negative one from eating
    // into its neighbours. With 1 for demand, 3 for trade and 1 for gift, a draw of 0.5 demands, 2
    // trades and 4.5 gives.
    const float r = Random::getFloat(dm + t + gf);
    if (r < dm)
        return 0;
    if (r < dm + t)
        return 1;
    return 2;
}

void ActorCovenant::makeOffer(Covenant* other)
{
    // The results are ignored: a proposal that comes to nothing is not replaced by another kind.
    switch (chooseOfferKind(other)) {
    case 0:
        proposeDemand(other);
        break;
    case 2:
        proposeGift(other);
        break;
    default:
        proposeTrade(other);
        break;
    }
}

bool ActorCovenant::proposeDemand(Covenant* other)
{
    if (!other || !definition)
        return false;
    // Against a player's covenant an extra draw must succeed first; computer covenants skip it.
    if (other->playerControlled() && !chance(definition->DemandChanceWithPlayer))
        return false;
    TradeItem line;
    if (!chooseTradeItem(other, true, false, line))
        return false;
    TradeOffer offer;
    offer.kind = TradeOfferKind::Demand;
    offer.addToOffer(line.type, line.side, line.value);
    // Set once the line is in, because it depends on what the offer holds.
    offer.goodsOnly = offer.allGoods();
    ++offersSent;
    sendOffer(other, offer);
    return true;
}

bool ActorCovenant::proposeGift(Covenant* other)
{
    if (!other || !definition)
        return false;
    if (other->playerControlled() && !chance(definition->GiftChanceWithPlayer))
        return false;
    TradeItem line;
    // Chosen with gift set, so the line comes from this covenant's own crystals or influence.
    if (!chooseTradeItem(other, false, true, line))
        return false;
    TradeOffer offer;
    offer.kind = TradeOfferKind::Gift;
    offer.addToOffer(line.type, line.side, line.value);
    offer.goodsOnly = offer.allGoods();
    ++offersSent;
    sendOffer(other, offer);
    return true;
}

bool ActorCovenant::wantsPeace(Covenant* other)
{
    // Peace may be worth a little less than nothing and still be tried, since completeOffer() can
    // ask the other side to make up the difference. With a threshold of 50, a value of -30 passes
    // and -50 does not.
    return definition && other && valuePeace(other, 0) > -definition->CloseToWantingTreaty;
}

// Tries one subject after another and sends the first that completeOffer() can balance: at war
// only peace, otherwise the next pact, then trade routes, then a single item or agreement.
bool ActorCovenant::proposeTrade(Covenant* other)
{
    if (!other || !definition)
        return false;
    const CovenantTreaty t0 = getTreaty(other->index);
    const bool atWar = isWarOrRaid(t0);
    TradeOffer offer;
    CovenantResponse result = CovenantResponse::None;
    if (atWar) {
        if (!wantsPeace(other))
            return false;
        // Side 2, because a treaty binds both covenants.
        offer.addToOffer(TradeType::PeaceTreaty, 2, 0);
        result = completeOffer(other, offer, 1.0f);
    } else {
        const CovenantTreaty next = nextPact(t0);
        // Pacts are climbed one step at a time, so from peace only a non-aggression pact is
        // considered.
        if (next != CovenantTreaty::None && valueTreaty(next, other, 0) > -definition->CloseToWantingTreaty) {
            offer.addToOffer(treatyLine(next), 2, 0);
            result = completeOffer(other, offer, 1.0f);
        }
        const int current = int(getTradeRoute(other->index));
        // Goes from the largest route down to one above the present size and stops at the first
        // that balances. If the pact was already settled, the loop does not run.
        for (int size = int(TradeRoute::Huge); size > current && result != CovenantResponse::OfferGood; --size) {
            if (valueTradeRoute(TradeRoute(size), other, 0) > -definition->CloseToWantingTradeRoute) {
                // Started afresh, so the line of the attempt that failed does not stay in.
                offer = TradeOffer();
                offer.addToOffer(TradeType::TradeRoute, 2, size);
                result = completeOffer(other, offer, 1.0f);
            }
        }
        // The last resort, and with a player's covenant it also needs a successful draw.
        if (result != CovenantResponse::OfferGood &&
            (!other->playerControlled() || chance(definition->ItemTradeChanceWithPlayer))) {
            TradeItem line;
            if (chooseTradeItem(other, false, false, line)) {
                offer = TradeOffer();
                offer.addToOffer(line.type, line.side, line.value);
                result = completeOffer(other, offer, 1.0f);
            }
        }
    }
    if (result != CovenantResponse::OfferGood)
        return false;
    offer.kind = TradeOfferKind::Trade;
    ++offersSent;
    sendOffer(other, offer);
    return true;
}

// Gathers the possible lines with a weight each and draws one. A gift offers the giver's crystals
// or influence, a demand asks for the other's, and a trade puts up a stash item. Demands and
// trades may also concern third covenants. False means nothing had a positive weight.
bool ActorCovenant::chooseTradeItem(Covenant* other, bool demand, bool gift, TradeItem& out)
{
    ServerContext* g = server();
    if (!definition || !other || !g)
        return false;
    struct Candidate {
        TradeItem line;
        float weight;
    };
    // Every offer made chooses: the list keeps its room from one choice to
    // the next (nothing here chooses again before it is done).
    static thread_local Array<Candidate> room;
    Array<Candidate>& candidates = room;
    candidates.clear();
    const CovenantTreaty treaty = getTreaty(other->index);
    auto weightOf = [&](TradeType type) { return definition->getOfferItemChance(demand, gift, type, treaty); };
    if (gift || demand) {
        Covenant* holder = gift ? static_cast<Covenant*>(this) : other;
        const int side = gift ? 0 : 1;
        const int crystals = holder->getStat(CovenantStat::Money);
        if (crystals >= 1) {
            // Between 4 and 6 percent, rounded up: 1000 crystals give about 40 to 60, and 10
            // crystals still give 1.
            const int n = int(std::ceil(double(crystals) * double(Random::getFloatRange(0.04f, 0.06f))));
            if (n >= 1)
                candidates.push_back({TradeItem{side, TradeType::Crystals, n}, weightOf(TradeType::Crystals)});
        }
        const int holderInfluence = holder->influence.getTotal();
        if (holderInfluence > 0) {
            const int n = int(std::ceil(double(holderInfluence) * double(Random::getFloatRange(0.04f, 0.06f))));
            if (n > 0)
                candidates.push_back({TradeItem{side, TradeType::Influence, n}, weightOf(TradeType::Influence)});
        }
    } else {
        int occupied[stashSlots];
        int held = 0;
        const InventoryGroup* stash = inventory ? inventory->getGroup(stashGroup) : nullptr;
        for (int slot = 0; slot < stashSlots; ++slot)
            if (stash && stash->getSlot(slot))
                occupied[held++] = slot;
        if (held > 0) {
            // One occupied slot is drawn first, so the stash is a single candidate however full it
            // is.
            const int slot = occupied[Random::getInt(held)];
            candidates.push_back(
                {TradeItem{0, TradeType::Item, packItemLocation(offerItemGroup, slot)}, weightOf(TradeType::Item)});
        }
    }
    if (!gift) {
        // A raid agreement has no chance key: it weighs 0 and can never be
        // drawn, so its costly test is not made.
        const CovenantTreaty kinds[] = {CovenantTreaty::Peace, CovenantTreaty::War, CovenantTreaty::BreakTreaty,
                                        CovenantTreaty::BreakTradeRoute};
        // The third covenants of each kind, as isFriendOf, isAtWarWith,
        // hasPact and getTradeRoute answer them, taken from the relationship
        // sets and tried in index order.
        auto pacts = [](const Covenant& c) {
            return c.destroyed ? 0u
                               : c.getTreatyBits(CovenantTreaty::NonAggressionPact) |
                                     c.getTreatyBits(CovenantTreaty::MutualProtectionPact) |
                                     c.getTreatyBits(CovenantTreaty::Alliance);
        };
        auto wars = [](const Covenant& c) {
            return c.destroyed ? 0u
                               : (c.getTreatyBits(CovenantTreaty::War) | c.getTreatyBits(CovenantTreaty::Raid)) &
                                     ~covenantBit(c.index);
        };
        // Bit i of each set stands for the covenant of index i. A friend here is a partner by pact
        // or by trade route.
        const uint32_t myFriends = destroyed ? 0u : pacts(*this) | getTradeRouteBits();
        const uint32_t myWars = wars(*this);
        const uint32_t theirWars = wars(*other);
        const int count = std::min(g->covenants.count(), int(maxCovenants));
        // Shifting a 32-bit value by 32 is undefined, hence the separate case. With five
        // covenants, this one at 1 and the other at 3, the mask leaves 0, 2 and 4.
        const uint32_t thirds = (count >= 32 ? ~0u : (1u << count) - 1u) & ~covenantBit(index) &
                                ~covenantBit(other->index);
        for (CovenantTreaty kind : kinds) {
            uint32_t set = 0;
            switch (kind) {
            case CovenantTreaty::Peace:
                // A friend of this covenant that the other is fighting: the other is asked to make
                // peace with it.
                set = myFriends & theirWars;
                break;
            case CovenantTreaty::War:
                // An enemy of this covenant that the other is not fighting yet.
                set = myWars & ~theirWars;
                break;
            case CovenantTreaty::BreakTreaty:
                // A pact partner of the other that is no friend here; the route case below works
                // the same way.
                set = ~myFriends & pacts(*other);
                break;
            case CovenantTreaty::BreakTradeRoute:
                set = ~myFriends & other->getTradeRouteBits();
                break;
            default:
                break;
            }
            // Clearing the lowest set bit each time visits the covenants in rising index order.
            for (set &= thirds; set != 0; set &= set - 1u) {
                const int i = std::countr_zero(set);
                if (!g->covenants.get(i))
                    continue;
                // The kind sits in the low 16 bits and the third covenant's index above them. War
                // is on side 2 because both take part; the other kinds ask something of side 1
                // alone.
                const TradeItem line{kind == CovenantTreaty::War ? 2 : 1, TradeType::Agreement, int(kind) | (i << 16)};
                // An agreement worth exactly nothing to this covenant is not put up for the draw.
                if (valueTradeItem(line, other, 0, 0) == 0.0f)
                    continue;
                float w = 0.0f;
                {
                    const bool peace = kind == CovenantTreaty::Peace;
                    const bool war = kind == CovenantTreaty::War;
                    const bool breakTreaty = kind == CovenantTreaty::BreakTreaty;
                    if (demand)
                        w = peace         ? definition->DemandChancePeace
                            : war         ? definition->DemandChanceWar
                            : breakTreaty ? definition->DemandChanceBreakTreaty
                                          : definition->DemandChanceBreakTradeRoute;
                    else
                        w = peace         ? definition->TradeChancePeace
                            : war         ? definition->TradeChanceWar
                            : breakTreaty ? definition->TradeChanceBreakTreaty
                                          : definition->TradeChanceBreakTradeRoute;
                }
                candidates.push_back({line, w});
            }
        }
    }
    float total = 0.0f;
    for (const Candidate& c : candidates)
        total += std::max(0.0f, c.weight);
    // Written as a negation so that a total that is not a number is refused as well.
    if (candidates.empty() || !(total > 0.0f))
        return false;
    const float r = Random::getFloat(total);
    float running = 0.0f;
    for (const Candidate& c : candidates) {
        running += std::max(0.0f, c.weight);
        // With weights 2, 0 and 3, a draw of 1 takes the first and 2.5 the third. The strict
        // comparison keeps a weight of 0 from being drawn here.
        if (running > r) {
            out = c.line;
            return true;
        }
    }
    // Reached when the draw comes out at the very top of the range, so no running sum exceeds it.
    out = candidates.back().line;
    return true;
}

// ---------------------------------------------------------------- items

float ActorCovenant::getItemTradeValue(ItemBase* item, bool ownItem)
{
    GameRules* rules = GameRules::instance();
    if (!item || !rules)
        return 0.0f;
    const int v = item->getValue(true);
    float f = 0.0f;
    // An own item is rated by its rank in the stash, and a foreign one by how much it would
    // improve the equipment.
    if (ownItem) {
        int below = 0;
        const InventoryGroup* stash = inventory ? inventory->getGroup(stashGroup) : nullptr;
        for (int slot = 0; slot < stashSlots; ++slot) {
            ItemBase* held = stash ? stash->getSlot(slot) : nullptr;
            if (held == item)
                continue;
            // Empty slots count as 0 and so lie below an item of any worth. With ten slots and
            // four of them below the item, the fraction is 5/10.
            if ((held ? held->getValue(true) : 0) < v)
                ++below;
        }
        f = float(below + 1) / float(stashSlots);
    } else {
        f = getUpgradeFraction(item);
    }
    // For an item of value 100, a sale percentage of 0.25, a fraction of 0.5 and an addition of
    // 0.5 give (0.25 + 0.25) * 100 = 50.
    return (rules->getSellPercent(v) + f * tradeAdditionPercent()) * float(v);
}

float ActorCovenant::getUpgradeFraction(ItemBase* item)
{
    // Where it would go among the recruits and the House slots, the stash not counted.
    ItemPlace place;
    if (!item || !findPlaceForItem(item, false, place))
        return 0.0f;
    const ItemBase* current = place.inventory->getItem(place.group, place.slot);
    const int w = current ? current->getValue(true) : 0;
    // An empty slot, or one holding something worthless, counts as a full upgrade.
    if (w <= 0)
        return 1.0f;
    const int v = item->getValue(true);
    // The relative gain, capped at 1: a value of 150 over 100 gives 0.5, and 300 over 100 gives 1.
    return w < v ? std::min(1.0f, float(v) / float(w) - 1.0f) : 0.0f;
}

float ActorCovenant::valueWantedItems(const TradeOffer& offer, Covenant* other, int mySide)
{
    float sum = 0.0f;
    for (const TradeItem& line : offer.items) {
        // Skips what this covenant hands over itself and what lies on both sides, leaving the
        // items it receives.
        if (line.type != TradeType::Item || line.side == mySide || line.side == 2 || !other)
            continue;
        int group = 0, slot = 0;
        unpackItemLocation(line.value, group, slot);
        ItemBase* item = other->getTradeItem(group, slot);
        if (item && getUpgradeFraction(item) > 0.0f)
            sum += getItemTradeValue(item, false);
    }
    return sum;
}

// ---------------------------------------------------------------- buying from a player

void ActorCovenant::tryBuyItem(Covenant* other)
{
    GameRules* rules = GameRules::instance();
    Sentient* leader = other ? other->getLeader() : nullptr;
    InventoryBase* bags = leader ? leader->getInventory() : nullptr;
    if (!bags || !rules || !definition || other == this)
        return;
    constexpr int firstBag = 2;  // Bag1
    constexpr int lastBag = 5;   // Bag4
    // A zero or negative advantage would break the divisions by it, so it falls back to 1.
    const float advantage = definition->TradeAdvantage > 0.0f ? definition->TradeAdvantage : 1.0f;
    // A second pass from the start only when the first began after a cursor.
    for (int pass = 0; pass < 2; ++pass) {
        const bool resumed = buyCursorGroup != -1;
        const int startGroup = resumed ? std::clamp(int(buyCursorGroup), firstBag, lastBag + 1) : firstBag;
        for (int group = startGroup; group <= lastBag; ++group) {
            // Resumes one slot after the item proposed last time; later bags start at 0 again.
            const int firstSlot = resumed && group == buyCursorGroup ? buyCursorSlot + 1 : 0;
            for (int slot = std::max(0, firstSlot); slot < bags->getNumSlots(group); ++slot) {
                ItemBase* item = bags->getItem(group, slot);
                if (!item || !item->canDrop())
                    continue;
                TradeOffer offer;
                offer.kind = TradeOfferKind::CounterOffer;
                // Written from the player's side, as the player will see it. The flips around
                // completeOffer() put this covenant on side 0 for the valuation.
                offer.addToOffer(TradeType::Item, 0, packItemLocation(group, slot));
                offer.flip();
                const CovenantResponse result = completeOffer(other, offer, advantage);
                offer.flip();
                // Exactly the item and one payment. If a stash item had to help out there would be
                // three lines, and such a deal is passed over.
                if (result != CovenantResponse::OfferGood || offer.items.count() != 2)
                    continue;
                const TradeItem& gold = offer.items[1];
                const int v = item->getValue(true);
                // The gold must beat the plain sale price divided by the advantage. A value of 100
                // at 0.25 with an advantage of 1.25 gives 20, so 21 gold is the least that passes.
                const double least = std::ceil(double(v) * double(rules->getSellPercent(v)) / double(advantage));
                if (gold.side != 1 || gold.type != TradeType::Gold || !(double(gold.value) > least))
                    continue;
                buyCursorGroup = group;
                buyCursorSlot = slot;
                // Handed over as a response, not through sendOffer(), so no pending offer is
                // recorded for it here.
                other->receiveResponse(this, offer, false, CovenantResponse::OfferGood);
                return;
            }
        }
        // Without a cursor this pass has already covered the bags from the start, so a second
        // would find nothing new.
        if (!resumed)
            return;
        buyCursorGroup = -1;
        buyCursorSlot = -1;
    }
}

// ---------------------------------------------------------------- deals

void ActorCovenant::dealConcluded(const TradeOffer& offer, int side, Covenant* other)
{
    if (!other || !definition)
        return;
    // The giver's own relation does not change through its gift.
    if (offer.kind == TradeOfferKind::Gift && side == 0)
        return;
    float g = 0.0f;
    float l = 0.0f;
    valueTradeOffer(offer, other, side, 1, g, l);
    if (!offer.goodsOnly) {
        float theirGain = 0.0f;
        float theirLoss = 0.0f;
        // Sides 0 and 1 swap for the partner, while 2 stays the same for both.
        const int theirSide = side == 2 ? 2 : 1 - side;
        other->valueTradeOffer(offer, this, theirSide, 1, theirGain, theirLoss);
        float d = theirGain - theirLoss;
        // The same bonus as in answerOffer(): the partner's surplus raises it, and a loss counts
        // as an even trade.
        d = d > 0.0f ? d + definition->RelationChangeEqualTrade : definition->RelationChangeEqualTrade;
        g += d * attitude(other->index).tradeFactor;
    }
    float k = g - l;
    const bool gaveIn = offer.kind == TradeOfferKind::Demand && side == 1;
    if (offer.goodsOnly) {
        // Goods are weighed against this covenant's wealth, so the same deal impresses a rich
        // covenant less. The minimum also keeps the divisor from getting too small for a poor one.
        const float m = std::max(float(getPower(CovenantPower::Items) + getLeaderGold()),
                                 float(definition->MinComparisionGold));
        if (k > 0.0f)
            k = k / m * definition->RelationChangePersistentTradeExtraMult;
        // The volume that really changed hands counts as well as the profit. With a gain of 300, a
        // loss of 200 and a wealth of 1000, the shares are 0.2 for volume and 0.1 for profit, each
        // with its own multiplier.
        float t = std::min(g, l) / m * definition->RelationChangePersistentTradeMult + k;
        const float wanted = valueWantedItems(offer, other, side);
        if (g <= 0.0f)
            t -= t * (1.0f - definition->RelationChangeCrapItemsMult);
        else if (wanted / g < 1.0f)
            t -= (1.0f - wanted / g) * t * (1.0f - definition->RelationChangeCrapItemsMult);
        // The cap works upwards only; a negative change passes unlimited.
        k = std::min(definition->MaxRelationChangePersistentTrade, t);
    } else if (!gaveIn) {
        // A deal with treaties or the like adds at least the base amount, even when this covenant
        // lost by it.
        k = k > 0.0f ? k + definition->RelationChangeEqualTrade : definition->RelationChangeEqualTrade;
    }
    bool positive = true;
    if (gaveIn) {
        // Giving in keeps the raw balance, losses included, and adds the demand's own change, so
        // the sign is known only afterwards.
        k += definition->getRelationChangeDemand(true);
        positive = k >= 0.0f;
    } else if (offer.kind == TradeOfferKind::Demand && side == 0) {
        k *= definition->RelationChangeDemandAcceptedMult;
    }
    changeRelation(other->index, k, positive);
    other->relationChanged(index, k);
}

void ActorCovenant::treatyCancelledBy(int canceller, int partner, CovenantTreaty treaty)
{
    // The canceller does not judge itself, though it is told along with the others.
    if (canceller == index || !definition)
        return;
    float amount = definition->getRelationChangeCancelledTreaty(treaty);
    // A bystander feels it by a multiplier: an amount of -20 at 0.5 becomes -10, while the
    // abandoned partner takes it in full.
    if (partner != index)
        amount *= definition->CancelledTreatyMultiplierNotMe;
    changeRelation(canceller, amount, false);
}

void ActorCovenant::tradeRouteCancelledBy(int canceller, int partner, TradeRoute route)
{
    if (canceller == index || !definition)
        return;
    float amount = definition->getRelationChangeCancelledTradeRoute(route);
    // The same rule as for cancelled treaties, with a multiplier of its own.
    if (partner != index)
        amount *= definition->CancelledTradeRouteMultiplierNotMe;
    changeRelation(canceller, amount, false);
}

void ActorCovenant::dealBetweenOthers(const TradeOffer& offer, Covenant* from, Covenant* to)
{
    // Every bystander hears of every deal: the ties are read from the
    // relationship sets, as isFriendOf and isAtWarWith answer them (an index
    // without a record is in no set, and a destroyed covenant has no ties).
    if (!from || !to || !definition || destroyed)
        return;
    const uint32_t fromBit = covenantBit(from->index);
    const uint32_t toBit = covenantBit(to->index);
    if (offer.kind == TradeOfferKind::Demand) {
        const uint32_t friends = getTreatyBits(CovenantTreaty::NonAggressionPact) |
                                 getTreatyBits(CovenantTreaty::MutualProtectionPact) |
                                 getTreatyBits(CovenantTreaty::Alliance) | getTradeRouteBits();
        // What matters is who was pressed: the demander is blamed when its target is a friend of
        // this covenant.
        if ((friends & toBit) != 0)
            changeRelation(from->index, definition->getRelationChangeDemandOfFriend(), false);
        // Demands stop here and are not also judged as trade with an enemy.
        return;
    }
    const uint32_t wars = (getTreatyBits(CovenantTreaty::War) | getTreatyBits(CovenantTreaty::Raid)) &
                          ~covenantBit(index);
    // The blame falls on the enemy's trading partner, not on the enemy. When both are enemies,
    // both lines apply.
    if (wars & fromBit)
        changeRelation(to->index, definition->getRelationChangeTradeWithEnemy(), false);
    if (wars & toBit)
        changeRelation(from->index, definition->getRelationChangeTradeWithEnemy(), false);
}
