/*
 * Holds the covenants by raw pointer and writes relationship changes to both partners, so that
 * neither record says something the other does not. A covenant's index equals its position in the
 * list, and the pair operations find both sides by it through get(). Each change of membership
 * ends in Covenant::noteListChanged(). A treaty change runs in a fixed order: old values are read,
 * a broken pact is announced, both records are written, and then trade routes or remembered
 * enemies are dealt with.
 */
#include "covenants/CovenantRegistry.h"

#include "covenants/Covenant.h"

#include <algorithm>
#include <cstdint>

#include "covenants/TradeOffer.h"
#include "rules/CovenantDefinition.h"

void CovenantRegistry::add(Covenant* covenant)
{
    if (!covenant || list.count() >= CovenantBase::maxCovenants)
        return;
    // Taken before the append, so it is the slot about to be filled: the first covenant gets 0.
    covenant->index = list.count();
    list.push_back(covenant);
    Covenant::noteListChanged();
}

void CovenantRegistry::clear()
{
    for (Covenant* covenant : list)
        delete covenant;
    list.clear();
    Covenant::noteListChanged();
}

bool CovenantRegistry::release(Covenant* covenant)
{
    const int at = list.find(covenant);
    if (at < 0)
        return false;
    // Erasing moves the later pointers down but leaves their index fields alone: after slot 0 is
    // released, the covenant with index 1 sits in slot 0.
    list.erase(list.begin() + at);
    Covenant::noteListChanged();
    return true;
}

void CovenantRegistry::think(float dt)
{
    for (Covenant* covenant : list)
        if (covenant && !covenant->destroyed)
            covenant->think(dt);
}

Covenant* CovenantRegistry::strongest() const
{
    Covenant* strongest = nullptr;
    int best = 0;
    for (Covenant* covenant : list) {
        if (!covenant || covenant->destroyed)
            continue;
        const int strength = covenant->getStrength();
        // The first living covenant is taken whatever its strength; after that a tie keeps the one
        // with the lower index.
        if (!strongest || strength > best) {
            strongest = covenant;
            best = strength;
        }
    }
    return strongest;
}

void CovenantRegistry::setTreaty(int a, int b, CovenantTreaty treaty, bool forced, const Time& now)
{
    Covenant* first = get(a);
    Covenant* second = get(b);
    if (!first || !second || first == second || first->destroyed || second->destroyed)
        return;
    const CovenantTreaty oldAB = first->getTreaty(b);
    const CovenantTreaty oldBA = second->getTreaty(a);
    // The nested call carries Raid, not War, so it cannot come back here a second time.
    if (treaty == CovenantTreaty::War && (first->raidTarget == b || second->raidTarget == a)) {
        setTreaty(a, b, CovenantTreaty::Raid, forced, now);
        return;
    }
    if (treaty == oldAB && treaty == oldBA)
        return;
    const bool wasPact = oldBA == CovenantTreaty::NonAggressionPact || oldBA == CovenantTreaty::MutualProtectionPact ||
                         oldBA == CovenantTreaty::Alliance;
    // Only a fall out of the pacts counts as cancelling. Going from an alliance to a
    // non-aggression pact is not announced. Side a is named as the canceller.
    if (wasPact && (treaty == CovenantTreaty::Peace || treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid))
        for (Covenant* covenant : list)
            if (covenant && !covenant->destroyed)
                covenant->treatyCancelledBy(a, b, oldBA);
    first->setTreaty(b, treaty, now);
    second->setTreaty(a, treaty, now);
    // The plain change: the news, the war sound and the third covenants
    // drawn in by their pacts belong to Diplomacy::setTreaty.
    (void)forced;
    // The old route is read before both sides are reset, because the covenants told of it
    // afterwards need the route that was lost.
    if (treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid) {
        // The route between them ends without news.
        const TradeRoute oldRoute = first->getTradeRoute(b);
        first->setTradeRoute(b, TradeRoute::None, now);
        second->setTradeRoute(a, TradeRoute::None, now);
        if (oldRoute != TradeRoute::None)
            for (Covenant* covenant : list)
                if (covenant && !covenant->destroyed)
                    covenant->tradeRouteCancelledBy(a, b, oldRoute);
        // The order of the arguments matters here: a is the one declaring, b the one attacked.
        second->warDeclaredBy(first);
    } else if (treaty == CovenantTreaty::Peace) {
        first->forgetEnemyCovenant(second);
        second->forgetEnemyCovenant(first);
    }
}

namespace {

// What the covenant of the index and every other covenant hold of each other,
// set both ways by `set(covenant, other index)`.
template <typename SetPair>
void setWithEveryOther(const CovenantRegistry& registry, int index, SetPair set)
{
    Covenant* covenant = registry.get(index);
    if (!covenant)
        return;
    for (int i = 0; i < registry.count(); ++i) {
        // Skipping its own index keeps the covenant from recording a relationship with itself.
        if (i == index)
            continue;
        set(*covenant, i);
        set(*registry.get(i), index);
    }
}

}  // namespace

void CovenantRegistry::makePeaceWithAll(int index)
{
    setWithEveryOther(*this, index,
                      [](Covenant& covenant, int other) { covenant.setTreaty(other, CovenantTreaty::Peace); });
}

void CovenantRegistry::clearTradeRoutesOf(int index)
{
    setWithEveryOther(*this, index,
                      [](Covenant& covenant, int other) { covenant.setTradeRoute(other, TradeRoute::None); });
}

void CovenantRegistry::townDestroyed(Covenant* destroyed, Covenant* destroyer)
{
    if (!destroyed)
        return;
    if (destroyer)
        destroyer->influence.addCompetition(destroyed->influence,
                                            destroyer->getStatMult(CovenantMultiplierType::Influence));
    // The news, the reward chest and the town's talk of it: Victory::townDestroyed.
}
