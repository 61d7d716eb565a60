// What the covenants ask of the rest of the world: the town's banishment
// candidates, the tick's questions, the recruit quests. The list itself is
// covenants/CovenantRegistry.h; treaties, raids and the players' covenants
// are Diplomacy's (Diplomacy.h).

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "entities/Entity.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"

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
    return game->getDiplomacy().playerCovenant(slot);
}

// The world's recruit quest as each computer-run covenant keeps it.
void Game::copyQuestToActorCovenants(const Quest* quest)
{
    for (int i = 0; i < covenants.count(); ++i)
        if (auto* computerRun = dynamic_cast<ActorCovenant*>(covenants.get(i)))
            computerRun->copyRecruitQuest(quest);
}

void Game::clearActorCovenantQuests()
{
    for (int i = 0; i < covenants.count(); ++i)
        if (auto* computerRun = dynamic_cast<ActorCovenant*>(covenants.get(i)))
            computerRun->clearRecruitQuest();
}
