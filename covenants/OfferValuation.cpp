// What each line of a diplomatic offer is worth to a covenant, in points of
// relation. Only the computer-run covenant's decisions ask, but every
// covenant answers with its own definition, so two covenants value the same
// line differently. Nothing here changes state but the random draws of mode 1.

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/TradeOffer.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/ItemBase.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"

namespace {

// The cap on what crystals or influence given away can cost.
constexpr float givingCap = 10000.0f;
// What a trade route the covenant cannot afford is worth in mode 0.
constexpr float unaffordableRoute = -100.0f;

// An index outside the tuning list reads as 0, so an enum value the list has no entry for adds
// nothing instead of reading past the end.
float at(const Array<float>& values, int i)
{
    return i >= 0 && i < values.count() ? values[size_t(i)] : 0.0f;
}

// Lets a bonus shrink a cost without turning a promise into a gain: -12 with a bonus of 5 stays
// -7, while -3 with 5 becomes 0.
float negativeOnly(float v)
{
    return v < 0.0f ? v : 0.0f;
}

Covenant* covenantAt(int index)
{
    ServerContext* server = ServerContext::running();
    return server ? server->covenants.get(index) : nullptr;
}

// Units of the side's lines of that type already in the offer.
int64_t promised(const TradeOffer& offer, TradeType type, int side)
{
    // Summed in 64 bits, since several large lines together can exceed an int.
    int64_t sum = 0;
    for (const TradeItem& line : offer.items)
        if (line.type == type && line.side == side)
            sum += line.value;
    return sum;
}

// The least amount in 0..holding whose size of value reaches need; -1 when
// even the whole holding falls short.
template <typename Value>
int searchAmount(int64_t holding, int need, Value value)
{
    // A holding already promised away can be negative; it counts as 0.
    const int hi0 = int(std::clamp<int64_t>(holding, 0, INT32_MAX));
    if (float(need) > value(hi0))
        return -1;
    // The halving relies on value not falling as the amount grows. With a value of half the
    // amount, a holding of 10 and a need of 3, it tries 5, 8, 7 and 6 and returns 6, the first
    // amount that reaches 3.
    int lo = 0;
    int hi = hi0;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (value(mid) >= float(need))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

// Cuts the amount into chunks, each a fixed share p of a base that grows by every chunk counted,
// so equal points take ever more units. With base 1000, p 0.1 and multiplier 50, the first 100
// units give 5 points and the next 110 give 5 more. An amount of 0 or less is worth 0.
float Covenant::getDiminishingValue(int amount, int64_t base, int minimumBase, float multiplier, float cap)
{
    // The minimum keeps a covenant that owns almost nothing from rating a tiny amount as a
    // fortune.
    int64_t b = std::max<int64_t>(base, minimumBase);
    const float p = definition ? definition->GenericValueChunkPercent : 0.0f;
    // Without a chunk size no amount is worth anything; the loop would never end.
    if (b <= 0 || p <= 0.0f)
        return 0.0f;
    int64_t left = amount;
    float sum = 0.0f;
    while (left > 0) {
        // A chunk that would truncate to nothing counts one unit.
        const int64_t chunk = std::max<int64_t>(1, int64_t(double(p) * double(b)));
        // The remainder counts in proportion to the base reached: of 250 units in the example
        // above, the last 40 add 50 * 40 / 1210, about 1.65.
        if (left < chunk) {
            sum += multiplier * float(left) / float(b);
            b += left;
            left = 0;
        } else {
            left -= chunk;
            sum += multiplier * p;
            b += chunk;
        }
        // The sum only grows: once it reaches the cap the rest changes nothing.
        if (multiplier >= 0.0f && sum >= cap)
            break;
    }
    // The last chunk may have stepped over the cap.
    return std::min(cap, sum);
}

// The base crystals are measured against, so the same amount moves a rich covenant less than a
// poor one.
int Covenant::getTradeWealth() const
{
    return getHouseValue(true) + getStat(CovenantStat::Money);
}

// The amount is weighed against this covenant's own wealth in both directions, not the partner's.
// What it gives comes out negative; what it receives is capped per line by the definition.
float Covenant::valueCrystals(int amount, bool giving)
{
    if (!definition)
        return 0.0f;
    const float mult = giving ? definition->RelationChangeMultMyCrystals : definition->RelationChangeMultTheirCrystals;
    const float cap = giving ? givingCap : definition->RelationChangeCrystalsMaxPerTrade;
    const float v = getDiminishingValue(amount, getTradeWealth(), definition->MinComparisionCrystals, mult, cap);
    return giving ? -v : v;
}

// Works as for crystals, but against this covenant's total influence, with a minimum base that
// depends on its level.
float Covenant::valueInfluence(int amount, bool giving)
{
    if (!definition)
        return 0.0f;
    const float mult = giving ? definition->RelationChangeMultMyInfluence
                              : definition->RelationChangeMultTheirInfluence;
    const float cap = giving ? givingCap : definition->RelationChangeInfluenceMaxPerTrade;
    const float v = getDiminishingValue(amount, influence.getTotal(), definition->getInfluenceComparisonKills(level),
                                        mult, cap);
    return giving ? -v : v;
}

float Covenant::valueItem(const TradeItem& line, Covenant* other, int mySide)
{
    const bool giving = line.side == mySide;
    // The line holds a place, not an item, so it must be looked up with the covenant that gives
    // it. An empty place is worth 0.
    Covenant* holder = giving ? this : other;
    int group = 0, slot = 0;
    unpackItemLocation(line.value, group, slot);
    ItemBase* item = holder ? holder->getTradeItem(group, slot) : nullptr;
    if (!item)
        return 0.0f;
    const float v = getItemTradeValue(item, giving);
    return giving ? -v : v;
}

// Mode 0 gives the shortfall of relation that stands against signing, or 0 when there is none;
// mode 1 the change that signing brings; any other mode what ending the peace is worth. At
// relation 30 and a treaty value of 10, mode 0 gives 0 and mode 2 gives -20.
float Covenant::valuePeace(Covenant* other, int mode)
{
    if (!definition || !other)
        return 0.0f;
    if (mode == 1)
        return definition->getRelationChangeSignedTreaty(CovenantTreaty::Peace);
    const float v = getRelation(other->index) - getTreatyValue(other);
    if (mode == 0)
        return v > 0.0f ? 0.0f : v;
    return -v;
}

// The modes are those of valuePeace. With 40 needed, a relation of 25 gives -15 in mode 0; a
// relation of 60 gives -20 plus the break penalty in mode 2.
float Covenant::valueTreaty(CovenantTreaty treaty, Covenant* other, int mode)
{
    if (treaty == CovenantTreaty::Peace)
        return valuePeace(other, mode);
    if (treaty != CovenantTreaty::NonAggressionPact && treaty != CovenantTreaty::MutualProtectionPact &&
        treaty != CovenantTreaty::Alliance)
        return 0.0f;
    if (!definition || !other)
        return 0.0f;
    if (mode == 1)
        return definition->getRelationChangeSignedTreaty(treaty);
    const float need = definition->getRelationForTreaty(treaty);
    const float r = getRelation(other->index);
    if (mode == 0)
        return r < need ? r - need : 0.0f;
    return need - r + getTreatyBreakPenalty(treaty);
}

bool Covenant::canAffordTradeRoute(TradeRoute size, Covenant* other)
{
    GameRules* rules = GameRules::instance();
    if (!other || !rules)
        return false;
    // Either test is enough: the crystals are one look-up, the taxes a walk
    // of every trade route, so the crystals are asked first.
    const float percent = definition ? definition->CrystalsPercentNeededForTradeRoute : 0.0f;
    // Without a definition the percentage is 0, so any positive amount of money passes.
    if (float(getStat(CovenantStat::Money)) > float(rules->getTradeRouteRampTotal(size)) * percent)
        return true;
    // The new route would replace one already running with the same covenant, so the running one's
    // present value is taken out of the taxes before the fresh one's is added. Taxes of 50, a
    // current route of 20 and a fresh one of -40 leave -10, which fails.
    const int baseTaxes = getBaseTaxes();
    const TradeRoute existing = getTradeRoute(other->index);
    const int current = existing == TradeRoute::None
                            ? 0
                            : getTradeRouteValue(baseTaxes, other->index, existing, getTradeRouteTime(other->index));
    const int fresh = rules->getTradeRouteValue(baseTaxes, size, Time());
    return int64_t(fresh) + getTaxes() - current > 0;
}

float Covenant::valueTradeRoute(TradeRoute size, Covenant* other, int mode)
{
    if (!definition || !other)
        return 0.0f;
    const int i = int(size);
    if (mode == 1)
        return definition->getRelationChangeTradeRouteStart(size);
    const float need = at(definition->RelationForTradeRoute, i);
    const float r = getRelation(other->index);
    if (mode == 0) {
        // Asked before the relation, so a route it cannot pay for gets the flat penalty however
        // good the relation is.
        if (!canAffordTradeRoute(size, other))
            return unaffordableRoute;
        return r < need ? r - need : 0.0f;
    }
    return need - r + at(definition->RelationChangeCancelledTradeRoute, i);
}

// Weighs in mode 0 alone; the relation needed depends on the levels of both covenants.
float Covenant::valueAdventure(Covenant* other, int mode)
{
    if (mode != 0 || !definition || !other)
        return 0.0f;
    const float need = definition->getRelationForAdventure(level, other->level);
    const float r = getRelation(other->index);
    return r < need ? r - need : 0.0f;
}

// Goodwill towards the partner in the deal, which offsets the cost of acting on a third covenant.
// With a minimum of 60 and a multiplier of 0.5, a relation of 80 gives 10; at 60 it starts from 0.
float Covenant::getAgreementBonus(Covenant* other)
{
    if (!other || !definition)
        return 0.0f;
    const float r = getRelation(other->index);
    if (r < definition->AgreementBonusMinRelation)
        return 0.0f;
    return (r - definition->AgreementBonusMinRelation) * definition->AgreementBonusMult;
}

// Values a promise about a third covenant. When this covenant makes it, the cost is what the deed
// does to its own standing with the third, eased by the bonus for the partner; when the partner
// makes it, the worth mostly follows from how this covenant regards the third.
float Covenant::valueAgreement(const TradeItem& line, Covenant* other, int mySide, int mode)
{
    // The low 16 bits hold the kind and the high 16 the third covenant's index: 196609 is 3 *
    // 65536 + 1, so index 3 and kind 1. The unsigned cast keeps a sign bit out of the shift.
    const auto kind = CovenantTreaty(int(uint32_t(line.value) & 0xffffu));
    Covenant* third = covenantAt(int(uint32_t(line.value) >> 16));
    if (!third || !definition)
        return 0.0f;
    if (mode == 1 && (kind == CovenantTreaty::War || kind == CovenantTreaty::Raid))
        return 0.0f;
    const bool promising = line.side == mySide;
    const float r = getRelation(third->index);
    switch (kind) {
    case CovenantTreaty::Peace:
        if (promising)
            return negativeOnly(valuePeace(third, 0) + getAgreementBonus(other));
        // The better it likes the third covenant, the more it values peace for it: relation 70
        // over a threshold of 60, times 0.5, gives 5.
        return r > definition->RelationForAgreementPeace
                   ? (r - definition->RelationForAgreementPeace) * definition->AgreementPeaceMult
                   : 0.0f;
    case CovenantTreaty::War:
        // Already fighting the third covenant, it values the line more the lower their relation:
        // 10 under a threshold of 40, times 0.5, gives 15. Otherwise the line costs what ending
        // its own peace would.
        if (isAtWarWith(third->index))
            return r < definition->RelationForAgreementWar
                       ? (definition->RelationForAgreementWar - r) * definition->AgreementWarMult
                       : 0.0f;
        return negativeOnly(valuePeace(third, 2) + getAgreementBonus(other));
    case CovenantTreaty::Raid:
        if (other && isJointRaidPartner(other->index))
            return 0.0f;
        return definition->getRelationStartRaid(getDifficultyLevel()) - r;
    case CovenantTreaty::BreakTreaty: {
        if (promising)
            return negativeOnly(valueTreaty(getTreaty(third->index), third, 2) + getAgreementBonus(other));
        const float e = definition->RelationForAgreementBreakTreaty;
        // The bound on e keeps the divisor below positive.
        if (!other || r >= e || e >= 100.0f)
            return 0.0f;
        // The treaty at stake is the partner's with the third covenant, not this one's own. With e
        // 60 and r 40 the factor is 20 / 40 = 0.5, so a cancelling change of -20 and a multiplier
        // of 1 give 10 points.
        const int t = int(other->getTreaty(third->index));
        return (e - r) / (100.0f - e) * -at(definition->RelationChangeCancelledTreaty, t) *
               at(definition->AgreementBreakTreatyMult, t);
    }
    case CovenantTreaty::BreakTradeRoute: {
        if (promising)
            return negativeOnly(valueTradeRoute(getTradeRoute(third->index), third, 2) + getAgreementBonus(other));
        const float e = definition->RelationForAgreementBreakTrade;
        if (!other || r >= e || e >= 100.0f)
            return 0.0f;
        // Again the partner's own route with the third covenant, scaled as for a broken treaty.
        const int z = int(other->getTradeRoute(third->index));
        return (e - r) / (100.0f - e) * -at(definition->RelationChangeCancelledTradeRoute, z) *
               at(definition->AgreementBreakTradeMult, z);
    }
    default:
        return 0.0f;
    }
}

// A positive result favours this covenant and a negative one counts against it. Treaties, routes
// and adventures bind both sides, so for them the side of the line makes no difference.
float Covenant::valueTradeItem(const TradeItem& line, Covenant* other, int mySide, int mode)
{
    const bool giving = line.side == mySide;
    switch (line.type) {
    case TradeType::Influence:
        return valueInfluence(line.value, giving);
    case TradeType::PeaceTreaty:
        return valuePeace(other, mode);
    case TradeType::NonAggressionPact:
        return valueTreaty(CovenantTreaty::NonAggressionPact, other, mode);
    case TradeType::MutualProtectionPact:
        return valueTreaty(CovenantTreaty::MutualProtectionPact, other, mode);
    case TradeType::Alliance:
        return valueTreaty(CovenantTreaty::Alliance, other, mode);
    case TradeType::Gold:
        return giving ? -float(line.value) : float(line.value);
    case TradeType::Item:
        return valueItem(line, other, mySide);
    case TradeType::Crystals:
        return valueCrystals(line.value, giving);
    case TradeType::TradeRoute:
        // The value is a plain number from the offer, so its range is checked before it becomes a
        // TradeRoute.
        if (line.value < 0 || line.value >= tradeRouteCount)
            return 0.0f;
        return valueTradeRoute(TradeRoute(line.value), other, mode);
    case TradeType::Adventure:
        return valueAdventure(other, mode);
    case TradeType::Agreement:
        return valueAgreement(line, other, mySide, mode);
    default:
        return 0.0f;
    }
}

// Both totals come out as sizes of 0 or more and are not set off against each other: lines of 5,
// -3 and -2 give gain 5 and loss 5.
void Covenant::valueTradeOffer(const TradeOffer& offer, Covenant* other, int mySide, int mode, float& gain, float& loss)
{
    gain = loss = 0.0f;
    for (const TradeItem& line : offer.items) {
        const float v = valueTradeItem(line, other, mySide, mode);
        if (v >= 0.0f)
            gain += v;
        else
            loss -= v;
    }
}

// The holder's money limits the amount, but this covenant's valuation decides how much is enough.
// What the side's lines already promise is taken off first, so the result is what a further line
// can carry; -1 means no holder or too little left.
int Covenant::findCrystalsFor(Covenant* holder, bool giving, int need, const TradeOffer& offer, int side)
{
    if (!holder)
        return -1;
    const int64_t holding = int64_t(holder->getStat(CovenantStat::Money)) - promised(offer, TradeType::Crystals, side);
    // Crystals given away are valued below zero, so the search compares sizes.
    return searchAmount(holding, need, [&](int a) { return std::fabs(valueCrystals(a, giving)); });
}

int Covenant::findInfluenceFor(Covenant* holder, bool giving, int need, const TradeOffer& offer, int side)
{
    if (!holder)
        return -1;
    const int64_t holding = int64_t(holder->influence.getTotal()) - promised(offer, TradeType::Influence, side);
    return searchAmount(holding, need, [&](int a) { return std::fabs(valueInfluence(a, giving)); });
}
