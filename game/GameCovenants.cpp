// What the tick asks of the covenants through the stand-in. The list itself
// is covenants/CovenantRegistry.h; treaties, raids and the players' covenants
// are Diplomacy's (Diplomacy.h).

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "entities/Entity.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"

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
    return game->getDiplomacy().playerCovenant(slot);
}
