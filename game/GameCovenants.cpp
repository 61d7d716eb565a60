// The Game's list of covenants: covenants are only appended, keep their slot
// (and so their index) until a reset deletes them all, and a destroyed one
// stays in the list marked destroyed, so the tick never meets an empty slot.
// The pair operations keep both sides of a relationship equal.

#include "covenants/Covenant.h"
#include "entities/Entity.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"

void Game::addCovenant(Covenant* covenant)
{
    if (!covenant || covenants.count() >= CovenantBase::maxCovenants)
        return;
    covenant->index = covenants.count();
    covenants.push_back(covenant);
}

void Game::deleteCovenants()
{
    for (Covenant* covenant : covenants)
        delete covenant;
    covenants.clear();
}

void Game::thinkCovenants(float dt)
{
    for (Covenant* covenant : covenants)
        if (covenant && !covenant->destroyed)
            covenant->think(dt);
}

Covenant* Game::getStrongestCovenant() const
{
    Covenant* strongest = nullptr;
    int best = 0;
    for (Covenant* covenant : covenants) {
        if (!covenant || covenant->destroyed)
            continue;
        const int strength = covenant->getStrength();
        if (!strongest || strength > best) {
            strongest = covenant;
            best = strength;
        }
    }
    return strongest;
}

Covenant* Game::getPlayerCovenant(int slot) const
{
    const Entity* player = getPlayer(slot);
    return player ? player->getCovenant() : nullptr;
}

void Game::setTreaty(int a, int b, CovenantTreaty treaty, bool forced)
{
    Covenant* first = getCovenant(a);
    Covenant* second = getCovenant(b);
    if (!first || !second || first == second || first->destroyed || second->destroyed)
        return;
    for (int slot = 0; slot < players.count() && !adventureBegun; ++slot)
        if (getPlayerCovenant(slot) == first)
            adventureBegun = true;
    const CovenantTreaty oldAB = first->getTreaty(b);
    const CovenantTreaty oldBA = second->getTreaty(a);
    if (treaty == CovenantTreaty::War && (first->raidTarget == b || second->raidTarget == a)) {
        setTreaty(a, b, CovenantTreaty::Raid, forced);
        return;
    }
    if (treaty == oldAB && treaty == oldBA)
        return;
    const bool wasPact = oldBA == CovenantTreaty::NonAggressionPact ||
                         oldBA == CovenantTreaty::MutualProtectionPact || oldBA == CovenantTreaty::Alliance;
    if (wasPact && (treaty == CovenantTreaty::Peace || treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid))
        for (Covenant* covenant : covenants)
            if (covenant && !covenant->destroyed)
                covenant->treatyCancelledBy(a, b, oldBA);
    first->setTreaty(b, treaty, gameTime);
    second->setTreaty(a, treaty, gameTime);
    // LATER(covenant news): the change is announced unless forced.
    (void)forced;
    if (treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid) {
        // The route between them ends without news.
        const TradeRoute oldRoute = first->getTradeRoute(b);
        first->setTradeRoute(b, TradeRoute::None, gameTime);
        second->setTradeRoute(a, TradeRoute::None, gameTime);
        if (oldRoute != TradeRoute::None)
            for (Covenant* covenant : covenants)
                if (covenant && !covenant->destroyed)
                    covenant->tradeRouteCancelledBy(a, b, oldRoute);
        second->warDeclaredBy(first);
        // LATER(covenant news): honour treaties draw third covenants in, and the war sound plays.
    } else if (treaty == CovenantTreaty::Peace) {
        first->forgetEnemyCovenant(second);
        second->forgetEnemyCovenant(first);
    }
    // LATER(covenant news): pacts and alliances make third covenants take sides.
}

namespace {

// What the covenant of the index and every other covenant hold of each other,
// set both ways by `set(covenant, other index)`.
template <typename SetPair>
void setWithEveryOther(const Game& game, int index, SetPair set)
{
    Covenant* covenant = game.getCovenant(index);
    if (!covenant)
        return;
    for (int i = 0; i < game.getNumCovenants(); ++i) {
        if (i == index)
            continue;
        set(*covenant, i);
        set(*game.getCovenant(i), index);
    }
}

}  // namespace

void Game::makePeaceWithAll(int index)
{
    setWithEveryOther(*this, index, [](Covenant& covenant, int other) {
        covenant.setTreaty(other, CovenantTreaty::Peace);
    });
}

void Game::clearTradeRoutesOf(int index)
{
    setWithEveryOther(*this, index, [](Covenant& covenant, int other) {
        covenant.setTradeRoute(other, TradeRoute::None);
    });
}

void Game::announceLifestoneDanger(int index, float healthFraction)
{
    Covenant* covenant = getCovenant(index);
    GameRules* rules = GameRules::instance();
    if (!covenant || covenant->destroyed || healthFraction >= 0.5f)
        return;
    const char* key = healthFraction < 0.25f ? "CovenantsLifestoneInDanger" : "CovenantsLifestoneIsThreatened";
    broadcastMessage(rules->getCovenantNameText(covenant) + " " + LocSystem::buildKey(key), 3, true);
}

void Game::townDestroyed(Covenant* destroyed, Covenant* destroyer)
{
    if (!destroyed)
        return;
    if (destroyer)
        destroyer->influence.addCompetition(destroyed->influence,
                                            destroyer->getStatMult(CovenantMultiplierType::Influence));
    // LATER(covenant news): the news of the destruction, the reward chest and the town's talk of it.
}

void Game::considerBanishment(Entity* npc, bool decideNow)
{
    (void)decideNow;
    if (!npc)
        return;
    for (const SafePtr<Entity>& queued : crimeQueue)
        if (queued.get() == npc)
            return;
    crimeQueue.push_back(SafePtr<Entity>(npc));
}

// ---------------------------------------------------------------- what the tick asks

void CovenantsStandIn::think(float dt)
{
    Game* game = Game::instance();
    game->thinkCovenants(dt);
}

Covenant* CovenantsStandIn::strongest() const
{
    Game* game = Game::instance();
    return game->getStrongestCovenant();
}

Covenant* CovenantsStandIn::ofPlayer(int slot) const
{
    Game* game = Game::instance();
    return game->getPlayerCovenant(slot);
}
