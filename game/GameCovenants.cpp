// What the covenants ask of the rest of the world: the players' covenants,
// the adventure's start, the news to every player. The list itself is
// covenants/CovenantRegistry.h.

#include "covenants/Covenant.h"
#include "entities/Entity.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"

Covenant* Game::getPlayerCovenant(int slot) const
{
    const Entity* player = getPlayer(slot);
    return player ? player->getCovenant() : nullptr;
}

void Game::setTreaty(int a, int b, CovenantTreaty treaty, bool forced)
{
    // A treaty the player's covenant takes part in begins the adventure.
    Covenant* first = covenants.get(a);
    Covenant* second = covenants.get(b);
    if (first && second && first != second && !first->destroyed && !second->destroyed)
        for (int slot = 0; slot < players.count() && !adventureBegun; ++slot)
            if (getPlayerCovenant(slot) == first)
                adventureBegun = true;
    covenants.setTreaty(a, b, treaty, forced, clock.time);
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
    Game::instance()->getCovenants().think(dt);
}

Covenant* CovenantsStandIn::strongest() const
{
    return Game::instance()->getCovenants().strongest();
}

Covenant* CovenantsStandIn::ofPlayer(int slot) const
{
    Game* game = Game::instance();
    return game->getPlayerCovenant(slot);
}
